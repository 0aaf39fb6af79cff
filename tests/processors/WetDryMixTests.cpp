#include "processors/WetDryMix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using ondrel::MixGain;
using ondrel::MixGainBlock;
using ondrel::MixTargets;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct TargetCase {
    const char* name;
    float amount;
    float scale;
    float dry; // expected sqrt(1 - x)
    float wet; // expected sqrt(x) x scale
};

// Equal power: dry^2 + wet^2 = 1 for scale 1; amounts outside 0..1 are limited to it.
const TargetCase kTargets[] = {
    {"Dry", 0.0f, 1.0f, 1.0f, 0.0f},
    {"Quarter", 0.25f, 1.0f, 0.8660254f, 0.5f},
    {"Half", 0.5f, 1.0f, 0.70710677f, 0.70710677f},
    {"Wet", 1.0f, 1.0f, 0.0f, 1.0f},
    {"ScaledWet", 0.25f, 0.57735026f, 0.8660254f, 0.28867513f},
    {"NaN", kNaN, 1.0f, 1.0f, 0.0f},
    {"MinusInfinity", -kInf, 1.0f, 1.0f, 0.0f},
    {"PlusInfinity", kInf, 1.0f, 0.0f, 1.0f},
    {"AboveOne", 2.0f, 1.0f, 0.0f, 1.0f},
    {"Negative", -0.5f, 1.0f, 1.0f, 0.0f},
};

class MixTargetTable : public ::testing::TestWithParam<TargetCase> {};

TEST_P(MixTargetTable, EqualPowerTargets)
{
    const TargetCase& c = GetParam();
    const MixTargets t = ondrel::mixTargets(c.amount, c.scale);
    EXPECT_NEAR(t.dry, c.dry, 1e-7f); // about one ulp of 1
    EXPECT_NEAR(t.wet, c.wet, 1e-7f);
}

INSTANTIATE_TEST_SUITE_P(WetDryMix, MixTargetTable, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WetDryMix, SnapThenOnePoleGlidePerFrame)
{
    MixGain dry, wet;
    ondrel::resetMixGains(dry, wet);
    EXPECT_TRUE(dry.snap && wet.snap);
    EXPECT_EQ(dry.value, 0.0f);

    const float c = 0.1f;
    MixGainBlock block;
    ondrel::glideMixGains(dry, wet, {0.6f, 0.8f}, c, 32, block);
    EXPECT_FALSE(dry.snap || wet.snap);
    // Snapped to the targets before the first frame, so each frame stays there.
    for (int k = 0; k < 32; ++k) {
        EXPECT_NEAR(block.dry[k], 0.6f, 2e-7f);
        EXPECT_NEAR(block.wet[k], 0.8f, 2e-7f);
    }
    EXPECT_EQ(wet.value, block.wet[31]);

    // A new target: value (1 - c) + target c per frame, so after k frames the distance is
    // (1 - c)^k of the step.
    ondrel::glideMixGains(dry, wet, {1.0f, 0.0f}, c, 20, block);
    for (int k = 0; k < 20; ++k)
        EXPECT_NEAR(block.wet[k], 0.8 * std::pow(0.9, k + 1), 1e-6) << k;
    EXPECT_EQ(wet.value, block.wet[19]);

    // A block of zero frames leaves a settled value where it was.
    const MixGain before = wet;
    ondrel::glideMixGains(dry, wet, {0.0f, 1.0f}, c, 0, block);
    EXPECT_EQ(wet.value, before.value);
}

TEST(WetDryMix, BypassOnlyWhenDisabledAndWithinTheThreshold)
{
    const MixTargets off = ondrel::mixTargets(0.0f);
    MixGain wet{0.0f, true};
    EXPECT_TRUE(ondrel::mixAllowsBypass(false, wet, off));
    EXPECT_FALSE(ondrel::mixAllowsBypass(true, wet, off)); // enabled never bypasses
    wet.value = 9.99e-5f;
    EXPECT_TRUE(ondrel::mixAllowsBypass(false, wet, off));
    wet.value = 0.0001f; // not strictly below
    EXPECT_FALSE(ondrel::mixAllowsBypass(false, wet, off));
    wet.value = -9.99e-5f;
    EXPECT_TRUE(ondrel::mixAllowsBypass(false, wet, off));

    MixGain dry{0.3f, true};
    ondrel::settleMixGains(dry, wet, off);
    EXPECT_EQ(dry.value, 1.0f);
    EXPECT_EQ(wet.value, 0.0f);
    EXPECT_FALSE(dry.snap || wet.snap);
}

// A glide said to hold keeps its bits through a block of steps; one said to move changes
// on its first step. Both steps, at targets reached, converged or far, zeros of either
// sign, and coefficients of 0, 1 and between.
TEST(WetDryMix, AGlideThatHoldsKeepsItsBitsThroughEveryStep)
{
    struct GlideCase {
        float value;
        float target;
        float coefficient;
        bool holds;
    };
    const GlideCase cases[] = {
        {0.5f, 0.5f, 0.0020812f, true},   {37.25f, 37.25f, 1.0f, true},   {0.0f, 0.0f, 0.5f, true},
        {-0.0f, 0.0f, 0.5f, false},       {1.0f, 2.0f, 0.0f, true},       {1.0f, 2.0f, 0.0020812f, false},
        {1.0f, 1.0000001f, 0.01f, true},  {1.0f, 1.0000002f, 0.5f, false}, {120.0f, -3.0f, 1e-9f, true},
        {0.8f, 0.0f, 0.0020812f, false},
    };
    for (const GlideCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.value << " toward " << c.target << " by " << c.coefficient);
        EXPECT_EQ(ondrel::glideHolds(c.value, c.target, c.coefficient), c.holds);
        float v = c.value;
        for (int k = 0; k < ondrel::kMaxBlockFrames; ++k)
            v += (c.target - v) * c.coefficient;
        EXPECT_EQ(ondrel::sameBits(v, c.value), c.holds);

        ondrel::GainGlide gain{c.value, 1.0f - c.coefficient, c.target * c.coefficient};
        const bool gainHolds = ondrel::gainGlideHolds(gain);
        const ondrel::GainGlide before = gain;
        ondrel::stepGainGlide(gain);
        EXPECT_EQ(ondrel::sameBits(gain.value, before.value), gainHolds);
        for (int k = 1; gainHolds && k < ondrel::kMaxBlockFrames; ++k)
            ASSERT_TRUE(ondrel::sameBits(ondrel::stepGainGlide(gain), before.value)) << k;
    }
}

} // namespace
