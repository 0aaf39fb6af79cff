// The delay-time record the smoothing models share: its kernel against the one-channel
// smoother, and per model what preparation and reset leave in it (the models whose reset
// also stops the smoothing say so in their headers).
#include "models/common/DelayTimeControl.h"
#include "support/EngineHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <string>

using namespace testing_support;

namespace {

using ondrel::DelayTimeControl;
using ondrel::EngineState;

// One row per model. The two flags are independent: Bbd loses both values in a reset, Tape and
// Echorec lose only the coefficient, Clean and Digital keep both.
struct ControlCase {
    const char* name;
    ControlMethod control;
    // Returns a reference into the engine's own state for the given colour state, so a record
    // fetched once also shows later changes. The lambdas in the table need their "-> auto&" for
    // this; plain deduction would return a copy and not match the pointer type.
    DelayTimeControl& (*record)(EngineState&, int);
    bool resetKeepsScale;       // samplesPerMs survives a reset without a new rate
    bool resetKeepsCoefficient; // the smoothing still moves after such a reset
};

const ControlCase kCases[] = {
    {"Clean", &IOndrelEngine::processCleanControl, [](EngineState& s, int i) -> auto& { return s.clean[i].delayControl; },
     true, true},
    {"Digital", &IOndrelEngine::processDigitalControl,
     [](EngineState& s, int i) -> auto& { return s.digital[i].delayControl; }, true, true},
    {"Bbd", &IOndrelEngine::processBbdControl, [](EngineState& s, int i) -> auto& { return s.bbd[i].delayControl; },
     false, false},
    {"Tape", &IOndrelEngine::processTapeControl, [](EngineState& s, int i) -> auto& { return s.tape[i].delayControl; },
     true, false},
    {"Echorec", &IOndrelEngine::processEchorecControl,
     [](EngineState& s, int i) -> auto& { return s.echorec[i].delayControl; }, true, false},
};

class DelayTimeControls : public ::testing::TestWithParam<ControlCase> {};

TEST_P(DelayTimeControls, PreparedForTheRateInEveryColourState)
{
    const ControlCase& c = GetParam();
    // No block runs before the checks, so the smoothers must still be waiting to snap.
    EngineHarness h(44100);
    for (int i = 0; i < ondrel::kNumColorStates; ++i) {
        const DelayTimeControl& r = c.record(h.state(), i);
        // Exact equality is fair here and below, because the expected values come from the same
        // helpers at the same float rate.
        EXPECT_EQ(r.samplesPerMs, ondrel::samplesPerMillisecond(44100.0f)) << i;
        EXPECT_EQ(r.coefficient, ondrel::onePoleCoefficient(44100.0f, ondrel::kDelayTimeConstantSeconds)) << i;
        for (const auto& smoother : r.smoothers)
            EXPECT_TRUE(smoother.snap) << i;
    }
}

TEST_P(DelayTimeControls, ResetSnapsTheSmoothersAndKeepsWhatTheModelSays)
{
    const ControlCase& c = GetParam();
    EngineHarness h(48000);
    // One block in colour state 2 clears the snap flags, which gives the reset something to
    // restore.
    h.control(c.control, constant(2, 32, 100.0f), false, 2);
    const DelayTimeControl& r = c.record(h.state(), 2);
    // Without this guard the snap checks below would pass even if reset() did nothing.
    ASSERT_FALSE(r.smoothers[0].snap);
    h.engine().reset();
    for (const auto& smoother : r.smoothers) {
        EXPECT_TRUE(smoother.snap);
        EXPECT_EQ(smoother.state, 0.0);
    }
    // Compared with the helper and not with 48, since the single-precision product gives
    // 48.0000038.
    EXPECT_EQ(r.samplesPerMs, c.resetKeepsScale ? ondrel::samplesPerMillisecond(48000.0f) : 0.0);
    // The literal 0.3 pins the time constant, about 6.9442e-5 per sample at 48 kHz, whereas the
    // preparation test above follows the named constant. A coefficient of 0 holds the smoothing at
    // its first target.
    EXPECT_EQ(r.coefficient, c.resetKeepsCoefficient ? ondrel::onePoleCoefficient(48000.0f, 0.3) : 0.0);
}

// The row's name becomes the test's suffix, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Models, DelayTimeControls, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One coefficient for both channels: the shared kernel gives, channel by channel, what
// the one-channel smoother gives, and zero modulations.
TEST(DelayTimeControl, BothChannelsAsTheOneChannelSmoother)
{
    DelayTimeControl control{};
    ondrel::resetDelayTimeControl(control);
    ondrel::prepareDelayTimeControl(control, 48000.0f);
    // The references carry only their own state; scale and coefficient are passed in from the
    // record, so both sides use the same numbers.
    ondrel::DelayTimeSmoother reference[2];
    for (auto& smoother : reference)
        ondrel::reset(smoother);

    // Block 0 starts from the snap, block 1 continues from the carried state, and block 2 sets the
    // reset flag.
    for (int block = 0; block < 3; ++block) {
        // The seeds differ between the channels in every block, so swapped channels would not
        // compare equal.
        const std::vector<float> times[2] = {uniformNoise(32, 11 + block, 500.0f), uniformNoise(32, 29 + block, 500.0f)};
        const float* in[2] = {times[0].data(), times[1].data()};
        double samples[2][32], modulations[2][32], expected[2][32];
        // Filled with 1 so that the zeros checked later must have been written by the kernel.
        for (auto& row : modulations)
            for (double& m : row)
                m = 1.0;
        double* out[2] = {samples[0], samples[1]};
        double* mod[2] = {modulations[0], modulations[1]};
        ondrel::processDelayTimeControl(in, out, mod, block == 2, 2, 32, control);
        for (int ch = 0; ch < 2; ++ch) {
            ondrel::processDelayTimeSmoother(in[ch], expected[ch], 32, reference[ch], control.samplesPerMs,
                                             control.coefficient, block == 2);
            for (int k = 0; k < 32; ++k) {
                EXPECT_EQ(samples[ch][k], expected[ch][k]) << block << ' ' << ch << ' ' << k;
                EXPECT_EQ(modulations[ch][k], 0.0);
            }
            // A wrong carried state might otherwise show only in the next block, and after the
            // last block not at all.
            EXPECT_EQ(control.smoothers[ch].state, reference[ch].state);
        }
    }
}

// Every block length up to the largest, with and without a modulation array: the two-channel
// kernel's four-frame steps and its frames after them give, channel by channel and bit for
// bit, what the one-channel smoother gives, over blocks that follow one another.
TEST(DelayTimeControl, EveryBlockLengthAsTheOneChannelSmoother)
{
    // Lengths 1 to 3 have no four-frame step, 7 has one and three frames left over, 32 has eight
    // and none left.
    for (bool withModulations : {true, false})
        for (int n = 1; n <= 32; ++n) {
            // Fresh smoothers for each length, kept across its four blocks, so a mismatch belongs
            // to the length it is reported for.
            ondrel::DelayTimeSmoother pair[2], reference[2];
            for (int ch = 0; ch < 2; ++ch) {
                ondrel::reset(pair[ch]);
                ondrel::reset(reference[ch]);
            }
            const double spm = ondrel::samplesPerMillisecond(44100.0f);
            const double coefficient = ondrel::onePoleCoefficient(44100.0f, ondrel::kDelayTimeConstantSeconds);
            for (int block = 0; block < 4; ++block) {
                const std::vector<float> times[2] = {uniformNoise(n, 3 + 7 * block + n, 900.0f),
                                                     uniformNoise(n, 5 + 11 * block + n, 20.0f)};
                const float* in[2] = {times[0].data(), times[1].data()};
                // Always 32 long, whatever n is, so that the part beyond n can be checked for
                // stray writes.
                double samples[2][32], modulations[2][32], expected[2][32];
                for (auto& row : modulations)
                    for (double& m : row)
                        m = 1.0;
                double* out[2] = {samples[0], samples[1]};
                double* mod[2] = {modulations[0], modulations[1]};
                const bool resetFlag = block == 3;
                ondrel::processDelayTimeSmoothers(in, out, n, 2, pair, spm, coefficient, resetFlag,
                                                  withModulations ? mod : nullptr);
                for (int ch = 0; ch < 2; ++ch) {
                    ondrel::processDelayTimeSmoother(in[ch], expected[ch], n, reference[ch], spm, coefficient,
                                                     resetFlag);
                    // Runs past n for the modulations only. Samples and expected values beyond n
                    // are uninitialised and must not be read.
                    for (int k = 0; k < 32; ++k) {
                        if (k < n) {
                            EXPECT_EQ(samples[ch][k], expected[ch][k]) << n << ' ' << block << ' ' << ch << ' ' << k;
                        }
                        // With n = 5 and an array passed, entries 0 to 4 are 0 and 5 to 31 keep
                        // their 1; with a null array all 32 keep it.
                        EXPECT_EQ(modulations[ch][k], withModulations && k < n ? 0.0 : 1.0) << n << ' ' << k;
                    }
                    EXPECT_EQ(pair[ch].state, reference[ch].state) << n << ' ' << block << ' ' << ch;
                    EXPECT_EQ(pair[ch].snap, reference[ch].snap) << n << ' ' << block << ' ' << ch;
                }
            }
        }
}

} // namespace
