// The channel pair: each operation of every backend against the one-channel C++ expression
// it stands for, lane by lane, bit for bit, over one table of inputs (the edge cases that
// decide whether two backends give the same bits: NaN and signed zeros in the operations
// that pick an operand, which pass the chosen operand's bits; rounding, infinities and
// zeros in the arithmetic). A result of arithmetic that is NaN only has to be a NaN: its
// payload is the instruction set's default, not ours. A new backend adds a lanes record
// and a row to backends(). Then, on the chosen backend, a block's frames as pairs and the
// pair sample-and-hold against two one-channel records.
//
// ondrel-plain-pair-tests builds this file again with ONDREL_PLAIN_VECTORS, so that the
// records' pair sections run on the plain lanes too.
#include "dsp/ChannelPair.h"
#include "dsp/ChannelPairPlain.h"
#include "dsp/SampleHold.h"
#include "support/LaneBits.h"
#if defined(ONDREL_LANES_SSE2)
#    include "dsp/ChannelPairSse2.h"
#elif defined(ONDREL_LANES_NEON)
#    include "dsp/ChannelPairNeon.h"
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
#include <utility>
#include <vector>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using testing_support::bitsOf;
using testing_support::floatOf;
using testing_support::kNegativePayloadNaN;
using testing_support::kPayloadNaN;
using testing_support::LaneResult;
using testing_support::laneMatches;

enum class PairOp {
    MakePair,          // a, lane by lane
    Splat,             // a[0] in both lanes
    Add,               // a + b
    Subtract,          // a - b
    Multiply,          // a * b
    Divide,            // a / b
    Absolute,          // std::fabs(a)
    GreaterOf,         // a > b ? a : b
    LesserOf,          // a < b ? a : b
    SelectLessOrEqual, // a <= b ? c : d
    Adjacent,          // a through storeAdjacent and loadAdjacent at a float's alignment
};

struct PairCase {
    const char* name;
    PairOp op;
    float a[2], b[2], c[2], d[2];
};

void PrintTo(const PairCase& inCase, std::ostream* os)
{
    *os << inCase.name;
}

LaneResult referenceLane(const PairCase& c, int v)
{
    const float a = c.a[v];
    const float b = c.b[v];
    switch (c.op) {
    case PairOp::MakePair: return {bitsOf(a), false};
    case PairOp::Splat: return {bitsOf(c.a[0]), false};
    case PairOp::Add: return {bitsOf(a + b), true};
    case PairOp::Subtract: return {bitsOf(a - b), true};
    case PairOp::Multiply: return {bitsOf(a * b), true};
    case PairOp::Divide: return {bitsOf(a / b), true};
    case PairOp::Absolute: return {bitsOf(std::fabs(a)), false};
    case PairOp::GreaterOf: return {bitsOf(a > b ? a : b), false};
    case PairOp::LesserOf: return {bitsOf(a < b ? a : b), false};
    case PairOp::SelectLessOrEqual: return {bitsOf(a <= b ? c.c[v] : c.d[v]), false};
    case PairOp::Adjacent: return {bitsOf(a), false};
    }
    return {0, false};
}

// What the tests need of a backend beyond the operations found through their arguments:
// the two that take plain floats.
struct PlainLanes {
    static dsp::plain::ChannelPair make(const float* in) { return dsp::plain::makePair(in[0], in[1]); }
    static dsp::plain::ChannelPair splat(float x) { return dsp::plain::splat(x); }
    static dsp::plain::ChannelPair loadAdjacent(const float* in) { return dsp::plain::loadAdjacent(in); }
};
#if defined(ONDREL_LANES_SSE2)
struct Sse2Lanes {
    static dsp::sse2::ChannelPair make(const float* in) { return dsp::sse2::makePair(in[0], in[1]); }
    static dsp::sse2::ChannelPair splat(float x) { return dsp::sse2::splat(x); }
    static dsp::sse2::ChannelPair loadAdjacent(const float* in) { return dsp::sse2::loadAdjacent(in); }
};
#elif defined(ONDREL_LANES_NEON)
struct NeonLanes {
    static dsp::neon::ChannelPair make(const float* in) { return dsp::neon::makePair(in[0], in[1]); }
    static dsp::neon::ChannelPair splat(float x) { return dsp::neon::splat(x); }
    static dsp::neon::ChannelPair loadAdjacent(const float* in) { return dsp::neon::loadAdjacent(in); }
};
#endif

struct Bits {
    uint32_t lane[2];
};

