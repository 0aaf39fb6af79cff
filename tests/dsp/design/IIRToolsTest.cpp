/*
 * Checks the conversions between filter coefficients and zeros, poles and gain, the stability and
 * minimum-phase verdicts built on the roots, and the reflection of outside roots into the unit
 * circle. Digital sets are laid out numerator first: b0, b1, a0, a1 for first order and b0, b1,
 * b2, a0, a1, a2 for second. Most tests start from roots chosen by hand, expand them into
 * coefficients, and ask the tools to find the roots again or to judge them. The misuse tests
 * create a DesignReports object before calling the tools, then read what it gathered.
 */
#include "dsp/design/IIRTools.h"
#include "dsp/design/DesignReports.h"
#include "support/FilterResponse.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace testing_support;
using dsp::Complex;
using Tools1 = dsp::DigitalIIRTools<1>;
using Tools2 = dsp::DigitalIIRTools<2>;

// b(z⁻¹) = gain·(1 − z0·z⁻¹)(1 − z1·z⁻¹), a(z⁻¹) = (1 − p0·z⁻¹)(1 − p1·z⁻¹), real roots.
dsp::SecondOrderCoefficients fromRealRoots(double inZ0, double inZ1, double inP0, double inP1, double inGain)
{
    // With a0 fixed at 1, b0 is the gain itself. Roots 2 and 0.25 over 0.2 and 0.3 at gain 1
    // expand to {1, -2.25, 0.5, 1, -0.5, 0.06}.
    return {inGain, -inGain * (inZ0 + inZ1), inGain * inZ0 * inZ1, 1., -(inP0 + inP1), inP0 * inP1};
}

TEST(DigitalIIRTools1, ZeroOnTheCirclePassesAndPoleAtInfinityFails)
{
    const dsp::FirstOrderCoefficients set{1., -1., 1., -0.5}; // zero at 1, pole at 0.5
    const auto roots = Tools1::toZerosPolesGain(set);
    EXPECT_EQ(roots.zeros[0], Complex(1., 0.));
    EXPECT_EQ(roots.poles[0], Complex(0.5, 0.));
    EXPECT_TRUE(Tools1::isMinimumPhase(set));
    EXPECT_TRUE(Tools1::isStable(set));

    // The infinite root has a modulus above 1, so a vanishing a0 must read as unstable, not as a
    // missing pole.
    const dsp::FirstOrderCoefficients noA0{1., 0., 0., 1.}; // a0 = 0: the pole is at infinity
    EXPECT_FALSE(Tools1::isStable(noA0));
    EXPECT_FALSE(Tools1::isStable({1., 0., 1., -1.5}));
    // The zero is at −b1/b0 = −2, outside the circle; the pole at 0 has no say in this verdict.
    EXPECT_FALSE(Tools1::isMinimumPhase({1., 2., 1., 0.}));
}

TEST(DigitalIIRTools, GainIsTheRatioOfTheLeadingSurvivingCoefficients)
{
    EXPECT_EQ(Tools2::toZerosPolesGain({3., 1., 1., 2., 1., 1.}).gain, 1.5);
    // b0 counts as zero: the numerator drops to first order and b1 leads.
    const auto roots = Tools2::toZerosPolesGain({0., 4., 2., 2., 1., 0.});
    // 4·z⁻¹ + 2·z⁻² over a0 = 2 gives 4/2. The one finite zero is −2/4 = −0.5, and the lost one
    // still fills its slot as an infinity.
    EXPECT_EQ(roots.gain, 2.);
    EXPECT_EQ(roots.zeros[0], Complex(-0.5, 0.));
    EXPECT_TRUE(std::isinf(roots.zeros[1].real()));
    // The same rule in the denominator: a0 is zero, so a1 leads and the gain is 3/0.5.
    EXPECT_EQ(Tools1::toZerosPolesGain({0., 3., 0.5, 0.}).gain, 6.);
}

TEST(DigitalIIRTools, AllZeroDenominatorIsReported)
{
    // The call below gets no reference to this object, so it has to exist before the call whose
    // report it counts.
    DesignReports reports;
    const auto roots = Tools1::toZerosPolesGain({1., 0., 0., 0.});
    EXPECT_TRUE(std::isinf(roots.gain));
    EXPECT_EQ(reports.count(), 1u);
}

