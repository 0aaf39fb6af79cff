// The equal-power wet/dry mix every auxiliary processor ends with, and the bypass test
// that lets a disabled processor stop working once its wet signal has faded out.
#pragma once

namespace ondrel {

// One mix gain, glided toward its target at the processor's 10 ms rate.
struct MixGain {
    float value; // current linear gain
    bool snap;   // set: the next block starts at its target instead of gliding to it
};
static_assert(sizeof(MixGain) == 2 * sizeof(float), "the value, then the flag padded to one float");

// Below this distance of the stored wet gain from its target (the float nearest 0.0001)
// a disabled processor counts as faded out.
inline constexpr float kBypassThreshold = 9.9999997e-5f;

// Value 0, snap flag set.
void reset(MixGain& gain);

// The wet amount x limited to [0, 1], where both sqrt(1 - x) and sqrt(x) exist; NaN
// gives 0. Values inside the range pass unchanged.
float limitWetAmount(float inAmount);

// A set snap flag first sets value = inTarget and clears (once per block, also for zero
// frames). Then per frame value = value (1 - c) + inTarget c, written to outValues[k].
void processMixGain(MixGain& gain, float inTarget, float inCoefficient, float* outValues, int inNumFrames);

// True when the processor is disabled and its stored wet value lies within
// kBypassThreshold of inWetTarget: its wet signal has faded out.
bool isFadedOut(bool inEnabled, const MixGain& wetGain, float inWetTarget);

// Bypass: both gains take their targets at once and drop their snap flags.
void settleMix(MixGain& dryGain, MixGain& wetGain, float inDryTarget, float inWetTarget);

// out[k] = wet[k] x wetValues[k] + dry[k] x dryValues[k]. out may equal wet or dry.
void mixWetDry(const float* inWet, const float* inDry, const float* inWetValues, const float* inDryValues, float* out,
               int inNumFrames);

// Bypass copy of one channel; nothing when in and out are the same array.
void copyDry(const float* in, float* out, int inNumFrames);

} // namespace ondrel
