#include "engine/SmoothedGain.h"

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
    if (gain.snap) {
        gain.value = inTarget;
        gain.snap = false;
    }
    float value = gain.value;
    for (int k = 0; k < inNumFrames; ++k) {
        value = value + (inTarget - value) * inCoefficient;
        out[k] = in[k] * value;
    }
    gain.value = value;
}

} // namespace ondrel
