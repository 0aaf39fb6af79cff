#include "dsp/GainRamp.h"

#include "dsp/BlockLimits.h"
#include "dsp/GainConversions.h"
#include "dsp/VectorOps.h"

#include <cmath>

namespace ondrel {

namespace {
// expf(logUp n) - 1 for n frames (none for n <= 0).
float growthOver(float inLogUp, int inNumFrames)
{
    const int n = inNumFrames > 0 ? inNumFrames : 0;
    return std::exp(inLogUp * static_cast<float>(n)) - 1.0f;
}

// The same from the ramp, a full block from the value kept in it.
float growthOf(const GainRamp& ramp, int inNumFrames)
{
    return inNumFrames == kMaxBlockFrames ? ramp.blockGrowth : growthOver(ramp.logUp, inNumFrames);
}
} // namespace

void prepareGainRamp(GainRamp& ramp, float inSampleRate)
{
    // 0.004 fs samples per dB, 6 dB per doubling.
    const float up = dsp::powerOfTwo(1.0f / ((0.004f * inSampleRate) * 6.0f));
    ramp.snap = true;
    ramp.current = 1.0f;
    ramp.up = up;
    ramp.down = 1.0f / up;
    ramp.logUp = std::log(up);
    ramp.blockGrowth = growthOver(ramp.logUp, kMaxBlockFrames);
}

namespace {
// The block's decision with travel = inGrowth x target, inGrowth = expf(logUp n) - 1.
GainRampBlock startWithGrowth(GainRamp& ramp, float inTarget, float inGrowth)
{
    const float travel = inGrowth * inTarget;
    if (travel > std::fabs(inTarget - ramp.current) || ramp.snap) {
        ramp.current = inTarget;
        ramp.snap = false;
        return GainRampBlock{inTarget, 1.0f, true};
    }
    return GainRampBlock{ramp.current, inTarget - ramp.current > 0.0f ? ramp.up : ramp.down, false};
}
} // namespace

GainRampBlock startGainRamp(GainRamp& ramp, float inTarget, int inNumFrames)
{
    return startWithGrowth(ramp, inTarget, growthOf(ramp, inNumFrames));
}

RampGrowth rampGrowth(const GainRamp& ramp, int inNumFrames)
{
    return RampGrowth{ramp.logUp, inNumFrames, growthOf(ramp, inNumFrames)};
}

GainRampBlock startGainRamp(GainRamp& ramp, float inTarget, const RampGrowth& inGrowth)
{
    if (ramp.logUp == inGrowth.logUp)
        return startWithGrowth(ramp, inTarget, inGrowth.growth);
    return startGainRamp(ramp, inTarget, inGrowth.frames);
}

void finishGainRamp(GainRamp& ramp, const GainRampBlock& inBlock)
{
    if (!inBlock.landed)
        ramp.current = inBlock.gain;
}

void processGainRamp(const float* in, float* out, int inNumFrames, GainRamp& ramp, float inTarget)
{
    // A negative count is a block of zero frames.
    const int n = inNumFrames > 0 ? inNumFrames : 0;
    GainRampBlock block = startGainRamp(ramp, inTarget, n);
    if (block.landed) {
        dsp::vec::scalarMultiply(in, inTarget, out, n);
        return;
    }
    for (int k = 0; k < n; ++k)
        out[k] = in[k] * stepGainRamp(block);
    finishGainRamp(ramp, block);
}

void gainRampCurves(const GainRampCurve* inCurves, int inCount, int inNumFrames)
{
    const int count = inCount < kMaxRampCurves ? inCount : kMaxRampCurves;
    if (count < 1)
        return;
    const RampGrowth growth = rampGrowth(*inCurves[0].ramp, inNumFrames);
    // A ramp that landed moves by the factor 1, which gives its target at every frame: it
    // is written as that value, and only the moving ramps run their recurrences, side by
    // side.
    GainRampBlock moving[kMaxRampCurves];
    float* movingGains[kMaxRampCurves];
    GainRamp* movingRamps[kMaxRampCurves];
    int numMoving = 0;
    for (int i = 0; i < count; ++i) {
        const GainRampBlock block = startGainRamp(*inCurves[i].ramp, inCurves[i].target, growth);
        if (block.landed) {
            float* gains = inCurves[i].gains;
            for (int k = 0; k < inNumFrames; ++k)
                gains[k] = block.gain;
        } else {
            moving[numMoving] = block;
            movingGains[numMoving] = inCurves[i].gains;
            movingRamps[numMoving] = inCurves[i].ramp;
            ++numMoving;
        }
    }
    if (numMoving == 0)
        return;
    for (int k = 0; k < inNumFrames; ++k)
        for (int i = 0; i < numMoving; ++i)
            movingGains[i][k] = stepGainRamp(moving[i]);
    for (int i = 0; i < numMoving; ++i)
        finishGainRamp(*movingRamps[i], moving[i]);
}

} // namespace ondrel
