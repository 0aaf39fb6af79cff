// Second-order peaking (bell) and notch designer. The analog bell is rebuilt as a
// matched analog set whose bilinear transform (K = 2·fs) has exactly the requested gain
// at the centre frequency, with a stationary point there, and the analog magnitude at
// two more frequencies; bells close to Nyquist keep their analog shape instead of
// being squeezed by the frequency warping.
#pragma once

#include "dsp/design/CoefficientSets.h"

namespace dsp {

struct PeakParams {
    double mFrequency;    // centre frequency, Hz
    double mQ;            // quality factor (> 0)
    double mGainDb;       // gain at the centre, dB (positive: boost, negative: cut)
    double mOutputGainDb; // overall gain, dB, applied to the numerator after the design
};

// Prototype (s² + A·B·ω0/Q·s + ω0²)/(s² + B·ω0/(A·Q)·s + ω0²), A = 10^(G/40),
// B = 10^(|G|/40), ω0 = 2π·mFrequency. Branches: flat (|G| < 1e-6), below 0.00025·fs
// (the prototype as it is), from 0.998 × Nyquist (four-point match at 0.499·fs and
// 0.8, 0.65, 0.15 times that), and the centre match everywhere else.
void designPeak(const PeakParams& inParams, SecondOrderCoefficients& outCoefficients, double inSampleRate);
// As above, also returning the prototype (numerator scaled by the output gain).
void designPeak(const PeakParams& inParams, SecondOrderCoefficients& outCoefficients,
                SecondOrderAnalogCoefficients& outPrototype, double inSampleRate);

} // namespace dsp
