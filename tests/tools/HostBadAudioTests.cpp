// The host library against bad audio and bad settings: NaN and infinite input samples,
// an engine whose records were poisoned some other way (through the PoisoningEngine seam),
// a stream of huge samples, and settings outside their ranges.
#include "PoisoningEngine.h"

#include "ondrel/host/DelayLine.h"
#include "ondrel/host/OndrelHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ondrel::host;
using testing_seams::Poison;
using testing_seams::PoisoningEngine;

constexpr int kRate = 48000;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct EngineDeleter {
    void operator()(IOndrelEngine* engine) const { deleteOndrelEngine(engine); }
};
using Engine = std::unique_ptr<IOndrelEngine, EngineDeleter>;

using Stereo = std::vector<float>[2];

// Clicks: a 2 ms 1 kHz burst at half scale every 100 ms, in both channels.
void clicks(Stereo& x, size_t frames)
{
    for (std::vector<float>& channel : x) {
        channel.assign(frames, 0.0f);
        for (size_t k = 0; k < frames; ++k)
            if (k % (kRate / 10) < kRate / 500)
                channel[k] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(k) / kRate));
    }
}

// Renders x through `host` in place, `chunk` frames per call; before the call holding
// frame `at`, `before` runs.
void renderInPlace(Host& host, Stereo& x, int chunk, size_t at = SIZE_MAX, const std::function<void()>& before = {})
{
    const size_t frames = x[0].size();
    for (size_t start = 0; start < frames; start += static_cast<size_t>(chunk)) {
        const int n = static_cast<int>(std::min(frames - start, static_cast<size_t>(chunk)));
        if (before && at >= start && at < start + static_cast<size_t>(n))
            before();
        float* io[2] = {x[0].data() + start, x[1].data() + start};
        processHost(host, io, io, n);
    }
}

double rms(const Stereo& x, double fromSeconds, double toSeconds)
{
    double sum = 0.0;
    const auto from = static_cast<size_t>(fromSeconds * kRate);
    const auto to = static_cast<size_t>(toSeconds * kRate);
    for (const std::vector<float>& channel : x)
        for (size_t k = from; k < to; ++k)
            sum += static_cast<double>(channel[k]) * channel[k];
    return std::sqrt(sum / static_cast<double>(2 * (to - from)));
}

long nonFinite(const Stereo& x)
{
    long count = 0;
    for (const std::vector<float>& channel : x)
        for (float v : channel)
            count += std::isfinite(v) ? 0 : 1;
    return count;
}

// Delay positions --------------------------------------------------------------------------

TEST(DelayLine, NonFiniteDelaysAreReportedAndReadAtTheLimits)
{
    // A NaN position must not reach the read's conversion to an index (undefined); the
    // block read says whether every position and modulation was finite.
    DelayLine line;
    prepareDelayLine(line, 256);
    std::vector<float> x(300);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = static_cast<float>(k);
    writeDelayLine(line, x.data(), static_cast<int>(x.size()));
    EXPECT_EQ(readDelayLine(line, kNaN), readDelayLine(line, kMinReadDelay));
    EXPECT_EQ(readDelayLine(line, kInf), readDelayLine(line, maxReadDelay(line)));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        int frame;
        double position, modulation;
        double readAt; // the delay the bad frame reads at
    } cases[] = {{0, nan, 0.0, kMinReadDelay},
                 {31, 40.0, nan, kMinReadDelay},
                 {7, inf, 0.0, maxReadDelay(line)},
                 {12, 40.0, -inf, kMinReadDelay},
                 {20, inf, -inf, kMinReadDelay}};
    for (const auto& c : cases) {
        double positions[32], modulations[32];
        std::fill_n(positions, 32, 40.5);
        std::fill_n(modulations, 32, 0.25);
        float good[32], block[32];
        ASSERT_TRUE(readDelayLineBlock(line, positions, modulations, good, 32));
        positions[c.frame] = c.position;
        modulations[c.frame] = c.modulation;
        EXPECT_FALSE(readDelayLineBlock(line, positions, modulations, block, 32)) << "frame " << c.frame;
        for (int k = 0; k < 32; ++k)
            EXPECT_EQ(block[k], k == c.frame ? readDelayLine(line, c.readAt) : good[k]) << "frame " << k;
    }
}

// Input samples ----------------------------------------------------------------------------

