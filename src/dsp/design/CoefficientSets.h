// Coefficient sets shared by the filter designers, and the checks every designer runs
// on its result. Designers write plain double arrays; the sample-rate preparation
// narrows them into the float records of the runtime filters.
#pragma once

#include <array>
#include <cstddef>

namespace dsp {

// Digital set of order N, numerator then denominator, lowest delay first:
// H(z) = (b0 + b1·z⁻¹ + … + bN·z⁻ᴺ) / (a0 + a1·z⁻¹ + … + aN·z⁻ᴺ). Designers deliver a0 = 1.
using FirstOrderCoefficients = std::array<double, 4>;  // {b0, b1, a0, a1}
using SecondOrderCoefficients = std::array<double, 6>; // {b0, b1, b2, a0, a1, a2}

// Analog set of order N, highest power of s first: H(s) = (nN·sᴺ + … + n0) / (dN·sᴺ + … + d0).
// Frequencies inside analog sets are angular (rad/s).
using FirstOrderAnalogCoefficients = std::array<double, 4>;  // {n1, n0, d1, d0}
using SecondOrderAnalogCoefficients = std::array<double, 6>; // {n2, n1, n0, d2, d1, d0}

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

// True when each of the first inCount values is a finite number of magnitude <= 1e30.
bool checkBuffer(const double* inBuffer, int inCount);

template <size_t N> bool checkBuffer(const std::array<double, N>& inBuffer, int inCount)
{
    return inCount >= 0 && static_cast<size_t>(inCount) <= N && checkBuffer(inBuffer.data(), inCount);
}

// Multiplies the numerator (the first half of the set, digital or analog) by inFactor.
template <size_t N> void scaleNumerator(std::array<double, N>& ioCoefficients, double inFactor)
{
    for (size_t i = 0; i < N / 2; ++i)
        ioCoefficients[i] *= inFactor;
}

namespace detail {

// |x − y| < ulps·|x + y|·2⁻⁵², or |x − y| below the smallest normal double.
bool almostEqual(double inX, double inY, int inUlps);

// The toolkit's notion of zero: in effect a magnitude below the smallest normal double.
inline bool countsAsZero(double inValue)
{
    return almostEqual(inValue, 0., 2);
}

} // namespace detail
} // namespace dsp
