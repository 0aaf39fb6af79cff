// A gain that moves toward its target at a fixed rate in decibels (a doubling, "6 dB", per
// 24 ms) by repeated multiplication, and lands on the target instead of passing it.
#pragma once

namespace ondrel {

struct GainRamp {
    bool snap;         // set: the next block jumps to its target
    float current;     // current linear gain
    float up;          // factor per sample while rising: 2^(1 / (0.004 fs 6))
    float down;        // factor per sample while falling: 1 / up
    float logUp;       // logf(up), for one block's travel
    float blockGrowth; // expf(logUp kMaxBlockFrames) - 1: a full block's travel factor, kept to spare the exp
};
static_assert(sizeof(GainRamp) == 6 * sizeof(float), "flag padded to one float, then five floats");

// Snap flag set, current 1, up = powerOfTwo(1 / ((0.004 fs) 6)) in single precision
// (one doubling per 24 ms at every rate), down = 1 / up, logUp = logf(up), blockGrowth
// from logUp as processGainRamp computes it for kMaxBlockFrames (32) frames.
void prepareGainRamp(GainRamp& ramp, float inSampleRate);

// n = inNumFrames. travel = (expf(logUp n) - 1) inTarget is how far a ramp from the target
// would move in this block. If travel > |inTarget - current| (strictly) or the snap flag
// is set: current = inTarget, the flag clears and the whole block is scaled by the target.
// Otherwise current is multiplied by up (target above current) or down, once per frame,
// and out[k] = in[k] * current. A block of zero frames therefore changes nothing unless
// the snap flag is set. out may equal in.
void processGainRamp(const float* in, float* out, int inNumFrames, GainRamp& ramp, float inTarget);

// One block of a ramp run inside a kernel's own loop. startGainRamp makes the block's
// decision as processGainRamp does; per frame gain = stepGainRamp(block) and the sample
// times gain; finishGainRamp stores the gain the block ended on. A block that lands on
// its target moves by the factor 1, which keeps the target exactly.
struct GainRampBlock {
    float gain;   // current linear gain
    float factor; // per frame: up, down, or 1 when the block landed
    bool landed;  // the block scales by the target (already stored in the ramp)
};
GainRampBlock startGainRamp(GainRamp& ramp, float inTarget, int inNumFrames);

// The exp of the block's travel, expf(logUp n) - 1, which ramps prepared for one rate
// share: computed once per block for all of a kernel's ramps. startGainRamp with it
// computes afresh for a ramp whose logUp differs, so the results are always the same.
struct RampGrowth {
    float logUp;  // the ramps' logUp
    int frames;   // n
    float growth; // expf(logUp n) - 1
};
RampGrowth rampGrowth(const GainRamp& ramp, int inNumFrames);
GainRampBlock startGainRamp(GainRamp& ramp, float inTarget, const RampGrowth& inGrowth);
inline float stepGainRamp(GainRampBlock& ioBlock)
{
    ioBlock.gain = ioBlock.gain * ioBlock.factor;
    return ioBlock.gain;
}
void finishGainRamp(GainRamp& ramp, const GainRampBlock& inBlock);

// Several ramps' gains at each frame of a block (each as processGainRamp multiplies by
// it), side by side, so that their recurrences overlap.
struct GainRampCurve {
    GainRamp* ramp; // the ramp to run
    float target;   // its target for the block
    float* gains;   // its gain per frame
};
inline constexpr int kMaxRampCurves = 8; // the most ramps one call runs; any beyond are ignored
void gainRampCurves(const GainRampCurve* inCurves, int inCount, int inNumFrames);

} // namespace ondrel
