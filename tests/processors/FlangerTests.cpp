#include "dsp/Compander.h"
#include "processors/Flanger.h"
#include "support/AnalogResponses.h"
#include "support/AuxProcessorCalls.h"
#include "support/EngineHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// Rate for the tests that do not vary it; at 48000 Hz a millisecond is 48 frames.
constexpr int kFs = 48000;
// The click test's bounds and the priming test's envelope drift are written for 32-frame blocks,
// so changing this size means reworking their numbers.
constexpr int kBlock = 32;

// Cuts the input by the given sizes, starting the list again when it runs out, so {32} alone
// covers thousands of frames. The start defaults to 0: a second run on the same instance without
// an explicit start is a jump back, not a continuation.
Channels flangerRun(EngineHarness& h, const Channels& in, const std::vector<int>& sizes, const FlangerParams& p,
                    int instance = 0, int64_t start = 0)
{
    return runInBlocks(in, sizes, start, [&](const Channels& block, int64_t pos) {
        return runFlanger(h.engine(), block, pos, p, instance);
    });
}

// ---------------------------------------------------------------------------------------
// Designed filters against their analog prototypes (see the chorus's test of the same
// name): the 700 Hz dip and the four loop low-passes.

struct FlangerSectionCase {
    const char* name;
    // Returns a reference into the state passed in, so one table entry serves both flanger
    // instances.
    std::function<const dsp::StereoBiquadFilter&(const ondrel::FlangerState&)> section;
    // Linear magnitude at f in Hz; the test converts both sides to decibels before comparing them.
    std::function<double(double f)> analog;
};

// A second-order low-pass has a gain equal to its Q at the cutoff, so at 10000 Hz Q 1, 0.707 and
// 0.5 give about 0, -3 and -6 dB. The two stages of each pair therefore differ by far more than
// the 0.5 dB tolerance, and swapping them would fail.
const FlangerSectionCase kFlangerSections[] = {
    {"OutputDip700", [](const ondrel::FlangerState& s) -> const auto& {return s.outputFilter;
} // namespace
, [](double f) { return peakMagnitude(f, 700.0, 1.0, -3.0); }
}
, {"AntiAlias10000Q1", [](const ondrel::FlangerState& s) -> const auto& {return s.antiAliasFilters[0];
}
, [](double f) { return classicLowPassMagnitude(f, 10000.0, 1.0); }
}
, {"AntiAlias10000Q0707", [](const ondrel::FlangerState& s) -> const auto& {return s.antiAliasFilters[1];
}
, [](double f) { return classicLowPassMagnitude(f, 10000.0, 0.707); }
}
, {"Reconstruction10000Q05", [](const ondrel::FlangerState& s) -> const auto& {return s.reconstructionFilters[0];
}
, [](double f) { return classicLowPassMagnitude(f, 10000.0, 0.5); }
}
, {"Reconstruction10000Q1", [](const ondrel::FlangerState& s) -> const auto& {return s.reconstructionFilters[1];
}
, [](double f) { return classicLowPassMagnitude(f, 10000.0, 1.0); }
}
,
}
;

class FlangerFilters : public ::testing::TestWithParam<int> {};

// No audio is run: the filters are read straight after the harness is built, so preparing the
// engine for a rate must already have designed them.
TEST_P(FlangerFilters, FollowTheirAnalogPrototypes)
{
    const double fs = GetParam();
    EngineHarness h(GetParam()); // a report raised by a design fails the test
    const double toleranceDb = 0.5;
    // Both instances are inspected, because a preparation that designed only the first would
    // otherwise go unnoticed.
    for (int instance = 0; instance < 2; ++instance) {
        const auto& state = h.state().flanger[instance];
        for (const auto& section : kFlangerSections) {
            SCOPED_TRACE(section.name);
            // Steps by a constant ratio of 1.1, which spreads the points evenly over the octaves.
            // The limit of 0.45 fs stays below half the sample rate: 19845 Hz at 44100 Hz.
            for (double f = 20.0; f < 0.45 * fs; f *= 1.1)
                ASSERT_NEAR(magnitudeToDb(secondOrderRecordMagnitude(section.section(state), f, fs)), magnitudeToDb(section.analog(f)), toleranceDb)
                    << f << " Hz";
        }
    }
    // The dip itself: -3 dB at 700 Hz.
    const double dipToleranceDb = 0.01;
    // The grid above need not land on 700 Hz and allows 0.5 dB, so the centre gets its own, fifty
    // times tighter check.
    EXPECT_NEAR(magnitudeToDb(secondOrderRecordMagnitude(h.state().flanger[0].outputFilter, 700.0, fs)), -3.0, dipToleranceDb);
}

