// Responses of filter coefficient sets, evaluated directly from the coefficients in
// long double, independently of the designers' own formulas: the digital set on the
// unit circle, the analog set on the imaginary axis.
#pragma once

#include <array>
#include <cstddef>
#include <functional>

namespace testing_support {

constexpr long double kTwoPiL = 6.283185307179586476925286766559L;

// |H(e^{jω})|² of {b0 … bN, a0 … aN} (N = inOrder) at inFrequency Hz for inSampleRate Hz.
long double digitalMagnitudeSquared(const double* inCoefficients, int inOrder, double inFrequency, double inSampleRate);

// |H(jω)|² of {nN … n0, dN … d0} (highest power of s first) at inOmega rad/s.
long double analogMagnitudeSquared(const double* inCoefficients, int inOrder, long double inOmega);

template <size_t N>
long double digitalMagnitudeSquared(const std::array<double, N>& inCoefficients, double inFrequency,
                                    double inSampleRate)
{
    return digitalMagnitudeSquared(inCoefficients.data(), static_cast<int>(N / 2 - 1), inFrequency, inSampleRate);
}

// The analog set at inFrequency Hz (ω = 2π·f).
template <size_t N>
long double analogMagnitudeSquaredAtHz(const std::array<double, N>& inCoefficients, double inFrequency)
{
    return analogMagnitudeSquared(inCoefficients.data(), static_cast<int>(N / 2 - 1), kTwoPiL * inFrequency);
}

// 10·log10 of a squared magnitude.
double toDb(long double inMagnitudeSquared);

// Where the stationary point of f lies near x0, relative to x0, from a parabola through
// f(x0 − δ), f(x0), f(x0 + δ) with δ = inRelativeStep·x0. Near 0 when x0 is stationary.
double stationaryPointOffset(const std::function<long double(double)>& inFunction, double inX0,
                             double inRelativeStep = 1e-3);

// |a/b − 1|, and 0 when a equals b (two zeros included).
double relativeDifference(long double inA, long double inB);

} // namespace testing_support
