#include "processors/WetDryMix.h"

#include <cmath>
#include <cstring>

namespace ondrel {

void reset(MixGain& gain)
{
    gain = MixGain{0.0f, true};
}

float limitWetAmount(float inAmount)
{
    if (inAmount >= 0.0f && inAmount <= 1.0f)
        return inAmount;
    return inAmount > 1.0f ? 1.0f : 0.0f; // below 0, or NaN
}

void processMixGain(MixGain& gain, float inTarget, float inCoefficient, float* outValues, int inNumFrames)
{
    if (gain.snap) {
        gain.value = inTarget;
        gain.snap = false;
    }
    const float keep = 1.0f - inCoefficient;
    float value = gain.value;
    for (int k = 0; k < inNumFrames; ++k) {
        value = value * keep + inTarget * inCoefficient;
        outValues[k] = value;
    }
    gain.value = value;
}

bool isFadedOut(bool inEnabled, const MixGain& wetGain, float inWetTarget)
{
    return !inEnabled && std::fabs(wetGain.value - inWetTarget) < kBypassThreshold;
}

void settleMix(MixGain& dryGain, MixGain& wetGain, float inDryTarget, float inWetTarget)
{
    dryGain = MixGain{inDryTarget, false};
    wetGain = MixGain{inWetTarget, false};
}

void mixWetDry(const float* inWet, const float* inDry, const float* inWetValues, const float* inDryValues, float* out,
               int inNumFrames)
{
    for (int k = 0; k < inNumFrames; ++k)
        out[k] = inWet[k] * inWetValues[k] + inDry[k] * inDryValues[k];
}

void copyDry(const float* in, float* out, int inNumFrames)
{
    if (in != out && inNumFrames > 0)
        std::memcpy(out, in, static_cast<size_t>(inNumFrames) * sizeof(float));
}

} // namespace ondrel
