/*
 * Checks the first-order pass and shelf designers by comparing each digital filter with the analog
 * prototype returned by the same call. Small factories bind the parameters of the four designers
 * into one function signature, so a single parameterized test can run a table of cases, each with
 * its own sample rate and match frequencies. A DesignReports object must be alive before a design
 * runs, since it sees only what is raised during its lifetime. The remaining tests pin exact
 * coefficients, corner placement per shelf mode, and the reports and fallbacks for input that
 * cannot be solved.
 */
#include "dsp/design/FirstOrderDesigners.h"
#include "dsp/design/Bilinear.h"
#include "dsp/GainConversions.h"
#include "dsp/design/DesignReports.h"
#include "dsp/design/IIRTools.h"
#include "support/FilterResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using namespace testing_support;

using FirstOrderDesign = std::function<void(dsp::FirstOrderCoefficients&, dsp::FirstOrderAnalogCoefficients&, double)>;

// The parameters are captured by value because the returned function runs after this call has
// ended; a reference to inParams would dangle. The other three factories follow the same pattern.
FirstOrderDesign highPass(dsp::FirstOrderPassParams inParams)
{
    return [inParams](auto& outDigital, auto& outAnalog, double inFs) {
        dsp::designFirstOrderHighPass(inParams, outDigital, outAnalog, inFs);
    };
}
FirstOrderDesign lowPass(dsp::FirstOrderPassParams inParams)
{
    return [inParams](auto& outDigital, auto& outAnalog, double inFs) {
        dsp::designFirstOrderLowPass(inParams, outDigital, outAnalog, inFs);
    };
}
FirstOrderDesign highShelf(dsp::ShelfParams inParams)
{
    return [inParams](auto& outDigital, auto& outAnalog, double inFs) {
        dsp::designFirstOrderHighShelf(inParams, outDigital, outAnalog, inFs);
    };
}
FirstOrderDesign lowShelf(dsp::ShelfParams inParams)
{
    return [inParams](auto& outDigital, auto& outAnalog, double inFs) {
        dsp::designFirstOrderLowShelf(inParams, outDigital, outAnalog, inFs);
    };
}

// The pass designers match at DC, at ωL = min(0.8·ωK, 2π·f) and at ωK = 1.5672·fs rad/s.
std::vector<double> passMatchHz(double inFrequency, double inFs)
{
    const double omegaK = 1.5672 * inFs;
    // The cap keeps the middle point at least 20 % below the top one, so the two never coincide.
    // For 15000 Hz at 44100 Hz the top point is about 11000 Hz and the middle one about 8800 Hz,
    // not the corner itself.
    return {0., std::min(0.8 * omegaK, dsp::kTwoPi * inFrequency) / dsp::kTwoPi, omegaK / dsp::kTwoPi};
}

