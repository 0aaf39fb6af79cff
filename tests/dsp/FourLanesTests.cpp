// The four-lane type: each operation of every backend against the one-lane C++ expression it
// stands for, lane by lane, bit for bit, over one table of inputs. The inputs are the edge
// cases that decide whether two backends give the same bits: NaN and signed zeros in the
// operations that pick an operand (min, max, the selects, which pass the chosen operand's
// bits), truncation toward zero of negatives and of large values, rounding of int to float,
// wrapping integer sums and the ring mask on negative indices, and the moves between the
// halves and channel pairs, which keep every bit. A result of arithmetic that is NaN only
// has to be a NaN: its payload is the instruction set's default, not ours.
// A new backend adds a lanes record and a row to backends().
#include "dsp/FourLanes.h"
#include "dsp/FourLanesPlain.h"
#include "support/LaneBits.h"
#if defined(ONDREL_LANES_SSE2)
#    include "dsp/FourLanesSse2.h"
#elif defined(ONDREL_LANES_NEON)
#    include "dsp/FourLanesNeon.h"
#endif

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using Floats = float[4];
using Ints = int32_t[4];

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();

using testing_support::bitsOf;
using testing_support::floatOf;
using testing_support::kNegativePayloadNaN;
using testing_support::kPayloadNaN;
using testing_support::LaneResult;
using testing_support::laneMatches;
const float kNaN = kPayloadNaN;
const float kNegativeNaN = kNegativePayloadNaN;

enum class FloatOp {
    Add,                  // a + b
    Subtract,             // a - b
    Multiply,             // a * b
    Divide,               // a / b
    LesserOf,             // a < b ? a : b
    GreaterOf,            // a > b ? a : b
    SelectLess,           // a < b ? c : a
    SelectGreaterOrEqual, // a >= b ? c : a
    ZeroUnlessLess,       // a < b ? c : +0
    ZeroUnlessAtLeast,    // a >= b ? c : +0
    Truncate,             // (int32) a
    Splat,                // a[0] in every lane
    JoinPairs,            // the pairs {a0, a1} and {b0, b1} as the lower and the upper half
    SwapHalves,           // the upper half as the lower and the lower as the upper: {a2, a3, a0, a1}
    MakeFour,             // a's four lanes passed one by one
    UpperThenLower,       // {a2, a3, b0, b1}
    LowerHalves,          // {a0, a1, b0, b1}
    LoadLowerHalf,        // {a0, a1, +0, +0} from memory
    UpperHalves,          // {a2, a3, b2, b3}
    InterleaveLower,      // {a0, b0, a1, b1}
    Unaligned,            // a through storeFourUnaligned and loadFourUnaligned at a float's alignment
};
enum class IntOp {
    ToFloats, // (float) i
    Add,      // i + j, modulo 2^32
    Subtract, // i - j, modulo 2^32
    And,      // i & j
    Splat,    // i[0] in every lane
};

struct FloatCase {
    const char* name;
    FloatOp op;
    Floats a, b, c;
};
struct IntCase {
    const char* name;
    IntOp op;
    Ints i, j;
};

void PrintTo(const FloatCase& inCase, std::ostream* os)
{
    *os << inCase.name;
}
void PrintTo(const IntCase& inCase, std::ostream* os)
{
    *os << inCase.name;
}

LaneResult referenceLane(FloatOp op, const FloatCase& c, int v)
{
    const float a = c.a[v];
    const float b = c.b[v];
    switch (op) {
    case FloatOp::Add: return {bitsOf(a + b), true};
    case FloatOp::Subtract: return {bitsOf(a - b), true};
    case FloatOp::Multiply: return {bitsOf(a * b), true};
    case FloatOp::Divide: return {bitsOf(a / b), true};
    case FloatOp::LesserOf: return {bitsOf(a < b ? a : b), false};
    case FloatOp::GreaterOf: return {bitsOf(a > b ? a : b), false};
    case FloatOp::SelectLess: return {bitsOf(a < b ? c.c[v] : a), false};
    case FloatOp::SelectGreaterOrEqual: return {bitsOf(a >= b ? c.c[v] : a), false};
    case FloatOp::ZeroUnlessLess: return {bitsOf(a < b ? c.c[v] : 0.0f), false};
    case FloatOp::ZeroUnlessAtLeast: return {bitsOf(a >= b ? c.c[v] : 0.0f), false};
    case FloatOp::Truncate: return {static_cast<uint32_t>(static_cast<int32_t>(a)), false};
    case FloatOp::Splat: return {bitsOf(c.a[0]), false};
    case FloatOp::JoinPairs: return {bitsOf(v < 2 ? a : c.b[v - 2]), false};
    case FloatOp::SwapHalves: return {bitsOf(c.a[(v + 2) % 4]), false};
    case FloatOp::MakeFour: return {bitsOf(a), false};
    case FloatOp::UpperThenLower: return {bitsOf(v < 2 ? c.a[v + 2] : c.b[v - 2]), false};
    case FloatOp::LowerHalves: return {bitsOf(v < 2 ? c.a[v] : c.b[v - 2]), false};
    case FloatOp::LoadLowerHalf: return {bitsOf(v < 2 ? c.a[v] : 0.0f), false};
    case FloatOp::UpperHalves: return {bitsOf(v < 2 ? c.a[v + 2] : c.b[v]), false};
    case FloatOp::InterleaveLower: return {bitsOf(v % 2 == 0 ? c.a[v / 2] : c.b[v / 2]), false};
    case FloatOp::Unaligned: return {bitsOf(a), false};
    }
    return {0, false};
}

