// Magnitudes of the analog prototypes the processors' filters are designed after,
// evaluated from their textbook formulas, and of a runtime section from its (narrowed)
// coefficients: the two sides of a check that a design kept its analog shape.
#pragma once

#include "dsp/FirstOrderFilter.h"
#include "dsp/StereoBiquadFilter.h"

namespace testing_support {

// w0^2 / |w0^2 - w^2 + j w w0 / Q|
double analogLowPassMagnitude(double inFrequency, double inCorner, double inQ);

// |j w| / |j w + w0|
double analogFirstOrderHighPassMagnitude(double inFrequency, double inCorner);

// The bell (s^2 + A B w0/Q s + w0^2) / (s^2 + B w0/(A Q) s + w0^2), A = 10^(G/40),
// B = 10^(|G|/40): G dB at the centre, 0 dB far from it.
double analogPeakMagnitude(double inFrequency, double inCentre, double inQ, double inGainDb);

// |H(e^jw)| of the section's float coefficients, widened to double.
double sectionMagnitude(const dsp::StereoBiquadFilter& inSection, double inFrequency, double inSampleRate);
double sectionMagnitude(const dsp::FirstOrderFilter& inSection, double inFrequency, double inSampleRate);

// 20 log10 of a magnitude.
double toDb(double inMagnitude);

} // namespace testing_support
