/*
 * Runs one-pole gain ramps over a block, either multiplying a signal by one gain or writing
 * several gains' values to arrays. Both paths start from startSmoothedGain, which consumes a
 * pending snap, step a local value per frame, and store it back so that the next block continues
 * from there.
 */
#include "dsp/SmoothedGain.h"

#include <cmath>

namespace ondrel {

float onePoleCoefficientFloat(float inSampleRate, float inTimeConstantSeconds)
{
    return 1.0f - std::exp(-1.0f / (inTimeConstantSeconds * inSampleRate));
}

void reset(SmoothedGain& gain, float inValue)
{
    // Field by field, leaving the padding as it was (see DelayTimeSmoother's reset).
    gain.snap = true;
    gain.value = inValue;
}

void processSmoothedGain(const float* in, float* out, int inNumFrames, SmoothedGain& gain, float inTarget,
                         float inCoefficient)
{
    float value = startSmoothedGain(gain, inTarget);
    for (int k = 0; k < inNumFrames; ++k) {
        value = stepSmoothedGain(value, inTarget, inCoefficient);
        out[k] = in[k] * value;
    }
    gain.value = value;
}

void smoothedGainCurves(const SmoothedGainCurve* inCurves, int inCount, int inNumFrames)
{
    // Gains past the limit are not even started: a pending snap stays set and their values arrays
    // stay unwritten.
    const int count = inCount < kMaxGainCurves ? inCount : kMaxGainCurves;
    float value[kMaxGainCurves];
    for (int i = 0; i < count; ++i)
        value[i] = startSmoothedGain(*inCurves[i].gain, inCurves[i].target);
    for (int k = 0; k < inNumFrames; ++k)
        for (int i = 0; i < count; ++i) {
            value[i] = stepSmoothedGain(value[i], inCurves[i].target, inCurves[i].coefficient);
            inCurves[i].values[k] = value[i];
        }
    // If two curves name the same gain, each has run its own local value and the later one's is
    // kept.
    for (int i = 0; i < count; ++i)
        inCurves[i].gain->value = value[i];
}

} // namespace ondrel