template <typename Pair> Bits bitsOfLanes(Pair p)
{
    return {{bitsOf(channel0(p)), bitsOf(channel1(p))}};
}

template <typename Lanes> Bits runLanes(const PairCase& c)
{
    const auto a = Lanes::make(c.a);
    const auto b = Lanes::make(c.b);
    const auto t = Lanes::make(c.c);
    const auto f = Lanes::make(c.d);
    switch (c.op) {
    case PairOp::MakePair: return bitsOfLanes(a);
    case PairOp::Splat: return bitsOfLanes(Lanes::splat(c.a[0]));
    case PairOp::Add: return bitsOfLanes(a + b);
    case PairOp::Subtract: return bitsOfLanes(a - b);
    case PairOp::Multiply: return bitsOfLanes(a * b);
    case PairOp::Divide: return bitsOfLanes(a / b);
    case PairOp::Absolute: return bitsOfLanes(absolute(a));
    case PairOp::GreaterOf: return bitsOfLanes(greaterOf(a, b));
    case PairOp::LesserOf: return bitsOfLanes(lesserOf(a, b));
    case PairOp::SelectLessOrEqual: return bitsOfLanes(select(lessOrEqual(a, b), t, f));
    case PairOp::Adjacent: {
        float at[3] = {9.0f, 9.0f, 9.0f};
        storeAdjacent(a, at + 1);
        return bitsOfLanes(Lanes::loadAdjacent(at + 1));
    }
    }
    return {};
}

struct Backend {
    const char* name;
    Bits (*run)(const PairCase&);
};

std::vector<Backend> backends()
{
    return {
        {"plain", &runLanes<PlainLanes>},
#if defined(ONDREL_LANES_SSE2)
        {"sse2", &runLanes<Sse2Lanes>},
#elif defined(ONDREL_LANES_NEON)
        {"neon", &runLanes<NeonLanes>},
#endif
    };
}

const PairCase kPairCases[] = {
    {"MakePairKeepsBits", PairOp::MakePair, {-0.0f, kNegativePayloadNaN}, {}, {}, {}},
    {"SplatKeepsBits", PairOp::Splat, {-0.0f, 1.0f}, {}, {}, {}},
    {"SplatNaN", PairOp::Splat, {kNegativePayloadNaN, 1.0f}, {}, {}, {}},
    {"AddRoundsOnce", PairOp::Add, {1.0f, 0.1f}, {1e-8f, 0.2f}, {}, {}},
    {"AddSignedZeros", PairOp::Add, {-0.0f, -0.0f}, {0.0f, -0.0f}, {}, {}},
    {"AddInfinitiesNaN", PairOp::Add, {kInf, kPayloadNaN}, {-kInf, 1.0f}, {}, {}},
    {"SubtractRoundsOnce", PairOp::Subtract, {0.3f, 16777216.0f}, {0.1f, -1.0f}, {}, {}},
    {"SubtractZerosInfinities", PairOp::Subtract, {-0.0f, 2.0f}, {0.0f, kInf}, {}, {}},
    {"MultiplyRoundsOnce", PairOp::Multiply, {0.1f, 16777215.0f}, {0.3f, 3.0f}, {}, {}},
    {"MultiplyZerosOverflow", PairOp::Multiply, {-3.0f, 1e30f}, {0.0f, 1e30f}, {}, {}},
    {"DivideRoundsOnce", PairOp::Divide, {1.0f, 2.0f}, {3.0f, 0.7f}, {}, {}},
    {"DivideByZeroAndInfinity", PairOp::Divide, {1.0f, -1.0f}, {-0.0f, kInf}, {}, {}},
    {"DivideZeroByZero", PairOp::Divide, {0.0f, 5.0f}, {0.0f, kPayloadNaN}, {}, {}},
    {"AbsoluteClearsTheSign", PairOp::Absolute, {-0.0f, -kInf}, {}, {}, {}},
    {"AbsoluteKeepsNaNPayload", PairOp::Absolute, {kNegativePayloadNaN, -1.5f}, {}, {}, {}},
    {"GreaterOfOrdinary", PairOp::GreaterOf, {1.0f, 2.0f}, {2.0f, 1.0f}, {}, {}},
    {"GreaterOfNaN", PairOp::GreaterOf, {kPayloadNaN, 1.0f}, {1.0f, kNegativePayloadNaN}, {}, {}},
    {"GreaterOfZeros", PairOp::GreaterOf, {-0.0f, 0.0f}, {0.0f, -0.0f}, {}, {}},
    {"LesserOfOrdinary", PairOp::LesserOf, {-kInf, 3.0f}, {0.0f, 3.0f}, {}, {}},
    {"LesserOfNaN", PairOp::LesserOf, {kPayloadNaN, 1.0f}, {1.0f, kNegativePayloadNaN}, {}, {}},
    {"LesserOfZeros", PairOp::LesserOf, {-0.0f, 0.0f}, {0.0f, -0.0f}, {}, {}},
    // lessOrEqual as the scalar comparison: below, equal (signed zeros too) and above, in
    // both orders; false where either is NaN.
    {"SelectLessOrEqualBelowAbove", PairOp::SelectLessOrEqual, {-1.0f, 1.0f}, {0.0f, 0.0f}, {5.0f, 6.0f},
     {7.0f, 8.0f}},
    {"SelectLessOrEqualAtEquality", PairOp::SelectLessOrEqual, {0.0f, -0.0f}, {0.0f, 0.0f}, {5.0f, 6.0f},
     {7.0f, 8.0f}},
    {"SelectLessOrEqualZerosReversed", PairOp::SelectLessOrEqual, {0.0f, 0.0f}, {-1.0f, -0.0f}, {5.0f, 6.0f},
     {7.0f, 8.0f}},
    {"SelectLessOrEqualNaNIsFalse", PairOp::SelectLessOrEqual, {kNaN, 0.0f}, {0.0f, kNaN}, {5.0f, 6.0f},
     {7.0f, 8.0f}},
    {"SelectKeepsEveryBitOfTheChosenOperand", PairOp::SelectLessOrEqual, {0.0f, 1.0f}, {0.0f, 0.0f},
     {-0.0f, kPayloadNaN}, {0.0f, -kNaN}},
    {"AdjacentKeepsBits", PairOp::Adjacent, {kNegativePayloadNaN, -0.0f}, {}, {}, {}},
    {"SelectKeepsEveryBitOfTheOtherOperand", PairOp::SelectLessOrEqual, {1.0f, 0.0f}, {0.0f, 0.0f},
     {-0.0f, kPayloadNaN}, {kNegativePayloadNaN, -0.0f}},
};

