#include "dsp/GainConversions.h"
#include "dsp/design/SecondOrderDesigners.h"
#include "models/tape/Tape.h"
#include "support/AnalogResponses.h"
#include "support/EngineHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace testing_support;
using ondrel::TapeState;

namespace {

constexpr ControlMethod kControl = &IOndrelEngine::processTapeControl;
constexpr AudioMethod kAudio = &IOndrelEngine::processTapeAudio;

// Fixed noise seeds, so that runs with flutter and wow repeat exactly.
constexpr uint32_t kGainSeed = 0x2545F491u;
constexpr uint64_t kWowSeed = 0x9E3779B9u;

void seedNoise(EngineHarness& h)
{
    for (TapeState& s : h.state().tape) {
        s.gainNoiseState = kGainSeed;
        s.wowNoiseState = kWowSeed;
    }
}

// A float-narrowed section meets its design points to about 1e-6 relative; the double wow
// section, designed with poles within 3e-4 of z = 1, to about 1e-6 as well.
constexpr double kMatchTolerance = 1e-5; // relative, about 0.0001 dB

void expectRelativeNear(double inActual, double inExpected, double inRelative, const char* inWhat, double inHz)
{
    EXPECT_NEAR(inActual, inExpected, inRelative * std::fabs(inExpected)) << inWhat << " at " << inHz << " Hz";
}

double wowMagnitude(const dsp::BiquadFilterDouble& inWow, double inHz, double inSampleRate)
{
    const double c[6] = {inWow.b0, inWow.b1, inWow.b2, inWow.a0, inWow.a1, inWow.a2};
    return responseMagnitude(c, 2, inHz, inSampleRate);
}

struct RateCase {
    int sampleRate;
    double wowGainDb; // 20 log10(fs) - 30, as quoted for the rate
};

// Designed at every supported rate without a single report (a report fails the test), and
// each section meets what the preparation asked for at the points the designer matches.
class TapeDesign : public ::testing::TestWithParam<RateCase> {};

TEST_P(TapeDesign, EmphasisShelfRisesTwentyDecibelsFrom3300Hz)
{
    const double fs = GetParam().sampleRate;
    EngineHarness h(GetParam().sampleRate);
    // (10 s + w') / (s + w'): the zero at 3300 Hz, the pole a decade up; unity at DC,
    // matched at 0.55 x Nyquist and at the pole or 0.44 x Nyquist, whichever is lower.
    const double poleHz = 33000.0;
    const dsp::StereoFirstOrderFilter& e = h.state().tape[0].emphasisFilter;
    for (double f : {0.0, 0.275 * fs, std::min(poleHz, 0.22 * fs)})
        expectRelativeNear(firstOrderRecordMagnitude(e, f, fs), firstOrderHighShelfMagnitude(f, poleHz, 10.0),
                           kMatchTolerance, "emphasis", f);
    EXPECT_NEAR(firstOrderRecordMagnitude(e, 100.0, fs), 1.0, 1e-3); // near unity where the tone lives
}

TEST_P(TapeDesign, WowIsAResonantTwoHertzLowPassScaledWithTheRate)
{
    const double fs = GetParam().sampleRate;
    EngineHarness h(GetParam().sampleRate);
    const dsp::BiquadFilterDouble& wow = h.state().tape[0].wowFilter;
    // The gain in dB: logarithm and product in float, the offset in double.
    const double gainDb = static_cast<double>(std::log10(static_cast<float>(fs)) * 20.0f) - 30.0;
    EXPECT_NEAR(gainDb, GetParam().wowGainDb, 0.001);
    const double gain = std::pow(10.0, gainDb / 20.0);
    expectRelativeNear(wowMagnitude(wow, 0.0, fs), gain, kMatchTolerance, "wow", 0.0);
    // Classic Q 1 response: its peak (value and place), its return through unity, and 0.408 fs.
    const double peakHz = classicLowPassPeakHz(2.0, 1.0);
    const double peak = wowMagnitude(wow, peakHz, fs);
    expectRelativeNear(peak, gain * classicLowPassMagnitude(peakHz, 2.0, 1.0), kMatchTolerance, "wow", peakHz);
    EXPECT_LT(wowMagnitude(wow, 0.99 * peakHz, fs), peak);
    EXPECT_LT(wowMagnitude(wow, 1.01 * peakHz, fs), peak);
    const double unityHz = classicLowPassUnityHz(2.0, 1.0);
    expectRelativeNear(wowMagnitude(wow, unityHz, fs), gain, kMatchTolerance, "wow", unityHz);
    expectRelativeNear(wowMagnitude(wow, 0.408 * fs, fs), gain * classicLowPassMagnitude(0.408 * fs, 2.0, 1.0),
                       kMatchTolerance, "wow", 0.408 * fs);
}

// The flutter low-pass is designed in double and stored in a float record. Its poles lie
// within about 3e-4 (192 kHz) to 1e-3 (44.1 kHz) of z = 1, closer than float resolves
// a1 and a2: narrowing moves 1 + a1 + a2, and with it the realised low-frequency gain, by
// up to a third of its value. The design itself meets the classic response; the record
// holds it narrowed coefficient by coefficient; the realised gain is only bounded here.
TEST_P(TapeDesign, FlutterLowPassIsTheSixHertzDesignNarrowed)
{
    const double fs = GetParam().sampleRate;
    EngineHarness h(GetParam().sampleRate);
    const dsp::StereoBiquadFilter& flutter = h.state().tape[0].gainNoiseFilter;

    dsp::SecondOrderCoefficients design{};
    dsp::designLowPass({6.0, 0.707, 0.0, 6.0}, design, fs);
    const double gain = dsp::dbToGain(6.0);
    // Non-resonant: matched at max(0.00022 fs, 6 Hz) and one and two octaves below.
    const double matchHz = std::max(0.00022 * fs, 6.0);
    for (double f : {matchHz, matchHz / 2.0, matchHz / 4.0})
        expectRelativeNear(responseMagnitude(design.data(), 2, f, fs), gain * classicLowPassMagnitude(f, 6.0, 0.707),
                           kMatchTolerance, "flutter design", f);

    const float stored[6] = {flutter.b0, flutter.b1, flutter.b2, flutter.a0, flutter.a1, flutter.a2};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(stored[i], static_cast<float>(design[static_cast<size_t>(i)])) << i;

    const double realisedDc = secondOrderRecordMagnitude(flutter, 0.0, fs);
    EXPECT_NEAR(realisedDc, gain, 0.4 * gain) << "float narrowing beyond its known reach";
}

INSTANTIATE_TEST_SUITE_P(Rates, TapeDesign,
                         ::testing::Values(RateCase{44100, 62.889}, RateCase{48000, 63.625}, RateCase{96000, 69.645},
                                           RateCase{192000, 75.666}),
                         [](const auto& info) { return std::to_string(info.param.sampleRate); });

struct DriveCase {
    const char* name;
    float drive;
    float driveGain;  // into the clipper
    float makeUpGain; // after it
    float tonePole;   // of the one-pole tone low-pass at 48000 Hz
};

class TapeDrive : public ::testing::TestWithParam<DriveCase> {};

// The first block after preparation snaps the ramps and the tone filter to the drive's values.
TEST_P(TapeDrive, FirstBlockLandsOnTheDriveSettings)
{
    const DriveCase& c = GetParam();
    EngineHarness h(48000);
    h.audio(kAudio, constant(1, 32, 0.01f), constant(1, 32, 0.0f), {0.0f}, {c.drive});
    const TapeState& s = h.state().tape[0];
    // The quoted values carry seven significant digits.
    EXPECT_NEAR(s.driveRamps[0].current, c.driveGain, 1e-6 * c.driveGain);
    EXPECT_NEAR(s.makeUpRamps[0].current, c.makeUpGain, 1e-6 * c.makeUpGain);
    EXPECT_NEAR(s.toneFilters[0].a1, -c.tonePole, 1e-6 * c.tonePole);
    EXPECT_NEAR(s.toneFilters[0].b0, 1.0f - c.tonePole, 1e-6); // unity gain at DC
    EXPECT_EQ(s.toneFilters[0].b1, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, TapeDrive,
    ::testing::Values(DriveCase{"Drive0", 0.0f, 0.5011873f, 1.9952623f, 0.6492295f},    // -6, +6 dB, 3300 Hz
                      DriveCase{"DriveHalf", 0.5f, 5.0118728f, 0.2818383f, 0.7448858f}, // +14, -11 dB, 2250 Hz
                      DriveCase{"Drive1", 1.0f, 50.118721f, 0.0398107f, 0.8546360f}),   // +34, -28 dB, 1200 Hz
    [](const auto& info) { return std::string(info.param.name); });

// Runs a 100 Hz sine of the given amplitude for one second (mono, no feedback) and returns
// the output over its last half second.
std::vector<float> runSine(float inDrive, double inAmplitude)
{
    const int fs = 48000;
    EngineHarness h(fs);
    seedNoise(h);
    const std::vector<float> x = toFloat(sine(fs, 100.0, fs, inAmplitude));
    std::vector<float> y;
    for (int start = 0; start < fs; start += 32) {
        const std::vector<float> block(x.begin() + start, x.begin() + start + 32);
        const auto out = h.audio(kAudio, {block}, constant(1, 32, 0.0f), {0.0f}, {inDrive});
        if (start >= fs / 2)
            y.insert(y.end(), out[0].begin(), out[0].end());
    }
    return y;
}

struct LevelCase {
    const char* name;
    float drive;
    double amplitude;
    double gain;      // expected output / input level at 100 Hz
    double tolerance; // relative: the level flutter, averaged over half a second
};

class TapeLevel : public ::testing::TestWithParam<LevelCase> {};

// Small signals see the clipper's unit slope: the drive and make-up gains leave 6 d dB, the
// shelf and the tone filter are near unity at 100 Hz.
TEST_P(TapeLevel, SmallSineComesOutAtTheSmallSignalGain)
{
    const LevelCase& c = GetParam();
    const std::vector<float> y = runSine(c.drive, c.amplitude);
    EXPECT_NEAR(magnitudeAt(y, 100.0, 48000.0) / c.amplitude, c.gain, c.tolerance * c.gain);
}

INSTANTIATE_TEST_SUITE_P(Levels, TapeLevel,
                         ::testing::Values(LevelCase{"Drive0", 0.0f, 0.01, 1.0, 0.05},
                                           // 50 x 0.0398: tone pole at 1200 Hz costs 0.35 % at 100 Hz
                                           LevelCase{"Drive1", 1.0f, 0.001, 1.995 * 0.9965, 0.05}),
                         [](const auto& info) { return std::string(info.param.name); });

// A loud signal at full drive is held at the clipper's ceiling (1) times the make-up gain;
// the tone low-pass cannot overshoot and the flutter swings the level by a few percent.
TEST(TapeAudio, LoudSineAtFullDriveIsHeldAtTheCeiling)
{
    const std::vector<float> y = runSine(1.0f, 0.5);
    float peak = 0.0f;
    for (float v : y)
        peak = std::max(peak, std::fabs(v));
    EXPECT_LT(peak, 0.0398107f * 1.1f);
    EXPECT_GT(peak, 0.0398107f * 0.9f);
}

TEST(TapeAudio, ResetWithoutSampleRateOutputsZeros)
{
    EngineHarness h(48000);
    h.audio(kAudio, constant(2, 32, 0.3f), constant(2, 32, 0.2f), {0.5f, 0.5f}, {0.5f, 0.5f});
    h.engine().reset();
    for (int block = 0; block < 8; ++block) {
        const auto out = h.audio(kAudio, constant(2, 32, 0.3f), constant(2, 32, 0.2f), {0.5f, 0.5f}, {0.5f, 0.5f});
        for (int c = 0; c < 2; ++c)
            for (float y : out[c])
                ASSERT_EQ(y, 0.0f) << block;
    }
}

TEST(TapeAudio, StereoChannelsFlutterApart)
{
    EngineHarness h(48000);
    seedNoise(h);
    std::vector<float> left, right;
    for (int block = 0; block < 1500; ++block) {
        std::vector<float> x(32);
        for (int k = 0; k < 32; ++k)
            x[k] = 0.1f * std::sin(0.02f * static_cast<float>(block * 32 + k));
        const auto out = h.audio(kAudio, {x, x}, constant(2, 32, 0.0f), {0.0f, 0.0f}, {0.3f, 0.3f});
        left.insert(left.end(), out[0].begin(), out[0].end());
        right.insert(right.end(), out[1].begin(), out[1].end());
    }
    const double difference = maxAbsDifference(left, right);
    EXPECT_GT(difference, 0.0);
    EXPECT_LT(difference, 0.2 * rms(left)); // a flutter, not a different signal
}

TEST(TapeControl, EveryChannelReadsTheSameWow)
{
    EngineHarness h(48000);
    seedNoise(h);
    double largest = 0.0;
    for (int block = 0; block < 200; ++block) {
        const auto r = h.control(kControl, constant(2, 32, 250.0f));
        for (int k = 0; k < 32; ++k) {
            ASSERT_EQ(r.modulations[0][k], r.modulations[1][k]) << block << " " << k;
            ASSERT_TRUE(std::isfinite(r.modulations[0][k]));
            largest = std::max(largest, std::fabs(r.modulations[0][k]));
            EXPECT_EQ(r.samples[1][k], 12000.000953674316); // snapped, then steady at 250 ms
        }
    }
    EXPECT_GT(largest, 0.0);
}

// Reset zeroes the smoothing coefficients and returns the wow filter to pass-through, but
// keeps the scale: the delay stays at the first target and the wow is the bare noise.
TEST(TapeControl, ResetWithoutSampleRateHoldsTheFirstTarget)
{
    EngineHarness h(48000);
    h.control(kControl, constant(2, 32, 300.0f));
    h.engine().reset();
    h.control(kControl, constant(2, 32, 100.0f));
    const auto r = h.control(kControl, constant(2, 32, 400.0f));
    double largest = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 32; ++k) {
            EXPECT_EQ(r.samples[c][k], 4800.000381469727); // 100 x (double)(0.001f x 48000)
            EXPECT_LE(std::fabs(r.modulations[c][k]), 1.0);
            largest = std::max(largest, std::fabs(r.modulations[c][k]));
        }
    EXPECT_GT(largest, 0.0);
}

TEST(TapeReset, SeedsBothGeneratorsFromTheClock)
{
    EngineHarness h(48000);
    uint32_t before[3];
    for (int i = 0; i < 3; ++i) {
        before[i] = h.state().tape[i].gainNoiseState;
        EXPECT_EQ(h.state().tape[i].wowNoiseState >> 32, 0u) << i; // the low 32 bits, zero-extended
    }
    h.engine().reset(); // clearing the state block takes far longer than a nanosecond
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(h.state().tape[i].gainNoiseState, before[i]) << i;
}

} // namespace
