#include "processors/Detune.h"
#include "support/EngineHarness.h"
#include "support/ProcessorRun.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using namespace testing_support;

namespace {

// Runs inInput through instance 0 in blocks of 32 with fixed settings.
Channels detune(EngineHarness& h, const Channels& inInput, float inCents, float inMix, bool inEnabled = true)
{
    return runBlocks(inInput, [&](const float* const* in, float* const* out, int channels, int frames, int64_t) {
        h.engine().processDetune(in, out, channels, frames, 0, 0, inEnabled, inCents, inMix);
    });
}

Channels impulse(int inNumChannels, int inNumFrames)
{
    Channels x = constant(inNumChannels, inNumFrames, 0.0f);
    for (auto& channel : x)
        channel[0] = 1.0f;
    return x;
}

struct DelayCase {
    const char* name;
    int sampleRate;
    int preDelay; // frames: trunc(0.0166 fs)
    float mix;
};

const DelayCase kDelays[] = {
    {"At48k", 48000, 796, 1.0f},    {"At44kQuarterMix", 44100, 732, 0.25f}, {"At48kHalfMix", 48000, 796, 0.5f},
    {"At192k", 192000, 3187, 1.0f}, {"At1HzNoDelay", 1, 0, 0.5f}, // a pre-delay of 0 passes the input straight to the
                                                                  // voices
};

class DetuneUnison : public ::testing::TestWithParam<DelayCase> {};

// At 0 cents every voice returns the pre-delayed input: the dry impulse at frame 0 scaled
// by sqrt(1 - b), three voices x sqrt(b) / sqrt(3) = sqrt(3) sqrt(b) at the pre-delay.
TEST_P(DetuneUnison, ImpulseComesBackAfterThePreDelayWithRootThreeGain)
{
    const DelayCase& c = GetParam();
    EngineHarness h(c.sampleRate);
    const int frames = c.preDelay + 64;
    const Channels out = detune(h, impulse(2, frames), 0.0f, c.mix);
    const double dry = std::sqrt(1.0 - c.mix);
    const double wet = std::sqrt(3.0) * std::sqrt(c.mix);
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < frames; ++k) {
            const double expected = (k == 0 ? dry : 0.0) + (k == c.preDelay ? wet : 0.0);
            ASSERT_NEAR(out[ch][k], expected, 1e-6) << "channel " << ch << " frame " << k; // float rounding
        }
}

INSTANTIATE_TEST_SUITE_P(Detune, DetuneUnison, ::testing::ValuesIn(kDelays),
                         [](const auto& info) { return std::string(info.param.name); });

struct VoiceCase {
    const char* name;
    int sampleRate;
    float cents;
};

const VoiceCase kVoices[] = {
    {"ThirtyCentsAt48k", 48000, 30.0f},
    {"MinusTwentyCentsAt44k", 44100, -20.0f},
    {"BeyondTheRingAt192k", 192000, 3000.0f}, // +30 semitones: the outer voice's window is held at the ring
};

class DetuneVoices : public ::testing::TestWithParam<VoiceCase> {};

// Channel 0's voices detune by -1/3, +2/3 and -1 of the amount, channel 1's by the
// opposite; each window is |2^(cents / 1200) - 1| fs, and a raising voice's phase runs
// down.
TEST_P(DetuneVoices, OppositeSignsPerChannel)
{
    const VoiceCase& c = GetParam();
    EngineHarness h(c.sampleRate);
    detune(h, constant(2, 32, 0.1f), c.cents, 1.0f);
    const double shares[2][3] = {{-1.0 / 3, 2.0 / 3, -1.0}, {1.0 / 3, -2.0 / 3, 1.0}};
    for (int ch = 0; ch < 2; ++ch)
        for (int v = 0; v < 3; ++v) {
            const double cents = shares[ch][v] * c.cents;
            const double span = std::min(std::fabs(std::pow(2.0, cents / 1200.0) - 1.0) * c.sampleRate, 262142.0);
            const auto& taps = h.state().detune[0].voices[ch * 3 + v].taps;
            EXPECT_NEAR(taps.span, span, 0.05 + 1e-6 * span) << "channel " << ch << " voice " << v + 1; // samples
            const double expectedPhase = cents > 0.0 ? 1.0 - 32.0 / c.sampleRate : 32.0 / c.sampleRate;
            EXPECT_NEAR(taps.phase, expectedPhase, 1e-5) << "channel " << ch << " voice " << v + 1;
        }
}

