/*
 * Checks the peak designer by comparing the digital section's squared magnitude with its analog
 * prototype or with the requested gain. The parameterised cases cover the ordinary match at and
 * around the centre; separate tests cover the special regimes next to Nyquist, at very low
 * frequency and at zero gain. The rest pins how the output gain enters the coefficients and that
 * an invalid sample rate is reported. Parameters are given in the order frequency, Q, peak gain
 * and output gain, the gains in dB.
 */
#include "dsp/design/PeakDesigner.h"
#include "dsp/GainConversions.h"
#include "dsp/design/DesignReports.h"
#include "support/FilterResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace testing_support;

// One bell with its own tolerances, since the accuracy that can be reached depends on how close
// the centre is to DC.
struct PeakCase {
    const char* name;
    dsp::PeakParams params;
    double fs;              // Hz
    double gainTolerance;   // relative, squared magnitude at the centre
    double centreTolerance; // relative offset of the stationary point from the centre
    double matchTolerance;  // relative, squared magnitude at the other match points
};

// GoogleTest finds this overload through the type's namespace and prints the name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const PeakCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class PeakCentreMatch : public ::testing::TestWithParam<PeakCase> {};

// The bell reaches exactly its gain at its centre, with a stationary point there, and
// follows the prototype at ωF (near 0.4·fs) and at half the centre frequency.
TEST_P(PeakCentreMatch, ExactGainAndStationaryAtTheCentre)
{
    const PeakCase& c = GetParam();
    DesignReports reports;
    dsp::SecondOrderCoefficients digital;
    dsp::SecondOrderAnalogCoefficients prototype;
    dsp::designPeak(c.params, digital, prototype, c.fs);
    EXPECT_EQ(reports.count(), 0u) << reports.dump();

    const double f0 = c.params.mFrequency;
    // The division is by 10, not 20, because magnitudes are compared squared: 1 dB of peak plus
    // 17.5 dB of output gain gives 10^1.85, about 70.8.
    const double expected = std::pow(10., (c.params.mGainDb + c.params.mOutputGainDb) / 10.);
    EXPECT_LT(relativeDifference(digitalMagnitudeSquared(digital, f0, c.fs), expected), c.gainTolerance)
        << toDb(digitalMagnitudeSquared(digital, f0, c.fs)) << " dB";
    const auto response = [&](double inF) { return digitalMagnitudeSquared(digital, inF, c.fs); };
    EXPECT_LT(std::fabs(stationaryPointOffset(response, f0)), c.centreTolerance);

    // Both values are in rad/s. ωF steps from ωM away from the centre, so the two stay at least
    // 0.05·fs rad/s apart; two match points that nearly coincide would test the same thing twice.
    // A 900 Hz bell at 48 kHz is checked near 19428 Hz, an 18 kHz bell at 44.1 kHz near 17148 Hz.
    const double omegaM = 0.3968 * dsp::kTwoPi * c.fs;
    const double omegaF = dsp::kTwoPi * f0 <= omegaM ? omegaM + 0.05 * c.fs : omegaM - 0.05 * c.fs;
    for (double f : {omegaF / dsp::kTwoPi, 0.5 * f0})
        EXPECT_LT(
            relativeDifference(digitalMagnitudeSquared(digital, f, c.fs), analogMagnitudeSquaredAtHz(prototype, f)),
            c.matchTolerance)
            << f << " Hz";
}

// BoostAboveOmegaM is the one case centred above ωM (about 17499 Hz at 44.1 kHz), so it covers the
// downward step of ωF. LowBoost at 50 Hz lies just above 0.00025·fs = 48 Hz, below which the
// centre is no longer matched; so near DC the terms of the response almost cancel and rounding
// weighs more, hence its looser tolerances.
INSTANTIATE_TEST_SUITE_P(Designer, PeakCentreMatch,
                         ::testing::Values(PeakCase{"Boost900Hz", {900., 1.70331, 1., 17.5}, 48000., 1e-12, 1e-7, 1e-9},
                                           PeakCase{"Notch9kHz", {9000., 14., -22., 0.}, 48000., 1e-12, 1e-7, 1e-9},
                                           PeakCase{"Dip700Hz", {700., 1., -3., 0.}, 44100., 1e-12, 1e-7, 1e-9},
                                           PeakCase{
                                               "BoostAboveOmegaM", {18000., 2., 12., 0.}, 44100., 1e-12, 1e-7, 1e-9},
                                           PeakCase{"WideCut15kHz", {15000., 0.7, -10., 0.}, 48000., 1e-12, 1e-7, 1e-9},
                                           PeakCase{"LowBoost", {50., 5., 6., -6.}, 192000., 1e-10, 1e-7, 1e-7}),
                         [](const auto& inInfo) { return std::string(inInfo.param.name); });

