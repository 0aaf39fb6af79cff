/*
 * Evaluates |H(jw)|^2 in real arithmetic, as a ratio of polynomials in the squared frequency.
 */
#include "dsp/design/AnalogMagnitude.h"

namespace dsp {

namespace {
double positiveOrZero(double inValue)
{
    // NaN fails the comparison, so 0/0 gives 0 too.
    return inValue > 0. ? inValue : 0.;
}
} // namespace

double analogMagnitudeSquared(const FirstOrderAnalogCoefficients& inAnalog, double inOmega)
{
    const double n1 = inAnalog[0], n0 = inAnalog[1], d1 = inAnalog[2], d0 = inAnalog[3];
    const double w2 = inOmega * inOmega;
    return positiveOrZero((n1 * n1 * w2 + n0 * n0) / (d1 * d1 * w2 + d0 * d0));
}

double analogMagnitudeSquared(const SecondOrderAnalogCoefficients& inAnalog, double inOmega)
{
    const double n2 = inAnalog[0], n1 = inAnalog[1], n0 = inAnalog[2];
    const double d2 = inAnalog[3], d1 = inAnalog[4], d0 = inAnalog[5];
    const double x = inOmega * inOmega;
    // At s = jw the real part is n0 - n2 x and the imaginary part n1 w; squaring the real part
    // gives the cross term -2 n2 n0 x.
    const double numerator = n2 * n2 * x * x + (n1 * n1 - 2. * n2 * n0) * x + n0 * n0;
    const double denominator = d2 * d2 * x * x + (d1 * d1 - 2. * d2 * d0) * x + d0 * d0;
    return positiveOrZero(numerator / denominator);
}

} // namespace dsp
