#include "core/MonotonicClock.h"
#include "dsp/WhiteNoise.h"
#include "models/echorec/Echorec.h"
#include "support/EngineHarness.h"
#include "support/ReportCapture.h"
#include "support/ScopedEnvironment.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <memory>

using namespace testing_support;
using ondrel::EchorecState;

namespace {

constexpr ControlMethod kControl = &IOndrelEngine::processEchorecControl;
constexpr AudioMethod kAudio = &IOndrelEngine::processEchorecAudio;
constexpr double kPi = 3.141592653589793;

double toDb(double x)
{
    return 20.0 * std::log10(x);
}
double fromDb(double db)
{
    return std::pow(10.0, db / 20.0);
}

// The level constants, from their decibel values.
const double kInputPreGain = fromDb(-18.0);     // 0.125893
const double kFeedbackPreGain = fromDb(-4.0);   // 0.630957
const double kFeedbackPostGain = fromDb(-14.0); // 0.199526
const double kWobbleDepth = fromDb(10.0);       // 3.162278

constexpr uint32_t kAudioSeed = 0x9E3779B9u;
constexpr uint64_t kControlSeed = 0x2545F491u;

// Fixed seeds in every colour state, so that two engines (or two colour states) produce
// the same noise.
void seed(ondrel::EngineState& ioState)
{
    for (auto& record : ioState.echorec) {
        record.audioNoiseState = kAudioSeed;
        record.controlNoiseState = kControlSeed;
    }
}

// One record outside any engine, reset and prepared as the engine does it.
std::unique_ptr<EchorecState> preparedRecord(int inSampleRate)
{
    auto record = std::make_unique<EchorecState>();
    core::NoiseSeedSource clock;
    ondrel::resetEchorec(*record, clock);
    ondrel::prepareEchorec(*record, static_cast<float>(inSampleRate));
    return record;
}

// ---------------------------------------------------------------------------------------
// Designed filters, judged by the response of the record's own coefficients.

std::vector<double> coefficientsOf(const dsp::StereoFirstOrderFilter& f)
{
    return {f.b0, f.b1, f.a0, f.a1};
}
template <typename Section> std::vector<double> coefficientsOf(const Section& f)
{
    return {f.b0, f.b1, f.b2, f.a0, f.a1, f.a2};
}

std::complex<double> jw(double inHz)
{
    return {0.0, 2.0 * kPi * inHz};
}

// First-order analog (n1 s + n0) / (s + d0) with corner frequencies in Hz.
double firstOrder(double inHz, double inN1, double inN0Hz, double inD0Hz, double inGain = 1.0)
{
    const auto s = jw(inHz);
    return inGain * std::abs((inN1 * s + 2.0 * kPi * inN0Hz) / (s + 2.0 * kPi * inD0Hz));
}

double classicHighPass(double inHz, double inF0, double inQ)
{
    const std::complex<double> s(0.0, inHz / inF0);
    return std::abs(s * s / (s * s + s / inQ + 1.0));
}

double classicLowPass(double inHz, double inF0, double inQ)
{
    const std::complex<double> s(0.0, inHz / inF0);
    return std::abs(1.0 / (s * s + s / inQ + 1.0));
}

// The analog bell: gain dbToGain(G) at f0, bandwidth f0 / Q on the boost side.
double bell(double inHz, double inF0, double inQ, double inGainDb)
{
    const double a = fromDb(inGainDb / 2.0);
    const double b = fromDb(std::fabs(inGainDb) / 2.0);
    const std::complex<double> s(0.0, inHz / inF0);
    return std::abs((s * s + a * b / inQ * s + 1.0) / (s * s + b / (a * inQ) * s + 1.0));
}

struct ResponseCase {
    const char* name;
    std::function<std::vector<double>(const EchorecState&)> coefficients;
    std::function<double(double hz, double fs)> expected; // |H| the design asks for
    std::vector<double> frequencies;                      // Hz
    double matchedFractionOfFs;                           // one more frequency, as a fraction of the rate (0: none)
    double toleranceDb;
};

// A low shelf of -6 dB whose transition ends at 160 Hz: pole at 160 Hz, zero an octave
// below; the +6 dB one is its inverse (pole at 80 Hz, zero at 160 Hz).
const double kShelfGain = fromDb(6.0);

const ResponseCase kResponses[] = {
    // The DC blockers and the noise low-pass are matched exactly at their corner and at
    // 1.5672 fs rad/s (0.24943 fs); narrowing to float costs well under 0.002 dB there.
    {"FeedbackDcBlocker",
     [](const EchorecState& s) { return coefficientsOf(s.feedbackDcBlocker); },
     [](double f, double) { return firstOrder(f, 1.0, 0.0, 11.8763); },
     {0.0, 11.8763, 100.0},
     0.24943,
     0.002},
    {"SumDcBlocker",
     [](const EchorecState& s) { return coefficientsOf(s.sumDcBlocker); },
     [](double f, double) { return firstOrder(f, 1.0, 0.0, 9.22297); },
     {0.0, 9.22297, 100.0},
     0.24943,
     0.002},
    {"PostSaturationDcBlocker",
     [](const EchorecState& s) { return coefficientsOf(s.postSaturationDcBlocker); },
     [](double f, double) { return firstOrder(f, 1.0, 0.0, 10.0); },
     {0.0, 10.0, 100.0},
     0.24943,
     0.002},
    {"ModulationNoiseLowPass",
     [](const EchorecState& s) { return coefficientsOf(s.modulationNoiseFilter); },
     [](double f, double) { return firstOrder(f, 0.0, 200.0, 200.0, fromDb(-12.0)); },
     {0.0, 200.0, 1000.0},
     0.24943,
     0.002},
    // The shelves are matched at their corner and at 0.55 x Nyquist.
    {"DeEmphasis",
     [](const EchorecState& s) { return coefficientsOf(s.deEmphasis); },
     [](double f, double) { return firstOrder(f, 1.0, 160.0 / kShelfGain, 160.0); },
     {0.0, 80.0, 160.0, 1000.0},
     0.275,
     0.002},
    {"ReEmphasis",
     [](const EchorecState& s) { return coefficientsOf(s.reEmphasis); },
     [](double f, double) { return firstOrder(f, 1.0, 160.0, 160.0 / kShelfGain); },
     {0.0, 80.0, 160.0, 1000.0},
     0.275,
     0.002},
    // Single-precision coefficients cannot hold a 10 Hz section's poles well at high
    // rates: the wobble's gain near DC is off by about 0.25 dB up to 96 kHz and by 5 dB
    // at 192 kHz (the same design in double, the wow filter, is exact). From 10 Hz up the
    // error stays below 0.5 dB at every rate.
    {"WobbleLowPass",
     [](const EchorecState& s) { return coefficientsOf(s.wobbleFilter); },
     [](double f, double) { return classicLowPass(f, 10.0, 0.464689); },
     {10.0, 20.0, 40.0, 100.0},
     0.0,
     0.5},
    // Kept in double, with its gain of 20 log10(fs) - 50 dB.
    {"WowLowPass",
     [](const EchorecState& s) { return coefficientsOf(s.wowFilter); },
     [](double f, double fs) { return fs * fromDb(-50.0) * classicLowPass(f, 10.0, 0.464689); },
     {0.0, 1.0, 10.0, 40.0, 100.0},
     0.0,
     0.001},
    {"HighPass",
     [](const EchorecState& s) { return coefficientsOf(s.highPass); },
     [](double f, double) { return classicHighPass(f, 190.0, 0.707); },
     {95.0, 190.0, 380.0, 1000.0, 10000.0},
     0.0,
     0.02},
    // Up to twice the corner; above it the matched design leaves the classic curve by a
    // few tenths of a dB at 44.1 kHz, as a matched design may.
    {"LowPass",
     [](const EchorecState& s) { return coefficientsOf(s.lowPass); },
     [](double f, double) { return classicLowPass(f, 3700.0, 0.71); },
     {100.0, 1000.0, 3700.0, 7400.0},
     0.0,
     0.025},
    // Exactly -22 dB at the centre; the skirts near 9 kHz are matched loosely at 44.1 kHz.
    {"Notch",
     [](const EchorecState& s) { return coefficientsOf(s.notch); },
     [](double f, double) { return bell(f, 9000.0, 14.0, -22.0); },
     {0.0, 2000.0, 4500.0, 9000.0},
     0.0,
     0.005},
    {"PeakWithMakeUp",
     [](const EchorecState& s) { return coefficientsOf(s.peak); },
     [](double f, double) { return fromDb(17.5) * bell(f, 900.0, 1.70331, 1.0); },
     {0.0, 450.0, 900.0, 1800.0, 10000.0},
     0.0,
     0.002},
};

class EchorecResponse : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(EchorecResponse, MatchesTheDesignAtEveryRate)
{
    const ResponseCase& c = GetParam();
    for (int fs : {44100, 48000, 96000, 192000}) {
        SCOPED_TRACE(fs);
        const auto record = preparedRecord(fs);
        const std::vector<double> coefficients = c.coefficients(*record);
        const int order = static_cast<int>(coefficients.size()) / 2 - 1;
        std::vector<double> frequencies = c.frequencies;
        if (c.matchedFractionOfFs > 0.0)
            frequencies.push_back(c.matchedFractionOfFs * fs);
        for (double f : frequencies) {
            const double actual = responseMagnitude(coefficients.data(), order, f, fs);
            const double expected = c.expected(f, fs);
            if (expected == 0.0)
                EXPECT_LT(actual, 1e-4) << "at " << f << " Hz (a zero at DC: below -80 dB)";
            else
                EXPECT_NEAR(toDb(actual), toDb(expected), c.toleranceDb) << "at " << f << " Hz, dB";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Echorec, EchorecResponse, ::testing::ValuesIn(kResponses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EchorecPreparation, WobbleNearDcHoldsItsGainUpTo96kHz)
{
    for (int fs : {44100, 48000, 96000}) {
        SCOPED_TRACE(fs);
        const auto c = coefficientsOf(preparedRecord(fs)->wobbleFilter);
        EXPECT_NEAR(toDb(responseMagnitude(c.data(), 2, 0.0, fs)), 0.0, 0.3); // dB, float coefficients
    }
}

// Every value the preparation writes, field by field (the records' padding is not
// compared).
std::vector<double> preparedValues(const EchorecState& inState)
{
    std::vector<double> v{inState.coefficient10ms, inState.delayControl.samplesPerMs};
    const auto add = [&v](const std::vector<double>& inValues) { v.insert(v.end(), inValues.begin(), inValues.end()); };
    for (const auto* f : {&inState.feedbackDcBlocker, &inState.sumDcBlocker, &inState.deEmphasis,
                          &inState.postSaturationDcBlocker, &inState.modulationNoiseFilter, &inState.reEmphasis})
        add(coefficientsOf(*f));
    for (const auto* f : {&inState.highPass, &inState.lowPass, &inState.notch, &inState.peak})
        add(coefficientsOf(*f));
    add(coefficientsOf(inState.wobbleFilter));
    add(coefficientsOf(inState.wowFilter));
    for (const auto* shaper :
         {&inState.feedbackHalfWaveShaper, &inState.feedbackShaper, &inState.inputHalfWaveShaper, &inState.sumShaper})
        add({shaper->inputGain, shaper->outputGain, shaper->slope, shaper->offset, shaper->kneeStart, shaper->kneeEnd,
             shaper->k2, shaper->k1, shaper->k0});
    for (const auto* ramps :
         {inState.feedbackPreGainRamps, inState.feedbackPostGainRamps, inState.inputPreGainRamps, inState.makeUpRamps})
        for (int ch = 0; ch < 2; ++ch)
            add({static_cast<double>(ramps[ch].snap), ramps[ch].current, ramps[ch].up, ramps[ch].down,
                 ramps[ch].logUp});
    v.push_back(inState.delayControl.coefficient);
    return v;
}

// Below 95 Hz the 190 Hz high-pass would lie beyond its designer's range (twice the
// rate); the preparation keeps it inside, so even 1 Hz designs without an error box.
TEST(EchorecPreparation, DesignsWithoutReportsFromOneHertzUp)
{
    for (int fs : {1, 2, 94, 95, 8000, 44100, 48000, 96000, 192000}) {
        SCOPED_TRACE(fs);
        ReportCapture capture;
        const auto record = preparedRecord(fs);
        EXPECT_EQ(capture.count(), 0u);
        for (const auto& c : preparedValues(*record))
            ASSERT_TRUE(std::isfinite(c));
    }
}

TEST(EchorecPreparation, RateValuesAndIdenticalColourStates)
{
    EngineHarness h(48000);
    const EchorecState& s = h.state().echorec[0];
    EXPECT_NEAR(s.coefficient10ms, 0.0020812f, 1e-7f);
    EXPECT_EQ(s.delayControl.samplesPerMs, 48.000003814697266);
    EXPECT_NEAR(s.delayControl.coefficient, 6.9442e-5, 1e-9);
    for (const auto* ramps : {s.feedbackPreGainRamps, s.feedbackPostGainRamps, s.inputPreGainRamps, s.makeUpRamps})
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_TRUE(ramps[ch].snap);
            EXPECT_EQ(ramps[ch].current, 1.0f);
        }
    // The three colour states are prepared alike.
    for (int i = 1; i < ondrel::kNumColorStates; ++i)
        EXPECT_EQ(preparedValues(h.state().echorec[i]), preparedValues(s)) << i;
}

// ---------------------------------------------------------------------------------------
// Reset.

void expectPassThrough(const std::vector<double>& inCoefficients)
{
    std::vector<double> identity(inCoefficients.size(), 0.0);
    identity[0] = 1.0;
    identity[inCoefficients.size() / 2] = 1.0;
    EXPECT_EQ(inCoefficients, identity);
}

TEST(EchorecReset, FiltersPassThroughAndSmoothingHoldsUntilTheNextPreparation)
{
    EngineHarness h(48000);
    h.audio(kAudio, constant(2, 32, 0.3f), constant(2, 32, -0.2f), {0.5f, 0.5f}, {0.7f, 0.2f}, 1);
    h.engine().reset();
    const EchorecState& s = h.state().echorec[1];
    for (const auto* f : {&s.feedbackDcBlocker, &s.sumDcBlocker, &s.deEmphasis, &s.postSaturationDcBlocker,
                          &s.modulationNoiseFilter, &s.reEmphasis}) {
        expectPassThrough(coefficientsOf(*f));
        EXPECT_EQ(f->state0, 0.0f);
        EXPECT_EQ(f->state1, 0.0f);
    }
    for (const auto* f : {&s.highPass, &s.lowPass, &s.notch, &s.peak})
        expectPassThrough(coefficientsOf(*f));
    expectPassThrough(coefficientsOf(s.wobbleFilter));
    expectPassThrough(coefficientsOf(s.wowFilter));
    EXPECT_EQ(s.coefficient10ms, 0.0f);
    EXPECT_EQ(s.delayControl.coefficient, 0.0);
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_TRUE(s.delayControl.smoothers[ch].snap);
        for (const auto* g : {s.feedbackSmoothers, s.modulationDepthSmoothers, s.outputGainSmoothers}) {
            EXPECT_TRUE(g[ch].snap);
            EXPECT_EQ(g[ch].value, 1.0f);
        }
    }
    // Prepared values that the reset keeps.
    EXPECT_EQ(s.delayControl.samplesPerMs, 48.000003814697266);
    EXPECT_FALSE(s.makeUpRamps[0].snap);

    // With coefficient 0 the delay smoothing stays at its first target.
    h.control(kControl, constant(1, 32, 100.0f), false, 1);
    const auto r = h.control(kControl, constant(1, 32, 200.0f), false, 1);
    EXPECT_EQ(r.samples[0][31], 100.0 * 48.000003814697266);
}

// A reading taken between two others, on the wrapping 32-bit count.
bool between(uint32_t inBefore, uint32_t inValue, uint32_t inAfter)
{
    return static_cast<uint32_t>(inValue - inBefore) <= static_cast<uint32_t>(inAfter - inBefore);
}

TEST(EchorecReset, SeedsComeFromTwoClockReadingsInResetOrder)
{
    ScopedEnvironment noSeed{core::kNoiseSeedVariable, nullptr};
    EngineHarness h(0);
    const uint32_t before = static_cast<uint32_t>(core::monotonicNanoseconds());
    h.engine().reset();
    const uint32_t after = static_cast<uint32_t>(core::monotonicNanoseconds());
    uint32_t previous = before;
    for (const EchorecState& s : h.state().echorec) {
        // The control seed is the low 32 bits, zero-extended.
        ASSERT_LE(s.controlNoiseState, std::numeric_limits<uint32_t>::max());
        const auto control = static_cast<uint32_t>(s.controlNoiseState);
        // The audio seed is read first, then the control seed, colour state after colour state.
        EXPECT_TRUE(between(previous, s.audioNoiseState, after));
        EXPECT_TRUE(between(s.audioNoiseState, control, after));
        previous = control;
    }
}

// ---------------------------------------------------------------------------------------
// Control kernel.

// The wow, built independently: the 64-bit noise through the record's double section.
std::vector<double> referenceWow(uint64_t inSeed, const dsp::BiquadFilterDouble& inFilter, int inFrames)
{
    std::vector<double> noise(inFrames);
    dsp::fillWhiteNoise(noise.data(), inFrames, inSeed);
    double s1 = 0.0, s2 = 0.0;
    for (double& x : noise) {
        const double y = inFilter.b0 * x + s1;
        s1 = (inFilter.b1 * x + s2) - inFilter.a1 * y;
        s2 = inFilter.b2 * x - inFilter.a2 * y;
        x = y;
    }
    return noise;
}

TEST(EchorecControl, WowIsTheSameInEveryChannelAndIndependentOfTheChannelCount)
{
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        EngineHarness h(48000);
        seed(h.state());
        const auto expected = referenceWow(kControlSeed, h.state().echorec[0].wowFilter, 64);
        std::vector<double> wow;
        for (int block = 0; block < 2; ++block) {
            const auto r = h.control(kControl, constant(channels, 32, 100.0f));
            for (int c = 1; c < channels; ++c)
                EXPECT_EQ(r.modulations[c], r.modulations[0]);
            wow.insert(wow.end(), r.modulations[0].begin(), r.modulations[0].end());
        }
        for (size_t k = 0; k < wow.size(); ++k)
            ASSERT_DOUBLE_EQ(wow[k], expected[k]) << k;
    }
}

TEST(EchorecControl, ResetSmoothingStartsExactlyAtTheFirstTime)
{
    EngineHarness h(44100);
    h.control(kControl, constant(2, 32, 100.0f));
    const auto r = h.control(kControl, {std::vector<float>(32, 250.5f), std::vector<float>(32, 13.25f)}, true);
    const double scale = static_cast<double>(0.001f * 44100.0f);
    EXPECT_EQ(r.samples[0][0], 250.5 * scale);
    EXPECT_EQ(r.samples[1][0], 13.25 * scale);
}

TEST(EchorecControl, NoChannelsWritesNothingAndKeepsTheWow)
{
    EngineHarness h(48000);
    seed(h.state());
    double sentinel = -7.0;
    double* out[] = {&sentinel};
    const float time = 100.0f;
    const float* times[] = {&time};
    h.engine().processEchorecControl(times, out, out, nullptr, false, 0, 1, 0);
    EXPECT_EQ(sentinel, -7.0);
    EXPECT_EQ(h.state().echorec[0].controlNoiseState, kControlSeed);
}

// ---------------------------------------------------------------------------------------
// Audio kernel.

// Takes the wobble and the modulation noise out: their filters' numerators become zero.
void silenceNoise(EchorecState& ioState)
{
    ioState.wobbleFilter.b0 = ioState.wobbleFilter.b1 = ioState.wobbleFilter.b2 = 0.0f;
    ioState.modulationNoiseFilter.b0 = ioState.modulationNoiseFilter.b1 = 0.0f;
}

// Reduces a record to its gains: every filter passes through, no noise modulation, the
// symmetric saturators B and D are straight lines (slope 1); the negative-half
// saturators A and C stay as the reset set them.
void isolateGains(EchorecState& ioState)
{
    for (auto* f : {&ioState.feedbackDcBlocker, &ioState.sumDcBlocker, &ioState.deEmphasis,
                    &ioState.postSaturationDcBlocker, &ioState.reEmphasis})
        dsp::reset(*f);
    for (auto* f : {&ioState.highPass, &ioState.lowPass, &ioState.notch, &ioState.peak})
        dsp::reset(*f);
    silenceNoise(ioState);
    dsp::setSoftKneeShaper(ioState.feedbackShaper, 0.0f, 1.0f, 0.5f, 0.0f, 0.0f);
    dsp::setSoftKneeShaper(ioState.sumShaper, 0.0f, 1.0f, 0.5f, 0.0f, 0.0f);
}

double driveGain(double inDrive)
{
    return fromDb(40.0 * inDrive);
}
double outputGain(double inDrive)
{
    return std::pow(driveGain(inDrive), 0.15);
}
double modulationDepth(double inDrive)
{
    return fromDb(24.0 * inDrive - 24.0);
}

// The straight line above a saturator's knee, for a magnitude e and threshold T:
// slope e + (1 - slope) T, with the sign of the input.
double aboveKnee(double inSigned, double inThresholdDb, double inSlope)
{
    const double v = inSlope * std::fabs(inSigned) + (1.0 - inSlope) * fromDb(inThresholdDb);
    return std::copysign(v, inSigned);
}
constexpr double kThresholdA = -6.0, kSlopeA = 0.064286;
constexpr double kThresholdC = -4.85711, kSlopeC = 0.075;

TEST(Echorec, LevelConstants)
{
    EXPECT_NEAR(driveGain(1.0), 100.0, 1e-12);
    EXPECT_NEAR(outputGain(1.0), 1.995262, 1e-6);
    EXPECT_NEAR(modulationDepth(0.0), 0.063096, 1e-6);
    EXPECT_EQ(modulationDepth(1.0), 1.0);
    EXPECT_NEAR(kInputPreGain, 0.125893, 1e-6);
    EXPECT_NEAR(kFeedbackPreGain, 0.630957, 1e-6);
    EXPECT_NEAR(kFeedbackPostGain, 0.199526, 1e-6);
    EXPECT_NEAR(kWobbleDepth, 3.162278, 1e-6);
    const ondrel::EchorecGains& g = ondrel::echorecGains();
    EXPECT_EQ(g.inputPreGain, static_cast<float>(kInputPreGain));
    EXPECT_EQ(g.feedbackPreGain, static_cast<float>(kFeedbackPreGain));
    EXPECT_EQ(g.feedbackPostGain, static_cast<float>(kFeedbackPostGain));
    EXPECT_EQ(g.wobbleDepth, static_cast<float>(kWobbleDepth));
}

struct GainCase {
    const char* name;
    float input, ret, feedback, drive;
    double expected;
    double tolerance; // relative
};

class EchorecLevels : public ::testing::TestWithParam<GainCase> {};

// The first block after preparation, where every ramp and smoother sits on its target.
TEST_P(EchorecLevels, FirstBlockLevel)
{
    const GainCase& c = GetParam();
    EngineHarness h(48000);
    isolateGains(h.state().echorec[0]);
    const auto out = h.audio(kAudio, constant(1, 8, c.input), constant(1, 8, c.ret), {c.feedback}, {c.drive});
    for (float y : out[0])
        EXPECT_NEAR(y, c.expected, c.tolerance * std::fabs(c.expected));
}

const double kP = kInputPreGain;
const double kF1 = kFeedbackPreGain;
const double kF2 = kFeedbackPostGain;

INSTANTIATE_TEST_SUITE_P(
    Echorec, EchorecLevels,
    ::testing::Values(
        // Below every knee the pre-gain P g and the make-up 1 / g leave P, and the output
        // gain g^0.15 remains: 1 at drive 0, 100^0.15 at drive 1.
        GainCase{"InputDrive0", 0.001f, 0.0f, 0.0f, 0.0f, kP * 0.001, 2e-6},
        GainCase{"InputDriveHalf", 0.001f, 0.0f, 0.0f, 0.5f, kP* outputGain(0.5) * 0.001, 2e-6},
        GainCase{"InputDrive1", 0.001f, 0.0f, 0.0f, 1.0f, kP* outputGain(1.0) * 0.001, 2e-6},
        // The input meets saturator C at P g x: 0.3777 lies below its knee (0.4648)
        // whether it comes from -3 at drive 0 or from -0.03 at drive 1 (g = 100)...
        GainCase{"NegativeBelowKneeDrive0", -3.0f, 0.0f, 0.0f, 0.0f, kP * -3.0, 2e-6},
        GainCase{"NegativeBelowKneeDrive1", -0.03f, 0.0f, 0.0f, 1.0f, kP* outputGain(1.0) * -0.03, 2e-6},
        // ...-0.5 at drive 1 (6.29) is on the line of slope 0.075, and +0.5 passes untouched.
        GainCase{"NegativeFlattenedDrive1", -0.5f, 0.0f, 0.0f, 1.0f,
                 outputGain(1.0) / 100.0 * aboveKnee(kP * 100.0 * -0.5, kThresholdC, kSlopeC), 1e-5},
        GainCase{"PositiveUntouchedDrive1", 0.5f, 0.0f, 0.0f, 1.0f, kP* outputGain(1.0) * 0.5, 2e-6},
        // The return reaches the sum at F1 / o, F2 g and the feedback level, then 1 / g and
        // o: its level does not depend on the drive.
        GainCase{"FeedbackDrive0", 0.0f, 0.01f, 0.5f, 0.0f, kF1* kF2 * 0.5 * 0.01, 1e-5},
        GainCase{"FeedbackDrive1", 0.0f, 0.01f, 0.5f, 1.0f, kF1* kF2 * 0.5 * 0.01, 1e-5},
        // Saturator A sees F1 / o times the return: 1.26 at drive 0 passes when positive
        // and is flattened to slope 0.064286 when negative; at drive 1 the same return
        // arrives 1.995 times lower (0.632) but is still above A's knee (0.515).
        GainCase{"PositiveReturnUntouched", 0.0f, 2.0f, 1.0f, 0.0f, kF1* kF2 * 2.0, 1e-5},
        GainCase{"NegativeReturnFlattenedDrive0", 0.0f, -2.0f, 1.0f, 0.0f,
                 kF2* aboveKnee(kF1 * -2.0, kThresholdA, kSlopeA), 1e-5},
        GainCase{"NegativeReturnFlattenedDrive1", 0.0f, -2.0f, 1.0f, 1.0f,
                 outputGain(1.0) * kF2* aboveKnee(kF1 / outputGain(1.0) * -2.0, kThresholdA, kSlopeA), 1e-5}),
    [](const auto& info) { return std::string(info.param.name); });

// After the first block, each smoother moves toward a new target with its own fraction
// per sample: the feedback level with 0.0025, the modulation depth and the output gain
// with the 10 ms coefficient.
TEST(EchorecAudio, SmoothersMoveWithTheirOwnCoefficients)
{
    EngineHarness h(48000);
    const EchorecState& s = h.state().echorec[0];
    const auto silence = constant(1, 32, 0.0f);
    h.audio(kAudio, silence, silence, {0.0f}, {0.0f});
    h.audio(kAudio, silence, silence, {1.0f}, {1.0f});
    const auto after32 = [](double inFrom, double inTo, double inFraction) {
        return inTo + (inFrom - inTo) * std::pow(1.0 - inFraction, 32);
    };
    const double c10 = s.coefficient10ms;
    EXPECT_NEAR(s.feedbackSmoothers[0].value, after32(0.0, 1.0, 0.0025), 1e-6);
    EXPECT_NEAR(s.modulationDepthSmoothers[0].value, after32(modulationDepth(0.0), 1.0, c10), 1e-6);
    EXPECT_NEAR(s.outputGainSmoothers[0].value, after32(1.0, outputGain(1.0), c10), 1e-6);
}

// The two noise modulations, with their filters set to pass the raw noise: per frame k,
// out = P o x (1 + N w[k]) (1 + d m_c[k]), where one block of n frames draws w, then
// channel 0's m, then channel 1's m from the 32-bit generator, whatever the channel count.
class EchorecNoise : public ::testing::TestWithParam<int> {};

TEST_P(EchorecNoise, WobbleThenBothChannelsModulationsFromOneGenerator)
{
    const int channels = GetParam();
    const int n = 20;
    const std::vector<float> drives{0.0f, 1.0f};
    EngineHarness h(48000);
    EchorecState& s = h.state().echorec[0];
    isolateGains(s);
    dsp::reset(s.wobbleFilter);
    dsp::reset(s.modulationNoiseFilter);
    seed(h.state());

    uint32_t generator = kAudioSeed;
    for (int block = 0; block < 2; ++block) {
        SCOPED_TRACE(block);
        std::vector<float> noise(3 * n);
        dsp::fillWhiteNoise(noise.data(), 3 * n, generator);
        const float x = 0.001f;
        const auto out = h.audio(kAudio, constant(channels, n, x), constant(channels, n, 0.0f),
                                 std::vector<float>(channels, 0.0f), {drives.begin(), drives.begin() + channels});
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < n; ++k) {
                const double level = kP * outputGain(drives[c]) * x;
                const double expected = level * (1.0 + kWobbleDepth * noise[k]) *
                                        (1.0 + modulationDepth(drives[c]) * noise[(c + 1) * n + k]);
                ASSERT_NEAR(out[c][k], expected, 1e-5 * 5.0 * level) << c << " " << k; // float roundings
            }
        EXPECT_EQ(s.audioNoiseState, generator);
    }
}