// From 0.998 × Nyquist the bell is matched at ωa = 0.499·2π·fs and at 0.8, 0.65 and
// 0.15 times ωa.
TEST(PeakNearNyquist, MatchesThePrototypeAtFourPoints)
{
    // Each centre lies just past 0.998 × its Nyquist frequency: 23952 Hz at 48 kHz, about 22006 Hz
    // at 44.1 kHz and 47904 Hz at 96 kHz. A lower centre would fall outside the range tested here.
    for (const dsp::PeakParams& params : {dsp::PeakParams{23990., 2., 6., 0.}, dsp::PeakParams{22040., 0.5, -9., 0.},
                                          dsp::PeakParams{47960., 8., 3., 0.}}) {
        // The rate is derived from the centre frequency, so a new entry in the list must also fit
        // these thresholds.
        const double fs = params.mFrequency > 30000. ? 96000. : params.mFrequency > 23000. ? 48000. : 44100.;
        DesignReports reports;
        dsp::SecondOrderCoefficients digital;
        dsp::SecondOrderAnalogCoefficients prototype;
        dsp::designPeak(params, digital, prototype, fs);
        EXPECT_EQ(reports.count(), 0u) << reports.dump();
        for (double factor : {1., 0.8, 0.65, 0.15}) {
            // At 48 kHz the points are 23952, 19161.6, 15568.8 and 3592.8 Hz; the centre itself is
            // not among them.
            const double f = factor * 0.499 * fs;
            EXPECT_LT(
                relativeDifference(digitalMagnitudeSquared(digital, f, fs), analogMagnitudeSquaredAtHz(prototype, f)),
                1e-9)
                << params.mFrequency << " Hz at " << fs << ": " << f << " Hz";
        }
    }
}

// A numerator equal to the gain times the denominator makes the response constant at all
// frequencies. Gains of ±5e-7 dB must give the same flat result as exactly 0 dB. With a0 = 1, b0
// is the gain itself.
TEST(Peak, ZeroGainIsFlatTimesTheOutputGain)
{
    const double gain = dsp::dbToGain(2.5);
    for (double gainDb : {0., 5e-7, -5e-7}) {
        dsp::SecondOrderCoefficients digital;
        dsp::designPeak({3000., 1., gainDb, 2.5}, digital, 48000.);
        EXPECT_DOUBLE_EQ(digital[0], gain) << gainDb;
        EXPECT_DOUBLE_EQ(digital[1], digital[4] * gain) << gainDb;
        EXPECT_DOUBLE_EQ(digital[2], digital[5] * gain) << gainDb;
    }
}

// The numerator may differ by the rounding of one multiplication, but the denominator must be
// identical: the output gain must not move the poles.
TEST(Peak, OutputGainScalesOnlyTheNumerator)
{
    dsp::SecondOrderCoefficients plain, lifted;
    dsp::designPeak({900., 1.70331, 1., 0.}, plain, 48000.);
    dsp::designPeak({900., 1.70331, 1., 17.5}, lifted, 48000.);
    const double gain = dsp::dbToGain(17.5); // about 7.4989
    EXPECT_NEAR(gain, 7.4989420933245583, 1e-12);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(lifted[i], plain[i] * gain);
    for (int i = 3; i < 6; ++i)
        EXPECT_EQ(lifted[i], plain[i]);
}

// Below 0.00025·fs the prototype is transformed as it is: its centre lands on the
// bilinear image of ω0, (fs/π)·atan(π·f/fs).
TEST(Peak, VeryLowBellIsTransformedWithoutPrewarping)
{
    // 10 Hz is below the limit of 0.00025·48000 = 12 Hz.
    const double fs = 48000., f0 = 10.;
    dsp::SecondOrderCoefficients digital;
    dsp::designPeak({f0, 2., 6., 0.}, digital, fs);
    // The shift is tiny, about 1.4e-6 Hz downwards, but it is where the transformed bell has its
    // exact 6 dB.
    const double warped = fs / dsp::kPi * std::atan(dsp::kPi * f0 / fs);
    EXPECT_LT(relativeDifference(digitalMagnitudeSquared(digital, warped, fs), std::pow(10., 6. / 10.)), 1e-9);
}

TEST(Peak, NonPositiveSampleRateIsReported)
{
    DesignReports reports;
    dsp::SecondOrderCoefficients digital;
    dsp::designPeak({1000., 1., 3., 0.}, digital, -1.);
    // The assertion ends the test if nothing was reported, so the index below stays in range. More
    // than one report is allowed, but the sample-rate condition must come first.
    ASSERT_GE(reports.count(), 1u);
    EXPECT_EQ(reports.conditions()[0], "inSampleRate > 0.");
}

} // namespace
