/*
 * Substitutes the bilinear transform into an analog set, clears the fractions and divides
 * everything by D, the denominator's constant term, which must not be 0.
 */
#include "dsp/design/Bilinear.h"

#include <cmath>

namespace dsp {

double prewarp(double inOmega, double inSampleRate)
{
    // The tangent has its pole at inOmega = pi fs, so inOmega must stay below that.
    return 2. * inSampleRate * std::tan(0.5 * inOmega / inSampleRate);
}

FirstOrderCoefficients bilinearFirstOrder(const FirstOrderAnalogCoefficients& inAnalog, double inK)
{
    const double n1 = inAnalog[0], n0 = inAnalog[1], d1 = inAnalog[2], d0 = inAnalog[3];
    // With {0, 1, 1, 1} and inK = 1, D is 2 and the result {0.5, 0.5, 1, 0}.
    const double D = d1 * inK + d0;
    return {(n0 + n1 * inK) / D, (n0 - n1 * inK) / D, 1., (d0 - d1 * inK) / D};
}

SecondOrderCoefficients bilinearSecondOrder(const SecondOrderAnalogCoefficients& inAnalog, double inK)
{
    const double n2 = inAnalog[0], n1 = inAnalog[1], n0 = inAnalog[2];
    const double d2 = inAnalog[3], d1 = inAnalog[4], d0 = inAnalog[5];
    const double K2 = inK * inK;
    const double D = d2 * K2 + d1 * inK + d0;
    return {(n2 * K2 + n1 * inK + n0) / D, 2. * (n0 - n2 * K2) / D,      (n2 * K2 - n1 * inK + n0) / D, 1.,
            2. * (d0 - d2 * K2) / D,       (d2 * K2 - d1 * inK + d0) / D};
}

} // namespace dsp
