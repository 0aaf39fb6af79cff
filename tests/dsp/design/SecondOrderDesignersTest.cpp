#include "dsp/design/SecondOrderDesigners.h"
#include "dsp/GainConversions.h"
#include "dsp/design/DesignReports.h"
#include "dsp/design/EquationSolutionException.h"
#include "dsp/design/FloorSweep.h"
#include "dsp/design/IIRTools.h"
#include "support/FilterResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace testing_support;

enum class Kind { kLowPass, kHighPass };

struct Design {
    dsp::SecondOrderCoefficients digital;
    dsp::SecondOrderAnalogCoefficients prototype;
};

Design design(Kind inKind, const dsp::SecondOrderPassParams& inParams, double inFs)
{
    Design out;
    if (inKind == Kind::kLowPass)
        dsp::designLowPass(inParams, out.digital, out.prototype, inFs);
    else
        dsp::designHighPass(inParams, out.digital, out.prototype, inFs);
    return out;
}

long double prototypeAtHz(const Design& inDesign, double inFrequency)
{
    return analogMagnitudeSquaredAtHz(inDesign.prototype, inFrequency);
}

// The prototype's resonance peak (Hz), searched between the two frequencies.
double prototypePeakHz(const Design& inDesign, double inLowHz, double inHighHz)
{
    return locateMaximum([&](double inF) { return prototypeAtHz(inDesign, inF); }, inLowHz, inHighHz);
}

// Where the resonant low-pass prototype comes back down through unity above its peak (Hz).
double prototypeCrossingHz(const Design& inDesign, double inPeakHz)
{
    return locateLevel([&](double inF) { return prototypeAtHz(inDesign, inF); }, 1.L, inPeakHz, 100. * inPeakHz);
}

using MatchPoints = std::function<std::vector<double>(const Design&, double inFs)>;

MatchPoints fixedHz(std::vector<double> inHz)
{
    return [inHz](const Design&, double) { return inHz; };
}

// Non-resonant low-pass, first factor 0.4535: 0.4535·fs, ωa = min(ωmin, 0.6 × that), ωa/2, ωa/4.
MatchPoints lowPassFourPoint(double inFrequency)
{
    return [inFrequency](const Design&, double inFs) {
        const double k = 0.4535 * inFs;
        const double a = std::min(std::max(0.00022 * inFs, inFrequency), 0.6 * k);
        return std::vector<double>{k, a, a / 2., a / 4.};
    };
}

// High-pass without a usable peak: F0 = 2.84·fs rad/s, J = √h·K0, K = h·K0, 0.005·K with
// h = 0.9·L + 0.1 and K0 = min(2π·f, F0).
MatchPoints highPassFourPoint(double inFrequency, double inFloor)
{
    return [inFrequency, inFloor](const Design&, double inFs) {
        const double F0 = 2.84 * inFs / dsp::kTwoPi;
        const double h = 0.9 * inFloor + 0.1, K0 = std::min(inFrequency, F0);
        return std::vector<double>{F0, std::sqrt(h) * K0, h * K0, 0.005 * h * K0};
    };
}

struct SecondOrderCase {
    const char* name;
    Kind kind;
    dsp::SecondOrderPassParams params;
    double fs;               // Hz
    MatchPoints matchHz;     // where the digital magnitude must equal the prototype's
    double peakSearchLowHz;  // > 0: the prototype peaks between these, and the digital section
    double peakSearchHighHz; //      must have a stationary point of the same value there
    double tolerance;        // relative, squared magnitude; the stationary point's relative offset
};

