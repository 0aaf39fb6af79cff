// The NEON backend of the four-lane type (see FourLanes.h). Include only where the compiler
// targets AArch64. The picks are a compare and a bitwise select, because fmax/fmin return
// the NaN operand and order -0 below +0, where a < b ? a : b does neither; a compare mask
// ANDed with a value gives that value or +0, as the plain backend's ?: with 0.0f gives.
#pragma once

#include "dsp/ChannelPairNeon.h"

#include <arm_neon.h>

#include <cstdint>

namespace dsp {
namespace neon {

struct FourFloats {
    float32x4_t lanes;
};
struct FourInts {
    int32x4_t lanes;
};
struct FourMask {
    uint32x4_t lanes; // all ones where the comparison held
};

inline FourFloats splatFloats(float x)
{
    return {vdupq_n_f32(x)};
}
inline FourInts splatInts(int32_t x)
{
    return {vdupq_n_s32(x)};
}
inline FourFloats loadFour(const float* in)
{
    return {vld1q_f32(in)};
}
inline FourInts loadFour(const int32_t* in)
{
    return {vld1q_s32(in)};
}
inline FourFloats loadFourUnaligned(const float* in)
{
    return {vld1q_f32(in)}; // ld1 takes any float's alignment
}
inline void storeFourUnaligned(FourFloats x, float* out)
{
    vst1q_f32(out, x.lanes);
}
// {x[0], x[1], +0, +0}: one 64-bit load, the upper half cleared.
inline FourFloats loadLowerHalf(const float* in)
{
    return {vcombine_f32(vld1_f32(in), vdup_n_f32(0.0f))};
}
inline FourFloats makeFour(float inLane0, float inLane1, float inLane2, float inLane3)
{
    const float lanes[4] = {inLane0, inLane1, inLane2, inLane3};
    return {vld1q_f32(lanes)};
}
inline void storeFour(FourFloats x, float* out)
{
    vst1q_f32(out, x.lanes);
}
inline void storeFour(FourInts x, int32_t* out)
{
    vst1q_s32(out, x.lanes);
}

// Moves between halves and channel pairs: whole lanes, every bit kept.
inline FourFloats joinPairs(ChannelPair inLow, ChannelPair inHigh)
{
    return {vcombine_f32(inLow.lanes, inHigh.lanes)};
}
inline ChannelPair lowPair(FourFloats x)
{
    return {vget_low_f32(x.lanes)};
}
inline ChannelPair highPair(FourFloats x)
{
    return {vget_high_f32(x.lanes)};
}

// Lanes moved whole, bits kept.
inline FourFloats upperThenLower(FourFloats a, FourFloats b)
{
    return {vcombine_f32(vget_high_f32(a.lanes), vget_low_f32(b.lanes))};
}
inline FourFloats lowerHalves(FourFloats a, FourFloats b)
{
    return {vcombine_f32(vget_low_f32(a.lanes), vget_low_f32(b.lanes))};
}
inline FourFloats upperHalves(FourFloats a, FourFloats b)
{
    return {vcombine_f32(vget_high_f32(a.lanes), vget_high_f32(b.lanes))};
}
inline FourFloats interleaveLower(FourFloats a, FourFloats b)
{
    return {vzip1q_f32(a.lanes, b.lanes)};
}

inline FourFloats operator+(FourFloats a, FourFloats b)
{
    return {vaddq_f32(a.lanes, b.lanes)};
}
inline FourFloats operator-(FourFloats a, FourFloats b)
{
    return {vsubq_f32(a.lanes, b.lanes)};
}
inline FourFloats operator*(FourFloats a, FourFloats b)
{
    return {vmulq_f32(a.lanes, b.lanes)};
}
inline FourFloats operator/(FourFloats a, FourFloats b)
{
    return {vdivq_f32(a.lanes, b.lanes)};
}
inline FourFloats lesserOf(FourFloats a, FourFloats b)
{
    return {vbslq_f32(vcltq_f32(a.lanes, b.lanes), a.lanes, b.lanes)};
}
inline FourFloats greaterOf(FourFloats a, FourFloats b)
{
    return {vbslq_f32(vcgtq_f32(a.lanes, b.lanes), a.lanes, b.lanes)};
}

inline FourMask operator<(FourFloats a, FourFloats b)
{
    return {vcltq_f32(a.lanes, b.lanes)};
}
inline FourMask operator>=(FourFloats a, FourFloats b)
{
    return {vcgeq_f32(a.lanes, b.lanes)};
}
inline FourFloats select(FourMask inTake, FourFloats inIfTrue, FourFloats inIfFalse)
{
    return {vbslq_f32(inTake.lanes, inIfTrue.lanes, inIfFalse.lanes)};
}
inline FourFloats selectOrZero(FourMask inTake, FourFloats inIfTrue)
{
    return {vreinterpretq_f32_u32(vandq_u32(inTake.lanes, vreinterpretq_u32_f32(inIfTrue.lanes)))};
}

// fcvtzs truncates toward zero (it saturates outside the int32 range and gives 0 for NaN,
// where cvttps2dq gives INT32_MIN: the range FourLanes.h leaves open).
inline FourInts truncateToInts(FourFloats x)
{
    return {vcvtq_s32_f32(x.lanes)};
}
inline FourFloats toFloats(FourInts x)
{
    return {vcvtq_f32_s32(x.lanes)};
}

inline FourInts operator+(FourInts a, FourInts b)
{
    return {vaddq_s32(a.lanes, b.lanes)};
}
inline FourInts operator-(FourInts a, FourInts b)
{
    return {vsubq_s32(a.lanes, b.lanes)};
}
inline FourInts operator&(FourInts a, FourInts b)
{
    return {vandq_s32(a.lanes, b.lanes)};
}

} // namespace neon
} // namespace dsp
