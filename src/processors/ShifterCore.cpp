#include "processors/ShifterCore.h"

#include "dsp/BlockLimits.h"
#include "dsp/GainConversions.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#    include <emmintrin.h>
#    define ONDREL_SHIFTER_SSE2 1
#endif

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
    alignas(16) float fraction1[kPassFrames][kMaxShifterLanes]; // tap 1's weight of the older sample
    alignas(16) float fraction2[kPassFrames][kMaxShifterLanes]; // tap 2's
    alignas(16) float fade[kPassFrames][kMaxShifterLanes];      // weight of tap 1 in the output
};

#if defined(ONDREL_SHIFTER_SSE2)

// The vector twin of the scalar planner below, four lanes per vector: the same operations
// on each lane in the same order. The comparisons give all-ones masks, and a mask ANDed
// with a constant is that constant or +0, as the scalar selects give.
void planLanes(PassLanes& ioLanes, int inNumFrames, int inMask, float inMaxSpan, float inGlide, TapPlan& outPlan,
               MixGlide* ioMixGlide, MixGainBlock* outMixGains)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 minusOne = _mm_set1_ps(-1.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 maxSpan = _mm_set1_ps(inMaxSpan);
    const __m128 glide = _mm_set1_ps(inGlide);
    const __m128i mask = _mm_set1_epi32(inMask);
    const auto wrap = [&](__m128 x) {
        const __m128 down = _mm_and_ps(_mm_cmpge_ps(x, one), minusOne);
        const __m128 up = _mm_and_ps(_mm_cmplt_ps(x, zero), one);
        return _mm_add_ps(x, _mm_add_ps(down, up));
    };
    const auto limit = [&](__m128 x) {
        // max(x, 0) returns 0 for a NaN x, min(..., maxSpan) keeps the smaller: as limitSpan.
        return _mm_min_ps(_mm_max_ps(x, zero), maxSpan);
    };
    // Both groups of four lanes in one loop over the frames, so that their recurrences
    // overlap.
    const int groups = ioLanes.count > 4 ? 2 : 1;
    __m128 phase[2];
    __m128 span[2];
    __m128 increment[2];
    __m128 target[2];
    __m128i index[2];
    for (int j = 0; j < groups; ++j) {
        phase[j] = _mm_load_ps(ioLanes.phase + 4 * j);
        span[j] = _mm_load_ps(ioLanes.span + 4 * j);
        increment[j] = _mm_load_ps(ioLanes.increment + 4 * j);
        target[j] = _mm_load_ps(ioLanes.target + 4 * j);
        index[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(ioLanes.first + 4 * j));
    }
    for (int k = 0; k < inNumFrames; ++k) {
        if (ioMixGlide != nullptr) {
            stepMixGlide(*ioMixGlide);
            outMixGains->dry[k] = ioMixGlide->dry.value;
            outMixGains->wet[k] = ioMixGlide->wet.value;
        }
        for (int j = 0; j < groups; ++j) {
            const int g = 4 * j;
            index[j] = _mm_sub_epi32(index[j], _mm_set1_epi32(1));
            phase[j] = wrap(_mm_add_ps(phase[j], increment[j]));
            const __m128 second = wrap(_mm_add_ps(phase[j], half));
            const __m128 t1 = limit(_mm_mul_ps(span[j], phase[j]));
            const __m128 t2 = limit(_mm_mul_ps(second, span[j]));
            const __m128i i1 = _mm_cvttps_epi32(t1);
            const __m128i i2 = _mm_cvttps_epi32(t2);
            _mm_store_ps(outPlan.fraction1[k] + g, _mm_sub_ps(t1, _mm_cvtepi32_ps(i1)));
            _mm_store_ps(outPlan.fraction2[k] + g, _mm_sub_ps(t2, _mm_cvtepi32_ps(i2)));
            _mm_store_si128(reinterpret_cast<__m128i*>(outPlan.position1[k] + g),
                            _mm_and_si128(_mm_add_epi32(index[j], i1), mask));
            _mm_store_si128(reinterpret_cast<__m128i*>(outPlan.position2[k] + g),
                            _mm_and_si128(_mm_add_epi32(index[j], i2), mask));
            const __m128 twice = _mm_mul_ps(two, phase[j]);
            _mm_store_ps(outPlan.fade[k] + g, _mm_min_ps(twice, _mm_sub_ps(two, twice)));
            span[j] = _mm_add_ps(span[j], _mm_mul_ps(_mm_sub_ps(target[j], span[j]), glide));
        }
    }
    for (int j = 0; j < groups; ++j) {
        _mm_store_ps(ioLanes.phase + 4 * j, phase[j]);
        _mm_store_ps(ioLanes.span + 4 * j, span[j]);
    }
}

