// The second-order low-passes around the delay chip of the chorus and the flanger: their
// design at the sample rate (the kernels run them as dsp::BiquadPair, both channels at once).
#pragma once

#include "dsp/StereoBiquadFilter.h"

namespace ondrel {

// Corners at or above this multiple of the sample rate (ten times Nyquist) are left
// pass-through: the band then holds nothing the section would shape (within 0.1 dB for
// Q 0.5 .. 1), and the designer's matching breaks down there (NaN coefficients and
// reports at a few rates below 200 Hz).
inline constexpr double kPassThroughCornerRatio = 5.0;

// Designs a low-pass {inFrequency Hz, inQ, no floor, 0 dB} for inSampleRate and narrows it
// into ioSection's coefficients; the states are not touched.
void designChipLowPass(dsp::StereoBiquadFilter& ioSection, double inFrequency, double inQ, float inSampleRate);

} // namespace ondrel