TEST(DigitalIIRTools2, ZeroJustOutsideTheCircleIsAlmostMinimumPhase)
{
    // A zero 4e-8 outside the circle fails the strict check but passes with a tolerance of 1e-7,
    // while one 1e-7 outside already fails both. The second zero sits on the circle, so the
    // verdict rests on the first one.
    const dsp::SecondOrderCoefficients set = fromRealRoots(1.00000004, 1., 0.5, 0., 1.);
    EXPECT_FALSE(Tools2::isMinimumPhase(set));
    EXPECT_TRUE(Tools2::isAlmostMinimumPhase(set, 1.e-7));
    EXPECT_FALSE(Tools2::isAlmostMinimumPhase(fromRealRoots(1.0000001, 1., 0.5, 0., 1.), 1.e-7));
    EXPECT_TRUE(Tools2::isStable(set));
    EXPECT_FALSE(Tools2::isStable(fromRealRoots(0., 0., 0.5, 1.01, 1.)));
}

TEST(DigitalIIRTools2, ComplexRootsOnAndOffTheCircle)
{
    // Poles at 0.9·e^(±i·0.3), zeros at e^(±i·1.2) (on the circle).
    const double r = 0.9, theta = 0.3, phi = 1.2;
    // A pair r·e^(±iθ) expands to 1 − 2r·cos θ·z⁻¹ + r²·z⁻²; the zeros have r = 1, hence b2 = 1.
    const dsp::SecondOrderCoefficients set{1., -2. * std::cos(phi), 1., 1., -2. * r * std::cos(theta), r * r};
    EXPECT_TRUE(Tools2::isStable(set));
    // Rounding can put the computed modulus of a zero on the circle slightly above 1, so the check
    // with a tolerance is the one to use here.
    EXPECT_TRUE(Tools2::isAlmostMinimumPhase(set, 1.e-7));
    const auto roots = Tools2::toZerosPolesGain(set);
    EXPECT_NEAR(std::abs(roots.poles[0]), r, 1e-15);
    // The absolute value accepts either member of the conjugate pair in the first slot.
    EXPECT_NEAR(std::fabs(std::arg(roots.poles[0])), theta, 1e-14);
}

TEST(DigitalIIRTools2, FromZerosPolesGainRebuildsTheCoefficients)
{
    // The zeros have sum 0.6 and product 0.09 + 0.16 = 0.25, the poles sum −0.25 and product
    // −0.125. Coefficients are minus the sum and the product; the gain of 2 multiplies the
    // numerator only.
    const Tools2::Roots zeros{Complex(0.3, 0.4), Complex(0.3, -0.4)};
    const Tools2::Roots poles{Complex(-0.5, 0.), Complex(0.25, 0.)};
    const dsp::SecondOrderCoefficients set = Tools2::fromZerosPolesGain(zeros, poles, 2.);
    EXPECT_DOUBLE_EQ(set[0], 2.);
    EXPECT_DOUBLE_EQ(set[1], -2. * 0.6);
    EXPECT_DOUBLE_EQ(set[2], 2. * 0.25);
    EXPECT_EQ(set[3], 1.);
    EXPECT_DOUBLE_EQ(set[4], 0.25);
    EXPECT_DOUBLE_EQ(set[5], -0.125);
}

TEST(DigitalIIRTools2, RootsThatAreNeitherRealNorConjugateAreReported)
{
    DesignReports reports;
    // The same complex root twice is not a conjugate pair, and its polynomial would have complex
    // coefficients. Each call below pairs it with a valid real set, so exactly one of the two
    // conditions fails per call.
    const Tools2::Roots unpaired{Complex(0.3, 0.4), Complex(0.3, 0.4)};
    const Tools2::Roots real{Complex(0.1, 0.), Complex(0.2, 0.)};
    Tools2::fromZerosPolesGain(unpaired, real, 1.);
    Tools2::fromZerosPolesGain(real, unpaired, 1.);
    // The expected strings are the source text of the failed conditions, so renaming a parameter
    // or helper in the tools changes them.
    EXPECT_EQ(reports.conditions(), (std::vector<std::string>{"detail::conjugateOrReal(inZeros[0], inZeros[1])",
                                                              "detail::conjugateOrReal(inPoles[0], inPoles[1])"}));
}

// A set with at least one root outside the circle. The name becomes part of the test name, so it
// must be unique and hold only letters, digits and underscores.
struct ReflectionCase {
    const char* name;
    dsp::SecondOrderCoefficients set;
};

