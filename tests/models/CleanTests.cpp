/*
 * Checks the clean model's control and audio processing through an engine harness built fresh in
 * each test. The control tests follow a delay time in milliseconds as it becomes a position in
 * samples: the first block starts on its target, later blocks glide. The audio tests check that
 * the output is the input plus feedback times the return, limited to plus or minus one. Because
 * the first block sets the smoothers' starting point, tests of a glide run one block before the
 * one they measure.
 */
#include "support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// Copies the whole object representation, so a comparison covers every field and tells 0.0 from
// -0.0.
template <typename T>
std::vector<unsigned char> bytesOf(const T& inRecord)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&inRecord);
    return {p, p + sizeof(T)};
}

constexpr ControlMethod kControl = &IOndrelEngine::processCleanControl;
constexpr AudioMethod kAudio = &IOndrelEngine::processCleanAudio;

TEST(CleanControl, SnappedBlockOutputsTheConvertedTarget)
{
    EngineHarness h(44100);
    const auto r = h.control(kControl, constant(2, 32, 100.0f));
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 32; ++k) {
            // The scale is rounded to float before it is widened, so the exact result is slightly
            // above 4410.
            EXPECT_EQ(r.samples[c][k], 4410.000228881836); // 100 x (double)(0.001f x 44100)
            EXPECT_EQ(r.modulations[c][k], 0.0);
        }
}

TEST(CleanControl, ApproachesANewTargetWithAThreeTenthsSecondTimeConstant)
{
    const int fs = 48000;
    EngineHarness h(fs);
    h.control(kControl, constant(1, 32, 100.0f));
    const double from = 100.0 * static_cast<double>(0.001f * fs);
    const double to = 200.0 * static_cast<double>(0.001f * fs);
    const double c = 1.0 - std::exp(-1.0 / (fs * 0.3));
    std::vector<double> outputs;
    // 48000 x 3 / 10 / 32 gives 450 blocks, or 14400 frames, so index 14399 below is the last
    // output.
    for (int block = 0; block < fs * 3 / 10 / 32; ++block) {
        const auto r = h.control(kControl, constant(1, 32, 200.0f));
        outputs.insert(outputs.end(), r.samples[0].begin(), r.samples[0].end());
    }
    // The first frame has already taken one step: 4800 towards 9600 moves by about 0.333.
    EXPECT_NEAR(outputs[0], from + (to - from) * c, 1e-9);
    // After 0.3 s (14400 frames) the remaining distance is 1/e of the step.
    const double remaining = (to - outputs[14399]) / (to - from);
    EXPECT_NEAR(remaining, std::exp(-1.0), 1e-4);
}

TEST(CleanControl, ZeroFramesChangeNothing)
{
    EngineHarness h(48000);
    const auto before = bytesOf(h.state().clean[0]);
    h.control(kControl, constant(2, 0, 100.0f));
    EXPECT_EQ(before, bytesOf(h.state().clean[0]));
    // Still snapped: the next block starts at its first target.
    const auto r = h.control(kControl, constant(2, 32, 250.0f));
    // Had the empty block used up the snap at 100 ms, this would start near 4800 instead.
    EXPECT_EQ(r.samples[1][0], 12000.000953674316);
}

TEST(CleanControl, ResetSmoothingRestartsEveryChannel)
{
    EngineHarness h(48000);
    h.control(kControl, constant(2, 32, 100.0f));
    const auto glide = h.control(kControl, constant(2, 32, 250.0f));
    // One block covers only about 0.2 % of the way, reaching roughly 4816, so the restart below
    // has a visible jump to make.
    EXPECT_LT(glide.samples[0][31], 12000.0);
    const auto r = h.control(kControl, constant(2, 32, 250.0f), true);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(r.samples[c][0], 12000.000953674316);
}

TEST(CleanAudio, ZeroFeedbackRightAfterPreparationPassesTheInputClipped)
{
    EngineHarness h(48000);
    Channels in = {{0.5f, -0.25f, 1.5f, -3.0f}};
    // The return of 0.9 would show in the first two frames if the feedback started anywhere but at
    // its target of 0.
    const auto out = h.audio(kAudio, in, constant(1, 4, 0.9f), {0.0f}, {0.0f});
    EXPECT_EQ(out[0], (std::vector<float>{0.5f, -0.25f, 1.0f, -1.0f}));
}

TEST(CleanAudio, SumIsLimitedToPlusMinusOne)
{
    EngineHarness h(48000);
    const auto out = h.audio(kAudio, {{0.8f, -0.8f, 0.2f}}, {{0.5f, -0.5f, 0.5f}}, {1.0f}, {0.0f});
    EXPECT_EQ(out[0], (std::vector<float>{1.0f, -1.0f, 0.7f}));
}

