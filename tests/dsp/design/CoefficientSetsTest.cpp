/*
 * Tests the arithmetic that filter designs are built on: the range check on coefficients, the
 * tolerant comparison, prewarping, the bilinear transform and numerator scaling. Coefficient
 * arrays hold the numerator first and the denominator after it, analog ones from the highest power
 * of s down, digital ones from z⁰ on. Prewarping and the transform share the constant 2·fs, so the
 * response test has to use one sample rate for both.
 */
#include "dsp/design/CoefficientSets.h"
#include "dsp/design/Bilinear.h"
#include "support/FilterResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace testing_support;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(CheckBuffer, AcceptsFiniteValuesUpTo1e30)
{
    const double values[] = {1e30, -1e30, 0., -0., 5e-324};
    EXPECT_TRUE(dsp::checkBuffer(values, 5));
}

TEST(CheckBuffer, RejectsLargeInfiniteAndNaNValues)
{
    for (double bad : {1.0000001e30, -1.0000001e30, kInfinity, -kInfinity, std::nan("")}) {
        const std::array<double, 3> values{0., bad, 1.};
        EXPECT_FALSE(dsp::checkBuffer(values, 3)) << bad;
        // Only the first inCount values are looked at.
        EXPECT_TRUE(dsp::checkBuffer(values, 1)) << bad;
    }
}

TEST(AlmostEqual, WithinTwoUlpsOrBelowTheSmallestNormal)
{
    const double one = 1.;
    const double oneUlp = std::nextafter(one, 2.);
    EXPECT_TRUE(dsp::detail::almostEqual(one, oneUlp, 2));
    EXPECT_FALSE(dsp::detail::almostEqual(one, one + 5 * (oneUlp - one), 2));
    // Near zero the magnitude decides, not the ulp distance: 1e-310 lies below the smallest normal
    // double, about 2.2e-308, while 1e-300 lies far above it.
    EXPECT_TRUE(dsp::detail::almostEqual(1e-310, 0., 2));
    EXPECT_FALSE(dsp::detail::almostEqual(1e-300, 0., 2));
    EXPECT_TRUE(dsp::detail::countsAsZero(-2e-308));
    EXPECT_FALSE(dsp::detail::countsAsZero(3e-308));
}

TEST(Prewarp, MapsTheQuarterSampleRateOntoTwiceTheSampleRate)
{
    const double fs = 48000.;
    EXPECT_NEAR(dsp::prewarp(dsp::kTwoPi * fs / 4., fs), 2. * fs, 1e-9); // rad/s
    // 2·fs·tan(ω/(2·fs)) exceeds ω by about ω³/(12·fs²), here 3.6e-11 rad/s, which is well inside
    // the tolerance.
    EXPECT_NEAR(dsp::prewarp(1., fs), 1., 1e-9);                         // rad/s: no warping near DC
}

TEST(Bilinear, FirstOrderLowPassHasTheTextbookCoefficients)
{
    const double omega = 2000., K = 96000.;
    // Putting s = K·(1 − z⁻¹)/(1 + z⁻¹) into ω/(s + ω) gives ω·(1 + z⁻¹) over (K + ω) + (ω −
    // K)·z⁻¹. Dividing by K + ω makes d[2] exactly 1; here d[0] = 2000/98000 ≈ 0.0204 and d[3] ≈
    // −0.959.
    const dsp::FirstOrderCoefficients d = dsp::bilinearFirstOrder({0., omega, 1., omega}, K);
    EXPECT_DOUBLE_EQ(d[0], omega / (K + omega));
    EXPECT_DOUBLE_EQ(d[1], omega / (K + omega));
    EXPECT_EQ(d[2], 1.);
    EXPECT_DOUBLE_EQ(d[3], (omega - K) / (K + omega));
}

// The transform maps the analog response at prewarp(ω) onto the digital response at ω.
TEST(Bilinear, DigitalResponseIsTheAnalogResponseAtThePrewarpedFrequency)
{
    const double fs = 44100.;
    const dsp::FirstOrderAnalogCoefficients analog1{0.3, 2500., 1., 9000.};
    const dsp::SecondOrderAnalogCoefficients analog2{0.2, 1500., 4e8, 1., 3000., 9e8};
    const dsp::FirstOrderCoefficients digital1 = dsp::bilinearFirstOrder(analog1, 2. * fs);
    const dsp::SecondOrderCoefficients digital2 = dsp::bilinearSecondOrder(analog2, 2. * fs);
    EXPECT_EQ(digital2[3], 1.);
    for (double f : {20., 1000., 5000., 15000., 21000.}) {
        // Near Nyquist the shift is large: 21000 Hz is read on the analog side at about 1.18e6
        // rad/s, nearly nine times 2π·f.
        const double warped = dsp::prewarp(dsp::kTwoPi * f, fs);
        EXPECT_LT(relativeDifference(digitalMagnitudeSquared(digital1, f, fs),
                                     analogMagnitudeSquared(analog1.data(), 1, warped)),
                  1e-12)
            << f << " Hz";
        EXPECT_LT(relativeDifference(digitalMagnitudeSquared(digital2, f, fs),
                                     analogMagnitudeSquared(analog2.data(), 2, warped)),
                  1e-12)
            << f << " Hz";
    }
}

TEST(ScaleNumerator, ScalesOnlyTheNumerator)
{
    dsp::SecondOrderCoefficients set{1., 2., 3., 1., 0.5, 0.25};
    dsp::scaleNumerator(set, 2.);
    EXPECT_EQ(set, (dsp::SecondOrderCoefficients{2., 4., 6., 1., 0.5, 0.25}));
}

} // namespace