TEST(HostBadAudio, NonFiniteInputSamplesGoInAsZeroAndAreCounted)
{
    // Against the same render with zeros in their place, bit for bit, in both placements
    // (every processor on, so each one sees the input too).
    Engine engine(createOndrelEngine());
    for (Placement placement : {Placement::WetOutput, Placement::FeedbackLoop}) {
        SCOPED_TRACE(placement == Placement::WetOutput ? "wet output" : "feedback loop");
        HostSettings settings;
        settings.model = Model::Digital;
        settings.delayMs[0] = 20.0f;
        settings.delayMs[1] = 31.5f;
        settings.feedback = 0.6f;
        settings.mix = 0.5f;
        settings.placement = placement;
        settings.chorus.enabled = settings.pitch.enabled = settings.detune.enabled = settings.flanger.enabled = true;

        Stereo zeroed, bad;
        clicks(zeroed, kRate / 2);
        const struct {
            int channel;
            size_t frame;
            size_t length;
            float value;
        } places[] = {{0, 100, 1, kNaN},   {1, 1000, 1, kInf},   {0, 1001, 10, -kInf},
                      {1, 1001, 10, kNaN}, {0, 4000, 300, kInf}, {1, 23999, 1, -kNaN}};
        long expected = 0;
        for (const auto& p : places)
            for (size_t k = p.frame; k < p.frame + p.length; ++k, ++expected)
                zeroed[p.channel][k] = 0.0f;
        bad[0] = zeroed[0];
        bad[1] = zeroed[1];
        for (const auto& p : places)
            std::fill_n(bad[p.channel].begin() + static_cast<long>(p.frame), p.length, p.value);

        Host host;
        prepareHost(host, *engine, kRate, 2, 50.0, settings);
        renderInPlace(host, zeroed, 512);
        prepareHost(host, *engine, kRate, 2, 50.0, settings);
        renderInPlace(host, bad, 512);
        EXPECT_EQ(host.replacedInputs, expected);
        EXPECT_EQ(host.recoveries, 0);
        ASSERT_EQ(nonFinite(bad), 0);
        EXPECT_EQ(bad[0], zeroed[0]);
        EXPECT_EQ(bad[1], zeroed[1]);
    }
}

// Poisoned records -------------------------------------------------------------------------

struct PoisonCase {
    const char* name;
    Model model;
    int processor; // -1 none, else 0 chorus, 1 pitch, 2 detune, 3 flanger
    Placement placement;
    Poison poison;
};

