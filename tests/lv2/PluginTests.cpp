// The plugin in-process, hosted through lilv: instantiation with and without host
// features, run lengths, shared buffers, control limits, tempo sync, the transport
// position handed to the chorus and flanger, activation, and real-time behaviour. The
// engine spy (EngineSpy.h) shows what the plugin asks of the engine.
#include "AllocationWatch.h"
#include "ControlRegister.h"
#include "EngineSpy.h"
#include "Lv2Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace lv2_testing;

using Channels = std::vector<std::vector<float>>;

constexpr float kEchoTolerance = 1e-3f; // -60 dBFS: 10 ms is 480.00004 samples, not exactly 480
constexpr int kRate = 48000;

// Repeatable noise: the same seed gives the same samples, which lets two renders be compared
// exactly. The seed runs on from one channel to the next, so the channels differ.
Channels noise(int channels, size_t frames, uint32_t seed)
{
    Channels x(static_cast<size_t>(channels), std::vector<float>(frames));
    for (auto& channel : x)
        for (float& v : channel) {
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits fit a float exactly; divided by 2^24 and shifted they give values
            // from -0.5 up to just below 0.5.
            v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        }
    return x;
}

// Renders `input` in runs whose lengths cycle through `runs` (which holds at least one
// non-zero length).
Channels render(PluginInstance& plugin, const Channels& input, const std::vector<uint32_t>& runs)
{
    const size_t frames = input[0].size();
    Channels out(input.size(), std::vector<float>(frames));
    size_t done = 0;
    for (size_t r = 0; done < frames; ++r) {
        // The last run is cut to what is left: 6000 frames in runs of {33, 1000} end with a run of
        // 802. A length of 0 is passed on as an empty run and moves nothing. Lengths must not
        // exceed PluginInstance::kMaxFrames, the size of the buffers copied into.
        const auto n = static_cast<uint32_t>(std::min<size_t>(runs[r % runs.size()], frames - done));
        for (size_t c = 0; c < input.size(); ++c)
            std::copy_n(input[c].begin() + static_cast<long>(done), n, plugin.in(static_cast<int>(c)));
        plugin.run(n);
        for (size_t c = 0; c < input.size(); ++c)
            std::copy_n(plugin.out(static_cast<int>(c)), n, out[c].begin() + static_cast<long>(done));
        done += n;
    }
    return out;
}

// Sets every control a test of both plugins needs, by the variant's symbols.
void setTimes(PluginInstance& plugin, float left, float right)
{
    // The mono plugin has a single time control, so `right` has no effect there.
    if (plugin.channels() == 2) {
        plugin.set("time_l", left);
        plugin.set("time_r", right);
    } else {
        plugin.set("time", left);
    }
}

// The spy's control calls so far, and the frame each begins at.
struct TimedControl {
    long frame;
    ControlCall call;
};
// The start frame is the sum of the frame counts before it. That is a position in the run only
// while one model record is running: during a fade two records are called for the same block and
// both add to the sum.
std::vector<TimedControl> controlCalls()
{
    std::vector<TimedControl> calls;
    long frame = 0;
    const EngineSpy& spy = engineSpy();
    for (int i = 0; i < std::min(spy.numControls, EngineSpy::kCapacity); ++i) {
        calls.push_back({frame, spy.controls[i]});
        frame += spy.controls[i].frames;
    }
    return calls;
}

std::vector<ProcessorCall> callsOf(Processor processor)
{
    // Reserves room for the full log and then shrinks it to the calls found, so this allocates and
    // has no place inside an AllocationWatch.
    std::vector<ProcessorCall> calls(EngineSpy::kCapacity);
    calls.resize(static_cast<size_t>(engineSpy().processorCalls(processor, calls.data(), EngineSpy::kCapacity)));
    return calls;
}

// Instantiation ---------------------------------------------------------------------------

