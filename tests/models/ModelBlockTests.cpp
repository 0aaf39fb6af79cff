// Checks every delay model must pass, whatever its colour: block splitting, rates,
// independence of colour states, outputs that share the input arrays, mono calls.
#include "support/EngineHarness.h"
#include "support/ReportCapture.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace testing_support;

namespace {

// What an audio call gives when its output arrays are its input arrays.
enum class InPlace {
    // Every input is read before any output is written: the same as separate outputs.
    kReadsInputsFirst,
    // Each frame's scaled return is written before the input is read, so the sum adds the
    // scaled return to itself.
    kWritesReturnFirst,
};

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
    InPlace inPlace = InPlace::kReadsInputsFirst;
    // For models that draw channel 1's audio noise after channel 0's in each block (Tape):
    // channel 0 of a stereo call then differs from a mono call by design, so the mono check
    // runs with that noise taken out.
    void (*silenceChannelNoise)(ondrel::EngineState&) = nullptr;
    // For models with generators that every channel draws from (Echorec, Tape: the wow and
    // the audio noise): a mono call advances them by design, so the check that it leaves
    // channel 1 alone runs with their output taken out.
    void (*silenceSharedNoise)(ondrel::EngineState&) = nullptr;
    // The bytes of every channel-1 field a mono call must leave alone, where the test knows
    // them (Clean); the mono check also compares channel 1's output afterwards for every model.
    std::vector<unsigned char> (*channelOneFields)(const ondrel::EngineState&) = nullptr;
};

template <typename T> std::vector<unsigned char> bytesOf(const T& inRecord)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&inRecord);
    return {p, p + sizeof(T)};
}

std::vector<unsigned char> cleanChannelOne(const ondrel::EngineState& inState)
{
    std::vector<unsigned char> bytes = bytesOf(inState.clean[0].delayControl.smoothers[1]);
    const std::vector<unsigned char> feedback = bytesOf(inState.clean[0].feedbackSmoothers[1]);
    bytes.insert(bytes.end(), feedback.begin(), feedback.end());
    return bytes;
}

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

void silenceEchorecSharedNoise(ondrel::EngineState& ioState)
{
    silenceEchorecNoise(ioState);
    for (auto& record : ioState.echorec)
        record.wowFilter.b0 = record.wowFilter.b1 = record.wowFilter.b2 = 0.0;
}

void seedTape(ondrel::EngineState& ioState)
{
    for (auto& record : ioState.tape) {
        record.gainNoiseState = 0x2545F491u;
        record.wowNoiseState = 0x9E3779B9u;
    }
}

void silenceTapeChannelNoise(ondrel::EngineState& ioState)
{
    for (auto& record : ioState.tape)
        record.gainNoiseFilter.b0 = record.gainNoiseFilter.b1 = record.gainNoiseFilter.b2 = 0.0f;
}

void silenceTapeSharedNoise(ondrel::EngineState& ioState)
{
    silenceTapeChannelNoise(ioState);
    for (auto& record : ioState.tape)
        record.wowFilter.b0 = record.wowFilter.b1 = record.wowFilter.b2 = 0.0;
}

const ModelCase kModels[] = {
    {"Clean", &IOndrelEngine::processCleanControl, &IOndrelEngine::processCleanAudio, nullptr, nullptr, false,
     InPlace::kWritesReturnFirst, nullptr, nullptr, &cleanChannelOne},
    {"Digital", &IOndrelEngine::processDigitalControl, &IOndrelEngine::processDigitalAudio},
    {"Echorec", &IOndrelEngine::processEchorecControl, &IOndrelEngine::processEchorecAudio, &seedEchorec,
     &silenceEchorecNoise, false, InPlace::kReadsInputsFirst, nullptr, &silenceEchorecSharedNoise},
    {"Bbd", &IOndrelEngine::processBbdControl, &IOndrelEngine::processBbdAudio},
    {"Lofi", &IOndrelEngine::processLofiControl, &IOndrelEngine::processLofiAudio},
    {"Tape", &IOndrelEngine::processTapeControl, &IOndrelEngine::processTapeAudio, &seedTape, nullptr, true,
     InPlace::kReadsInputsFirst, &silenceTapeChannelNoise, &silenceTapeSharedNoise},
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

// One audio call's arguments.
struct AudioCall {
    Channels input, ret;
    std::vector<float> feedback, drive;
};

// A named sequence of audio calls, one per block.
struct CallSet {
    const char* name;
    std::vector<AudioCall> (*calls)();
};

// 64 stereo blocks of 32 frames: moving input and return, constant feedback and drive.
std::vector<AudioCall> movingSines()
{
    std::vector<AudioCall> calls;
    for (int block = 0; block < 64; ++block) {
        AudioCall call{constant(2, 32, 0.0f), constant(2, 32, 0.0f), {0.6f, 0.2f}, {0.7f, 0.1f}};
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 32; ++k) {
                const float t = static_cast<float>(block * 32 + k);
                call.input[c][k] = 0.4f * std::sin(0.05f * t + c);
                call.ret[c][k] = 0.3f * std::sin(0.013f * t);
            }
        calls.push_back(call);
    }
    return calls;
}

