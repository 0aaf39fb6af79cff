// Checks every delay model must pass, whatever its colour: block splitting, rates,
// independence of colour states.
#include "support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testing_support;

namespace {

struct ModelCase {
    const char* name;
    ControlMethod control;
    AudioMethod audio;
    // For models that seed noise from the clock: fixed seeds in every colour state, applied
    // after each preparation, so that separate engines and colour states agree.
    void (*seed)(ondrel::EngineState&) = nullptr;
    // For models whose audio noise is drawn per block in sections (Echorec: the wobble's n
    // values, then each channel's n): the noise then depends on the block sizes by
    // design, so the splitting check runs with the noise modulation taken out.
    void (*silenceBlockNoise)(ondrel::EngineState&) = nullptr;
    // For models whose audio noise is drawn channel after channel within each block (Tape):
    // a stereo output legitimately depends on the block lengths; splitting is checked on
    // one channel.
    bool noiseFollowsBlocks = false;
};

void seedEchorec(ondrel::EngineState& ioState)
{
    for (auto& record : ioState.echorec) {
        record.audioNoiseState = 0x1234567u;
        record.controlNoiseState = 0x89ABCDEu;
    }
}

void silenceEchorecNoise(ondrel::EngineState& ioState)
{
    for (auto& record : ioState.echorec) {
        record.wobbleFilter.b0 = record.wobbleFilter.b1 = record.wobbleFilter.b2 = 0.0f;
        record.modulationNoiseFilter.b0 = record.modulationNoiseFilter.b1 = 0.0f;
    }
}

void seedTape(ondrel::EngineState& ioState)
{
    for (auto& record : ioState.tape) {
        record.gainNoiseState = 0x2545F491u;
        record.wowNoiseState = 0x9E3779B9u;
    }
}

const ModelCase kModels[] = {
    {"Clean", &IOndrelEngine::processCleanControl, &IOndrelEngine::processCleanAudio},
    {"Digital", &IOndrelEngine::processDigitalControl, &IOndrelEngine::processDigitalAudio},
    {"Echorec", &IOndrelEngine::processEchorecControl, &IOndrelEngine::processEchorecAudio, &seedEchorec,
     &silenceEchorecNoise},
    {"Bbd", &IOndrelEngine::processBbdControl, &IOndrelEngine::processBbdAudio},
    {"Lofi", &IOndrelEngine::processLofiControl, &IOndrelEngine::processLofiAudio},
    {"Tape", &IOndrelEngine::processTapeControl, &IOndrelEngine::processTapeAudio, &seedTape, nullptr, true},
};

// The harness with the model's fixed seeds; call after creation and after every preparation.
EngineHarness& seeded(const ModelCase& m, EngineHarness& h)
{
    if (m.seed)
        m.seed(h.state());
    return h;
}

// Seeded, and without the noise that is drawn in per-block sections.
EngineHarness& splittable(const ModelCase& m, EngineHarness& h)
{
    if (m.silenceBlockNoise)
        m.silenceBlockNoise(h.state());
    return seeded(m, h);
}

// A moving stereo input, delay time and return signal for frames [start, start + n).
struct Signals {
    Channels input, ret, times;
};

Signals signalsAt(int inStart, int inFrames, int inChannels)
{
    Signals s{constant(inChannels, inFrames, 0.0f), constant(inChannels, inFrames, 0.0f),
              constant(inChannels, inFrames, 0.0f)};
    for (int c = 0; c < inChannels; ++c)
        for (int k = 0; k < inFrames; ++k) {
            const float t = static_cast<float>(inStart + k);
            s.input[c][k] = 0.7f * std::sin(0.031f * t + c);
            s.ret[c][k] = 0.6f * std::sin(0.0173f * t + 2 * c);
            s.times[c][k] = 120.0f + 40.0f * std::sin(0.002f * t) + 10.0f * c;
        }
    return s;
}

// Everything a run produced, channel 0's frames followed by channel 1's.
struct Output {
    std::vector<double> samples, modulations;
    std::vector<float> audio;
};

// Runs inTotal frames in blocks of the given sizes (cycled), constant feedback and drive.
Output run(const ModelCase& m, EngineHarness& h, int inTotal, const std::vector<int>& inBlockSizes,
           int inStateIndex = 0, int inChannels = 2)
{
    const std::vector<float> feedback = {0.7f, 0.4f}, drive = {0.3f, 0.8f};
    const std::vector<float> channelFeedback(feedback.begin(), feedback.begin() + inChannels);
    const std::vector<float> channelDrive(drive.begin(), drive.begin() + inChannels);
    Output perChannel[2];
    size_t next = 0;
    for (int start = 0; start < inTotal;) {
        const int n = std::min(inBlockSizes[next++ % inBlockSizes.size()], inTotal - start);
        const Signals s = signalsAt(start, n, inChannels);
        const auto r = h.control(m.control, s.times, false, inStateIndex);
        const auto out = h.audio(m.audio, s.input, s.ret, channelFeedback, channelDrive, inStateIndex);
        for (int c = 0; c < inChannels; ++c)
            for (int k = 0; k < n; ++k) {
                perChannel[c].samples.push_back(r.samples[c][k]);
                perChannel[c].modulations.push_back(r.modulations[c][k]);
                perChannel[c].audio.push_back(out[c][k]);
            }
        start += n;
    }
    Output o = perChannel[0];
    o.samples.insert(o.samples.end(), perChannel[1].samples.begin(), perChannel[1].samples.end());
    o.modulations.insert(o.modulations.end(), perChannel[1].modulations.begin(), perChannel[1].modulations.end());
    o.audio.insert(o.audio.end(), perChannel[1].audio.begin(), perChannel[1].audio.end());
    return o;
}

// Bitwise equality, with NaN counted as a difference.
template <typename T> bool identical(const std::vector<T>& a, const std::vector<T>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}

class ModelBlocks : public ::testing::TestWithParam<ModelCase> {};

// Output per frame must not depend on how the host cuts its blocks. (Constant feedback and
// drive: a ramp's landing test legitimately depends on the block length.)
TEST_P(ModelBlocks, SplittingBlocksChangesNothing)
{
    const ModelCase& m = GetParam();
    const int total = 4096;
    const int channels = m.noiseFollowsBlocks ? 1 : 2;
    EngineHarness whole;
    const Output reference = run(m, splittable(m, whole), total, {32}, 0, channels);
    for (const std::vector<int>& sizes : {std::vector<int>{1}, {16}, {7, 25}, {31, 1, 0}}) {
        EngineHarness split;
        const Output o = run(m, splittable(m, split), total, sizes, 0, channels);
        EXPECT_TRUE(identical(reference.samples, o.samples));
        EXPECT_TRUE(identical(reference.modulations, o.modulations));
        EXPECT_TRUE(identical(reference.audio, o.audio));
    }
}

TEST_P(ModelBlocks, ColourStatesAreIndependentCopies)
{
    EngineHarness h;
    seeded(GetParam(), h);
    const Output first = run(GetParam(), h, 1024, {32}, 0);
    const Output second = run(GetParam(), h, 1024, {32}, 2); // state 0's history must not leak into state 2
    EXPECT_TRUE(identical(first.audio, second.audio));
    EXPECT_TRUE(identical(first.samples, second.samples));
    EXPECT_TRUE(identical(first.modulations, second.modulations));
}

TEST_P(ModelBlocks, SetSampleRateRestartsFromScratch)
{
    EngineHarness h;
    const Output first = run(GetParam(), seeded(GetParam(), h), 1024, {32});
    h.engine().setSampleRate(48000);
    const Output again = run(GetParam(), seeded(GetParam(), h), 1024, {32});
    EXPECT_TRUE(identical(first.audio, again.audio));
    EXPECT_TRUE(identical(first.samples, again.samples));
    EXPECT_TRUE(identical(first.modulations, again.modulations));
}

TEST_P(ModelBlocks, EveryRateGivesFiniteOutput)
{
    for (int fs : {1, 2, 3, 8000, 44100, 96000, 192000}) {
        SCOPED_TRACE(fs);
        EngineHarness h(fs);
        const Output o = run(GetParam(), h, 256, {32});
        for (double x : o.samples)
            ASSERT_TRUE(std::isfinite(x));
        for (double x : o.modulations)
            ASSERT_TRUE(std::isfinite(x));
        for (float x : o.audio)
            ASSERT_TRUE(std::isfinite(x));
    }
}

// Before the first setSampleRate the block is zeroed and reset: not the model's sound, but
// defined and finite.
TEST_P(ModelBlocks, ProcessingBeforeTheFirstSampleRateIsHarmless)
{
    EngineHarness h(0);
    const Output o = run(GetParam(), h, 256, {32});
    for (double x : o.samples)
        ASSERT_TRUE(std::isfinite(x));
    for (float x : o.audio)
        ASSERT_TRUE(std::isfinite(x));
}

INSTANTIATE_TEST_SUITE_P(Models, ModelBlocks, ::testing::ValuesIn(kModels),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