INSTANTIATE_TEST_SUITE_P(Detune, DetuneVoices, ::testing::ValuesIn(kVoices),
                         [](const auto& info) { return std::string(info.param.name); });

// The spans of the example: 30 cents at 48000 Hz sweeps the outer voices over about 839
// samples (upward) and 825 (downward).
TEST(Detune, ThirtyCentsOuterWindows)
{
    EngineHarness h(48000);
    detune(h, constant(2, 32, 0.1f), 30.0f, 1.0f);
    EXPECT_NEAR(h.state().detune[0].voices[5].taps.span, 839.0f, 0.5f); // channel 1, +30 cents
    EXPECT_NEAR(h.state().detune[0].voices[2].taps.span, 825.0f, 0.5f); // channel 0, -30 cents
}

// With 1200 cents the outer voices move an octave: up on channel 1, down on channel 0.
// 500 Hz would fill their half windows (0.5 s and 0.25 s) with whole periods, but the
// single-precision phase steps by 1 / fs only to within its rounding (about 0.1 %), so the
// taps do not quite meet in phase and part of each voice spreads into 1 Hz sidebands.
// The shifted tone must still dominate on its own side and be absent on the other.
TEST(Detune, MonoInputComesOutDetunedOppositelyOnEachSide)
{
    const int fs = 48000;
    EngineHarness h(fs);
    const std::vector<float> tone = toFloat(sine(3 * fs, 500.0, fs));
    const Channels out = detune(h, {tone, tone}, 1200.0f, 1.0f);
    auto second = [&](int ch) { return std::vector<float>(out[ch].begin() + 2 * fs, out[ch].end()); };
    const std::vector<float> left = second(0), right = second(1);
    const double voice = 0.57735026; // one voice's share of the wet gain
    EXPECT_GT(magnitudeAt(right, 1000.0, fs), 0.7 * voice);
    EXPECT_GT(magnitudeAt(left, 250.0, fs), 0.7 * voice);
    EXPECT_LT(magnitudeAt(left, 1000.0, fs), 0.01); // -35 dB below one voice
    EXPECT_LT(magnitudeAt(right, 250.0, fs), 0.01);
}

TEST(Detune, BypassKeepsThePreDelayAndTheVoiceRingsRecording)
{
    EngineHarness h(48000);
    const int frames = 300000; // more than a voice ring
    const Channels in = {uniformNoise(frames, 8), uniformNoise(frames, 9)};
    const Channels out = detune(h, in, 25.0f, 1.0f, false); // disabled from the start: bypassed at once
    const auto& s = h.state().detune[0];
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(maxAbsDifference(out[ch], in[ch]), 0.0);
        for (int v = 0; v < 3; ++v) {
            const auto& voice = s.voices[ch * 3 + v];
            // The voice's newest sample is the input 796 frames earlier.
            for (int i = 0; i < ondrel::kDetuneRingLength; i += 97)
                ASSERT_EQ(voice.ring[(voice.taps.writeIndex + i) % ondrel::kDetuneRingLength],
                          in[ch][frames - 1 - 796 - i])
                    << "voice " << v + 1 << ", sample " << i << " frames old";
            EXPECT_EQ(voice.taps.phase, 0.0f);
        }
    }
    EXPECT_EQ(s.preDelayIndex, frames % ondrel::kPreDelayRingLength);
}

TEST(Detune, ResetKeepsThePreparedPreDelay)
{
    EngineHarness h(44100);
    detune(h, constant(2, 64, 0.5f), 10.0f, 1.0f);
    h.engine().reset();
    const auto& s = h.state().detune[1];
    EXPECT_EQ(s.preDelayLength, 732);
    EXPECT_EQ(s.preDelayIndex, 0);
    EXPECT_EQ(s.sampleRate, 0.0f);
    EXPECT_TRUE(s.voices[0].taps.spanSnap && s.dryGain.snap && s.wetGain.snap);
    const auto& used = h.state().detune[0];
    EXPECT_EQ(used.preDelayLines[0][10], 0.0f);
    EXPECT_EQ(used.voices[0].ring[ondrel::kDetuneRingLength - 10], 0.0f);
}

