#include "processors/PitchShift.h"
#include "support/EngineHarness.h"
#include "support/ProcessorRun.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace testing_support;

namespace {

// Runs inInput through instance 0 in blocks of 32 with fixed settings.
Channels shift(EngineHarness& h, const Channels& inInput, float inSemitones, float inMix, bool inEnabled = true)
{
    return runBlocks(inInput, [&](const float* const* in, float* const* out, int channels, int frames, int64_t) {
        h.engine().processPitchShift(in, out, channels, frames, 0, 0, inEnabled, inSemitones, inMix);
    });
}

// Mean frequency from the upward zero crossings of x[inStart..]: crossing instants found by
// linear interpolation, (crossings - 1) periods between the first and the last.
double zeroCrossingFrequency(const std::vector<float>& x, size_t inStart, double inSampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t k = inStart + 1; k < x.size(); ++k)
        if (x[k - 1] < 0.0f && x[k] >= 0.0f) {
            const double t = static_cast<double>(k - 1) + x[k - 1] / (static_cast<double>(x[k - 1]) - x[k]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * inSampleRate / (last - first) : 0.0;
}

struct MixCase {
    const char* name;
    float mix;
    float dry; // sqrt(1 - mix)
    float wet; // sqrt(mix): not halved
};

const MixCase kMixes[] = {
    {"Dry", 0.0f, 1.0f, 0.0f},
    {"Half", 0.5f, 0.70710678f, 0.70710678f},
    {"Quarter", 0.25f, 0.8660254f, 0.5f},
    {"Wet", 1.0f, 0.0f, 1.0f},
};

class PitchShiftMix : public ::testing::TestWithParam<MixCase> {};

// At 0 semitones both taps read the newest sample, so the wet signal is the input (up to
// the crossfade's rounding) and the output is the input times dry + wet.
TEST_P(PitchShiftMix, ZeroSemitonesScalesTheInputByBothGains)
{
    const MixCase& c = GetParam();
    EngineHarness h(48000);
    const Channels in = {uniformNoise(4000, 1), uniformNoise(4000, 2)}; // the taps sweep the whole window twice
    const Channels out = shift(h, in, 0.0f, c.mix);
    const auto& s = h.state().pitchShift[0];
    EXPECT_NEAR(s.dryGain.value, c.dry, 2e-7f); // a few ulps
    EXPECT_NEAR(s.wetGain.value, c.wet, 2e-7f);
    EXPECT_EQ(s.shifters[0].taps.span, 0.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (size_t k = 0; k < in[ch].size(); ++k)
            ASSERT_NEAR(out[ch][k], in[ch][k] * (c.dry + c.wet), 5e-7) << ch << " " << k; // float rounding
}

INSTANTIATE_TEST_SUITE_P(PitchShift, PitchShiftMix, ::testing::ValuesIn(kMixes),
                         [](const auto& info) { return std::string(info.param.name); });

struct PitchCase {
    const char* name;
    int sampleRate;
    float semitones;
    double inHz;
    double outHz;
    double toleranceHz;
};

// The two taps are half a span apart (20 ms an octave up, 10 ms an octave down). 500 Hz
// repeats a whole number of times in both, so the taps cross in phase, each jump moves a
// tap by whole periods, and the output is a pure tone at the shifted frequency. 440 Hz
// does not: its output is a set of lines 25 Hz (the window rate) apart around the shifted
// frequency, so its mean frequency is only as exact as that spacing.
const PitchCase kPitches[] = {
    {"OctaveUp500", 48000, 12.0f, 500.0, 1000.0, 0.5},      {"OctaveDown500", 48000, -12.0f, 500.0, 250.0, 0.5},
    {"OctaveUp500At96k", 96000, 12.0f, 500.0, 1000.0, 0.5}, {"OctaveUp440", 48000, 12.0f, 440.0, 880.0, 25.0},
    {"OctaveDown440", 48000, -12.0f, 440.0, 220.0, 25.0},   {"FifthUp440", 44100, 7.0f, 440.0, 659.255, 25.0},
};

class PitchShiftPitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P(PitchShiftPitch, OutputFrequencyMeasuredFromZeroCrossings)
{
    const PitchCase& c = GetParam();
    EngineHarness h(c.sampleRate);
    const int frames = c.sampleRate * 3 / 2;
    const Channels out = shift(h, {toFloat(sine(frames, c.inHz, c.sampleRate))}, c.semitones, 1.0f);
    const size_t settled = static_cast<size_t>(c.sampleRate / 5); // gains snapped, span snapped: any whole window
    EXPECT_NEAR(zeroCrossingFrequency(out[0], settled, c.sampleRate), c.outHz, c.toleranceHz);
}

INSTANTIATE_TEST_SUITE_P(PitchShift, PitchShiftPitch, ::testing::ValuesIn(kPitches),
                         [](const auto& info) { return std::string(info.param.name); });

class PitchShiftPureTone : public ::testing::TestWithParam<PitchCase> {};

TEST_P(PitchShiftPureTone, NothingOfTheInputToneRemains)
{
    const PitchCase& c = GetParam();
    EngineHarness h(c.sampleRate);
    const int frames = c.sampleRate;
    const Channels out = shift(h, {toFloat(sine(frames, c.inHz, c.sampleRate))}, c.semitones, 1.0f);
    // Whole seconds of both tones after the first window.
    const std::vector<float> tail(out[0].begin() + c.sampleRate / 5,
                                  out[0].begin() + c.sampleRate / 5 + c.sampleRate * 4 / 5);
    EXPECT_NEAR(magnitudeAt(tail, c.outHz, c.sampleRate), 1.0, 2e-3); // linear interpolation loses a little
    EXPECT_LT(magnitudeAt(tail, c.inHz, c.sampleRate), 1e-3);
}

// The cases whose taps cross in phase (the first three).
INSTANTIATE_TEST_SUITE_P(PitchShift, PitchShiftPureTone, ::testing::ValuesIn(kPitches, kPitches + 3),
                         [](const auto& info) { return std::string(info.param.name); });

struct SpanCase {
    const char* name;
    int sampleRate;
    float semitones;
    float span; // samples: |2^(s / 12) - 1| x 0.04 fs, held within the ring
};

const SpanCase kSpans[] = {
    {"OctaveUpAt48k", 48000, 12.0f, 1920.0f},
    {"OctaveDownAt48k", 48000, -12.0f, 960.0f},
    {"OctaveUpAt44k", 44100, 12.0f, 1764.0f},
    {"OctaveUpAt192k", 192000, 12.0f, 7680.0f},
    {"TwoOctavesAt192k", 192000, 24.0f, 8190.0f}, // 23040 would leave the ring: held at its widest window
    {"Unison", 48000, 0.0f, 0.0f},
};

class PitchShiftSpan : public ::testing::TestWithParam<SpanCase> {};

TEST_P(PitchShiftSpan, FirstBlockSnapsTheSpan)
{
    const SpanCase& c = GetParam();
    EngineHarness h(c.sampleRate);
    shift(h, constant(2, 32, 0.1f), c.semitones, 1.0f);
    for (const auto& shifter : h.state().pitchShift[0].shifters)
        EXPECT_NEAR(shifter.taps.span, c.span, 0.01f); // samples
}

INSTANTIATE_TEST_SUITE_P(PitchShift, PitchShiftSpan, ::testing::ValuesIn(kSpans),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PitchShift, ASemitoneChangeGlidesAtTheTenMillisecondRate)
{
    EngineHarness h(48000);
    shift(h, constant(1, 32, 0.0f), 0.0f, 1.0f);
    shift(h, constant(1, 480, 0.0f), 12.0f, 1.0f); // 10 ms later
    // One time constant: 1 - 1/e of the way to 1920.
    EXPECT_NEAR(h.state().pitchShift[0].shifters[0].taps.span, 1920.0 * (1.0 - std::exp(-1.0)), 1.0);
}

TEST(PitchShift, BypassKeepsTheRingsRecording)
{
    EngineHarness h(48000);
    const Channels in = {uniformNoise(10000, 5), uniformNoise(10000, 6)};
    const Channels out = shift(h, in, 12.0f, 1.0f, false); // disabled from the start: bypassed at once
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(maxAbsDifference(out[ch], in[ch]), 0.0);
        const auto& shifter = h.state().pitchShift[0].shifters[ch];
        for (int i = 0; i < ondrel::kPitchShiftRingLength; ++i)
            ASSERT_EQ(shifter.ring[(shifter.taps.writeIndex + i) % ondrel::kPitchShiftRingLength],
                      in[ch][in[ch].size() - 1 - i])
                << "sample " << i << " frames old";
        EXPECT_EQ(shifter.taps.phase, 0.0f); // the taps do not move while bypassed
    }
}

// A block takes the motion of the block before when the shift and the rate are the same:
// a run that recomputes it in every block must give the same bits, through held shifts,
// changes and a new rate.
TEST(PitchShift, HeldShiftReusesTheMotionBitForBit)
{
    expectKeptResultsMatchFreshOnes(
        {{30, 7.0f, 48000}, {10, -12.0f, 48000}, {10, 0.5f, 48000}, {30, 0.5f, 44100}}, 5,
        [](EngineHarness& h) { h.state().pitchShift[0].motion.valid = false; },
        [](IOndrelEngine& e, const float* const* in, float* const* out, float semitones) {
            e.processPitchShift(in, out, 2, 32, 0, 0, true, semitones, 1.0f);
        });
}

} // namespace
