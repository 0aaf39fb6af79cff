#include "dsp/design/FlooredPrototypes.h"
#include "dsp/GainConversions.h"
#include "dsp/design/DesignReports.h"
#include "dsp/design/EquationSolutionException.h"
#include "dsp/design/FloorSweep.h"
#include "support/FilterResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace {

using namespace testing_support;

const long double kTwoPi = kTwoPiL;

// The classic responses the prototypes are fitted to.
long double classicLowPassSquared(double inFrequency, double inQ, long double inOmega)
{
    const double w0 = dsp::kTwoPi * inFrequency;
    const std::array<double, 6> set{0., 0., w0 * w0, 1., w0 / inQ, w0 * w0};
    return analogMagnitudeSquared(set.data(), 2, inOmega);
}

long double classicHighPassSquared(double inFrequency, double inQ, long double inOmega)
{
    const double w0 = dsp::kTwoPi * inFrequency;
    const std::array<double, 6> set{1., 0., 0., 1., w0 / inQ, w0 * w0};
    return analogMagnitudeSquared(set.data(), 2, inOmega);
}

// T(ω)² = (L + (1 − L)·|H(jω)|)².
long double flooredTargetSquared(long double inClassicSquared, double inFloor)
{
    const long double level = inFloor + (1 - inFloor) * std::sqrt(inClassicSquared);
    return level * level;
}

dsp::SecondOrderAnalogCoefficients lowPassPrototype(const dsp::SecondOrderPassParams& inParams)
{
    DesignReports reports;
    dsp::SecondOrderAnalogCoefficients prototype;
    dsp::analogFlooredLowPass(inParams, prototype);
    EXPECT_EQ(reports.count(), 0u) << reports.dump();
    return prototype;
}

dsp::SecondOrderAnalogCoefficients highPassPrototype(const dsp::SecondOrderPassParams& inParams)
{
    DesignReports reports;
    dsp::SecondOrderAnalogCoefficients prototype;
    dsp::analogFlooredHighPass(inParams, prototype);
    EXPECT_EQ(reports.count(), 0u) << reports.dump();
    return prototype;
}

long double at(const dsp::SecondOrderAnalogCoefficients& inSet, long double inOmega)
{
    return analogMagnitudeSquared(inSet.data(), 2, inOmega);
}

TEST(FlooredLowPass, ClassicLowPassIsRebuiltThroughThreePoints)
{
    const dsp::SecondOrderAnalogCoefficients p = lowPassPrototype({1000., 0.707, 0., 0.});
    EXPECT_EQ(p[0], 0.);   // L: nothing at infinite frequency
    EXPECT_EQ(p[2], p[5]); // unit DC gain
    for (double f : {500., 1000., 100000.})
        EXPECT_LT(relativeDifference(at(p, kTwoPi * f), classicLowPassSquared(1000., 0.707, kTwoPi * f)), 1e-12)
            << f << " Hz";
}

TEST(FlooredLowPass, FloorIsFittedAtThreePoints)
{
    const double f = 2000., Q = 0.5, L = 0.1;
    const dsp::SecondOrderAnalogCoefficients p = lowPassPrototype({f, Q, L, 0.});
    EXPECT_EQ(p[0], L);
    EXPECT_EQ(p[2], p[5]);
    const double w0 = dsp::kTwoPi * f;
    for (double omega : {w0 / (L + 0.01), w0, 0.5 * w0})
        EXPECT_LT(relativeDifference(at(p, omega), flooredTargetSquared(classicLowPassSquared(f, Q, omega), L)), 1e-12)
            << omega << " rad/s";
}

