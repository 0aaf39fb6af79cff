#include "support/FilterResponse.h"

#include <cmath>
#include <complex>

namespace testing_support {

namespace {
using ComplexL = std::complex<long double>;
}

long double digitalMagnitudeSquared(const double* inCoefficients, int inOrder, double inFrequency, double inSampleRate)
{
    const long double omega = kTwoPiL * inFrequency / inSampleRate;
    const ComplexL zInverse = std::polar(1.0L, -omega);
    ComplexL numerator = 0, denominator = 0, power = 1;
    for (int k = 0; k <= inOrder; ++k) {
        numerator += static_cast<long double>(inCoefficients[k]) * power;
        denominator += static_cast<long double>(inCoefficients[inOrder + 1 + k]) * power;
        power *= zInverse;
    }
    return std::norm(numerator) / std::norm(denominator);
}

long double analogMagnitudeSquared(const double* inCoefficients, int inOrder, long double inOmega)
{
    const ComplexL s(0, inOmega);
    ComplexL numerator = 0, denominator = 0;
    // Horner, highest power first.
    for (int k = 0; k <= inOrder; ++k) {
        numerator = numerator * s + static_cast<long double>(inCoefficients[k]);
        denominator = denominator * s + static_cast<long double>(inCoefficients[inOrder + 1 + k]);
    }
    return std::norm(numerator) / std::norm(denominator);
}

double toDb(long double inMagnitudeSquared)
{
    return static_cast<double>(10.0L * std::log10(inMagnitudeSquared));
}

double stationaryPointOffset(const std::function<long double(double)>& inFunction, double inX0, double inRelativeStep)
{
    const double delta = inRelativeStep * inX0;
    const long double below = inFunction(inX0 - delta);
    const long double centre = inFunction(inX0);
    const long double above = inFunction(inX0 + delta);
    const long double curvature = above + below - 2 * centre;
    return static_cast<double>(-0.5L * delta * (above - below) / curvature / inX0);
}

double relativeDifference(long double inA, long double inB)
{
    // Two exact zeros (a zero at DC on both sides) agree.
    return inA == inB ? 0. : static_cast<double>(std::fabs(inA / inB - 1));
}

} // namespace testing_support
