// The NEON backend of the channel pair (see ChannelPair.h): one 64-bit vector, channel 0 in
// lane 0 and channel 1 in lane 1, so no lane computes anything unused. Include only where
// the compiler targets AArch64. The IEEE operations are those of the one-channel code; the
// picks are a compare and a bitwise select, because fmax/fmin return the NaN operand and
// order -0 below +0, where a > b ? a : b does neither.
#pragma once

#include <arm_neon.h>

namespace dsp {
namespace neon {

struct ChannelPair {
    float32x2_t lanes;
};
struct PairMask {
    uint32x2_t lanes; // all ones where the comparison held
};

inline ChannelPair makePair(float inChannel0, float inChannel1)
{
    return {vset_lane_f32(inChannel1, vdup_n_f32(inChannel0), 1)};
}
inline ChannelPair splat(float x)
{
    return {vdup_n_f32(x)};
}
inline float channel0(ChannelPair p)
{
    return vget_lane_f32(p.lanes, 0);
}
inline float channel1(ChannelPair p)
{
    return vget_lane_f32(p.lanes, 1);
}

// Two adjacent floats as one 64-bit load or store, at any float's alignment.
inline ChannelPair loadAdjacent(const float* in)
{
    return {vld1_f32(in)};
}
inline void storeAdjacent(ChannelPair p, float* out)
{
    vst1_f32(out, p.lanes);
}

inline ChannelPair operator+(ChannelPair a, ChannelPair b)
{
    return {vadd_f32(a.lanes, b.lanes)};
}
inline ChannelPair operator-(ChannelPair a, ChannelPair b)
{
    return {vsub_f32(a.lanes, b.lanes)};
}
inline ChannelPair operator*(ChannelPair a, ChannelPair b)
{
    return {vmul_f32(a.lanes, b.lanes)};
}
inline ChannelPair operator/(ChannelPair a, ChannelPair b)
{
    return {vdiv_f32(a.lanes, b.lanes)};
}
// fabs clears the sign bit and nothing else, NaN payloads included.
inline ChannelPair absolute(ChannelPair a)
{
    return {vabs_f32(a.lanes)};
}
inline ChannelPair greaterOf(ChannelPair a, ChannelPair b)
{
    return {vbsl_f32(vcgt_f32(a.lanes, b.lanes), a.lanes, b.lanes)};
}
inline ChannelPair lesserOf(ChannelPair a, ChannelPair b)
{
    return {vbsl_f32(vclt_f32(a.lanes, b.lanes), a.lanes, b.lanes)};
}

inline PairMask lessOrEqual(ChannelPair a, ChannelPair b)
{
    return {vcle_f32(a.lanes, b.lanes)};
}
inline ChannelPair select(PairMask inCondition, ChannelPair inIfTrue, ChannelPair inIfFalse)
{
    return {vbsl_f32(inCondition.lanes, inIfTrue.lanes, inIfFalse.lanes)};
}

// Two channels' values in double precision, for the delay-time smoothers: channel 0 in the
// lower lane. fcvtl widens exactly, as the conversion of one float does.
struct DoublePair {
    float64x2_t lanes;
};
inline DoublePair widen(ChannelPair p)
{
    return {vcvt_f64_f32(p.lanes)};
}
inline DoublePair makeDoublePair(double inChannel0, double inChannel1)
{
    return {vsetq_lane_f64(inChannel1, vdupq_n_f64(inChannel0), 1)};
}
inline DoublePair splatDouble(double x)
{
    return {vdupq_n_f64(x)};
}
inline double channel0(DoublePair p)
{
    return vgetq_lane_f64(p.lanes, 0);
}
inline double channel1(DoublePair p)
{
    return vgetq_lane_f64(p.lanes, 1);
}
inline DoublePair operator+(DoublePair a, DoublePair b)
{
    return {vaddq_f64(a.lanes, b.lanes)};
}
inline DoublePair operator-(DoublePair a, DoublePair b)
{
    return {vsubq_f64(a.lanes, b.lanes)};
}
inline DoublePair operator*(DoublePair a, DoublePair b)
{
    return {vmulq_f64(a.lanes, b.lanes)};
}

} // namespace neon
} // namespace dsp