// A block takes the voices' motions of the block before when the amount and the rate are
// the same: every output bit as if each block computed them afresh, over held amounts,
// changes and a new rate (each run long enough to hear the voices past the pre-delay).
TEST(Detune, HeldAmountsReuseTheMotionsBitForBit)
{
    expectKeptResultsMatchFreshOnes(
        {{30, 12.0f, 48000}, {10, 40.0f, 48000}, {10, -7.0f, 48000}, {30, -7.0f, 44100}}, 3,
        [](EngineHarness& h) { h.state().detune[0].motions.valid = false; },
        [](IOndrelEngine& e, const float* const* in, float* const* out, float cents) {
            e.processDetune(in, out, 2, 32, 0, 0, true, cents, 1.0f);
        });
}

// The pre-delay at every kind of length: none, below a block, a block, beyond it and up
// to the ring. What the voices' rings received is the input preDelayLength frames back
// (silence before the start), frame by frame through blocks of every size, the ring's
// wrap included, as the pre-delay's own ring holds the input.
TEST(Detune, PreDelayGivesTheInputItsLengthBackAtEveryLength)
{
    for (int length : {0, 1, 5, 31, 32, 33, 796, 4064, 4095}) {
        SCOPED_TRACE(::testing::Message() << "length " << length);
        EngineHarness h(48000);
        h.state().detune[0].preDelayLength = length;
        const int total = 9000;
        const Channels x = {uniformNoise(total, 8), uniformNoise(total, 9)};
        int done = 0;
        for (int block = 0; done < total; ++block) {
            const int n = std::min(1 + (block * 5) % 32, total - done);
            const float* const in[2] = {x[0].data() + done, x[1].data() + done};
            float out[2][32];
            float* const outs[2] = {out[0], out[1]};
            h.engine().processDetune(in, outs, 2, n, 0, 0, true, 10.0f, 1.0f);
            done += n;
        }
        const ondrel::DetuneState& s = h.state().detune[0];
        ASSERT_EQ(s.preDelayIndex, total % ondrel::kPreDelayRingLength);
        for (int c = 0; c < 2; ++c) {
            for (int v = 0; v < ondrel::kDetuneVoices; ++v) {
                const auto& voice = s.voices[c * ondrel::kDetuneVoices + v];
                for (int age = 0; age < 5000; ++age) {
                    const int t = total - 1 - age;
                    const float expected = t >= length ? x[c][static_cast<size_t>(t - length)] : 0.0f;
                    const int slot = (voice.taps.writeIndex + age) & (ondrel::kDetuneRingLength - 1);
                    ASSERT_EQ(voice.ring[slot], expected) << "channel " << c << ", voice " << v << ", age " << age;
                }
            }
            for (int age = 0; age < ondrel::kPreDelayRingLength; ++age) {
                const int t = total - 1 - age;
                const int slot = (s.preDelayIndex - 1 - age) & (ondrel::kPreDelayRingLength - 1);
                ASSERT_EQ(s.preDelayLines[c][slot], x[c][static_cast<size_t>(t)]) << "channel " << c << ", age " << age;
            }
        }
    }
}

// The detuner as its parts state it: the pre-delay as the input preDelayLength frames back,
// each voice a shifter of its own, the mix gains from their own loop, per channel the sum
// of its voices from 0 in voice order and applyMix's mix with inDry, channel 0 first.
struct ReferenceDetune {
    explicit ReferenceDetune(float inRate) : state(std::make_unique<ondrel::DetuneState>())
    {
        ondrel::resetDetune(*state);
        ondrel::prepareDetune(*state, inRate);
    }

