// Zeros, poles and gain of digital sections, and the predicates every designer checks
// its result with: stability, minimum phase, and the reflection of roots that lie
// outside the unit circle back into it.
#pragma once

#include "dsp/design/CoefficientSets.h"
#include "dsp/design/Roots.h"

#include <array>

namespace dsp {

template <int N> struct DigitalIIRTools;

template <int N> struct AnalogIIRTools;

// Zeros and poles in z (roots of b0·zᴺ + … + bN and a0·zᴺ + … + aN) and the gain that
// multiplies the monic factors: leading surviving b over leading surviving a.
template <int N> struct ZerosPolesGain {
    std::array<Complex, N> zeros; // roots of the numerator; (−∞, 0) where its degree drops
    std::array<Complex, N> poles; // roots of the denominator; (−∞, 0) where its degree drops
    double gain;                  // leading surviving numerator / denominator coefficient
};

template <> struct DigitalIIRTools<1> {
    static constexpr int kNumCoefficients = 4;
    static ZerosPolesGain<1> toZerosPolesGain(const FirstOrderCoefficients& inCoefficients);
    // No pole outside the unit circle or at infinity; a pole on the circle passes.
    static bool isStable(const FirstOrderCoefficients& inCoefficients);
    // No zero outside the unit circle or at infinity; a zero on the circle passes.
    static bool isMinimumPhase(const FirstOrderCoefficients& inCoefficients);
};

template <> struct DigitalIIRTools<2> {
    static constexpr int kNumCoefficients = 6;
    using Roots = std::array<Complex, 2>;
    static ZerosPolesGain<2> toZerosPolesGain(const SecondOrderCoefficients& inCoefficients);
    // {gain, −gain·(z0 + z1), gain·z0·z1, 1, −(p0 + p1), p0·p1}, real parts taken; reports
    // root pairs that are neither real nor conjugate.
    static SecondOrderCoefficients fromZerosPolesGain(const Roots& inZeros, const Roots& inPoles, double inGain);
    static bool isStable(const SecondOrderCoefficients& inCoefficients);
    static bool isMinimumPhase(const SecondOrderCoefficients& inCoefficients);
    // Every zero has |z|² <= 1 + inTolerance (or equal to it within 2 ulps).
    static bool isAlmostMinimumPhase(const SecondOrderCoefficients& inCoefficients, double inTolerance);
    // Replaces each pole and zero r outside the unit circle by 1/r̄ and corrects the gain
    // by |r|, which leaves the magnitude response unchanged. Untouched when all pass.
    static void reflectIntoUnitCircle(SecondOrderCoefficients& ioCoefficients);
};

template <> struct AnalogIIRTools<2> {
    // No root of d2·s² + d1·s + d0 has a positive real part (a root at −∞ passes).
    static bool isStable(const SecondOrderAnalogCoefficients& inCoefficients);
};

namespace detail {
// Both imaginary parts count as zero, or the two roots are conjugates within 2 ulps.
bool conjugateOrReal(Complex inR0, Complex inR1);
} // namespace detail

} // namespace dsp