TEST(Lv2Instantiation, WithoutUridMapTheAtomPortIsIgnoredAndOneFrameRunsEcho)
{
    // lv2apply offers no features (a null list) and connects the atom port to a float, then
    // runs one frame at a time.
    for (const char* uri : {kMonoUri, kStereoUri})
        for (Features features : {Features::None, Features::EmptyList}) {
            SCOPED_TRACE(std::string(uri) + (features == Features::None ? ", null features" : ", empty features"));
            PluginInstance plugin(uri, kRate, features);
            ASSERT_TRUE(plugin.ok());
            // Four bytes, less than the 8-byte header of an atom, so nothing here can be read as a
            // sequence. Without urid:map the plugin has no number to recognise an event type by
            // either.
            float notAnAtom = 0.0f;
            plugin.connectAtomPort(&notAnAtom);
            setTimes(plugin, 10.0f, 10.0f);
            // No feedback and no dry signal leave a single echo of the impulse: 10 ms at 48 kHz
            // puts it at frame 480, with silence on both sides.
            plugin.set("feedback", 0.0f);
            plugin.set("mix", 1.0f);
            Channels input(static_cast<size_t>(plugin.channels()), std::vector<float>(1000, 0.0f));
            for (auto& channel : input)
                channel[0] = 1.0f;
            const Channels out = render(plugin, input, {1});
            for (const auto& channel : out)
                for (size_t k = 0; k < channel.size(); ++k)
                    ASSERT_NEAR(channel[k], k == 480 ? 1.0f : 0.0f, kEchoTolerance) << "frame " << k;
        }
}

TEST(Lv2Instantiation, RefusesSampleRatesTheEngineRefusesAndSaysNothing)
{
    // The values sit around the edges: 192001 is one above the highest rate accepted in the next
    // test, 0.5 becomes 0 when converted to the engine's int, and NaN compares false with any
    // limit, so a plain range check can let it through.
    for (double rate : {0.0, -48000.0, 0.5, 192001.0, 384000.0, std::numeric_limits<double>::quiet_NaN()}) {
        testing::internal::CaptureStderr();
        const PluginInstance plugin(kStereoUri, rate);
        EXPECT_FALSE(plugin.ok()) << rate << " Hz";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << rate << " Hz: no engine report";
    }
}

TEST(Lv2Instantiation, EveryRateFrom1HzTo192kHzRendersFiniteAudio)
{
    for (double rate : {1.0, 8000.0, 44100.0, 96000.0, 192000.0}) {
        PluginInstance plugin(kStereoUri, rate);
        ASSERT_TRUE(plugin.ok()) << rate << " Hz";
        plugin.set("model", 5.0f); // Tape: the most filters to design
        plugin.set("feedback", 0.8f);
        plugin.set("pitch", 1.0f);
        // One run of the largest size the host's buffers hold. At 1 Hz the default delay of 250 ms
        // is only a quarter of a frame, at 192 kHz it is 48000 frames.
        const Channels out = render(plugin, noise(2, 8192, 3), {8192});
        for (const auto& channel : out)
            for (float v : channel)
                ASSERT_TRUE(std::isfinite(v)) << rate << " Hz";
    }
}

// Runs ------------------------------------------------------------------------------------

TEST(Lv2Run, OutputDoesNotDependOnTheRunLengths)
{
    for (const char* uri : {kMonoUri, kStereoUri}) {
        // The delays fall between frames (23.7 ms is 1137.6 frames, 31.3 ms is 1502.4), so a
        // position that drifts with the run length changes the samples. The mono plugin takes the
        // left one only.
        auto configure = [](PluginInstance& plugin) {
            plugin.set("model", 1.0f); // Digital
            setTimes(plugin, 23.7f, 31.3f);
            plugin.set("feedback", 0.6f);
            plugin.set("drive", 0.4f);
            plugin.set("mix", 0.7f);
            plugin.set("detune", 1.0f);
        };
        PluginInstance whole(uri, kRate);
        configure(whole);
        const Channels input = noise(whole.channels(), 6000, 11);
        const Channels reference = render(whole, input, {6000});
        // Single frames, an empty run between short ones, the engine's block size, one frame more
        // than that, and one run that spans many blocks.
        for (const std::vector<uint32_t>& runs :
             std::vector<std::vector<uint32_t>>{{1}, {7, 0, 31}, {32}, {33, 1000}, {4096}}) {
            PluginInstance split(uri, kRate);
            configure(split);
            // Compared without tolerance: each sample must be identical. A new instance renders
            // each split because delay lines and smoothing keep state from the render before.
            ASSERT_EQ(render(split, input, runs), reference) << uri << ", runs of " << runs[0] << " frames first";
        }
    }
}