// 40 stereo blocks of 32 frames: moving input and return, a drive that moves per block.
std::vector<AudioCall> movingDrive()
{
    std::vector<AudioCall> calls;
    for (int block = 0; block < 40; ++block) {
        AudioCall call;
        for (int c = 0; c < 2; ++c) {
            call.input.push_back(toFloat(sine(32, 300.0 + 200.0 * c, 48000.0, 0.9, 0.2 * block + c)));
            call.ret.push_back(toFloat(sine(32, 170.0, 48000.0, 0.7, 0.2 * block - c)));
        }
        call.feedback = {0.8f, 0.3f};
        call.drive = {static_cast<float>(block % 7) / 6.0f, 0.9f};
        calls.push_back(call);
    }
    return calls;
}

// One mono block of 4 frames: steady input and return at full feedback.
std::vector<AudioCall> shortMonoBlock()
{
    return {{constant(1, 4, 0.25f), constant(1, 4, 0.1f), {1.0f}, {0.0f}}};
}

const CallSet kCallSets[] = {
    {"MovingSines", &movingSines}, {"MovingDrive", &movingDrive}, {"ShortMonoBlock", &shortMonoBlock}};

// What a call whose outputs are its input arrays must give: the separate-output result, or
// for kWritesReturnFirst twice the scaled return, limited to +-1 (the scaled return is the
// output of the same call with silent input, as long as it stays within +-1 itself).
Channels expectedInPlace(const ModelCase& m, EngineHarness& ioSeparate, EngineHarness& ioSilentInput,
                         const AudioCall& inCall)
{
    const Channels separate = ioSeparate.audio(m.audio, inCall.input, inCall.ret, inCall.feedback, inCall.drive);
    if (m.inPlace == InPlace::kReadsInputsFirst)
        return separate;
    const int channels = static_cast<int>(inCall.input.size());
    const int frames = static_cast<int>(inCall.input[0].size());
    Channels y = ioSilentInput.audio(m.audio, constant(channels, frames, 0.0f), inCall.ret, inCall.feedback,
                                     inCall.drive);
    for (auto& channel : y)
        for (float& x : channel) {
            EXPECT_LE(std::fabs(x), 1.0f) << "the scaled return must stay within the limit";
            x = std::min(1.0f, std::max(-1.0f, x + x));
        }
    return y;
}

// The kernels work in place on the outputs. The same channel array for input and output
// is reported and processed anyway; separate arrays pointing at the same channel buffers
// are not reported. Both give what the model's in-place order gives.
TEST_P(ModelBlocks, OutputsMayShareTheInputArrays)
{
    const ModelCase& m = GetParam();
    for (const CallSet& set : kCallSets) {
        SCOPED_TRACE(set.name);
        EngineHarness separate, silentInput, shared, sharedChannels;
        for (EngineHarness* h : {&separate, &silentInput, &shared, &sharedChannels})
            seeded(m, *h);
        const std::vector<AudioCall> calls = set.calls();
        for (size_t block = 0; block < calls.size(); ++block) {
            SCOPED_TRACE(block);
            const AudioCall& call = calls[block];
            const Channels expected = expectedInPlace(m, separate, silentInput, call);
            const int channels = static_cast<int>(call.input.size());
            const int frames = static_cast<int>(call.input[0].size());

            Channels buffers = call.input;
            std::vector<float*> arrays;
            std::vector<const float*> returns;
            for (int c = 0; c < channels; ++c) {
                arrays.push_back(buffers[c].data());
                returns.push_back(call.ret[c].data());
            }
            {
                ReportCapture capture;
                (shared.engine().*m.audio)(arrays.data(), returns.data(), call.feedback.data(), call.drive.data(),
                                           arrays.data(), channels, frames, 0);
                EXPECT_EQ(capture.count(), 1u);
            }
            EXPECT_TRUE(identical(buffers, expected));

            Channels buffers2 = call.input;
            std::vector<const float*> inputs2;
            std::vector<float*> outputs2;
            for (int c = 0; c < channels; ++c) {
                inputs2.push_back(buffers2[c].data());
                outputs2.push_back(buffers2[c].data());
            }
            (sharedChannels.engine().*m.audio)(inputs2.data(), returns.data(), call.feedback.data(), call.drive.data(),
                                               outputs2.data(), channels, frames, 0);
            EXPECT_TRUE(identical(buffers2, expected));
        }
    }
}

