// The plugin against bad audio and bad controls, hosted in-process through lilv: NaN and
// infinite input samples, an engine poisoned behind the plugin's back (through the spy's
// seam), and control values no host should send.
#include "BadAudioSignals.h"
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
using render_testing::Audio;
using render_testing::BadAudio;
using testing_seams::Poison;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr uint32_t kRun = 512; // frames per run, as a host's buffer

// Renders interleaved stereo `in` through the stereo plugin in runs of kRun frames; before
// the run holding frame `at`, `before` runs.
template <typename Before> Audio renderStereo(PluginInstance& plugin, const Audio& in, long at, Before before)
{
    Audio out = in;
    for (long start = 0; start < in.frames(); start += kRun) {
        const auto n = static_cast<uint32_t>(std::min<long>(kRun, in.frames() - start));
        if (at >= start && at < start + static_cast<long>(n))
            before();
        for (uint32_t k = 0; k < n; ++k)
            for (int c = 0; c < 2; ++c)
                plugin.in(c)[k] = in.at(start + k, c);
        plugin.run(n);
        for (uint32_t k = 0; k < n; ++k)
            for (int c = 0; c < 2; ++c)
                out.samples[static_cast<size_t>(2 * (start + k) + c)] = plugin.out(c)[k];
    }
    return out;
}

Audio renderStereo(PluginInstance& plugin, const Audio& in)
{
    return renderStereo(plugin, in, -1, [] {});
}

// A stereo instance set up as the renderer's bad-audio tests run: echoes alone, 30 ms apart.
struct Chain {
    const char* name;
    float model;
    const char* processor; // the toggle's symbol, or null
    float placement;
};

void apply(PluginInstance& plugin, const Chain& setup)
{
    plugin.set("model", setup.model);
    plugin.set("time_l", render_testing::kBadAudioDelayMs);
    plugin.set("time_r", render_testing::kBadAudioDelayMs);
    plugin.set("feedback", render_testing::kBadAudioFeedback);
    plugin.set("drive", render_testing::kBadAudioDrive);
    plugin.set("mix", 1.0f);
    plugin.set("placement", setup.placement);
    if (setup.processor != nullptr)
        plugin.set(setup.processor, 1.0f);
}

void PrintTo(const Chain& s, std::ostream* os)
{
    *os << s.name;
}

const auto kEveryModelAndProcessor = ::testing::Values(
    Chain{"Clean", 0, nullptr, 0}, Chain{"Digital", 1, nullptr, 0}, Chain{"Echorec", 2, nullptr, 0},
    Chain{"Bbd", 3, nullptr, 0}, Chain{"Lofi", 4, nullptr, 0}, Chain{"Tape", 5, nullptr, 0},
    Chain{"Chorus", 0, "chorus", 0}, Chain{"PitchShift", 0, "pitch", 0}, Chain{"Detune", 0, "detune", 0},
    Chain{"Flanger", 0, "flanger", 0}, Chain{"FlangerInTheLoopOnBbd", 3, "flanger", 1});

// NaN and infinite input samples ---------------------------------------------------------

class Lv2BadInput : public ::testing::TestWithParam<Chain> {};

TEST_P(Lv2BadInput, FiniteOutputAndEchoesWithinASecond)
{
    PluginInstance plugin(kStereoUri, 48000);
    ASSERT_TRUE(plugin.ok());
    apply(plugin, GetParam());
    const BadAudio bad = render_testing::badAudio();
    engineSpy().clear();
    render_testing::expectFiniteEchoesAfterEachBadSample(renderStereo(plugin, bad.audio), bad.times);
    EXPECT_EQ(engineSpy().sampleRateCalls, 0) << "bad input needs no recovery: it never reaches the engine";
}

INSTANTIATE_TEST_SUITE_P(Lv2BadAudio, Lv2BadInput, kEveryModelAndProcessor,
                         [](const auto& info) { return std::string(info.param.name); });

// A poisoned engine ------------------------------------------------------------------------

class Lv2PoisonedEngine : public ::testing::TestWithParam<Chain> {};

