// Two channels' samples as one value, for kernels whose throughput is bound by many filter
// sections: a section then steps both channels with one instruction per operation. Each
// lane computes exactly what the one-channel code computes (the same IEEE operations in
// the same order), so the results do not change. SSE2 where the compiler targets it (both
// desktop platforms), two plain floats elsewhere.
#pragma once

#include "dsp/FirstOrderFilter.h"
#include "dsp/SampleHold.h"
#include "dsp/SoftClipper.h"
#include "dsp/StereoBiquadFilter.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#    include <emmintrin.h>
#    define ONDREL_CHANNEL_PAIR_SSE2 1
#endif

namespace dsp {

#if defined(ONDREL_CHANNEL_PAIR_SSE2)

// Channel 0 in lane 0, channel 1 in lane 1 (nothing reads the upper lanes).
struct ChannelPair {
    __m128 lanes;
};

inline ChannelPair makePair(float inChannel0, float inChannel1)
{
    return {_mm_unpacklo_ps(_mm_set_ss(inChannel0), _mm_set_ss(inChannel1))};
}
inline ChannelPair splat(float x)
{
    return {_mm_set1_ps(x)};
}
inline float channel0(ChannelPair p)
{
    return _mm_cvtss_f32(p.lanes);
}
inline float channel1(ChannelPair p)
{
    return _mm_cvtss_f32(_mm_shuffle_ps(p.lanes, p.lanes, 1));
}
inline ChannelPair operator+(ChannelPair a, ChannelPair b)
{
    return {_mm_add_ps(a.lanes, b.lanes)};
}
inline ChannelPair operator-(ChannelPair a, ChannelPair b)
{
    return {_mm_sub_ps(a.lanes, b.lanes)};
}
inline ChannelPair operator*(ChannelPair a, ChannelPair b)
{
    return {_mm_mul_ps(a.lanes, b.lanes)};
}
inline ChannelPair operator/(ChannelPair a, ChannelPair b)
{
    return {_mm_div_ps(a.lanes, b.lanes)};
}
// |a| per lane (the sign bit cleared, as std::fabs)
inline ChannelPair absolute(ChannelPair a)
{
    return {_mm_and_ps(a.lanes, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)))};
}
// a > b ? a : b and a < b ? a : b per lane: with a NaN, b (the instructions' own rule).
inline ChannelPair greaterOf(ChannelPair a, ChannelPair b)
{
    return {_mm_max_ps(a.lanes, b.lanes)};
}
inline ChannelPair lesserOf(ChannelPair a, ChannelPair b)
{
    return {_mm_min_ps(a.lanes, b.lanes)};
}

// Two sample-and-hold records as lanes. stepSampleHold per lane: the take is a compare
// mask, which chooses the period (or + 0) and the held value without a branch.
struct SampleHoldPair {
    ChannelPair heldValue;
    ChannelPair phase;
};
inline ChannelPair stepSampleHold(SampleHoldPair& ioHold, ChannelPair x, ChannelPair inPeriod)
{
    const __m128 take = _mm_cmple_ps(ioHold.phase.lanes, _mm_setzero_ps());
    const __m128 advanced = _mm_add_ps(ioHold.phase.lanes, _mm_and_ps(take, inPeriod.lanes));
    ioHold.phase.lanes = _mm_sub_ps(advanced, _mm_set1_ps(1.0f));
    ioHold.heldValue.lanes = _mm_or_ps(_mm_and_ps(take, x.lanes), _mm_andnot_ps(take, ioHold.heldValue.lanes));
    return ioHold.heldValue;
}

#else

struct ChannelPair {
    float channel[2];
};

inline ChannelPair makePair(float inChannel0, float inChannel1)
{
    return {{inChannel0, inChannel1}};
}
inline ChannelPair splat(float x)
{
    return {{x, x}};
}
inline float channel0(ChannelPair p)
{
    return p.channel[0];
}
inline float channel1(ChannelPair p)
{
    return p.channel[1];
}
inline ChannelPair operator+(ChannelPair a, ChannelPair b)
{
    return {{a.channel[0] + b.channel[0], a.channel[1] + b.channel[1]}};
}
inline ChannelPair operator-(ChannelPair a, ChannelPair b)
{
    return {{a.channel[0] - b.channel[0], a.channel[1] - b.channel[1]}};
}
inline ChannelPair operator*(ChannelPair a, ChannelPair b)
{
    return {{a.channel[0] * b.channel[0], a.channel[1] * b.channel[1]}};
}
inline ChannelPair operator/(ChannelPair a, ChannelPair b)
{
    return {{a.channel[0] / b.channel[0], a.channel[1] / b.channel[1]}};
}
inline ChannelPair absolute(ChannelPair a)
{
    return {{std::fabs(a.channel[0]), std::fabs(a.channel[1])}};
}
inline ChannelPair greaterOf(ChannelPair a, ChannelPair b)
{
    return {{a.channel[0] > b.channel[0] ? a.channel[0] : b.channel[0],
             a.channel[1] > b.channel[1] ? a.channel[1] : b.channel[1]}};
}
inline ChannelPair lesserOf(ChannelPair a, ChannelPair b)
{
    return {{a.channel[0] < b.channel[0] ? a.channel[0] : b.channel[0],
             a.channel[1] < b.channel[1] ? a.channel[1] : b.channel[1]}};
}

