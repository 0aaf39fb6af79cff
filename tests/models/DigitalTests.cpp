#include "dsp/GainConversions.h"
#include "support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testing_support;

namespace {

constexpr AudioMethod kAudio = &IOndrelEngine::processDigitalAudio;

// The clipper's curve at drive 1, 0 dB, in double: (x^3 / 9 + 3x) / (x^2 + 3), limited to +-1.
double clipperCurve(double x)
{
    const double y = (x * x * x / 9.0 + 3.0 * x) / (x * x + 3.0);
    return std::fmax(-1.0, std::fmin(1.0, y));
}

double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

struct LevelCase {
    const char* name;
    float input, ret, feedback, drive;
    double expected;
};

class DigitalLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(DigitalLevels, FirstBlockAfterPreparation)
{
    const auto& c = GetParam();
    EngineHarness h(48000);
    const auto out = h.audio(kAudio, constant(1, 32, c.input), constant(1, 32, c.ret), {c.feedback}, {c.drive});
    for (float y : out[0])
        EXPECT_NEAR(y, c.expected, 2e-6 * std::fabs(c.expected)); // float arithmetic, a few ulps
}

INSTANTIATE_TEST_SUITE_P(
    Digital, DigitalLevels,
    ::testing::Values(
        // Small signals pass at unit gain: -10 dB in, the clipper's unit slope, +10 dB out.
        LevelCase{"SmallSignalDrive0", 0.1f, 0.0f, 0.0f, 0.0f,
                  clipperCurve(0.1 * dbToGain(-10.0)) * dbToGain(10.0)},
        // Drive 1 puts +27 dB into the clipper: its ceiling, then -27 dB.
        LevelCase{"CeilingAtDrive1", 0.5f, 0.0f, 0.0f, 1.0f, dbToGain(-27.0)},
        // 0.8 + 0.5 is not limited before the drive stage.
        LevelCase{"SumAboveOneAtDrive0", 0.8f, 0.5f, 1.0f, 0.0f,
                  clipperCurve(1.3 * dbToGain(-10.0)) * dbToGain(10.0)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Digital, ExpectedLevelsOfTheFirstBlock)
{
    EXPECT_NEAR(clipperCurve(0.1 * dbToGain(-10.0)) * dbToGain(10.0), 0.09997, 1e-5);
    EXPECT_NEAR(dbToGain(-27.0), 0.0447, 1e-4);
    EXPECT_NEAR(clipperCurve(1.3 * dbToGain(-10.0)) * dbToGain(10.0), 1.238, 1e-3);
}

TEST(Digital, DriveChangeGlidesAtOneDecibelPerFourMilliseconds)
{
    const int fs = 48000;
    EngineHarness h(fs);
    const auto silence = constant(1, 32, 0.0f);
    h.audio(kAudio, constant(1, 32, 0.01f), silence, {0.0f}, {0.0f});
    const auto& ramps = h.state().digital[0];
    const float makeUp = dsp::dbToGain(-27.0f); // the kernel's gains at drive 1: exact landing values
    const float target = 1.0f / makeUp;
    int blocks = 0;
    while (ramps.driveRamps[0].current != target && blocks < 1000) {
        h.audio(kAudio, constant(1, 32, 0.01f), silence, {0.0f}, {1.0f});
        ++blocks;
        // The two ramps move in opposite directions at the same rate: small signals keep their level.
        EXPECT_NEAR(ramps.driveRamps[0].current * ramps.makeUpRamps[0].current, 1.0, 1e-4);
    }
    // 37 dB at 1 dB per 4 ms is 148 ms: 7104 frames, the last of 222 blocks lands on the target.
    EXPECT_EQ(blocks, 222);
    EXPECT_EQ(ramps.makeUpRamps[0].current, makeUp);
}

TEST(Digital, ControlIsCleansControl)
{
    EngineHarness h(44100);
    const auto r = h.control(&IOndrelEngine::processDigitalControl, constant(2, 32, 100.0f));
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(r.samples[c][31], 4410.000228881836);
        EXPECT_EQ(r.modulations[c][31], 0.0);
    }
}

TEST(Digital, ResetSetsTheClipperUp)
{
    EngineHarness h(48000);
    const auto& clipper = h.state().digital[2].clipper;
    EXPECT_FLOAT_EQ(clipper.A, 1.0f / 9.0f);
    EXPECT_EQ(clipper.B, 3.0f);
    EXPECT_EQ(clipper.C, 3.0f);
    EXPECT_EQ(clipper.L, 1.0f);
}

} // namespace
