// The per-sample recurrences of the first- and second-order sections (transposed direct
// form II), shared by the float and double records so that every runner computes the
// same expression in the same order. The states arrive as references to the caller's
// locals; the runners load them from the record once and store them once per block.
// Each input sample is read before the output at the same index is written, so in and
// out may be the same buffer.
#pragma once

namespace dsp::detail {

// y = b0 x + s;  s = b1 x - a1 y
template <typename T> inline void runFirstOrder(const T* in, T* out, int numFrames, T b0, T b1, T a1, T& s)
{
    for (int i = 0; i < numFrames; ++i) {
        const T x = in[i];
        const T y = b0 * x + s;
        s = b1 * x - a1 * y;
        out[i] = y;
    }
}

// y = b0 x + s1;  s1 = (b1 x + s2) - a1 y;  s2 = b2 x - a2 y
template <typename T>
inline void runBiquad(const T* in, T* out, int numFrames, T b0, T b1, T b2, T a1, T a2, T& s1, T& s2)
{
    for (int i = 0; i < numFrames; ++i) {
        const T x = in[i];
        const T y = b0 * x + s1;
        s1 = (b1 * x + s2) - a1 * y;
        s2 = b2 * x - a2 * y;
        out[i] = y;
    }
}

} // namespace dsp::detail