// Two sample-and-hold records as lanes; stepSampleHold per lane.
struct SampleHoldPair {
    ChannelPair heldValue;
    ChannelPair phase;
};
inline ChannelPair stepSampleHold(SampleHoldPair& ioHold, ChannelPair x, ChannelPair inPeriod)
{
    for (int c = 0; c < 2; ++c) {
        SampleHold hold{ioHold.heldValue.channel[c], ioHold.phase.channel[c]};
        stepSampleHold(hold, x.channel[c], inPeriod.channel[c]);
        ioHold.heldValue.channel[c] = hold.heldValue;
        ioHold.phase.channel[c] = hold.phase;
    }
    return ioHold.heldValue;
}

#endif

inline SampleHoldPair loadSampleHoldPair(const SampleHold& inHold0, const SampleHold& inHold1)
{
    return {makePair(inHold0.heldValue, inHold1.heldValue), makePair(inHold0.phase, inHold1.phase)};
}
inline void storeSampleHoldPair(const SampleHoldPair& inPair, int inChannels, SampleHold* outHolds)
{
    outHolds[0] = {channel0(inPair.heldValue), channel0(inPair.phase)};
    if (inChannels == 2)
        outHolds[1] = {channel1(inPair.heldValue), channel1(inPair.phase)};
}

// Frame k of two channel arrays as a pair, and back.
inline ChannelPair loadPair(const float* const* inChannels, int k)
{
    return makePair(inChannels[0][k], inChannels[1][k]);
}
inline void storePair(ChannelPair p, float* const* outChannels, int k)
{
    outChannels[0][k] = channel0(p);
    outChannels[1][k] = channel1(p);
}
// The same for inChannels channels (1: lane 0 only, 2: both).
inline void storeLanes(ChannelPair p, float* const* outChannels, int k, int inChannels)
{
    outChannels[0][k] = channel0(p);
    if (inChannels == 2)
        outChannels[1][k] = channel1(p);
}

// A first-order section running both channels of its record: the coefficients spread
// over the lanes and the two states in one pair. Load from the record before a block,
// step per frame, store back after it. A kernel may run a mono block with lane 1
// repeating channel 0; it then stores channel 0's state only (inChannels 1).
struct FirstOrderPair {
    ChannelPair b0, b1, a1; // the record's coefficients in both lanes
    ChannelPair state;      // state0, state1
};
inline FirstOrderPair loadFirstOrderPair(const FirstOrderFilter& inFilter)
{
    return {splat(inFilter.b0), splat(inFilter.b1), splat(inFilter.a1), makePair(inFilter.state0, inFilter.state1)};
}
inline void storeFirstOrderPair(const FirstOrderPair& inPair, int inChannels, FirstOrderFilter& outFilter)
{
    outFilter.state0 = channel0(inPair.state);
    if (inChannels == 2)
        outFilter.state1 = channel1(inPair.state);
}
// y = b0 x + s;  s = b1 x - a1 y, per lane
inline ChannelPair stepFirstOrder(FirstOrderPair& ioPair, ChannelPair x)
{
    const ChannelPair y = ioPair.b0 * x + ioPair.state;
    ioPair.state = ioPair.b1 * x - ioPair.a1 * y;
    return y;
}

// The same for a second-order section with two channel states.
struct BiquadPair {
    ChannelPair b0, b1, b2, a1, a2; // the record's coefficients in both lanes
    ChannelPair s1, s2;             // the channels' first and second states
};
inline BiquadPair loadBiquadPair(const StereoBiquadFilter& inFilter)
{
    return {splat(inFilter.b0),
            splat(inFilter.b1),
            splat(inFilter.b2),
            splat(inFilter.a1),
            splat(inFilter.a2),
            makePair(inFilter.state[0].s1, inFilter.state[1].s1),
            makePair(inFilter.state[0].s2, inFilter.state[1].s2)};
}
inline void storeBiquadPair(const BiquadPair& inPair, int inChannels, StereoBiquadFilter& outFilter)
{
    outFilter.state[0] = {channel0(inPair.s1), channel0(inPair.s2)};
    if (inChannels == 2)
        outFilter.state[1] = {channel1(inPair.s1), channel1(inPair.s2)};
}
// y = b0 x + s1;  s1 = (b1 x + s2) - a1 y;  s2 = b2 x - a2 y, per lane
inline ChannelPair stepBiquad(BiquadPair& ioPair, ChannelPair x)
{
    const ChannelPair y = ioPair.b0 * x + ioPair.s1;
    ioPair.s1 = (ioPair.b1 * x + ioPair.s2) - ioPair.a1 * y;
    ioPair.s2 = ioPair.b2 * x - ioPair.a2 * y;
    return y;
}

// softClip per lane: the same operations; the limits keep the same operands (the ceiling
// where it is below y, then the floor where it is above the result).
inline ChannelPair softClip(const SoftClipper& inClipper, ChannelPair x)
{
    const ChannelPair x2 = x * x;
    const ChannelPair y = (x2 * x * splat(inClipper.A) + x * splat(inClipper.B)) / (x2 + splat(inClipper.C));
    const ChannelPair belowCeiling = lesserOf(splat(inClipper.L), y);
    return greaterOf(splat(-inClipper.L), belowCeiling);
}

} // namespace dsp
