/*
 * Evaluates filter responses as squared magnitudes and searches such curves for a stationary
 * point, a peak or a level crossing. The searches take the curve as a callable of one variable, so
 * a digital or an analog response can be wrapped and passed in. The last two functions serve
 * comparisons: one gives a tolerance that widens towards DC, the other the relative error to hold
 * against it.
 */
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
        // The denominator follows the inOrder + 1 numerator terms; for order 2, a0 is at index 3.
        denominator += static_cast<long double>(inCoefficients[inOrder + 1 + k]) * power;
        power *= zInverse;
    }
    // std::norm is the squared modulus, so no root is taken, and toDb uses 10 rather than 20.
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
    // A parabola in log x: a resonance is nearly symmetric on a log axis, so the fit
    // carries no bias of the order of the step.
    const long double below =
        inFunction(static_cast<double>(inX0 * std::exp(-static_cast<long double>(inRelativeStep))));
    const long double centre = inFunction(inX0);
    const long double above =
        inFunction(static_cast<double>(inX0 * std::exp(static_cast<long double>(inRelativeStep))));
    // The vertex of a parabola through three equally spaced points. With a peak 0.25 steps above
    // inX0, y = -(u - 0.25)^2 gives -1.5625, -0.0625 and -0.5625: the difference is 1, the
    // curvature -2 and the result 0.25 steps. Points on a straight line have zero curvature and no
    // vertex.
    const long double curvature = above + below - 2 * centre;
    return static_cast<double>(-0.5L * inRelativeStep * (above - below) / curvature);
}

double locateMaximum(const std::function<long double(double)>& inFunction, double inLow, double inHigh)
{
    const long double ratio = 0.6180339887498948482L;
    long double a = std::log(static_cast<long double>(inLow)), b = std::log(static_cast<long double>(inHigh));
    const auto f = [&](long double inU) { return inFunction(static_cast<double>(std::exp(inU))); };
    // The ratio satisfies r * r = 1 - r, so the surviving inner point already sits where the next
    // round needs it. On [0, 1] the points are 0.382 and 0.618; when b drops to 0.618, the new d
    // is 0.382, the old c. Each round therefore costs one evaluation. The logarithms need inLow
    // above 0.
    long double c = b - ratio * (b - a), d = a + ratio * (b - a);
    long double fc = f(c), fd = f(d);
    while (b - a > 1e-13L) {
        if (fc > fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - ratio * (b - a);
            fc = f(c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + ratio * (b - a);
            fd = f(d);
        }
    }
    return static_cast<double>(std::exp(0.5L * (a + b)));
}

double locateLevel(const std::function<long double(double)>& inFunction, long double inLevel, double inLow,
                   double inHigh)
{
    double low = inLow, high = inHigh;
    // Remembering which side the low end is on lets the same loop follow a rising or a falling
    // crossing. If the curve stays on that side throughout, the result runs to inHigh.
    const bool risingAtLow = inFunction(low) < inLevel;
    for (int i = 0; i < 200 && high - low > 1e-15 * high; ++i) {
        const double middle = 0.5 * (low + high);
        if ((inFunction(middle) < inLevel) == risingAtLow)
            low = middle;
        else
            high = middle;
    }
    return 0.5 * (low + high);
}

double roundingToleranceNearDc(double inFrequency, double inSampleRate)
{
    // At DC itself the allowance has no bound (said outright: the sanitizer builds trap the
    // division by zero that would give the same infinity).
    if (!(inFrequency > 0.))
        return HUGE_VAL;
    // At 48000 Hz, 10 Hz gives a ratio near 764 and a tolerance near 5.8e-8; 1000 Hz gives about
    // 5.8e-12.
    const double ratio = inSampleRate / (6.283185307179586 * inFrequency);
    return 1e-13 * ratio * ratio;
}

// The error is relative to inB, so order matters: 2 against 1 gives 1, but 1 against 2 gives 0.5.
double relativeDifference(long double inA, long double inB)
{
    // Two exact zeros (a zero at DC on both sides) agree.
    return inA == inB ? 0. : static_cast<double>(std::fabs(inA / inB - 1));
}

} // namespace testing_support