#else

// frac(x) = x - floor(x) for x in (-1, 2), where floor(x) is -1, 0 or 1: the same sum or
// difference as with floor, and x + 0 turns -0 into +0 as -0 - floor(-0) does.
inline float wrapPhase(float x)
{
    const float down = x >= 1.0f ? -1.0f : 0.0f;
    const float up = x < 0.0f ? 1.0f : 0.0f;
    return x + (down + up);
}

// The crossfade weight of tap 1: twice the phase, mirrored (2 - twice) from twice = 1 on.
// For phases in [0, 1] the smaller of the two is that choice: below 1, 2 - twice rounds to
// more than twice; from 1 on it is exact and not above twice.
inline float tapFade(float inPhase)
{
    const float twice = 2.0f * inPhase;
    const float mirrored = 2.0f - twice;
    return twice < mirrored ? twice : mirrored;
}

// Per lane and frame: the phase steps (wrapped), the taps' delays from the span at the
// frame's start, then the span glides on.
void planLanes(PassLanes& ioLanes, int inNumFrames, int inMask, float inMaxSpan, float inGlide, TapPlan& outPlan,
               MixGlide* ioMixGlide, MixGainBlock* outMixGains)
{
    if (ioMixGlide != nullptr)
        for (int k = 0; k < inNumFrames; ++k) {
            stepMixGlide(*ioMixGlide);
            outMixGains->dry[k] = ioMixGlide->dry.value;
            outMixGains->wet[k] = ioMixGlide->wet.value;
        }
    for (int v = 0; v < ioLanes.count; ++v) {
        float phase = ioLanes.phase[v];
        float span = ioLanes.span[v];
        int index = ioLanes.first[v];
        for (int k = 0; k < inNumFrames; ++k) {
            index = index - 1;
            phase = wrapPhase(phase + ioLanes.increment[v]);
            const float second = wrapPhase(phase + 0.5f);
            const float t1 = limitSpan(span * phase, inMaxSpan);
            const float t2 = limitSpan(second * span, inMaxSpan);
            const int i1 = static_cast<int>(t1);
            const int i2 = static_cast<int>(t2);
            outPlan.fraction1[k][v] = t1 - static_cast<float>(i1);
            outPlan.fraction2[k][v] = t2 - static_cast<float>(i2);
            outPlan.position1[k][v] = (index + i1) & inMask;
            outPlan.position2[k][v] = (index + i2) & inMask;
            outPlan.fade[k][v] = tapFade(phase);
            span = span + (ioLanes.target[v] - span) * inGlide;
        }
        ioLanes.phase[v] = phase;
        ioLanes.span[v] = span;
    }
}

#endif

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

// Lane inLane's output over a pass, from the plan and its ring.
void readPlannedTaps(const float* inRing, int inMask, const TapPlan& inPlan, int inLane, float* out, int inNumFrames)
{
    for (int k = 0; k < inNumFrames; ++k) {
        const int p1 = inPlan.position1[k][inLane];
        const int p2 = inPlan.position2[k][inLane];
        const float f1 = inPlan.fraction1[k][inLane];
        const float f2 = inPlan.fraction2[k][inLane];
        const float y1 = (1.0f - f1) * inRing[p1] + f1 * inRing[(p1 + 1) & inMask];
        const float y2 = (1.0f - f2) * inRing[p2] + f2 * inRing[(p2 + 1) & inMask];
        const float w = inPlan.fade[k][inLane];
        out[k] = w * y1 + (1.0f - w) * y2;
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

        for (int j = 0; j < pass.count; ++j) {
            const ShifterLane& l = inLanes[lane[j]];
            readPlannedTaps(l.ring, mask, plan, j, l.out + done, n);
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
