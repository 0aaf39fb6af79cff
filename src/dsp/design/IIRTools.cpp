/*
 * Converts digital coefficient sets to zeros, poles and a gain, tests where those roots lie
 * against the unit circle, and builds coefficients back from roots. The digital predicates go
 * through toZerosPolesGain, so each of them also checks that the denominator has a non-zero
 * coefficient, even when only the zeros matter. reflectIntoUnitCircle uses both directions: it
 * splits a set, moves the roots that lie outside, corrects the gain and reassembles the set with
 * a0 = 1. The analog stability test works on the s-plane roots directly.
 */
#include "dsp/design/IIRTools.h"

#include "dsp/design/DesignCheck.h"

#include <cmath>
#include <limits>

namespace dsp {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool hasInfinitePart(Complex inRoot)
{
    return std::isinf(inRoot.real()) || std::isinf(inRoot.imag());
}

double squaredModulus(Complex inRoot)
{
    return inRoot.real() * inRoot.real() + inRoot.imag() * inRoot.imag();
}

// Inside or on the unit circle; NaN fails.
bool insideUnitCircle(Complex inRoot)
{
    return !hasInfinitePart(inRoot) && squaredModulus(inRoot) <= 1.;
}

template <size_t N> bool allInsideUnitCircle(const std::array<Complex, N>& inRoots)
{
    for (const Complex& root : inRoots)
        if (!insideUnitCircle(root))
            return false;
    return true;
}

// The first coefficient of a polynomial (highest power first) that does not count as
// zero, or its constant term.
double leadingCoefficient(const double* inPolynomial, int inOrder)
{
    // Skips the same vanishing leading coefficients as the root finders, so the gain belongs to
    // the factors that remain: {0, 3, 6} has the finite root −2 and the leading value 3.
    for (int i = 0; i < inOrder; ++i)
        if (!detail::countsAsZero(inPolynomial[i]))
            return inPolynomial[i];
    return inPolynomial[inOrder];
}

double gainOf(const double* inNumerator, const double* inDenominator, int inOrder)
{
    const double leadingNumerator = leadingCoefficient(inNumerator, inOrder);
    const double leadingDenominator = leadingCoefficient(inDenominator, inOrder);
    // The constant term is handed back even when it is zero, so a denominator of zeros shows up
    // only here, ahead of the division.
    ONDREL_DESIGN_CHECK(leadingDenominator != 0.,
                        "Denominator without a non-zero coefficient: "
                            << detail::describeCoefficients(inDenominator, static_cast<size_t>(inOrder) + 1));
    return leadingNumerator / leadingDenominator;
}

// Moves a root outside the unit circle to 1/r̄ and returns |r|, the factor by which the
// magnitude of its first-order factor shrinks (+∞ for a root at infinity).
double reflect(Complex& ioRoot)
{
    if (hasInfinitePart(ioRoot)) {
        ioRoot = std::conj(ioRoot) / kInfinity;
        return kInfinity;
    }
    const double m = squaredModulus(ioRoot);
    if (m > 1.) {
        // The conjugate over |r|² is 1/r: a root at 1.25 has m = 1.5625, moves to 0.8 and returns
        // 1.25. On the unit circle |z − 1.25| is 1.25 times |z − 0.8|, so a constant factor makes
        // up for the move.
        ioRoot = std::conj(ioRoot) / m;
        return std::sqrt(m);
    }
    return 1.;
}

} // namespace

namespace detail {

bool conjugateOrReal(Complex inR0, Complex inR1)
{
    if (countsAsZero(inR0.imag()) && countsAsZero(inR1.imag()))
        return true;
    // The two roots of a quadratic are computed by different formulas, so conjugates may differ in
    // their last bits and exact equality would turn them away.
    return almostEqual(inR0.real(), inR1.real(), 2) && almostEqual(inR0.imag(), -inR1.imag(), 2);
}

} // namespace detail

ZerosPolesGain<1> DigitalIIRTools<1>::toZerosPolesGain(const FirstOrderCoefficients& inCoefficients)
{
    const double* b = inCoefficients.data();
    const double* a = inCoefficients.data() + 2;
    return {{firstOrderRoot(b[0], b[1])}, {firstOrderRoot(a[0], a[1])}, gainOf(b, a, 1)};
}

