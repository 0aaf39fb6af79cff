// The SSE2 backend of the four-lane type (see FourLanes.h). Include only where the compiler
// targets SSE2. A compare gives an all-ones or all-zeros mask per lane; ANDed with a value
// it gives that value or +0, as the plain backend's ?: with 0.0f gives.
#pragma once

#include "dsp/ChannelPairSse2.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace dsp {
namespace sse2 {

struct FourFloats {
    __m128 lanes;
};
struct FourInts {
    __m128i lanes;
};
struct FourMask {
    __m128 lanes; // all ones where the comparison held
};

inline FourFloats splatFloats(float x)
{
    return {_mm_set1_ps(x)};
}
inline FourInts splatInts(int32_t x)
{
    return {_mm_set1_epi32(x)};
}
// One 64-bit load, which clears the upper lanes (any alignment of a float); the bytes go
// through a double by memcpy, as the channel pair's loadAdjacent.
inline FourFloats loadLowerHalf(const float* in)
{
    double bits;
    std::memcpy(&bits, in, sizeof(bits));
    return {_mm_castpd_ps(_mm_set_sd(bits))};
}
inline FourFloats loadFourUnaligned(const float* in)
{
    return {_mm_loadu_ps(in)};
}
inline void storeFourUnaligned(FourFloats x, float* out)
{
    _mm_storeu_ps(out, x.lanes);
}
inline FourFloats makeFour(float inLane0, float inLane1, float inLane2, float inLane3)
{
    return {_mm_setr_ps(inLane0, inLane1, inLane2, inLane3)};
}
inline FourFloats loadFour(const float* in)
{
    return {_mm_load_ps(in)};
}
inline FourInts loadFour(const int32_t* in)
{
    return {_mm_load_si128(reinterpret_cast<const __m128i*>(in))};
}
inline void storeFour(FourFloats x, float* out)
{
    _mm_store_ps(out, x.lanes);
}
inline void storeFour(FourInts x, int32_t* out)
{
    _mm_store_si128(reinterpret_cast<__m128i*>(out), x.lanes);
}

inline FourFloats operator+(FourFloats a, FourFloats b)
{
    return {_mm_add_ps(a.lanes, b.lanes)};
}
inline FourFloats operator-(FourFloats a, FourFloats b)
{
    return {_mm_sub_ps(a.lanes, b.lanes)};
}
inline FourFloats operator*(FourFloats a, FourFloats b)
{
    return {_mm_mul_ps(a.lanes, b.lanes)};
}
inline FourFloats operator/(FourFloats a, FourFloats b)
{
    return {_mm_div_ps(a.lanes, b.lanes)};
}
// Lanes moved whole, bits kept: shufps picks two lanes of each operand.
inline FourFloats upperThenLower(FourFloats a, FourFloats b)
{
    return {_mm_shuffle_ps(a.lanes, b.lanes, _MM_SHUFFLE(1, 0, 3, 2))};
}
inline FourFloats upperHalves(FourFloats a, FourFloats b)
{
    return {_mm_movehl_ps(b.lanes, a.lanes)};
}
inline FourFloats interleaveLower(FourFloats a, FourFloats b)
{
    return {_mm_unpacklo_ps(a.lanes, b.lanes)};
}
inline FourFloats lowerHalves(FourFloats a, FourFloats b)
{
    return {_mm_movelh_ps(a.lanes, b.lanes)};
}
// minps is a < b ? a : b, maxps a > b ? a : b, per lane: with a NaN, b.
inline FourFloats lesserOf(FourFloats a, FourFloats b)
{
    return {_mm_min_ps(a.lanes, b.lanes)};
}
inline FourFloats greaterOf(FourFloats a, FourFloats b)
{
    return {_mm_max_ps(a.lanes, b.lanes)};
}

inline FourMask operator<(FourFloats a, FourFloats b)
{
    return {_mm_cmplt_ps(a.lanes, b.lanes)};
}
inline FourMask operator>=(FourFloats a, FourFloats b)
{
    return {_mm_cmpge_ps(a.lanes, b.lanes)};
}
inline FourFloats select(FourMask inTake, FourFloats inIfTrue, FourFloats inIfFalse)
{
    return {_mm_or_ps(_mm_and_ps(inTake.lanes, inIfTrue.lanes), _mm_andnot_ps(inTake.lanes, inIfFalse.lanes))};
}
inline FourFloats selectOrZero(FourMask inTake, FourFloats inIfTrue)
{
    return {_mm_and_ps(inTake.lanes, inIfTrue.lanes)};
}

// Two channel pairs as the lower and the upper half; the halves back as pairs.
inline FourFloats joinPairs(ChannelPair inLow, ChannelPair inHigh)
{
    return {_mm_movelh_ps(inLow.lanes, inHigh.lanes)};
}
inline ChannelPair lowPair(FourFloats x)
{
    return {x.lanes};
}
inline ChannelPair highPair(FourFloats x)
{
    return {_mm_movehl_ps(x.lanes, x.lanes)};
}

inline FourInts truncateToInts(FourFloats x)
{
    return {_mm_cvttps_epi32(x.lanes)};
}
inline FourFloats toFloats(FourInts x)
{
    return {_mm_cvtepi32_ps(x.lanes)};
}

inline FourInts operator+(FourInts a, FourInts b)
{
    return {_mm_add_epi32(a.lanes, b.lanes)};
}
inline FourInts operator-(FourInts a, FourInts b)
{
    return {_mm_sub_epi32(a.lanes, b.lanes)};
}
inline FourInts operator&(FourInts a, FourInts b)
{
    return {_mm_and_si128(a.lanes, b.lanes)};
}

} // namespace sse2
} // namespace dsp
