/*
 * Scales the argument by a logarithm, then exponentiates: -6 dB gives exp(-0.691), about 0.501.
 */
#include "dsp/GainConversions.h"

#include <cmath>

namespace dsp {

float dbToGain(float inDecibels)
{
    return std::exp(inDecibels * kDecibelsToNepersFloat);
}

double dbToGain(double inDecibels)
{
    return std::exp(inDecibels * kDecibelsToNepers);
}

float powerOfTwo(float inExponent)
{
    return std::exp(inExponent * kLn2Float);
}

} // namespace dsp