INSTANTIATE_TEST_SUITE_P(Echorec, EchorecNoise, ::testing::Values(1, 2),
                         [](const auto& info) { return std::to_string(info.param) + "Channels"; });

TEST(EchorecAudio, NoChannelsWritesNothingButAdvancesNoiseAndWobble)
{
    EngineHarness h(48000);
    seed(h.state());
    const EchorecState& s = h.state().echorec[0];
    float sentinel[32];
    std::fill(std::begin(sentinel), std::end(sentinel), -3.0f);
    float* out[] = {sentinel};
    const float* in[] = {sentinel};
    const float level = 1.0f;
    h.engine().processEchorecAudio(in, in, &level, &level, out, 0, 32, 0);
    for (float y : sentinel)
        EXPECT_EQ(y, -3.0f);
    uint32_t generator = kAudioSeed;
    std::vector<float> noise(96);
    dsp::fillWhiteNoise(noise.data(), 96, generator);
    EXPECT_EQ(s.audioNoiseState, generator);
    EXPECT_NE(s.wobbleFilter.s1, 0.0f);
    EXPECT_EQ(s.modulationNoiseFilter.state0, 0.0f);

    // Zero frames: nothing written, the generator stays.
    h.engine().processEchorecAudio(in, in, &level, &level, out, 1, 0, 0);
    EXPECT_EQ(sentinel[0], -3.0f);
    EXPECT_EQ(s.audioNoiseState, generator);
}

