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

// Where each lane's taps read in each frame of a pass, and how they mix. The lanes go in
// twos (lanes 2p and 2p + 1) and the frames in twos (2m and 2m + 1): row m holds at 4p
// lane 2p and lane 2p + 1 in frame 2m, then both in frame 2m + 1, so that the work after
// the recurrences fills every lane of a vector for any even number of lanes.
constexpr int kPlanRows = (kPassFrames + 1) / 2;
constexpr int kPlanColumns = 2 * kMaxShifterLanes;
struct TapPlan {
    alignas(16) int position1[kPlanRows][kPlanColumns];   // ring slot of tap 1's newer sample
    alignas(16) int position2[kPlanRows][kPlanColumns];   // the same for tap 2
    alignas(16) int next1[kPlanRows][kPlanColumns];       // ring slot of tap 1's older sample
    alignas(16) int next2[kPlanRows][kPlanColumns];       // the same for tap 2
    alignas(16) float fraction1[kPlanRows][kPlanColumns]; // tap 1's weight of the older sample
    alignas(16) float fraction2[kPlanRows][kPlanColumns]; // tap 2's
    alignas(16) float fade[kPlanRows][kPlanColumns];      // weight of tap 1 in the output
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

// One plan entry of four lanes from their stepped phases, their spans at the frame's start
// and their write indices.
inline void planTaps(dsp::FourFloats inPhase, dsp::FourFloats inSpan, dsp::FourInts inIndex, dsp::FourFloats inMaxSpan,
                     dsp::FourInts inMask, TapPlan& outPlan, int inRow, int inColumn)
{
    const dsp::FourFloats half = dsp::splatFloats(0.5f);
    const dsp::FourInts one = dsp::splatInts(1);
    const dsp::FourFloats second = wrapPhase(inPhase + half);
    const dsp::FourFloats t1 = limitSpan(inSpan * inPhase, inMaxSpan);
    const dsp::FourFloats t2 = limitSpan(second * inSpan, inMaxSpan);
    const dsp::FourInts i1 = dsp::truncateToInts(t1);
    const dsp::FourInts i2 = dsp::truncateToInts(t2);
    dsp::storeFour(t1 - dsp::toFloats(i1), outPlan.fraction1[inRow] + inColumn);
    dsp::storeFour(t2 - dsp::toFloats(i2), outPlan.fraction2[inRow] + inColumn);
    const dsp::FourInts p1 = (inIndex + i1) & inMask;
    const dsp::FourInts p2 = (inIndex + i2) & inMask;
    dsp::storeFour(p1, outPlan.position1[inRow] + inColumn);
    dsp::storeFour(p2, outPlan.position2[inRow] + inColumn);
    dsp::storeFour((p1 + one) & inMask, outPlan.next1[inRow] + inColumn);
    dsp::storeFour((p2 + one) & inMask, outPlan.next2[inRow] + inColumn);
    dsp::storeFour(tapFade(inPhase), outPlan.fade[inRow] + inColumn);
}

// Per lane and frame: the phase steps (wrapped), the taps' delays from the span at the
// frame's start, then the span glides on. The recurrences run four lanes per vector, both
// groups of four in one loop over the frames, so that they overlap; two frames' states of
// a pair of lanes then make one vector for the rest (kPairs pairs of lanes in use). An odd
// last frame fills the second frame's lanes with its own. Lanes beyond the count compute
// on zeros, and nothing reads their plan. Without kSpanGliding every lane's span sits at a
// fixed point of its glide and stays as it is.
template <int kPairs, bool kSpanGliding>
void planLanes(PassLanes& ioLanes, int inNumFrames, int inMask, float inMaxSpan, float inGlide, TapPlan& outPlan,
               MixGlide* ioMixGlide, MixGainBlock* outMixGains)
{
    static_assert(kMaxShifterLanes == 8, "two groups of four lanes");
    constexpr int kGroups = (kPairs + 1) / 2;
    const dsp::FourFloats maxSpan = dsp::splatFloats(inMaxSpan);
    const dsp::FourFloats glide = dsp::splatFloats(inGlide);
    const dsp::FourInts mask = dsp::splatInts(inMask);
    const dsp::FourInts two = dsp::splatInts(2);
    dsp::FourFloats phase[kGroups];
    dsp::FourFloats span[kGroups];
    dsp::FourFloats increment[kGroups];
    dsp::FourFloats target[kGroups];
    for (int j = 0; j < kGroups; ++j) {
        phase[j] = dsp::loadFour(ioLanes.phase + 4 * j);
        span[j] = dsp::loadFour(ioLanes.span + 4 * j);
        increment[j] = dsp::loadFour(ioLanes.increment + 4 * j);
        target[j] = dsp::loadFour(ioLanes.target + 4 * j);
    }
    // Each pair's write indices in its two frames: one and two slots below the first.
    dsp::FourInts index[kPairs];
    for (int p = 0; p < kPairs; ++p) {
        alignas(16) int start[4];
        start[0] = ioLanes.first[2 * p] - 1;
        start[1] = ioLanes.first[2 * p + 1] - 1;
        start[2] = ioLanes.first[2 * p] - 2;
        start[3] = ioLanes.first[2 * p + 1] - 2;
        index[p] = dsp::loadFour(start);
    }
    // The mix glide steps in the same loop, on a copy held in registers.
    const bool withMix = ioMixGlide != nullptr;
    MixGlide mix = withMix ? *ioMixGlide : MixGlide{};
    const auto stepFrame = [&](int k, dsp::FourFloats* outPhase, dsp::FourFloats* outSpan) {
        if (withMix) {
            stepMixGlide(mix);
            outMixGains->dry[k] = mix.dry.value;
            outMixGains->wet[k] = mix.wet.value;
        }
        for (int j = 0; j < kGroups; ++j) {
            phase[j] = wrapPhase(phase[j] + increment[j]);
            outPhase[j] = phase[j];
            outSpan[j] = span[j];
            if constexpr (kSpanGliding)
                span[j] = span[j] + (target[j] - span[j]) * glide;
        }
    };
    for (int k = 0, row = 0; k < inNumFrames; k += 2, ++row) {
        dsp::FourFloats phase0[kGroups];
        dsp::FourFloats span0[kGroups];
        dsp::FourFloats phase1[kGroups];
        dsp::FourFloats span1[kGroups];
        stepFrame(k, phase0, span0);
        if (k + 1 < inNumFrames) {
            stepFrame(k + 1, phase1, span1);
        } else {
            for (int j = 0; j < kGroups; ++j) {
                phase1[j] = phase0[j];
                span1[j] = span0[j];
            }
        }
        for (int p = 0; p < kPairs; ++p) {
            const int j = p / 2;
            const bool low = p % 2 == 0;
            const dsp::FourFloats pairPhase =
                low ? dsp::joinPairs(dsp::lowPair(phase0[j]), dsp::lowPair(phase1[j]))
                    : dsp::joinPairs(dsp::highPair(phase0[j]), dsp::highPair(phase1[j]));
            const dsp::FourFloats pairSpan = low ? dsp::joinPairs(dsp::lowPair(span0[j]), dsp::lowPair(span1[j]))
                                                 : dsp::joinPairs(dsp::highPair(span0[j]), dsp::highPair(span1[j]));
            planTaps(pairPhase, pairSpan, index[p], maxSpan, mask, outPlan, row, 4 * p);
            index[p] = index[p] - two;
        }
    }
    for (int j = 0; j < kGroups; ++j) {
        dsp::storeFour(phase[j], ioLanes.phase + 4 * j);
        dsp::storeFour(span[j], ioLanes.span + 4 * j);
    }
    if (withMix)
        *ioMixGlide = mix;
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

// The ring samples at one plan entry of a pair of lanes: lane 2p's ring, lane 2p + 1's,
// then the same for the second frame.
inline dsp::FourFloats gatherPair(const float* inRing0, const float* inRing1, const int* inSlots)
{
    return dsp::joinPairs(dsp::makePair(inRing0[inSlots[0]], inRing1[inSlots[1]]),
                          dsp::makePair(inRing0[inSlots[2]], inRing1[inSlots[3]]));
}

// The output of every lane of a pass (kUsed of them), from the plan and the lanes' rings,
// a pair of lanes in two frames per vector; per lane out = w y1 + (1 - w) y2 with
// y = (1 - f) ring[p] + f ring[next]. A lane beyond kUsed reads lane 0's ring at its
// planned slots (in the ring: its write index is lane 0's), as does the second frame of
// an odd last frame, and neither is stored. With outRows the vectors go there as they
// are, and the lanes' out arrays are not written.
template <int kUsed, bool kToRows>
void readPlannedTaps(const float* const* inRings, float* const* inOuts, const TapPlan& inPlan, int inNumFrames,
                     ShifterPairRows* outRows)
{
    static_assert(kShifterRowColumns == kPlanColumns && (kMaxBlockFrames + 1) / 2 == kPlanRows,
                  "the rows of a pass are the rows of its plan");
    constexpr int kPairs = (kUsed + 1) / 2;
    const dsp::FourFloats one = dsp::splatFloats(1.0f);
    for (int k = 0, row = 0; k < inNumFrames; k += 2, ++row) {
        alignas(16) float scratch[kPlanColumns];
        float* values = kToRows ? outRows->values[row] : scratch;
        for (int p = 0; p < kPairs; ++p) {
            const int g = 4 * p;
            const float* ring0 = inRings[2 * p];
            const float* ring1 = inRings[2 * p + 1];
            const dsp::FourFloats r1 = gatherPair(ring0, ring1, inPlan.position1[row] + g);
            const dsp::FourFloats q1 = gatherPair(ring0, ring1, inPlan.next1[row] + g);
            const dsp::FourFloats r2 = gatherPair(ring0, ring1, inPlan.position2[row] + g);
            const dsp::FourFloats q2 = gatherPair(ring0, ring1, inPlan.next2[row] + g);
            const dsp::FourFloats f1 = dsp::loadFour(inPlan.fraction1[row] + g);
            const dsp::FourFloats f2 = dsp::loadFour(inPlan.fraction2[row] + g);
            const dsp::FourFloats w = dsp::loadFour(inPlan.fade[row] + g);
            const dsp::FourFloats y1 = (one - f1) * r1 + f1 * q1;
            const dsp::FourFloats y2 = (one - f2) * r2 + f2 * q2;
            dsp::storeFour(w * y1 + (one - w) * y2, values + g);
        }
        if constexpr (kToRows)
            continue;
        const bool second = k + 1 < inNumFrames;
        for (int j = 0; j < kUsed; ++j) {
            const int g = 4 * (j / 2) + j % 2;
            inOuts[j][k] = values[g];
            if (second)
                inOuts[j][k + 1] = values[g + 2];
        }
    }
}

template <int kPairs>
void planAndRead(PassLanes& ioLanes, int inNumFrames, int inMask, float inMaxSpan, float inGlide,
                 MixGlide* ioMixGlide, MixGainBlock* outMixGains, const float* const* inRings, float* const* inOuts,
                 ShifterPairRows* outRows)
{
    TapPlan plan;
    // Spans that sit at fixed points of their glide (a window at rest) skip its steps.
    bool spansHold = true;
    for (int j = 0; j < ioLanes.count; ++j)
        spansHold = spansHold && glideHolds(ioLanes.span[j], ioLanes.target[j], inGlide);
    if (spansHold)
        planLanes<kPairs, false>(ioLanes, inNumFrames, inMask, inMaxSpan, inGlide, plan, ioMixGlide, outMixGains);
    else
        planLanes<kPairs, true>(ioLanes, inNumFrames, inMask, inMaxSpan, inGlide, plan, ioMixGlide, outMixGains);
    const bool even = ioLanes.count == 2 * kPairs;
    if (outRows != nullptr && even)
        readPlannedTaps<2 * kPairs, true>(inRings, inOuts, plan, inNumFrames, outRows);
    else if (outRows != nullptr)
        readPlannedTaps<2 * kPairs - 1, true>(inRings, inOuts, plan, inNumFrames, outRows);
    else if (even)
        readPlannedTaps<2 * kPairs, false>(inRings, inOuts, plan, inNumFrames, nullptr);
    else
        readPlannedTaps<2 * kPairs - 1, false>(inRings, inOuts, plan, inNumFrames, nullptr);
}

// The plan and the reads of one pass, for the pairs of lanes it has.
void runPass(PassLanes& ioLanes, int inNumFrames, int inMask, float inMaxSpan, float inGlide, MixGlide* ioMixGlide,
             MixGainBlock* outMixGains, const float* const* inRings, float* const* inOuts, ShifterPairRows* outRows)
{
    static_assert(kMaxShifterLanes == 8, "up to four pairs of lanes");
    switch ((ioLanes.count + 1) / 2) {
    case 1:
        planAndRead<1>(ioLanes, inNumFrames, inMask, inMaxSpan, inGlide, ioMixGlide, outMixGains, inRings, inOuts,
                       outRows);
        break;
    case 2:
        planAndRead<2>(ioLanes, inNumFrames, inMask, inMaxSpan, inGlide, ioMixGlide, outMixGains, inRings, inOuts,
                       outRows);
        break;
    case 3:
        planAndRead<3>(ioLanes, inNumFrames, inMask, inMaxSpan, inGlide, ioMixGlide, outMixGains, inRings, inOuts,
                       outRows);
        break;
    default:
        planAndRead<4>(ioLanes, inNumFrames, inMask, inMaxSpan, inGlide, ioMixGlide, outMixGains, inRings, inOuts,
                       outRows);
        break;
    }
}

// processShifterLanes; with outRows, a block of one pass that takes every lane through
// it hands its outputs there instead (the return says whether it did).
bool runLanes(const ShifterLane* inLanes, int inNumLanes, int inNumFrames, int inRingLength, float inGlide,
              MixGlide* ioMixGlide, MixGainBlock* outMixGains, ShifterPairRows* outRows)
{
    bool toRows = false;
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
        return false;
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

        const float* rings[kMaxShifterLanes];
        float* outs[kMaxShifterLanes];
        for (int j = 0; j < kMaxShifterLanes; ++j) {
            const ShifterLane& l = inLanes[lane[j < pass.count ? j : 0]];
            rings[j] = l.ring;
            outs[j] = l.out + done;
        }
        MixGlide* passGlide = done == 0 ? mixGlide : nullptr;
        if (done == 0)
            mixGlide = nullptr;
        // Lanes compact in order, so a pass of every lane holds lane j in column j's place.
        toRows = outRows != nullptr && inNumFrames <= kPassFrames && pass.count == numLanes;
        runPass(pass, n, mask, maxSpan, inGlide, passGlide, outMixGains, rings, outs, toRows ? outRows : nullptr);
        for (int j = 0; j < pass.count; ++j) {
            const ShifterLane& l = inLanes[lane[j]];
            ShifterTaps& taps = *l.taps;
            taps.writeIndex = (pass.first[j] - n) & mask;
            taps.phase = pass.phase[j];
            taps.span = pass.span[j];
        }
    }
    glideAlone();
    return toRows;
}

} // namespace

void processShifterLanes(const ShifterLane* inLanes, int inNumLanes, int inNumFrames, int inRingLength, float inGlide,
                         MixGlide* ioMixGlide, MixGainBlock* outMixGains)
{
    runLanes(inLanes, inNumLanes, inNumFrames, inRingLength, inGlide, ioMixGlide, outMixGains, nullptr);
}

bool processShifterLanesToRows(const ShifterLane* inLanes, int inNumLanes, int inNumFrames, int inRingLength,
                               float inGlide, MixGlide* ioMixGlide, MixGainBlock* outMixGains,
                               ShifterPairRows& outRows)
{
    return runLanes(inLanes, inNumLanes, inNumFrames, inRingLength, inGlide, ioMixGlide, outMixGains, &outRows);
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
