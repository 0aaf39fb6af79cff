/*
 * Drives the templated pitch-shifting delay ring and compares it bit for bit with a plain model
 * written here. The single-shifter and lane tests feed noise in uneven blocks to both the kernel
 * and ReferenceShifter, then compare outputs and the span and phase left behind. The row variant
 * is compared with the ordinary lane call instead, so it relies on the lane test for its link to
 * the model. Shifter state carries over from block to block, so both sides must see the same
 * frames, targets and steps in the same order after a reset. The remaining tests cover
 * out-of-range targets and the arithmetic from semitones to span and phase step.
 */
#include "processors/ShifterCore.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace testing_support;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The shifter as the algorithm states it, with modulo arithmetic and no limits: valid
// arguments must give bit-identical results through the kernel.
struct ReferenceShifter {
    // Starts with a silent history, so taps that reach behind the first input frame read 0.
    explicit ReferenceShifter(int inLength) : ring(static_cast<size_t>(inLength), 0.0f) {}

    // Writes one input frame, then crossfades two taps half a phase turn apart. The order of the
    // float operations is part of the reference: regrouping them can change the last bit and break
    // the exact comparisons.
    void process(const float* x, float* y, int n, float S, float delta, float g)
    {
        const int R = static_cast<int>(ring.size());
        // The first block after construction takes its target at once instead of gliding up from
        // 0; later blocks glide.
        if (snap) {
            span = S;
            snap = false;
        }
        for (int k = 0; k < n; ++k) {
            // Both taps of a frame use the span from before this frame's glide step.
            const float d = span;
            // The ring is filled backwards, so a delay of i frames sits at index + i. Adding R
            // keeps the result non-negative, as C++ remainders take the sign of the dividend: from
            // 0, -1 % 8192 is -1, which becomes 8191.
            index = ((index - 1) % R + R) % R;
            ring[index] = x[k];
            phase = phase + delta;
            // Subtracting the floor folds steps of several turns too: a step of -25 from phase 0
            // gives -25, and -25 - (-25) is 0. Adding or subtracting a single 1 would not be
            // enough.
            phase = phase - std::floor(phase);
            float second = phase + 0.5f;
            second = second - std::floor(second);
            const float y1 = tap(d * phase);
            const float y2 = tap(second * d);
            // Triangle weight that hides the jumps: the first tap jumps when phase wraps, where w
            // is 0, and the second when phase passes 0.5, where 1 - w is 0. At phase 0.25 with a
            // span of 1920, the taps sit at delays 480 and 1440 and count half each.
            const float w = 2.0f * phase < 1.0f ? 2.0f * phase : 2.0f - 2.0f * phase;
            y[k] = w * y1 + (1.0f - w) * y2;
            // Closes the fraction g of the remaining gap per frame. Going from 1920 to 480 at
            // 0.0020812, the first frame moves by about 3 samples, to 1917.
            span = d + (S - d) * g;
        }
    }

    // Linear interpolation between delays i and i + 1. t must not be negative, since the cast
    // truncates toward zero, and i + 1 must stay below the ring length or the read comes round to
    // the newest sample.
    float tap(float t) const
    {
        const int R = static_cast<int>(ring.size());
        const int i = static_cast<int>(t);
        const float f = t - static_cast<float>(i);
        const int p = (index + i) % R;
        return (1.0f - f) * ring[p] + f * ring[(p + 1) % R];
    }

    std::vector<float> ring;
    // Position of the newest sample.
    int index = 0;
    float phase = 0.0f;
    float span = 0.0f;
    bool snap = true;
};

// One steady motion for a shifter. A negative delta shortens the delay as the phase runs and
// raises the pitch; a positive one lowers it.
struct CoreCase {
    const char* name;
    float spanTarget; // samples, within the ring's widest window
    float delta;      // phase step per frame
    // 1.0 reaches the target in one frame, 0.5 halves the gap per frame.
    float glide;      // span glide per frame
};

