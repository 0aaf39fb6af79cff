// First-order high-pass, low-pass and shelving designers. Each builds an analog
// prototype, then a new first-order analog filter whose bilinear transform (K = 2·fs)
// has exactly the prototype's magnitude at two frequencies and at DC, so the digital
// response keeps the analog shape up to high frequencies. When the matching equations
// have no solution the designer reports it and falls back to a plain design.
#pragma once

#include "dsp/design/CoefficientSets.h"

namespace dsp {

struct FirstOrderPassParams {
    double mFrequency; // corner frequency, Hz
    double mFloor;     // stop-band level relative to the pass band, linear (0: plain high- or low-pass)
    double mGainDb;    // overall gain, dB, applied to the numerator after the design
};

struct ShelfParams {
    double mFrequency;    // shelf frequency, Hz; which point of the transition it names: mShelfMode
    double mGainDb;       // shelf gain, dB (high frequencies relative to DC for the high shelf)
    int mShelfMode;       // 0: lower end of the transition, 1: geometric middle, 2: upper end
    double mOutputGainDb; // overall gain, dB, applied after the design
};

// Prototype (s + F·ω)/(s + ω), F = mFloor, ω = 2π·mFrequency; matched at DC (level F),
// at min(0.8·1.5672·fs, ω) and at 1.5672·fs rad/s. Fallback: a flat section.
void designFirstOrderHighPass(const FirstOrderPassParams& inParams, FirstOrderCoefficients& outCoefficients,
                              double inSampleRate);
// As above, also returning the prototype (numerator scaled by the overall gain).
void designFirstOrderHighPass(const FirstOrderPassParams& inParams, FirstOrderCoefficients& outCoefficients,
                              FirstOrderAnalogCoefficients& outPrototype, double inSampleRate);

// Prototype (F·s + ω)/(s + ω); unit DC gain, matched at the same two frequencies as the
// high-pass. Fallback: the prewarped low-pass at min(0.49·fs, mFrequency).
void designFirstOrderLowPass(const FirstOrderPassParams& inParams, FirstOrderCoefficients& outCoefficients,
                             double inSampleRate);
void designFirstOrderLowPass(const FirstOrderPassParams& inParams, FirstOrderCoefficients& outCoefficients,
                             FirstOrderAnalogCoefficients& outPrototype, double inSampleRate);

// Prototype (G·s + ω′)/(s + ω′), G = 10^(mGainDb/20), ω′ placed by the shelf mode; unit DC
// gain, matched at the corner (or below it) and at 0.55 × Nyquist. Fallback: the
// prototype transformed without prewarping.
void designFirstOrderHighShelf(const ShelfParams& inParams, FirstOrderCoefficients& outCoefficients,
                               double inSampleRate);
void designFirstOrderHighShelf(const ShelfParams& inParams, FirstOrderCoefficients& outCoefficients,
                               FirstOrderAnalogCoefficients& outPrototype, double inSampleRate);

// The high shelf with the gain negated behind an output gain of mOutputGainDb + mGainDb:
// mGainDb at DC, 0 dB (plus the output gain) at high frequencies.
void designFirstOrderLowShelf(const ShelfParams& inParams, FirstOrderCoefficients& outCoefficients,
                              double inSampleRate);
void designFirstOrderLowShelf(const ShelfParams& inParams, FirstOrderCoefficients& outCoefficients,
                              FirstOrderAnalogCoefficients& outPrototype, double inSampleRate);

namespace detail {

// Magnitude-matching solvers for the form (p·s + q)/(s + r), p, q, r >= 0, returned as
// the analog set {p, q, 1, r}. They throw EquationSolutionException when the conditions
// have no such solution. Squared magnitudes at squared (prewarped) frequencies:
// high-pass: |H(0)|² = inDcLevel, |H(j·√inX1)|² = inM1, |H(j·√inX2)|² = inM2.
FirstOrderAnalogCoefficients solveFirstOrderHighPass(double inDcLevel, double inX1, double inM1, double inX2,
                                                     double inM2);
// low-pass: |H(0)|² = 1, |H(j·√inX1)|² = inM1, |H(j·√inX2)|² = inM2.
FirstOrderAnalogCoefficients solveFirstOrderLowPass(double inX1, double inM1, double inX2, double inM2);

} // namespace detail
} // namespace dsp
