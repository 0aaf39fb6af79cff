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

} // namespace neon
} // namespace dsp
