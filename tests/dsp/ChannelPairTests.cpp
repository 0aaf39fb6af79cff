// The channel-pair type's compare and select, and the pair sample-and-hold against two
// one-channel records. Built twice: with the vector lanes of the target and with the plain
// lanes (ONDREL_PLAIN_VECTORS), which must give the same bits.
#include "dsp/ChannelPair.h"
#include "dsp/SampleHold.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#if defined(ONDREL_PLAIN_VECTORS) && defined(ONDREL_CHANNEL_PAIR_SSE2)
#    error "ONDREL_PLAIN_VECTORS must select the plain lanes"
#endif

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

uint32_t bitsOf(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

TEST(ChannelPair, LessOrEqualIsFalseForNaNAsTheScalarComparison)
{
    struct Case {
        float a, b;
    };
    const Case cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {-0.0f, 0.0f}, {1.0f, 0.0f}, {kNaN, 0.0f}, {0.0f, kNaN}};
    const dsp::ChannelPair ifTrue = dsp::splat(1.0f);
    const dsp::ChannelPair ifFalse = dsp::splat(2.0f);
    for (const Case& c : cases) {
        // Lane 0 carries the case, lane 1 the opposite order.
        const dsp::PairMask mask = dsp::lessOrEqual(dsp::makePair(c.a, c.b), dsp::makePair(c.b, c.a));
        const dsp::ChannelPair chosen = dsp::select(mask, ifTrue, ifFalse);
        EXPECT_EQ(dsp::channel0(chosen), c.a <= c.b ? 1.0f : 2.0f) << c.a << " <= " << c.b;
        EXPECT_EQ(dsp::channel1(chosen), c.b <= c.a ? 1.0f : 2.0f) << c.b << " <= " << c.a;
    }
}

TEST(ChannelPair, SelectKeepsEveryBitOfTheChosenOperand)
{
    const dsp::ChannelPair a = dsp::makePair(-0.0f, kNaN);
    const dsp::ChannelPair b = dsp::makePair(0.0f, -kNaN);
    const dsp::PairMask lane0 = dsp::lessOrEqual(dsp::makePair(0.0f, 1.0f), dsp::splat(0.0f));
    const dsp::ChannelPair chosen = dsp::select(lane0, a, b);
    EXPECT_EQ(bitsOf(dsp::channel0(chosen)), bitsOf(-0.0f));
    EXPECT_EQ(bitsOf(dsp::channel1(chosen)), bitsOf(-kNaN));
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