    void process(const Channels& inInput, int inStart, const float* const* inDry, float* const* out, int n,
                 float inCents, float inMix)
    {
        ondrel::DetuneState& s = *state;
        float delayed[2][32];
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < n; ++k) {
                const int t = inStart + k - s.preDelayLength;
                delayed[c][k] = t >= 0 ? inInput[c][static_cast<size_t>(t)] : 0.0f;
            }
        ondrel::MixGainBlock gains{};
        ondrel::glideMixGains(s.dryGain, s.wetGain, ondrel::mixTargets(inMix, 0.57735026f), s.coefficient10ms, n,
                              gains);
        const float semitones = inCents * 0.01f;
        for (int c = 0; c < 2; ++c) {
            float voices[3][32];
            for (int v = 1; v <= 3; ++v) {
                const float m = static_cast<float>(v) * 0.33333334f;
                const float share = (v - 1 + c) % 2 == 0 ? -m : m;
                const ondrel::ShifterMotion motion = ondrel::shifterMotion(share * semitones, s.sampleRate);
                ondrel::processShifter(delayed[c], voices[v - 1], n, s.voices[c * 3 + v - 1], motion.spanTarget,
                                       motion.phaseIncrement, 0.001f);
            }
            for (int k = 0; k < n; ++k) {
                const float sum = ((0.0f + voices[0][k]) + voices[1][k]) + voices[2][k];
                out[c][k] = sum * gains.wet[k] + inDry[c][k] * gains.dry[k];
            }
        }
    }

    std::unique_ptr<ondrel::DetuneState> state;
};

// Every output bit against the parts: blocks of every length up to a host block, amounts
// held and moving (up to voices beyond the pass path's spans at 192000 Hz), outputs apart
// from the inputs, in place, and crossed (channel 0's output in channel 1's input, which
// channel 1's mix then reads).
TEST(Detune, StereoBlocksMatchTheirPartsBitForBit)
{
    enum Buffers { kApart, kInPlace, kCrossed };
    struct Case {
        int sampleRate;
        float cents;
        float centsStep; // per block
    };
    const Case cases[] = {{48000, 15.0f, 0.0f}, {44100, -30.0f, 1.5f}, {192000, 3000.0f, 0.0f}, {192000, 20.0f, 40.0f}};
    for (const Case& c : cases)
        for (const Buffers buffers : {kApart, kInPlace, kCrossed}) {
            SCOPED_TRACE(::testing::Message() << c.sampleRate << " Hz, " << c.cents << " cents, buffers " << buffers);
            const int total = 7000;
            const Channels x = {uniformNoise(total, 11), uniformNoise(total, 12)};
            auto state = std::make_unique<ondrel::DetuneState>();
            ondrel::resetDetune(*state);
            ondrel::prepareDetune(*state, static_cast<float>(c.sampleRate));
            ReferenceDetune reference(static_cast<float>(c.sampleRate));
            int done = 0;
            for (int block = 0; done < total; ++block) {
                const int n = std::min(1 + (block * 11) % 32, total - done);
                const float cents = c.cents + c.centsStep * static_cast<float>(block % 17);
                const float mix = block % 40 < 20 ? 0.5f : 0.9f;
                float expected[2][32];
                float* const expectedOuts[2] = {expected[0], expected[1]};
                // Crossed, channel 1 mixes what channel 0 wrote over its input.
                const float* const dry[2] = {x[0].data() + done,
                                             buffers == kCrossed ? expected[0] : x[1].data() + done};
                reference.process(x, done, dry, expectedOuts, n, cents, mix);
                float buffer[2][32];
                float separate[2][32];
                for (int ch = 0; ch < 2; ++ch)
                    std::memcpy(buffer[ch], x[ch].data() + done, sizeof(float) * static_cast<size_t>(n));
                const float* const in[2] = {buffer[0], buffer[1]};
                float* outs[2] = {separate[0], separate[1]};
                if (buffers == kInPlace) {
                    outs[0] = buffer[0];
                    outs[1] = buffer[1];
                } else if (buffers == kCrossed) {
                    outs[0] = buffer[1];
                }
                ondrel::processDetune(in, outs, 2, n, 0, true, cents, mix, *state);
                // Crossed: channel 1's output, written last, is what its buffer holds.
                const int first = buffers == kCrossed ? 1 : 0;
                for (int ch = first; ch < 2; ++ch)
                    ASSERT_EQ(std::memcmp(outs[ch], expected[ch], sizeof(float) * static_cast<size_t>(n)), 0)
                        << "block " << block << ", channel " << ch;
                done += n;
            }
        }
}

} // namespace