// The double-precision pair: widening, then each arithmetic operation, lane by lane
// against the one-channel double expression.
enum class DoubleOp {
    Widen,     // (double) a
    Make,      // x, lane by lane
    Splat,     // x[0] in both lanes
    Add,       // x + y
    Subtract,  // x - y
    Multiply,  // x * y
};
struct DoubleCase {
    const char* name;
    DoubleOp op;
    float a[2];
    double x[2], y[2];
};
void PrintTo(const DoubleCase& inCase, std::ostream* os)
{
    *os << inCase.name;
}

uint64_t bitsOfDouble(double x)
{
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    return bits;
}

// The reference lane, and whether only a NaN is asked for (arithmetic's payload is the
// instruction set's).
std::pair<uint64_t, bool> referenceDoubleLane(const DoubleCase& c, int v)
{
    const double x = c.x[v];
    const double y = c.y[v];
    switch (c.op) {
    case DoubleOp::Widen: return {bitsOfDouble(static_cast<double>(c.a[v])), std::isnan(c.a[v])};
    case DoubleOp::Make: return {bitsOfDouble(x), false};
    case DoubleOp::Splat: return {bitsOfDouble(c.x[0]), false};
    case DoubleOp::Add: return {bitsOfDouble(x + y), true};
    case DoubleOp::Subtract: return {bitsOfDouble(x - y), true};
    case DoubleOp::Multiply: return {bitsOfDouble(x * y), true};
    }
    return {0, false};
}

template <typename Pair, typename DoublePair, typename Make, typename MakeDouble, typename SplatDouble>
std::pair<double, double> runDoubleLanes(const DoubleCase& c, Make make, MakeDouble makeDouble, SplatDouble splatD)
{
    const Pair a = make(c.a[0], c.a[1]);
    const DoublePair x = makeDouble(c.x[0], c.x[1]);
    const DoublePair y = makeDouble(c.y[0], c.y[1]);
    DoublePair r = x;
    switch (c.op) {
    case DoubleOp::Widen: r = widen(a); break;
    case DoubleOp::Make: r = x; break;
    case DoubleOp::Splat: r = splatD(c.x[0]); break;
    case DoubleOp::Add: r = x + y; break;
    case DoubleOp::Subtract: r = x - y; break;
    case DoubleOp::Multiply: r = x * y; break;
    }
    return {channel0(r), channel1(r)};
}