// Q >= 1.1 gives the peak fit all the weight: the classic peak, raised to 1 − L, is a
// stationary point, and the magnitude crosses 1 where the classic response does. (At
// 22 Hz a weight of 1 + 2⁻⁵² would leave β² at −2⁻⁵² times the three-point value.)
TEST(FlooredLowPass, ResonanceIsMatchedAsAPeak)
{
    for (const auto& [f, L] : {std::pair{1000., 0.}, std::pair{1000., 0.05}, std::pair{22., 0.}}) {
        const double Q = 2.;
        const dsp::SecondOrderAnalogCoefficients p = lowPassPrototype({f, Q, L, 0.});
        const double w0 = dsp::kTwoPi * f;
        const double peak = w0 * std::sqrt(1. - 1. / (2. * Q * Q));
        const double crossing = w0 * std::sqrt(2. - 1. / (Q * Q));
        const long double peakSquared = std::pow(classicLowPassSquared(f, Q, peak), 1.L - L);
        EXPECT_LT(relativeDifference(at(p, peak), peakSquared), 1e-12) << L;
        EXPECT_LT(std::fabs(stationaryPointOffset([&](double inOmega) { return at(p, inOmega); }, peak)), 1e-7) << L;
        EXPECT_NEAR(static_cast<double>(at(p, crossing)), 1., 1e-12) << L;
    }
}

TEST(FlooredLowPass, FloorOfOneWithinRoundingIsFlat)
{
    const dsp::SecondOrderAnalogCoefficients p = lowPassPrototype({1000., 0.707, 0.999999999995, 0.});
    EXPECT_EQ(p[0], p[3]);
    EXPECT_EQ(p[1], p[4]);
    EXPECT_EQ(p[2], p[5]);
}

TEST(FlooredHighPass, ClassicHighPassHasADoubleZeroAtDc)
{
    const dsp::SecondOrderAnalogCoefficients p = highPassPrototype({190., 0.707, 0., 0.});
    const double w0 = dsp::kTwoPi * 190.;
    EXPECT_EQ(p[2], 0.);
    EXPECT_LT(p[1], 1e-6 * w0); // n1 vanishes up to rounding
    EXPECT_EQ(p[0], p[3]);      // gain 1 at infinite frequency
    for (double omega : {2. * w0, w0, 0.001 * w0})
        EXPECT_LT(relativeDifference(at(p, omega), classicHighPassSquared(190., 0.707, omega)), 1e-10)
            << omega << " rad/s";
}

TEST(FlooredHighPass, FloorIsFittedAtThreePoints)
{
    const double f = 300., Q = 0.6, L = 0.05;
    const dsp::SecondOrderAnalogCoefficients p = highPassPrototype({f, Q, L, 0.});
    EXPECT_DOUBLE_EQ(p[2] / p[5], L); // level at DC
    const double w0 = dsp::kTwoPi * f;
    for (double omega : {2. * w0, w0, (L + 0.001) * w0})
        EXPECT_LT(relativeDifference(at(p, omega), flooredTargetSquared(classicHighPassSquared(f, Q, omega), L)), 1e-12)
            << omega << " rad/s";
}

TEST(FlooredHighPass, ResonanceIsMatchedAsAPeak)
{
    for (const auto& [f, Q] : {std::pair{190., 3.}, std::pair{23., 2.}}) {
        const double L = 0.;
        const dsp::SecondOrderAnalogCoefficients p = highPassPrototype({f, Q, L, 0.});
        const double w0 = dsp::kTwoPi * f;
        const double denominator = 2. - 1. / (Q * Q);
        const double peak = w0 * std::sqrt(2. / denominator);
        const double crossing = w0 * std::sqrt(1. / denominator);
        EXPECT_LT(relativeDifference(at(p, peak), 4. * Q * Q * Q * Q / (4. * Q * Q - 1.)), 1e-12);
        EXPECT_LT(std::fabs(stationaryPointOffset([&](double inOmega) { return at(p, inOmega); }, peak)), 1e-7);
        EXPECT_NEAR(static_cast<double>(at(p, crossing)), 1., 1e-12);
    }
}

TEST(FlooredHighPass, FloorNearOneAtAHighCornerSkipsTheFitting)
{
    const double L = 0.9999995, w0 = dsp::kTwoPi * 30000.;
    const dsp::SecondOrderAnalogCoefficients p = highPassPrototype({30000., 0.707, L, 0.});
    EXPECT_EQ(p, (dsp::SecondOrderAnalogCoefficients{1., w0, L * (w0 * w0), 1., w0, w0 * w0}));
}