void PrintTo(const PoisonCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostRecovery : public ::testing::TestWithParam<PoisonCase> {};

TEST_P(HostRecovery, OutputStaysFiniteAndTheEchoesComeBack)
{
    // Clicks every 100 ms with echoes 30 ms apart; one NaN goes into a record at 0.5 s.
    // Without the guard the echo stayed dead (or NaN) until the engine was prepared again.
    constexpr size_t kPoisonFrame = kRate / 2; // a block boundary: blocks of 32 frames
    constexpr double kPoisonSeconds = static_cast<double>(kPoisonFrame) / kRate;
    const PoisonCase& c = GetParam();
    Engine real(createOndrelEngine());
    Poison request = Poison::None;
    PoisoningEngine engine(*real, request);

    HostSettings settings;
    settings.model = c.model;
    settings.delayMs[0] = settings.delayMs[1] = 30.0f;
    settings.feedback = 0.3f;
    settings.drive = 0.5f;
    settings.mix = 1.0f; // the output is the wet signal alone
    settings.placement = c.placement;
    settings.chorus.enabled = c.processor == 0;
    settings.pitch.enabled = c.processor == 1;
    settings.detune.enabled = c.processor == 2;
    settings.flanger.enabled = c.processor == 3;
    Host host;
    prepareHost(host, engine, kRate, 2, 30.0, settings);

    Stereo input, x;
    clicks(input, 2 * kRate);
    x[0] = input[0];
    x[1] = input[1];
    renderInPlace(host, x, 32, kPoisonFrame, [&] { request = c.poison; });

    EXPECT_EQ(request, Poison::None) << "the seam poisoned nothing";
    EXPECT_EQ(nonFinite(x), 0);
    EXPECT_EQ(host.recoveries, 1);
    EXPECT_EQ(host.replacedInputs, 0);
    const double before = rms(x, kPoisonSeconds - 0.4, kPoisonSeconds);
    const double after = rms(x, kPoisonSeconds + 0.6, kPoisonSeconds + 1.0);
    ASSERT_GT(before, 1e-3) << "audible echoes before the poisoning";
    EXPECT_GT(after, 0.5 * before) << "the echoes came back within a second";

    // The models without clock-seeded noise, and no processor (whose sweeps follow the
    // timeline): from the block after the poisoned one on, the host renders exactly as a
    // freshly prepared one. That needs the damage found in its own block and every
    // model's filters designed again (a plain reset leaves some passing their input).
    if (c.processor >= 0 || c.model == Model::Echorec || c.model == Model::Tape)
        return;
    constexpr size_t kFresh = kPoisonFrame + 32;
    Stereo fresh;
    for (int ch = 0; ch < 2; ++ch)
        fresh[ch].assign(input[ch].begin() + static_cast<long>(kFresh), input[ch].end());
    prepareHost(host, *real, kRate, 2, 30.0, settings);
    renderInPlace(host, fresh, 32);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_TRUE(std::equal(fresh[ch].begin(), fresh[ch].end(), x[ch].begin() + static_cast<long>(kFresh)))
            << "channel " << ch;
}

INSTANTIATE_TEST_SUITE_P(
    HostBadAudio, HostRecovery,
    ::testing::Values(PoisonCase{"CleanDelayTime", Model::Clean, -1, Placement::WetOutput, Poison::DelayTime},
                      PoisonCase{"CleanReturn", Model::Clean, -1, Placement::WetOutput, Poison::Return},
                      PoisonCase{"DigitalDelayTime", Model::Digital, -1, Placement::WetOutput, Poison::DelayTime},
                      PoisonCase{"DigitalReturn", Model::Digital, -1, Placement::WetOutput, Poison::Return},
                      PoisonCase{"EchorecDelayTime", Model::Echorec, -1, Placement::WetOutput, Poison::DelayTime},
                      PoisonCase{"EchorecReturn", Model::Echorec, -1, Placement::WetOutput, Poison::Return},
                      PoisonCase{"BbdDelayTime", Model::Bbd, -1, Placement::WetOutput, Poison::DelayTime},
                      PoisonCase{"BbdReturn", Model::Bbd, -1, Placement::WetOutput, Poison::Return},
                      PoisonCase{"LofiDelayTime", Model::Lofi, -1, Placement::WetOutput, Poison::DelayTime},
                      PoisonCase{"LofiReturn", Model::Lofi, -1, Placement::WetOutput, Poison::Return},
                      PoisonCase{"TapeDelayTime", Model::Tape, -1, Placement::WetOutput, Poison::DelayTime},
                      PoisonCase{"TapeReturn", Model::Tape, -1, Placement::WetOutput, Poison::Return},
                      PoisonCase{"ChorusOnTheEchoes", Model::Clean, 0, Placement::WetOutput, Poison::ProcessorInput},
                      PoisonCase{"ChorusInTheLoop", Model::Clean, 0, Placement::FeedbackLoop, Poison::ProcessorInput},
                      PoisonCase{"PitchOnTheEchoes", Model::Clean, 1, Placement::WetOutput, Poison::ProcessorInput},
                      PoisonCase{"PitchInTheLoop", Model::Clean, 1, Placement::FeedbackLoop, Poison::ProcessorInput},
                      PoisonCase{"DetuneOnTheEchoes", Model::Clean, 2, Placement::WetOutput, Poison::ProcessorInput},
                      PoisonCase{"DetuneInTheLoop", Model::Clean, 2, Placement::FeedbackLoop, Poison::ProcessorInput},
                      PoisonCase{"FlangerOnTheEchoes", Model::Clean, 3, Placement::WetOutput, Poison::ProcessorInput},
                      PoisonCase{"FlangerInTheLoop", Model::Clean, 3, Placement::FeedbackLoop, Poison::ProcessorInput}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostBadAudio, TheBlockThatFindsTheDamageOutputsItsDryPart)
{
    // Mix 0.25 on a steady input of 1 with the echoes 100 ms away: every frame is 0.75,
    // also in the block where the poisoned delay time is found.
    Engine real(createOndrelEngine());
    Poison request = Poison::None;
    PoisoningEngine engine(*real, request);
    HostSettings settings;
    settings.delayMs[0] = settings.delayMs[1] = 100.0f;
    settings.mix = 0.25f;
    Host host;
    prepareHost(host, engine, kRate, 2, 100.0, settings);
    Stereo x;
    x[0].assign(3200, 1.0f);
    x[1].assign(3200, 1.0f);
    renderInPlace(host, x, 32, 1600, [&] { request = Poison::DelayTime; });
    EXPECT_EQ(host.recoveries, 1);
    for (const std::vector<float>& channel : x)
        for (size_t k = 0; k < channel.size(); ++k)
            ASSERT_EQ(channel[k], 0.75f) << "frame " << k;
}

TEST(HostBadAudio, AStreamOfHugeSamplesCostsOneRecoveryPer100ms)
{
    // Samples near the float limit overflow the Tape model within a block, again and
    // again. The host prepares the engine at most every 100 ms (not at every block), the
    // output stays finite, and the echoes return with ordinary input.
    Engine engine(createOndrelEngine());
    HostSettings settings;
    settings.model = Model::Tape;
    settings.delayMs[0] = settings.delayMs[1] = 30.0f;
    settings.feedback = 0.3f;
    settings.mix = 1.0f;
    Host host;
    prepareHost(host, *engine, kRate, 2, 30.0, settings);
    Stereo x;
    clicks(x, 2 * kRate);
    for (std::vector<float>& channel : x)
        for (size_t k = 0; k < static_cast<size_t>(kRate); ++k)
            channel[k] = 3e38f * std::sin(0.05f * static_cast<float>(k));
    renderInPlace(host, x, 256);
    EXPECT_EQ(nonFinite(x), 0);
    EXPECT_GE(host.recoveries, 2);
    EXPECT_LE(host.recoveries, 11);
    EXPECT_GT(rms(x, 1.5, 2.0), 1e-2) << "echoes after the huge samples";
}

// Settings ---------------------------------------------------------------------------------

struct LimitCase {
    const char* name;
    void (*spoil)(HostSettings&);
    float (*read)(const HostSettings&);
    float expected;
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostSettingsLimits : public ::testing::TestWithParam<LimitCase> {};

// What a NaN falls back to: the settings in use, here different from every default.
HostSettings fallbackSettings()
{
    HostSettings s;
    s.model = Model::Lofi;
    s.delayMs[0] = 123.0f;
    s.delayMs[1] = 456.0f;
    s.feedback = 0.77f;
    s.drive = 0.66f;
    s.mix = 0.55f;
    s.colour = 2;
    s.chorus = {true, 4, 0.44f};
    s.pitch = {true, -7.0f, 0.33f};
    s.detune = {true, -30.0f, 0.22f};
    s.flanger = {true, 2.5f, 0.11f, 0.88f, 0.99f};
    return s;
}

TEST_P(HostSettingsLimits, OutOfRangeTakesTheBoundAndNaNTheSettingInUse)
{
    const LimitCase& c = GetParam();
    HostSettings spoiled;
    c.spoil(spoiled);
    const HostSettings limited = limitSettings(spoiled, fallbackSettings());
    EXPECT_EQ(c.read(limited), c.expected);
    EXPECT_EQ(c.read(limitSettings(HostSettings{}, fallbackSettings())), c.read(HostSettings{}))
        << "a valid value passes unchanged";
}

#define ONDREL_LIMIT(name, field, value, expected)                                                                     \
    LimitCase                                                                                                          \
    {                                                                                                                  \
        name, [](HostSettings& s) { s.field = value; },                                                                \
            [](const HostSettings& s) { return static_cast<float>(s.field); }, expected                                \
    }

INSTANTIATE_TEST_SUITE_P(
    HostBadAudio, HostSettingsLimits,
    ::testing::Values(
        ONDREL_LIMIT("ModelBelow", model, static_cast<Model>(-4), 0.0f),
        ONDREL_LIMIT("ModelAbove", model, static_cast<Model>(99), 5.0f),
        ONDREL_LIMIT("DelayNaN", delayMs[0], kNaN, 123.0f), ONDREL_LIMIT("DelayRightNaN", delayMs[1], kNaN, 456.0f),
        ONDREL_LIMIT("Delay99999", delayMs[0], 99999.0f, kMaxDelayMs),
        ONDREL_LIMIT("DelayInfinite", delayMs[1], kInf, kMaxDelayMs),
        ONDREL_LIMIT("DelayZero", delayMs[0], 0.0f, kMinDelayMs),
        ONDREL_LIMIT("DelayNegativeInfinite", delayMs[0], -kInf, kMinDelayMs),
        ONDREL_LIMIT("FeedbackNaN", feedback, kNaN, 0.77f), ONDREL_LIMIT("FeedbackAbove", feedback, 7.0f, 1.0f),
        ONDREL_LIMIT("FeedbackBelow", feedback, -1.0f, 0.0f), ONDREL_LIMIT("DriveNaN", drive, kNaN, 0.66f),
        ONDREL_LIMIT("DriveInfinite", drive, kInf, 1.0f), ONDREL_LIMIT("MixNaN", mix, kNaN, 0.55f),
        ONDREL_LIMIT("MixNegativeInfinite", mix, -kInf, 0.0f), ONDREL_LIMIT("ColourAbove", colour, 3, 2.0f),
        ONDREL_LIMIT("ColourBelow", colour, -1, 0.0f),
        ONDREL_LIMIT("PlacementUnknown", placement, static_cast<Placement>(7), 0.0f),
        ONDREL_LIMIT("ChorusPresetAbove", chorus.preset, 6, 5.0f),
        ONDREL_LIMIT("ChorusPresetBelow", chorus.preset, -2147483647 - 1, 0.0f),
        ONDREL_LIMIT("ChorusMixNaN", chorus.mix, kNaN, 0.44f),
        ONDREL_LIMIT("PitchSemitonesNaN", pitch.semitones, kNaN, -7.0f),
        ONDREL_LIMIT("PitchSemitonesAbove", pitch.semitones, 13.0f, kMaxPitchSemitones),
        ONDREL_LIMIT("PitchSemitonesBelow", pitch.semitones, -1e30f, kMinPitchSemitones),
        ONDREL_LIMIT("PitchMixAbove", pitch.mix, 1.5f, 1.0f),
        ONDREL_LIMIT("DetuneCentsNaN", detune.cents, kNaN, -30.0f),
        ONDREL_LIMIT("DetuneCentsAbove", detune.cents, kInf, kMaxDetuneCents),
        ONDREL_LIMIT("DetuneCentsBelow", detune.cents, -101.0f, -kMaxDetuneCents),
        ONDREL_LIMIT("DetuneMixNaN", detune.mix, kNaN, 0.22f), ONDREL_LIMIT("FlangerRateNaN", flanger.rate, kNaN, 2.5f),
        ONDREL_LIMIT("FlangerRateZero", flanger.rate, 0.0f, kMinFlangerRateHz),
        ONDREL_LIMIT("FlangerRateAbove", flanger.rate, 1e9f, kMaxFlangerRateHz),
        ONDREL_LIMIT("FlangerDepthNaN", flanger.depth, kNaN, 0.11f),
        ONDREL_LIMIT("FlangerFeedbackAbove", flanger.feedback, 2.0f, 1.0f),
        ONDREL_LIMIT("FlangerMixNaN", flanger.mix, kNaN, 0.99f)),
    [](const auto& info) { return std::string(info.param.name); });

#undef ONDREL_LIMIT

TEST(HostBadAudio, WildSettingsRenderFiniteAudioWithoutAReport)
{
    // Every setting out of range at once, in a running host: nothing reaches the engine
    // that it would report ("Serious error" on standard error), and the output is finite.
    Engine engine(createOndrelEngine());
    Host host;
    prepareHost(host, *engine, kRate, 2, 100.0, HostSettings{});
    Stereo x;
    clicks(x, kRate / 2);
    testing::internal::CaptureStderr();
    renderInPlace(host, x, 256, kRate / 10, [&] {
        HostSettings s;
        s.model = static_cast<Model>(6);
        s.delayMs[0] = kNaN;
        s.delayMs[1] = -kInf;
        s.feedback = kInf;
        s.drive = kNaN;
        s.mix = kNaN;
        s.colour = 3;
        s.placement = static_cast<Placement>(-1);
        s.chorus = {true, 99, kInf};
        s.pitch = {true, kNaN, -kInf};
        s.detune = {true, -kInf, kNaN};
        s.flanger = {true, kNaN, kInf, -kInf, kNaN};
        setHostSettings(host, s);
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(nonFinite(x), 0);
    EXPECT_EQ(host.recoveries, 0);
    EXPECT_EQ(host.settings.model, Model::Tape);
    EXPECT_EQ(host.settings.colour, 2);
    EXPECT_GT(rms(x, 0.3, 0.5), 1e-3) << "still echoing";
}

TEST(HostBadAudio, ADelayOf99999msEchoesAtTheLongest)
{
    // As a console host may pass it on as typed: the echo comes at 10 s (1000 Hz keeps the
    // render short), from lines prepared for the longest delay.
    Engine engine(createOndrelEngine());
    HostSettings settings;
    settings.delayMs[0] = settings.delayMs[1] = 99999.0f;
    settings.feedback = 0.0f;
    settings.mix = 1.0f;
    Host host;
    prepareHost(host, *engine, 1000, 2, kMaxDelayMs, settings);
    Stereo x;
    x[0].assign(12000, 0.0f);
    x[1].assign(12000, 0.0f);
    x[0][0] = x[1][0] = 1.0f;
    renderInPlace(host, x, 1000);
    for (const std::vector<float>& channel : x)
        for (size_t k = 0; k < channel.size(); ++k)
            ASSERT_NEAR(channel[k], k == 10000 ? 1.0f : 0.0f, 1e-4f) << "frame " << k;
}

} // namespace