std::vector<std::pair<const char*, std::pair<double, double> (*)(const DoubleCase&)>> doubleBackends()
{
    return {
        {"plain",
         [](const DoubleCase& c) {
             return runDoubleLanes<dsp::plain::ChannelPair, dsp::plain::DoublePair>(
                 c, dsp::plain::makePair, dsp::plain::makeDoublePair, dsp::plain::splatDouble);
         }},
#if defined(ONDREL_LANES_SSE2)
        {"sse2",
         [](const DoubleCase& c) {
             return runDoubleLanes<dsp::sse2::ChannelPair, dsp::sse2::DoublePair>(
                 c, dsp::sse2::makePair, dsp::sse2::makeDoublePair, dsp::sse2::splatDouble);
         }},
#elif defined(ONDREL_LANES_NEON)
        {"neon",
         [](const DoubleCase& c) {
             return runDoubleLanes<dsp::neon::ChannelPair, dsp::neon::DoublePair>(
                 c, dsp::neon::makePair, dsp::neon::makeDoublePair, dsp::neon::splatDouble);
         }},
#endif
    };
}

constexpr double kDoubleInf = std::numeric_limits<double>::infinity();
const DoubleCase kDoubleCases[] = {
    {"WidenIsExact", DoubleOp::Widen, {0.1f, -16777215.0f}, {}, {}},
    {"WidenZeroInfinity", DoubleOp::Widen, {-0.0f, -kInf}, {}, {}},
    {"WidenExtremes", DoubleOp::Widen, {1.5e-38f, -3.4e38f}, {}, {}},
    {"WidenNaN", DoubleOp::Widen, {kNaN, 1.0f}, {}, {}},
    {"MakeKeepsBits", DoubleOp::Make, {}, {-0.0, 0.1}, {}},
    {"SplatKeepsBits", DoubleOp::Splat, {}, {-0.0, 1.0}, {}},
    {"AddRoundsOnce", DoubleOp::Add, {}, {1.0, 0.1}, {1e-17, 0.2}},
    {"AddSignedZerosInfinities", DoubleOp::Add, {}, {-0.0, kDoubleInf}, {-0.0, -kDoubleInf}},
    {"SubtractRoundsOnce", DoubleOp::Subtract, {}, {0.3, 14400.000457763672}, {0.1, 14399.5}},
    {"SubtractZeros", DoubleOp::Subtract, {}, {-0.0, 2.0}, {0.0, kDoubleInf}},
    {"MultiplyRoundsOnce", DoubleOp::Multiply, {}, {0.1, 6.944203e-5}, {0.3, 48.000003814697266}},
    {"MultiplyZerosOverflow", DoubleOp::Multiply, {}, {-3.0, 1e300}, {0.0, 1e300}},
};

