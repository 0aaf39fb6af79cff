// Second-order analog high-pass and low-pass prototypes whose stop band levels out at a
// floor L instead of falling to zero. Each is fitted, by magnitude matching, to the
// target T(ω) = L + (1 − L)·|H(jω)| of the classic filter H of frequency f and quality Q.
// With L = 0 this rebuilds the classic response in the form the second-order designers
// match again after prewarping.
#pragma once

#include "dsp/design/CoefficientSets.h"

namespace dsp {

struct SecondOrderPassParams {
    double mFrequency;    // corner frequency, Hz
    double mQ;            // quality factor (> 0)
    double mFloor;        // stop-band floor L, linear (0: classic filter)
    double mOutputGainDb; // overall gain, dB, applied to the numerator at the end
};

// {1, β, L·W², 1, α, W²}: gain 1 at infinite frequency, L at DC. Falls back to
// analogHighPass when the fitting has no solution.
void analogFlooredHighPass(const SecondOrderPassParams& inParams, SecondOrderAnalogCoefficients& outCoefficients);

// {L, β, W², 1, α, W²}: gain 1 at DC, L at infinite frequency. Falls back to
// analogLowPass when the fitting has no solution.
void analogFlooredLowPass(const SecondOrderPassParams& inParams, SecondOrderAnalogCoefficients& outCoefficients);

// g·s²/(s² + (ω0/Q)·s + ω0²), g = 10^(mOutputGainDb/20), ω0 = 2π·mFrequency (floor ignored).
void analogHighPass(const SecondOrderPassParams& inParams, SecondOrderAnalogCoefficients& outCoefficients);

// g·ω0²/(s² + (ω0/Q)·s + ω0²) (floor ignored).
void analogLowPass(const SecondOrderPassParams& inParams, SecondOrderAnalogCoefficients& outCoefficients);

namespace detail {

// The classic high-pass scaled to 1/ω0² (highest power first), at angular frequency inOmega0.
SecondOrderAnalogCoefficients classicHighPass(double inOmega0, double inQ, double inGain);

// A condition on a squared magnitude: |P(j·√x)|² = m.
struct MagnitudePoint {
    double x; // squared angular frequency, (rad/s)²
    double m; // target squared magnitude
};

// Squared coefficients of a floored form; α and β are their square roots.
struct FlooredSolution {
    double beta2;  // β², numerator s¹ coefficient squared
    double alpha2; // α², denominator s¹ coefficient squared
    double W2;     // W², the denominator's s⁰ coefficient
};

// Two conditions that may meet: at a.x and at b.x, with the target's divided difference
// (a.m − b.m)/(a.x − b.x) given as slope, computed without the cancellation of that
// quotient. Where a.x equals b.x the slope is the target's derivative there, and the pair
// asks for the value and the slope at one point.
struct MagnitudePair {
    MagnitudePoint a;
    MagnitudePoint b;
    double slope; // d m / d x between (or at) the two points
};

// The fitting solvers. "Peak" solves put a stationary point of the magnitude at xp with
// the value mp and make the magnitude exactly 1 at xc. They throw
// EquationSolutionException when the conditions have no solution of the form.
FlooredSolution solveFlooredHighPassThreePoint(const MagnitudePoint& in1, const MagnitudePoint& in2,
                                               const MagnitudePoint& in3, double inFloor);
FlooredSolution solveFlooredHighPassPeak(double inXp, double inMp, double inXc, double inFloor);
FlooredSolution solveFlooredLowPassThreePoint(const MagnitudePoint& in1, const MagnitudePoint& in2,
                                              const MagnitudePoint& in3, double inFloor);
FlooredSolution solveFlooredLowPassPeak(double inXp, double inMp, double inXc, double inFloor);
// The three-point solves with two of the points given as a pair: the same solutions where
// the points are apart, and their limit where they meet. Throw when the conditions leave
// W⁴ undetermined or the pair has no slope.
FlooredSolution solveFlooredHighPassPair(const MagnitudePair& inPair, const MagnitudePoint& inOther, double inFloor);
FlooredSolution solveFlooredLowPassPair(const MagnitudePair& inPair, const MagnitudePoint& inOther, double inFloor);

} // namespace detail
} // namespace dsp
