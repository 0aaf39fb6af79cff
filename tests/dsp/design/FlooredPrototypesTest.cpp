#include "dsp/design/FlooredPrototypes.h"
#include "dsp/GainConversions.h"
#include "dsp/design/DesignReports.h"
#include "dsp/design/EquationSolutionException.h"
#include "support/FilterResponse.h"

#include <gtest/gtest.h>

#include <cmath>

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

} // namespace