// Seeded, and without the noise that is drawn channel after channel.
EngineHarness& channelIndependent(const ModelCase& m, EngineHarness& h)
{
    if (m.silenceChannelNoise)
        m.silenceChannelNoise(h.state());
    return seeded(m, h);
}

// A mono call runs the same steps on channel 0's states as a stereo call does: its output
// is channel 0 of the stereo output, call after call.
TEST_P(ModelBlocks, MonoIsTheFirstChannelOfStereo)
{
    const ModelCase& m = GetParam();
    for (const CallSet& set : {kCallSets[0], kCallSets[1]}) {
        SCOPED_TRACE(set.name);
        EngineHarness mono, stereo;
        channelIndependent(m, mono);
        channelIndependent(m, stereo);
        const std::vector<AudioCall> calls = set.calls();
        for (size_t block = 0; block < calls.size(); ++block) {
            const AudioCall& call = calls[block];
            const Channels both = stereo.audio(m.audio, call.input, call.ret, call.feedback, call.drive);
            const Channels first = mono.audio(m.audio, {call.input[0]}, {call.ret[0]}, {call.feedback[0]},
                                              {call.drive[0]});
            ASSERT_TRUE(identical({both[0]}, first)) << "block " << block;
        }
    }
    // And with the delay-time control calls before each audio call.
    EngineHarness mono, stereo;
    const Output one = run(m, channelIndependent(m, mono), 4096, {32}, 0, 1);
    const Output two = run(m, channelIndependent(m, stereo), 4096, {32}, 0, 2);
    const size_t n = one.audio.size();
    EXPECT_TRUE(identical(one.audio, std::vector<float>(two.audio.begin(), two.audio.begin() + n)));
    EXPECT_TRUE(identical(one.samples, std::vector<double>(two.samples.begin(), two.samples.begin() + n)));
    EXPECT_TRUE(identical(one.modulations, std::vector<double>(two.modulations.begin(), two.modulations.begin() + n)));
}

// A mono call leaves channel 1 alone: its fields keep their bytes where the table names
// them, and a stereo run continues on channel 1 as if the mono calls had not been made.
TEST_P(ModelBlocks, MonoCallLeavesChannelOneAlone)
{
    const ModelCase& m = GetParam();
    const auto channelOne = [&](EngineHarness& h) {
        return m.channelOneFields ? m.channelOneFields(h.state()) : std::vector<unsigned char>{};
    };
    EngineHarness interrupted, straight;
    for (EngineHarness* h : {&interrupted, &straight}) {
        if (m.silenceSharedNoise)
            m.silenceSharedNoise(h->state());
        seeded(m, *h);
        h->control(m.control, constant(2, 32, 100.0f));
        h->audio(m.audio, constant(2, 32, 0.1f), constant(2, 32, 0.1f), {0.3f, 0.6f}, {0.0f, 0.0f});
    }
    std::vector<unsigned char> before = channelOne(interrupted);
    interrupted.control(m.control, constant(1, 32, 300.0f));
    interrupted.audio(m.audio, constant(1, 32, 0.2f), constant(1, 32, 0.2f), {0.9f}, {0.0f});
    EXPECT_EQ(before, channelOne(interrupted));

    run(m, interrupted, 1024, {32});
    run(m, straight, 1024, {32});
    before = channelOne(interrupted);
    for (int block = 0; block < 8; ++block) {
        const Signals s = signalsAt(5000 + 32 * block, 32, 1);
        interrupted.control(m.control, s.times);
        interrupted.audio(m.audio, s.input, s.ret, {0.1f}, {0.9f});
    }
    EXPECT_EQ(before, channelOne(interrupted));

    const Output a = run(m, interrupted, 1024, {32});
    const Output b = run(m, straight, 1024, {32});
    const size_t half = a.audio.size() / 2; // channel 1's frames
    EXPECT_TRUE(identical(std::vector<float>(a.audio.begin() + half, a.audio.end()),
                          std::vector<float>(b.audio.begin() + half, b.audio.end())));
    EXPECT_TRUE(identical(std::vector<double>(a.samples.begin() + half, a.samples.end()),
                          std::vector<double>(b.samples.begin() + half, b.samples.end())));
    EXPECT_TRUE(identical(std::vector<double>(a.modulations.begin() + half, a.modulations.end()),
                          std::vector<double>(b.modulations.begin() + half, b.modulations.end())));
}

INSTANTIATE_TEST_SUITE_P(Models, ModelBlocks, ::testing::ValuesIn(kModels),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