LaneResult referenceLane(IntOp op, const IntCase& c, int v)
{
    const uint32_t i = static_cast<uint32_t>(c.i[v]);
    const uint32_t j = static_cast<uint32_t>(c.j[v]);
    switch (op) {
    case IntOp::ToFloats: return {bitsOf(static_cast<float>(c.i[v])), false};
    case IntOp::Add: return {i + j, false};
    case IntOp::Subtract: return {i - j, false};
    case IntOp::And: return {i & j, false};
    case IntOp::Splat: return {static_cast<uint32_t>(c.i[0]), false};
    }
    return {0, false};
}

// What the tests need of a backend beyond the operations found through their arguments:
// the loads and splats, which take plain values.
struct PlainLanes {
    static dsp::plain::FourFloats load(const float* in) { return dsp::plain::loadFour(in); }
    static dsp::plain::FourInts load(const int32_t* in) { return dsp::plain::loadFour(in); }
    static dsp::plain::FourFloats splat(float x) { return dsp::plain::splatFloats(x); }
    static dsp::plain::FourInts splat(int32_t x) { return dsp::plain::splatInts(x); }
    static dsp::plain::ChannelPair pair(float x0, float x1) { return dsp::plain::makePair(x0, x1); }
    static dsp::plain::FourFloats make(float a, float b, float c, float d) { return dsp::plain::makeFour(a, b, c, d); }
    static dsp::plain::FourFloats loadLower(const float* in) { return dsp::plain::loadLowerHalf(in); }
    static dsp::plain::FourFloats loadUnaligned(const float* in) { return dsp::plain::loadFourUnaligned(in); }
};
#if defined(ONDREL_LANES_SSE2)
struct Sse2Lanes {
    static dsp::sse2::FourFloats load(const float* in) { return dsp::sse2::loadFour(in); }
    static dsp::sse2::FourInts load(const int32_t* in) { return dsp::sse2::loadFour(in); }
    static dsp::sse2::FourFloats splat(float x) { return dsp::sse2::splatFloats(x); }
    static dsp::sse2::FourInts splat(int32_t x) { return dsp::sse2::splatInts(x); }
    static dsp::sse2::ChannelPair pair(float x0, float x1) { return dsp::sse2::makePair(x0, x1); }
    static dsp::sse2::FourFloats make(float a, float b, float c, float d) { return dsp::sse2::makeFour(a, b, c, d); }
    static dsp::sse2::FourFloats loadLower(const float* in) { return dsp::sse2::loadLowerHalf(in); }
    static dsp::sse2::FourFloats loadUnaligned(const float* in) { return dsp::sse2::loadFourUnaligned(in); }
};
#elif defined(ONDREL_LANES_NEON)
struct NeonLanes {
    static dsp::neon::FourFloats load(const float* in) { return dsp::neon::loadFour(in); }
    static dsp::neon::FourInts load(const int32_t* in) { return dsp::neon::loadFour(in); }
    static dsp::neon::FourFloats splat(float x) { return dsp::neon::splatFloats(x); }
    static dsp::neon::FourInts splat(int32_t x) { return dsp::neon::splatInts(x); }
    static dsp::neon::ChannelPair pair(float x0, float x1) { return dsp::neon::makePair(x0, x1); }
    static dsp::neon::FourFloats make(float a, float b, float c, float d) { return dsp::neon::makeFour(a, b, c, d); }
    static dsp::neon::FourFloats loadLower(const float* in) { return dsp::neon::loadLowerHalf(in); }
    static dsp::neon::FourFloats loadUnaligned(const float* in) { return dsp::neon::loadFourUnaligned(in); }
};
#endif