INSTANTIATE_TEST_SUITE_P(Flanger, FlangerFilters, ::testing::Values(44100, 48000, 96000, 192000),
                         [](const auto& info) { return std::to_string(info.param); });

// ---------------------------------------------------------------------------------------
// Feedback and sweep.

struct FeedbackCase {
    const char* name;
    float control;
    double gain;
};

class FlangerFeedback : public ::testing::TestWithParam<FeedbackCase> {};

// The expected gains lie on 0.99 x control^0.30742: a control of 0.5 gives 0.99 x 0.808 = 0.8, and
// a full control gives 0.99, which keeps the loop gain below 1.
TEST_P(FlangerFeedback, ControlMapsOntoTheCurve)
{
    EngineHarness h(kFs);
    FlangerParams p;
    p.feedback = GetParam().control;
    // One block is enough because a fresh instance takes its first gain target at once; a gain
    // that glided from 0 would still be short of it after 32 frames.
    runFlanger(h.engine(), noiseChannels(2, kBlock, 1, 0.5f), 0, p);
    const double floatRounding = 1e-6; // powf and two products
    EXPECT_NEAR(h.state().flanger[0].feedbackGain.value, GetParam().gain, floatRounding);
}

INSTANTIATE_TEST_SUITE_P(Flanger, FlangerFeedback,
                         ::testing::Values(FeedbackCase{"Zero", 0.0f, 0.0}, FeedbackCase{"Half", 0.5f, 0.8},
                                           FeedbackCase{"Full", 1.0f, 0.99}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Flanger, FeedbackExponent)
{
    // This is log2(0.99 / 0.8), the exponent that puts a half-way control at a gain of 0.8.
    EXPECT_NEAR(ondrel::kFlangerFeedbackExponent, 0.30742, 1e-5);
}

struct SweepCase {
    const char* name;
    // A depth of 0 still sweeps by half a millisecond, and at full depth doubling the rate halves
    // the sweep: 4 ms at 1 Hz, 2 ms at 2 Hz.
    float rate, depth;
    double sweepMs; // |phase| x depth at the top of the triangle
};

class FlangerSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(FlangerSweep, AClickReturnsAfterOneBlockPlusTheSweep)
{
    // With the triangle held near its top (|phase| close to 1) by the host position, a
    // click written into the loop comes back 32 + depth frames later. No feedback, so it
    // comes back once; the dry click sits in its own frame only.
    const auto& c = GetParam();
    // 4 ms become 192 frames and 0.5 ms become 24.
    const double depthFrames = c.sweepMs * kFs / 1000.0;
    // The phase covers a range of 2, from -1 to 1, in each period, hence the factor 2: at 1 Hz it
    // moves by 1 / 24000 per frame.
    const double phasePerFrame = 2.0 * c.rate / kFs;
    // The phase is 0.5 at position 0, so the click sits where it has gained another 0.498: about
    // frame 11952 at 1 Hz. It crosses the top some 48 frames later, and when the 4 ms echo is due,
    // 224 frames after the click, its magnitude has only fallen to about 0.993. That is why the
    // lower bound can use 0.99 of the depth.
    const int64_t clickPosition = static_cast<int64_t>(0.498 / phasePerFrame); // phase 0.998 there
    // The run starts two blocks ahead of the click, so locking to the host position happens on
    // silence and the click opens a block of its own.
    constexpr int kLeadIn = 2 * kBlock;
    const int frames = kLeadIn + 20 * kBlock;
    Channels in = constant(1, frames, 0.0f);
    in[0][kLeadIn] = 0.5f;
    EngineHarness h(kFs);
    const Channels out = flangerRun(h, in, {kBlock}, {true, c.rate, c.depth, 0.0f, 1.0f}, 0, clickPosition - kLeadIn);
    // Stays at -1 if nothing comes back, which then fails the lower bound. The search starts one
    // frame after the click because the click's own frame can hold the dry signal.
    int onset = -1;
    for (int k = kLeadIn + 1; k < frames && onset < 0; ++k)
        if (out[0][k] != 0.0f)
            onset = k - kLeadIn;
    // The loop's sample-and-hold may take the click up to two frames late; the linear
    // interpolation reads it one frame early.
    EXPECT_GE(onset, std::floor(32.0 + 0.99 * depthFrames) - 2.0);
    // For the 4 ms case the two bounds admit an onset from 220 to 228 frames.
    EXPECT_LE(onset, 32.0 + depthFrames + 4.0);
}

INSTANTIATE_TEST_SUITE_P(Flanger, FlangerSweep,
                         ::testing::Values(SweepCase{"Depth0At1HzIsHalfAMillisecond", 1.0f, 0.0f, 0.5},
                                           SweepCase{"Depth1At1HzIsFourMilliseconds", 1.0f, 1.0f, 4.0},
                                           SweepCase{"Depth1At2HzIsTwoMilliseconds", 2.0f, 1.0f, 2.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Disabled, priming, timeline.

TEST(Flanger, DisabledConvergesToTheDryInputWhileTheLoopKeepsRunning)
{
    EngineHarness h(kFs);
    const auto& s = h.state().flanger[0];
    const FlangerParams on{true, 0.7f, 0.6f, 0.5f, 1.0f};
    // Only the switch differs from the first phase, so whatever changes afterwards is due to
    // disabling.
    FlangerParams off = on;
    off.enabled = false;
    int64_t position = 0;
    for (int block = 0; block < 100; ++block, position += kBlock)
        runFlanger(h.engine(), noiseChannels(2, kBlock, block, 0.5f), position, on);
    // 300 blocks are 200 ms: 20 time constants of the wet gain.
    Channels in, out;
    std::vector<float> ringBefore;
    for (int block = 0; block < 300; ++block, position += kBlock) {
        // The snapshot is taken 10 blocks before the end, long after the wet signal has faded, so
        // a loop that stopped along with the fade would leave the ring unchanged and fail.
        if (block == 290)
            ringBefore.assign(std::begin(s.delayLines[0].samples), std::end(s.delayLines[0].samples));
        in = noiseChannels(2, kBlock, 1000 + block, 0.5f);
        out = runFlanger(h.engine(), in, position, off);
        if (block == 0) {
            EXPECT_GT(maxAbsDifference(out[0], in[0]), 0.01) << "the wet signal fades, it does not stop";
        }
    }
    // The dry gain's glide v (1 - c) + c stalls where c (1 - v) drops below half an ulp
    // of 1: about 1.4e-5 below 1 at 48000 Hz.
    const double floatRounding = 1e-5;
    // Compares the last block only; the earlier ones still contain the fade.
    for (int c = 0; c < 2; ++c)
        EXPECT_LT(maxAbsDifference(out[c], in[c]), floatRounding);
    // The loop has kept recording and recirculating.
    const std::vector<float> ringAfter(std::begin(s.delayLines[0].samples), std::end(s.delayLines[0].samples));
    EXPECT_NE(ringBefore, ringAfter);
    // A ring that was being cleared would also differ from the snapshot, so its level is checked
    // as well.
    EXPECT_GT(rms(ringAfter), 1e-3);
    // The feedback control of 0.5 still maps to 0.8: disabling acts on the output mix and leaves
    // the loop gain alone.
    EXPECT_NEAR(s.feedbackGain.value, 0.8, 1e-6);
}

TEST(Flanger, SilenceAfterResetPrimesTheCompressorGainTo1000)
{
    EngineHarness h(kFs);
    const auto& s = h.state().flanger[0];
    const FlangerParams p{true, 1.0f, 0.5f, 0.0f, 1.0f}; // no feedback: the loop carries this block's input only
    runFlanger(h.engine(), constant(2, kBlock, 0.0f), 0, p);
    const double relative = 1e-6; // dbToGain(-60) in float
    for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(s.compressorGains[c], 1000.0, 1000.0 * relative);
        EXPECT_EQ(s.compressors[c].envelope, dsp::kCompanderFloor);
        EXPECT_EQ(s.expanders[c].envelope, dsp::kCompanderFloor);
    }
    // Loud audio moves the compander; a relock primes it again from the next first frame.
    flangerRun(h, noiseChannels(2, 4000, 5, 0.9f), {kBlock}, p, 0, kBlock);
    EXPECT_LT(s.compressorGains[0], 10.0f);
    EXPECT_GT(s.compressors[1].envelope, 0.1f);
    h.engine().invalidatePositions();
    Channels level = constant(2, kBlock, 0.0f);
    level[0].assign(kBlock, 0.25f);
    runFlanger(h.engine(), level, 100000, p);
    const double envelopeDrift = 0.05; // 32 frames of a 500 ms envelope moving toward 1
    EXPECT_NEAR(s.compressorGains[0], 1.0 / 0.25, envelopeDrift);
    EXPECT_EQ(s.compressors[1].envelope, dsp::kCompanderFloor); // silent channel: primed at the floor
}

// Here the jump is detected from the position alone: the running instance has reached frame 3200
// and is then given 500. The rates and depths differ widely, so anything smoothed from the old
// settings would break the exact equality. Only the sweep is compared, since the two loops hold
// different audio.
TEST(Flanger, JumpBackRelocksTheSweepLikeAFirstBlock)
{
    const FlangerParams slow{true, 0.3f, 0.5f, 0.5f, 1.0f};
    const FlangerParams fast{true, 3.0f, 0.9f, 0.5f, 1.0f};
    EngineHarness running(kFs), fresh(kFs);
    flangerRun(running, noiseChannels(2, 3200, 3, 0.5f), {kBlock}, slow);
    runFlanger(running.engine(), noiseChannels(2, kBlock, 4, 0.5f), 500, fast);
    runFlanger(fresh.engine(), noiseChannels(2, kBlock, 4, 0.5f), 500, fast);
    const auto& a = running.state().flanger[0];
    const auto& b = fresh.state().flanger[0];
    EXPECT_EQ(a.lfoPhase, b.lfoPhase);
    EXPECT_EQ(a.depth, b.depth);
    EXPECT_EQ(a.rate, b.rate);
}

// ---------------------------------------------------------------------------------------
// In place, instances, reset.

TEST(Flanger, InPlaceEqualsOutOfPlace)
{
    EngineHarness a(kFs), b(kFs);
    for (int block = 0; block < 60; ++block) {
        const Channels in = noiseChannels(2, kBlock, block, 0.7f);
        const Channels expected = runFlanger(a.engine(), in, block * kBlock, {true, 0.5f, 0.4f, 0.6f, 0.7f});
        Channels io = in;
        float* ptr[2] = {io[0].data(), io[1].data()};
        // Input and output are the same pointers, so a sample overwritten before it is read would
        // show up. The settings repeat those of the reference call above in the order enabled,
        // rate, depth, feedback, mix; change both together.
        b.engine().processFlanger(ptr, ptr, 2, kBlock, block * kBlock, 0, true, 0.5f, 0.4f, 0.6f, 0.7f);
        ASSERT_TRUE(identical(io, expected)) << "block " << block;
    }
}

TEST(Flanger, ABlockOfNoFramesChangesNothing)
{
    EngineHarness h(kFs);
    flangerRun(h, noiseChannels(2, 300, 1, 0.5f), {kBlock}, {});
    // The whole state is compared as raw bytes, so a field added later is covered without touching
    // this test.
    std::vector<unsigned char> before(sizeof(ondrel::FlangerState));
    std::memcpy(before.data(), &h.state().flanger[0], before.size());
    runFlanger(h.engine(), constant(2, 0, 0.0f), 0, {}); // a jump back, with no frame to prime from
    EXPECT_EQ(std::memcmp(before.data(), &h.state().flanger[0], before.size()), 0);
}

TEST(Flanger, InstancesAreIndependent)
{
    const Channels in = noiseChannels(2, 2000, 8, 0.7f);
    EngineHarness alone(kFs), shared(kFs);
    const Channels expected = flangerRun(alone, in, {32}, {}, 1);
    // Instance 0 first plays louder, different noise over the same positions. If the instances
    // shared a ring, an envelope or a remembered position, the following run on instance 1 would
    // differ from the one on the unused harness.
    flangerRun(shared, noiseChannels(2, 2000, 99, 0.9f), {32}, {}, 0);
    EXPECT_TRUE(identical(flangerRun(shared, in, {32}, {}, 1), expected));
}

TEST(Flanger, ResetClearsEverythingTheNextRunDependsOn)
{
    EngineHarness h(kFs);
    const Channels in = noiseChannels(2, 3000, 21, 0.7f);
    const FlangerParams p{true, 1.3f, 0.8f, 0.9f, 1.0f};
    const Channels first = flangerRun(h, in, {32}, p);
    // The rate is the one already set, and the call must still clear the state: skipping the work
    // for an unchanged rate would leave the first run's echoes in the loop.
    h.engine().setSampleRate(kFs);
    EXPECT_TRUE(identical(flangerRun(h, in, {32}, p), first));
}

TEST(Flanger, ResetValues)
{
    EngineHarness h(kFs);
    // Taken as a mutable reference because the test overwrites the rings itself.
    auto& s = h.state().flanger[1];
    flangerRun(h, noiseChannels(2, 500, 3, 0.7f), {32}, {}, 1);
    // 500 frames reach only part of a ring, so the whole of it is filled by hand; otherwise
    // samples that reset missed could pass as zeros.
    for (auto& ring : s.delayLines)
        for (float& v : ring.samples)
            v = 1.0f;
    h.engine().reset();
    for (const auto& ring : s.delayLines) {
        EXPECT_EQ(ring.writeIndex, 4064);
        for (float v : ring.samples)
            ASSERT_EQ(v, 0.0f);
    }
    EXPECT_EQ(s.lastPosition, ondrel::kNoPosition);
    // With these flags set, the next block takes its targets directly instead of gliding from old
    // values.
    EXPECT_TRUE(s.modulationSnap && s.feedbackGain.snap && s.dryGain.snap && s.wetGain.snap);
    EXPECT_EQ(s.clipper.L, 1.0f); // drive 1
    EXPECT_EQ(s.sampleRate, 0.0f);
}

// ---------------------------------------------------------------------------------------
// Parameter values outside the contract: the read offsets stay inside the ring, the
// output finite, and the sweep recovers once the values are valid again.

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct BadCase {
    const char* name;
    FlangerParams params;
};

class FlangerBadValues : public ::testing::TestWithParam<BadCase> {};

TEST_P(FlangerBadValues, StayInsideTheRingAndFinite)
{
    // 1 Hz makes the time constants and the sweep tiny in frames, while 192000 Hz makes the sweep
    // longest, so the limits are tried at both extremes.
    for (int fs : {1, 48000, 192000}) {
        SCOPED_TRACE(fs);
        EngineHarness h(fs);
        const auto& s = h.state().flanger[0];
        int64_t position = 0;
        for (int block = 0; block < 200; ++block, position += kBlock) {
            // The position runs on from block to block, so the bad values act on a continuing
            // sweep and not just on a first block.
            const Channels out =
                runFlanger(h.engine(), noiseChannels(2, kBlock, block, 0.8f), position, GetParam().params);
            ASSERT_TRUE(allFinite(out)) << "block " << block;
        }
        // A comparison with NaN is false, so these bounds also fail if the state itself has become
        // NaN.
        EXPECT_LE(std::fabs(s.lfoPhase), 1.0f);
        EXPECT_GE(s.depth, 0.0f);
        EXPECT_LE(s.depth, ondrel::kMaxFlangerDepth);
        EXPECT_GE(s.feedbackGain.value, 0.0f);
        EXPECT_LE(s.feedbackGain.value, 0.99f);
        for (int block = 0; block < 100; ++block, position += kBlock) {
            // The position continues without a jump, so recovery cannot come from a relock: a NaN
            // kept in a smoothed value would survive into these blocks.
            const Channels out = runFlanger(h.engine(), noiseChannels(2, kBlock, block, 0.8f), position, {});
            ASSERT_TRUE(allFinite(out)) << "valid block " << block;
        }
        EXPECT_TRUE(std::isfinite(s.rate) && std::isfinite(s.depth) && std::isfinite(s.lfoPhase));
    }
}

// Extending the 4 ms at 1 Hz of the sweep cases, a rate of 0.01 Hz at full depth would ask for 400
// ms, 19200 frames at 48000 Hz, so the depth limit has to hold it. The all-NaN case is disabled
// because the loop keeps running then and still uses the values.
INSTANTIATE_TEST_SUITE_P(Flanger, FlangerBadValues,
                         ::testing::Values(BadCase{"RateNaN", {true, kNaN, 0.5f, 0.5f, 1.0f}},
                                           BadCase{"RateInfinite", {true, kInf, 0.5f, 0.5f, 1.0f}},
                                           BadCase{"RateMinusInfinite", {true, -kInf, 0.5f, 0.5f, 1.0f}},
                                           BadCase{"RateZero", {true, 0.0f, 0.5f, 0.5f, 1.0f}},
                                           BadCase{"RateNegative", {true, -2.0f, 0.5f, 0.5f, 1.0f}},
                                           BadCase{"RateTiny", {true, 1e-30f, 1.0f, 0.5f, 1.0f}},
                                           BadCase{"RateHuge", {true, 1e30f, 1.0f, 0.5f, 1.0f}},
                                           BadCase{"SweepBeyondTheRing", {true, 0.01f, 1.0f, 0.9f, 1.0f}},
                                           BadCase{"DepthNaN", {true, 1.0f, kNaN, 0.5f, 1.0f}},
                                           BadCase{"DepthInfinite", {true, 1.0f, kInf, 0.5f, 1.0f}},
                                           BadCase{"DepthMinusInfinite", {true, 1.0f, -kInf, 0.5f, 1.0f}},
                                           BadCase{"FeedbackNaN", {true, 1.0f, 0.5f, kNaN, 1.0f}},
                                           BadCase{"FeedbackInfinite", {true, 1.0f, 0.5f, kInf, 1.0f}},
                                           BadCase{"FeedbackNegative", {true, 1.0f, 0.5f, -1.0f, 1.0f}},
                                           BadCase{"MixNaN", {true, 1.0f, 0.5f, 0.5f, kNaN}},
                                           BadCase{"MixInfinite", {true, 1.0f, 0.5f, 0.5f, kInf}},
                                           BadCase{"MixMinusInfinite", {true, 1.0f, 0.5f, 0.5f, -kInf}},
                                           BadCase{"MixAboveTwo", {true, 1.0f, 0.5f, 0.5f, 5.0f}},
                                           BadCase{"AllNaNDisabled", {false, kNaN, kNaN, kNaN, kNaN}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Flanger, ValidValuesAtOneHertzGiveFiniteOutput)
{
    EngineHarness h(1); // no report from the preparation either
    int64_t position = 0;
    // The position carries on across the four rates, so each change of rate meets a loop that is
    // already running.
    for (float rate : {0.05f, 0.3f, 1.0f, 10.0f})
        for (int block = 0; block < 50; ++block, position += kBlock)
            ASSERT_TRUE(allFinite(runFlanger(h.engine(), noiseChannels(2, kBlock, block, 0.8f), position,
                                             {true, rate, 1.0f, 1.0f, 1.0f})));
}

TEST(Flanger, BeforeAnySampleRateTheInputPassesThrough)
{
    // Outside the contract, but defined: no rate to scale the sweep by, so no wet path.
    EngineHarness h(0);
    for (int block = 0; block < 10; ++block) {
        const Channels in = noiseChannels(2, kBlock, block, 0.5f);
        EXPECT_TRUE(identical(runFlanger(h.engine(), in, block * kBlock, {}), in));
    }
}

} // namespace

namespace {

// A ring turned by inTurn slots: every sample keeps its age (its distance from the write
// index), so every read of the ring gives the same value from other slots.
void turnRing(ondrel::DelayRing& ioRing, int inTurn)
{
    std::vector<float> before(ioRing.samples, ioRing.samples + ondrel::kDelayRingSize);
    for (int slot = 0; slot < ondrel::kDelayRingSize; ++slot)
        ioRing.samples[ondrel::wrapRingIndex(slot + inTurn)] = before[static_cast<size_t>(slot)];
    ioRing.writeIndex = ondrel::wrapRingIndex(ioRing.writeIndex + inTurn);
}

struct TurnedRingsCase {
    const char* name;
    int turn0, turn1;        // slots each ring is turned by
    bool moving;             // knobs change every block (the glides run) or rest
    std::vector<int> sizes;  // block lengths, repeated
};

class FlangerTurnedRings : public ::testing::TestWithParam<TurnedRingsCase> {};

} // namespace

// The reads come in several forms: indices shared by both rings or each ring's own, the
// two samples of a read in one load or each wrapped, four frames per vector or one. Rings
// turned against each other take other forms (other write indices, other wraps) from the
// same ages: the output must keep every bit.
TEST_P(FlangerTurnedRings, ReadLikeTheRingsTheyCameFrom)
{
    const auto& c = GetParam();
    auto plain = std::make_unique<ondrel::FlangerState>();
    ondrel::resetFlanger(*plain);
    ondrel::prepareFlanger(*plain, static_cast<float>(kFs));
    int64_t position = 0;
    std::vector<float> in0(kBlock), in1(kBlock), out0(kBlock), out1(kBlock), turned0(kBlock), turned1(kBlock);
    const float* const in[2] = {in0.data(), in1.data()};
    float* const out[2] = {out0.data(), out1.data()};
    float* const turnedOut[2] = {turned0.data(), turned1.data()};
    const auto fill = [&](int block) {
        const Channels noise = noiseChannels(2, kBlock, block, 0.7f);
        std::copy(noise[0].begin(), noise[0].end(), in0.begin());
        std::copy(noise[1].begin(), noise[1].end(), in1.begin());
    };
    // A lead-in fills the rings and the loop.
    for (int block = 0; block < 200; ++block, position += kBlock) {
        fill(block);
        ondrel::processFlanger(in, out, 2, kBlock, position, true, 2.0f, 0.7f, 0.6f, 0.8f, *plain);
    }
    auto turned = std::make_unique<ondrel::FlangerState>(*plain);
    turnRing(turned->delayLines[0], c.turn0);
    turnRing(turned->delayLines[1], c.turn1);
    for (int block = 0; block < 400; ++block) {
        fill(1000 + block);
        const int n = c.sizes[static_cast<size_t>(block) % c.sizes.size()];
        const float rate = c.moving ? 0.5f + static_cast<float>(block % 7) : 2.0f;
        const float depth = c.moving ? static_cast<float>(block % 5) * 0.25f : 0.7f;
        const float feedback = c.moving ? static_cast<float>(block % 3) * 0.45f : 0.6f;
        ondrel::processFlanger(in, out, 2, n, position, true, rate, depth, feedback, 0.8f, *plain);
        ondrel::processFlanger(in, turnedOut, 2, n, position, true, rate, depth, feedback, 0.8f, *turned);
        position += n;
        for (int k = 0; k < n; ++k) {
            ASSERT_EQ(std::memcmp(&out0[static_cast<size_t>(k)], &turned0[static_cast<size_t>(k)], sizeof(float)), 0)
                << "block " << block << " frame " << k;
            ASSERT_EQ(std::memcmp(&out1[static_cast<size_t>(k)], &turned1[static_cast<size_t>(k)], sizeof(float)), 0)
                << "block " << block << " frame " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flanger, FlangerTurnedRings,
    ::testing::Values(TurnedRingsCase{"BothTheSameResting", 1000, 1000, false, {32}},
                      TurnedRingsCase{"BothTheSameMoving", 2049, 2049, true, {32, 7, 1, 30, 4}},
                      TurnedRingsCase{"SecondOnlyResting", 0, 37, false, {32}},
                      TurnedRingsCase{"SecondOnlyMoving", 0, 4095, true, {32, 5, 13, 32, 2}},
                      TurnedRingsCase{"ApartOddBlocks", 3, 1500, false, {31, 29, 3, 17}},
                      TurnedRingsCase{"ApartMoving", 1, 2, true, {32, 9, 27}}),
    [](const auto& info) { return std::string(info.param.name); });
