#include "processors/ShifterCore.h"

#include "dsp/BlockLimits.h"
#include "dsp/ChannelPair.h"
#include "dsp/FourLanes.h"
#include "dsp/GainConversions.h"

#include <cmath>
#include <cstring>

namespace ondrel {

namespace {
constexpr float kOneTwelfth = 0.083333336f; // semitones to octaves

// Limits x to [0, inHigh]; a NaN gives 0. Two plain selects, which vectorise.
inline float limitSpan(float x, float inHigh)
{
    const float positive = x > 0.0f ? x : 0.0f;
    return positive < inHigh ? positive : inHigh;
}

// Linear interpolation between the samples inDelay and inDelay + 1 frames old.
inline float readTap(const float* inRing, int inMask, int inWriteIndex, float inDelay, float inMaxDelay)
{
    const float t = limitSpan(inDelay, inMaxDelay);
    const int i = static_cast<int>(t);
    const float f = t - static_cast<float>(i);
    const int p = (inWriteIndex + i) & inMask;
    return (1.0f - f) * inRing[p] + f * inRing[(p + 1) & inMask];
}
} // namespace

void resetShifter(float* ioRing, int inRingLength, ShifterTaps& ioTaps)
{
    std::memset(ioRing, 0, sizeof(float) * static_cast<size_t>(inRingLength));
    ioTaps.writeIndex = 0;
    ioTaps.phase = 0.0f;
    ioTaps.span = 0.0f;
    ioTaps.spanSnap = true;
}

void feedShifter(const float* in, int inNumFrames, float* ioRing, int inRingLength, ShifterTaps& ioTaps)
{
    const int mask = inRingLength - 1;
    int index = ioTaps.writeIndex & mask;
    for (int k = 0; k < inNumFrames; ++k) {
        index = (index - 1) & mask;
        ioRing[index] = in[k];
    }
    ioTaps.writeIndex = index;
}

namespace {

// Frames per pass of the lane path: one host block.
constexpr int kPassFrames = kMaxBlockFrames;

// One frame at a time, in the order of the description in the header: the reference
// path, for the lanes the pass path does not cover.
void runFramewise(const ShifterLane& inLane, int inOffset, int inNumFrames, int inMask, float inMaxSpan, float inTarget,
                  float inGlide)
{
    const float* in = inLane.in + inOffset;
    float* out = inLane.out + inOffset;
    float* ring = inLane.ring;
    ShifterTaps& taps = *inLane.taps;
    const float increment = inLane.phaseIncrement;
    int index = taps.writeIndex;
    float phase = taps.phase;
    float span = taps.span;
    for (int k = 0; k < inNumFrames; ++k) {
        index = (index - 1) & inMask;
        ring[index] = in[k];

        phase = phase + increment;
        phase = phase - std::floor(phase);
        float second = phase + 0.5f;
        second = second - std::floor(second);

        const float y1 = readTap(ring, inMask, index, span * phase, inMaxSpan);
        const float y2 = readTap(ring, inMask, index, second * span, inMaxSpan);
        const float twice = 2.0f * phase;
        const float w = twice < 1.0f ? twice : 2.0f - twice;
        out[k] = w * y1 + (1.0f - w) * y2;

        span = span + (inTarget - span) * inGlide;
    }
    taps.writeIndex = index;
    taps.phase = phase;
    taps.span = span;
}

// The lanes of one pass: their recurrences' states and constants, side by side. Lanes
// beyond the count carry zeros and a copy of lane 0's write index.
struct PassLanes {
    alignas(16) float phase[kMaxShifterLanes];     // after the last frame stepped
    alignas(16) float span[kMaxShifterLanes];      // for the next frame
    alignas(16) float increment[kMaxShifterLanes]; // phase step per frame, |step| < 1
    alignas(16) float target[kMaxShifterLanes];    // span target, limited
    alignas(16) int first[kMaxShifterLanes];       // write index before the pass
    int count;                                     // lanes in use
};

// Where each lane's taps read in each frame of a pass, and how they mix.
struct TapPlan {
    alignas(16) int position1[kPassFrames][kMaxShifterLanes];   // ring slot of tap 1's newer sample
    alignas(16) int position2[kPassFrames][kMaxShifterLanes];   // the same for tap 2
    alignas(16) int next1[kPassFrames][kMaxShifterLanes];       // ring slot of tap 1's older sample
    alignas(16) int next2[kPassFrames][kMaxShifterLanes];       // the same for tap 2
    alignas(16) float fraction1[kPassFrames][kMaxShifterLanes]; // tap 1's weight of the older sample
    alignas(16) float fraction2[kPassFrames][kMaxShifterLanes]; // tap 2's
    alignas(16) float fade[kPassFrames][kMaxShifterLanes];      // weight of tap 1 in the output
};

// frac(x) = x - floor(x) for x in (-1, 2), where floor(x) is -1, 0 or 1: the same sum or
// difference as with floor, and x + 0 turns -0 into +0 as -0 - floor(-0) does.
inline dsp::FourFloats wrapPhase(dsp::FourFloats x)
{
    const dsp::FourFloats one = dsp::splatFloats(1.0f);
    const dsp::FourFloats down = dsp::selectOrZero(x >= one, dsp::splatFloats(-1.0f));
    const dsp::FourFloats up = dsp::selectOrZero(x < dsp::splatFloats(0.0f), one);
    return x + (down + up);
}

// limitSpan per lane: greaterOf(x, 0) is 0 for a NaN x, lesserOf keeps the smaller.
inline dsp::FourFloats limitSpan(dsp::FourFloats x, dsp::FourFloats inHigh)
{
    return dsp::lesserOf(dsp::greaterOf(x, dsp::splatFloats(0.0f)), inHigh);
}

// The crossfade weight of tap 1: twice the phase, mirrored (2 - twice) from twice = 1 on.
// For phases in [0, 1] the smaller of the two is that choice: below 1, 2 - twice rounds to
// more than twice; from 1 on it is exact and not above twice.
inline dsp::FourFloats tapFade(dsp::FourFloats inPhase)
{
    const dsp::FourFloats two = dsp::splatFloats(2.0f);
    const dsp::FourFloats twice = two * inPhase;
    return dsp::lesserOf(twice, two - twice);
}

// Per lane and frame: the phase steps (wrapped), the taps' delays from the span at the
// frame's start, then the span glides on. Four lanes per vector; both groups of four in
// one loop over the frames, so that their recurrences overlap. Lanes beyond the count
// compute on zeros, and nothing reads their plan.
void planLanes(PassLanes& ioLanes, int inNumFrames, int inMask, float inMaxSpan, float inGlide, TapPlan& outPlan,
               MixGlide* ioMixGlide, MixGainBlock* outMixGains)
{
    static_assert(kMaxShifterLanes == 8, "two groups of four lanes");
    const dsp::FourFloats half = dsp::splatFloats(0.5f);
    const dsp::FourFloats maxSpan = dsp::splatFloats(inMaxSpan);
    const dsp::FourFloats glide = dsp::splatFloats(inGlide);
    const dsp::FourInts mask = dsp::splatInts(inMask);
    const dsp::FourInts one = dsp::splatInts(1);
    const int groups = ioLanes.count > 4 ? 2 : 1;
    dsp::FourFloats phase[2];
    dsp::FourFloats span[2];
    dsp::FourFloats increment[2];
    dsp::FourFloats target[2];
    dsp::FourInts index[2];
    for (int j = 0; j < groups; ++j) {
        phase[j] = dsp::loadFour(ioLanes.phase + 4 * j);
        span[j] = dsp::loadFour(ioLanes.span + 4 * j);
        increment[j] = dsp::loadFour(ioLanes.increment + 4 * j);
        target[j] = dsp::loadFour(ioLanes.target + 4 * j);
        index[j] = dsp::loadFour(ioLanes.first + 4 * j);
    }
    for (int k = 0; k < inNumFrames; ++k) {
        if (ioMixGlide != nullptr) {
            stepMixGlide(*ioMixGlide);
            outMixGains->dry[k] = ioMixGlide->dry.value;
            outMixGains->wet[k] = ioMixGlide->wet.value;
        }
        for (int j = 0; j < groups; ++j) {
            const int g = 4 * j;
            index[j] = index[j] - one;
            phase[j] = wrapPhase(phase[j] + increment[j]);
            const dsp::FourFloats second = wrapPhase(phase[j] + half);
            const dsp::FourFloats t1 = limitSpan(span[j] * phase[j], maxSpan);
            const dsp::FourFloats t2 = limitSpan(second * span[j], maxSpan);
            const dsp::FourInts i1 = dsp::truncateToInts(t1);
            const dsp::FourInts i2 = dsp::truncateToInts(t2);
            dsp::storeFour(t1 - dsp::toFloats(i1), outPlan.fraction1[k] + g);
            dsp::storeFour(t2 - dsp::toFloats(i2), outPlan.fraction2[k] + g);
            const dsp::FourInts p1 = (index[j] + i1) & mask;
            const dsp::FourInts p2 = (index[j] + i2) & mask;
            dsp::storeFour(p1, outPlan.position1[k] + g);
            dsp::storeFour(p2, outPlan.position2[k] + g);
            dsp::storeFour((p1 + one) & mask, outPlan.next1[k] + g);
            dsp::storeFour((p2 + one) & mask, outPlan.next2[k] + g);
            dsp::storeFour(tapFade(phase[j]), outPlan.fade[k] + g);
            span[j] = span[j] + (target[j] - span[j]) * glide;
        }
    }
    for (int j = 0; j < groups; ++j) {
        dsp::storeFour(phase[j], ioLanes.phase + 4 * j);
        dsp::storeFour(span[j], ioLanes.span + 4 * j);
    }
}

// in[k] into ring[(inFirst - 1 - k) mod length], k = 0 .. n - 1: the frames as the taps'
// writes store them, newest at the lowest slot.
void writeBackwards(const float* in, int inNumFrames, float* ioRing, int inMask, int inFirst)
{
    if (inFirst >= inNumFrames) {
        // No wrap: one contiguous span, filled in reverse.
        float* last = ioRing + inFirst - 1;
        for (int k = 0; k < inNumFrames; ++k)
            last[-k] = in[k];
        return;
    }
    for (int k = 0; k < inNumFrames; ++k)
        ioRing[(inFirst - 1 - k) & inMask] = in[k];
}

// The ring samples at one row of slots, a lane's ring per lane; with two lanes or fewer
// in use only the lower half is read (the upper half is then zero).
inline dsp::FourFloats gatherFour(const float* const* inRings, const int* inSlots, int inUsed)
{
    const dsp::ChannelPair low = dsp::makePair(inRings[0][inSlots[0]], inRings[1][inSlots[1]]);
    if (inUsed <= 2)
        return dsp::joinPairs(low, dsp::splat(0.0f));
    return dsp::joinPairs(low, dsp::makePair(inRings[2][inSlots[2]], inRings[3][inSlots[3]]));
}

// The output of every lane of a pass, from the plan and the lanes' rings, four lanes per
// vector; per lane out = w y1 + (1 - w) y2 with y = (1 - f) ring[p] + f ring[next]. Lanes
// beyond inUsed read lane 0's ring at their planned slots (in the ring: their write index
// is lane 0's) and are not stored.
void readPlannedTaps(const float* const* inRings, float* const* inOuts, int inUsed, const TapPlan& inPlan,
                     int inNumFrames)
{
    const dsp::FourFloats one = dsp::splatFloats(1.0f);
    const int groups = inUsed > 4 ? 2 : 1;
    for (int k = 0; k < inNumFrames; ++k) {
        alignas(16) float row[kMaxShifterLanes];
        for (int j = 0; j < groups; ++j) {
            const int g = 4 * j;
            const int used = inUsed - g;
            const dsp::FourFloats r1 = gatherFour(inRings + g, inPlan.position1[k] + g, used);
            const dsp::FourFloats q1 = gatherFour(inRings + g, inPlan.next1[k] + g, used);
            const dsp::FourFloats r2 = gatherFour(inRings + g, inPlan.position2[k] + g, used);
            const dsp::FourFloats q2 = gatherFour(inRings + g, inPlan.next2[k] + g, used);
            const dsp::FourFloats f1 = dsp::loadFour(inPlan.fraction1[k] + g);
            const dsp::FourFloats f2 = dsp::loadFour(inPlan.fraction2[k] + g);
            const dsp::FourFloats w = dsp::loadFour(inPlan.fade[k] + g);
            const dsp::FourFloats y1 = (one - f1) * r1 + f1 * q1;
            const dsp::FourFloats y2 = (one - f2) * r2 + f2 * q2;
            dsp::storeFour(w * y1 + (one - w) * y2, row + g);
        }
        for (int j = 0; j < inUsed; ++j)
            inOuts[j][k] = row[j];
    }
}

} // namespace

void processShifterLanes(const ShifterLane* inLanes, int inNumLanes, int inNumFrames, int inRingLength, float inGlide,
                         MixGlide* ioMixGlide, MixGainBlock* outMixGains)
{
    // The mix glide goes with the first pass that plans lanes, or runs here.
    MixGlide* mixGlide = ioMixGlide;
    const auto glideAlone = [&]() {
        if (mixGlide == nullptr)
            return;
        for (int k = 0; k < inNumFrames && k < kMaxBlockFrames; ++k) {
            stepMixGlide(*mixGlide);
            outMixGains->dry[k] = mixGlide->dry.value;
            outMixGains->wet[k] = mixGlide->wet.value;
        }
    };
    const int numLanes = inNumLanes < kMaxShifterLanes ? inNumLanes : kMaxShifterLanes;
    if (numLanes < 1) {
        glideAlone();
        return;
    }
    const int mask = inRingLength - 1;
    const float maxSpan = shifterMaxSpan(inRingLength);
    // A tap reads up to one sample beyond its delay, and the later frames of a pass write
    // the kPassFrames - 1 slots before the oldest sample of the ring: a pass may write all
    // its inputs first while every span of the pass stays below this. The span glides
    // between its value and the target, so neither bound is passed.
    const float passSpanLimit = maxSpan - static_cast<float>(kPassFrames);

    float target[kMaxShifterLanes] = {};
    for (int v = 0; v < numLanes; ++v) {
        ShifterTaps& taps = *inLanes[v].taps;
        target[v] = limitSpan(inLanes[v].spanTarget, maxSpan);
        if (taps.spanSnap) {
            taps.span = target[v];
            taps.spanSnap = false;
        }
        taps.writeIndex &= mask;
    }

    for (int done = 0; done < inNumFrames; done += kPassFrames) {
        const int n = inNumFrames - done < kPassFrames ? inNumFrames - done : kPassFrames;
        // The lanes the pass path takes, in front; the others run frame by frame.
        int lane[kMaxShifterLanes];
        PassLanes pass{};
        for (int v = 0; v < numLanes; ++v) {
            const ShifterLane& l = inLanes[v];
            const ShifterTaps& taps = *l.taps;
            if (std::fabs(l.phaseIncrement) < 1.0f && taps.span < passSpanLimit && target[v] < passSpanLimit) {
                const int j = pass.count++;
                lane[j] = v;
                pass.phase[j] = taps.phase;
                pass.span[j] = taps.span;
                pass.increment[j] = l.phaseIncrement;
                pass.target[j] = target[v];
                pass.first[j] = taps.writeIndex;
            } else {
                runFramewise(l, done, n, mask, maxSpan, target[v], inGlide);
            }
        }
        if (pass.count == 0)
            continue;
        for (int j = pass.count; j < kMaxShifterLanes; ++j)
            pass.first[j] = pass.first[0];

        // Every input into its ring first: no read of the pass reaches a slot written later.
        for (int j = 0; j < pass.count; ++j)
            writeBackwards(inLanes[lane[j]].in + done, n, inLanes[lane[j]].ring, mask, pass.first[j]);

        TapPlan plan;
        if (done == 0) {
            planLanes(pass, n, mask, maxSpan, inGlide, plan, mixGlide, outMixGains);
            mixGlide = nullptr;
        } else {
            planLanes(pass, n, mask, maxSpan, inGlide, plan, nullptr, nullptr);
        }

        const float* rings[kMaxShifterLanes];
        float* outs[kMaxShifterLanes];
        for (int j = 0; j < kMaxShifterLanes; ++j) {
            const ShifterLane& l = inLanes[lane[j < pass.count ? j : 0]];
            rings[j] = l.ring;
            outs[j] = l.out + done;
        }
        readPlannedTaps(rings, outs, pass.count, plan, n);
        for (int j = 0; j < pass.count; ++j) {
            const ShifterLane& l = inLanes[lane[j]];
            ShifterTaps& taps = *l.taps;
            taps.writeIndex = (pass.first[j] - n) & mask;
            taps.phase = pass.phase[j];
            taps.span = pass.span[j];
        }
    }
    glideAlone();
}

void processShifter(const float* in, float* out, int inNumFrames, float* ioRing, int inRingLength, ShifterTaps& ioTaps,
                    float inSpanTarget, float inPhaseIncrement, float inGlide)
{
    const ShifterLane lane{ioRing, &ioTaps, in, out, inSpanTarget, inPhaseIncrement};
    processShifterLanes(&lane, 1, inNumFrames, inRingLength, inGlide);
}

ShifterMotion shifterMotion(float inSemitones, float inWindow)
{
    const float u = inSemitones * kOneTwelfth;
    const float step = inWindow > 0.0f ? 1.0f / inWindow : 0.0f;
    if (inSemitones > 0.0f)
        return ShifterMotion{(dsp::powerOfTwo(u) - 1.0f) * inWindow, -step};
    return ShifterMotion{(1.0f - dsp::powerOfTwo(u)) * inWindow, step};
}

} // namespace ondrel
