// Roots of first- and second-order polynomials with real coefficients. A root that a
// vanishing leading coefficient removes is kept as (−∞, 0), a root at infinity, so a
// list of order N always has N entries.
#pragma once

#include <array>
#include <complex>

namespace dsp {

using Complex = std::complex<double>;

// The root of c0·x + c1: −c1/c0, or (−∞, 0) when c0 counts as zero.
Complex firstOrderRoot(double inC0, double inC1);

// The roots of c0·x² + c1·x + c2 in the numerically stable form: r1 = −(p + sign(p)·√(p² − 4q))/2
// and r2 = q/r1, with p = c1/c0 and q = c2/c0. Falls back to the first-order root when
// c0 counts as zero (the second entry is then (−∞, 0)).
std::array<Complex, 2> quadraticRoots(double inC0, double inC1, double inC2);

namespace detail {

// Principal square root: the root of the modulus at half the argument.
Complex complexSqrt(Complex inZ);

// inNumerator / inDenominator with the divisor scaled by a power of two first, so that
// neither the squared modulus nor the products overflow or underflow needlessly.
Complex complexDivide(Complex inNumerator, Complex inDenominator);

} // namespace detail
} // namespace dsp
