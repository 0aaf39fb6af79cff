#include "processors/Chorus.h"
#include "support/AnalogResponses.h"
#include "support/AuxProcessorCalls.h"
#include "support/EngineHarness.h"
#include "support/ReportCapture.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

constexpr int kFs = 48000;
constexpr int kBlock = 32;

// ---------------------------------------------------------------------------------------
// Designed filters: each section's response, from its narrowed coefficients, against the
// analog prototype it was designed after, up to 0.45 fs. A wrong corner or Q shows as
// several dB; the matched designs stay within a few tenths.

struct ChorusSectionCase {
    const char* name;
    std::function<double(const ondrel::ChorusState&, double f, double fs)> digital;
    std::function<double(double f)> analog;
};

const ChorusSectionCase kChorusSections[] = {
    {"InputHighPass200",
     [](const ondrel::ChorusState& s, double f, double fs) { return firstOrderRecordMagnitude(s.inputHighPass, f, fs); },
     [](double f) { return firstOrderHighPassMagnitude(f, 200.0); }},
    {"AntiAlias7000Q1",
     [](const ondrel::ChorusState& s, double f, double fs) { return secondOrderRecordMagnitude(s.antiAliasFilters[0], f, fs); },
     [](double f) { return classicLowPassMagnitude(f, 7000.0, 1.0); }},
    {"AntiAlias7000Q0707",
     [](const ondrel::ChorusState& s, double f, double fs) { return secondOrderRecordMagnitude(s.antiAliasFilters[1], f, fs); },
     [](double f) { return classicLowPassMagnitude(f, 7000.0, 0.707); }},
    {"Reconstruction6000Q05",
     [](const ondrel::ChorusState& s, double f, double fs) {
         return secondOrderRecordMagnitude(s.reconstructionFilters[0], f, fs);
     },
     [](double f) { return classicLowPassMagnitude(f, 6000.0, 0.5); }},
    {"Reconstruction6000Q1",
     [](const ondrel::ChorusState& s, double f, double fs) {
         return secondOrderRecordMagnitude(s.reconstructionFilters[1], f, fs);
     },
     [](double f) { return classicLowPassMagnitude(f, 6000.0, 1.0); }},
};

class ChorusFilters : public ::testing::TestWithParam<int> {};