struct MatchCase {
    const char* name;
    FirstOrderDesign design;
    double fs;                   // Hz
    std::vector<double> matchHz; // where the digital magnitude must equal the prototype's
    double tolerance;            // relative, on squared magnitudes
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of MatchCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const MatchCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class FirstOrderMatch : public ::testing::TestWithParam<MatchCase> {};

// Both magnitudes are taken at the same frequency f, with no prewarping in between. A plain
// bilinear transform would miss this: at a quarter of the sample rate it reads the analog response
// at 4/π times the wanted frequency.
TEST_P(FirstOrderMatch, DigitalMagnitudeEqualsThePrototypesAtTheMatchPoints)
{
    const MatchCase& c = GetParam();
    DesignReports reports;
    dsp::FirstOrderCoefficients digital;
    dsp::FirstOrderAnalogCoefficients prototype;
    c.design(digital, prototype, c.fs);
    // The pass designers report when their solve fails and they fall back, so a case that ends in
    // a fallback is caught here even if its magnitudes happen to agree.
    EXPECT_EQ(reports.count(), 0u) << reports.dump();
    EXPECT_EQ(digital[2], 1.);
    for (double f : c.matchHz)
        EXPECT_LT(
            relativeDifference(digitalMagnitudeSquared(digital, f, c.fs), analogMagnitudeSquaredAtHz(prototype, f)),
            c.tolerance)
            << f << " Hz: digital " << toDb(digitalMagnitudeSquared(digital, f, c.fs)) << " dB, prototype "
            << toDb(analogMagnitudeSquaredAtHz(prototype, f)) << " dB";
}

// Shelf match points (Hz) at 0.55 × Nyquist and at the corner, or at 0.8 × the upper
// point when the corner lies above it.
std::vector<double> shelfMatchHz(double inCorner, double inFs)
{
    const double upper = 0.55 * inFs / 2.;
    // Example: a 33000 Hz corner at 48000 Hz gives an upper point of 13200 Hz, and the middle
    // point becomes 0.8 · 13200 = 10560 Hz.
    return {0., std::min(inCorner, 0.8 * upper), upper};
}

// Two points on the same plateau (level difference d < 0.1 dB) move toward the corner.
std::vector<double> movedShelfMatchHz(double inCorner, double inFs, double inLevelDifferenceDb)
{
    const double nyquist = inFs / 2.;
    // t blends between the two upper points: 0 up to a difference of 0.05 dB (fully moved), 1 at
    // 0.1 dB (the usual 0.55 × Nyquist), linear in between. It is not limited above 1, so the
    // difference passed in must stay below 0.1 dB.
    const double t = std::max(0., (inLevelDifferenceDb - 0.05) * 20.);
    const double upper = t * 0.55 * nyquist + (1. - t) * std::min(0.85 * nyquist, (nyquist + inCorner) / 3.);
    return {0., std::min(inCorner, 0.6 * upper), upper};
}

// The 0.05 dB shelf at 1000 Hz, mode 2, at 48000 Hz.
std::vector<double> tinyShelfMatchHz()
{
    const double corner = 1000., fs = 48000.;
    // (g·s + ω)/(s + ω): level 1 at DC, rising to g = 10^(0.05/20) at high frequencies, with the
    // pole at the corner as mode 2 places it.
    const std::array<double, 4> shelf{std::pow(10., 0.05 / 20.), dsp::kTwoPi * corner, 1., dsp::kTwoPi * corner};
    const double difference = std::fabs(toDb(analogMagnitudeSquaredAtHz(shelf, 0.55 * fs / 2.)) -
                                        toDb(analogMagnitudeSquaredAtHz(shelf, corner)));
    // The whole shelf is only 0.05 dB high, so the difference stays under 0.05 dB and t is 0. The
    // upper point becomes min(20400, 25000/3) ≈ 8333 Hz, and the middle one stays at 1000 Hz
    // because 0.6 · 8333 = 5000 is higher.
    return movedShelfMatchHz(corner, fs, difference);
}

const double kRelative = 1e-10; // relative, squared magnitude

// The expected corner of a shelf depends on mode and gain sign: 1000 Hz with −10 dB in mode 1
// gives about 562 Hz, and the +6 dB low shelf in mode 2 gives about 80.2 Hz where the −6 dB one
// keeps 160 Hz. Case names become part of the test names, so they must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Designers, FirstOrderMatch,
    ::testing::Values(
        MatchCase{"HighPass12Hz", highPass({11.8763, 0., 0.}), 48000., passMatchHz(11.8763, 48000.), kRelative},
        MatchCase{"HighPass80Hz", highPass({80., 0., 0.}), 44100., passMatchHz(80., 44100.), kRelative},
        MatchCase{"HighPassFloor", highPass({200., 0.1, -3.}), 96000., passMatchHz(200., 96000.), kRelative},
        MatchCase{"HighPassAboveThe08Point", highPass({15000., 0.5, 0.}), 44100., passMatchHz(15000., 44100.),
                  kRelative},
        MatchCase{"LowPass200HzMinus12dB", lowPass({200., 0., -12.}), 48000., passMatchHz(200., 48000.), kRelative},
        MatchCase{"LowPassFloor", lowPass({1000., 0.2, 0.}), 192000., passMatchHz(1000., 192000.), kRelative},
        MatchCase{"LowPass12kHz", lowPass({12000., 0., 6.}), 48000., passMatchHz(12000., 48000.), kRelative},
        // +20 dB in mode 0: the corner moves up by the shelf gain, to 33 kHz.
        MatchCase{"HighShelf3300Hz", highShelf({3300., 20., 0, 0.}), 48000., shelfMatchHz(33000., 48000.), kRelative},
        MatchCase{"HighShelfCutMode1", highShelf({1000., -10., 1, 2.}), 44100.,
                  shelfMatchHz(1000. * std::pow(10., -10. / 40.), 44100.), kRelative},
        // A low shelf is the high shelf of the opposite gain; mode 2 keeps the corner at 160 Hz.
        MatchCase{"LowShelfMinus6dB", lowShelf({160., -6., 2, 0.}), 44100., shelfMatchHz(160., 44100.), kRelative},
        MatchCase{"LowShelfPlus6dB", lowShelf({160., 6., 2, 0.}), 96000.,
                  shelfMatchHz(160. * std::pow(10., -6. / 20.), 96000.), kRelative},
        // 0.05 dB: the corner and 0.55 × Nyquist sit less than 0.1 dB apart, so the points move.
        MatchCase{"HighShelfTinyGain", highShelf({1000., 0.05, 2, 0.}), 48000., tinyShelfMatchHz(), 1e-8}),
    [](const auto& inInfo) { return std::string(inInfo.param.name); });

