#include "dsp/design/FlooredPrototypes.h"

#include "dsp/design/DesignCheck.h"
#include "dsp/GainConversions.h"
#include "dsp/design/EquationSolutionException.h"
#include "dsp/design/IIRTools.h"

#include <algorithm>
#include <cmath>

namespace dsp {

namespace {

constexpr int kNumAnalogCoefficients = 6;

// Above these Q values the classic responses have a peak worth matching; between
// 0.707 and 1.1 the peak fit is blended in gradually.
constexpr double kHighPassPeakQ = 0.7171067811865476;
constexpr double kLowPassPeakQ = 0.7081067811865476;

double square(double inValue)
{
    return inValue * inValue;
}

// Weight of the peak-matched fit against the three-point fit: 1 from Q = 1.1 on. The
// quotient alone gives 1 + 2⁻⁵² there, and the three-point part, weighted by −2⁻⁵²,
// would turn a β² of 0 negative.
double peakWeight(double inQ)
{
    return std::min(1., (std::min(inQ, 1.1) - 0.707) / 0.393);
}

detail::FlooredSolution blend(const detail::FlooredSolution& inPeak, const detail::FlooredSolution& inThreePoint,
                              double inWeight)
{
    return {inWeight * inPeak.beta2 + (1. - inWeight) * inThreePoint.beta2,
            inWeight * inPeak.alpha2 + (1. - inWeight) * inThreePoint.alpha2,
            inWeight * inPeak.W2 + (1. - inWeight) * inThreePoint.W2};
}

// T(ω)² = (L + (1 − L)·|H(jω)|)² from the classic squared magnitude |H(jω)|².
double flooredTarget(double inClassicSquared, double inFloor)
{
    return square(inFloor + (1. - inFloor) * std::sqrt(std::max(0., inClassicSquared)));
}

// |H(jω)|² of the classic filters at x = ω².
double classicHighPassSquared(double inOmega0, double inQ, double x)
{
    const double w2 = inOmega0 * inOmega0;
    return x * x / (x * x + w2 * x * (1. / (inQ * inQ) - 2.) + w2 * w2);
}

double classicLowPassSquared(double inOmega0, double inQ, double x)
{
    const double w2 = inOmega0 * inOmega0;
    return w2 * w2 / (x * x + (w2 / (inQ * inQ) - 2. * w2) * x + w2 * w2);
}

// Close to a floor of 0.99 (low-pass) or 0.999 (high-pass) the floor-dependent fitting
// point comes near the corner, and at that floor the two meet: the three-point forms divide
// two determinants that vanish together there (0/0 at that floor, lost digits near it).
// Within this ratio of the two frequencies the pair form takes over; it is as accurate up
// to a ratio of about 4 and loses digits beyond, its divided difference spanning too much.
constexpr double kMeetingRatio = 1.25;

bool pointsMeet(double inOmegaA, double inOmegaB)
{
    return inOmegaA < kMeetingRatio * inOmegaB && inOmegaB < kMeetingRatio * inOmegaA;
}

// Divided differences (c(a) − c(b))/(a − b) of the classic squared magnitudes c above,
// without the cancellation of that quotient: with c = ω0⁴/p or x²/p for the classic
// denominator p(x) = x² + B·x + ω0⁴, the difference of p factors out exactly. Where a
// equals b they are the derivatives.
double classicHighPassSlope(double inOmega0, double inQ, double a, double b)
{
    const double w2 = inOmega0 * inOmega0;
    const double B = w2 * (1. / (inQ * inQ) - 2.);
    return (B * a * b + w2 * w2 * (a + b)) / ((a * a + B * a + w2 * w2) * (b * b + B * b + w2 * w2));
}

double classicLowPassSlope(double inOmega0, double inQ, double a, double b)
{
    const double w2 = inOmega0 * inOmega0;
    const double B = w2 / (inQ * inQ) - 2. * w2;
    return -w2 * w2 * (a + b + B) / ((a * a + B * a + w2 * w2) * (b * b + B * b + w2 * w2));
}

// The floored target's divided difference from the classic values ca, cb and theirs,
// cab: T = L + (1 − L)·√c, so T(a)² − T(b)² = (T(a) + T(b))·(1 − L)·(ca − cb)/(√ca + √cb).
double flooredSlope(double inClassicA, double inClassicB, double inClassicSlope, double inFloor)
{
    const double rootSum = std::sqrt(std::max(0., inClassicA)) + std::sqrt(std::max(0., inClassicB));
    return (2. * inFloor + (1. - inFloor) * rootSum) * (1. - inFloor) * inClassicSlope / rootSum;
}

// Both floored forms make each condition linear in β² and α²:
//   β² − m·α² = (m − kW)·W⁴/x − 2·(m − L)·W² + (m − kX)·x,
// with (kW, kX) = (1, L²) for the low-pass and (L², 1) for the high-pass. Three conditions
// agree where det[1, m, right side] = 0; the W² column drops out (its entries are m − L),
// so W⁴ = −det[1, m, (m − kX)·x] / det[1, m, (m − kW)/x]. The pair's two rows enter as
// their difference over a.x − b.x, which scales both determinants alike and stays
// defined where the points meet.
detail::FlooredSolution solvePair(const detail::MagnitudePair& inPair, const detail::MagnitudePoint& inOther,
                                  double inFloor, double kW, double kX)
{
    const double xa = inPair.a.x, ma = inPair.a.m, xb = inPair.b.x, mb = inPair.b.m, s = inPair.slope;
    const double xc = inOther.x, mc = inOther.m, L = inFloor;
    // Divided differences over the pair of (m − k)·x and of (m − k)/x.
    const auto timesX = [&](double k) { return ma + s * xb - k; };
    const auto overX = [&](double k) { return (s * xb - (mb - k)) / (xa * xb); };
    // det[[0, s, f_ab], [1, m_b, f_b], [1, m_c, f_c]]
    const auto determinant = [&](double fab, double fb, double fc) { return s * (fb - fc) + fab * (mc - mb); };
    const double numerator = determinant(timesX(kX), (mb - kX) * xb, (mc - kX) * xc);
    const double denominator = determinant(overX(kW), (mb - kW) / xb, (mc - kW) / xc);
    if (s == 0. || denominator == 0.)
        throw EquationSolutionException();
    const double W4 = std::fabs(numerator / denominator);
    const double W2 = std::sqrt(W4);
    // The pair's difference, −s·α² = W⁴·[(m − kW)/x]_ab − 2·s·W² + [(m − kX)·x]_ab, gives α²;
    // the condition at b then gives β².
    const double alpha2 = (2. * s * W2 - W4 * overX(kW) - timesX(kX)) / s;
    const double beta2 = mb * alpha2 + (mb - kW) * W4 / xb - 2. * (mb - L) * W2 + (mb - kX) * xb;
    return {beta2, alpha2, W2};
}

} // namespace

namespace detail {

SecondOrderAnalogCoefficients classicHighPass(double inOmega0, double inQ, double inGain)
{
    const double inverseSquare = 1. / (inOmega0 * inOmega0);
    return {inGain * inverseSquare, 0., 0., inverseSquare, 1. / (inQ * inOmega0), 1.};
}

FlooredSolution solveFlooredHighPassThreePoint(const MagnitudePoint& in1, const MagnitudePoint& in2,
                                               const MagnitudePoint& in3, double inFloor)
{
    const double x1 = in1.x, m1 = in1.m, x2 = in2.x, m2 = in2.m, x3 = in3.x, m3 = in3.m;
    const double L = inFloor, h = L * L;
    const double D = (h - m3) * (m2 - m1) * x1 * x2 + ((m1 - m3) * (h - m2) * x1 - (m2 - m3) * (h - m1) * x2) * x3;
    if (D == 0.)
        throw EquationSolutionException();
    const double W4 = std::fabs(((m3 * x2 + (m1 - 1.) * x1 - m1 * x2 + x3 - m3 * x3) * m2 +
                                 ((x2 - x3) * m1 + (x3 * m1 + x1 - m1 * x1 - x2) * m3)) *
                                x1 * x2 * x3 / D);
    const double W2 = std::sqrt(W4);
    const double alpha2 = negativeToZero((((x2 - x1) * h + m2 * x1 - m1 * x2) * W4 +
                                          x1 * x2 * (x1 - m1 * x1 + (m2 - 1.) * x2) + 2. * (m1 - m2) * x1 * x2 * W2) /
                                         ((m1 - m2) * x1 * x2));
    const double beta2 = std::max(
        0., ((m2 - h) * W4 - 2. * m2 * x2 * W2 + 2. * L * x2 * W2 + alpha2 * m2 * x2 + (m2 - 1.) * x2 * x2) / x2);
    return {beta2, alpha2, W2};
}

FlooredSolution solveFlooredHighPassPeak(double inXp, double inMp, double inXc, double inFloor)
{
    const double xp = inXp, mp = inMp, xc = inXc, L = inFloor, h = L * L;
    if (h == mp)
        throw EquationSolutionException();
    const double W4 = (1. - mp) * xp * xp / (h - mp);
    if (W4 < 0.)
        throw EquationSolutionException();
    const double W2 = std::sqrt(W4);
    if ((mp - 1.) * xc == 0.)
        throw EquationSolutionException();
    const double alpha2 =
        negativeToZero(-(2. * mp * xp * xc - 2. * xp * xc + 2. * (xc - mp * xc) * W2 + h * W4 - W4) / ((mp - 1.) * xc));
    const double beta2 = negativeToZero(alpha2 * mp + 2. * ((L - mp) * W2 + (mp - 1.) * xp));
    return {beta2, alpha2, W2};
}

FlooredSolution solveFlooredLowPassThreePoint(const MagnitudePoint& in1, const MagnitudePoint& in2,
                                              const MagnitudePoint& in3, double inFloor)
{
    const double x1 = in1.x, m1 = in1.m, x2 = in2.x, m2 = in2.m, x3 = in3.x, m3 = in3.m;
    const double L = inFloor, h = L * L;
    const double W4 =
        std::fabs(((m1 - m2) * (h - m3) * x3 + h * m3 * x2 + m1 * m2 * x2 + m1 * m3 * x1 + h * m2 * x1 - m1 * m2 * x1 -
                   h * m3 * x1 - h * m1 * x2 - m2 * m3 * x2) *
                  x1 * x2 * x3 /
                  ((m1 - m2) * (m3 - 1.) * x1 * x2 + ((m1 - m3) * (1. - m2) * x1 + (m1 - 1.) * (m2 - m3) * x2) * x3));
    const double W2 = std::sqrt(W4);
    const double beta2 =
        negativeToZero((((m3 - 1.) * m2 * x2 + x3 * m3 - m2 * m3 * x3) * W4 + 2. * L * (m2 - m3) * x2 * x3 * W2 +
                        (m3 * x2 - m2 * x3) * h * x2 * x3 + (x3 - x2) * m2 * m3 * x2 * x3) /
                       ((m2 - m3) * x2 * x3));
    const double alpha2 = (((h - m3) * x3 + beta2) * x3 + 2. * (m3 - L) * x3 * W2 - (m3 - 1.) * W4) / (x3 * m3);
    return {beta2, alpha2, W2};
}

FlooredSolution solveFlooredLowPassPeak(double inXp, double inMp, double inXc, double inFloor)
{
    const double xp = inXp, mp = inMp, xc = inXc, L = inFloor, h = L * L;
    const double W4 = xp * xp * (mp - h) / (mp - 1.);
    if (W4 < 0.)
        throw EquationSolutionException();
    const double W2 = std::sqrt(W4);
    const double beta2 = negativeToZero(
        (mp * xc - h * mp * xc - 2. * mp * xp + 2. * h * xp - 2. * L * W2 + 2. * L * mp * W2) / (mp - 1.));
    const double alpha2 = (h - 1.) * xc + 2. * (1. - L) * W2 + beta2;
    return {beta2, alpha2, W2};
}

FlooredSolution solveFlooredHighPassPair(const MagnitudePair& inPair, const MagnitudePoint& inOther, double inFloor)
{
    const FlooredSolution solution = solvePair(inPair, inOther, inFloor, inFloor * inFloor, 1.);
    return {negativeToZero(solution.beta2), negativeToZero(solution.alpha2), solution.W2};
}

FlooredSolution solveFlooredLowPassPair(const MagnitudePair& inPair, const MagnitudePoint& inOther, double inFloor)
{
    const FlooredSolution solution = solvePair(inPair, inOther, inFloor, 1., inFloor * inFloor);
    return {negativeToZero(solution.beta2), solution.alpha2, solution.W2};
}

} // namespace detail

void analogHighPass(const SecondOrderPassParams& inParams, SecondOrderAnalogCoefficients& outCoefficients)
{
    outCoefficients = detail::classicHighPass(kTwoPi * inParams.mFrequency, inParams.mQ,
                                              dbToGain(inParams.mOutputGainDb));
}

void analogLowPass(const SecondOrderPassParams& inParams, SecondOrderAnalogCoefficients& outCoefficients)
{
    const double omega0 = kTwoPi * inParams.mFrequency;
    outCoefficients = {
        0., 0., dbToGain(inParams.mOutputGainDb), 1. / (omega0 * omega0), 1. / (inParams.mQ * omega0),
        1.};
}

void analogFlooredHighPass(const SecondOrderPassParams& inParams, SecondOrderAnalogCoefficients& outCoefficients)
{
    const double L = inParams.mFloor;
    const double Q = inParams.mQ;
    const double omega0 = kTwoPi * inParams.mFrequency;
    const double omega0Squared = omega0 * omega0;
    const double m = 1. - L;

    double beta = omega0, alpha = omega0, W2 = omega0Squared;
    // A floor this close to 1 (relative to how high the corner sits) leaves nothing to fit.
    const bool nearlyFlat = m < 1e-10 || (omega0 > 125663.70614359173 && m < 1e-6) ||
                            (omega0 > 251327.41228718346 && m < 0.01) || (omega0 > 376991.1184307752 && m < 0.1);
    if (!nearlyFlat) {
        const auto point = [&](double inOmega) {
            const double x = inOmega * inOmega;
            return detail::MagnitudePoint{x, flooredTarget(classicHighPassSquared(omega0, Q, x), L)};
        };
        detail::FlooredSolution solution;
        try {
            const double omegaE = (L + 0.001) * omega0;
            if (pointsMeet(omegaE, omega0)) {
                const double xE = omegaE * omegaE;
                const double slope = flooredSlope(classicHighPassSquared(omega0, Q, xE),
                                                  classicHighPassSquared(omega0, Q, omega0Squared),
                                                  classicHighPassSlope(omega0, Q, xE, omega0Squared), L);
                solution =
                    detail::solveFlooredHighPassPair({point(omegaE), point(omega0), slope}, point(2. * omega0), L);
            } else {
                solution = detail::solveFlooredHighPassThreePoint(point(2. * omega0), point(omega0), point(omegaE), L);
            }
            if (Q > kHighPassPeakQ) {
                const double peakDenominator = 2. - 1. / (Q * Q);
                const double peakSquared = std::pow(4. * Q * Q * Q * Q / (4. * Q * Q - 1.), 1. - L);
                const detail::FlooredSolution peak = detail::solveFlooredHighPassPeak(
                    2. * omega0Squared / peakDenominator, peakSquared, omega0Squared / peakDenominator, L);
                solution = blend(peak, solution, peakWeight(Q));
            }
        } catch (const EquationSolutionException&) {
            analogHighPass(inParams, outCoefficients);
            return;
        }
        ONDREL_DESIGN_CHECK(solution.beta2 >= 0., "Floored high-pass at " << inParams.mFrequency << " Hz");
        ONDREL_DESIGN_CHECK(solution.alpha2 >= 0., "Floored high-pass at " << inParams.mFrequency << " Hz");
        beta = std::sqrt(solution.beta2);
        alpha = std::sqrt(solution.alpha2);
        W2 = solution.W2;
    }
    outCoefficients = {1., beta, L * W2, 1., alpha, W2};
    scaleNumerator(outCoefficients, dbToGain(inParams.mOutputGainDb));
    ONDREL_DESIGN_CHECK(dsp::checkBuffer(outCoefficients, kNumAnalogCoefficients),
                        "Analog prototype " << detail::describeCoefficients(outCoefficients));
}

void analogFlooredLowPass(const SecondOrderPassParams& inParams, SecondOrderAnalogCoefficients& outCoefficients)
{
    const double L = std::fabs(inParams.mFloor - 1.) < 1e-10 ? 1. : inParams.mFloor;
    const double Q = inParams.mQ;
    const double omega0 = kTwoPi * inParams.mFrequency;
    const double omega0Squared = omega0 * omega0;

    // A floor of 1 is a flat set.
    const detail::FlooredSolution flat{omega0, omega0, omega0Squared};
    detail::FlooredSolution solution = flat;
    try {
        if (L != 1.) {
            const auto point = [&](double inOmega) {
                const double x = inOmega * inOmega;
                return detail::MagnitudePoint{x, flooredTarget(classicLowPassSquared(omega0, Q, x), L)};
            };
            const double omegaE = omega0 / (L + 0.01);
            if (pointsMeet(omegaE, omega0)) {
                const double xE = omegaE * omegaE;
                const double slope =
                    flooredSlope(classicLowPassSquared(omega0, Q, xE), classicLowPassSquared(omega0, Q, omega0Squared),
                                 classicLowPassSlope(omega0, Q, xE, omega0Squared), L);
                solution =
                    detail::solveFlooredLowPassPair({point(omegaE), point(omega0), slope}, point(0.5 * omega0), L);
            } else {
                solution = detail::solveFlooredLowPassThreePoint(point(omegaE), point(omega0), point(0.5 * omega0), L);
            }
            if (solution.alpha2 < 0.)
                solution.alpha2 = square(std::sqrt(solution.W2) / Q);
        }
        if (Q > kLowPassPeakQ && omega0 > 62.83185307179586 && L != 1.) {
            const double peakX = omega0Squared * (1. - 1. / (2. * Q * Q));
            const double crossingX = omega0Squared * (2. - 1. / (Q * Q));
            const double peakGain = std::pow(std::sqrt(std::max(0., classicLowPassSquared(omega0, Q, peakX))), 1. - L);
            const detail::FlooredSolution peak =
                detail::solveFlooredLowPassPeak(peakX, peakGain * peakGain, crossingX, L);
            solution = blend(peak, solution, peakWeight(Q));
        }
    } catch (const EquationSolutionException&) {
        analogLowPass(inParams, outCoefficients);
        return;
    }
    outCoefficients = {L, std::sqrt(solution.beta2), solution.W2, 1., std::sqrt(solution.alpha2), solution.W2};
    scaleNumerator(outCoefficients, dbToGain(inParams.mOutputGainDb));
    ONDREL_DESIGN_CHECK(AnalogIIRTools<2>::isStable(outCoefficients),
                        "Analog prototype " << detail::describeCoefficients(outCoefficients));
    ONDREL_DESIGN_CHECK(dsp::checkBuffer(outCoefficients, kNumAnalogCoefficients),
                        "Analog prototype " << detail::describeCoefficients(outCoefficients));
}

} // namespace dsp