class DoublePairOps : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(DoublePairOps, EveryBackendMatchesOneChannelArithmetic)
{
    const DoubleCase& c = GetParam();
    for (const auto& backend : doubleBackends()) {
        const std::pair<double, double> got = backend.second(c);
        const double lanes[2] = {got.first, got.second};
        for (int v = 0; v < 2; ++v) {
            const std::pair<uint64_t, bool> want = referenceDoubleLane(c, v);
            double wanted;
            std::memcpy(&wanted, &want.first, sizeof(wanted));
            if (want.second && std::isnan(wanted))
                EXPECT_TRUE(std::isnan(lanes[v])) << backend.first << " lane " << v;
            else
                EXPECT_EQ(bitsOfDouble(lanes[v]), want.first) << backend.first << " lane " << v;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DoublePairOps, ::testing::ValuesIn(kDoubleCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ChannelPairOps : public ::testing::TestWithParam<PairCase> {};

TEST_P(ChannelPairOps, EveryBackendMatchesOneChannelArithmetic)
{
    const PairCase& c = GetParam();
    for (const Backend& backend : backends()) {
        const Bits got = backend.run(c);
        for (int v = 0; v < 2; ++v) {
            const LaneResult want = referenceLane(c, v);
            EXPECT_TRUE(laneMatches(want, got.lane[v])) << backend.name << " lane " << v;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ChannelPairOps, ::testing::ValuesIn(kPairCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The engine compiles the fastest backend the target has, unless told to use plain lanes.
TEST(ChannelPair, TheNativeBackendIsChosen)
{
#if defined(ONDREL_LANES_SSE2) && !defined(ONDREL_PLAIN_VECTORS)
    EXPECT_TRUE((std::is_same_v<dsp::ChannelPair, dsp::sse2::ChannelPair>));
#elif defined(ONDREL_LANES_NEON) && !defined(ONDREL_PLAIN_VECTORS)
    EXPECT_TRUE((std::is_same_v<dsp::ChannelPair, dsp::neon::ChannelPair>));
#else
    EXPECT_TRUE((std::is_same_v<dsp::ChannelPair, dsp::plain::ChannelPair>));
#endif
}

// A block through pair code: a stereo block loads and stores both channels; a mono block
// names channel 0 twice, so lane 1 repeats it, and storing writes channel 0 alone.
TEST(ChannelPair, BlocksOfOneOrTwoChannels)
{
    float left[2] = {0.25f, -0.5f};
    float right[2] = {1.5f, -0.0f};
    const float* const stereoIn[2] = {left, right};
    const dsp::ChannelPair frame1 = dsp::loadPair(stereoIn, 1);
    EXPECT_EQ(bitsOf(dsp::channel0(frame1)), bitsOf(-0.5f));
    EXPECT_EQ(bitsOf(dsp::channel1(frame1)), bitsOf(-0.0f));
    float* const stereoOut[2] = {left, right};
    dsp::storePair(dsp::makePair(3.0f, 4.0f), stereoOut, 0, 2);
    EXPECT_EQ(left[0], 3.0f);
    EXPECT_EQ(right[0], 4.0f);

    const float* const monoIn[2] = {left, left};
    const dsp::ChannelPair repeated = dsp::loadPair(monoIn, 1);
    EXPECT_EQ(dsp::channel0(repeated), -0.5f);
    EXPECT_EQ(dsp::channel1(repeated), -0.5f);
    float elsewhere[2] = {9.0f, 9.0f};
    float* const monoOut[2] = {left, elsewhere};
    dsp::storePair(dsp::makePair(5.0f, 6.0f), monoOut, 1, 1);
    EXPECT_EQ(left[1], 5.0f);
    EXPECT_EQ(elsewhere[1], 9.0f);
}

// Two records with their own periods and phases, stepped as one pair and one by one.
TEST(ChannelPair, SampleHoldPairMatchesTwoRecordsBitForBit)
{
    const float periods[2] = {1.6f, 2.3f};
    dsp::SampleHold single[2] = {{0.0f, 0.0f}, {0.7f, 0.9f}};
    const dsp::SampleHold start[2] = {single[0], single[1]};
    dsp::SampleHoldPair pair = dsp::loadSampleHoldPair(start[0], start[1]);
    const dsp::ChannelPair period = dsp::makePair(periods[0], periods[1]);
    for (int k = 0; k < 64; ++k) {
        const float x[2] = {0.01f * static_cast<float>(k), -0.03f * static_cast<float>(k)};
        const dsp::ChannelPair held = dsp::stepSampleHold(pair, dsp::makePair(x[0], x[1]), period);
        const float expected0 = dsp::stepSampleHold(single[0], x[0], periods[0]);
        const float expected1 = dsp::stepSampleHold(single[1], x[1], periods[1]);
        ASSERT_EQ(bitsOf(dsp::channel0(held)), bitsOf(expected0)) << "frame " << k;
        ASSERT_EQ(bitsOf(dsp::channel1(held)), bitsOf(expected1)) << "frame " << k;
        ASSERT_EQ(bitsOf(dsp::channel0(pair.phase)), bitsOf(single[0].phase)) << "frame " << k;
        ASSERT_EQ(bitsOf(dsp::channel1(pair.phase)), bitsOf(single[1].phase)) << "frame " << k;
    }
    // A NaN phase never takes again, in both forms.
    dsp::SampleHold stuck{0.5f, kNaN};
    dsp::SampleHoldPair stuckPair = dsp::loadSampleHoldPair(stuck, stuck);
    EXPECT_EQ(dsp::stepSampleHold(stuck, 0.25f, 1.0f), 0.5f);
    EXPECT_EQ(dsp::channel0(dsp::stepSampleHold(stuckPair, dsp::splat(0.25f), dsp::splat(1.0f))), 0.5f);

    dsp::SampleHold stored[2] = {{9.0f, 9.0f}, {9.0f, 9.0f}};
    dsp::storeSampleHoldPair(pair, 1, stored);
    EXPECT_EQ(bitsOf(stored[0].heldValue), bitsOf(single[0].heldValue));
    EXPECT_EQ(stored[1].heldValue, 9.0f); // a mono block leaves record 1 alone
    dsp::storeSampleHoldPair(pair, 2, stored);
    EXPECT_EQ(bitsOf(stored[1].heldValue), bitsOf(single[1].heldValue));
    EXPECT_EQ(bitsOf(stored[1].phase), bitsOf(single[1].phase));
}

} // namespace