TEST(Lv2Run, OutputsMayShareTheInputsBuffers)
{
    const Channels input = noise(2, 4096, 5);
    // Half the dry signal stays in the output and the two delays differ, so an input overwritten
    // before it was read, or swapped channels, would show in the comparison.
    auto configure = [](PluginInstance& plugin) {
        setTimes(plugin, 3.1f, 7.9f);
        plugin.set("feedback", 0.5f);
        plugin.set("mix", 0.5f);
    };
    PluginInstance separate(kStereoUri, kRate);
    configure(separate);
    const Channels reference = render(separate, input, {256});

    // Each output on its own input's buffer, then crossed: left out on the right input.
    for (bool crossed : {false, true}) {
        PluginInstance shared(kStereoUri, kRate);
        configure(shared);
        // In the crossed case the left output is written over the right input, so the plugin has
        // to have taken in both channels of a block before it writes either.
        shared.connectOutput(0, shared.in(crossed ? 1 : 0));
        shared.connectOutput(1, shared.in(crossed ? 0 : 1));
        Channels out(2, std::vector<float>(input[0].size()));
        for (size_t done = 0; done < input[0].size(); done += 256) {
            std::copy_n(input[0].begin() + static_cast<long>(done), 256, shared.in(0));
            std::copy_n(input[1].begin() + static_cast<long>(done), 256, shared.in(1));
            shared.run(256);
            // The output is read back from the input buffer it was connected to: when crossed,
            // left is found in in(1).
            std::copy_n(shared.in(crossed ? 1 : 0), 256, out[0].begin() + static_cast<long>(done));
            std::copy_n(shared.in(crossed ? 0 : 1), 256, out[1].begin() + static_cast<long>(done));
        }
        EXPECT_EQ(out, reference) << (crossed ? "crossed" : "in place");
    }
}

TEST(Lv2Run, LongRunsReachTheEngineInBlocksOfAtMost32Frames)
{
    PluginInstance plugin(kStereoUri, kRate);
    engineSpy().clear();
    plugin.run(4096);
    const std::vector<TimedControl> calls = controlCalls();
    ASSERT_FALSE(calls.empty());
    // The end of the last block must be the end of the run. As no fade is running the sum counts
    // each frame once, so a lost or repeated block would miss 4096.
    EXPECT_EQ(calls.back().frame + calls.back().call.frames, 4096);
    for (const TimedControl& c : calls) {
        EXPECT_GE(c.call.frames, 1);
        EXPECT_LE(c.call.frames, 32);
        EXPECT_EQ(c.call.channels, 2);
    }
}

#if defined(ONDREL_TEST_CONTROL_REGISTER)
// The control register without its sticky exception flags: rounding, masks, flushing.
ControlRegister floatingPointMode()
{
    // Ordinary arithmetic may raise the sticky flags, which would make two readings differ
    // although the mode is the same.
    return readControlRegister() & ~kStatusBits;
}

TEST(Lv2Run, ProcessesWithDenormalsFlushedAndHandsTheCallersModeBack)
{
    const ControlRegister before = readControlRegister();
    // With flushing off beforehand, flushesDenormals in the log can only come from the plugin
    // having switched it on itself.
    writeControlRegister(before & ~kFlushBits); // a host thread without flush-to-zero
    const ControlRegister callers = floatingPointMode();
    {
        PluginInstance plugin(kMonoUri, kRate);
        EXPECT_EQ(floatingPointMode(), callers) << "instantiation (the engine's factory) changed the thread's mode";
        engineSpy().clear();
        plugin.run(256);
        EXPECT_EQ(floatingPointMode(), callers) << "run changed the host thread's mode";
        for (const TimedControl& c : controlCalls())
            ASSERT_TRUE(c.call.flushesDenormals) << "the engine ran without flush-to-zero at frame " << c.frame;
    }
    writeControlRegister(before);
}
#endif

TEST(Lv2Run, ActivationAfterDeactivationSilencesTheEchoes)
{
    for (bool cycle : {false, true}) {
        PluginInstance plugin(kMonoUri, kRate);
        plugin.set("time", 10.0f);
        plugin.set("feedback", 0.9f);
        plugin.set("mix", 1.0f);
        plugin.in(0)[0] = 1.0f;
        // The impulse's first echo is due at frame 480, so after 100 frames it is still inside the
        // delay line when the instance is deactivated.
        plugin.run(100);
        plugin.in(0)[0] = 0.0f;
        if (cycle) {
            plugin.deactivate();
            plugin.activate();
        }
        // The echoes at 480, 960, 1440 and 1920 frames after the impulse fall on frames 380, 860,
        // 1340 and 1820 of this run.
        plugin.run(2000);
        float peak = 0.0f;
        for (int k = 0; k < 2000; ++k)
            peak = std::max(peak, std::fabs(plugin.out(0)[k]));
        // The pass without the cycle shows that there were echoes to silence; after the cycle the
        // output must be exactly zero, not merely quiet.
        if (cycle)
            EXPECT_EQ(peak, 0.0f) << "echoes from before the deactivation";
        else
            EXPECT_GT(peak, 0.5f) << "the echoes go on while active";
    }
}