TEST_P(Lv2PoisonedEngine, RecoversOnItsOwnWithFiniteOutput)
{
    // The clicks without bad samples; at 0.5 s one NaN goes into the running model's
    // record through its returned signal, or into the processor's.
    const Chain& setup = GetParam();
    PluginInstance plugin(kStereoUri, 48000);
    ASSERT_TRUE(plugin.ok());
    apply(plugin, setup);
    Audio clicks = render_testing::badAudio().audio;
    for (float& x : clicks.samples)
        x = std::isfinite(x) ? x : 0.0f;
    engineSpy().clear();
    const Poison poison = setup.processor != nullptr ? Poison::ProcessorInput : Poison::Return;
    const Audio out = renderStereo(plugin, clicks, 24000, [&] { engineSpy().poison = poison; });
    EXPECT_EQ(engineSpy().poison, Poison::None) << "the seam poisoned nothing";
    EXPECT_EQ(engineSpy().sampleRateCalls, 1) << "one recovery, through setSampleRate";
    render_testing::expectFiniteEchoesAfterEachBadSample(out, {0.5});
}

INSTANTIATE_TEST_SUITE_P(Lv2BadAudio, Lv2PoisonedEngine, kEveryModelAndProcessor,
                         [](const auto& info) { return std::string(info.param.name); });

// Bad control values -----------------------------------------------------------------------

class Lv2BadControl : public ::testing::TestWithParam<const char*> {};

TEST_P(Lv2BadControl, IsLimitedOrIgnored)
{
    // Every processor on, a click train playing; then the control takes each bad value in
    // turn. Nothing the engine would report reaches it, delay times stay within range, the
    // output stays finite.
    const char* symbol = GetParam();
    PluginInstance plugin(kStereoUri, 48000);
    ASSERT_TRUE(plugin.ok());
    for (const char* processor : {"chorus", "pitch", "detune", "flanger"})
        plugin.set(processor, 1.0f);
    plugin.set("mix", 1.0f);
    Audio clicks = render_testing::badAudio().audio;
    clicks.samples.resize(clicks.samples.size() / 14); // 0.25 s
    renderStereo(plugin, clicks);

    testing::internal::CaptureStderr();
    for (float value : {kNaN, kInf, -kInf, 99999.0f, -1e9f, 2.5f, -0.5f, 1e-40f}) {
        SCOPED_TRACE(std::string(symbol) + " = " + std::to_string(value));
        plugin.set(symbol, value);
        engineSpy().clear();
        const Audio out = renderStereo(plugin, clicks);
        for (float x : out.samples)
            ASSERT_TRUE(std::isfinite(x));
        const int calls = std::min(engineSpy().numControls, EngineSpy::kCapacity);
        ASSERT_GT(calls, 0);
        for (int i = 0; i < calls; ++i) {
            const ControlCall& call = engineSpy().controls[i];
            ASSERT_GE(call.model, 0);
            ASSERT_LE(call.model, 5);
            for (float ms : call.delayMs) {
                ASSERT_GE(ms, 1.0f);
                ASSERT_LE(ms, 10000.0f);
            }
        }
        EXPECT_EQ(engineSpy().sampleRateCalls, 0) << "no recovery needed";
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the engine reported a failed check";
}

INSTANTIATE_TEST_SUITE_P(Lv2BadAudio, Lv2BadControl,
                         ::testing::Values("model", "colour", "time_l", "time_r", "sync", "note_l", "note_r", "bpm",
                                           "feedback", "drive", "mix", "placement", "chorus", "chorus_preset",
                                           "chorus_mix", "pitch", "pitch_semitones", "pitch_mix", "detune",
                                           "detune_cents", "detune_mix", "flanger", "flanger_rate", "flanger_depth",
                                           "flanger_feedback", "flanger_mix"),
                         [](const auto& info) { return std::string(info.param); });

TEST(Lv2BadAudio, ADelayOf99999msTypedInAConsoleEchoesAt10s)
{
    // A console host passes the value on as typed: the plugin takes its longest delay,
    // 10 s, which its lines hold at any rate (4000 Hz keeps this short).
    constexpr int kRate = 4000;
    PluginInstance plugin(kMonoUri, kRate);
    ASSERT_TRUE(plugin.ok());
    plugin.set("time", 99999.0f);
    plugin.set("feedback", 0.0f);
    plugin.set("mix", 1.0f);
    std::vector<float> out;
    for (int run = 0; run < 6; ++run) {
        std::fill_n(plugin.in(0), PluginInstance::kMaxFrames, 0.0f);
        if (run == 0)
            plugin.in(0)[0] = 1.0f;
        plugin.run(PluginInstance::kMaxFrames);
        out.insert(out.end(), plugin.out(0), plugin.out(0) + PluginInstance::kMaxFrames);
    }
    for (size_t k = 0; k < out.size(); ++k)
        ASSERT_NEAR(out[k], k == 10 * kRate ? 1.0f : 0.0f, 1e-4f) << "frame " << k;
}

} // namespace
