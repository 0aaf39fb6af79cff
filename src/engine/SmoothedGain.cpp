/*
 * Applies a gain that moves towards its target sample by sample and carries its value from block
 * to block in the SmoothedGain record.
 */
#include "engine/SmoothedGain.h"

#include <cmath>

namespace ondrel {

// For 0.4 s at 48000 Hz the exponent is -1/19200, giving about 0.000052 per sample.
float onePoleCoefficientFloat(float inSampleRate, float inTimeConstantSeconds)
{
    return 1.0f - std::exp(-1.0f / (inTimeConstantSeconds * inSampleRate));
}

void reset(SmoothedGain& gain, float inValue)
{
    // Field by field, leaving the padding as it was (see DelayTimeSmoother's reset).
    gain.snap = true;
    // While snap is set, startSmoothedGain overwrites this with the first target.
    gain.value = inValue;
}

float startSmoothedGain(SmoothedGain& gain, float inTarget)
{
    // The snap is used up even when the block that follows has zero frames.
    if (gain.snap) {
        gain.value = inTarget;
        gain.snap = false;
    }
    return gain.value;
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

} // namespace ondrel