// Runs kernel and model over the same noise and blocks. A fatal assertion leaves only this helper,
// so a test that calls it twice still makes its second call.
template <int kLength> void expectSameAsReference(const CoreCase& c, int inFrames)
{
    auto shifter = std::make_unique<ondrel::Shifter<kLength>>();
    ondrel::resetShifter(*shifter);
    ReferenceShifter reference(kLength);
    const std::vector<float> x = uniformNoise(inFrames, 7);
    std::vector<float> y(x.size()), expected(x.size());
    // Mixes full, odd, single-frame and empty blocks. The block counter advances in the loop
    // header, so the empty one moves on to the next size although start stays put.
    const int sizes[] = {32, 7, 1, 25, 0, 32};
    int block = 0;
    for (int start = 0; start < inFrames; ++block) {
        const int n = std::min(sizes[block % 6], inFrames - start);
        // Halfway through, the span heads for a narrower window and glides there.
        const float target = start < inFrames / 2 ? c.spanTarget : 0.25f * c.spanTarget;
        ondrel::processShifter(x.data() + start, y.data() + start, n, *shifter, target, c.delta, c.glide);
        reference.process(x.data() + start, expected.data() + start, n, target, c.delta, c.glide);
        start += n;
    }
    for (int k = 0; k < inFrames; ++k)
        ASSERT_EQ(y[k], expected[k]) << k;
    // The end state can reveal a difference that has not reached the output yet.
    EXPECT_EQ(shifter->taps.span, reference.span);
    EXPECT_EQ(shifter->taps.phase, reference.phase);
}

// Up to the widest window each ring serves (length - 2), raising and lowering.
const CoreCase kCoreCases[] = {
    {"Octave", 1920.0f, -1.0f / 1920.0f, 0.0020812f},         {"OctaveDown", 960.0f, 1.0f / 1920.0f, 0.0020812f},
    {"WidestWindowRaising", 8190.0f, -1.0f / 7680.0f, 0.01f}, {"WidestWindowLowering", 8190.0f, 1.0f / 7680.0f, 0.5f},
    {"ZeroSpan", 0.0f, 1.0f / 1920.0f, 0.0020812f},           {"OneHertzRate", 0.04f, -25.0f, 1.0f},
};

class ShifterCore : public ::testing::TestWithParam<CoreCase> {};

TEST_P(ShifterCore, ShortRingMatchesTheAlgorithmBitForBit)
{
    expectSameAsReference<8192>(GetParam(), 40000);
}

