/*
 * Turns a wet amount into dry and wet gains that move frame by frame, and blends two signals with
 * them. A glide runs in three steps: starting applies a pending snap to the stored gain and copies
 * it, stepping changes only the copy, and finishing writes the copy back, so an unfinished glide
 * loses its motion. The bypass test reads the stored wet value, and a bypassed block settles the
 * gains instead of gliding them.
 */
#include "processors/WetDryMix.h"

#include <cmath>
#include <cstring>

namespace ondrel {

GainGlide startGainGlide(MixGain& ioGain, float inTarget, float inCoefficient)
{
    if (ioGain.snap) {
        ioGain.value = inTarget;
        ioGain.snap = false;
    }
    // With c = 0.25, a target of 1 and a stored 0, keep is 0.75 and pull is 0.25, so the steps
    // give 0.25, then 0.4375.
    return GainGlide{ioGain.value, 1.0f - inCoefficient, inTarget * inCoefficient};
}

void glideMixGain(MixGain& ioGain, float inTarget, float inCoefficient, int inNumFrames, float* outValues)
{
    GainGlide glide = startGainGlide(ioGain, inTarget, inCoefficient);
    for (int k = 0; k < inNumFrames; ++k)
        outValues[k] = stepGainGlide(glide);
    finishGainGlide(ioGain, glide);
}

namespace {
// Field by field, so the padding after the flag keeps its bytes (records are compared as bytes).
void setGain(MixGain& ioGain, float inValue, bool inSnap)
{
    ioGain.value = inValue;
    ioGain.snap = inSnap;
}
} // namespace

void resetMixGain(MixGain& ioGain)
{
    // The 0 matters although the snap will replace it: a disabled processor's bypass test compares
    // it with a wet target of 0 and passes at once.
    setGain(ioGain, 0.0f, true);
}

void resetMixGains(MixGain& ioDryGain, MixGain& ioWetGain)
{
    resetMixGain(ioDryGain);
    resetMixGain(ioWetGain);
}

MixTargets mixTargets(float inWetAmount, float inWetScale)
{
    // Written so that a NaN amount takes the first branch.
    const float x = !(inWetAmount > 0.0f) ? 0.0f : (inWetAmount < 1.0f ? inWetAmount : 1.0f);
    // x = 0.36 gives dry 0.8 and, at scale 1, wet 0.6, whose squares sum to 1.
    return MixTargets{std::sqrt(1.0f - x), std::sqrt(x) * inWetScale};
}

bool mixAllowsBypass(bool inEnabled, const MixGain& inWetGain, const MixTargets& inTargets)
{
    return !inEnabled && std::fabs(inWetGain.value - inTargets.wet) < kMixBypassThreshold;
}

void settleMixGains(MixGain& ioDryGain, MixGain& ioWetGain, const MixTargets& inTargets)
{
    // With the flags clear, a processor enabled later fades from these values instead of jumping.
    setGain(ioDryGain, inTargets.dry, false);
    setGain(ioWetGain, inTargets.wet, false);
}

MixGlide startMixGlide(MixGain& ioDryGain, MixGain& ioWetGain, const MixTargets& inTargets, float inCoefficient)
{
    return MixGlide{startGainGlide(ioDryGain, inTargets.dry, inCoefficient),
                    startGainGlide(ioWetGain, inTargets.wet, inCoefficient)};
}

void finishMixGlide(MixGain& ioDryGain, MixGain& ioWetGain, const MixGlide& inGlide)
{
    finishGainGlide(ioDryGain, inGlide.dry);
    finishGainGlide(ioWetGain, inGlide.wet);
}

void glideMixGains(MixGain& ioDryGain, MixGain& ioWetGain, const MixTargets& inTargets, float inCoefficient,
                   int inNumFrames, MixGainBlock& outGains)
{
    // glideMixGain on both gains, in one loop so that the two recurrences overlap.
    MixGlide glide = startMixGlide(ioDryGain, ioWetGain, inTargets, inCoefficient);
    for (int k = 0; k < inNumFrames; ++k) {
        stepMixGlide(glide);
        outGains.dry[k] = glide.dry.value;
        outGains.wet[k] = glide.wet.value;
    }
    finishMixGlide(ioDryGain, ioWetGain, glide);
}

void applyMix(const float* inWet, const float* inDry, const MixGainBlock& inGains, float* outMixed, int inNumFrames)
{
    for (int k = 0; k < inNumFrames; ++k)
        outMixed[k] = inWet[k] * inGains.wet[k] + inDry[k] * inGains.dry[k];
}

void copyChannels(const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumChannels, int inNumFrames)
{
    // A negative count would become a huge size_t length in the memmove.
    if (inNumFrames <= 0)
        return;
    for (int c = 0; c < inNumChannels; ++c)
        if (outAudioOutputs[c] != inAudioInputs[c])
            std::memmove(outAudioOutputs[c], inAudioInputs[c], sizeof(float) * static_cast<size_t>(inNumFrames));
}

} // namespace ondrel