TEST(FirstOrderHighPass, FloorOneIsFlat)
{
    dsp::FirstOrderCoefficients digital;
    dsp::designFirstOrderHighPass({1000., 1., 0.}, digital, 48000.);
    // With digital[2] = 1, equal first and equal second coefficients make numerator and
    // denominator identical: pole and zero cancel and the gain is 1 at every frequency.
    EXPECT_EQ(digital[0], 1.);
    EXPECT_EQ(digital[1], digital[3]);
}

TEST(FirstOrderHighPass, FloorZeroPutsTheZeroAtDc)
{
    for (double fs : {44100., 192000.}) {
        dsp::FirstOrderCoefficients digital;
        dsp::designFirstOrderHighPass({9.22297, 0., 0.}, digital, fs);
        // At DC z is 1, so the numerator is the plain sum of its two coefficients. The tolerance
        // is relative to digital[0], leaving room for a few rounding errors only.
        EXPECT_NEAR(digital[0] + digital[1], 0., 1e-15 * digital[0]);
        // The zero lies on the unit circle, the limit case, and the check has to accept it.
        EXPECT_TRUE(dsp::DigitalIIRTools<1>::isMinimumPhase(digital));
    }
}

TEST(FirstOrderLowPass, GainSetsTheDcLevel)
{
    dsp::FirstOrderCoefficients digital;
    dsp::designFirstOrderLowPass({200., 0., -12.}, digital, 48000.);
    EXPECT_NEAR(std::sqrt(digitalMagnitudeSquared(digital, 0., 48000.)), 0.25118864315095801, 1e-12);
}

TEST(FirstOrderShelf, ZeroGainIsFlatTimesTheOutputGain)
{
    const double fs = 48000., K = 2. * fs, omega = dsp::kTwoPi * 500.;
    const double gain = dsp::dbToGain(3.);
    dsp::FirstOrderCoefficients digital;
    dsp::designFirstOrderHighShelf({500., 0., 1, 3.}, digital, fs);
    // At 0 dB the pole and the zero share one corner, so the same β stands in numerator and
    // denominator and cancels, leaving the 3 dB output gain of about 1.41. The corner enters as
    // plain 2π·500, without prewarping, which gives β ≈ −0.937.
    const double beta = (omega - K) / (omega + K);
    EXPECT_DOUBLE_EQ(digital[0], gain);
    EXPECT_DOUBLE_EQ(digital[1], beta * gain);
    EXPECT_EQ(digital[2], 1.);
    EXPECT_DOUBLE_EQ(digital[3], beta);
}

TEST(FirstOrderShelf, LowShelfMinus6dBMode2)
{
    dsp::FirstOrderCoefficients digital;
    dsp::FirstOrderAnalogCoefficients prototype;
    dsp::designFirstOrderLowShelf({160., -6., 2, 0.}, digital, prototype, 48000.);
    // The prototype is (p[0]·s + p[1])/(p[2]·s + p[3]), so each corner is the constant term
    // divided by the factor of s.
    const double poleHz = prototype[3] / prototype[2] / dsp::kTwoPi;
    const double zeroHz = prototype[1] / prototype[0] / dsp::kTwoPi;
    EXPECT_NEAR(poleHz, 160., 1e-9);
    EXPECT_NEAR(zeroHz, 160. / std::pow(10., 6. / 20.), 1e-9); // about 80 Hz
    EXPECT_NEAR(prototype[0] / prototype[2], 1., 1e-12);       // high-frequency gain
    // With a high-frequency gain of 1, the DC level is the ratio of zero to pole, 80.2/160 ≈
    // 0.501, which is −6 dB.
    EXPECT_NEAR(std::sqrt(digitalMagnitudeSquared(digital, 0., 48000.)), 0.50118723362727224, 1e-12);
}