INSTANTIATE_TEST_SUITE_P(Shifter, ShifterCore, ::testing::ValuesIn(kCoreCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShifterCoreLongRing, WidestWindowMatchesTheAlgorithmBitForBit)
{
    // Long enough for the write index to wrap the 2^18 ring.
    expectSameAsReference<262144>({"Detune", 262142.0f, 1.0f / 192000.0f, 0.001f}, 300000);
    // A narrow window in the same long ring: the delay shrinks by 839 / 48000, about 0.0175
    // samples per frame, which raises the pitch by about 30 cents.
    expectSameAsReference<262144>({"DetuneUp", 839.0f, -1.0f / 48000.0f, 0.001f}, 300000);
}

// Lanes side by side: every count up to the most, every block length up to a host block
// (odd and even, so that a pass may end on a frame of its own), each lane with its own
// motion and input, against the reference lane by lane; the mix glide stepped in the same
// loop gives the gains a loop of its own gives.
TEST(ShifterCoreLanes, EveryLaneCountMatchesTheAlgorithmBitForBit)
{
    constexpr int kLength = 8192;
    // Both tables are indexed by lane and hold eight entries, so kMaxShifterLanes must not exceed
    // 8 unless they grow.
    const float targets[] = {1920.0f, 960.0f, 8100.0f, 0.0f, 3.5f, 5000.0f, 1234.5f, 700.0f};
    const float deltas[] = {-1.0f / 1920.0f, 1.0f / 1920.0f, -1.0f / 7680.0f, 1.0f / 1920.0f,
                            -1.25f,          1.0f / 4410.0f, 0.3f,            -1.0f / 1764.0f}; // lane 4 runs frame by frame
    for (int lanes = 1; lanes <= ondrel::kMaxShifterLanes; ++lanes) {
        SCOPED_TRACE(::testing::Message() << lanes << " lanes");
        std::vector<std::unique_ptr<ondrel::Shifter<kLength>>> shifters;
        std::vector<ReferenceShifter> references;
        std::vector<std::vector<float>> inputs, outputs, expected;
        for (int v = 0; v < lanes; ++v) {
            shifters.push_back(std::make_unique<ondrel::Shifter<kLength>>());
            ondrel::resetShifter(*shifters.back());
            references.emplace_back(kLength);
            // A seed of its own per lane makes swapped or mixed lanes show up as differences.
            inputs.push_back(uniformNoise(6000, 20 + static_cast<uint32_t>(v)));
            outputs.emplace_back(6000);
            expected.emplace_back(6000);
        }
        ondrel::MixGain dry{}, wet{};
        ondrel::MixGain referenceDry{}, referenceWet{};
        ondrel::resetMixGains(dry, wet);
        ondrel::resetMixGains(referenceDry, referenceWet);
        int block = 0;
        // Stops once a longest block might not fit. The frames left at the end stay 0 in both
        // output sets and compare equal.
        for (int start = 0; start + ondrel::kMaxBlockFrames <= 6000; ++block) {
            // Lengths start at 1 and are never 0. With a maximum of 32, for example, they run 1,
            // 8, 15, 22, 29, 4; the step of 7 reaches every length unless the maximum is a
            // multiple of 7.
            const int n = 1 + (block * 7) % ondrel::kMaxBlockFrames;
            const float scale = block < 100 ? 1.0f : 0.5f; // the spans glide to narrower windows
            // The mix target flips every ten blocks, which keeps giving the gains a distance to
            // glide.
            const ondrel::MixTargets mix = ondrel::mixTargets(block % 20 < 10 ? 0.8f : 0.2f);
            ondrel::ShifterLane group[ondrel::kMaxShifterLanes];
            for (int v = 0; v < lanes; ++v) {
                const ondrel::ShifterMotion motion{scale * targets[v], deltas[v]};
                group[v] = ondrel::shifterLane(*shifters[v], inputs[v].data() + start, outputs[v].data() + start,
                                               motion);
                references[v].process(inputs[v].data() + start, expected[v].data() + start, n, scale * targets[v],
                                      deltas[v], 0.0020812f);
            }
            // The order is start, process, finish: dry and wet outlive the block, and the next one
            // starts from them, so they need the result of this block's glide.
            ondrel::MixGlide glide = ondrel::startMixGlide(dry, wet, mix, 0.002f);
            ondrel::MixGainBlock gains{};
            ondrel::processShifterLanes(group, lanes, n, kLength, 0.0020812f, &glide, &gains);
            ondrel::finishMixGlide(dry, wet, glide);
            ondrel::MixGainBlock referenceGains{};
            ondrel::glideMixGains(referenceDry, referenceWet, mix, 0.002f, n, referenceGains);
            // Compares bytes, which also tells -0 from 0, and only the n frames of this block.
            ASSERT_EQ(std::memcmp(gains.dry, referenceGains.dry, sizeof(float) * static_cast<size_t>(n)), 0) << block;
            ASSERT_EQ(std::memcmp(gains.wet, referenceGains.wet, sizeof(float) * static_cast<size_t>(n)), 0) << block;
            start += n;
        }
        for (int v = 0; v < lanes; ++v) {
            for (size_t k = 0; k < outputs[v].size(); ++k)
                ASSERT_EQ(outputs[v][k], expected[v][k]) << "lane " << v << ", frame " << k;
            EXPECT_EQ(shifters[v]->taps.span, references[v].span) << v;
            EXPECT_EQ(shifters[v]->taps.phase, references[v].phase) << v;
        }
    }
}

// The outputs in the pass's rows: every lane count and block length, with every lane on
// the pass path (rows taken) and with one lane that runs frame by frame (out arrays
// written), against processShifterLanes lane by lane and bit for bit, gains included.
TEST(ShifterCoreLanes, RowsHoldWhatTheOutArraysWouldBitForBit)
{
    constexpr int kLength = 8192;
    const float targets[] = {1920.0f, 960.0f, 8100.0f, 0.0f, 3.5f, 5000.0f, 1234.5f, 700.0f};
    // These steps stay below one turn, unlike the -1.25 that the framewise variant gives its last
    // lane below.
    const float passDeltas[] = {-1.0f / 1920.0f, 1.0f / 1920.0f, -1.0f / 7680.0f, 1.0f / 1920.0f,
                                0.25f,           1.0f / 4410.0f, 0.3f,            -1.0f / 1764.0f};
    for (const bool withFramewise : {false, true}) {
        for (int lanes = 1; lanes <= ondrel::kMaxShifterLanes; ++lanes) {
            SCOPED_TRACE(::testing::Message() << lanes << " lanes" << (withFramewise ? ", one frame by frame" : ""));
            // Two sets of shifters get identical input and motion, because each call advances the
            // history it works on.
            std::vector<std::unique_ptr<ondrel::Shifter<kLength>>> shifters, general;
            std::vector<std::vector<float>> inputs;
            for (int v = 0; v < lanes; ++v) {
                shifters.push_back(std::make_unique<ondrel::Shifter<kLength>>());
                general.push_back(std::make_unique<ondrel::Shifter<kLength>>());
                ondrel::resetShifter(*shifters.back());
                ondrel::resetShifter(*general.back());
                inputs.push_back(uniformNoise(6000, 40 + static_cast<uint32_t>(v)));
            }
            ondrel::MixGain dry{}, wet{}, generalDry{}, generalWet{};
            ondrel::resetMixGains(dry, wet);
            ondrel::resetMixGains(generalDry, generalWet);
            int block = 0;
            for (int start = 0; start + ondrel::kMaxBlockFrames <= 6000; ++block) {
                const int n = 1 + (block * 7) % ondrel::kMaxBlockFrames;
                const float scale = block < 100 ? 1.0f : 0.5f;
                const ondrel::MixTargets mix = ondrel::mixTargets(block % 20 < 10 ? 0.8f : 0.2f);
                float outs[ondrel::kMaxShifterLanes][ondrel::kMaxBlockFrames];
                float expected[ondrel::kMaxShifterLanes][ondrel::kMaxBlockFrames];
                // outs is read only when the rows are not taken; clearing it gives a frame left
                // unwritten a defined value to fail with.
                std::memset(outs, 0, sizeof(outs));
                ondrel::ShifterLane group[ondrel::kMaxShifterLanes];
                ondrel::ShifterLane generalGroup[ondrel::kMaxShifterLanes];
                for (int v = 0; v < lanes; ++v) {
                    const float delta = withFramewise && v == lanes - 1 ? -1.25f : passDeltas[v];
                    const ondrel::ShifterMotion motion{scale * targets[v], delta};
                    group[v] = ondrel::shifterLane(*shifters[v], inputs[v].data() + start, outs[v], motion);
                    generalGroup[v] = ondrel::shifterLane(*general[v], inputs[v].data() + start, expected[v], motion);
                }
                ondrel::MixGlide glide = ondrel::startMixGlide(dry, wet, mix, 0.002f);
                ondrel::MixGlide generalGlide = ondrel::startMixGlide(generalDry, generalWet, mix, 0.002f);
                ondrel::MixGainBlock gains{}, generalGains{};
                ondrel::ShifterPairRows rows;
                // The return value says where the outputs are: true for rows, false for the out
                // arrays. One framewise lane sends the whole group to the arrays.
                const bool inRows = ondrel::processShifterLanesToRows(group, lanes, n, kLength, 0.0020812f, &glide,
                                                                      &gains, rows);
                ondrel::processShifterLanes(generalGroup, lanes, n, kLength, 0.0020812f, &generalGlide,
                                            &generalGains);
                ondrel::finishMixGlide(dry, wet, glide);
                ondrel::finishMixGlide(generalDry, generalWet, generalGlide);
                // Without this check, a silent fall back to the out arrays would pass the
                // comparison below and leave the rows untested.
                ASSERT_EQ(inRows, !withFramewise) << block;
                ASSERT_EQ(std::memcmp(gains.dry, generalGains.dry, sizeof(float) * static_cast<size_t>(n)), 0);
                ASSERT_EQ(std::memcmp(gains.wet, generalGains.wet, sizeof(float) * static_cast<size_t>(n)), 0);
                for (int v = 0; v < lanes; ++v)
                    for (int k = 0; k < n; ++k) {
                        // A row holds two frames, and within it each pair of lanes takes four
                        // values: both lanes at the even frame, then both at the odd one. Lane 3
                        // at frame 5 is row 2, element 4 * 1 + 2 * 1 + 1 = 7.
                        const float got = inRows ? rows.values[k / 2][4 * (v / 2) + 2 * (k % 2) + v % 2] : outs[v][k];
                        ASSERT_EQ(std::memcmp(&got, &expected[v][k], sizeof(float)), 0)
                            << "block " << block << ", lane " << v << ", frame " << k;
                    }
                start += n;
            }
            for (int v = 0; v < lanes; ++v) {
                EXPECT_EQ(shifters[v]->taps.span, general[v]->taps.span) << v;
                EXPECT_EQ(shifters[v]->taps.phase, general[v]->taps.phase) << v;
                // Both sides are kernel shifters here, so the write position can be compared as
                // well.
                EXPECT_EQ(shifters[v]->taps.writeIndex, general[v]->taps.writeIndex) << v;
            }
        }
    }
}

TEST(ShifterCoreLimits, SpanTargetsBeyondTheRingAreHeldInside)
{
    const float cases[] = {kNaN, kInf, -kInf, 1e30f, 8191.0f, 8192.0f, -5.0f};
    // Expected span for the case at the same index. The ceiling is 8192 - 2 = 8190, since
    // interpolation also reads one sample further; NaN and negative targets end at 0.
    const float limits[] = {0.0f, 8190.0f, 0.0f, 8190.0f, 8190.0f, 8190.0f, 0.0f};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i]);
        auto shifter = std::make_unique<ondrel::Shifter<8192>>();
        ondrel::resetShifter(*shifter);
        const std::vector<float> x = uniformNoise(20000, 3);
        std::vector<float> y(x.size());
        for (size_t start = 0; start < x.size(); start += 32)
            ondrel::processShifter(x.data() + start, y.data() + start, 32, *shifter, cases[i], -1.0f / 1920.0f,
                                   0.0020812f);
        // Exact equality fits because the first block after a reset takes the held target at once,
        // and gliding towards a value already reached leaves it unchanged.
        EXPECT_EQ(shifter->taps.span, limits[i]);
        for (float v : y)
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(ShifterCoreLimits, MotionIsFiniteForEveryWindow)
{
    // An unprepared record has a window of 0: no division by zero, no phase motion.
    const ondrel::ShifterMotion unprepared = ondrel::shifterMotion(12.0f, 0.0f);
    EXPECT_EQ(unprepared.phaseIncrement, 0.0f);
    EXPECT_EQ(unprepared.spanTarget, 0.0f);
    // The 0.04 window is shorter than one sample and makes the phase step 25 turns per frame,
    // large but finite.
    for (float semitones : {kNaN, kInf, -kInf, 0.0f, 1e9f})
        for (float window : {0.0f, 0.04f, 1.0f, 1920.0f}) {
            const ondrel::ShifterMotion m = ondrel::shifterMotion(semitones, window);
            EXPECT_TRUE(std::isfinite(m.phaseIncrement)) << semitones << " " << window;
        }
}

