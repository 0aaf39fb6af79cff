// Four lanes of float or int32 as one value, for recurrences that run several independent
// lanes side by side (the shifter's tap planner, two sections of a stereo chain). Every backend computes per lane exactly
// the IEEE operation its plain C++ expression computes, so results do not depend on the
// backend:
//   a + b, a - b, a * b, a / b    float, rounded once each (never fused)
//   lesserOf(a, b)                a < b ? a : b    (with a NaN: b; lesserOf(-0, +0) is +0)
//   greaterOf(a, b)               a > b ? a : b    (the same)
//   a < b, a >= b                 masks; false where either is NaN
//   select(m, t, f)               m ? t : f, the chosen operand's bits
//   selectOrZero(m, t)            m ? t : +0
//   truncateToInts(a)             (int32) a, toward zero, for -2^31 <= a < 2^31 (outside
//                                 that range and for NaN the backends differ)
//   toFloats(i)                   (float) i, rounded to nearest
//   i + j, i - j, i & j           int32, sums wrapping modulo 2^32
//   loadFour, storeFour           four consecutive values at an address aligned to 16 bytes
//   joinPairs(lo, hi)             two ChannelPairs (ChannelPair.h) as lanes 0, 1 and 2, 3
//   lowPair(a), highPair(a)       lanes 0, 1 or lanes 2, 3 as a ChannelPair, every bit kept
//   makeFour(x0, x1, x2, x3)      the four floats in lanes 0 to 3
//   loadLowerHalf(x)              {x[0], x[1], +0, +0}
//   upperThenLower(a, b)          {a2, a3, b0, b1}: lanes moved whole, bits kept
//   lowerHalves(a, b)             {a0, a1, b0, b1}
//   upperHalves(a, b)             {a2, a3, b2, b3}
//   interleaveLower(a, b)         {a0, b0, a1, b1}
//   loadFourUnaligned, storeFourUnaligned   the same as loadFour, storeFour at any float's address
// SSE2 on x86-64, NEON on AArch64 (LaneTargets.h), plain lanes elsewhere or when
// ONDREL_PLAIN_VECTORS is defined. A backend is one header with its own namespace;
// the chosen one is named into dsp here.
#pragma once

#include "dsp/LaneTargets.h"

#if defined(ONDREL_LANES_SSE2) && !defined(ONDREL_PLAIN_VECTORS)
#    include "dsp/FourLanesSse2.h"
#    define ONDREL_FOUR_LANES_BACKEND sse2
#elif defined(ONDREL_LANES_NEON) && !defined(ONDREL_PLAIN_VECTORS)
#    include "dsp/FourLanesNeon.h"
#    define ONDREL_FOUR_LANES_BACKEND neon
#else
#    include "dsp/FourLanesPlain.h"
#    define ONDREL_FOUR_LANES_BACKEND plain
#endif

namespace dsp {

namespace fourLanes = ONDREL_FOUR_LANES_BACKEND;

using fourLanes::FourFloats;
using fourLanes::FourInts;
using fourLanes::FourMask;

using fourLanes::loadFour;
using fourLanes::loadFourUnaligned;
using fourLanes::loadLowerHalf;
using fourLanes::makeFour;
using fourLanes::splatFloats;
using fourLanes::splatInts;
using fourLanes::storeFour;
using fourLanes::storeFourUnaligned;

using fourLanes::highPair;
using fourLanes::joinPairs;
using fourLanes::lowPair;

using fourLanes::greaterOf;
using fourLanes::interleaveLower;
using fourLanes::lesserOf;
using fourLanes::lowerHalves;
using fourLanes::select;
using fourLanes::selectOrZero;
using fourLanes::toFloats;
using fourLanes::truncateToInts;
using fourLanes::upperHalves;
using fourLanes::upperThenLower;
using fourLanes::operator+;
using fourLanes::operator-;
using fourLanes::operator*;
using fourLanes::operator/;
using fourLanes::operator<;
using fourLanes::operator>=;
using fourLanes::operator&;

} // namespace dsp

#undef ONDREL_FOUR_LANES_BACKEND