TEST(FirstOrderShelf, ModeSelectsWhichEndOfTheTransitionTheFrequencyNames)
{
    const auto poleHz = [](int inMode) {
        dsp::FirstOrderCoefficients digital;
        dsp::FirstOrderAnalogCoefficients prototype;
        dsp::designFirstOrderHighShelf({1000., 6., inMode, 0.}, digital, prototype, 48000.);
        return prototype[3] / prototype[2] / dsp::kTwoPi;
    };
    // 6 dB is a factor of about 1.995. Mode 0 moves the pole up by all of it, mode 1 by its square
    // root to about 1413 Hz, and mode 2 leaves it in place.
    EXPECT_NEAR(poleHz(0), 1000. * std::pow(10., 6. / 20.), 1e-9); // about 2000 Hz
    EXPECT_NEAR(poleHz(1), 1000. * std::pow(10., 6. / 40.), 1e-9);
    EXPECT_NEAR(poleHz(2), 1000., 1e-9);
}

TEST(FirstOrderShelf, UnknownModeIsReportedAndTreatedAsMode0)
{
    dsp::FirstOrderCoefficients mode0, unknown;
    // The reference is designed before the capture starts, so the single report expected below can
    // come only from the unknown mode.
    dsp::designFirstOrderHighShelf({1000., 6., 0, 0.}, mode0, 48000.);
    DesignReports reports;
    dsp::designFirstOrderHighShelf({1000., 6., 3, 0.}, unknown, 48000.);
    EXPECT_EQ(reports.conditions(), std::vector<std::string>{""}); // "false" shows no condition
    EXPECT_EQ(unknown, mode0);
}

// A floor of −1 makes the prototype an all-pass: its magnitude is 1 everywhere, and the
// matching equations degenerate (0/0).
TEST(FirstOrderPass, FailedSolveIsReportedAndFallsBack)
{
    const double fs = 48000.;
    {
        // Each design gets its own scope, so the reports of the first are gone before those of the
        // second are collected.
        DesignReports reports;
        dsp::FirstOrderCoefficients digital;
        dsp::designFirstOrderHighPass({1000., -1., 0.}, digital, fs);
        EXPECT_EQ(reports.conditions(), std::vector<std::string>{""});
        // The high-pass fallback is flat.
        EXPECT_EQ(digital[0], 1.);
        EXPECT_EQ(digital[1], digital[3]);
    }
    {
        DesignReports reports;
        dsp::FirstOrderCoefficients digital;
        dsp::FirstOrderAnalogCoefficients prototype;
        dsp::designFirstOrderLowPass({1000., -1., 0.}, digital, prototype, fs);
        // The low-pass fallback, (F·s + E)/(s + E) with E the prewarped corner, keeps the
        // all-pass zero in the right half-plane: the minimum-phase check reports it too.
        EXPECT_EQ(reports.conditions(),
                  (std::vector<std::string>{"", "DigitalIIRTools<1>::isMinimumPhase(outCoefficients)"}));
        const double E = dsp::prewarp(dsp::kTwoPi * 1000., fs);
        // E is about 6292 rad/s. The transform turns the numerator −s + E into coefficients of
        // about −0.877 and 1, a zero near z = 1.14 and so outside the unit circle.
        EXPECT_EQ(digital, dsp::bilinearFirstOrder({-1., E, 1., E}, 2. * fs));
    }
}

TEST(FirstOrderPass, NonPositiveSampleRateIsReported)
{
    DesignReports reports;
    dsp::FirstOrderCoefficients digital;
    dsp::designFirstOrderLowPass({100., 0., 0.}, digital, 0.);
    // A fatal assertion, because the next line reads element 0. Further reports may follow as the
    // design goes on with a rate of 0, so only the first one is pinned.
    ASSERT_GE(reports.count(), 1u);
    EXPECT_EQ(reports.conditions()[0], "inSampleRate > 0.");
}

} // namespace
