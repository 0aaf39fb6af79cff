/*
 * Checks what preparation leaves in the engine's state: exact coefficients and lengths at given
 * sample rates, and the same bytes again whatever ran before. A harness creates an engine at one
 * rate and exposes its live state block, so values are read straight from the records. The restore
 * tests run audio to disturb that state, then call setSampleRate or reset and compare byte copies.
 */
#include "support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace testing_support;

namespace {

// Copies the object representation, so a snapshot stays fixed while the live record changes.
// Comparison is stricter than by value: padding counts, and 0.0 differs from -0.0.
template <typename T>
std::vector<unsigned char> bytesOf(const T& inRecord)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&inRecord);
    return {p, p + sizeof(T)};
}

// The records whose preparation is complete; models that seed noise from the clock at
// reset cannot be compared byte for byte across engines.
std::vector<unsigned char> preparedRecords(ondrel::EngineState& s)
{
    std::vector<unsigned char> bytes;
    auto append = [&](const auto& record) {
        const auto b = bytesOf(record);
        bytes.insert(bytes.end(), b.begin(), b.end());
    };
    append(s.clean);
    append(s.digital);
    append(s.lofi);
    append(s.pitchShift);
    append(s.detune);
    return bytes;
}

void runSomeBlocks(EngineHarness& h)
{
    for (int block = 0; block < 8; ++block)
        for (int i = 0; i < ondrel::kNumColorStates; ++i) {
            // The target climbs from 100 in the first block to 310 in the eighth, so each control
            // call gets a new time to move towards.
            const auto times = constant(2, 32, 100.0f + 30.0f * block);
            const auto in = constant(2, 32, 0.3f);
            h.control(&IOndrelEngine::processCleanControl, times, false, i);
            h.audio(&IOndrelEngine::processCleanAudio, in, in, {0.5f, 0.2f}, {0.1f, 0.9f}, i);
            h.control(&IOndrelEngine::processDigitalControl, times, false, i);
            h.audio(&IOndrelEngine::processDigitalAudio, in, in, {0.5f, 0.2f}, {0.1f, 0.9f}, i);
            h.control(&IOndrelEngine::processLofiControl, times, false, i);
            h.audio(&IOndrelEngine::processLofiAudio, in, in, {0.5f, 0.2f}, {0.1f, 0.9f}, i);
        }
}

TEST(Preparation, SharedValuesAt48000)
{
    EngineHarness h(48000);
    auto& s = h.state();
    const double c300 = 1.0 - std::exp(-1.0 / (48000.0 * 0.3));
    // The checks below compare exactly, so each constant is computed in its field's precision:
    // double for 300 ms, float for 10 ms. The literal here is the next float above 0.01f.
    const float c10 = 1.0f - std::exp(-1.0f / (0.010000001f * 48000.0f));
    EXPECT_NEAR(c300, 6.9442e-5, 1e-9);
    EXPECT_NEAR(c10, 0.0020812f, 1e-7f);
    for (int i = 0; i < ondrel::kNumColorStates; ++i) {
        EXPECT_EQ(s.clean[i].delayControl.coefficient, c300);
        EXPECT_EQ(s.digital[i].delayControl.coefficient, c300);
        // A double field holding a float's value: 48.000003814697266 is the first float above 48,
        // widened.
        EXPECT_EQ(s.clean[i].delayControl.samplesPerMs, 48.000003814697266);
        EXPECT_EQ(s.digital[i].delayControl.samplesPerMs, 48.000003814697266);
        EXPECT_EQ(s.lofi[i].samplesPerMs, 48.000004f);
        EXPECT_EQ(s.lofi[i].delayAveragers[1].writeIndex, 24000);
    }
    for (int j = 0; j < ondrel::kNumAuxInstances; ++j) {
        EXPECT_EQ(s.pitchShift[j].coefficient10ms, c10);
        EXPECT_EQ(s.detune[j].coefficient10ms, c10);
        EXPECT_EQ(s.pitchShift[j].sampleRate, 48000.0f);
    }
}

TEST(Preparation, ShifterWindowLength)
{
    // The lengths fit 16.6 ms rounded down: 48000 * 0.0166 = 796.8 gives 796, and a rate of 1
    // gives 0.
    const std::pair<int, int> cases[] = {{48000, 796}, {44100, 732}, {192000, 3187}, {1, 0}};
    for (const auto& [fs, window] : cases) {
        EngineHarness h(fs);
        EXPECT_EQ(h.state().detune[0].preDelayLength, window) << fs;
        EXPECT_EQ(h.state().detune[1].preDelayLength, window) << fs;
    }
}

TEST(Preparation, PreparingAgainRestoresEveryPreparedValue)
{
    EngineHarness h(48000);
    const auto prepared = preparedRecords(h.state());
    runSomeBlocks(h);
    // Without this check the test would also pass if the blocks had changed nothing.
    EXPECT_NE(prepared, preparedRecords(h.state()));
    // The rate is the one already set, so an early return for an unchanged rate would fail the
    // test.
    h.engine().setSampleRate(48000);
    EXPECT_EQ(prepared, preparedRecords(h.state()));
}

TEST(Preparation, AnEarlierRateLeavesNoTrace)
{
    EngineHarness direct(96000);
    EngineHarness changed(44100);
    // Running at 44100 first fills the records with values that the change of rate must clear.
    runSomeBlocks(changed);
    changed.engine().setSampleRate(96000);
    EXPECT_EQ(preparedRecords(direct.state()), preparedRecords(changed.state()));
}

TEST(Preparation, ResetKeepsTheCleanAndDigitalPreparation)
{
    EngineHarness h(48000);
    runSomeBlocks(h);
    auto& s = h.state();
    // These copies are taken after the blocks, so reset must leave the ramps and feedback
    // smoothers as they stood, not return them to their freshly prepared values.
    const auto clean = bytesOf(s.clean[1].delayControl.samplesPerMs);
    const auto digitalRamps = bytesOf(s.digital[1].driveRamps);
    const auto feedback = bytesOf(s.digital[1].feedbackSmoothers);
    h.engine().reset();
    EXPECT_EQ(clean, bytesOf(s.clean[1].delayControl.samplesPerMs));
    EXPECT_EQ(s.clean[1].delayControl.coefficient, 1.0 - std::exp(-1.0 / (48000.0 * 0.3)));
    EXPECT_EQ(digitalRamps, bytesOf(s.digital[1].driveRamps));
    EXPECT_EQ(feedback, bytesOf(s.digital[1].feedbackSmoothers));
    // The delay-time smoothers snap again.
    EXPECT_TRUE(s.clean[1].delayControl.smoothers[0].snap);
    EXPECT_EQ(s.digital[1].delayControl.smoothers[1].state, 0.0);
}

} // namespace
