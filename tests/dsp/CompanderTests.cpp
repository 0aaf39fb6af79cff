// The compander's floor and its two treatments of a NaN magnitude, side by side: the BBD
// model lets a NaN through into its envelopes, the chorus and the flanger replace it by
// the floor. Both agree on every other magnitude.
#include "dsp/Compander.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using dsp::CompanderNan;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

TEST(Compander, FloorIsMinusSixtyDecibels)
{
    EXPECT_NEAR(dsp::kCompanderFloor, 0.001f, 1e-9f);
}

struct LevelCase {
    const char* name;
    float magnitude;
    float passes;       // what CompanderNan::passes takes in
    float becomesFloor; // what CompanderNan::becomesFloor takes in
};

TEST(Compander, LevelChoicesDifferOnlyOnNaN)
{
    const float floor = dsp::kCompanderFloor;
    const LevelCase cases[] = {
        {"zero", 0.0f, floor, floor},
        {"below the floor", 0.0001f, floor, floor},
        {"at the floor", floor, floor, floor},
        {"above the floor", 0.5f, 0.5f, 0.5f},
        {"infinite", kInfinity, kInfinity, kInfinity},
        {"NaN", kNaN, kNaN, floor},
    };
    const dsp::ChannelPair floorPair = dsp::splat(floor);
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(sameBits(dsp::companderLevel<CompanderNan::passes>(c.magnitude, floor), c.passes));
        EXPECT_TRUE(sameBits(dsp::companderLevel<CompanderNan::becomesFloor>(c.magnitude, floor), c.becomesFloor));
        // Per lane the same, with the other lane at an ordinary level.
        const dsp::ChannelPair magnitudes = dsp::makePair(c.magnitude, 0.25f);
        const dsp::ChannelPair passes = dsp::companderLevel<CompanderNan::passes>(magnitudes, floorPair);
        const dsp::ChannelPair floored = dsp::companderLevel<CompanderNan::becomesFloor>(magnitudes, floorPair);
        EXPECT_TRUE(sameBits(dsp::channel0(passes), c.passes));
        EXPECT_TRUE(sameBits(dsp::channel0(floored), c.becomesFloor));
        EXPECT_EQ(dsp::channel1(passes), 0.25f);
        EXPECT_EQ(dsp::channel1(floored), 0.25f);
    }
}

// One NaN sample through each follower: the sample stays NaN either way; what differs is
// whether the follower's envelope (and with it every later sample) is lost.
template <CompanderNan kNan> void runNaNThroughFollowers(bool inEnvelopeLost)
{
    const dsp::ChannelPair floor = dsp::splat(dsp::kCompanderFloor);
    dsp::FollowerPair compressor{dsp::splat(0.01f), dsp::splat(0.2f)};
    dsp::FollowerPair expander{dsp::splat(0.01f), dsp::splat(0.2f)};
    dsp::ChannelPair gain = dsp::splat(5.0f);
    const dsp::ChannelPair x = dsp::makePair(kNaN, 0.1f);

    const dsp::ChannelPair compressed = dsp::stepCompressor<kNan>(x, floor, compressor, gain);
    const dsp::ChannelPair expanded = dsp::stepExpander<kNan>(x, floor, expander);
    EXPECT_TRUE(std::isnan(dsp::channel0(compressed)));
    EXPECT_TRUE(std::isnan(dsp::channel0(expanded)));
    EXPECT_EQ(std::isnan(dsp::channel0(compressor.envelope)), inEnvelopeLost);
    EXPECT_EQ(std::isnan(dsp::channel0(gain)), inEnvelopeLost);
    EXPECT_EQ(std::isnan(dsp::channel0(expander.envelope)), inEnvelopeLost);
    if (!inEnvelopeLost) {
        // The floor taken in: 0.2 + (0.001 - 0.2) 0.01
        const float expected = 0.2f + (dsp::kCompanderFloor - 0.2f) * 0.01f;
        EXPECT_EQ(dsp::channel0(compressor.envelope), expected);
        EXPECT_EQ(dsp::channel0(expander.envelope), expected);
    }
    // The other lane is untouched by the NaN.
    EXPECT_EQ(dsp::channel1(compressed), 0.5f);
    EXPECT_TRUE(std::isfinite(dsp::channel1(gain)));
    EXPECT_TRUE(std::isfinite(dsp::channel1(expanded)));
}

TEST(Compander, NaNPassesIntoTheEnvelopesOrBecomesTheFloor)
{
    {
        SCOPED_TRACE("passes");
        runNaNThroughFollowers<CompanderNan::passes>(true);
    }
    {
        SCOPED_TRACE("becomesFloor");
        runNaNThroughFollowers<CompanderNan::becomesFloor>(false);
    }
}

TEST(Compander, FollowerPairLoadsBothAndStoresTheChannelsRun)
{
    dsp::EnvelopeFollower followers[2] = {{0.1f, 0.3f}, {0.2f, 0.4f}};
    dsp::FollowerPair pair = dsp::loadFollowerPair(followers[0], followers[1]);
    EXPECT_EQ(dsp::channel0(pair.coefficient), 0.1f);
    EXPECT_EQ(dsp::channel1(pair.coefficient), 0.2f);
    pair.envelope = dsp::makePair(0.5f, 0.6f);
    dsp::storeFollowerPair(pair, 1, followers);
    EXPECT_EQ(followers[0].envelope, 0.5f);
    EXPECT_EQ(followers[1].envelope, 0.4f); // a mono block leaves channel 1 alone
    dsp::storeFollowerPair(pair, 2, followers);
    EXPECT_EQ(followers[1].envelope, 0.6f);
    EXPECT_EQ(followers[1].coefficient, 0.2f);
    dsp::reset(followers[0]);
    EXPECT_EQ(followers[0].coefficient, 0.0f);
    EXPECT_EQ(followers[0].envelope, 0.0f);
}

} // namespace
