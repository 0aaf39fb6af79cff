// The plain backend of the four-lane type (see FourLanes.h): one float or int per lane,
// each operation the one-lane C++ expression it stands for. It compiles everywhere, so the
// tests run it beside the native backend on every machine.
#pragma once

#include "dsp/ChannelPairPlain.h"

#include <cstdint>

namespace dsp {
namespace plain {

// Holds four values in an ordinary array, lane 0 first, and computes on lanes of equal index with
// scalar C++. Loads and makers build the values, comparisons turn two of them into a FourMask, and
// the selects use that mask to choose lanes. Everything is passed and returned by value, so no
// state is shared and no call order is needed beyond that data flow. The function names and
// signatures must match those of the sse2 and neon namespaces, because FourLanes.h names one
// backend into dsp with a fixed list of using declarations.
struct FourFloats {
    float lane[4];
};
struct FourInts {
    int32_t lane[4];
};
// One bool per lane, not the all-ones bit pattern of the native backends, so code shared between
// backends must use a mask through select or selectOrZero and not read its lanes.
struct FourMask {
    bool lane[4];
};

inline FourFloats splatFloats(float x)
{
    return {{x, x, x, x}};
}
inline FourInts splatInts(int32_t x)
{
    return {{x, x, x, x}};
}
// Reads two floats only, so in may point at the last two of a buffer.
inline FourFloats loadLowerHalf(const float* in)
{
    return {{in[0], in[1], 0.0f, 0.0f}};
}
inline FourFloats loadFourUnaligned(const float* in)
{
    return {{in[0], in[1], in[2], in[3]}};
}
inline void storeFourUnaligned(FourFloats x, float* out)
{
    for (int v = 0; v < 4; ++v)
        out[v] = x.lane[v];
}
inline FourFloats makeFour(float inLane0, float inLane1, float inLane2, float inLane3)
{
    return {{inLane0, inLane1, inLane2, inLane3}};
}
// Element reads need only a float's alignment, so a misaligned address goes unnoticed here while
// the aligned SSE2 load can fault on it.
inline FourFloats loadFour(const float* in)
{
    return {{in[0], in[1], in[2], in[3]}};
}
inline FourInts loadFour(const int32_t* in)
{
    return {{in[0], in[1], in[2], in[3]}};
}
inline void storeFour(FourFloats x, float* out)
{
    for (int v = 0; v < 4; ++v)
        out[v] = x.lane[v];
}
inline void storeFour(FourInts x, int32_t* out)
{
    for (int v = 0; v < 4; ++v)
        out[v] = x.lane[v];
}

inline FourFloats operator+(FourFloats a, FourFloats b)
{
    return {{a.lane[0] + b.lane[0], a.lane[1] + b.lane[1], a.lane[2] + b.lane[2], a.lane[3] + b.lane[3]}};
}
inline FourFloats operator-(FourFloats a, FourFloats b)
{
    return {{a.lane[0] - b.lane[0], a.lane[1] - b.lane[1], a.lane[2] - b.lane[2], a.lane[3] - b.lane[3]}};
}
inline FourFloats operator*(FourFloats a, FourFloats b)
{
    return {{a.lane[0] * b.lane[0], a.lane[1] * b.lane[1], a.lane[2] * b.lane[2], a.lane[3] * b.lane[3]}};
}
inline FourFloats operator/(FourFloats a, FourFloats b)
{
    return {{a.lane[0] / b.lane[0], a.lane[1] / b.lane[1], a.lane[2] / b.lane[2], a.lane[3] / b.lane[3]}};
}
// With a = {1, 2, 3, 4} and b = {5, 6, 7, 8} this gives {3, 4, 5, 6}, the window two lanes into a
// followed by b.
inline FourFloats upperThenLower(FourFloats a, FourFloats b)
{
    return {{a.lane[2], a.lane[3], b.lane[0], b.lane[1]}};
}
inline FourFloats upperHalves(FourFloats a, FourFloats b)
{
    return {{a.lane[2], a.lane[3], b.lane[2], b.lane[3]}};
}
inline FourFloats interleaveLower(FourFloats a, FourFloats b)
{
    return {{a.lane[0], b.lane[0], a.lane[1], b.lane[1]}};
}
inline FourFloats lowerHalves(FourFloats a, FourFloats b)
{
    return {{a.lane[0], a.lane[1], b.lane[0], b.lane[1]}};
}
// Operand order matters: lesserOf(NaN, 1) is 1 but lesserOf(1, NaN) is NaN, so a limit belongs in
// b if it is to replace a NaN.
inline FourFloats lesserOf(FourFloats a, FourFloats b)
{
    FourFloats r;
    for (int v = 0; v < 4; ++v)
        r.lane[v] = a.lane[v] < b.lane[v] ? a.lane[v] : b.lane[v];
    return r;
}
inline FourFloats greaterOf(FourFloats a, FourFloats b)
{
    FourFloats r;
    for (int v = 0; v < 4; ++v)
        r.lane[v] = a.lane[v] > b.lane[v] ? a.lane[v] : b.lane[v];
    return r;
}

inline FourMask operator<(FourFloats a, FourFloats b)
{
    return {{a.lane[0] < b.lane[0], a.lane[1] < b.lane[1], a.lane[2] < b.lane[2], a.lane[3] < b.lane[3]}};
}
// Not the negation of <, since both are false on a NaN; swapping one for the other with the select
// operands exchanged changes which operand a NaN lane takes.
inline FourMask operator>=(FourFloats a, FourFloats b)
{
    return {{a.lane[0] >= b.lane[0], a.lane[1] >= b.lane[1], a.lane[2] >= b.lane[2], a.lane[3] >= b.lane[3]}};
}
inline FourFloats select(FourMask inTake, FourFloats inIfTrue, FourFloats inIfFalse)
{
    FourFloats r;
    for (int v = 0; v < 4; ++v)
        r.lane[v] = inTake.lane[v] ? inIfTrue.lane[v] : inIfFalse.lane[v];
    return r;
}
// A lane not taken is +0 even if its value is negative, infinite or NaN, which multiplying by 0
// would not give.
inline FourFloats selectOrZero(FourMask inTake, FourFloats inIfTrue)
{
    FourFloats r;
    for (int v = 0; v < 4; ++v)
        r.lane[v] = inTake.lane[v] ? inIfTrue.lane[v] : 0.0f;
    return r;
}

inline FourFloats joinPairs(ChannelPair inLow, ChannelPair inHigh)
{
    return {{inLow.channel[0], inLow.channel[1], inHigh.channel[0], inHigh.channel[1]}};
}
inline ChannelPair lowPair(FourFloats x)
{
    return {{x.lane[0], x.lane[1]}};
}
inline ChannelPair highPair(FourFloats x)
{
    return {{x.lane[2], x.lane[3]}};
}

// The fraction is dropped, not floored: 2.7 gives 2 and -2.7 gives -2. Callers must keep lanes
// within the int32 range, as the cast is undefined outside it.
inline FourInts truncateToInts(FourFloats x)
{
    FourInts r;
    for (int v = 0; v < 4; ++v)
        r.lane[v] = static_cast<int32_t>(x.lane[v]);
    return r;
}
// Integers beyond 2^24 in magnitude may be rounded: 16777217 becomes 16777216.
inline FourFloats toFloats(FourInts x)
{
    FourFloats r;
    for (int v = 0; v < 4; ++v)
        r.lane[v] = static_cast<float>(x.lane[v]);
    return r;
}

// Integer sums and differences wrap as the vector instructions do (unsigned arithmetic,
// where a signed overflow would be undefined).
inline FourInts operator+(FourInts a, FourInts b)
{
    // For example 2147483647 + 1 is 2147483648 unsigned, which casts back to -2147483648.
    FourInts r;
    for (int v = 0; v < 4; ++v)
        r.lane[v] = static_cast<int32_t>(static_cast<uint32_t>(a.lane[v]) + static_cast<uint32_t>(b.lane[v]));
    return r;
}
inline FourInts operator-(FourInts a, FourInts b)
{
    FourInts r;
    for (int v = 0; v < 4; ++v)
        r.lane[v] = static_cast<int32_t>(static_cast<uint32_t>(a.lane[v]) - static_cast<uint32_t>(b.lane[v]));
    return r;
}
// With a mask of 2^k - 1 this wraps an index, negative ones included: -1 & 7 is 7.
inline FourInts operator&(FourInts a, FourInts b)
{
    return {{a.lane[0] & b.lane[0], a.lane[1] & b.lane[1], a.lane[2] & b.lane[2], a.lane[3] & b.lane[3]}};
}

} // namespace plain
} // namespace dsp
