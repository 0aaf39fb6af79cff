// One-channel second-order IIR section in single precision.
#pragma once

#include "dsp/SectionKernels.h"

#include <cstddef>

namespace dsp {

struct BiquadFilter {
    float s1; // first state: (b1 x + s2) - a1 y of the previous sample
    float s2; // second state: b2 x - a2 y of the previous sample
    float b0; // numerator, current sample
    float b1; // numerator, one sample back
    float b2; // numerator, two samples back
    float a0; // denominator, 1 by the designer's normalisation; never read by the runner
    float a1; // denominator, one output back
    float a2; // denominator, two outputs back
};
static_assert(sizeof(BiquadFilter) == 8 * sizeof(float), "two states and six coefficients, no padding");
static_assert(offsetof(BiquadFilter, b0) == 2 * sizeof(float), "coefficients follow the states");

// Zero states; pass-through coefficients {b0 = 1, b1 = b2 = 0, a0 = 1, a1 = a2 = 0}.
void reset(BiquadFilter& filter);

// Copies a designed set {b0, b1, b2, a0, a1, a2} (doubles), narrowing each to float.
// States untouched.
void setCoefficients(BiquadFilter& filter, const double* inCoefficients);

// Transposed direct form II. Nothing for inNumFrames <= 0. out may equal in.
void processBiquad(const float* in, float* out, int inNumFrames, BiquadFilter& filter);

// One sample on a local copy of the record (stored back after the block), for kernels
// that run the section inside their own loop.
inline float stepBiquad(BiquadFilter& ioFilter, float x)
{
    return detail::biquadStep(x, ioFilter.b0, ioFilter.b1, ioFilter.b2, ioFilter.a1, ioFilter.a2, ioFilter.s1,
                              ioFilter.s2);
}

} // namespace dsp
