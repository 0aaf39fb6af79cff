// The equal-power wet/dry mix of the auxiliary processors, with the bypass that lets a
// disabled processor stop working once its wet signal has faded out.
//
// Per block a processor turns its wet amount x into two targets, dry sqrt(1 - x) and wet
// sqrt(x) (times its own wet scale), glides both gains toward them at its 10 ms rate and
// outputs wet x wet gain + input x dry gain, frame by frame. A typical block:
//
//     const MixTargets targets = mixTargets(inEnabled ? inMix : 0.0f);
//     if (mixAllowsBypass(inEnabled, ioState.wetGain, targets)) {
//         ... keep the delay lines fed ...
//         copyChannels(inAudioInputs, outAudioOutputs, inNumChannels, inNumFrames);
//         settleMixGains(ioState.dryGain, ioState.wetGain, targets);
//         return;
//     }
//     MixGainBlock gains;
//     glideMixGains(ioState.dryGain, ioState.wetGain, targets, ioState.coefficient10ms, inNumFrames, gains);
//     ... wet signal per channel into W ...
//     applyMix(W, inAudioInputs[c], gains, outAudioOutputs[c], inNumFrames);
#pragma once

#include "dsp/BlockLimits.h"

#include <cstdint>
#include <cstring>

namespace ondrel {

// One gain of the mix.
struct MixGain {
    float value; // current linear gain
    bool snap;   // set: the next block first jumps the value to its target
};
static_assert(sizeof(MixGain) == 2 * sizeof(float), "the value, then the flag padded to one float");

// The targets of one block.
struct MixTargets {
    float dry; // sqrt(1 - x)
    float wet; // sqrt(x) times the processor's wet scale
};

// The gains of one block, frame by frame.
struct MixGainBlock {
    float dry[kMaxBlockFrames]; // dry gain value after each frame's update
    float wet[kMaxBlockFrames]; // wet gain value after each frame's update
};

// A disabled processor bypasses once its stored wet value is this close to its target
// (the float nearest to 0.0001, 9.9999997e-5).
inline constexpr float kMixBypassThreshold = 0.0001f;

// Value 0 with the snap flag set; resetMixGains does it for both gains of a mix.
void resetMixGain(MixGain& ioGain);
void resetMixGains(MixGain& ioDryGain, MixGain& ioWetGain);

// Glides one gain (the mix's, or any gain a processor moves at its 10 ms rate) over a block:
// a set snap flag first sets value = target and clears (once, before the first frame), then
// per frame value = value (1 - c) + target c, stored into outValues.
void glideMixGain(MixGain& ioGain, float inTarget, float inCoefficient, int inNumFrames, float* outValues);

// Targets for a wet amount x in 0..1: dry sqrt(1 - x), wet sqrt(x) x inWetScale (single
// precision; a scale of 1 leaves sqrt(x) unchanged). x outside 0..1 is limited to it and a
// NaN x reads as 0, so that no parameter value can leave a NaN in the stored gains.
MixTargets mixTargets(float inWetAmount, float inWetScale = 1.0f);

// The bypass test: the processor is disabled and its stored wet value differs from the wet
// target by less than kMixBypassThreshold. (Disabled, every target is sqrt(0) = 0, scaled
// or not.)
bool mixAllowsBypass(bool inEnabled, const MixGain& inWetGain, const MixTargets& inTargets);

// What a bypassed block does to the gains: both values take their targets, both snap flags
// clear.
void settleMixGains(MixGain& ioDryGain, MixGain& ioWetGain, const MixTargets& inTargets);

// Glides both gains over one block of inNumFrames (0..32) frames with coefficient c: a set
// snap flag first sets value = target and clears (once, before the first frame); then per
// frame value = value (1 - c) + target c, stored into outGains.
void glideMixGains(MixGain& ioDryGain, MixGain& ioWetGain, const MixTargets& inTargets, float inCoefficient,
                   int inNumFrames, MixGainBlock& outGains);

// glideMixGain inside a kernel's own loop: startGainGlide applies a pending snap and holds
// the block's constants, stepGainGlide advances the gain by one frame, finishGainGlide
// stores the value the block ended on.
struct GainGlide {
    float value; // current gain
    float keep;  // 1 - c
    float pull;  // target x c
};
GainGlide startGainGlide(MixGain& ioGain, float inTarget, float inCoefficient);
inline float stepGainGlide(GainGlide& ioGlide)
{
    ioGlide.value = ioGlide.value * ioGlide.keep + ioGlide.pull;
    return ioGlide.value;
}
inline void finishGainGlide(MixGain& ioGain, const GainGlide& inGlide)
{
    ioGain.value = inGlide.value;
}

// A float's bits: a value kept from the last block is reused only for the very same bits.
inline uint32_t bitsOf(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    return bits;
}

// A glide whose step gives back its value's own bits has reached a fixed point: every
// later step gives them too, so a block may take the value instead of stepping it. For
// the gain's step and for the one-pole step value + (target - value) x c.
inline bool sameBits(float a, float b)
{
    return bitsOf(a) == bitsOf(b);
}
inline bool gainGlideHolds(const GainGlide& inGlide)
{
    return sameBits(inGlide.value * inGlide.keep + inGlide.pull, inGlide.value);
}
inline bool glideHolds(float inValue, float inTarget, float inCoefficient)
{
    return sameBits(inValue + (inTarget - inValue) * inCoefficient, inValue);
}

// The same for both gains of a mix; mixSample mixes one frame as applyMix does.
struct MixGlide {
    GainGlide dry; // toward sqrt(1 - x)
    GainGlide wet; // toward sqrt(x) (times the wet scale)
};
MixGlide startMixGlide(MixGain& ioDryGain, MixGain& ioWetGain, const MixTargets& inTargets, float inCoefficient);
inline void stepMixGlide(MixGlide& ioGlide)
{
    stepGainGlide(ioGlide.dry);
    stepGainGlide(ioGlide.wet);
}
inline float mixSample(float inWet, float inDry, const MixGlide& inGlide)
{
    return inWet * inGlide.wet.value + inDry * inGlide.dry.value;
}
void finishMixGlide(MixGain& ioDryGain, MixGain& ioWetGain, const MixGlide& inGlide);

// out[k] = inWet[k] x wet[k] + inDry[k] x dry[k] (the two products rounded, then summed).
// outMixed may be the same array as inWet or inDry.
void applyMix(const float* inWet, const float* inDry, const MixGainBlock& inGains, float* outMixed, int inNumFrames);

// The bypassed output: each input channel copied to its output (nothing to do where the
// host passed the same buffer for both).
void copyChannels(const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumChannels, int inNumFrames);

} // namespace ondrel
