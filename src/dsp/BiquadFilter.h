// One-channel second-order IIR section, in single precision for audio and in double
// precision for the slow control signals (delay-time wow) where single precision would
// add audible drift. Both precisions run the same recurrence; each computes in its own
// type throughout.
#pragma once

#include "dsp/SectionKernels.h"

#include <cstddef>

namespace dsp {

template <typename T> struct BasicBiquadFilter {
    T s1; // first state: (b1 x + s2) - a1 y of the previous sample
    T s2; // second state: b2 x - a2 y of the previous sample
    T b0; // numerator, current sample
    T b1; // numerator, one sample back
    T b2; // numerator, two samples back
    T a0; // denominator, 1 by the designer's normalisation; never read by the runner
    T a1; // denominator, one output back
    T a2; // denominator, two outputs back
};

using BiquadFilter = BasicBiquadFilter<float>;
using BiquadFilterDouble = BasicBiquadFilter<double>;

static_assert(sizeof(BiquadFilter) == 8 * sizeof(float), "two states and six coefficients, no padding");
static_assert(offsetof(BiquadFilter, b0) == 2 * sizeof(float), "coefficients follow the states");
static_assert(sizeof(BiquadFilterDouble) == 8 * sizeof(double), "two states and six coefficients, no padding");
static_assert(offsetof(BiquadFilterDouble, b0) == 2 * sizeof(double), "coefficients follow the states");

// Zero states; pass-through coefficients {b0 = 1, b1 = b2 = 0, a0 = 1, a1 = a2 = 0}.
template <typename T> void reset(BasicBiquadFilter<T>& filter);

// Copies a designed set {b0, b1, b2, a0, a1, a2} (doubles): narrowed once to float for
// the float section, as it is for the double one. States untouched.
template <typename T> void setCoefficients(BasicBiquadFilter<T>& filter, const double* inCoefficients);

// Transposed direct form II. Nothing for inNumFrames <= 0. out may equal in.
template <typename T> void processBiquad(const T* in, T* out, int inNumFrames, BasicBiquadFilter<T>& filter);

// Defined for float and double only (BiquadFilter.cpp).
extern template void reset(BiquadFilter&);
extern template void reset(BiquadFilterDouble&);
extern template void setCoefficients(BiquadFilter&, const double*);
extern template void setCoefficients(BiquadFilterDouble&, const double*);
extern template void processBiquad(const float*, float*, int, BiquadFilter&);
extern template void processBiquad(const double*, double*, int, BiquadFilterDouble&);

// One sample on a local copy of the record (stored back after the block), for kernels
// that run the section inside their own loop.
template <typename T> inline T stepBiquad(BasicBiquadFilter<T>& ioFilter, T x)
{
    return detail::biquadStep(x, ioFilter.b0, ioFilter.b1, ioFilter.b2, ioFilter.a1, ioFilter.a2, ioFilter.s1,
                              ioFilter.s2);
}

} // namespace dsp