// Controls --------------------------------------------------------------------------------

struct LimitCase {
    const char* name;
    const char* symbol;
    float value;
    // When set, `value` is not used.
    bool disconnect; // the port connected to nothing instead
    int model;       // expected in the control calls
    float delayMs;   // expected in the control calls
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class Lv2ControlLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Lv2ControlLimits, ReachTheEngineWithinRange)
{
    const LimitCase& c = GetParam();
    PluginInstance plugin(kMonoUri, kRate);
    if (c.disconnect)
        plugin.disconnect(c.symbol);
    else
        plugin.set(c.symbol, c.value);
    engineSpy().clear();
    // One block's worth of frames, hence one control call. A plugin that faded from Clean to the
    // model set before its first run would make a second call and fail the size check.
    plugin.run(32);
    const std::vector<TimedControl> calls = controlCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].call.model, c.model);
    EXPECT_EQ(calls[0].call.delayMs[0], c.delayMs);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Out-of-range numbers go to the nearest end (-5 ms to 1, model 9 to 5), while NaN, which has no
// nearest end, and a missing connection both give the default of 250 ms.
INSTANTIATE_TEST_SUITE_P(Lv2Controls, Lv2ControlLimits,
                         ::testing::Values(LimitCase{"TimeBelowRange", "time", -5.0f, false, 0, 1.0f},
                                           LimitCase{"TimeAboveRange", "time", 1e6f, false, 0, 10000.0f},
                                           LimitCase{"TimeNaNIsTheDefault", "time", kNaN, false, 0, 250.0f},
                                           LimitCase{"TimeUnconnectedIsTheDefault", "time", 0.0f, true, 0, 250.0f},
                                           LimitCase{"ModelAboveRangeIsTape", "model", 9.0f, false, 5, 250.0f},
                                           LimitCase{"ModelBelowRangeIsClean", "model", -3.0f, false, 0, 250.0f},
                                           LimitCase{"ModelRoundsToNearest", "model", 2.4f, false, 2, 250.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Lv2Controls, ANewModelOrColourStartsAtItsDelayWhileTheOldOneFadesOut)
{
    // Model 0 -> 1, and colour 0 -> 2 while that fade runs: the colour waits for its end, so
    // that no more than two records run at once. Each record switched to starts its delay
    // smoothing at its target; one fading out goes on from where it was.
    constexpr int kFadeCalls = (30 * kRate / 1000 + 31) / 32; // a 30 ms fade in 32-frame blocks
    PluginInstance plugin(kMonoUri, kRate);
    // Run before the log is cleared, so that record 0 is already playing and its own start does
    // not appear among the calls checked.
    plugin.run(64);
    engineSpy().clear();
    plugin.set("model", 1.0f);
    plugin.run(64);
    // Only two blocks of the model's fade have passed here, out of 1440 / 32 = 45, so the colour
    // change arrives while it is still running.
    plugin.set("colour", 2.0f);
    plugin.run(4096);
    const std::vector<TimedControl> calls = controlCalls();
    // One number for model and colour: model 1 with colour 2 is 12. The assertion in the loop
    // admits only 0, 10 and 12, which also keeps the index into `count` in range.
    auto record = [](const ControlCall& c) { return c.model * 10 + c.state; };
    std::vector<int> order; // records in the order of their first call
    int count[60] = {};
    int lastOfOld = -1, firstOfColour = -1;
    for (size_t i = 0; i < calls.size(); ++i) {
        const int r = record(calls[i].call);
        ASSERT_TRUE(r == 0 || r == 10 || r == 12) << "call " << i << ": model " << calls[i].call.model;
        // Must come before the increment below: a count of 0 marks a record's first call, the only
        // one that may reset its smoothing. Record 0 was running before the log began and so may
        // not reset at all.
        EXPECT_EQ(calls[i].call.resetSmoothing, count[r] == 0 && r != 0) << "call " << i << ", record " << r;
        if (count[r]++ == 0)
            order.push_back(r);
        if (r == 0)
            lastOfOld = static_cast<int>(i);
        if (r == 12 && firstOfColour < 0)
            firstOfColour = static_cast<int>(i);
    }
    // Record 10 comes before 0 because, within a block, the record being switched to is called
    // ahead of the one fading out.
    EXPECT_EQ(order, (std::vector<int>{10, 0, 12}));
    EXPECT_EQ(count[0], kFadeCalls) << "the old model runs for one fade";
    EXPECT_LT(lastOfOld, firstOfColour) << "the colour's fade waits for the model's";
    // 4160 frames are 130 blocks, each with one call of the current record. The colour's fade adds
    // 45 calls, as 10 and 12 then both run, which makes 175; the model's fade adds its extra calls
    // to record 0 instead.
    EXPECT_EQ(count[10] + count[12], (64 + 4096) / 32 + kFadeCalls) << "one block of both during each fade";
}

// A switch away from Tape while echoes ring, through the stereo plugin as a host runs it:
// the roughest step of the output (its second difference) around the switch and around
// the return of what was written then stays near that of the renders without a switch.
TEST(Lv2Controls, SwitchingFromTapeToCleanDoesNotClick)
{
    constexpr int kRun = 64;
    // Rounded down to a multiple of kRun because the render loop switches when a run starts
    // exactly here; at any other frame the switch would not take place. At 48 kHz this is frame
    // 33600.
    constexpr int kSwitch = 700 * kRate / 1000 / kRun * kRun;
    constexpr int kDelay = 300 * kRate / 1000;
    constexpr int kWindow = kRate / 200 + kRate / 10; // from 5 ms before to 100 ms after
    constexpr int kFrames = kSwitch + kDelay + kWindow;
    constexpr double kAllowedRatio = 2.0; // as for the host library's switches
    // Decaying 330 Hz notes every 270 ms with a 3 ms attack, overlapping.
    std::vector<float> x(kFrames, 0.0f);
    // Each note starts from zero through its attack and has decayed to about 3 % when the next
    // begins, so the input has no click of its own.
    for (int onset = 0; onset < kFrames; onset += 270 * kRate / 1000)
        for (int k = onset; k < kFrames; ++k) {
            const double t = static_cast<double>(k - onset) / kRate;
            x[static_cast<size_t>(k)] += static_cast<float>(0.4 * (1.0 - std::exp(-t / 0.003)) *
                                                            std::exp(-t / 0.08) * std::sin(2.0 * 3.14159265358979323846 * 330.0 * t));
        }
    // Renders the notes through a new instance and returns the roughest step in the two windows.
    // With `before` equal to `after` the set() in the middle changes nothing, which gives the
    // renders without a switch.
    auto roughness = [&](float before, float after) {
        PluginInstance plugin(kStereoUri, kRate);
        plugin.set("model", before);
        setTimes(plugin, 300.0f, 300.0f);
        plugin.set("feedback", 0.6f);
        plugin.set("mix", 1.0f);
        std::vector<float> left(kFrames);
        for (int start = 0; start < kFrames; start += kRun) {
            if (start == kSwitch)
                plugin.set("model", after);
            const int n = std::min(kRun, kFrames - start);
            for (int c = 0; c < 2; ++c)
                std::copy_n(x.begin() + start, n, plugin.in(c));
            plugin.run(static_cast<uint32_t>(n));
            std::copy_n(plugin.out(0), n, left.begin() + start);
        }
        double largest = 0.0;
        // The first window starts at frame 33360, around the switch; the second at 47760, one
        // delay later, when the signal written around the switch comes back. Both are far enough
        // from the ends for left[i - 1] and left[i + 1] to exist.
        for (int windowStart : {kSwitch - kRate / 200, kSwitch + kDelay - kRate / 200})
            for (int k = windowStart; k < std::min(windowStart + kWindow, kFrames - 1); ++k) {
                const auto i = static_cast<size_t>(k);
                // A smooth curve gives little here and a jump gives its full height: 0.2, 0.2, 0.3
                // yields 0.1, while a 330 Hz sine of amplitude 0.4 stays near 0.0007.
                largest = std::max(largest, std::fabs(static_cast<double>(left[i + 1]) - 2.0 * left[i] + left[i - 1]));
            }
        return largest;
    };
    const double switched = roughness(5.0f, 0.0f);
    // Each model has a roughness of its own, so the switch is measured against the rougher of the
    // two.
    const double reference = std::max(roughness(5.0f, 5.0f), roughness(0.0f, 0.0f));
    // A nearly silent render would make the ratio below meaningless.
    ASSERT_GT(reference, 1e-4) << "the echoes ring in the windows";
    EXPECT_LT(switched, kAllowedRatio * reference) << "ratio " << switched / reference;
}

// Tempo sync ------------------------------------------------------------------------------

struct TempoCase {
    const char* name;
    Features features;
    float sync;
    float note;                   // index of the note port: 8 is 1/8 dotted, 9 is 1/4
    float bpmControl;             // the plugin's own tempo control
    std::optional<float> hostBpm; // time:beatsPerMinute from the host, at frame 0
    float delayMs;                // expected
};

void PrintTo(const TempoCase& c, std::ostream* os)
{
    *os << c.name;
}

class Lv2TempoSync : public ::testing::TestWithParam<TempoCase> {};

TEST_P(Lv2TempoSync, DelayTimeFollowsTheTempo)
{
    const TempoCase& c = GetParam();
    PluginInstance plugin(kStereoUri, kRate, c.features);
    // None of the synced cases expects 300 ms, so that result can only come from the time control
    // itself.
    plugin.set("time_l", 300.0f);
    plugin.set("time_r", 300.0f);
    plugin.set("sync", c.sync);
    plugin.set("note_l", c.note);
    plugin.set("note_r", 9.0f);
    plugin.set("bpm", c.bpmControl);
    if (c.hostBpm)
        plugin.queue({0, std::nullopt, std::nullopt, *c.hostBpm});
    engineSpy().clear();
    plugin.run(64);
    const std::vector<TimedControl> calls = controlCalls();
    ASSERT_FALSE(calls.empty());
    for (const TimedControl& call : calls)
        EXPECT_FLOAT_EQ(call.call.delayMs[0], c.delayMs) << "at frame " << call.frame;
}

// A quarter lasts 60000 / BPM ms: 600 at 100 BPM, and 1000 at the host's 60 where the control's
// 120 would give 500. A dotted eighth is three quarters of that, 375 at 120 BPM. At 20 BPM a
// quarter is 3000 ms, so notes longer than 3 1/3 quarters meet the 10000 ms limit.
INSTANTIATE_TEST_SUITE_P(
    Lv2Controls, Lv2TempoSync,
    ::testing::Values(TempoCase{"QuarterAtTheBpmControl", Features::None, 1.0f, 9.0f, 100.0f, std::nullopt, 600.0f},
                      TempoCase{"DottedEighthAt120", Features::None, 1.0f, 8.0f, 120.0f, std::nullopt, 375.0f},
                      TempoCase{"HostTempoWins", Features::UridMap, 1.0f, 9.0f, 120.0f, 60.0f, 1000.0f},
                      TempoCase{"SyncOffKeepsTheTime", Features::UridMap, 0.0f, 9.0f, 120.0f, 60.0f, 300.0f},
                      TempoCase{"LongNotesStopAt10s", Features::None, 1.0f, 15.0f, 20.0f, std::nullopt, 10000.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lv2TempoSyncChange, HostTempoChangeTakesEffectAtItsFrame)
{
    PluginInstance plugin(kMonoUri, kRate);
    plugin.set("sync", 1.0f);
    plugin.set("note", 9.0f);
    plugin.set("bpm", 120.0f);
    plugin.queue({40, std::nullopt, std::nullopt, 60.0f});
    engineSpy().clear();
    plugin.run(100);
    std::vector<long> starts;
    for (const TimedControl& call : controlCalls()) {
        starts.push_back(call.frame);
        EXPECT_FLOAT_EQ(call.call.delayMs[0], call.frame < 40 ? 500.0f : 1000.0f) << "at frame " << call.frame;
    }
    // The block before the event is cut to 8 frames, and from frame 40 blocks are counted afresh:
    // 32 frames to 72, then the last 28.
    EXPECT_EQ(starts, (std::vector<long>{0, 32, 40, 72})) << "the run is cut at the event";
}

TEST(Lv2TempoSyncChange, AReactivationForgetsTheHostTempo)
{
    // Until the host sends its tempo again, the BPM control sets it, as in a new instance.
    PluginInstance plugin(kMonoUri, kRate);
    plugin.set("sync", 1.0f);
    plugin.set("note", 9.0f);
    plugin.set("bpm", 120.0f);
    // Puts the plugin at 1000 ms first; without this event the 500 ms expected at the end would
    // prove nothing about forgetting.
    plugin.queue({0, std::nullopt, std::nullopt, 60.0f});
    plugin.run(64);
    plugin.deactivate();
    plugin.activate();
    engineSpy().clear();
    plugin.run(64);
    const std::vector<TimedControl> calls = controlCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_FLOAT_EQ(calls[0].call.delayMs[0], 500.0f);
}

// Transport -------------------------------------------------------------------------------

// The chorus and flanger receive the same timeline; returns the chorus's positions and
// frame counts, checking the flanger's against them.
std::vector<std::pair<int64_t, int>> timeline()
{
    const std::vector<ProcessorCall> chorus = callsOf(Processor::Chorus);
    const std::vector<ProcessorCall> flanger = callsOf(Processor::Flanger);
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value. The loop therefore goes on after a mismatch and has to check the flanger's size
    // before each access.
    EXPECT_EQ(chorus.size(), flanger.size());
    std::vector<std::pair<int64_t, int>> positions;
    for (size_t i = 0; i < chorus.size(); ++i) {
        positions.emplace_back(chorus[i].position, chorus[i].frames);
        if (i < flanger.size()) {
            EXPECT_EQ(flanger[i].position, chorus[i].position) << "call " << i;
        }
    }
    return positions;
}

using Timeline = std::vector<std::pair<int64_t, int>>;

TEST(Lv2Transport, WithoutAHostTheTimelineCountsFramesFromActivation)
{
    PluginInstance plugin(kStereoUri, kRate, Features::None);
    plugin.set("chorus", 1.0f);
    plugin.set("flanger", 1.0f);
    engineSpy().clear();
    plugin.run(100);
    plugin.run(50);
    // The second run begins at 100 with a full block of its own; it does not fill up the 4-frame
    // block that ended the first.
    EXPECT_EQ(timeline(), (Timeline{{0, 32}, {32, 32}, {64, 32}, {96, 4}, {100, 32}, {132, 18}}));
    EXPECT_EQ(engineSpy().invalidations, 0);
}

struct TransportStep {
    const char* what;
    Position position;  // at frame 0 of a 64-frame run
    int invalidations;  // expected after the run, counted from the first step
    int64_t firstFrame; // position of the run's first block
};

// The two ends of the position's range, for the wrap: 64 frames on from the largest position less
// 10 is the smallest plus 53, which must count as rolling on and not as a jump.
constexpr int64_t kLastFrame = std::numeric_limits<int64_t>::max();
constexpr int64_t kFirstFrame = std::numeric_limits<int64_t>::min();

TEST(Lv2Transport, StartsJumpsAndStopsRelockTheTimeline)
{
    // A rolling host is expected 64 frames further in each run: 48000, 48064, and 48128 even with
    // no event. A start, a stop or a jump adds one invalidation, and a start that also jumps still
    // adds one. While stopped, the same frame reported again is no jump, so the count goes on from
    // 9064 to 9128; a stop without a frame likewise continues from 20000 to 20064.
    const TransportStep steps[] = {
        {"start rolling at 48000", {0, 48000, 1.0f, {}}, 1, 48000},
        {"rolling on as expected", {0, 48064, 1.0f, {}}, 1, 48064},
        {"no position this run", {0, {}, {}, {}}, 1, 48128},
        {"jump back to 1000", {0, 1000, 1.0f, {}}, 2, 1000},
        {"jump forward to 9000", {0, 9000, 1.0f, {}}, 3, 9000},
        {"stop at 9064", {0, 9064, 0.0f, {}}, 4, 9064},
        {"still stopped at 9064", {0, 9064, 0.0f, {}}, 4, 9128},
        {"located while stopped", {0, 20000, 0.0f, {}}, 5, 20000},
        {"start at 20000", {0, 20000, 1.0f, {}}, 6, 20000},
        {"stop, no frame given", {0, {}, 0.0f, {}}, 7, 20064},
        {"start at the largest position", {0, kLastFrame - 10, 1.0f, {}}, 8, kLastFrame - 10},
        {"rolling on across the wrap", {0, kFirstFrame + 53, 1.0f, {}}, 8, kFirstFrame + 53},
    };
    PluginInstance plugin(kStereoUri, kRate);
    plugin.set("chorus", 1.0f);
    plugin.set("flanger", 1.0f);
    engineSpy().clear();
    for (const TransportStep& step : steps) {
        SCOPED_TRACE(step.what);
        // The log is kept across the steps because the invalidations add up, so this is the index
        // of the coming run's first block.
        const int callsBefore = static_cast<int>(callsOf(Processor::Chorus).size());
        // A step with neither field sends no event at all, leaving the plugin to carry its count
        // on alone.
        if (step.position.frame || step.position.speed)
            plugin.queue(step.position);
        plugin.run(64);
        EXPECT_EQ(engineSpy().invalidations, step.invalidations);
        const Timeline all = timeline();
        ASSERT_GT(static_cast<int>(all.size()), callsBefore);
        EXPECT_EQ(all[static_cast<size_t>(callsBefore)].first, step.firstFrame);
    }
}

TEST(Lv2Transport, APositionWithinARunAppliesFromItsFrame)
{
    PluginInstance plugin(kStereoUri, kRate);
    plugin.set("chorus", 1.0f);
    plugin.set("flanger", 1.0f);
    engineSpy().clear();
    plugin.queue({40, 9000, 1.0f, {}});
    plugin.run(100);
    // The position belongs to frame 40 and not to the start of the run: 40 frames are still
    // counted from 0, and the remaining 60 are numbered from 9000.
    EXPECT_EQ(timeline(), (Timeline{{0, 32}, {32, 8}, {9000, 32}, {9032, 28}}));
    EXPECT_EQ(engineSpy().invalidations, 1);
}

TEST(Lv2Transport, AnUnconnectedAtomPortLeavesTheTimelineCounting)
{
    PluginInstance plugin(kMonoUri, kRate);
    plugin.set("chorus", 1.0f);
    plugin.set("flanger", 1.0f);
    // The instance does have urid:map, unlike the one created without features above, so here only
    // the connection is missing.
    plugin.connectAtomPort(nullptr);
    engineSpy().clear();
    plugin.run(64);
    const Timeline all = timeline();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].first, 0);
    EXPECT_EQ(engineSpy().invalidations, 0);
}

// Real time -------------------------------------------------------------------------------

TEST(Lv2Realtime, RunNeitherAllocatesLocksNorPrints)
{
    PluginInstance stereo(kStereoUri, kRate);
    PluginInstance mono(kMonoUri, kRate, Features::None);
    ASSERT_TRUE(stereo.ok() && mono.ok());
    const Channels input = noise(2, PluginInstance::kMaxFrames, 9);
    for (int c = 0; c < 2; ++c)
        std::copy(input[static_cast<size_t>(c)].begin(), input[static_cast<size_t>(c)].end(), stereo.in(c));
    std::copy(input[0].begin(), input[0].end(), mono.in(0));
    // Single frames, an empty run and lengths on and just past the block size; the 48 passes below
    // go through the list six times. Many runs are far shorter than a fade, so models and colours
    // also change while one is in progress.
    const uint32_t runs[] = {1, 17, 32, 33, 0, 512, 4096, 5};

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Declared outside the watched scope so that the counts can be checked after it ends:
    // capturing the output, building strings and reporting failures may allocate themselves.
    int allocations = 0;
    int locks = 0;
    {
        const AllocationWatch watch;
        int64_t frame = 0;
        for (int i = 0; i < 48; ++i) {
            const auto value = static_cast<float>(i);
            for (PluginInstance* plugin : {&stereo, &mono}) {
                plugin->set("model", static_cast<float>(i % 6));
                plugin->set("colour", static_cast<float>(i % 3));
                plugin->set("feedback", 0.3f + 0.01f * value);
                plugin->set("mix", (i % 4) * 0.25f);
                plugin->set("sync", static_cast<float>(i % 5 == 0));
                plugin->set("placement", static_cast<float>(i % 7 == 0));
                plugin->set("chorus", static_cast<float>(i % 2));
                plugin->set("pitch", static_cast<float>(i % 3 == 0));
                plugin->set("detune", static_cast<float>(i % 4 == 0));
                plugin->set("flanger", static_cast<float>(i % 5 < 2));
                plugin->set("flanger_rate", 0.05f + 0.2f * value);
            }
            // Over the 48 passes the left time climbs from 5 to 1885 ms while the right falls from
            // 900 to 195, so the delay times keep moving in both directions.
            setTimes(stereo, 5.0f + 40.0f * value, 900.0f - 15.0f * value);
            setTimes(mono, 2.0f + 7.0f * value, 0.0f);
            // Tempo changes, a jump now and then, a stop and a restart.
            const uint32_t n = runs[i % 8];
            // The only stop comes at i = 21, which is divisible by 3 and leaves 10 when divided by
            // 11. The condition below holds for it too, so the transport starts again at frame 256
            // of that 512-frame run. Every ninth pass reports a frame 777 ahead, which is a jump.
            if (i % 3 == 0)
                stereo.queue({0, i % 9 == 0 ? frame + 777 : frame, i % 11 == 10 ? 0.0f : 1.0f, 90.0f + value});
            // Queued after the event at frame 0, so the sequence stays in order of time.
            if (n > 2 && i % 4 == 1)
                stereo.queue({n / 2, frame + n / 2, 1.0f, 140.0f});
            stereo.run(n);
            mono.run(n);
            frame += n;
        }
        allocations = watch.allocations();
        locks = watch.locks();
    }
    // Both captures end before the checks, so that a failure message reaches the console instead
    // of the captured text.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

} // namespace
