// One-pole smoothing of a gain in single precision, applied to a signal sample by sample.
#pragma once

#include "dsp/ChannelPair.h"

namespace ondrel {

struct SmoothedGain {
    bool snap;   // set: the next block first jumps the value to its target
    float value; // current linear gain
};
static_assert(sizeof(SmoothedGain) == 2 * sizeof(float), "flag padded to one float, then the value");

// The models' 10 ms time constant (seconds): the single-precision product 10 * 0.001
// (bit pattern 0x3C23D70B), one ulp above the float nearest to 0.01.
inline constexpr float kTimeConstant10ms = 0.010000001f;
static_assert(kTimeConstant10ms == 10.0f * 0.001f, "the 10 ms constant is the float product 10 * 0.001");
static_assert(kTimeConstant10ms != 0.01f, "not the float nearest to 0.01");

// Per-sample coefficient every model uses to smooth its feedback levels, at any rate.
inline constexpr float kFeedbackSmoothingCoefficient = 0.0025f;

// One-pole coefficient in single precision: 1 - expf(-1 / (tau fs)).
// kTimeConstant10ms at 48000 Hz gives about 0.0020812.
float onePoleCoefficientFloat(float inSampleRate, float inTimeConstantSeconds);

// Snap flag set and the value inValue (the next block still starts at its target).
void reset(SmoothedGain& gain, float inValue);

// A set snap flag first sets value = inTarget and clears (this happens even for a block
// of zero frames). Then per frame value += (inTarget - value) * inCoefficient, and
// out[k] = in[k] * value: the update comes first, so a snapped gain scales the whole
// block by the target. out may equal in.
void processSmoothedGain(const float* in, float* out, int inNumFrames, SmoothedGain& gain, float inTarget,
                         float inCoefficient);

// The same gain run inside a kernel's own loop: startSmoothedGain applies a pending snap and
// returns the value the block starts from; per frame value = stepSmoothedGain(value, ...)
// and the sample times value; after the block the kernel stores value into gain.value.
inline float startSmoothedGain(SmoothedGain& gain, float inTarget)
{
    if (gain.snap) {
        gain.value = inTarget;
        gain.snap = false;
    }
    return gain.value;
}
inline float stepSmoothedGain(float inValue, float inTarget, float inCoefficient)
{
    return inValue + (inTarget - inValue) * inCoefficient;
}

// Two channels' gains as one pair of lanes, for kernels that run the channels as a pair:
// startSmoothedGainPair starts each channel's gain as startSmoothedGain does; per frame
// stepSmoothedGain steps both lanes with the one-channel operations; finishSmoothedGainPair
// stores the values the block ended on. ioGains holds one gain per channel; a mono block
// (inChannels 1) runs gain 0 in both lanes, with inTarget1 equal to inTarget0, and stores
// lane 0 only.
struct SmoothedGainPair {
    dsp::ChannelPair value;       // the channels' current gains
    dsp::ChannelPair target;      // their targets for the block
    dsp::ChannelPair coefficient; // the one-pole coefficient per frame, in both lanes
};
inline SmoothedGainPair startSmoothedGainPair(SmoothedGain* ioGains, float inTarget0, float inTarget1,
                                              float inCoefficient, int inChannels)
{
    const float value0 = startSmoothedGain(ioGains[0], inTarget0);
    const float value1 = startSmoothedGain(ioGains[inChannels - 1], inTarget1);
    return {dsp::makePair(value0, value1), dsp::makePair(inTarget0, inTarget1), dsp::splat(inCoefficient)};
}
inline dsp::ChannelPair stepSmoothedGain(SmoothedGainPair& ioGain)
{
    ioGain.value = ioGain.value + (ioGain.target - ioGain.value) * ioGain.coefficient;
    return ioGain.value;
}
inline void finishSmoothedGainPair(const SmoothedGainPair& inGain, int inChannels, SmoothedGain* outGains)
{
    dsp::storeLanes(inGain.value, inChannels, outGains[0].value, outGains[inChannels - 1].value);
}

// Several gains' values at each frame of a block (each as processSmoothedGain multiplies
// by it), side by side, so that their recurrences overlap.
struct SmoothedGainCurve {
    SmoothedGain* gain; // the gain to run
    float target;       // its target for the block
    float coefficient;  // its one-pole coefficient per frame
    float* values;      // its value per frame
};
inline constexpr int kMaxGainCurves = 8; // the most gains one call runs; any beyond are ignored
void smoothedGainCurves(const SmoothedGainCurve* inCurves, int inCount, int inNumFrames);

} // namespace ondrel
