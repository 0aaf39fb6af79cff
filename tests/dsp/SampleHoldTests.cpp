// The fractional-period zero-order hold.
#include "dsp/SampleHold.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Frames on which a new input value is taken, for a ramp input 0, 1, 2, ...
std::vector<int> takenFrames(float period, int frames)
{
    std::vector<float> in(static_cast<size_t>(frames)), out(static_cast<size_t>(frames));
    for (int k = 0; k < frames; ++k)
        in[static_cast<size_t>(k)] = static_cast<float>(k);
    dsp::SampleHold hold{};
    reset(hold);
    dsp::processSampleHold(in.data(), out.data(), frames, hold, period);
    std::vector<int> taken;
    // The ramp gives each frame its own value, exact in float up to 48000, so an output equal to
    // the frame number means a take. Frame 0 reads 0 from the input or from the reset record
    // alike; ResetTakesTheNextSample tells the two apart with 0.25.
    for (int k = 0; k < frames; ++k)
        if (out[static_cast<size_t>(k)] == static_cast<float>(k))
            taken.push_back(k);
        else
            EXPECT_EQ(out[static_cast<size_t>(k)], out[static_cast<size_t>(k - 1)]) << "frame " << k << " holds";
    return taken;
}

TEST(SampleHold, PeriodOneOrLessPassesEverySample)
{
    for (float period : {1.0f, 0.75f, 0.5f}) {
        const std::vector<int> taken = takenFrames(period, 16);
        EXPECT_EQ(taken.size(), 16u) << "period " << period;
    }
}

TEST(SampleHold, PeriodTwoTakesEveryOtherFrame)
{
    EXPECT_EQ(takenFrames(2.0f, 8), (std::vector<int>{0, 2, 4, 6}));
}

TEST(SampleHold, FractionalPeriodOfAThirtyKilohertzClockAt48k)
{
    const float period = 48000.0f * 0.5f / 15000.0f; // 1.6 samples
    // Take j falls on the first whole frame at or after 1.6 j: 0, 1.6, 3.2, 4.8 and 6.4 give 0, 2,
    // 4, 5 and 7.
    EXPECT_EQ(takenFrames(period, 8), (std::vector<int>{0, 2, 4, 5, 7}));
    // 30000 takes per second on average.
    EXPECT_NEAR(static_cast<double>(takenFrames(period, 48000).size()), 30000.0, 1.0);
}

TEST(SampleHold, ResetTakesTheNextSample)
{
    dsp::SampleHold hold{0.5f, 3.0f};
    reset(hold);
    EXPECT_EQ(hold.heldValue, 0.0f);
    EXPECT_EQ(hold.phase, 0.0f);
    const float in = 0.25f;
    float out = 0.0f;
    dsp::processSampleHold(&in, &out, 1, hold, 4.0f);
    EXPECT_EQ(out, 0.25f);
    // The take adds the period and the frame itself uses up one: 0 + 4 - 1 = 3, so three frames of
    // holding remain.
    EXPECT_EQ(hold.phase, 3.0f);
}

} // namespace
