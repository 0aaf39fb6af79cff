/*
 * Checks the root finders for first- and second-order polynomials and the complex square root and
 * division that go with them. Coefficients are passed from the highest power down. The cases
 * concentrate on where plain formulas break: vanishing leading coefficients, cancellation between
 * roots of very different size, and intermediate overflow or underflow.
 */
#include "dsp/design/Roots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using dsp::Complex;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The sign matters: a root at −∞ has no positive real part, yet its modulus is infinite.
const Complex kAtInfinity{-kInfinity, 0.};

// The root solves c0·x + c1 = 0, so (2, 1) gives −0.5. 1e-310 is below the smallest normal double,
// about 2.2e-308, and is treated like zero instead of being divided by.
TEST(FirstOrderRoot, IsMinusC1OverC0OrAtInfinity)
{
    EXPECT_EQ(dsp::firstOrderRoot(2., 1.), Complex(-0.5, 0.));
    EXPECT_EQ(dsp::firstOrderRoot(0., 1.), kAtInfinity);
    EXPECT_EQ(dsp::firstOrderRoot(1e-310, 1.), kAtInfinity); // counts as zero
}

TEST(QuadraticRoots, ComplexPairOfXSquaredPlusOne)
{
    const auto roots = dsp::quadraticRoots(1., 0., 1.);
    const double tolerance = 1e-15; // rounding of cos(π/2) in the polar square root
    EXPECT_NEAR(roots[0].real(), 0., tolerance);
    EXPECT_NEAR(roots[1].real(), 0., tolerance);
    EXPECT_NEAR(std::fabs(roots[0].imag()), 1., tolerance);
    EXPECT_NEAR(roots[0].imag(), -roots[1].imag(), tolerance);
}

TEST(QuadraticRoots, RealRootsFromTheStableForm)
{
    // p = −3: r1 = −(p − √(p² − 4q))/2 = 2, r2 = q/r1 = 1, both exact.
    const auto roots = dsp::quadraticRoots(1., -3., 2.);
    EXPECT_EQ(roots[0], Complex(2., 0.));
    EXPECT_EQ(roots[1], Complex(1., 0.));
}

// The larger root comes first and the small one follows from the product of the roots, which is 1.
// Dividing by the expected value makes the tolerance relative for both.
TEST(QuadraticRoots, SmallRootKeepsItsPrecisionBesideALargeOne)
{
    // x² + 1e8·x + 1: the textbook formula loses the small root −1e-8 to cancellation.
    const auto roots = dsp::quadraticRoots(1., 1e8, 1.);
    EXPECT_NEAR(roots[0].real() / -1e8, 1., 1e-15);
    EXPECT_NEAR(roots[1].real() / -1e-8, 1., 1e-15);
}

// 2x − 1 keeps its finite root in the first slot and puts the infinity second; a bare constant has
// no finite root, so both slots are infinite.
TEST(QuadraticRoots, VanishingLeadingCoefficientDropsRootsToInfinity)
{
    auto roots = dsp::quadraticRoots(0., 2., -1.);
    EXPECT_EQ(roots[0], Complex(0.5, 0.));
    EXPECT_EQ(roots[1], kAtInfinity);
    roots = dsp::quadraticRoots(0., 0., 1.);
    EXPECT_EQ(roots[0], kAtInfinity);
    EXPECT_EQ(roots[1], kAtInfinity);
}

// Squaring 3e300 directly would overflow, so the coefficients have to be normalised before the
// discriminant is formed.
TEST(QuadraticRoots, ScaledCoefficientsGiveTheSameRoots)
{
    // 1e300·(x² − 3x + 2): no overflow on the way.
    const auto roots = dsp::quadraticRoots(1e300, -3e300, 2e300);
    EXPECT_DOUBLE_EQ(roots[0].real(), 2.);
    EXPECT_DOUBLE_EQ(roots[1].real(), 1.);
}

// (2 + i)² = 3 + 4i, and the root of −4 is 2i. In the divisions, 1/(1 + i) = 0.5 − 0.5i and 1/i =
// −i, which fixes the sign of the imaginary part.
TEST(ComplexArithmetic, SquareRootAndScaledDivision)
{
    const Complex root = dsp::detail::complexSqrt({3., 4.});
    EXPECT_NEAR(root.real(), 2., 1e-15);
    EXPECT_NEAR(root.imag(), 1., 1e-15);
    EXPECT_NEAR(dsp::detail::complexSqrt({-4., 0.}).imag(), 2., 1e-15);

    // Without scaling, |d|² of these would overflow or underflow.
    const Complex big = dsp::detail::complexDivide({1e300, 1e300}, {1e300, 1e300});
    EXPECT_DOUBLE_EQ(big.real(), 1.);
    EXPECT_EQ(big.imag(), 0.);
    const Complex small = dsp::detail::complexDivide({1e-300, 0.}, {1e-300, 1e-300});
    EXPECT_DOUBLE_EQ(small.real(), 0.5);
    EXPECT_DOUBLE_EQ(small.imag(), -0.5);
    EXPECT_EQ(dsp::detail::complexDivide({1., 0.}, {0., 1.}), Complex(0., -1.));
}

} // namespace