void PrintTo(const SecondOrderCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class SecondOrderMatch : public ::testing::TestWithParam<SecondOrderCase> {};

TEST_P(SecondOrderMatch, DigitalMagnitudeEqualsThePrototypesAtTheMatchPoints)
{
    const SecondOrderCase& c = GetParam();
    DesignReports reports;
    const Design d = design(c.kind, c.params, c.fs);
    EXPECT_EQ(reports.count(), 0u) << reports.dump();
    EXPECT_EQ(d.digital[3], 1.);

    if (c.peakSearchLowHz > 0.) {
        const double peakHz = prototypePeakHz(d, c.peakSearchLowHz, c.peakSearchHighHz);
        EXPECT_LT(relativeDifference(digitalMagnitudeSquared(d.digital, peakHz, c.fs), prototypeAtHz(d, peakHz)),
                  c.tolerance)
            << "peak at " << peakHz << " Hz";
        const auto response = [&](double inF) { return digitalMagnitudeSquared(d.digital, inF, c.fs); };
        EXPECT_LT(std::fabs(stationaryPointOffset(response, peakHz)), 1e-6) << "peak at " << peakHz << " Hz";
    }
    for (double f : c.matchHz(d, c.fs))
        EXPECT_LT(relativeDifference(digitalMagnitudeSquared(d.digital, f, c.fs), prototypeAtHz(d, f)),
                  c.tolerance + roundingToleranceNearDc(f, c.fs))
            << f << " Hz: digital " << toDb(digitalMagnitudeSquared(d.digital, f, c.fs)) << " dB, prototype "
            << toDb(prototypeAtHz(d, f)) << " dB";
}

// Resonant low-pass: the peak, min(crossing, 0.9 × 0.408·fs) and 0.408·fs.
MatchPoints lowPassPeak(double inPeakLowHz, double inPeakHighHz)
{
    return [inPeakLowHz, inPeakHighHz](const Design& inDesign, double inFs) {
        const double peakHz = prototypePeakHz(inDesign, inPeakLowHz, inPeakHighHz);
        const double f408 = 0.408 * inFs;
        return std::vector<double>{std::min(prototypeCrossingHz(inDesign, peakHz), 0.9 * f408), f408};
    };
}

// High-pass peak branch: the peak, 0.005 × the peak, and 0.03 × the peak or F0.
MatchPoints highPassPeak(double inPeakLowHz, double inPeakHighHz)
{
    return [inPeakLowHz, inPeakHighHz](const Design& inDesign, double inFs) {
        const double peakHz = prototypePeakHz(inDesign, inPeakLowHz, inPeakHighHz);
        const double F0 = 2.84 * inFs / dsp::kTwoPi;
        return std::vector<double>{0.005 * peakHz, peakHz > 0.2 * F0 ? 0.03 * peakHz : F0};
    };
}

// High-pass whose peak lies between 2.84·fs and 3.1344·fs rad/s: min(2.9919·fs, peak),
// J = 2.5645·fs, K = 0.4·J and 0.005·K (rad/s).
MatchPoints highPassHighPeak(double inPeakLowHz, double inPeakHighHz)
{
    return [inPeakLowHz, inPeakHighHz](const Design& inDesign, double inFs) {
        const double peakHz = prototypePeakHz(inDesign, inPeakLowHz, inPeakHighHz);
        const double J = 2.5645 * inFs / dsp::kTwoPi;
        return std::vector<double>{std::min(2.9919 * inFs / dsp::kTwoPi, peakHz), J, 0.4 * J, 0.002 * J};
    };
}

INSTANTIATE_TEST_SUITE_P(
    Designers, SecondOrderMatch,
    ::testing::Values(
        // 0.6 × 21768 Hz exceeds 10000 Hz: 21768, 10000, 5000 and 2500 Hz.
        SecondOrderCase{
            "LowPass10kHzQ05", Kind::kLowPass, {10000., 0.5, 0., 0.}, 48000., lowPassFourPoint(10000.), 0., 0., 1e-10},
        // Below 0.00022·fs = 10.56 Hz the points stay at 10.56, 5.28 and 2.64 Hz.
        SecondOrderCase{
            "LowPass10Hz", Kind::kLowPass, {10., 0.464689, 0., 0.}, 48000., lowPassFourPoint(10.), 0., 0., 1e-7},
        SecondOrderCase{"LowPass2Hz", Kind::kLowPass, {2., 0.6, 0., 12.}, 48000., lowPassFourPoint(2.), 0., 0., 1e-7},
        SecondOrderCase{
            "LowPassFloor", Kind::kLowPass, {3000., 0.6, 0.1, 0.}, 96000., lowPassFourPoint(3000.), 0., 0., 1e-10},
        SecondOrderCase{"LowPassHighCorner",
                        Kind::kLowPass,
                        {20000., 0.5, 0., -3.},
                        48000.,
                        lowPassFourPoint(20000.),
                        0.,
                        0.,
                        1e-10},
        SecondOrderCase{"LowPassResonant10kHz",
                        Kind::kLowPass,
                        {10000., 1.707, 0., 0.},
                        48000.,
                        lowPassPeak(5000., 15000.),
                        5000.,
                        15000.,
                        1e-9},
        SecondOrderCase{"LowPassResonant7kHz",
                        Kind::kLowPass,
                        {7000., 1., 0., 0.},
                        96000.,
                        lowPassPeak(2000., 10000.),
                        2000.,
                        10000.,
                        1e-9},
        SecondOrderCase{"LowPassResonantFloor",
                        Kind::kLowPass,
                        {5000., 3., 0.2, 0.},
                        44100.,
                        lowPassPeak(3000., 7000.),
                        3000.,
                        7000.,
                        1e-9},
        // Resonance (near 23850 Hz) above 0.49·fs: four points at 0.4985, 0.408, 0.204 and 0.102 × fs.
        SecondOrderCase{"LowPassResonantNearNyquist",
                        Kind::kLowPass,
                        {25500., 2., 0., 0.},
                        48000.,
                        fixedHz({0.4985 * 48000., 0.408 * 48000., 0.204 * 48000., 0.102 * 48000.}),
                        0.,
                        0.,
                        1e-9},
        SecondOrderCase{
            "HighPass190Hz", Kind::kHighPass, {190., 0.707, 0., 0.}, 48000., highPassFourPoint(190., 0.), 0., 0., 1e-9},
        SecondOrderCase{
            "HighPassFloor", Kind::kHighPass, {100., 0.5, 0.2, 4.}, 44100., highPassFourPoint(100., 0.2), 0., 0., 1e-9},
        SecondOrderCase{"HighPassResonantLow",
                        Kind::kHighPass,
                        {190., 2., 0., 0.},
                        48000.,
                        highPassPeak(150., 300.),
                        150.,
                        300.,
                        1e-9},
        SecondOrderCase{"HighPassResonant5kHz",
                        Kind::kHighPass,
                        {5000., 3., 0., 0.},
                        48000.,
                        highPassPeak(4000., 7000.),
                        4000.,
                        7000.,
                        1e-9},
        SecondOrderCase{"HighPassPeakNearNyquist",
                        Kind::kHighPass,
                        {16000., 1., 0., 0.},
                        48000.,
                        highPassHighPeak(18000., 30000.),
                        0.,
                        0.,
                        1e-9}),
    [](const auto& inInfo) { return std::string(inInfo.param.name); });

TEST(HighPass, ZeroAtDcAndAlmostMinimumPhase)
{
    for (double fs : {44100., 192000.}) {
        DesignReports reports;
        dsp::SecondOrderCoefficients digital;
        dsp::designHighPass({190., 0.707, 0., 0.}, digital, fs);
        EXPECT_EQ(reports.count(), 0u) << reports.dump();
        EXPECT_NEAR(digital[0] + digital[1] + digital[2], 0., 1e-15 * digital[0]);
        EXPECT_TRUE(dsp::DigitalIIRTools<2>::isAlmostMinimumPhase(digital, 1.e-7));
    }
}

TEST(HighPass, FrequencyAboveTwiceTheSampleRateIsReportedAndStillDesigned)
{
    DesignReports reports;
    dsp::SecondOrderCoefficients digital;
    dsp::designHighPass({100000., 0.707, 0., 0.}, digital, 48000.);
    ASSERT_GE(reports.count(), 1u);
    EXPECT_EQ(reports.conditions()[0], "inParams.mFrequency <= 2. * inSampleRate");
    EXPECT_EQ(digital[3], 1.);
}

// Close to Nyquist with a sharp resonance the four-point equations have no solution; the
// section falls back, without a report, to the prewarped classic high-pass.
TEST(HighPass, FailedFourPointSolveFallsBackToThePrewarpedDesign)
{
    const double fs = 48000.;
    DesignReports reports;
    Design d;
    dsp::designHighPass({22000., 30., 0., -2.}, d.digital, d.prototype, fs);
    EXPECT_EQ(reports.count(), 0u) << reports.dump();
    dsp::SecondOrderCoefficients prewarped;
    dsp::designPrewarpedHighPass(22000., 30., -2., prewarped, fs);
    EXPECT_EQ(d.digital, prewarped);
    dsp::SecondOrderAnalogCoefficients classic;
    dsp::analogHighPass({22000., 30., 0., -2.}, classic);
    EXPECT_EQ(d.prototype, classic);
}

TEST(PrewarpedHighPass, HasTheClassicLevelExactlyAtItsCorner)
{
    dsp::SecondOrderCoefficients digital;
    dsp::designPrewarpedHighPass(5000., 0.8, 6., digital, 48000.);
    const double gain = dsp::dbToGain(6.);
    // The classic high-pass has |H(jω0)| = Q.
    EXPECT_LT(relativeDifference(digitalMagnitudeSquared(digital, 5000., 48000.), 0.64 * gain * gain), 1e-12);
    EXPECT_LT(relativeDifference(digitalMagnitudeSquared(digital, 24000., 48000.), gain * gain), 1e-12);
}

TEST(PrewarpedHighPass, CornerAtOrAboveNyquistIsReported)
{
    DesignReports reports;
    dsp::SecondOrderCoefficients digital;
    dsp::designPrewarpedHighPass(24000., 0.7, 0., digital, 48000.);
    ASSERT_GE(reports.count(), 1u);
    EXPECT_EQ(reports.conditions()[0], "inParams.mFrequency < .5 * inSampleRate");
}

TEST(LowPass, FloorAbove099IsFlatTimesTheOutputGain)
{
    const double gain = dsp::dbToGain(-4.);
    dsp::SecondOrderCoefficients digital;
    dsp::designLowPass({1000., 0.707, 0.995, -4.}, digital, 48000.);
    EXPECT_DOUBLE_EQ(digital[0], gain);
    EXPECT_DOUBLE_EQ(digital[1], digital[4] * gain);
    EXPECT_DOUBLE_EQ(digital[2], digital[5] * gain);
}

TEST(LowPass, OutputGainSetsTheDcLevel)
{
    dsp::SecondOrderCoefficients digital;
    dsp::designLowPass({10., 0.464689, 0., 20. * std::log10(48000.) - 50.}, digital, 48000.);
    EXPECT_LT(relativeDifference(digitalMagnitudeSquared(digital, 0., 48000.), std::pow(48000., 2.) * 1e-5), 1e-9);
}

// With a valid prototype the low-pass four-point equations always had a solution in a
// sweep of corners, Q and floors at 44100 to 96000 Hz, so its fallback is checked here,
// at the solvers.
TEST(SecondOrderSolvers, ThrowWhenTheConditionsHaveNoSolution)
{
    using dsp::EquationSolutionException;
    using dsp::detail::MagnitudePoint;
    // Equal levels at four points: t² is 0/0.
    const MagnitudePoint p1{1., 0.5}, p2{2., 0.5}, p3{3., 0.5}, p4{4., 0.5};
    EXPECT_THROW(dsp::detail::solveLowPassFourPoint({p1, p2, p3, p4}), EquationSolutionException);
    // A "peak" below the levels around it: W⁴ comes out negative.
    EXPECT_THROW(dsp::detail::solveLowPassPeak({1., 0.1}, {0.5, 0.25}, {0.8, 0.25}, 0.), EquationSolutionException);
    EXPECT_THROW(dsp::detail::solveHighPassPeak({1., 0.5}, {0.5, 0.9}, {2., 0.9}, 0.), EquationSolutionException);
}

TEST(SecondOrderDesigners, NonPositiveSampleRateIsReported)
{
    for (Kind kind : {Kind::kLowPass, Kind::kHighPass}) {
        DesignReports reports;
        design(kind, {1000., 0.7, 0., 0.}, 0.);
        ASSERT_GE(reports.count(), 1u);
        EXPECT_EQ(reports.conditions()[0], "inSampleRate > 0.");
    }
}

} // namespace