// The four result lanes as bits.
struct Bits {
    alignas(16) uint32_t lane[4];
};

// The four lanes of x, stored as Element, as bits.
template <typename Element, typename Vector> Bits bitsOfLanes(Vector x)
{
    alignas(16) Element stored[4];
    storeFour(x, stored);
    Bits out;
    std::memcpy(out.lane, stored, sizeof(stored));
    return out;
}

template <typename Lanes> Bits runLanes(const FloatCase& c)
{
    alignas(16) float a[4], b[4], d[4];
    std::memcpy(a, c.a, sizeof(a));
    std::memcpy(b, c.b, sizeof(b));
    std::memcpy(d, c.c, sizeof(d));
    const auto x = Lanes::load(a);
    const auto y = Lanes::load(b);
    const auto z = Lanes::load(d);
    switch (c.op) {
    case FloatOp::Add: return bitsOfLanes<float>(x + y);
    case FloatOp::Subtract: return bitsOfLanes<float>(x - y);
    case FloatOp::Multiply: return bitsOfLanes<float>(x * y);
    case FloatOp::Divide: return bitsOfLanes<float>(x / y);
    case FloatOp::LesserOf: return bitsOfLanes<float>(lesserOf(x, y));
    case FloatOp::GreaterOf: return bitsOfLanes<float>(greaterOf(x, y));
    case FloatOp::SelectLess: return bitsOfLanes<float>(select(x < y, z, x));
    case FloatOp::SelectGreaterOrEqual: return bitsOfLanes<float>(select(x >= y, z, x));
    case FloatOp::ZeroUnlessLess: return bitsOfLanes<float>(selectOrZero(x < y, z));
    case FloatOp::ZeroUnlessAtLeast: return bitsOfLanes<float>(selectOrZero(x >= y, z));
    case FloatOp::Truncate: return bitsOfLanes<int32_t>(truncateToInts(x));
    case FloatOp::Splat: return bitsOfLanes<float>(Lanes::splat(c.a[0]));
    case FloatOp::JoinPairs: return bitsOfLanes<float>(joinPairs(Lanes::pair(a[0], a[1]), Lanes::pair(b[0], b[1])));
    case FloatOp::SwapHalves: return bitsOfLanes<float>(joinPairs(highPair(x), lowPair(x)));
    case FloatOp::MakeFour: return bitsOfLanes<float>(Lanes::make(c.a[0], c.a[1], c.a[2], c.a[3]));
    case FloatOp::UpperThenLower: return bitsOfLanes<float>(upperThenLower(x, y));
    case FloatOp::LowerHalves: return bitsOfLanes<float>(lowerHalves(x, y));
    case FloatOp::LoadLowerHalf: {
        // From an address that is a float's, not a pair's, alignment.
        float at[3] = {0.0f, c.a[0], c.a[1]};
        return bitsOfLanes<float>(Lanes::loadLower(at + 1));
    }
    case FloatOp::UpperHalves: return bitsOfLanes<float>(upperHalves(x, y));
    case FloatOp::InterleaveLower: return bitsOfLanes<float>(interleaveLower(x, y));
    case FloatOp::Unaligned: {
        alignas(16) float at[8] = {};
        storeFourUnaligned(x, at + 1);
        return bitsOfLanes<float>(Lanes::loadUnaligned(at + 1));
    }
    }
    return {};
}

template <typename Lanes> Bits runLanes(const IntCase& c)
{
    alignas(16) int32_t i[4], j[4];
    std::memcpy(i, c.i, sizeof(i));
    std::memcpy(j, c.j, sizeof(j));
    const auto x = Lanes::load(i);
    const auto y = Lanes::load(j);
    switch (c.op) {
    case IntOp::ToFloats: return bitsOfLanes<float>(toFloats(x));
    case IntOp::Add: return bitsOfLanes<int32_t>(x + y);
    case IntOp::Subtract: return bitsOfLanes<int32_t>(x - y);
    case IntOp::And: return bitsOfLanes<int32_t>(x & y);
    case IntOp::Splat: return bitsOfLanes<int32_t>(Lanes::splat(c.i[0]));
    }
    return {};
}

struct Backend {
    const char* name;
    Bits (*runFloats)(const FloatCase&);
    Bits (*runInts)(const IntCase&);
};

std::vector<Backend> backends()
{
    return {
        {"plain", &runLanes<PlainLanes>, &runLanes<PlainLanes>},
#if defined(ONDREL_LANES_SSE2)
        {"sse2", &runLanes<Sse2Lanes>, &runLanes<Sse2Lanes>},
#elif defined(ONDREL_LANES_NEON)
        {"neon", &runLanes<NeonLanes>, &runLanes<NeonLanes>},
#endif
    };
}