TEST_P(ChorusFilters, FollowTheirAnalogPrototypes)
{
    const double fs = GetParam();
    EngineHarness h(GetParam()); // a report raised by a design fails the test
    const double toleranceDb = 0.5;
    for (int instance = 0; instance < 2; ++instance) {
        const auto& state = h.state().chorus[instance];
        for (const auto& section : kChorusSections) {
            SCOPED_TRACE(section.name);
            for (double f = 20.0; f < 0.45 * fs; f *= 1.1)
                ASSERT_NEAR(magnitudeToDb(section.digital(state, f, fs)), magnitudeToDb(section.analog(f)), toleranceDb) << f << " Hz";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Chorus, ChorusFilters, ::testing::Values(44100, 48000, 96000, 192000),
                         [](const auto& info) { return std::to_string(info.param); });

// ---------------------------------------------------------------------------------------
// The delay path.

// Output differences caused by one click at frame kClick of a stereo run, after a silent
// lead-in: every frame the click reaches differs from the run without it.
Channels clickDifference(int inPreset, const Channels& inClickChannels)
{
    constexpr int kFrames = 20 * kBlock;
    Channels silence = constant(2, kFrames, 0.0f);
    EngineHarness withClick(kFs), without(kFs);
    const BlockCall callA = [&](const Channels& in, int64_t pos) {
        return runChorus(withClick.engine(), in, pos, {true, inPreset, 1.0f});
    };
    const BlockCall callB = [&](const Channels& in, int64_t pos) {
        return runChorus(without.engine(), in, pos, {true, inPreset, 1.0f});
    };
    const Channels a = runInBlocks(inClickChannels, {kBlock}, 0, callA);
    const Channels b = runInBlocks(silence, {kBlock}, 0, callB);
    Channels d = a;
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < kFrames; ++k)
            d[c][k] = a[c][k] - b[c][k];
    return d;
}

constexpr int kClick = 10 * kBlock + 5;

Channels clickInput()
{
    Channels x = constant(2, 20 * kBlock, 0.0f);
    x[0][kClick] = x[1][kClick] = 0.5f;
    return x;
}

TEST(Chorus, Preset5ReadsTheSampleJustWritten)
{
    // The dry click is the same in both runs (the mix gains do not depend on the audio), and
    // preset 0 adds no wet signal in the click's frame: any difference in that frame is
    // preset 5's wet path answering without delay.
    const Channels preset5 = clickDifference(5, clickInput());
    const Channels preset0 = clickDifference(0, clickInput());
    for (int c = 0; c < 2; ++c) {
        EXPECT_NE(preset5[c][kClick], preset0[c][kClick]) << "channel " << c;
    }
    // No sweep: a mono signal on both channels comes out the same on both.
    EXPECT_EQ(preset5[0], preset5[1]);
}

TEST(Chorus, Preset0AnswersNoSoonerThanItsShortestDelay)
{
    // Centre 2 ms, depth 0.6: the delay never falls below 0.8 ms (38.4 frames at 48000 Hz).
    const Channels d = clickDifference(0, clickInput());
    for (int c = 0; c < 2; ++c) {
        for (int k = kClick + 1; k <= kClick + 38; ++k)
            ASSERT_EQ(d[c][k], 0.0f) << "channel " << c << ", " << k - kClick << " frames after the click";
        bool arrived = false;
        for (int k = kClick + 39; k < kClick + 3 * 96 && !arrived; ++k) // within 2 x 3.2 ms
            arrived = d[c][k] != 0.0f;
        EXPECT_TRUE(arrived) << "channel " << c;
    }
    // The channels sweep in opposite directions: the click comes back at different times.
    EXPECT_NE(d[0], d[1]);
}

// ---------------------------------------------------------------------------------------
// Mix and bypass.

struct MixCase {
    const char* name;
    float mix;
    double dry, wet;
};

class ChorusMix : public ::testing::TestWithParam<MixCase> {};

TEST_P(ChorusMix, GainsSettleOnTheEqualPowerTargets)
{
    const auto& m = GetParam();
    EngineHarness h(kFs);
    for (int block = 0; block < 3; ++block)
        runChorus(h.engine(), noiseChannels(2, kBlock, 7, 0.5f), block * kBlock, {true, 1, m.mix});
    const auto& s = h.state().chorus[0];
    const double oneUlp = 6e-8; // float spacing just below 1
    EXPECT_NEAR(s.dryGain.value, m.dry, oneUlp);
    EXPECT_NEAR(s.wetGain.value, m.wet, oneUlp);
}

INSTANTIATE_TEST_SUITE_P(Chorus, ChorusMix,
                         ::testing::Values(MixCase{"Mix1HalvedToEqualGains", 1.0f, std::sqrt(0.5), std::sqrt(0.5)},
                                           MixCase{"MixHalf", 0.5f, std::sqrt(0.75), 0.5},
                                           MixCase{"Mix0", 0.0f, 1.0, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Chorus, Mix1GivesExactlyEqualGains)
{
    EngineHarness h(kFs);
    runChorus(h.engine(), noiseChannels(2, kBlock, 3, 0.5f), 0, {true, 2, 1.0f});
    const auto& s = h.state().chorus[0];
    EXPECT_EQ(s.dryGain.value, s.wetGain.value);
    EXPECT_FLOAT_EQ(s.wetGain.value, std::sqrt(0.5f));
}

TEST(Chorus, DisabledFadesOutAtTheTenMillisecondRateThenPassesTheInputExactly)
{
    EngineHarness h(kFs);
    const auto& s = h.state().chorus[0];
    int64_t position = 0;
    for (int block = 0; block < 20; ++block, position += kBlock)
        runChorus(h.engine(), noiseChannels(2, kBlock, 100 + block, 0.5f), position, {true, 3, 1.0f});
    const double startWet = s.wetGain.value;

    int fadingBlocks = 0;
    for (;; ++fadingBlocks, position += kBlock) {
        ASSERT_LT(fadingBlocks, 1000);
        const bool storedBelow = s.wetGain.value < 1e-4f;
        const Channels in = noiseChannels(2, kBlock, 500 + fadingBlocks, 0.5f);
        const Channels out = runChorus(h.engine(), in, position, {false, 3, 1.0f});
        if (storedBelow) {
            EXPECT_TRUE(identical(out, in)) << "the first faded-out block passes the input exactly";
            break;
        }
        EXPECT_FALSE(identical(out, in)) << "block " << fadingBlocks << " still carries wet signal";
    }
    // The wet gain falls by (1 - c) per frame, c = 1 - e^(-1 / 480) at 48000 Hz.
    const double framesToThreshold = std::log(startWet / 1e-4) * 480.0;
    EXPECT_NEAR(fadingBlocks, framesToThreshold / kBlock, 1.0);
    EXPECT_EQ(s.dryGain.value, 1.0f);
    EXPECT_EQ(s.wetGain.value, 0.0f);
    EXPECT_FALSE(s.dryGain.snap || s.wetGain.snap);

    // Bypassed, the delay lines keep recording.
    const int indexBefore = s.delayLines[1].writeIndex;
    runChorus(h.engine(), noiseChannels(2, kBlock, 9, 0.5f), position + kBlock, {false, 3, 1.0f});
    EXPECT_EQ(s.delayLines[1].writeIndex, (indexBefore - kBlock + 4096) % 4096);
    EXPECT_NE(s.delayLines[1].samples[s.delayLines[1].writeIndex], 0.0f);
}

TEST(Chorus, DisabledFromTheStartIsBypassedAtOnce)
{
    EngineHarness h(kFs);
    const Channels in = noiseChannels(1, kBlock, 11, 0.5f);
    EXPECT_TRUE(identical(runChorus(h.engine(), in, 0, {false, 0, 1.0f}), in));
}

// ---------------------------------------------------------------------------------------
// Timeline lock.

struct Sweep {
    float phase, depth, rate;
};

Sweep sweepOf(const ondrel::ChorusState& s)
{
    return {s.lfoPhase, s.depth, s.rate};
}

// A fresh engine whose first block, with inPreset, sits at inPosition.
Sweep firstBlockAt(int64_t inPosition, int inPreset)
{
    EngineHarness h(kFs);
    runChorus(h.engine(), noiseChannels(2, kBlock, 1, 0.5f), inPosition, {true, inPreset, 1.0f});
    return sweepOf(h.state().chorus[0]);
}

void expectSame(const Sweep& a, const Sweep& b)
{
    EXPECT_EQ(a.phase, b.phase);
    EXPECT_EQ(a.depth, b.depth);
    EXPECT_EQ(a.rate, b.rate);
}

class ChorusTimeline : public ::testing::Test {
  protected:
    // Preset 0 from position 0 for 50 blocks.
    void SetUp() override
    {
        for (int block = 0; block < 50; ++block)
            runChorus(h.engine(), noiseChannels(2, kBlock, block, 0.5f), block * kBlock, {true, 0, 1.0f});
    }
    Sweep blockAt(int64_t inPosition, int inPreset)
    {
        runChorus(h.engine(), noiseChannels(2, kBlock, 1, 0.5f), inPosition, {true, inPreset, 1.0f});
        return sweepOf(h.state().chorus[0]);
    }
    EngineHarness h{kFs};
};

TEST_F(ChorusTimeline, JumpBackRelocksLikeAFirstBlock)
{
    // The host jumps back: phase, depth and rate restart as on a first block there, and
    // the new preset's depth and rate are taken at once instead of gliding.
    expectSame(blockAt(1000, 3), firstBlockAt(1000, 3));
}

TEST_F(ChorusTimeline, ContinuingPlaybackGlidesToANewPreset)
{
    const float depthBefore = h.state().chorus[0].depth;
    const Sweep s = blockAt(50 * kBlock, 3);
    const Sweep fresh = firstBlockAt(50 * kBlock, 3);
    // One block covers about 6 % of the way from preset 0's depth to preset 3's.
    EXPECT_GT(s.depth, depthBefore);
    EXPECT_LT(s.depth, depthBefore + 0.1f * (fresh.depth - depthBefore));
}

TEST_F(ChorusTimeline, InvalidatePositionsRelocksAtTheNextBlocksPosition)
{
    const int64_t later = 1 << 20; // forward: no jump back
    h.engine().invalidatePositions();
    EXPECT_EQ(h.state().chorus[0].lastPosition, ondrel::kNoPosition);
    EXPECT_EQ(h.state().chorus[1].lastPosition, ondrel::kNoPosition);
    expectSame(blockAt(later, 0), firstBlockAt(later, 0));
}

TEST_F(ChorusTimeline, AForwardJumpKeepsTheRunningPhase)
{
    const int64_t later = 1 << 20;
    EXPECT_NE(blockAt(later, 0).phase, firstBlockAt(later, 0).phase);
}

TEST(Chorus, PhaseFollowsTheTimeline)
{
    // One engine plays from 0, another joins later: at the end both triangles agree (up to
    // the rounding of the per-sample phase steps). The late engine joins where the running
    // phase is negative, where a lock folded by 1 instead of 2 landed on the mirror image.
    constexpr int kBlocks = kFs / kBlock;
    EngineHarness early(kFs), late(kFs);
    runChorus(early.engine(), noiseChannels(1, kBlock, 0, 0.5f), 0, {true, 2, 1.0f});
    const double rate = early.state().chorus[0].rate; // the target, taken at the lock
    int joinBlock = kBlocks / 2;
    while (std::fmod(0.5 + rate * joinBlock * kBlock, 2.0) < 1.1)
        ++joinBlock;
    ASSERT_LT(joinBlock, kBlocks - 100);
    for (int block = 1; block < kBlocks; ++block) {
        const Channels in = noiseChannels(1, kBlock, block, 0.5f);
        runChorus(early.engine(), in, block * kBlock, {true, 2, 1.0f});
        if (block >= joinBlock)
            runChorus(late.engine(), in, block * kBlock, {true, 2, 1.0f});
    }
    const double phaseTolerance = 1e-3; // float steps of 3.2e-5 summed over up to 48000 frames
    EXPECT_NEAR(early.state().chorus[0].lfoPhase, late.state().chorus[0].lfoPhase, phaseTolerance);
}

// ---------------------------------------------------------------------------------------
// In place, instances, reset.

Channels chorusRun(EngineHarness& h, const Channels& in, const std::vector<int>& sizes, int instance = 0)
{
    return runInBlocks(in, sizes, 0, [&](const Channels& block, int64_t pos) {
        return runChorus(h.engine(), block, pos, {true, 3, 0.8f}, instance);
    });
}

TEST(Chorus, InPlaceEqualsOutOfPlace)
{
    Channels in = noiseChannels(2, kBlock, 5, 0.7f);
    EngineHarness a(kFs), b(kFs);
    for (int block = 0; block < 40; ++block) {
        in = noiseChannels(2, kBlock, block, 0.7f);
        const Channels expected = runChorus(a.engine(), in, block * kBlock, {true, 4, 0.6f});
        Channels io = in;
        float* ptr[2] = {io[0].data(), io[1].data()};
        b.engine().processChorus(ptr, ptr, 2, kBlock, block * kBlock, 0, true, 4, 0.6f);
        ASSERT_TRUE(identical(io, expected)) << "block " << block;
    }
}

TEST(Chorus, InstancesAreIndependent)
{
    const Channels in = noiseChannels(2, 2000, 8, 0.7f);
    EngineHarness alone(kFs), shared(kFs);
    const Channels expected = chorusRun(alone, in, {32}, 1);
    chorusRun(shared, noiseChannels(2, 2000, 99, 0.9f), {32}, 0); // disturbs instance 0 only
    EXPECT_TRUE(identical(chorusRun(shared, in, {32}, 1), expected));
}

TEST(Chorus, ResetClearsEverythingTheNextRunDependsOn)
{
    EngineHarness h(kFs);
    const Channels in = noiseChannels(2, 2000, 21, 0.7f);
    const Channels first = chorusRun(h, in, {32});
    h.engine().setSampleRate(kFs);
    EXPECT_TRUE(identical(chorusRun(h, in, {32}), first));
}

TEST(Chorus, ResetValues)
{
    EngineHarness h(kFs);
    auto& s = h.state().chorus[1];
    chorusRun(h, noiseChannels(2, 500, 3, 0.7f), {32}, 1);
    for (auto& ring : s.delayLines)
        for (float& v : ring.samples)
            v = 1.0f;
    h.engine().reset();
    for (const auto& ring : s.delayLines) {
        EXPECT_EQ(ring.writeIndex, 0);
        for (float v : ring.samples)
            ASSERT_EQ(v, 0.0f);
    }
    EXPECT_EQ(s.lastPosition, ondrel::kNoPosition);
    EXPECT_TRUE(s.modulationSnap && s.dryGain.snap && s.wetGain.snap);
    EXPECT_EQ(s.compressorGains[0], ondrel::kChorusInitialCompressorGain);
    EXPECT_EQ(s.compressorGains[1], ondrel::kChorusInitialCompressorGain);
    EXPECT_EQ(s.clipper.L, 1.25f); // drive 0.8
}

// ---------------------------------------------------------------------------------------
// Unsupported presets and parameter values outside the contract.

TEST(Chorus, PresetOutsideTheTableIsReportedAndTouchesNothing)
{
    ScopedEnvironment logs{"ZINTAR_AUDIO_LOGS", "ON"};
    EngineHarness h(kFs);
    chorusRun(h, noiseChannels(2, 200, 1, 0.5f), {32});
    for (int preset : {6, -1, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(preset);
        std::vector<unsigned char> before(sizeof(ondrel::ChorusState));
        std::memcpy(before.data(), &h.state().chorus[0], before.size());
        Channels out;
        {
            ReportCapture capture;
            out = runChorus(h.engine(), noiseChannels(2, kBlock, 2, 0.5f), 10000, {true, preset, 1.0f});
            EXPECT_EQ(capture.onlyText(), "Assertion failed: inPreset >= 0 && inPreset < kNumChorusPresets\n"
                                          "Unsupported Chorus Preset: " +
                                              std::to_string(preset) +
                                              "\n\nFile: src/processors/Chorus.cpp\nLine: 309");
        }
        for (const auto& channel : out)
            for (float v : channel)
                ASSERT_TRUE(std::isnan(v)) << "an output was written";
        EXPECT_EQ(std::memcmp(before.data(), &h.state().chorus[0], before.size()), 0) << "the record changed";
    }
}

class ChorusAtEveryRate : public ::testing::TestWithParam<int> {};

TEST_P(ChorusAtEveryRate, EveryPresetAndMixGivesFiniteOutput)
{
    // Down to 1 Hz (no report, no division by zero, the sweep's read offsets inside the
    // ring), with mix values outside 0..1 too.
    const float kInf = std::numeric_limits<float>::infinity();
    const float mixes[] = {0.5f, std::nanf(""), kInf, -kInf, 3.0f, -1.0f};
    EngineHarness h(GetParam());
    int64_t position = 0;
    for (int preset = 0; preset < ondrel::kNumChorusPresets; ++preset)
        for (float mix : mixes)
            for (int block = 0; block < 20; ++block, position += kBlock) {
                const Channels out =
                    runChorus(h.engine(), noiseChannels(2, kBlock, block, 0.8f), position, {true, preset, mix});
                ASSERT_TRUE(allFinite(out)) << "preset " << preset << ", mix " << mix;
            }
    const auto& s = h.state().chorus[0];
    EXPECT_LE(std::fabs(s.lfoPhase), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Chorus, ChorusAtEveryRate, ::testing::Values(1, 2, 3, 96, 8000, 44100, 192000),
                         [](const auto& info) { return std::to_string(info.param) + "Hz"; });

TEST(Chorus, BeforeAnySampleRateTheInputPassesThrough)
{
    // Outside the contract, but defined: no rate to scale the sweep by, so no wet path.
    EngineHarness h(0);
    for (int block = 0; block < 10; ++block) {
        const Channels in = noiseChannels(2, kBlock, block, 0.5f);
        EXPECT_TRUE(identical(runChorus(h.engine(), in, block * kBlock, {true, block % 6, 1.0f}), in));
    }
}

} // namespace
