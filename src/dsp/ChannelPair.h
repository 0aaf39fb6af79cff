// Two channels' samples as one value, for kernels whose throughput is bound by many filter
// sections: a section then steps both channels with one instruction per operation. Each
// lane computes exactly what the one-channel code computes (the same IEEE operations in
// the same order), so the results do not change. SSE2 where the compiler targets it (both
// desktop platforms), two plain floats elsewhere.
//
// The type and its operations only: each record's pair section (load, step, store) sits
// beside the record and its one-channel step.
#pragma once

#include <cmath>

// ONDREL_PLAIN_VECTORS builds the plain lanes where SSE2 is available too, so that the
// fallback is compiled and tested on a desktop.
#if !defined(ONDREL_PLAIN_VECTORS) && (defined(__SSE2__) || defined(_M_X64))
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

// A condition per lane: all bits set where it holds, none where it does not.
struct PairMask {
    __m128 lanes;
};
// a <= b per lane: false where either is NaN, as the scalar comparison.
inline PairMask lessOrEqual(ChannelPair a, ChannelPair b)
{
    return {_mm_cmple_ps(a.lanes, b.lanes)};
}
// inIfTrue where the condition holds, inIfFalse elsewhere, bit for bit: a choice by
// masks, no arithmetic and no branch.
inline ChannelPair select(PairMask inCondition, ChannelPair inIfTrue, ChannelPair inIfFalse)
{
    return {_mm_or_ps(_mm_and_ps(inCondition.lanes, inIfTrue.lanes),
                      _mm_andnot_ps(inCondition.lanes, inIfFalse.lanes))};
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

struct PairMask {
    bool lane[2];
};
inline PairMask lessOrEqual(ChannelPair a, ChannelPair b)
{
    return {{a.channel[0] <= b.channel[0], a.channel[1] <= b.channel[1]}};
}
inline ChannelPair select(PairMask inCondition, ChannelPair inIfTrue, ChannelPair inIfFalse)
{
    return {{inCondition.lane[0] ? inIfTrue.channel[0] : inIfFalse.channel[0],
             inCondition.lane[1] ? inIfTrue.channel[1] : inIfFalse.channel[1]}};
}

#endif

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

} // namespace dsp