template <typename Case> void expectEveryBackendMatches(const Case& c, Bits (*Backend::*run)(const Case&))
{
    for (const Backend& backend : backends()) {
        const Bits got = (backend.*run)(c);
        for (int v = 0; v < 4; ++v) {
            const LaneResult want = referenceLane(c.op, c, v);
            EXPECT_TRUE(laneMatches(want, got.lane[v])) << backend.name << " lane " << v;
        }
    }
}

const FloatCase kFloatCases[] = {
    {"AddRoundsOnce", FloatOp::Add, {1.0f, 1e8f, 0.1f, 16777216.0f}, {1e-8f, 1.0f, 0.2f, 1.0f}, {}},
    {"AddSignedZerosInfinitiesNaN", FloatOp::Add, {-0.0f, -0.0f, kInf, kNaN}, {0.0f, -0.0f, -kInf, 1.0f}, {}},
    {"SubtractRoundsOnce", FloatOp::Subtract, {1.0f, 0.3f, 2.0f, -0.0f}, {1.0f, 0.1f, kInf, 0.0f}, {}},
    {"MultiplyRoundsOnce", FloatOp::Multiply, {0.1f, 16777215.0f, -3.0f, 1e30f}, {0.3f, 3.0f, 0.0f, 1e30f}, {}},
    {"DivideRoundsOnce", FloatOp::Divide, {1.0f, 2.0f, -1.0f, 1e-30f}, {3.0f, 7.0f, 0.1f, 1e30f}, {}},
    {"DivideZerosInfinitiesNaN", FloatOp::Divide, {1.0f, -1.0f, 0.0f, kInf}, {0.0f, -0.0f, 0.0f, kInf}, {}},
    {"LesserOfOrdinary", FloatOp::LesserOf, {1.0f, 2.0f, -kInf, 3.0f}, {2.0f, 1.0f, 0.0f, 3.0f}, {}},
    {"LesserOfNaNAndZeros", FloatOp::LesserOf, {kNaN, 1.0f, -0.0f, 0.0f}, {1.0f, kNegativeNaN, 0.0f, -0.0f}, {}},
    {"GreaterOfOrdinary", FloatOp::GreaterOf, {1.0f, 2.0f, -kInf, 3.0f}, {2.0f, 1.0f, 0.0f, 3.0f}, {}},
    {"GreaterOfNaNAndZeros", FloatOp::GreaterOf, {kNaN, 1.0f, -0.0f, 0.0f}, {1.0f, kNegativeNaN, 0.0f, -0.0f}, {}},
    {"SelectLessOrdinary", FloatOp::SelectLess, {-1.0f, 1.0f, 2.0f, -0.0f}, {0.0f, 1.0f, 1.0f, 0.0f},
     {5.0f, 6.0f, 7.0f, 8.0f}},
    {"SelectLessNaNKeepsBits", FloatOp::SelectLess, {kNaN, 1.0f, -1.0f, -2.0f}, {1.0f, kNaN, 0.0f, -1.0f},
     {5.0f, 6.0f, kNegativeNaN, -0.0f}},
    {"SelectGreaterOrEqualOrdinary", FloatOp::SelectGreaterOrEqual, {1.0f, -0.0f, 0.5f, 2.0f},
     {1.0f, 0.0f, 1.0f, -kInf}, {5.0f, 6.0f, 7.0f, -0.0f}},
    {"SelectGreaterOrEqualNaNKeepsBits", FloatOp::SelectGreaterOrEqual, {kNegativeNaN, 1.0f, 3.0f, 0.0f},
     {1.0f, kNaN, 3.0f, 0.0f}, {5.0f, 6.0f, kNaN, kInf}},
    {"ZeroUnlessLess", FloatOp::ZeroUnlessLess, {-1.0f, 1.0f, kNaN, -2.0f}, {0.0f, 1.0f, 1.0f, -1.0f},
     {1.0f, -0.0f, 3.0f, kNegativeNaN}},
    {"ZeroUnlessAtLeast", FloatOp::ZeroUnlessAtLeast, {1.0f, 0.5f, kNaN, -0.0f}, {1.0f, 1.0f, 0.0f, 0.0f},
     {-1.0f, -0.0f, 3.0f, -0.0f}},
    {"TruncateTowardZero", FloatOp::Truncate, {-1.5f, -0.5f, 2.999f, 0.99999994f}, {}, {}},
    {"TruncateZerosAndHalfSteps", FloatOp::Truncate, {-0.0f, 8388607.5f, -8388607.5f, -0.99999994f}, {}, {}},
    {"TruncateLargeValues", FloatOp::Truncate, {16777216.0f, 2147483520.0f, -2147483648.0f, -1e9f}, {}, {}},
    {"SplatKeepsBits", FloatOp::Splat, {-0.0f, 1.0f, 2.0f, 3.0f}, {}, {}},
    {"SplatNaN", FloatOp::Splat, {kNegativeNaN, 1.0f, 2.0f, 3.0f}, {}, {}},
    {"JoinPairsKeepsBits", FloatOp::JoinPairs, {kNaN, -0.0f, 5.0f, 6.0f}, {kNegativeNaN, 1e-45f, 7.0f, 8.0f}, {}},
    {"SwapHalvesKeepsBits", FloatOp::SwapHalves, {-0.0f, kNaN, kNegativeNaN, -kInf}, {}, {}},
    {"MakeFourKeepsBits", FloatOp::MakeFour, {kNegativeNaN, -0.0f, kInf, 1e-40f}, {}, {}},
    {"UpperThenLowerKeepsBits", FloatOp::UpperThenLower, {1.0f, 2.0f, kNaN, -0.0f}, {kNegativeNaN, -kInf, 5.0f, 6.0f},
     {}},
    {"LoadLowerHalfKeepsBitsClearsTheRest", FloatOp::LoadLowerHalf, {kNegativeNaN, -0.0f, 1.0f, 2.0f}, {}, {}},
    {"UpperHalvesKeepsBits", FloatOp::UpperHalves, {1.0f, 2.0f, kNaN, -0.0f}, {kNegativeNaN, -kInf, 5.0f, 1e-40f},
     {}},
    {"InterleaveLowerKeepsBits", FloatOp::InterleaveLower, {kNaN, -0.0f, 3.0f, 4.0f}, {1e-40f, kNegativeNaN, 7.0f, 8.0f},
     {}},
    {"UnalignedKeepsBits", FloatOp::Unaligned, {kNegativeNaN, -0.0f, kInf, 1e-40f}, {}, {}},
    {"LowerHalvesKeepsBits", FloatOp::LowerHalves, {kNaN, -0.0f, 3.0f, 4.0f}, {1e-40f, kNegativeNaN, 7.0f, 8.0f},
     {}},
};