namespace {

// The 3700 Hz, Q 0.71 prototype has no s¹ term in its numerator, so its stationary-point
// equation drops to first order: the peak must come from the root that stays finite.
TEST(LowPass, ResonanceOfAPrototypeWithoutNumeratorS1Term)
{
    for (double fs : {44100., 192000.}) {
        DesignReports reports;
        const Design d = design(Kind::kLowPass, {3700., 0.71, 0., 0.}, fs);
        EXPECT_EQ(reports.count(), 0u) << reports.dump();
        EXPECT_EQ(d.prototype[1], 0.);
        const double peakHz = prototypePeakHz(d, 100., 1000.); // about 334 Hz, 0.0003 dB high
        const double f408 = 0.408 * fs;
        for (double f : {peakHz, std::min(prototypeCrossingHz(d, peakHz), 0.9 * f408), f408})
            EXPECT_LT(relativeDifference(digitalMagnitudeSquared(d.digital, f, fs), prototypeAtHz(d, f)), 1e-9)
                << f << " Hz at " << fs << " Hz";
    }
}

} // namespace

namespace {

// The point sets (Hz) the low-pass may have matched, one per branch and attempt; the
// prototype decides which, so a sweep asks for one of them met at every point.
std::vector<std::vector<double>> lowPassPointSets(const Design& inDesign, double inFrequency, double inQ, double inFs)
{
    std::vector<std::vector<double>> sets;
    for (double k : {0.4535, 0.4792, 0.4851, 0.4985, 0.4375}) {
        const double a = std::min(std::max(0.00022 * inFs, inFrequency), 0.6 * k * inFs);
        sets.push_back({k * inFs, a, a / 2., a / 4.});
    }
    sets.push_back({0.4985 * inFs, 0.408 * inFs, 0.204 * inFs, 0.102 * inFs});
    if (inQ > 0.7081067811865476) {
        const double peakHz = prototypePeakHz(inDesign, 0.01 * inFrequency, 2. * inFrequency);
        const double f408 = 0.408 * inFs;
        sets.push_back({peakHz, std::min(prototypeCrossingHz(inDesign, peakHz), 0.9 * f408), f408});
    }
    return sets;
}

// The largest error met in a sweep and where; a NaN sticks.
struct WorstError {
    double error = 0.;
    std::string where;
    template <typename Describe> void update(double inError, Describe inDescribe)
    {
        if (std::isnan(error) || inError <= error)
            return;
        error = inError;
        where = inDescribe();
    }
};

struct DesignerSweep {
    size_t reports = 0;
    std::string firstReport;
    WorstError unusable; // 1 for a non-finite value, a0 other than 1 or the classic prototype
    WorstError notFlat;  // low-pass above floor 0.99: 1 unless the numerator is the denominator
    WorstError atPoints; // relative, squared magnitude, over its tolerance; the best point set
};

// Every corner, Q and rate at every swept floor: no report, finite values, and a floored
// prototype (the classic fallback ignores the floor). From floor 0.98 on, each set also
// meets its prototype where its branch promises: a low-pass above floor 0.99 is flat by
// design; a high-pass is its prototype through the bilinear transform, unwarped; every
// other set meets the prototype at the points of its branch.
DesignerSweep sweepDesigners(Kind inKind)
{
    DesignerSweep out;
    DesignReports reports;
    for (double fs : {44100., 48000., 96000., 192000.})
        for (double f : {20., 190., 1000., 5000., 15000.})
            for (double Q : {0.3, 0.5, 0.6, 0.707, 0.8, 1., 2., 5.})
                for (double L : sweptFloors()) {
                    const auto describe = [&] {
                        std::ostringstream text;
                        text.precision(17);
                        text << (inKind == Kind::kLowPass ? "low-pass " : "high-pass ") << f << " Hz, Q " << Q
                             << ", floor " << L << " at " << fs << " Hz";
                        return text.str();
                    };
                    const size_t reportsBefore = reports.count();
                    const Design d = design(inKind, {f, Q, L, 0.}, fs);
                    if (reports.count() > reportsBefore && out.reports++ == 0)
                        out.firstReport = describe() + ":\n" + reports.dump();
                    bool finite = true;
                    for (double value : d.digital)
                        finite = finite && std::isfinite(value);
                    for (double value : d.prototype)
                        finite = finite && std::isfinite(value);
                    if (!finite || d.digital[3] != 1. || d.prototype[3] != 1.) {
                        out.unusable.update(1., describe);
                        continue;
                    }
                    if (L < 0.98)
                        continue;

                    if (inKind == Kind::kLowPass && L > 0.99) {
                        const bool flat = d.digital[0] == d.digital[3] && d.digital[1] == d.digital[4] &&
                                          d.digital[2] == d.digital[5];
                        out.notFlat.update(flat ? 0. : 1., describe);
                        continue;
                    }
                    // At Q 0.5 the low-pass prototype has a double pole, and the four-point
                    // determinants of W⁴ vanish together: the set the designer keeps misses two
                    // of the points by up to 5e-7.
                    const double tolerance = inKind == Kind::kLowPass && Q == 0.5 ? 1e-6 : 1e-8;
                    const auto errorAt = [&](double inF, long double inPrototype) {
                        return relativeDifference(digitalMagnitudeSquared(d.digital, inF, fs), inPrototype) /
                               (tolerance + roundingToleranceNearDc(inF, fs));
                    };
                    double best = HUGE_VAL;
                    if (inKind == Kind::kHighPass) {
                        // The bilinear transform puts the analog Ω = 2·fs·tan(π·f/fs) at f.
                        best = 0.;
                        for (double g : {0., 0.01 * f, f, 0.25 * fs, 0.45 * fs})
                            best = std::max(
                                best, errorAt(g, analogMagnitudeSquared(d.prototype.data(), 2,
                                                                        2.L * fs * std::tan(kTwoPiL / 2 * g / fs))));
                    } else {
                        for (const std::vector<double>& set : lowPassPointSets(d, f, Q, fs)) {
                            double worst = 0.;
                            for (double g : set)
                                worst = std::max(worst, errorAt(g, prototypeAtHz(d, g)));
                            best = std::min(best, worst);
                        }
                    }
                    out.atPoints.update(best, describe);
                }
    return out;
}

// The designers at every floor, densely around the two where a prototype's fitting points
// meet (0.99 low-pass, 0.999 high-pass): no report, no NaN, no classic fallback, and a set
// that meets its prototype where its branch promises.
TEST(SecondOrderDesigners, MeetTheirPrototypesAtEveryFloor)
{
    for (Kind kind : {Kind::kLowPass, Kind::kHighPass}) {
        const DesignerSweep sweep = sweepDesigners(kind);
        const char* name = kind == Kind::kLowPass ? "low-pass" : "high-pass";
        EXPECT_EQ(sweep.reports, 0u) << name << ", first: " << sweep.firstReport;
        EXPECT_EQ(sweep.unusable.error, 0.) << sweep.unusable.where;
        EXPECT_EQ(sweep.notFlat.error, 0.) << sweep.notFlat.where;
        EXPECT_LT(sweep.atPoints.error, 1.) << sweep.atPoints.where;
    }
}

} // namespace