TEST(CleanAudio, FeedbackFallsByTheSmoothingFactorFromTheNextBlocksFirstFrame)
{
    EngineHarness h(48000);
    h.audio(kAudio, constant(1, 32, 0.0f), constant(1, 32, 0.5f), {1.0f}, {0.0f});
    const auto out = h.audio(kAudio, constant(1, 32, 0.0f), constant(1, 32, 0.5f), {0.0f}, {0.0f});
    // With silent input the output is the return times the smoothed feedback, here 0.5 x 0.9975 =
    // 0.49875.
    EXPECT_NEAR(out[0][0], 0.5 * 0.9975, 1e-7);
    // The constant return cancels in the ratio, leaving the feedback's own decay towards 0.
    for (int k = 1; k < 32; ++k)
        EXPECT_NEAR(out[0][k] / out[0][k - 1], 0.9975, 1e-6) << k;
}

// Where an output shares memory with an input or a return only in part (shifted arrays in
// one buffer), the frames run one by one: each frame reads its inputs and returns, then
// writes its outputs, so a frame may read what an earlier frame wrote. The reference is a
// second engine called one frame at a time on copies, replaying that order on a copy of
// the buffer.
struct OverlapCase {
    const char* name;
    int channels;
    int inputAt[2];  // offsets into the shared buffer
    // Mono cases use only the first entry of each pair. Every offset plus the frame count must
    // stay inside the 256-float buffer.
    int returnAt[2];
    int outputAt[2];
};

void PrintTo(const OverlapCase& inCase, std::ostream* os)
{
    *os << inCase.name;
}

class CleanOverlap : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(CleanOverlap, FramesRunOneByOne)
{
    const OverlapCase& o = GetParam();
    constexpr int kFrames = 29; // a tail beyond the four-frame steps
    std::vector<float> buffer(4 * 64);
    // Varied values make a read from the wrong offset show up.
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = 0.9f * std::sin(0.37f * static_cast<float>(i)) + 0.05f * static_cast<float>(i % 7);
    std::vector<float> expected = buffer;

    EngineHarness engine(48000), frameByFrame(48000);
    const std::vector<float> feedback = {0.83f, 0.41f};
    // A first block leaves the feedback smoothers moving towards these levels.
    engine.audio(kAudio, constant(o.channels, 8, 0.1f), constant(o.channels, 8, 0.2f), {0.0f, 0.0f}, {0.0f, 0.0f});
    frameByFrame.audio(kAudio, constant(o.channels, 8, 0.1f), constant(o.channels, 8, 0.2f), {0.0f, 0.0f},
                       {0.0f, 0.0f});

    for (int k = 0; k < kFrames; ++k) {
        Channels in(o.channels), ret(o.channels);
        // Both channels are read before either is written, as within one frame of the engine.
        for (int c = 0; c < o.channels; ++c) {
            in[c] = {expected[o.inputAt[c] + k]};
            ret[c] = {expected[o.returnAt[c] + k]};
        }
        const Channels out = frameByFrame.audio(kAudio, in, ret, feedback, {0.0f, 0.0f});
        // With inputs at 0 and 64 and outputs at 65 and 1, frame 0 writes the very slots frame 1
        // reads.
        for (int c = 0; c < o.channels; ++c)
            expected[o.outputAt[c] + k] = out[c][0];
    }

    const float* inputs[2];
    const float* returns[2];
    float* outputs[2];
    for (int c = 0; c < o.channels; ++c) {
        inputs[c] = buffer.data() + o.inputAt[c];
        returns[c] = buffer.data() + o.returnAt[c];
        outputs[c] = buffer.data() + o.outputAt[c];
    }
    // The feedback levels also fill the drive argument, where the reference gets zeros, so a match
    // requires that drive has no effect here.
    engine.engine().processCleanAudio(inputs, returns, feedback.data(), feedback.data(), outputs, o.channels, kFrames,
                                      0);
    // Comparing the whole buffer also catches writes outside the output ranges.
    for (size_t i = 0; i < buffer.size(); ++i)
        ASSERT_EQ(std::memcmp(&buffer[i], &expected[i], sizeof(float)), 0) << "at " << i;
}

// An output three frames into its return makes frame 3 read what frame 0 wrote, so loading four
// frames at once would give stale values.
INSTANTIATE_TEST_SUITE_P(
    CleanAudio, CleanOverlap,
    ::testing::Values(OverlapCase{"MonoOutputAFrameAheadOfItsInput", 1, {0, 0}, {64, 0}, {1, 0}},
                      OverlapCase{"MonoOutputAFrameBehindItsInput", 1, {1, 0}, {64, 0}, {0, 0}},
                      OverlapCase{"MonoOutputThreeFramesIntoItsReturn", 1, {0, 0}, {64, 0}, {67, 0}},
                      OverlapCase{"StereoSecondOutputIntoTheFirstInput", 2, {0, 64}, {128, 192}, {160, 2}},
                      OverlapCase{"StereoOutputsSwappedOnTheInputsByAFrame", 2, {0, 64}, {128, 192}, {65, 1}}),
    [](const ::testing::TestParamInfo<OverlapCase>& info) { return std::string(info.param.name); });

} // namespace
