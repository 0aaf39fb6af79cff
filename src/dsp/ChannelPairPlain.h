// The plain backend of the channel pair (see ChannelPair.h): one float per channel, each
// operation the one-channel C++ expression it stands for. It compiles everywhere, so the
// tests run it beside the native backend on every machine.
#pragma once

#include <cmath>

namespace dsp {
namespace plain {

struct ChannelPair {
    float channel[2];
};
// Made by lessOrEqual and read by select. The vector backends hold bit masks here instead, so
// kernels should not look inside.
struct PairMask {
    bool lane[2];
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

// Reads in[1] whatever the channel count, so two floats must be readable at in.
inline ChannelPair loadAdjacent(const float* in)
{
    return {{in[0], in[1]}};
}
// Writes both lanes unconditionally, so out needs room for two floats; storePair is the one that
// leaves lane 1 out for a mono block.
inline void storeAdjacent(ChannelPair p, float* out)
{
    out[0] = p.channel[0];
    out[1] = p.channel[1];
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
// Operand order matters, because a failed comparison picks b: greaterOf(NaN, 1) is 1 but
// greaterOf(1, NaN) is NaN, and greaterOf(+0, -0) is -0. Swapping the arguments or using std::fmax
// would change results.
inline ChannelPair greaterOf(ChannelPair a, ChannelPair b)
{
    return {{a.channel[0] > b.channel[0] ? a.channel[0] : b.channel[0],
             a.channel[1] > b.channel[1] ? a.channel[1] : b.channel[1]}};
}
// Also falls back to b, so lesserOf(greaterOf(x, lo), hi) with lo below hi turns a NaN x into lo.
inline ChannelPair lesserOf(ChannelPair a, ChannelPair b)
{
    return {{a.channel[0] < b.channel[0] ? a.channel[0] : b.channel[0],
             a.channel[1] < b.channel[1] ? a.channel[1] : b.channel[1]}};
}

// A NaN on either side gives false, so a following select takes its inIfFalse operand in that
// lane.
inline PairMask lessOrEqual(ChannelPair a, ChannelPair b)
{
    return {{a.channel[0] <= b.channel[0], a.channel[1] <= b.channel[1]}};
}
// Each lane chooses for itself: mask {true, false} with {1, 2} and {3, 4} gives {1, 4}. Both
// operands are computed before the call, so this cannot skip work as a branch would.
inline ChannelPair select(PairMask inCondition, ChannelPair inIfTrue, ChannelPair inIfFalse)
{
    return {{inCondition.lane[0] ? inIfTrue.channel[0] : inIfFalse.channel[0],
             inCondition.lane[1] ? inIfTrue.channel[1] : inIfFalse.channel[1]}};
}

// Two channels' values in double precision, for the delay-time smoothers.
struct DoublePair {
    double channel[2];
};
// Adds no precision: the float nearest 0.1 stays about 0.1000000015, so widen before the
// arithmetic that needs double, not after it.
inline DoublePair widen(ChannelPair p)
{
    return {{static_cast<double>(p.channel[0]), static_cast<double>(p.channel[1])}};
}
inline DoublePair makeDoublePair(double inChannel0, double inChannel1)
{
    return {{inChannel0, inChannel1}};
}
inline DoublePair splatDouble(double x)
{
    return {{x, x}};
}
inline double channel0(DoublePair p)
{
    return p.channel[0];
}
inline double channel1(DoublePair p)
{
    return p.channel[1];
}
inline DoublePair operator+(DoublePair a, DoublePair b)
{
    return {{a.channel[0] + b.channel[0], a.channel[1] + b.channel[1]}};
}
inline DoublePair operator-(DoublePair a, DoublePair b)
{
    return {{a.channel[0] - b.channel[0], a.channel[1] - b.channel[1]}};
}
// Both factors are already double, so each product rounds once, to double.
inline DoublePair operator*(DoublePair a, DoublePair b)
{
    return {{a.channel[0] * b.channel[0], a.channel[1] * b.channel[1]}};
}

} // namespace plain
} // namespace dsp