TEST(EchorecAudio, FeedbackZeroAddsSilenceButKeepsTheFeedbackPathRunning)
{
    EngineHarness withReturn(48000), withoutReturn(48000);
    seed(withReturn.state());
    seed(withoutReturn.state());
    for (int block = 0; block < 20; ++block) {
        const Channels input = {toFloat(sine(32, 440.0, 48000.0, 0.3, 0.1 * block))};
        const auto a = withReturn.audio(kAudio, input, constant(1, 32, -0.8f), {0.0f}, {0.6f});
        const auto b = withoutReturn.audio(kAudio, input, constant(1, 32, 0.0f), {0.0f}, {0.6f});
        ASSERT_EQ(a, b) << block;
    }
    EXPECT_NE(withReturn.state().echorec[0].feedbackDcBlocker.state0, 0.0f);
    EXPECT_EQ(withoutReturn.state().echorec[0].feedbackDcBlocker.state0, 0.0f);
}

// With the noise out, a sine through the whole model at drive 0 comes out at P times the
// product of the responses of the eight sections in its path, in mono and in stereo.
TEST(EchorecAudio, SineFollowsTheEqualiserChain)
{
    const double fs = 48000.0;
    const double frequencies[] = {1000.0, 3000.0};
    const int total = 9600, measured = 4800; // the last 100 and 300 whole periods
    Channels stereoOut(2), monoOut(1);
    for (int channels : {1, 2}) {
        EngineHarness h(48000);
        silenceNoise(h.state().echorec[0]);
        Channels& out = channels == 1 ? monoOut : stereoOut;
        for (int start = 0; start < total; start += 32) {
            Channels input;
            for (int c = 0; c < channels; ++c)
                input.push_back(toFloat(sine(32, frequencies[c], fs, 0.1, 2.0 * kPi * frequencies[c] * start / fs)));
            const auto y = h.audio(kAudio, input, constant(channels, 32, 0.0f), std::vector<float>(channels, 0.0f),
                                   std::vector<float>(channels, 0.0f));
            for (int c = 0; c < channels; ++c)
                out[c].insert(out[c].end(), y[c].begin(), y[c].end());
        }
        const EchorecState& s = h.state().echorec[0];
        for (int c = 0; c < channels; ++c) {
            double expected = 0.1 * kInputPreGain;
            const auto gain = [&](const std::vector<double>& coefficients) {
                const int order = static_cast<int>(coefficients.size()) / 2 - 1;
                expected *= responseMagnitude(coefficients.data(), order, frequencies[c], fs);
            };
            for (const auto* f : {&s.sumDcBlocker, &s.deEmphasis, &s.postSaturationDcBlocker, &s.reEmphasis})
                gain(coefficientsOf(*f));
            for (const auto* f : {&s.highPass, &s.lowPass, &s.notch, &s.peak})
                gain(coefficientsOf(*f));
            const std::vector<float> tail(out[c].end() - measured, out[c].end());
            EXPECT_NEAR(toDb(magnitudeAt(tail, frequencies[c], fs)), toDb(expected), 0.01) << channels; // dB
        }
    }
    EXPECT_EQ(monoOut[0], stereoOut[0]); // channel 0 does not depend on channel 1
}

} // namespace