const IntCase kIntCases[] = {
    {"ToFloatsExact", IntOp::ToFloats, {0, -1, 16777216, -8388607}, {}},
    {"ToFloatsRoundsToNearestEven", IntOp::ToFloats, {16777217, -16777217, 33554435, 16777219}, {}},
    {"ToFloatsExtremes", IntOp::ToFloats, {kIntMax, kIntMin, kIntMax - 64, kIntMin + 1}, {}},
    {"AddWraps", IntOp::Add, {kIntMax, -1, 5, kIntMin}, {1, 1, -7, -1}},
    {"SubtractWraps", IntOp::Subtract, {kIntMin, 0, 5, kIntMax}, {1, 1, 7, -1}},
    {"AndMasksNegativeIndices", IntOp::And, {-1, -5, 4100, kIntMin}, {1023, 15, 4095, 4095}},
    {"Splat", IntOp::Splat, {-7, 1, 2, 3}, {}},
};

class FourLanesFloatOps : public ::testing::TestWithParam<FloatCase> {};
class FourLanesIntOps : public ::testing::TestWithParam<IntCase> {};

TEST_P(FourLanesFloatOps, EveryBackendMatchesOneLaneArithmetic)
{
    expectEveryBackendMatches(GetParam(), &Backend::runFloats);
}

TEST_P(FourLanesIntOps, EveryBackendMatchesOneLaneArithmetic)
{
    expectEveryBackendMatches(GetParam(), &Backend::runInts);
}

INSTANTIATE_TEST_SUITE_P(Table, FourLanesFloatOps, ::testing::ValuesIn(kFloatCases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Table, FourLanesIntOps, ::testing::ValuesIn(kIntCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The engine compiles the fastest backend the target has, unless told to use plain lanes.
TEST(FourLanes, TheNativeBackendIsChosen)
{
#if defined(ONDREL_LANES_SSE2) && !defined(ONDREL_PLAIN_VECTORS)
    EXPECT_TRUE((std::is_same_v<dsp::FourFloats, dsp::sse2::FourFloats>));
#elif defined(ONDREL_LANES_NEON) && !defined(ONDREL_PLAIN_VECTORS)
    EXPECT_TRUE((std::is_same_v<dsp::FourFloats, dsp::neon::FourFloats>));
#else
    EXPECT_TRUE((std::is_same_v<dsp::FourFloats, dsp::plain::FourFloats>));
#endif
}

} // namespace
