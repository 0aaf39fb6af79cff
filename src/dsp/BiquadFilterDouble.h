// One-channel second-order IIR section in double precision, for the slow control
// signals (delay-time wow) where single precision would add audible drift.
#pragma once

#include "dsp/SectionKernels.h"

#include <cstddef>

namespace dsp {

struct BiquadFilterDouble {
    double s1; // first state: (b1 x + s2) - a1 y of the previous sample
    double s2; // second state: b2 x - a2 y of the previous sample
    double b0; // numerator, current sample
    double b1; // numerator, one sample back
    double b2; // numerator, two samples back
    double a0; // denominator, 1 by the designer's normalisation; never read by the runner
    double a1; // denominator, one output back
    double a2; // denominator, two outputs back
};
static_assert(sizeof(BiquadFilterDouble) == 8 * sizeof(double), "two states and six coefficients, no padding");
static_assert(offsetof(BiquadFilterDouble, b0) == 2 * sizeof(double), "coefficients follow the states");

// Zero states; pass-through coefficients {b0 = 1, b1 = b2 = 0, a0 = 1, a1 = a2 = 0}.
void reset(BiquadFilterDouble& filter);

// Copies a designed set {b0, b1, b2, a0, a1, a2} as it is. States untouched.
void setCoefficients(BiquadFilterDouble& filter, const double* inCoefficients);

// Transposed direct form II in double precision. Nothing for inNumFrames <= 0.
// out may equal in.
void processBiquad(const double* in, double* out, int inNumFrames, BiquadFilterDouble& filter);

// One sample on a local copy of the record (stored back after the block), for kernels
// that run the section inside their own loop.
inline double stepBiquad(BiquadFilterDouble& ioFilter, double x)
{
    return detail::biquadStep(x, ioFilter.b0, ioFilter.b1, ioFilter.b2, ioFilter.a1, ioFilter.a2, ioFilter.s1,
                              ioFilter.s2);
}

} // namespace dsp