TEST(FlooredPrototypes, OutputGainScalesTheNumerator)
{
    const double gain = dsp::dbToGain(-7.);
    const dsp::SecondOrderAnalogCoefficients plain = lowPassPrototype({500., 0.9, 0.2, 0.});
    const dsp::SecondOrderAnalogCoefficients scaled = lowPassPrototype({500., 0.9, 0.2, -7.});
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(scaled[i], plain[i] * gain);
    for (int i = 3; i < 6; ++i)
        EXPECT_EQ(scaled[i], plain[i]);
}

TEST(ClassicFallbacks, AreTheTextbookFilters)
{
    const double w0 = dsp::kTwoPi * 1000., Q = 0.8, g = dsp::dbToGain(6.);
    dsp::SecondOrderAnalogCoefficients high, low;
    dsp::analogHighPass({1000., Q, 0.3, 6.}, high);
    dsp::analogLowPass({1000., Q, 0.3, 6.}, low);
    for (double f : {100., 1000., 5000.}) {
        EXPECT_LT(relativeDifference(at(high, kTwoPi * f), g * g * classicHighPassSquared(1000., Q, kTwoPi * f)),
                  1e-12);
        EXPECT_LT(relativeDifference(at(low, kTwoPi * f), g * g * classicLowPassSquared(1000., Q, kTwoPi * f)), 1e-12);
    }
    EXPECT_DOUBLE_EQ(high[0] / high[3], g);
    EXPECT_DOUBLE_EQ(low[2] / low[5], g);
    EXPECT_DOUBLE_EQ(high[4] / high[3], w0 / Q);
}

