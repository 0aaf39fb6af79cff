// The element-wise vector layer the kernels do their bulk arithmetic through. Plain loops
// here; a platform vector library could sit behind the same calls. Every operation works
// on contiguous arrays with unit stride; out may be the same array as any input (each
// element is read before the element at the same index is written). A count <= 0 does
// nothing. Arguments: inputs first, then the output, then the element count.
#pragma once

#include <cmath>

namespace dsp {

namespace vec {

// out[i] = in[i] * scalar
inline void scalarMultiply(const float* in, float scalar, float* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = in[i] * scalar;
}

// out[i] = in[i] * scalar, double precision
inline void scalarMultiply(const double* in, double scalar, double* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = in[i] * scalar;
}

// out[i] = in[i] widened to double (exact)
inline void widen(const float* in, double* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<double>(in[i]);
}

// out[i] = a[i] * b[i]
inline void multiply(const float* a, const float* b, float* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = a[i] * b[i];
}

// out[i] = a[i] * b[i] + c[i], rounded after the product and after the sum (no fused
// multiply-add)
inline void multiplyAdd(const float* a, const float* b, const float* c, float* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = a[i] * b[i] + c[i];
}

// out[i] = minuend[i] - subtrahend[i]: the second array is subtracted from the first.
// (vDSP_vsub takes the subtrahend first; this layer does not.)
inline void subtract(const float* minuend, const float* subtrahend, float* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = minuend[i] - subtrahend[i];
}

// out[i] = |in[i]| (sign bit cleared, so -0 gives +0)
inline void absolute(const float* in, float* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = std::fabs(in[i]);
}

// out[i] = in[i] limited to the closed range [low, high]: low where in[i] < low, high
// where in[i] > high, in[i] itself otherwise (the limits themselves pass unchanged).
inline void clip(const float* in, float low, float high, float* out, int count)
{
    for (int i = 0; i < count; ++i) {
        const float x = in[i];
        out[i] = x < low ? low : (x > high ? high : x);
    }
}

} // namespace vec
} // namespace dsp
