/*
 * Designs digital second-order high-pass and low-pass sections whose magnitude follows an analog
 * prototype instead of being squeezed by the bilinear transform. Each designer builds the
 * prototype at unit gain, samples its squared magnitude at a few frequencies, and has a solver
 * find an analog set with those values at the prewarped frequencies. The bilinear transform then
 * brings the values back to where they were sampled. The prototype is the matching target, so it
 * must stay unscaled until sampling is done; the output gain comes last. When a solver throws, the
 * high-pass falls back to a plain prewarped design, the low-pass to other matching points or the
 * prototype.
 */
#include "dsp/design/SecondOrderDesigners.h"

#include "dsp/design/AnalogMagnitude.h"
#include "dsp/design/Bilinear.h"
#include "dsp/design/DesignCheck.h"
#include "dsp/GainConversions.h"
#include "dsp/design/EquationSolutionException.h"
#include "dsp/design/IIRTools.h"
#include "dsp/design/Roots.h"

#include <algorithm>
#include <cmath>

namespace dsp {

namespace {

constexpr int kNumCoefficients = DigitalIIRTools<2>::kNumCoefficients;

// Above this Q the high-pass prototype's peak is matched as a stationary point.
constexpr double kHighPassPeakQ = 0.8071067811865476;
// At or below this Q the low-pass is treated as not resonant.
constexpr double kLowPassResonanceQ = 0.7081067811865476;

double square(double inValue)
{
    return inValue * inValue;
}

// Stationary points of a prototype's squared magnitude: a·x² + b·x + c = 0 in x = ω².
struct StationaryEquation {
    double a;
    double b;
    double c;
};

// With |H|² = (n2²·x² + N·x + n0²)/(d2²·x² + D·x + d0²), this is the numerator of its derivative;
// the x³ terms cancel, which leaves a quadratic. For a classic high-pass with ω0 = 1 and Q = 1, N
// = 0 and D = −1 give −x² + 2x = 0, so the peak is at x = 2, ω = √2.
StationaryEquation stationaryEquation(const SecondOrderAnalogCoefficients& inPrototype)
{
    const double n2 = inPrototype[0], n1 = inPrototype[1], n0 = inPrototype[2];
    const double d2 = inPrototype[3], d1 = inPrototype[4], d0 = inPrototype[5];
    const double N = n1 * n1 - 2. * n2 * n0;
    const double D = d1 * d1 - 2. * d2 * d0;
    return {n2 * n2 * D - d2 * d2 * N, 2. * (n2 * n2 * d0 * d0 - d2 * d2 * n0 * n0), d0 * d0 * N - D * n0 * n0};
}

// The magnitude conditions at an analog frequency: the prototype's squared magnitude
// there, placed at the prewarped squared frequency.
struct PointMaker {
    // Held by reference, so each point reflects the prototype at the moment of the call. All
    // points must be taken before finishDesign scales the numerator.
    const SecondOrderAnalogCoefficients& prototype;
    double sampleRate;
    detail::MagnitudePoint operator()(double inOmega) const
    {
        // The value is read at the true frequency but demanded at the warped one. The bilinear
        // transform undoes that shift, so the digital filter shows the value at inOmega.
        return {square(prewarp(inOmega, sampleRate)), analogMagnitudeSquared(prototype, inOmega)};
    }
};

// Takes the square roots of the solved squares. The 1e-8 lower limit keeps both s¹ coefficients
// positive, since a zero in the denominator would put the poles on the imaginary axis and so on
// the unit circle. inN0 sets the DC gain inN0/W²: L for the high-pass, 1 for the low-pass.
SecondOrderAnalogCoefficients assemble(const detail::MatchedSecondOrder& inMatched, double inN0)
{
    return {inMatched.t, std::max(std::sqrt(inMatched.beta2), 1e-8),  inN0,
            1.,          std::max(std::sqrt(inMatched.alpha2), 1e-8), inMatched.W2};
}

// What the closing step may assume about the design's zeros.
enum class Zeros {
    kMinimumPhase, // every zero inside the unit circle
    kDoubleAtDc,   // the high-pass's double zero at DC: on the unit circle, where rounding may
                   // put a root just outside; reflected back in and checked with a tolerance
};

// Transforms the chosen analog set, applies the output gain to the result and to the
// returned prototype, and checks the result. A failed check does not stop the design.
void finishDesign(const SecondOrderAnalogCoefficients& inMatched, double inGain, Zeros inZeros, double inSampleRate,
                  SecondOrderCoefficients& outCoefficients, SecondOrderAnalogCoefficients& ioPrototype)
{
    outCoefficients = bilinearSecondOrder(inMatched, 2. * inSampleRate);
    // The same gain goes to the result and to the prototype, so the caller can compare the two
    // responses directly. Scaling only the numerator moves no pole or zero.
    scaleNumerator(outCoefficients, inGain);
    scaleNumerator(ioPrototype, inGain);
    // Must come before the checks below, because they judge the reflected coefficients. The
    // reflection also covers poles and leaves the magnitude response unchanged.
    if (inZeros == Zeros::kDoubleAtDc)
        DigitalIIRTools<2>::reflectIntoUnitCircle(outCoefficients);
    ONDREL_DESIGN_CHECK(dsp::checkBuffer(outCoefficients, kNumCoefficients),
                        "Coefficients " << detail::describeCoefficients(outCoefficients));
    ONDREL_DESIGN_CHECK(DigitalIIRTools<2>::isStable(outCoefficients),
                        "Coefficients " << detail::describeCoefficients(outCoefficients));
    if (inZeros == Zeros::kDoubleAtDc) {
        // The tolerance applies to |z|², so a zero may have a radius of up to about 1.00000005.
        ONDREL_DESIGN_CHECK(DigitalIIRTools<2>::isAlmostMinimumPhase(outCoefficients, 1.e-7),
                            "Coefficients " << detail::describeCoefficients(outCoefficients));
    } else {
        ONDREL_DESIGN_CHECK(DigitalIIRTools<2>::isMinimumPhase(outCoefficients),
                            "Coefficients " << detail::describeCoefficients(outCoefficients));
    }
}

} // namespace

namespace detail {

// Fits |H|² = ((t·x − L·W²)² + β²·x)/((x − W²)² + α²·x) through four points. Written without the
// fraction, each condition is linear in t², β² − 2·t·L·W², α² − 2·W² and W⁴, so four points settle
// the four unknowns. The points need distinct x, and the first two need different magnitudes
// because α² is divided by m1 − m2.
MatchedSecondOrder solveHighPassFourPoint(const std::array<MagnitudePoint, 4>& inPoints, double inFloor)
{
    const double x1 = inPoints[0].x, m1 = inPoints[0].m, x2 = inPoints[1].x, m2 = inPoints[1].m;
    const double x3 = inPoints[2].x, m3 = inPoints[2].m, x4 = inPoints[3].x, m4 = inPoints[3].m;
    const double L = inFloor, h = L * L;
    const double d12 = x1 - x2, d13 = x1 - x3, d14 = x1 - x4, d23 = x2 - x3, d24 = x2 - x4, d34 = x3 - x4;
    const double S = x1 * x2 * x3;
    const double N = -S * x4 *
                     ((d13 * m4 * d24 - d23 * m3 * d14) * m2 + (d13 * m3 * d24 - d23 * m4 * d14 - m2 * d12 * d34) * m1 -
                      m3 * m4 * d12 * d34);
    const double Dn =
        (m1 * m4 * d23 * x3 * d14 + (x1 * m4 * d12 * d34 - d13 * m1 * d24 * x4) * m3) * x2 +
        ((x1 * m3 * d23 * d14 + d12 * m1 * x3 * d34) * x4 - d13 * x1 * m4 * x3 * d24) * m2 +
        (x2 * m2 * d13 * d14 * d34 - d12 * m3 * x3 * d14 * d24 - (x1 * m1 * d24 * d34 - d12 * m4 * d13 * x4) * d23) * h;
    // The sign of the quotient is dropped here, whereas solveHighPassPeak rejects a negative W⁴.
    const double W4 = std::fabs(N / Dn);
    const double W2 = std::sqrt(W4);
    // The first three conditions with the two s¹ unknowns eliminated; W⁴ must already be known.
    const double t2 =
        ((m2 * m3 * d23 + ((x3 - x1) * m3 + m2 * d12) * m1) * S +
         ((h - m3) * (m2 - m1) * x1 * x2 + ((m1 - m3) * (h - m2) * x1 - (m2 - m3) * (h - m1) * x2) * x3) * W4) /
        (((x3 - x2) * m1 + m3 * (x2 - x1) + d13 * m2) * S);
    if (t2 < 0.)
        throw EquationSolutionException();
    const double t = std::sqrt(t2);
    // Points 1 and 2, each divided by its x and then subtracted, so that β² cancels.
    const double alpha2 = ((m2 * x1 + (x2 - x1) * h) * W4 - 2. * m2 * x1 * x2 * W2 + x1 * x2 * (d12 * t2 + x2 * m2) -
                           m1 * x2 * square(x1 - W2)) /
                          ((m1 - m2) * x1 * x2);
    // The fourth condition solved for β². The square root taken in assemble needs a value that is
    // not negative.
    const double beta2 =
        detail::negativeToZero((alpha2 * m4 * x4 + square(x4 - W2) * m4 - square(t * x4 - L * W2)) / x4);
    return {t, beta2, alpha2, W2};
}

// Uses the fact that at a stationary point the numerator minus mp times the denominator has a
// double root, so it equals (t² − mp)·(x − xp)². That covers value and slope at xp; in2 and in3
// supply the other two conditions. Both need a magnitude different from mp and an x different from
// each other.
MatchedSecondOrder solveHighPassPeak(const MagnitudePoint& inPeak, const MagnitudePoint& in2, const MagnitudePoint& in3,
                                     double inFloor)
{
    const double xp = inPeak.x, mp = inPeak.m, x2 = in2.x, m2 = in2.m, x3 = in3.x, m3 = in3.m;
    const double L = inFloor, h = L * L;
    const double W4 =
        (x2 - x3) * (m2 - mp) * (m3 - mp) * x2 * x3 * xp * xp /
        (xp * xp * ((h - m2) * (m3 - mp) * x3 - (h - m3) * (m2 - mp) * x2) + 2. * (m2 - m3) * (h - mp) * x2 * x3 * xp +
         ((x3 - x2) * mp + m3 * x2 - m2 * x3) * (h - mp) * x2 * x3);
    if (W4 < 0.)
        throw EquationSolutionException();
    const double W2 = std::sqrt(W4);
    // The constant terms of the double-root identity give (h − mp)·W⁴ = (t² − mp)·xp². For a
    // classic high-pass with W² = 1 and Q = 1, xp = 2, mp = 4/3 and h = 0, so t² = 4/3 − (4/3)/4 =
    // 1, the gain at infinite frequency.
    const double t2 = (h - mp) * W4 / (xp * xp) + mp;
    if (t2 < 0.)
        throw EquationSolutionException();
    const double t = std::sqrt(t2);
    const double alpha2 =
        (((x3 - 2. * xp) * t2 + 2. * (xp - W2) * mp) * x3 + h * W4 - square(W2 - x3) * m3) / ((m3 - mp) * x3);
    const double beta2 = detail::negativeToZero(
        ((alpha2 * x3 + square(W2 - x3)) * m3 + 2. * L * t * W2 * x3 - h * W4 - x3 * x3 * t2) / x3);
    return {t, beta2, alpha2, W2};
}

// The same elimination as in solveHighPassFourPoint for the form {t, β, W², 1, α, W²}, where equal
// s⁰ coefficients fix the DC gain at 1. Here t is the gain at infinite frequency, which the
// bilinear transform places at Nyquist. The last two points need different magnitudes because α²
// is divided by m3 − m4.
MatchedSecondOrder solveLowPassFourPoint(const std::array<MagnitudePoint, 4>& inPoints)
{
    const double x1 = inPoints[0].x, m1 = inPoints[0].m, x2 = inPoints[1].x, m2 = inPoints[1].m;
    const double x3 = inPoints[2].x, m3 = inPoints[2].m, x4 = inPoints[3].x, m4 = inPoints[3].m;
    const double d13 = x1 - x3, S = x1 * x2 * x3, u = m1 - 1.;
    const double O = (m3 - 1.) * (m2 - m1) * x1 * x2 + ((m1 - m3) * (m2 - 1.) * x1 - (m2 - m3) * u * x2) * x3;
    const double numerator = ((d13 * m4 * (x2 - x4) - (x2 - x3) * m3 * (x1 - x4)) * m2 +
                              (d13 * m3 * (x2 - x4) - (x2 - x3) * m4 * (x1 - x4) - (x1 - x2) * m2 * (x3 - x4)) * m1 -
                              m3 * m4 * (x1 - x2) * (x3 - x4)) *
                             S * x4;
    const double denominator = O * x4 * x4 + ((((m1 - m4) * (1. - m2) * x1 + (m2 - m4) * u * x2) * x3 * x3 +
                                               (x1 * x1 * (m2 - 1.) - x2 * x2 * u) * (m3 - m4) * x3 +
                                               (m4 * (x2 - x1) + m2 * x1 - m1 * x2) * (1. - m3) * x1 * x2) *
                                                  x4 +
                                              (m1 * (x3 - x2) + m3 * (x2 - x1) + d13 * m2) * (m4 - 1.) * S);
    const double W4 = std::fabs(numerator / denominator);
    const double W2 = std::sqrt(W4);
    // A negative t² is raised to zero instead of being rejected, so a result with t = 0 may mean
    // that the conditions asked for less than no gain at Nyquist. designLowPass looks for this and
    // tries other points.
    const double t2 = detail::negativeToZero(((((x2 - x1) * m2 + d13 * m3) * m1 + m2 * m3 * (x3 - x2)) * S + O * W4) /
                                             (((x3 - x1) * m2 + (x1 - x2) * m3 + (x2 - x3) * m1) * S));
    // Written as a negated test so that NaN from a zero denominator is rejected as well as
    // infinite or huge values.
    if (!(std::isfinite(t2) && t2 <= 1e30))
        throw EquationSolutionException();
    const double t = std::sqrt(t2);
    const double alpha2 = (-m3 * x4 * W4 + x4 * W4 + x3 * m4 * W4 - 2. * m4 * x3 * x4 * W2 + 2. * m3 * x3 * x4 * W2 +
                           x3 * m4 * x4 * x4 + x3 * x3 * t2 * x4 - x3 * x3 * m3 * x4 - t2 * x3 * x4 * x4 - x3 * W4) /
                          ((m3 - m4) * x3 * x4);
    const double beta2 =
        (m4 * W4 - 2. * m4 * x4 * W2 + 2. * t * x4 * W2 + x4 * x4 * m4 + alpha2 * m4 * x4 - t2 * x4 * x4 - W4) / x4;
    return {t, beta2, alpha2, W2};
}

// The low-pass counterpart of solveHighPassPeak: value and zero slope at xp, plus the values at
// in2 and in3. inNyquistLevel is a squared magnitude, like the m of the points.
MatchedSecondOrder solveLowPassPeak(const MagnitudePoint& inPeak, const MagnitudePoint& in2, const MagnitudePoint& in3,
                                    double inNyquistLevel)
{
    const double xp = inPeak.x, mp = inPeak.m, x2 = in2.x, m2 = in2.m, x3 = in3.x, m3 = in3.m;
    const double u = mp - 1.;
    const double H = (m3 - 1.) * (m2 - mp) * x2 - (m2 - 1.) * (m3 - mp) * x3;
    const double M =
        xp * xp * H + (m2 * x3 + (x2 - x3) * mp - m3 * x2) * u * x2 * x3 + 2. * (m3 - m2) * u * x2 * x3 * xp;
    const double W4 = (m2 - mp) * (m3 - mp) * x2 * (x2 - x3) * x3 * xp * xp / M;
    if (W4 < 0.)
        throw EquationSolutionException();
    const double W2 = std::sqrt(W4);
    // k is t² as the conditions give it; the level at Nyquist bounds t from below.
    const double k = (H * mp * xp * xp + u * x2 * x3 * ((mp * x2 + (x3 - x2) * m3) * m2 - m3 * mp * x3) -
                      2. * u * (m2 - m3) * mp * x2 * x3 * xp) /
                     M;
    // When the limit applies, t² exceeds k while β² and α² below still use k for the squared term.
    // The squared magnitude then rises by (t² − k)·x² over the denominator, so the match is no
    // longer exact and the difference is largest towards Nyquist.
    const double t = std::sqrt(k < inNyquistLevel ? inNyquistLevel : k);
    const double beta2 =
        detail::negativeToZero((((2. * xp * m3 + (k - m3) * x3) * x3 + (1. - m3) * W4 - 2. * t * W2 * x3) * mp +
                                2. * (t * W2 - k * xp) * m3 * x3) /
                               ((m3 - mp) * x3));
    const double alpha2 =
        (-m3 * x3 * x3 + k * x3 * x3 + 2. * m3 * W2 * x3 - 2. * t * W2 * x3 + beta2 * x3 - m3 * W4 + W4) / (m3 * x3);
    return {t, beta2, alpha2, W2};
}

} // namespace detail

// Warps only the corner frequency, so the response agrees with the analog one there and is
// squeezed above it. It takes no floor: the stop band falls to zero. The output gain is already in
// the classic numerator, so callers must not apply it again.
void designPrewarpedHighPass(double inFrequency, double inQ, double inOutputGainDb,
                             SecondOrderCoefficients& outCoefficients, double inSampleRate)
{
    ONDREL_DESIGN_CHECK(inSampleRate > 0., "Invalid sample rate: " << inSampleRate);
    // The negated comparison also reports a NaN frequency. The tangent behind the prewarping has
    // its pole at Nyquist.
    if (!(inFrequency < .5 * inSampleRate))
        ONDREL_REPORT(core::kAssertMessageBox, "inParams.mFrequency < .5 * inSampleRate", __LINE__,
                      "High-pass at " << inFrequency << " Hz for " << inSampleRate << " Hz");
    const double omega = prewarp(kTwoPi * inFrequency, inSampleRate);
    const SecondOrderAnalogCoefficients analog =
        detail::classicHighPass(omega, inQ, dbToGain(inOutputGainDb));
    outCoefficients = bilinearSecondOrder(analog, 2. * inSampleRate);
    ONDREL_DESIGN_CHECK(DigitalIIRTools<2>::isStable(outCoefficients),
                        "Coefficients " << detail::describeCoefficients(outCoefficients));
    ONDREL_DESIGN_CHECK(DigitalIIRTools<2>::isMinimumPhase(outCoefficients),
                        "Coefficients " << detail::describeCoefficients(outCoefficients));
}

void designHighPass(const SecondOrderPassParams& inParams, SecondOrderCoefficients& outCoefficients,
                    SecondOrderAnalogCoefficients& outPrototype, double inSampleRate)
{
    ONDREL_DESIGN_CHECK(inSampleRate > 0., "Invalid sample rate: " << inSampleRate);
    ONDREL_DESIGN_CHECK(inParams.mFrequency <= 2. * inSampleRate,
                        "High-pass at " << inParams.mFrequency << " Hz for " << inSampleRate << " Hz");
    const double L = inParams.mFloor;
    const double Q = inParams.mQ;
    // The output gain is passed as 0 dB because the solvers assume the unscaled form, with DC
    // level L; finishDesign applies the real gain.
    analogFlooredHighPass({inParams.mFrequency, Q, L, 0.}, outPrototype);
    const PointMaker point{outPrototype, inSampleRate};

    detail::MatchedSecondOrder matched;
    if (L >= 0.98) {
        // Close enough to flat: the prototype itself.
        matched = {outPrototype[0], square(outPrototype[1]), square(outPrototype[4]), outPrototype[5]};
    } else {
        // The peak: the larger root of the stationary-point equation, if any.
        const StationaryEquation e = stationaryEquation(outPrototype);
        double omegaPeak = 0.;
        if (!(e.b * e.b - 4. * e.a * e.c < 0.)) {
            const std::array<Complex, 2> roots = quadraticRoots(e.a, e.b, e.c);
            // Negative roots and a root at −∞ are raised to 0, so omegaPeak = 0 means that there
            // is no peak above DC.
            omegaPeak = std::sqrt(std::max(std::max(roots[0].real(), 0.), std::max(roots[1].real(), 0.)));
        }
        const double F0 = 2.84 * inSampleRate;
        bool solved = true;
        if (omegaPeak > 0. && omegaPeak < F0 && Q > kHighPassPeakQ) {
            const double omegaLow = 0.005 * omegaPeak;
            // A low peak takes its third point near the top of the band, a high one takes it well
            // below the peak. At 48 kHz F0 is about 21.7 kHz and the switch is near 4.3 kHz: a 1
            // kHz peak is matched at 5 Hz and 21.7 kHz, a 10 kHz peak at 50 Hz and 300 Hz.
            const double omega3 = omegaPeak > 0.2 * F0 ? 0.03 * omegaPeak : F0;
            try {
                matched = detail::solveHighPassPeak(point(omegaPeak), point(omegaLow), point(omega3), L);
            } catch (const EquationSolutionException&) {
                ONDREL_REPORT(core::kAssertMessageBox, "false", __LINE__,
                              "No peak-matched high-pass at " << inParams.mFrequency << " Hz, Q " << Q << " for "
                                                              << inSampleRate << " Hz; using the prewarped design");
                solved = false;
            }
        } else {
            double F, J, K;
            // With this Q, a peak gets here only from F0 upwards, too close to Nyquist for the
            // stationary-point solve. F then lies between 2.84 and 2.9919 times the sample rate,
            // above J, so the four points stay distinct.
            if (omegaPeak * omegaPeak > 1. && Q > kHighPassPeakQ && omegaPeak < 3.1344 * inSampleRate) {
                F = std::min(2.9919 * inSampleRate, omegaPeak);
                J = 2.5645 * inSampleRate;
                K = 0.4 * J;
            } else {
                // Moves the inner points towards the corner as the floor rises: L = 0 gives J =
                // 0.316·K0 and K = 0.1·K0, L = 0.5 gives 0.742·K0 and 0.55·K0. Since L < 0.98
                // here, h stays below 1 and F > J > K holds.
                const double h = 0.9 * L + 0.1;
                const double K0 = std::min(kTwoPi * inParams.mFrequency, F0);
                J = std::sqrt(h) * K0;
                K = h * K0;
                F = F0;
            }
            try {
                matched = detail::solveHighPassFourPoint({point(F), point(J), point(K), point(0.005 * K)}, L);
            } catch (const EquationSolutionException&) {
                solved = false;
            }
        }
        // The prewarped design has no floor, so the returned prototype is replaced by the classic
        // one to agree with it. Both already carry the output gain, and returning here keeps
        // finishDesign from applying it twice.
        if (!solved) {
            designPrewarpedHighPass(inParams.mFrequency, Q, inParams.mOutputGainDb, outCoefficients, inSampleRate);
            analogHighPass(inParams, outPrototype);
            return;
        }
    }

    // L·W² as the s⁰ coefficient makes the DC gain equal to the floor before the output gain.
    finishDesign(assemble(matched, L * matched.W2), dbToGain(inParams.mOutputGainDb), Zeros::kDoubleAtDc,
                 inSampleRate, outCoefficients, outPrototype);
}

void designHighPass(const SecondOrderPassParams& inParams, SecondOrderCoefficients& outCoefficients,
                    double inSampleRate)
{
    SecondOrderAnalogCoefficients prototype;
    designHighPass(inParams, outCoefficients, prototype, inSampleRate);
}

void designLowPass(const SecondOrderPassParams& inParams, SecondOrderCoefficients& outCoefficients,
                   SecondOrderAnalogCoefficients& outPrototype, double inSampleRate)
{
    ONDREL_DESIGN_CHECK(inSampleRate > 0., "Invalid sample rate: " << inSampleRate);
    const double L = inParams.mFloor;
    const double Q = inParams.mQ;
    // The highest matching frequency of the resonant peak solve, and the limit that keeps the flat
    // case away from the pole of the prewarping at Nyquist.
    const double omega408 = 0.408 * kTwoPi * inSampleRate;
    // Below 0.00022·fs the matching points would crowd into the ill-conditioned corner
    // near DC; the prototype keeps the requested frequency.
    const double omegaMin = kTwoPi * std::max(0.00022 * inSampleRate, inParams.mFrequency);
    analogFlooredLowPass({inParams.mFrequency, Q, L, 0.}, outPrototype);
    const PointMaker point{outPrototype, inSampleRate};
    const double n2 = outPrototype[0], n1 = outPrototype[1], n0 = outPrototype[2];
    const double d2 = outPrototype[3], d1 = outPrototype[4], d0 = outPrototype[5];

    // Where the prototype's magnitude crosses 1 again above DC.
    const double N = n1 * n1 - 2. * n2 * n0;
    const double D = d1 * d1 - 2. * d2 * d0;
    // Numerator and denominator of |H|² set equal. The floored form has n0 = d0, so crossingC is 0
    // and one root is x = 0, at DC.
    const double crossingA = n2 * n2 - d2 * d2, crossingB = N - D, crossingC = n0 * n0 - d0 * d0;
    bool hasCrossing = false;
    double omegaCrossing = 0.;
    if (!(crossingB * crossingB - 4. * crossingA * crossingC < 0.)) {
        // The first root is the one of larger magnitude, hence the crossing away from DC. A
        // classic low-pass with ω0 = 1 and Q = 1 gives −x² + x = 0 and x = 1; a negative root
        // means that the response does not cross 1 again.
        const double x = quadraticRoots(crossingA, crossingB, crossingC)[0].real();
        if (x >= 0.) {
            hasCrossing = true;
            omegaCrossing = std::sqrt(x);
        }
    }

    detail::MatchedSecondOrder matched;
    bool solved = true;
    bool resonant = !(L > 0.99) && hasCrossing && Q > kLowPassResonanceQ;
    double omegaPeak = 0.;
    if (resonant) {
        const StationaryEquation e = stationaryEquation(outPrototype);
        const double discriminant = e.b * e.b - 4. * e.a * e.c;
        if (discriminant < 0.) {
            ONDREL_REPORT(core::kAssertMessageBox, "false", __LINE__,
                          "Resonant low-pass at " << inParams.mFrequency << " Hz, Q " << Q
                                                  << " without a stationary point; matching it as non-resonant");
            resonant = false;
        } else {
            // The root that stays finite when the equation degenerates to first order
            // (no s¹ term in the prototype's numerator): c/q, not the second root.
            const double q = -0.5 * (e.b + (e.b >= 0. ? 1. : -1.) * std::sqrt(discriminant));
            // For the classic low-pass with ω0 = 1 and Q = 1, a = 0, b = −2 and c = 1 give q = 2
            // and x = 0.5, a peak at 0.707·ω0. Giving the square root the sign of b avoids
            // cancellation in q.
            omegaPeak = std::sqrt(std::max(e.c / q, 0.));
        }
    }

    if (L > 0.99) {
        const double W = prewarp(std::min(omegaMin, omega408), inSampleRate);
        // With t = 1 and β² = α², assemble returns the same numerator and denominator, so the
        // section is flat and only the output gain remains.
        matched = {1., W, W, W * W};
    } else if (!resonant) {
        constexpr double kFactors[] = {0.4535, 0.4792, 0.4851, 0.4985, 0.4375};
        solved = false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            const double omegaK = kFactors[attempt] * kTwoPi * inSampleRate;
            // Keeps the second point below the top one. At 48 kHz the first attempt puts omegaK at
            // 21768 Hz; a 1 kHz corner is matched at 1000, 500 and 250 Hz, a 20 kHz corner at
            // 13061 Hz, its half and its quarter.
            const double omegaA = std::min(omegaMin, 0.6 * omegaK);
            detail::MatchedSecondOrder candidate;
            try {
                candidate = detail::solveLowPassFourPoint(
                    {point(omegaK), point(omegaA), point(0.5 * omegaA), point(0.25 * omegaA)});
            } catch (const EquationSolutionException&) {
                // Only the first three attempts move on after a failure. The fifth factor is
                // reached solely when the fourth solves with t = 0.
                if (attempt < 3)
                    continue;
                break;
            }
            // t = 0 would force a zero at Nyquist, so other points are tried first; the last
            // attempt accepts it.
            if (detail::countsAsZero(candidate.t) && attempt < 4)
                continue;
            matched = candidate;
            solved = true;
            break;
        }
    } else {
        try {
            if (omegaPeak <= 0.49 * kTwoPi * inSampleRate) {
                // Read directly from the prototype, because prewarping has no finite value at
                // Nyquist and a matching point cannot be placed there.
                const double nyquistLevel = analogMagnitudeSquared(outPrototype, kPi * inSampleRate);
                // The 0.9 factor keeps the crossing point below omega408, since the solve needs
                // two distinct frequencies besides the peak.
                matched = detail::solveLowPassPeak(point(omegaPeak), point(std::min(omegaCrossing, 0.9 * omega408)),
                                                   point(omega408), nyquistLevel);
            } else {
                // The peak is too close to Nyquist to be a matching point, so the curve is fitted
                // at 0.4985, 0.408, 0.204 and 0.102 times the sample rate.
                matched = detail::solveLowPassFourPoint({point(0.4985 * kTwoPi * inSampleRate), point(omega408),
                                                         point(0.5 * omega408), point(0.25 * omega408)});
            }
        } catch (const EquationSolutionException&) {
            solved = false;
        }
    }

    // Without a matched set: the prototype itself, unwarped.
    const SecondOrderAnalogCoefficients chosen =
        solved ? assemble(matched, matched.W2) : SecondOrderAnalogCoefficients{n2, n1, n0, 1., d1, n0};
    // Scales outPrototype, which is allowed only now that all points have been taken. The low-pass
    // zeros are checked without reflection or tolerance.
    finishDesign(chosen, dbToGain(inParams.mOutputGainDb), Zeros::kMinimumPhase, inSampleRate, outCoefficients,
                 outPrototype);
}

void designLowPass(const SecondOrderPassParams& inParams, SecondOrderCoefficients& outCoefficients, double inSampleRate)
{
    SecondOrderAnalogCoefficients prototype;
    designLowPass(inParams, outCoefficients, prototype, inSampleRate);
}

} // namespace dsp
