/*
 * Finds the roots of real first- and second-order polynomials, with complex square root and
 * division written out so that infinite, zero and NaN operands give defined results.
 * quadraticRoots takes the square root of the discriminant through complexSqrt, forms the larger
 * root from it, and obtains the other through complexDivide. A polynomial whose leading
 * coefficient counts as zero is passed to firstOrderRoot, and the lost root is reported at
 * infinity.
 */
#include "dsp/design/Roots.h"

#include "dsp/design/CoefficientSets.h"

#include <cmath>
#include <limits>

namespace dsp {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

const Complex kRootAtInfinity{-kInfinity, 0.};

// ρ·e^(iθ), with the parts that come out NaN from 0 × ∞ taken as 0.
Complex polar(double inRho, double inTheta)
{
    if (std::isnan(inRho) || std::signbit(inRho))
        return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    if (std::isnan(inTheta))
        return std::isinf(inRho) ? Complex(inRho, inTheta) : Complex(inTheta, inTheta);
    if (std::isinf(inTheta))
        return std::isinf(inRho)
                   ? Complex(inRho, std::numeric_limits<double>::quiet_NaN())
                   : Complex(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN());
    double x = inRho * std::cos(inTheta);
    // An infinite radius at angle 0 gives ∞ × sin 0, which is NaN; taking it as 0 keeps the result
    // on the real axis.
    if (std::isnan(x))
        x = 0.;
    double y = inRho * std::sin(inTheta);
    if (std::isnan(y))
        y = 0.;
    return {x, y};
}

} // namespace

namespace detail {

Complex complexSqrt(Complex inZ)
{
    const double re = inZ.real(), im = inZ.imag();
    if (std::isinf(im))
        return {kInfinity, im};
    if (std::isinf(re)) {
        if (re > 0.)
            return {re, std::isnan(im) ? im : std::copysign(0., im)};
        return {std::isnan(im) ? std::fabs(im) : 0., std::copysign(re, im)};
    }
    // Halving an angle from [−π, π] leaves it within [−π/2, π/2], hence the principal root. For −4
    // the angle is π and the result is 2i, with a real part of about 1e-16 left by rounding
    // cos(π/2).
    return polar(std::sqrt(std::hypot(re, im)), std::atan2(im, re) / 2.);
}

Complex complexDivide(Complex inNumerator, Complex inDenominator)
{
    const double a = inNumerator.real(), b = inNumerator.imag();
    double c = inDenominator.real(), d = inDenominator.imag();
    int scale = 0;
    // The exponent of the larger divisor part; a zero, infinite or NaN divisor gives no finite
    // exponent and stays unscaled. For 25/(3 + 4i) the scale is 2: the divisor becomes 0.75 + i,
    // its squared modulus 1.5625, and 12 − 16i scaled back by 4 gives 3 − 4i.
    const double logb = std::logb(std::fmax(std::fabs(c), std::fabs(d)));
    if (std::isfinite(logb)) {
        scale = static_cast<int>(logb);
        c = std::scalbn(c, -scale);
        d = std::scalbn(d, -scale);
    }
    const double denominator = c * c + d * d;
    double x = std::scalbn((a * c + b * d) / denominator, -scale);
    double y = std::scalbn((b * c - a * d) / denominator, -scale);
    // Recover the infinities and zeros that the plain formula turns into NaN.
    if (std::isnan(x) && std::isnan(y)) {
        // The three cases are a zero divisor, an infinite numerator over a finite divisor, and a
        // finite numerator over an infinite divisor; they give infinities, infinities and signed
        // zeros.
        if (denominator == 0. && (!std::isnan(a) || !std::isnan(b))) {
            x = std::copysign(kInfinity, c) * a;
            y = std::copysign(kInfinity, c) * b;
        } else if ((std::isinf(a) || std::isinf(b)) && std::isfinite(c) && std::isfinite(d)) {
            const double ai = std::copysign(std::isinf(a) ? 1. : 0., a);
            const double bi = std::copysign(std::isinf(b) ? 1. : 0., b);
            x = kInfinity * (ai * c + bi * d);
            y = kInfinity * (bi * c - ai * d);
        } else if (std::isinf(logb) && logb > 0. && std::isfinite(a) && std::isfinite(b)) {
            const double ci = std::copysign(std::isinf(c) ? 1. : 0., c);
            const double di = std::copysign(std::isinf(d) ? 1. : 0., d);
            x = 0. * (a * ci + b * di);
            y = 0. * (b * ci - a * di);
        }
    }
    return {x, y};
}

} // namespace detail

Complex firstOrderRoot(double inC0, double inC1)
{
    if (detail::countsAsZero(inC0))
        return kRootAtInfinity;
    return {-inC1 / inC0, 0.};
}

std::array<Complex, 2> quadraticRoots(double inC0, double inC1, double inC2)
{
    // If c1 vanishes too, firstOrderRoot also answers with infinity and both entries are (−∞, 0).
    if (detail::countsAsZero(inC0))
        return {firstOrderRoot(inC1, inC2), kRootAtInfinity};

    const double inverse = 1. / inC0;
    const double p = inC1 * inverse;
    const double q = inC2 * inverse;
    const Complex s = detail::complexSqrt(Complex(p * p - 4. * q, 0.));
    // Add the square root with the sign of p: no cancellation in the larger root, and
    // the smaller one comes from the product of the roots.
    const double sigma = p >= 0. ? 1. : -1.;
    // For x² − 3x + 2, p = −3, the square root is 1 and sigma is −1, so r1 = 2 and r2 = 2/2 = 1.
    const Complex r1(-0.5 * (p + sigma * s.real()), -0.5 * (sigma * s.imag()));
    // r1 is zero only when p and q both are, a double root at 0; the division would then be 0/0.
    const Complex r2 =
        (r1.real() == 0. && r1.imag() == 0.) ? Complex(0., 0.) : detail::complexDivide(Complex(q, 0.), r1);
    return {r1, r2};
}

} // namespace dsp