class ReflectIntoUnitCircle : public ::testing::TestWithParam<ReflectionCase> {};

TEST_P(ReflectIntoUnitCircle, KeepsTheMagnitudeAndBringsEveryRootInside)
{
    const double fs = 48000.;
    // The reflection works in place; this copy keeps the parameter's original set available for
    // the magnitude comparison.
    dsp::SecondOrderCoefficients reflected = GetParam().set;
    Tools2::reflectIntoUnitCircle(reflected);
    EXPECT_TRUE(Tools2::isStable(reflected));
    EXPECT_TRUE(Tools2::isMinimumPhase(reflected));
    EXPECT_EQ(reflected[3], 1.);
    // From DC to Nyquist at 48 kHz. Only the magnitude is compared, since reflecting a root
    // changes the phase.
    for (double f : {0., 100., 3000., 12000., 24000.})
        EXPECT_LT(relativeDifference(digitalMagnitudeSquared(reflected, f, fs),
                                     digitalMagnitudeSquared(GetParam().set, f, fs)),
                  1e-13)
            << f << " Hz";
}

INSTANTIATE_TEST_SUITE_P(DigitalIIRTools2, ReflectIntoUnitCircle,
                         ::testing::Values(ReflectionCase{"RealZeroAtTwo", fromRealRoots(2., 0.25, 0.2, 0.3, 1.)},
                                           ReflectionCase{"RealPoleOutside", fromRealRoots(0.5, -0.5, 1.25, 0.1, 0.7)},
                                           ReflectionCase{"ComplexZerosAndPolesOutside",
                                                          {1., -2. * 1.5 * std::cos(0.7), 2.25, 1.,
                                                           -2. * 1.1 * std::cos(2.), 1.21}}),
                         [](const auto& inInfo) { return std::string(inInfo.param.name); });

// On the unit circle |1 − 2·z⁻¹| equals 2·|1 − 0.5·z⁻¹|, so moving the zero from 2 to 1/2 must
// double the gain. At DC both sides are 1.
TEST(DigitalIIRTools2, ReflectionOfAZeroAtTwoDoublesTheGain)
{
    dsp::SecondOrderCoefficients set = fromRealRoots(2., 0.25, 0.2, 0.3, 1.);
    Tools2::reflectIntoUnitCircle(set);
    const auto roots = Tools2::toZerosPolesGain(set);
    EXPECT_DOUBLE_EQ(roots.gain, 2.);
    EXPECT_DOUBLE_EQ(std::max(roots.zeros[0].real(), roots.zeros[1].real()), 0.5);
    EXPECT_DOUBLE_EQ(std::min(roots.zeros[0].real(), roots.zeros[1].real()), 0.25);
}

// Both zeros sit exactly on the circle, which counts as passing. The comparison is exact:
// rebuilding the coefficients from computed roots could alter their last bits.
TEST(DigitalIIRTools2, ReflectionLeavesAPassingSetUntouched)
{
    const dsp::SecondOrderCoefficients original = fromRealRoots(1., 1., 0.2, -0.3, 0.8);
    dsp::SecondOrderCoefficients set = original;
    Tools2::reflectIntoUnitCircle(set);
    EXPECT_EQ(set, original);
}

// Sets run from the s² coefficient down, numerator first, so the last three values are d2, d1, d0.
// The failing ones are s² − s + 1, with roots at 0.5 ± 0.87i, and s² − 1, where the root at +1
// outweighs the one at −1. Unlike the digital case, a root at infinity is accepted, because it is
// placed on the negative side.
TEST(AnalogIIRTools2, StableWhenNoRootHasAPositiveRealPart)
{
    EXPECT_TRUE(dsp::AnalogIIRTools<2>::isStable({0., 0., 1., 1., 1., 1.}));
    EXPECT_TRUE(dsp::AnalogIIRTools<2>::isStable({0., 0., 1., 1., 0., 1.})); // on the axis
    EXPECT_TRUE(dsp::AnalogIIRTools<2>::isStable({0., 0., 1., 0., 1., 1.})); // d2 = 0: root at −∞
    EXPECT_FALSE(dsp::AnalogIIRTools<2>::isStable({0., 0., 1., 1., -1., 1.}));
    EXPECT_FALSE(dsp::AnalogIIRTools<2>::isStable({0., 0., 1., 1., 0., -1.}));
}

} // namespace
