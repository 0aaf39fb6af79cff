// The per-sample recurrences of the first- and second-order sections (transposed direct
// form II), shared by the float and double records so that every runner computes the
// same expression in the same order. The states arrive as references to the caller's
// locals; the runners load them from the record once and store them once per block.
// Each input sample is read before the output at the same index is written, so in and
// out may be the same buffer.
#pragma once

namespace dsp::detail {

// One sample: y = b0 x + s;  s = b1 x - a1 y
template <typename T> inline T firstOrderStep(T x, T b0, T b1, T a1, T& s)
{
    const T y = b0 * x + s;
    s = b1 * x - a1 * y;
    return y;
}

// One sample: y = b0 x + s1;  s1 = (b1 x + s2) - a1 y;  s2 = b2 x - a2 y
template <typename T> inline T biquadStep(T x, T b0, T b1, T b2, T a1, T a2, T& s1, T& s2)
{
    const T y = b0 * x + s1;
    s1 = (b1 * x + s2) - a1 * y;
    s2 = b2 * x - a2 * y;
    return y;
}

template <typename T> inline void runFirstOrder(const T* in, T* out, int numFrames, T b0, T b1, T a1, T& s)
{
    for (int i = 0; i < numFrames; ++i)
        out[i] = firstOrderStep(in[i], b0, b1, a1, s);
}

template <typename T>
inline void runBiquad(const T* in, T* out, int numFrames, T b0, T b1, T b2, T a1, T a2, T& s1, T& s2)
{
    for (int i = 0; i < numFrames; ++i)
        out[i] = biquadStep(in[i], b0, b1, b2, a1, a2, s1, s2);
}

// Two channels on one coefficient set, their recurrences interleaved in one loop: per
// channel the same operations in the same order as runFirstOrder, so each output equals
// the one-channel result. Each channel may run in place; no output may be the other
// channel's input.
template <typename T>
inline void runFirstOrderPair(const T* in0, const T* in1, T* out0, T* out1, int numFrames, T b0, T b1, T a1, T& s0,
                              T& s1)
{
    for (int i = 0; i < numFrames; ++i) {
        const T x0 = in0[i];
        const T x1 = in1[i];
        out0[i] = firstOrderStep(x0, b0, b1, a1, s0);
        out1[i] = firstOrderStep(x1, b0, b1, a1, s1);
    }
}

// runBiquad on two channels, interleaved as runFirstOrderPair; sA/sB are the channels' states.
template <typename T>
inline void runBiquadPair(const T* in0, const T* in1, T* out0, T* out1, int numFrames, T b0, T b1, T b2, T a1, T a2,
                          T& sA1, T& sA2, T& sB1, T& sB2)
{
    for (int i = 0; i < numFrames; ++i) {
        const T x0 = in0[i];
        const T x1 = in1[i];
        out0[i] = biquadStep(x0, b0, b1, b2, a1, a2, sA1, sA2);
        out1[i] = biquadStep(x1, b0, b1, b2, a1, a2, sB1, sB2);
    }
}

} // namespace dsp::detail
