#include "dsp/GainConversions.h"
#include "models/bbd/Bbd.h"
#include "support/AnalogResponses.h"
#include "support/EngineHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace testing_support;
using ondrel::BbdState;

namespace {

constexpr ControlMethod kControl = &IOndrelEngine::processBbdControl;
constexpr AudioMethod kAudio = &IOndrelEngine::processBbdAudio;
constexpr double kTwoPi = 6.283185307179586;

// A float-narrowed section meets its design points to about 1e-6 relative; a wrong corner,
// Q or matching point misses them by far more.
constexpr double kMatchTolerance = 1e-5; // relative, about 0.0001 dB

void expectRelativeNear(double inActual, double inExpected, double inRelative, const char* inWhat, double inHz)
{
    EXPECT_NEAR(inActual, inExpected, inRelative * std::fabs(inExpected)) << inWhat << " at " << inHz << " Hz";
}

// Designed at every supported rate without a single report (a report fails the test), and
// each section meets what the preparation asked for at the points the designer matches.
class BbdDesign : public ::testing::TestWithParam<int> {};

TEST_P(BbdDesign, SectionsMeetTheirAnalogPrototypes)
{
    const double fs = GetParam();
    EngineHarness h(GetParam());
    for (const BbdState& s : h.state().bbd) {
        // 80 Hz high-pass s / (s + w): zero at DC, matched at its corner and at 1.5672 fs rad/s.
        EXPECT_EQ(static_cast<double>(s.inputHighPass.b0) + s.inputHighPass.b1, 0.0);
        for (double f : {80.0, 1.5672 * fs / kTwoPi})
            expectRelativeNear(firstOrderRecordMagnitude(s.inputHighPass, f, fs), firstOrderHighPassMagnitude(f, 80.0),
                               kMatchTolerance, "input high-pass", f);

        // Q 0.5 sections: the classic 10 kHz response at the corner and one and two octaves below.
        for (double f : {10000.0, 5000.0, 2500.0}) {
            const double want = classicLowPassMagnitude(f, 10000.0, 0.5);
            expectRelativeNear(secondOrderRecordMagnitude(s.antiAliasFilters[0], f, fs), want, kMatchTolerance,
                               "anti-aliasing 1", f);
            expectRelativeNear(secondOrderRecordMagnitude(s.reconstructionFilters[0], f, fs), want, kMatchTolerance,
                               "reconstruction 1", f);
        }

        // Resonant sections: the classic peak, at the classic peak frequency and stationary
        // there; unity where the classic response falls back through 1; and 0.408 fs.
        const struct {
            const char* name;
            const dsp::StereoBiquadFilter& section;
            double q;
        } resonant[] = {{"anti-aliasing 2", s.antiAliasFilters[1], 1.707},
                        {"reconstruction 2", s.reconstructionFilters[1], 1.3}};
        for (const auto& r : resonant) {
            const double peakHz = classicLowPassPeakHz(10000.0, r.q);
            const double peak = secondOrderRecordMagnitude(r.section, peakHz, fs);
            expectRelativeNear(peak, classicLowPassMagnitude(peakHz, 10000.0, r.q), kMatchTolerance, r.name, peakHz);
            EXPECT_LT(secondOrderRecordMagnitude(r.section, 0.999 * peakHz, fs), peak) << r.name;
            EXPECT_LT(secondOrderRecordMagnitude(r.section, 1.001 * peakHz, fs), peak) << r.name;
            const double unityHz = classicLowPassUnityHz(10000.0, r.q);
            expectRelativeNear(secondOrderRecordMagnitude(r.section, unityHz, fs), 1.0, kMatchTolerance, r.name,
                               unityHz);
            expectRelativeNear(secondOrderRecordMagnitude(r.section, 0.408 * fs, fs),
                               classicLowPassMagnitude(0.408 * fs, 10000.0, r.q), kMatchTolerance, r.name, 0.408 * fs);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, BbdDesign, ::testing::Values(44100, 48000, 96000, 192000));

TEST(BbdControl, SnapsToTheFirstTargetAndWritesZeroModulation)
{
    EngineHarness h(48000);
    std::vector<float> times(32, 250.0f);
    std::vector<double> samples[2], modulations[2];
    for (int c = 0; c < 2; ++c) {
        samples[c].assign(32, -1.0);
        modulations[c].assign(32, std::numeric_limits<double>::quiet_NaN());
    }
    const float* timePtr[2] = {times.data(), times.data()};
    double* samplePtr[2] = {samples[0].data(), samples[1].data()};
    double* modulationPtr[2] = {modulations[0].data(), modulations[1].data()};
    h.engine().processBbdControl(timePtr, samplePtr, modulationPtr, nullptr, false, 2, 32, 1);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 32; ++k) {
            EXPECT_EQ(samples[c][k], 12000.000953674316) << c << " " << k; // 250 x (double)(0.001f x 48000)
            EXPECT_EQ(modulations[c][k], 0.0) << c << " " << k;
        }
}

TEST(BbdControl, ResetZeroesScaleAndCoefficientUntilTheNextSampleRate)
{
    EngineHarness h(48000);
    h.engine().reset();
    h.control(kControl, constant(2, 32, 100.0f));
    const auto r = h.control(kControl, constant(2, 32, 400.0f));
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(r.samples[c][31], 0.0) << c; // 400 ms x a scale of 0
    h.engine().setSampleRate(48000);
    h.control(kControl, constant(2, 32, 100.0f));
    const auto moved = h.control(kControl, constant(2, 32, 400.0f));
    const double c300 = 1.0 - std::exp(-1.0 / (48000.0 * 0.3));
    const double start = 100.0 * static_cast<double>(0.001f * 48000.0f);
    const double target = 4.0 * start;
    // One step of the one-pole from the snapped start.
    EXPECT_NEAR(moved.samples[0][0], start + (target - start) * c300, 1e-9);
}

TEST(BbdReset, ReturnsDesignedSectionsToPassThroughAndKeepsTheRamps)
{
    EngineHarness h(48000);
    h.audio(kAudio, constant(2, 32, 0.2f), constant(2, 32, 0.1f), {0.5f, 0.5f}, {1.0f, 1.0f});
    h.engine().reset();
    for (const BbdState& s : h.state().bbd) {
        EXPECT_TRUE(s.startEnvelopes[0] && s.startEnvelopes[1]);
        EXPECT_EQ(s.sampleRate, 0.0f);
        EXPECT_EQ(s.delayControl.samplesPerMs, 0.0);
        EXPECT_EQ(s.delayControl.coefficient, 0.0);
        for (int c = 0; c < 2; ++c) {
            EXPECT_TRUE(s.delayControl.smoothers[c].snap);
            EXPECT_EQ(s.compressors[c].coefficient, 0.0f);
            EXPECT_EQ(s.expanders[c].envelope, 0.0f);
            EXPECT_EQ(s.clockHolds[c].phase, 0.0f);
            EXPECT_GT(s.driveRamps[c].up, 1.0f); // prepared, not reset
        }
        for (const dsp::StereoBiquadFilter* f : {&s.antiAliasFilters[0], &s.antiAliasFilters[1],
                                                 &s.reconstructionFilters[0], &s.reconstructionFilters[1]}) {
            EXPECT_EQ(f->b0, 1.0f);
            EXPECT_EQ(f->a1, 0.0f);
            EXPECT_EQ(f->state[1].s2, 0.0f);
        }
        EXPECT_EQ(s.inputHighPass.b1, 0.0f);
        EXPECT_EQ(s.clipper.L, 1.0f);
    }
}

struct DriveCase {
    const char* name;
    float drive;
    float driveGain;  // into the clipper
    float outputGain; // after it
};

class BbdDrive : public ::testing::TestWithParam<DriveCase> {};

// The first block after preparation lands the ramps on the drive's gains.
TEST_P(BbdDrive, RampsLandOnTheDriveGains)
{
    const DriveCase& c = GetParam();
    EngineHarness h(48000);
    h.audio(kAudio, constant(1, 32, 0.1f), constant(1, 32, 0.0f), {0.0f}, {c.drive});
    const BbdState& s = h.state().bbd[0];
    EXPECT_NEAR(s.driveRamps[0].current, c.driveGain, 1e-6 * c.driveGain);
    EXPECT_NEAR(s.outputRamps[0].current, c.outputGain, 1e-6 * c.outputGain);
}

INSTANTIATE_TEST_SUITE_P(Gains, BbdDrive,
                         ::testing::Values(DriveCase{"Drive0", 0.0f, 0.5011872f, 1.9952623f},    // -6 dB, +6 dB
                                           DriveCase{"DriveHalf", 0.5f, 1.5848932f, 0.8912509f}, // +4 dB, -1 dB
                                           DriveCase{"Drive1", 1.0f, 5.0118723f, 0.3981072f}),   // +14 dB, -8 dB
                         [](const auto& info) { return std::string(info.param.name); });

// A prepared record whose filters pass everything and whose compander stays at unity (its
// envelopes start at the first sample's magnitude, 1, and never move): what comes out is
// the drive stage and the clock hold alone.
BbdState holdOnlyRecord(float inSampleRate)
{
    BbdState s{};
    ondrel::resetBbd(s);
    ondrel::prepareBbd(s, inSampleRate);
    dsp::reset(s.inputHighPass);
    for (auto& section : s.antiAliasFilters)
        dsp::reset(section);
    for (auto& section : s.reconstructionFilters)
        dsp::reset(section);
    for (int c = 0; c < 2; ++c) {
        s.compressors[c].coefficient = 0.0f;
        s.expanders[c].coefficient = 0.0f;
    }
    return s;
}

// Frames on which the output takes a new value, for an input that differs on every frame.
std::vector<int> takenFrames(float inSampleRate, int inFrames)
{
    BbdState s = holdOnlyRecord(inSampleRate);
    std::vector<int> taken;
    float previous = std::numeric_limits<float>::quiet_NaN();
    const float zero[32] = {};
    for (int start = 0; start < inFrames; start += 32) {
        float in[32], out[32];
        for (int k = 0; k < 32; ++k)
            in[k] = start + k == 0 ? 1.0f : 1e-4f * static_cast<float>((start + k) % 997 + 1);
        const float* inPtr[1] = {in};
        const float* retPtr[1] = {zero};
        float* outPtr[1] = {out};
        const float feedback = 0.0f, drive = 0.0f;
        ondrel::processBbdAudio(inPtr, retPtr, &feedback, &drive, outPtr, 1, 32, s);
        for (int k = 0; k < 32; ++k) {
            if (!(out[k] == previous))
                taken.push_back(start + k);
            previous = out[k];
        }
    }
    return taken;
}

TEST(BbdClock, HoldsOnA30kHzClockAt48kHz)
{
    const std::vector<int> taken = takenFrames(48000.0f, 48000);
    ASSERT_GE(taken.size(), 5u);
    EXPECT_EQ(std::vector<int>(taken.begin(), taken.begin() + 5), (std::vector<int>{0, 2, 4, 5, 7}));
    EXPECT_NEAR(static_cast<double>(taken.size()), 30000.0, 1.0); // 5 frames in 8
}

TEST(BbdClock, TakesEverySampleAt30kHzAndBelow)
{
    for (float fs : {30000.0f, 22050.0f}) {
        const std::vector<int> taken = takenFrames(fs, 4096);
        EXPECT_EQ(taken.size(), 4096u) << fs;
    }
}

// Runs a 1 kHz sine of the given amplitude for inSeconds and returns the amplitude of the
// output at 1 kHz over its last 0.1 s.
double settledAmplitude(double inAmplitude, double inSeconds)
{
    const int fs = 48000;
    EngineHarness h(fs);
    const int total = static_cast<int>(inSeconds * fs);
    const std::vector<float> x = toFloat(sine(total, 1000.0, fs, inAmplitude));
    std::vector<float> y;
    for (int start = 0; start < total; start += 32) {
        const std::vector<float> block(x.begin() + start, x.begin() + start + 32);
        const auto out = h.audio(kAudio, {block}, constant(1, 32, 0.0f), {0.0f}, {0.0f});
        if (start >= total - fs / 10)
            y.insert(y.end(), out[0].begin(), out[0].end());
    }
    return magnitudeAt(y, 1000.0, fs);
}

// The 2:1 compressor and the 1:2 expander cancel once their 0.4 s and 0.6 s envelopes have
// settled: the model is linear in level, and at drive 0 (unity small-signal gain) a signal
// in the pass band comes out at its own level.
TEST(BbdCompander, SettledOutputIsProportionalToTheInput)
{
    const double quiet = settledAmplitude(0.005, 6.0);
    const double loud = settledAmplitude(0.01, 6.0);
    EXPECT_NEAR(loud / quiet, 2.0, 0.02);  // 1 %: the clipper's curvature at these levels is far below
    EXPECT_NEAR(quiet / 0.005, 1.0, 0.03); // 3 %: pass-band ripple of the low-passes at 1 kHz included
}

TEST(BbdCompander, SilenceStaysSilent)
{
    EngineHarness h(48000);
    for (int block = 0; block < 200; ++block) {
        const auto out = h.audio(kAudio, constant(2, 32, 0.0f), constant(2, 32, 0.0f), {0.5f, 0.5f}, {1.0f, 1.0f});
        for (int c = 0; c < 2; ++c)
            for (float y : out[c])
                ASSERT_EQ(y, 0.0f) << block;
    }
    const BbdState& s = h.state().bbd[0];
    EXPECT_NEAR(s.compressorGains[0], 1000.0f, 0.1f); // the floor: +60 dB at most
    EXPECT_NEAR(s.expanders[1].envelope, 0.001f, 1e-7f);
}

// Runs the kernel on the record for a few stereo blocks of a moving signal.
void runKernel(BbdState& ioState)
{
    for (int block = 0; block < 64; ++block) {
        float in[2][32], ret[2][32], out[2][32];
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 32; ++k) {
                const float t = static_cast<float>(block * 32 + k);
                in[c][k] = 0.4f * std::sin(0.05f * t + c);
                ret[c][k] = 0.3f * std::sin(0.013f * t);
            }
        const float* inPtr[2] = {in[0], in[1]};
        const float* retPtr[2] = {ret[0], ret[1]};
        float* outPtr[2] = {out[0], out[1]};
        const float feedback[2] = {0.6f, 0.2f}, drive[2] = {0.7f, 0.1f};
        ondrel::processBbdAudio(inPtr, retPtr, feedback, drive, outPtr, 2, 32, ioState);
    }
}

BbdState preparedRecord()
{
    BbdState s{};
    ondrel::resetBbd(s);
    ondrel::prepareBbd(s, 48000.0f);
    return s;
}

TEST(BbdKernel, NoChannelsTouchesNothing)
{
    BbdState s = preparedRecord();
    runKernel(s); // a record that has run
    const BbdState before = s;
    float in[32] = {}, out[32];
    std::fill(out, out + 32, -7.0f);
    const float* inPtr[1] = {in};
    float* outPtr[1] = {out};
    const float level = 0.5f;
    ondrel::processBbdAudio(inPtr, inPtr, &level, &level, outPtr, 0, 32, s);
    EXPECT_EQ(std::memcmp(&before, &s, sizeof(BbdState)), 0);
    for (float y : out)
        EXPECT_EQ(y, -7.0f);
}

// Every build of the kernel this processor runs against the baseline's, bit for bit: outputs and the whole
// record after every block, over blocks of varied lengths and channel counts, a reset on
// the way, levels that move from block to block (ramps that land and ramps that travel),
// inputs loud enough to reach the clipper's ceiling, and outputs written over the inputs.
TEST(BbdKernel, WiderBuildsMatchTheBaselineBitForBit)
{
    if (ondrel::bbdBestKernel() == ondrel::BbdKernel::baseline)
        GTEST_SKIP() << "this processor runs the baseline build only";
    for (const ondrel::BbdKernel kernel : {ondrel::BbdKernel::avx2, ondrel::BbdKernel::avx512vl}) {
    if (static_cast<int>(kernel) > static_cast<int>(ondrel::bbdBestKernel()))
        continue;
    const struct {
        int channels;
        int frames;
        float amplitude;
        bool inPlace;
    } cases[] = {{2, 32, 0.5f, false}, {2, 1, 0.5f, false}, {2, 2, 0.5f, false}, {2, 3, 0.5f, false},
                 {2, 17, 3.0f, false}, {2, 40, 0.5f, false}, {1, 32, 0.5f, false}, {1, 5, 3.0f, false},
                 {2, 32, 3.0f, true},  {1, 32, 0.5f, true},  {2, 0, 0.5f, false}};
    for (const auto& c : cases) {
        BbdState baseline = preparedRecord();
        BbdState wide = baseline;
        for (int block = 0; block < 24; ++block) {
            if (block == 11) {
                ondrel::resetBbd(baseline);
                ondrel::prepareBbd(baseline, 48000.0f);
                ondrel::resetBbd(wide);
                ondrel::prepareBbd(wide, 48000.0f);
            }
            float in[2][40], ret[2][40], outBase[2][40], outWide[2][40];
            for (int ch = 0; ch < 2; ++ch)
                for (int k = 0; k < 40; ++k) {
                    const float t = static_cast<float>(block * 40 + k);
                    in[ch][k] = c.amplitude * std::sin(0.07f * t + static_cast<float>(ch));
                    ret[ch][k] = 0.5f * c.amplitude * std::sin(0.011f * t);
                }
            float inWide[2][40], retWide[2][40];
            std::memcpy(inWide, in, sizeof(in));
            std::memcpy(retWide, ret, sizeof(ret));
            const float feedback[2] = {0.5f + 0.02f * static_cast<float>(block % 5), 0.9f};
            // Steps large enough for the ramps to travel, and small ones that land.
            const float drive[2] = {block % 6 < 3 ? 0.1f * static_cast<float>(block % 6) : 0.9f,
                                    0.5f + 0.001f * static_cast<float>(block)};
            const float* inBase[2] = {in[0], in[1]};
            const float* retBase[2] = {ret[0], ret[1]};
            const float* inW[2] = {inWide[0], inWide[1]};
            const float* retW[2] = {retWide[0], retWide[1]};
            float* outB[2] = {c.inPlace ? in[0] : outBase[0], c.inPlace ? in[1] : outBase[1]};
            float* outW[2] = {c.inPlace ? inWide[0] : outWide[0], c.inPlace ? inWide[1] : outWide[1]};
            ondrel::processBbdAudioWith(ondrel::BbdKernel::baseline, inBase, retBase, feedback, drive, outB,
                                        c.channels, c.frames, baseline);
            ondrel::processBbdAudioWith(kernel, inW, retW, feedback, drive, outW,
                                        c.channels, c.frames, wide);
            const int n = c.frames < 32 ? c.frames : 32;
            for (int ch = 0; ch < c.channels; ++ch)
                EXPECT_EQ(std::memcmp(outB[ch], outW[ch], sizeof(float) * n), 0)
                        << static_cast<int>(kernel) << ": " << c.channels << " channels, " << c.frames << " frames, block "
                    << block << ", channel " << ch;
            EXPECT_EQ(std::memcmp(&baseline, &wide, sizeof(BbdState)), 0)
                << static_cast<int>(kernel) << ": " << c.channels << " channels, " << c.frames << " frames, block "
                << block;
        }
    }
    }
}

} // namespace
