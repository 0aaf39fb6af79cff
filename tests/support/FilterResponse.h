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

// Where the stationary point of f lies near x0, as a relative offset from x0 (a
// parabola through x0·e^(−δ), x0, x0·e^(δ), δ = inRelativeStep). Near 0 when x0 is
// stationary.
double stationaryPointOffset(const std::function<long double(double)>& inFunction, double inX0,
                             double inRelativeStep = 1e-4);

// The x in [inLow, inHigh] where f peaks (f unimodal there), by golden-section search on
// a log axis to a relative width of about 1e-12.
double locateMaximum(const std::function<long double(double)>& inFunction, double inLow, double inHigh);

// An x in [inLow, inHigh] where f equals inLevel, by bisection (f − level changes sign).
double locateLevel(const std::function<long double(double)>& inFunction, long double inLevel, double inLow,
                   double inHigh);

// Close to DC a double zero or pole pair sits near z = 1, and rounding in the
// coefficients (and in the terms of the closed forms that produced them) weighs in as
// (fs/ω)²: a relative tolerance on squared magnitudes at inFrequency Hz.
double roundingToleranceNearDc(double inFrequency, double inSampleRate);

// |a/b − 1|, and 0 when a equals b (two zeros included).
double relativeDifference(long double inA, long double inB);

} // namespace testing_support
