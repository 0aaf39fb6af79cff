/*
 * Checks the lo-fi delay model through the engine interface, and also calls its hold-factor
 * function and reads its stored state after a reset. Control calls turn delay times in ms into
 * positions in samples; audio calls mix input and returned signal, hold samples and limit the sum.
 * Ramps and holds carry over from call to call, so the tests that process blocks start with a
 * fresh harness.
 */
#include "models/lofi/Lofi.h"
#include "support/EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace testing_support;

namespace {

constexpr ControlMethod kControl = &IOndrelEngine::processLofiControl;
constexpr AudioMethod kAudio = &IOndrelEngine::processLofiAudio;

TEST(LofiControl, DelayStepGlidesInAStraightLineOverHalfASecond)
{
    const int fs = 48000;
    const int window = 24000;
    EngineHarness h(fs);
    // Multiplied in float before widening, because the expected positions carry that rounding:
    // 0.001f * 48000 gives about 48.0000038, so 100 ms is 4800.00038 samples, too far from 4800
    // for the 1e-7 tolerance.
    const double scale = static_cast<double>(0.001f * fs);
    h.control(kControl, constant(1, 32, 100.0f)); // snapped at 100 ms
    std::vector<double> out;
    while (static_cast<int>(out.size()) < window + 64) {
        const auto r = h.control(kControl, constant(1, 32, 200.0f));
        out.insert(out.end(), r.samples[0].begin(), r.samples[0].end());
    }
    // About 100 * 48 / 24000 = 0.2 samples per frame.
    const double step = 100.0 * scale / window;
    EXPECT_NEAR(out[0], 100.0 * scale + step, 1e-7);
    for (int k = 1; k < window; ++k)
        ASSERT_NEAR(out[k] - out[k - 1], step, 1e-9) << k;
    // The first ramp frame has already moved one step, so the target is reached at index window -
    // 1 and must then hold.
    for (int k = window - 1; k < window + 64; ++k)
        ASSERT_NEAR(out[k], 200.0 * scale, 1e-7) << k;
}

TEST(LofiControl, ResetSmoothingStartsAtTheFirstValue)
{
    EngineHarness h(48000);
    h.control(kControl, constant(2, 32, 100.0f));
    h.control(kControl, constant(2, 32, 300.0f));
    // The previous block left a ramp barely begun, near 4813 samples; without the restart this
    // block would go on from there.
    const auto r = h.control(kControl, constant(2, 32, 250.0f), true);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 32; ++k) {
            EXPECT_NEAR(r.samples[c][k], 12000.000953674316, 1e-8);
            EXPECT_EQ(r.modulations[c][k], 0.0);
        }
}

struct HoldCase {
    float drive;
    float factor;
};

TEST(Lofi, HoldFactorTable)
{
    // Table points at drive 0, 0.5 and 1, midpoints between them (0.75 gives (1.07 + 1.5) / 2 =
    // 1.285), and drives outside 0..1, which clamp to the ends.
    const HoldCase cases[] = {{0.0f, 1.0f},  {0.25f, 1.035f}, {0.5f, 1.07f}, {1.0f, 1.5f},
                              {-2.0f, 1.0f}, {3.0f, 1.5f},    {0.75f, 1.285f}};
    for (const auto& c : cases)
        EXPECT_NEAR(ondrel::lofiHoldFactor(c.drive), c.factor, 1e-6) << c.drive;
    // A NaN drive must never index the table.
    EXPECT_EQ(ondrel::lofiHoldFactor(std::numeric_limits<float>::quiet_NaN()), 1.0f);
}

// Counts how often the output changes value over inFrames frames of a small sawtooth that
// changes every sample.
int countTakes(EngineHarness& h, float inDrive, int inFrames)
{
    int takes = 0;
    // Outside the sawtooth's range, so the first output counts as a take.
    float previous = -1.0f;
    for (int start = 0; start < inFrames; start += 32) {
        const int n = std::min(32, inFrames - start);
        std::vector<float> saw(n);
        for (int k = 0; k < n; ++k)
            saw[k] = 1e-5f * static_cast<float>((start + k) % 1000 + 1);
        const auto out = h.audio(kAudio, {saw}, constant(1, n, 0.0f), {0.0f}, {inDrive});
        for (float y : out[0]) {
            takes += y != previous;
            previous = y;
        }
    }
    return takes;
}

TEST(Lofi, HoldPeriodFollowsTheDriveWhateverTheRate)
{
    {
        EngineHarness h(44100); // drive 0: period 1, every sample passes
        EXPECT_EQ(countTakes(h, 0.0f, 44100), 44100);
    }
    {
        EngineHarness h(48000); // drive 1: period 1.5 x 48000 / 44100 = 1.632653: 29400 takes a second
        // One take of slack for where the fractional period falls at the ends of the run.
        EXPECT_NEAR(countTakes(h, 1.0f, 48000), 29400, 1);
    }
}

TEST(Lofi, SignalsBelowTheKneePassUnchangedAtDriveZero)
{
    // At this rate and drive 0 the hold period is exactly 1; at 48000 Hz it would be 1.088 and
    // some samples would repeat.
    const int fs = 44100;
    EngineHarness h(fs);
    for (int block = 0; block < 20; ++block) {
        std::vector<float> sine(32);
        for (int k = 0; k < 32; ++k)
            sine[k] = 0.5f * std::sin(0.05f * static_cast<float>(block * 32 + k));
        const auto out = h.audio(kAudio, {sine}, constant(1, 32, 0.0f), {0.0f}, {0.0f});
        for (int k = 0; k < 32; ++k)
            ASSERT_NEAR(out[0][k], sine[k], 1e-6f) << block << " " << k; // -10 dB, +10 dB: float rounding only
    }
}

TEST(Lofi, SumIsLimitedAtOneBehindTheDriveGain)
{
    EngineHarness h(44100);
    // 5.0 at drive 0: 1.58 after -10 dB, above the knee's end (1.15), so 1.0, then +10 dB.
    const auto out = h.audio(kAudio, constant(1, 32, 4.0f), constant(1, 32, 1.0f), {1.0f}, {0.0f});
    for (float y : out[0])
        EXPECT_NEAR(y, std::pow(10.0, 0.5), 1e-5);
}

TEST(Lofi, ResetSetsTheLimiterAndClearsTheHolds)
{
    EngineHarness h(48000);
    h.audio(kAudio, constant(2, 32, 0.3f), constant(2, 32, 0.0f), {0.0f, 0.0f}, {1.0f, 1.0f});
    h.engine().reset();
    const auto& s = h.state().lofi[0];
    EXPECT_EQ(s.holds[0].heldValue, 0.0f);
    EXPECT_EQ(s.holds[1].phase, 0.0f);
    EXPECT_NEAR(s.limiter.kneeStart, 0.85f, 1e-6);
    EXPECT_NEAR(s.limiter.kneeEnd, 1.15f, 1e-6);
    EXPECT_NEAR(s.limiter.k2, -1.666667f, 1e-5);
    EXPECT_NEAR(s.limiter.k1, 3.833333f, 1e-5);
    EXPECT_NEAR(s.limiter.k0, -1.204167f, 1e-5);
}

} // namespace
