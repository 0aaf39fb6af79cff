// Two channels' samples as one value, for kernels whose throughput is bound by many filter
// sections: a section then steps both channels with one instruction per operation. Every
// backend computes per lane exactly the IEEE operation of the one-channel code (the same
// operations in the same order), so results do not depend on the backend:
//   makePair(x0, x1), splat(x)   channel 0 in lane 0, channel 1 in lane 1; x in both
//   channel0(p), channel1(p)     a lane as a float, every bit kept
//   loadAdjacent(x), storeAdjacent(p, x)   lanes 0, 1 from or to x[0], x[1], bits kept
//   a + b, a - b, a * b, a / b   float, rounded once each (never fused)
//   absolute(a)                  std::fabs(a): the sign bit cleared
//   greaterOf(a, b)              a > b ? a : b    (with a NaN: b)
//   lesserOf(a, b)               a < b ? a : b    (the same)
//   lessOrEqual(a, b)            a mask; false where either is NaN
//   select(m, t, f)              m ? t : f, the chosen operand's bits
// and the same two channels in double precision (DoublePair):
//   widen(p)                     each lane converted to double (exact)
//   makeDoublePair(x0, x1), splatDouble(x), channel0(d), channel1(d)
//   a + b, a - b, a * b          double, rounded once each (never fused)
// SSE2 on x86-64, NEON on AArch64 (LaneTargets.h), plain lanes elsewhere or when
// ONDREL_PLAIN_VECTORS is defined. A backend is one header with its own namespace;
// the chosen one is named into dsp here, and the block operations below are built on it.
//
// The type and its operations only: each record's pair section (load, step, store) sits
// beside the record and its one-channel step.
#pragma once

#include "dsp/LaneTargets.h"

#if defined(ONDREL_LANES_SSE2) && !defined(ONDREL_PLAIN_VECTORS)
#    include "dsp/ChannelPairSse2.h"
#    define ONDREL_CHANNEL_PAIR_BACKEND sse2
#elif defined(ONDREL_LANES_NEON) && !defined(ONDREL_PLAIN_VECTORS)
#    include "dsp/ChannelPairNeon.h"
#    define ONDREL_CHANNEL_PAIR_BACKEND neon
#else
#    include "dsp/ChannelPairPlain.h"
#    define ONDREL_CHANNEL_PAIR_BACKEND plain
#endif

namespace dsp {

namespace channelPair = ONDREL_CHANNEL_PAIR_BACKEND;

using channelPair::ChannelPair;
using channelPair::DoublePair;
using channelPair::PairMask;

using channelPair::channel0;
using channelPair::channel1;
using channelPair::loadAdjacent;
using channelPair::storeAdjacent;
using channelPair::makeDoublePair;
using channelPair::makePair;
using channelPair::splat;
using channelPair::splatDouble;
using channelPair::widen;

using channelPair::absolute;
using channelPair::greaterOf;
using channelPair::lesserOf;
using channelPair::lessOrEqual;
using channelPair::select;
using channelPair::operator+;
using channelPair::operator-;
using channelPair::operator*;
using channelPair::operator/;

// Frame k of a block as a pair, and back: the one way a block of one or two channels runs
// through pair code. A kernel reads through two channel pointers, which for a mono block
// both name channel 0 ({x[0], x[inChannels - 1]}), so lane 1 repeats channel 0; it writes
// with storePair, which writes lane 1 only for inChannels 2, so a mono block writes
// nothing beyond its channel and needs no array for lane 1 (outChannels[1] is not read).
// The records' pair sections store their states the same way. The kernels are
// instantiated per channel count, so the test folds away.
inline ChannelPair loadPair(const float* const* inChannels, int k)
{
    return makePair(inChannels[0][k], inChannels[1][k]);
}
// A record's lane state back into its two fields, the second only for inChannels 2.
inline void storeLanes(ChannelPair p, int inChannels, float& outLane0, float& outLane1)
{
    outLane0 = channel0(p);
    if (inChannels == 2)
        outLane1 = channel1(p);
}
inline void storePair(ChannelPair p, float* const* outChannels, int k, int inChannels)
{
    outChannels[0][k] = channel0(p);
    if (inChannels == 2)
        outChannels[1][k] = channel1(p);
}

} // namespace dsp

#undef ONDREL_CHANNEL_PAIR_BACKEND