// The solvers throw where their conditions have no solution of the form; the prototypes
// then take the classic fallbacks above.
TEST(FlooredSolvers, ThrowWhenTheConditionsHaveNoSolution)
{
    using dsp::EquationSolutionException;
    using dsp::detail::MagnitudePoint;
    // Three points at the floor level: the determinant vanishes.
    EXPECT_THROW(dsp::detail::solveFlooredHighPassThreePoint({1., 0.25}, {2., 0.25}, {3., 0.25}, 0.5),
                 EquationSolutionException);
    // A peak at the floor level, a peak of 1, a peak between the floor and 1.
    EXPECT_THROW(dsp::detail::solveFlooredHighPassPeak(1., 0.25, 0.5, 0.5), EquationSolutionException);
    EXPECT_THROW(dsp::detail::solveFlooredHighPassPeak(1., 1., 0.5, 0.2), EquationSolutionException);
    EXPECT_THROW(dsp::detail::solveFlooredLowPassPeak(1., 0.5, 2., 0.), EquationSolutionException);
    EXPECT_NO_THROW(dsp::detail::solveFlooredLowPassThreePoint({1., 0.25}, {2., 0.25}, {3., 0.25}, 0.5));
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

enum class Pass { kLowPass, kHighPass };

struct PrototypeSweep {
    size_t reports = 0;
    std::string firstReport;
    WorstError unusable; // 1 for a set with a non-finite value or the classic fallback's scaling
    WorstError atPoints; // relative, squared magnitude against the target, over its tolerance
    WorstError stationary;
};

// Every prototype of the sweep, checked where it is fitted: the three points below Q 0.708
// (low-pass) or 0.717 (high-pass), where it is made of the three-point fit alone; the peak
// and the crossing of unity from Q 1.1, where it is made of the peak fit alone. Between the
// two it is a blend of both and meets neither's conditions. Below Q 0.5 (real poles) a band
// of small floors has no three-point fit of the floored form, and the fit keeps |W⁴|: those
// sets are checked for a report, values and scaling only.
PrototypeSweep sweepPrototypes(Pass inPass)
{
    PrototypeSweep out;
    const bool lowPass = inPass == Pass::kLowPass;
    for (double f : {20., 190., 1000., 5000., 16000.})
        for (double Q : {0.3, 0.5, 0.6, 0.7, 0.707, 1.1, 2., 5.})
            for (double L : sweptFloors()) {
                const auto describe = [&] {
                    std::ostringstream text;
                    text.precision(17);
                    text << (lowPass ? "low-pass " : "high-pass ") << f << " Hz, Q " << Q << ", floor " << L;
                    return text.str();
                };
                DesignReports reports;
                dsp::SecondOrderAnalogCoefficients p;
                if (lowPass)
                    dsp::analogFlooredLowPass({f, Q, L, 0.}, p);
                else
                    dsp::analogFlooredHighPass({f, Q, L, 0.}, p);
                if (reports.count() > 0 && out.reports++ == 0)
                    out.firstReport = describe() + ":\n" + reports.dump();
                bool finite = true;
                for (double value : p)
                    finite = finite && std::isfinite(value);
                if (!finite || p[3] != 1.) {
                    out.unusable.update(1., describe);
                    continue;
                }

                const double w0 = dsp::kTwoPi * f;
                const auto target = [&](long double inOmega) {
                    return flooredTargetSquared(
                        lowPass ? classicLowPassSquared(f, Q, inOmega) : classicHighPassSquared(f, Q, inOmega), L);
                };
                // A floor of 0 puts a point deep in the stop band (60 dB down at 0.001·ω0 in the
                // high-pass, 80 dB at 100·ω0 in the low-pass), where rounding weighs more.
                const double tolerance = L == 0. ? 1e-9 : 1e-12;
                const auto check = [&](long double inOmega, long double inTarget) {
                    out.atPoints.update(relativeDifference(at(p, inOmega), inTarget) / tolerance, [&] {
                        return describe() + " at " + std::to_string(static_cast<double>(inOmega)) + " rad/s";
                    });
                };
                if (Q < 0.5) {
                    continue;
                } else if (Q <= (lowPass ? 0.7081 : 0.7171)) {
                    const double omegaE = lowPass ? w0 / (L + 0.01) : (L + 0.001) * w0;
                    for (double omega : {omegaE, w0, lowPass ? 0.5 * w0 : 2. * w0})
                        check(omega, target(omega));
                } else {
                    const double peak =
                        lowPass ? w0 * std::sqrt(1. - 1. / (2. * Q * Q)) : w0 * std::sqrt(2. / (2. - 1. / (Q * Q)));
                    const double crossing =
                        lowPass ? w0 * std::sqrt(2. - 1. / (Q * Q)) : w0 * std::sqrt(1. / (2. - 1. / (Q * Q)));
                    const long double classicPeak =
                        lowPass ? classicLowPassSquared(f, Q, peak) : classicHighPassSquared(f, Q, peak);
                    check(peak, std::pow(classicPeak, 1.L - L));
                    check(crossing, 1.L);
                    const double offset = stationaryPointOffset([&](double inOmega) { return at(p, inOmega); }, peak);
                    out.stationary.update(std::fabs(offset), describe);
                }
            }
    return out;
}

// A floor of 0.99 (low-pass) or 0.999 (high-pass) puts the floor-dependent fitting point on
// the corner; near it the three-point forms divide two vanishing determinants. At and
// around those floors, and at every other, each prototype is a finite, fitted set without a
// report.
TEST(FlooredPrototypes, FitTheirTargetsAtEveryFloor)
{
    for (Pass pass : {Pass::kLowPass, Pass::kHighPass}) {
        const PrototypeSweep sweep = sweepPrototypes(pass);
        const char* name = pass == Pass::kLowPass ? "low-pass" : "high-pass";
        EXPECT_EQ(sweep.reports, 0u) << name << ", first: " << sweep.firstReport;
        EXPECT_EQ(sweep.unusable.error, 0.) << sweep.unusable.where;
        EXPECT_LT(sweep.atPoints.error, 1.) << sweep.atPoints.where;
        EXPECT_LT(sweep.stationary.error, 1e-7) << sweep.stationary.where;
    }
}

// Where the points meet, the three conditions become the value and the slope of the target
// at the corner: the limit of the three-point fit as the points approach each other.
TEST(FlooredPrototypes, WhereThePointsMeetTheSlopeIsFittedToo)
{
    for (const auto& [pass, meeting] : {std::pair{Pass::kLowPass, 0.99}, std::pair{Pass::kHighPass, 0.999}})
        for (double Q : {0.3, 0.6, 0.707}) {
            const bool lowPass = pass == Pass::kLowPass;
            const double L = meeting;
            const double f = 1000., w0 = dsp::kTwoPi * f;
            ASSERT_EQ(lowPass ? w0 / (L + 0.01) : (L + 0.001) * w0, w0);
            const dsp::SecondOrderAnalogCoefficients p =
                lowPass ? lowPassPrototype({f, Q, L, 0.}) : highPassPrototype({f, Q, L, 0.});
            const auto target = [&](long double inOmega) {
                return flooredTargetSquared(
                    lowPass ? classicLowPassSquared(f, Q, inOmega) : classicHighPassSquared(f, Q, inOmega), L);
            };
            // Central differences in ω over ±1e-5·ω0.
            const long double step = 1e-5L * w0;
            const long double prototypeSlope = (at(p, w0 + step) - at(p, w0 - step)) / (2 * step);
            const long double targetSlope = (target(w0 + step) - target(w0 - step)) / (2 * step);
            EXPECT_LT(relativeDifference(at(p, w0), target(w0)), 1e-12) << Q;
            EXPECT_LT(relativeDifference(prototypeSlope, targetSlope), 1e-8) << Q;
        }
}

// The solvers recover a floored set from its own magnitudes: the three-point solves from
// three points, the pair solves from two points apart or from one point with its slope.
TEST(FlooredSolvers, RecoverAFlooredSetFromItsMagnitudes)
{
    using dsp::detail::FlooredSolution;
    using dsp::detail::MagnitudePair;
    using dsp::detail::MagnitudePoint;
    const long double L = 0.3L, W2 = 1e6L, alpha2 = 1.44e6L, beta2 = 2.5e5L;
    for (Pass pass : {Pass::kLowPass, Pass::kHighPass}) {
        const bool lowPass = pass == Pass::kLowPass;
        // |P(j√x)|² = N/D with N = (n0 − n2·x)² + β²·x and D = (W² − x)² + α²·x.
        const long double n2 = lowPass ? L : 1.L, n0 = lowPass ? W2 : L * W2;
        const auto N = [&](long double x) { return (n0 - n2 * x) * (n0 - n2 * x) + beta2 * x; };
        const auto D = [&](long double x) { return (W2 - x) * (W2 - x) + alpha2 * x; };
        const auto m = [&](long double x) { return N(x) / D(x); };
        const auto derivative = [&](long double x) {
            const long double dN = -2.L * n2 * (n0 - n2 * x) + beta2, dD = -2.L * (W2 - x) + alpha2;
            return (dN * D(x) - N(x) * dD) / (D(x) * D(x));
        };
        const auto point = [&](long double x) {
            return MagnitudePoint{static_cast<double>(x), static_cast<double>(m(x))};
        };
        const long double xa = 1.21e6L, xb = 1e6L, xc = lowPass ? 0.25e6L : 4e6L;
        const MagnitudePair apart{point(xa), point(xb), static_cast<double>((m(xa) - m(xb)) / (xa - xb))};
        const MagnitudePair met{point(xb), point(xb), static_cast<double>(derivative(xb))};
        std::vector<std::pair<const char*, FlooredSolution>> solutions;
        if (lowPass) {
            solutions = {{"three points", dsp::detail::solveFlooredLowPassThreePoint(point(xa), point(xb), point(xc),
                                                                                     static_cast<double>(L))},
                         {"pair apart", dsp::detail::solveFlooredLowPassPair(apart, point(xc), static_cast<double>(L))},
                         {"pair met", dsp::detail::solveFlooredLowPassPair(met, point(xc), static_cast<double>(L))}};
        } else {
            solutions = {
                {"three points",
                 dsp::detail::solveFlooredHighPassThreePoint(point(xc), point(xb), point(xa), static_cast<double>(L))},
                {"pair apart", dsp::detail::solveFlooredHighPassPair(apart, point(xc), static_cast<double>(L))},
                {"pair met", dsp::detail::solveFlooredHighPassPair(met, point(xc), static_cast<double>(L))}};
        }
        for (const auto& [name, solution] : solutions) {
            EXPECT_LT(relativeDifference(solution.W2, W2), 1e-12) << name;
            EXPECT_LT(relativeDifference(solution.alpha2, alpha2), 1e-11) << name;
            EXPECT_LT(relativeDifference(solution.beta2, beta2), 1e-11) << name;
        }
    }
}

} // namespace
