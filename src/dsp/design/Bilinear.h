// The bilinear transform s = K·(1 − z⁻¹)/(1 + z⁻¹) with K = 2·fs, and the prewarping
// that tells which analog frequency it maps onto a given digital one.
#pragma once

#include "dsp/design/CoefficientSets.h"

namespace dsp {

// 2·fs·tan(0.5·ω/fs): the analog frequency (rad/s) that the transform with K = 2·fs
// maps onto the digital angular frequency inOmega (rad/s).
double prewarp(double inOmega, double inSampleRate);

// Analog {n1, n0, d1, d0} to digital {b0, b1, a0 = 1, a1}; inK = 2·fs.
FirstOrderCoefficients bilinearFirstOrder(const FirstOrderAnalogCoefficients& inAnalog, double inK);

// Analog {n2, n1, n0, d2, d1, d0} to digital {b0, b1, b2, a0 = 1, a1, a2}; inK = 2·fs.
SecondOrderCoefficients bilinearSecondOrder(const SecondOrderAnalogCoefficients& inAnalog, double inK);

} // namespace dsp
