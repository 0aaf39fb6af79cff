#include "dsp/design/FlooredPrototypes.h"

#include "dsp/design/DesignCheck.h"
#include "dsp/design/DesignGain.h"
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
    const double alpha2 = std::max(0., (((x2 - x1) * h + m2 * x1 - m1 * x2) * W4 +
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
        std::max(0., -(2. * mp * xp * xc - 2. * xp * xc + 2. * (xc - mp * xc) * W2 + h * W4 - W4) / ((mp - 1.) * xc));
    const double beta2 = std::max(0., alpha2 * mp + 2. * ((L - mp) * W2 + (mp - 1.) * xp));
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
        std::max(0., (((m3 - 1.) * m2 * x2 + x3 * m3 - m2 * m3 * x3) * W4 + 2. * L * (m2 - m3) * x2 * x3 * W2 +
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
    const double beta2 =
        std::max(0., (mp * xc - h * mp * xc - 2. * mp * xp + 2. * h * xp - 2. * L * W2 + 2. * L * mp * W2) / (mp - 1.));
    const double alpha2 = (h - 1.) * xc + 2. * (1. - L) * W2 + beta2;
    return {beta2, alpha2, W2};
}

} // namespace detail

void analogHighPass(const SecondOrderPassParams& inParams, SecondOrderAnalogCoefficients& outCoefficients)
{
    outCoefficients = detail::classicHighPass(kTwoPi * inParams.mFrequency, inParams.mQ,
                                              detail::dbToGainDouble(inParams.mOutputGainDb));
}

void analogLowPass(const SecondOrderPassParams& inParams, SecondOrderAnalogCoefficients& outCoefficients)
{
    const double omega0 = kTwoPi * inParams.mFrequency;
    outCoefficients = {
        0., 0., detail::dbToGainDouble(inParams.mOutputGainDb), 1. / (omega0 * omega0), 1. / (inParams.mQ * omega0),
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
            solution = detail::solveFlooredHighPassThreePoint(point(2. * omega0), point(omega0), point(omegaE), L);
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
    scaleNumerator(outCoefficients, detail::dbToGainDouble(inParams.mOutputGainDb));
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
            solution = detail::solveFlooredLowPassThreePoint(point(omega0 / (L + 0.01)), point(omega0),
                                                             point(0.5 * omega0), L);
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
    scaleNumerator(outCoefficients, detail::dbToGainDouble(inParams.mOutputGainDb));
    ONDREL_DESIGN_CHECK(AnalogIIRTools<2>::isStable(outCoefficients),
                        "Analog prototype " << detail::describeCoefficients(outCoefficients));
    ONDREL_DESIGN_CHECK(dsp::checkBuffer(outCoefficients, kNumAnalogCoefficients),
                        "Analog prototype " << detail::describeCoefficients(outCoefficients));
}

} // namespace dsp