// A shift and the window, in samples, over which the phase makes one turn.
struct MotionCase {
    float semitones;
    float window;
};

TEST(ShifterCoreMotion, TheDelayChangesByOneMinusTheRatioPerFrame)
{
    // span x delta is the change of a tap's delay per frame: 1 - 2^(s / 12), so the pitch
    // is scaled by 2^(s / 12).
    const MotionCase cases[] = {{12.0f, 1920.0f},  {-12.0f, 1920.0f}, {7.0f, 1764.0f},
                                {-0.3f, 48000.0f}, {0.3f, 48000.0f},  {0.0f, 1920.0f}};
    for (const auto& c : cases) {
        const ondrel::ShifterMotion m = ondrel::shifterMotion(c.semitones, c.window);
        // For 12 semitones the ratio is 2, so the delay must change by -1 per frame: span 1920
        // times -1 / 1920. For -12 it is 0.5, reached with span 960 times 1 / 1920.
        const double ratio = std::pow(2.0, c.semitones / 12.0);
        // The span carries no sign, so the direction of the shift lies in the phase step alone.
        EXPECT_GE(m.spanTarget, 0.0f);
        EXPECT_NEAR(static_cast<double>(m.spanTarget) * m.phaseIncrement, 1.0 - ratio, 1e-6) << c.semitones;
        // The step's size depends only on the window. At 0 semitones the phase still turns, and
        // the span of 0 is what keeps the delay still.
        EXPECT_NEAR(std::fabs(m.phaseIncrement), 1.0 / c.window, 1e-9) << c.semitones;
    }
}

} // namespace
