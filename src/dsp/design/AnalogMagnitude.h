// Squared magnitude of an analog set on the imaginary axis, as the designers match it.
#pragma once

#include "dsp/design/CoefficientSets.h"

namespace dsp {

// (n1²ω² + n0²)/(d1²ω² + d0²); a value that is not positive (or NaN) becomes 0.
double analogMagnitudeSquared(const FirstOrderAnalogCoefficients& inAnalog, double inOmega);

// (n2²ω⁴ + (n1² − 2n2n0)ω² + n0²)/(d2²ω⁴ + (d1² − 2d2d0)ω² + d0²); not positive → 0.
double analogMagnitudeSquared(const SecondOrderAnalogCoefficients& inAnalog, double inOmega);

} // namespace dsp
