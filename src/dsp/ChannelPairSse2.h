// The SSE2 backend of the channel pair (see ChannelPair.h): channel 0 in lane 0, channel 1
// in lane 1, nothing reading the upper two lanes. Include only where the compiler targets
// SSE2. A compare gives an all-ones or all-zeros mask per lane, and a select chooses by
// masks, without arithmetic and without a branch.
#pragma once

#include <emmintrin.h>

#include <cstring>

namespace dsp {
namespace sse2 {

struct ChannelPair {
    __m128 lanes;
};
struct PairMask {
    __m128 lanes; // all ones where the comparison held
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

// Two adjacent floats as one 64-bit load or store (any alignment of a float); the bytes
// go through a double by memcpy, which compilers turn into the one move without reading
// the floats through a double pointer.
inline ChannelPair loadAdjacent(const float* in)
{
    double bits;
    std::memcpy(&bits, in, sizeof(bits));
    return {_mm_castpd_ps(_mm_set_sd(bits))};
}
inline void storeAdjacent(ChannelPair p, float* out)
{
    const double bits = _mm_cvtsd_f64(_mm_castps_pd(p.lanes));
    std::memcpy(out, &bits, sizeof(bits));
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
// The sign bit cleared, as std::fabs.
inline ChannelPair absolute(ChannelPair a)
{
    return {_mm_and_ps(a.lanes, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)))};
}
// maxps is a > b ? a : b, minps a < b ? a : b, per lane: with a NaN, b.
inline ChannelPair greaterOf(ChannelPair a, ChannelPair b)
{
    return {_mm_max_ps(a.lanes, b.lanes)};
}
inline ChannelPair lesserOf(ChannelPair a, ChannelPair b)
{
    return {_mm_min_ps(a.lanes, b.lanes)};
}

inline PairMask lessOrEqual(ChannelPair a, ChannelPair b)
{
    return {_mm_cmple_ps(a.lanes, b.lanes)};
}
inline ChannelPair select(PairMask inCondition, ChannelPair inIfTrue, ChannelPair inIfFalse)
{
    return {_mm_or_ps(_mm_and_ps(inCondition.lanes, inIfTrue.lanes),
                      _mm_andnot_ps(inCondition.lanes, inIfFalse.lanes))};
}

// Two channels' values in double precision, for the delay-time smoothers: channel 0 in the
// lower lane. cvtps2pd widens exactly, as the conversion of one float does.
struct DoublePair {
    __m128d lanes;
};
inline DoublePair widen(ChannelPair p)
{
    return {_mm_cvtps_pd(p.lanes)};
}
inline DoublePair makeDoublePair(double inChannel0, double inChannel1)
{
    return {_mm_setr_pd(inChannel0, inChannel1)};
}
inline DoublePair splatDouble(double x)
{
    return {_mm_set1_pd(x)};
}
inline double channel0(DoublePair p)
{
    return _mm_cvtsd_f64(p.lanes);
}
inline double channel1(DoublePair p)
{
    return _mm_cvtsd_f64(_mm_unpackhi_pd(p.lanes, p.lanes));
}
inline DoublePair operator+(DoublePair a, DoublePair b)
{
    return {_mm_add_pd(a.lanes, b.lanes)};
}
inline DoublePair operator-(DoublePair a, DoublePair b)
{
    return {_mm_sub_pd(a.lanes, b.lanes)};
}
inline DoublePair operator*(DoublePair a, DoublePair b)
{
    return {_mm_mul_pd(a.lanes, b.lanes)};
}

} // namespace sse2
} // namespace dsp
