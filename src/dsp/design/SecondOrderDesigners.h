// Second-order high-pass and low-pass designers. Each starts from the floored analog
// prototype and builds a matched analog set {t, β, n0, 1, α, W²} whose bilinear
// transform (K = 2·fs) has exactly the prototype's magnitude at a few chosen
// frequencies, including a stationary point at the prototype's resonance peak where
// there is one. When no matched set exists they fall back to the classic designs.
#pragma once

#include "dsp/design/CoefficientSets.h"
#include "dsp/design/FlooredPrototypes.h"

#include <array>

namespace dsp {

// High-pass (gain L = mFloor at DC, a double zero at DC for L = 0). Matched at the
// prototype's peak and two more frequencies when Q > 0.807 and the peak lies below
// 0.452·fs, else at four frequencies. Fallback: designPrewarpedHighPass.
void designHighPass(const SecondOrderPassParams& inParams, SecondOrderCoefficients& outCoefficients,
                    double inSampleRate);
// As above, also returning the prototype (numerator scaled by the output gain).
void designHighPass(const SecondOrderPassParams& inParams, SecondOrderCoefficients& outCoefficients,
                    SecondOrderAnalogCoefficients& outPrototype, double inSampleRate);

// Low-pass (unit gain at DC, L at infinite analog frequency). Matched at four
// frequencies near and below the corner, or at the prototype's peak, its crossing of
// unity and 0.408·fs when it resonates. Fallback: the prototype itself, unwarped.
void designLowPass(const SecondOrderPassParams& inParams, SecondOrderCoefficients& outCoefficients,
                   double inSampleRate);
void designLowPass(const SecondOrderPassParams& inParams, SecondOrderCoefficients& outCoefficients,
                   SecondOrderAnalogCoefficients& outPrototype, double inSampleRate);

// The classic high-pass g·s²/(s² + (ω′/Q)·s + ω′²) at the prewarped corner ω′, through the
// bilinear transform: exact corner frequency, warped shape.
void designPrewarpedHighPass(double inFrequency, double inQ, double inOutputGainDb,
                             SecondOrderCoefficients& outCoefficients, double inSampleRate);

namespace detail {

// A matched set {t, √β², n0, 1, √α², W²} before assembly.
struct MatchedSecondOrder {
    double t;      // gain at infinite analog frequency (>= 0)
    double beta2;  // β², numerator s¹ coefficient squared
    double alpha2; // α², denominator s¹ coefficient squared
    double W2;     // W², the denominator's s⁰ coefficient
};

// The matching solvers; points are prewarped squared frequencies with the prototype's
// squared magnitude there. They throw EquationSolutionException where the text of each
// says. High-pass form: n0 = L·W²; low-pass form: n0 = W².
MatchedSecondOrder solveHighPassFourPoint(const std::array<MagnitudePoint, 4>& inPoints, double inFloor);
MatchedSecondOrder solveHighPassPeak(const MagnitudePoint& inPeak, const MagnitudePoint& in2, const MagnitudePoint& in3,
                                     double inFloor);
MatchedSecondOrder solveLowPassFourPoint(const std::array<MagnitudePoint, 4>& inPoints);
// t² is raised to at least inNyquistLevel (the prototype's squared magnitude at π·fs).
MatchedSecondOrder solveLowPassPeak(const MagnitudePoint& inPeak, const MagnitudePoint& in2, const MagnitudePoint& in3,
                                    double inNyquistLevel);

} // namespace detail
} // namespace dsp