bool DigitalIIRTools<1>::isStable(const FirstOrderCoefficients& inCoefficients)
{
    return allInsideUnitCircle(toZerosPolesGain(inCoefficients).poles);
}

bool DigitalIIRTools<1>::isMinimumPhase(const FirstOrderCoefficients& inCoefficients)
{
    return allInsideUnitCircle(toZerosPolesGain(inCoefficients).zeros);
}

ZerosPolesGain<2> DigitalIIRTools<2>::toZerosPolesGain(const SecondOrderCoefficients& inCoefficients)
{
    const double* b = inCoefficients.data();
    const double* a = inCoefficients.data() + 3;
    return {quadraticRoots(b[0], b[1], b[2]), quadraticRoots(a[0], a[1], a[2]), gainOf(b, a, 2)};
}

SecondOrderCoefficients DigitalIIRTools<2>::fromZerosPolesGain(const Roots& inZeros, const Roots& inPoles,
                                                               double inGain)
{
    // The sum and product of a pair are real only if both roots are real or conjugate; the real
    // parts taken below rely on that.
    ONDREL_DESIGN_CHECK(detail::conjugateOrReal(inZeros[0], inZeros[1]),
                        "Zeros " << inZeros[0] << " and " << inZeros[1]);
    ONDREL_DESIGN_CHECK(detail::conjugateOrReal(inPoles[0], inPoles[1]),
                        "Poles " << inPoles[0] << " and " << inPoles[1]);
    return {inGain, -inGain * (inZeros[0].real() + inZeros[1].real()), inGain * (inZeros[0] * inZeros[1]).real(),
            1.,     -(inPoles[0].real() + inPoles[1].real()),          (inPoles[0] * inPoles[1]).real()};
}

bool DigitalIIRTools<2>::isStable(const SecondOrderCoefficients& inCoefficients)
{
    return allInsideUnitCircle(toZerosPolesGain(inCoefficients).poles);
}

bool DigitalIIRTools<2>::isMinimumPhase(const SecondOrderCoefficients& inCoefficients)
{
    return allInsideUnitCircle(toZerosPolesGain(inCoefficients).zeros);
}

bool DigitalIIRTools<2>::isAlmostMinimumPhase(const SecondOrderCoefficients& inCoefficients, double inTolerance)
{
    for (const Complex& zero : toZerosPolesGain(inCoefficients).zeros) {
        const double m = hasInfinitePart(zero) ? kInfinity : squaredModulus(zero);
        if (!(m <= 1. + inTolerance || detail::almostEqual(m, 1. + inTolerance, 2)))
            return false;
    }
    return true;
}

void DigitalIIRTools<2>::reflectIntoUnitCircle(SecondOrderCoefficients& ioCoefficients)
{
    ZerosPolesGain<2> roots = toZerosPolesGain(ioCoefficients);
    const bool polesPass = allInsideUnitCircle(roots.poles);
    const bool zerosPass = allInsideUnitCircle(roots.zeros);
    // Returning here keeps a passing set bit for bit; going through the roots would round the
    // coefficients and normalise a0 to 1.
    if (polesPass && zerosPass)
        return;
    if (!polesPass)
        for (Complex& pole : roots.poles)
            roots.gain /= reflect(pole);
    // A pole's factor stands in the denominator, so its shrinkage divides the gain, while a zero's
    // multiplies it: a zero at 1.25 with gain 2 becomes one at 0.8 with gain 2.5.
    if (!zerosPass)
        for (Complex& zero : roots.zeros)
            roots.gain *= reflect(zero);
    ioCoefficients = fromZerosPolesGain(roots.zeros, roots.poles, roots.gain);
}

bool AnalogIIRTools<2>::isStable(const SecondOrderAnalogCoefficients& inCoefficients)
{
    // Entries 3 to 5 hold the denominator from s² down to s⁰. The boundary is the imaginary axis,
    // and a root on it passes.
    for (const Complex& root : quadraticRoots(inCoefficients[3], inCoefficients[4], inCoefficients[5]))
        if (root.real() > 0.)
            return false;
    return true;
}

} // namespace dsp
