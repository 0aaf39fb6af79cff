/*
 * Turns filter parameters into first-order digital coefficients by fitting a new analog section to
 * samples of a prototype's magnitude and transforming that section. The high-pass and low-pass
 * share one routine, while the low shelf is rewritten as a high shelf. Both routes build the
 * prototype at unit overall gain, choose a fallback, try a solver that throws when it finds no
 * usable solution, and end in the same finishing step. The overall gain enters only there, because
 * the low-pass solver assumes a DC level of 1. Nothing is kept between calls.
 */
#include "dsp/design/FirstOrderDesigners.h"

#include "dsp/design/AnalogMagnitude.h"
#include "dsp/design/Bilinear.h"
#include "dsp/design/DesignCheck.h"
#include "dsp/design/DesignGain.h"
#include "dsp/design/EquationSolutionException.h"
#include "dsp/design/IIRTools.h"

#include <algorithm>
#include <cmath>

namespace dsp {

namespace {

constexpr int kNumCoefficients = DigitalIIRTools<1>::kNumCoefficients;
// Numerator then denominator, falling powers of s: {n1, n0, d1, d0} stands for (n1·s + n0)/(d1·s +
// d0).
constexpr int kNumAnalogCoefficients = 4;

double square(double inValue)
{
    return inValue * inValue;
}

void buildPrototype(double inN1, double inN0, double inD1, double inD0, FirstOrderAnalogCoefficients& outCoefficients)
{
    outCoefficients = {inN1, inN0, inD1, inD0};
    ONDREL_DESIGN_CHECK(dsp::checkBuffer(outCoefficients, kNumAnalogCoefficients),
                        "Analog prototype " << detail::describeCoefficients(outCoefficients));
}

// Transforms the chosen analog set, applies the overall gain to the result and to the
// returned prototype, and checks the result. A failed check does not stop the design.
void finishDesign(const FirstOrderAnalogCoefficients& inMatched, double inGain, double inSampleRate,
                  FirstOrderCoefficients& outCoefficients, FirstOrderAnalogCoefficients& ioPrototype)
{
    // The second argument is the bilinear constant K = 2·fs. The matching frequencies must be
    // prewarped for the same K, or the fitted magnitudes land at other digital frequencies.
    outCoefficients = bilinearFirstOrder(inMatched, 2. * inSampleRate);
    scaleNumerator(outCoefficients, inGain);
    // The caller's prototype gets the same factor, so it stays comparable with the digital
    // response. This must come after the matching, which reads the prototype at unit gain.
    scaleNumerator(ioPrototype, inGain);
    ONDREL_DESIGN_CHECK(dsp::checkBuffer(outCoefficients, kNumCoefficients),
                        "Coefficients " << detail::describeCoefficients(outCoefficients));
    ONDREL_DESIGN_CHECK(DigitalIIRTools<1>::isStable(outCoefficients),
                        "Coefficients " << detail::describeCoefficients(outCoefficients));
    ONDREL_DESIGN_CHECK(DigitalIIRTools<1>::isMinimumPhase(outCoefficients),
                        "Coefficients " << detail::describeCoefficients(outCoefficients));
}

enum class PassKind { kHighPass, kLowPass };

// Shared body of both pass designers. The kind selects the prototype, the solver and the report
// text; the frequencies used for matching are the same for both.
void designFirstOrderPass(PassKind inKind, const FirstOrderPassParams& inParams,
                          FirstOrderCoefficients& outCoefficients, FirstOrderAnalogCoefficients& outPrototype,
                          double inSampleRate)
{
    ONDREL_DESIGN_CHECK(inSampleRate > 0., "Invalid sample rate: " << inSampleRate);
    const bool highPass = inKind == PassKind::kHighPass;
    // Looks like a no-op but rounds the floor to the precision available near 1: a floor of 1e-20
    // becomes exactly 0, while 0.5 is unchanged.
    const double floorLevel = (inParams.mFloor - 1.) + 1.;
    const double omega = kTwoPi * inParams.mFrequency;
    if (highPass)
        buildPrototype(1., floorLevel * omega, 1., omega, outPrototype);
    else
        buildPrototype(floorLevel, omega, 1., omega, outPrototype);
    const double n1 = outPrototype[0], n0 = outPrototype[1], d1 = outPrototype[2], d0 = outPrototype[3];

    // Flat for the high-pass, the prewarped low-pass otherwise.
    const double fallbackCorner = prewarp(kTwoPi * std::min(0.49 * inSampleRate, inParams.mFrequency), inSampleRate);
    // In the high-pass n1 is 1, so numerator and denominator agree and the section is flat. In the
    // low-pass n1 is the floor, which therefore survives in the fallback. The cap at 0.49·fs above
    // keeps the prewarping tangent away from its pole at fs/2.
    FirstOrderAnalogCoefficients matched{n1, fallbackCorner, 1., fallbackCorner};

    // A floor of 1 makes the sampled magnitudes equal, and the solvers' denominators vanish.
    // Testing first lets this legitimate setting use the fallback without an error report. Only
    // one difference can be nonzero: n0 − d0 for the high-pass, n1 − d1 for the low-pass.
    const bool flat = std::fabs(n0 - d0) <= 1e-5 && std::fabs(n1 - d1) <= 1e-5;
    if (!flat) {
        const double omegaK = 1.5672 * inSampleRate;
        // The cap keeps the two points apart, since equal frequencies make the solvers throw. At
        // 48 kHz omegaK is 75225.6 rad/s, about 11973 Hz, so corners above roughly 9578 Hz are
        // sampled at that lower frequency instead.
        const double omegaL = std::min(0.8 * omegaK, kTwoPi * inParams.mFrequency);
        const double mL = analogMagnitudeSquared(outPrototype, omegaL);
        const double mK = analogMagnitudeSquared(outPrototype, omegaK);
        // Magnitudes are read at the true frequencies but assigned to the prewarped ones. The
        // bilinear transform maps a prewarped frequency back to the true one, so the digital
        // filter takes the prototype's value there.
        const double xL = square(prewarp(omegaL, inSampleRate));
        const double xK = square(prewarp(omegaK, inSampleRate));
        try {
            matched = highPass ? detail::solveFirstOrderHighPass(square(n0 / d0), xL, mL, xK, mK)
                               : detail::solveFirstOrderLowPass(xL, mL, xK, mK);
        } catch (const EquationSolutionException&) {
            // The solver threw before the assignment, so matched still holds the fallback.
            ONDREL_REPORT(core::kAssertMessageBox, "false", __LINE__,
                          "No matched first-order " << (highPass ? "high" : "low") << "-pass at " << inParams.mFrequency
                                                    << " Hz for " << inSampleRate << " Hz; using the plain design");
        }
    }
    finishDesign(matched, detail::dbToGainDouble(inParams.mGainDb), inSampleRate, outCoefficients, outPrototype);
}

} // namespace

namespace detail {

// With p² = X, r² = Z and q² = a·Z from the DC condition, each remaining condition reads X·x + a·Z
// = m·(x + Z), linear in X and Z. Eliminating X gives Z; subtracting the two conditions then gives
// X. For a = 0, (x, m) = (1, 0.5) and (4, 0.8): den = −1.2, Z = 1, X = 1, which is s/(s + 1).
FirstOrderAnalogCoefficients solveFirstOrderHighPass(double inDcLevel, double inX1, double inM1, double inX2,
                                                     double inM2)
{
    const double a = inDcLevel, b = inX1, c = inM1, d = inX2, e = inM2;
    if (b - d == 0.)
        throw EquationSolutionException();
    const double den = e * b - c * d - a * (b - d);
    if (den == 0.)
        throw EquationSolutionException();
    const double Z = (b * c * d - e * b * d) / den;
    // Z and a·Z are squares of real coefficients, so a negative value means that no real section
    // meets the conditions.
    if (a * Z < 0. || Z < 0.)
        throw EquationSolutionException();
    const double X = ((c - e) * Z + b * c - d * e) / (b - d);
    if (X < 0.)
        throw EquationSolutionException();
    return {std::sqrt(X), std::sqrt(a * Z), 1., std::sqrt(Z)};
}

// The high-pass elimination with a DC level of 1, which forces q = r. The points may come in
// either order, but the numerator constant is recomputed from the first, so swapping them changes
// which condition absorbs the rounding.
FirstOrderAnalogCoefficients solveFirstOrderLowPass(double inX1, double inM1, double inX2, double inM2)
{
    const double a = inX1, b = inM1, c = inX2, d = inM2;
    if (a - c == 0.)
        throw EquationSolutionException();
    const double den = d * a - b * c - (a - c);
    if (den == 0.)
        throw EquationSolutionException();
    const double Z = (b - d) * a * c / den;
    if (Z < 0.)
        throw EquationSolutionException();
    const double X = ((b - d) * Z + a * b - d * c) / (a - c);
    if (X < 0.)
        throw EquationSolutionException();
    // q² = Z by construction; taking it from the first condition keeps that one exact.
    return {std::sqrt(X), std::sqrt(std::max(0., (Z + a) * b - a * X)), 1., std::sqrt(Z)};
}

} // namespace detail

void designFirstOrderHighPass(const FirstOrderPassParams& inParams, FirstOrderCoefficients& outCoefficients,
                              FirstOrderAnalogCoefficients& outPrototype, double inSampleRate)
{
    designFirstOrderPass(PassKind::kHighPass, inParams, outCoefficients, outPrototype, inSampleRate);
}

void designFirstOrderHighPass(const FirstOrderPassParams& inParams, FirstOrderCoefficients& outCoefficients,
                              double inSampleRate)
{
    // Scratch space: buildPrototype fills it before anything reads it.
    FirstOrderAnalogCoefficients prototype;
    designFirstOrderHighPass(inParams, outCoefficients, prototype, inSampleRate);
}

void designFirstOrderLowPass(const FirstOrderPassParams& inParams, FirstOrderCoefficients& outCoefficients,
                             FirstOrderAnalogCoefficients& outPrototype, double inSampleRate)
{
    designFirstOrderPass(PassKind::kLowPass, inParams, outCoefficients, outPrototype, inSampleRate);
}

void designFirstOrderLowPass(const FirstOrderPassParams& inParams, FirstOrderCoefficients& outCoefficients,
                             double inSampleRate)
{
    FirstOrderAnalogCoefficients prototype;
    designFirstOrderLowPass(inParams, outCoefficients, prototype, inSampleRate);
}

void designFirstOrderHighShelf(const ShelfParams& inParams, FirstOrderCoefficients& outCoefficients,
                               FirstOrderAnalogCoefficients& outPrototype, double inSampleRate)
{
    ONDREL_DESIGN_CHECK(inSampleRate > 0., "Invalid sample rate: " << inSampleRate);
    const double shelfGain = detail::dbToGainDouble(inParams.mGainDb);
    const double halfGain = detail::dbToGainDouble(inParams.mGainDb / 2.);
    const double linearShelf = halfGain * halfGain;
    // The prototype has its pole at the corner and its zero at corner/G. For G = 2 and 1000 Hz,
    // mode 0 puts zero and pole at 1000 and 2000 Hz, mode 1 at about 707 and 1414, mode 2 at 500
    // and 1000. For a cut the pole is the lower of the two, hence max and min against 1.
    double corner = inParams.mFrequency * std::max(linearShelf, 1.);
    switch (inParams.mShelfMode) {
    case 0:
        break;
    case 1:
        corner = inParams.mFrequency * halfGain;
        break;
    case 2:
        corner = inParams.mFrequency * std::min(1., linearShelf);
        break;
    default:
        ONDREL_REPORT(core::kAssertMessageBox, "false", __LINE__,
                      "Unknown shelf mode " << inParams.mShelfMode << "; using mode 0");
        break;
    }
    const double omegaC = kTwoPi * corner;
    buildPrototype(shelfGain, omegaC, 1., omegaC, outPrototype);

    // Fallback: the prototype itself, without prewarping.
    FirstOrderAnalogCoefficients matched = outPrototype;
    // Near 0 dB the prototype is practically flat and the matching equations degenerate, so the
    // fallback is used directly.
    if (!(std::fabs(inParams.mGainDb) < 1e-9)) {
        const double omegaN = kPi * inSampleRate;
        double omegaU = 0.55 * omegaN;
        // The corner may lie above Nyquist once the gain has moved it; the cap keeps the lower
        // point distinct from the upper one and inside the usable band.
        double omegaL = std::min(omegaC, 0.8 * omegaU);
        double mL = std::sqrt(analogMagnitudeSquared(outPrototype, omegaL));
        double mU = std::sqrt(analogMagnitudeSquared(outPrototype, omegaU));
        // Points on the same plateau carry no information about the transition: move
        // them toward the corner.
        const double difference = std::fabs(20. * std::log10(mU / mL));
        if (difference < 0.1) {
            // Blends the upper point's move: t is 0 up to 0.05 dB, 0.5 at 0.075 dB and 1 at 0.1
            // dB, so omegaU does not jump at the threshold. With a very low corner the target is
            // about a third of Nyquist.
            const double t = std::max(0., (difference - 0.05) * 20.);
            omegaU = t * (0.55 * omegaN) + (1. - t) * std::min(0.85 * omegaN, (omegaN + omegaC) / 3.);
            omegaL = std::min(omegaC, 0.6 * omegaU);
            // Both levels must be read again, because they have to belong to the moved
            // frequencies.
            mL = std::sqrt(analogMagnitudeSquared(outPrototype, omegaL));
            mU = std::sqrt(analogMagnitudeSquared(outPrototype, omegaU));
        }
        try {
            // The upper point goes first, unlike in the pass designers, so its condition is the
            // one used for the numerator constant.
            matched = detail::solveFirstOrderLowPass(square(prewarp(omegaU, inSampleRate)), mU * mU,
                                                     square(prewarp(omegaL, inSampleRate)), mL * mL);
        } catch (const EquationSolutionException&) {
            ONDREL_REPORT(core::kAssertMessageBox, "false", __LINE__,
                          "No matched first-order shelf at " << inParams.mFrequency << " Hz, " << inParams.mGainDb
                                                             << " dB for " << inSampleRate
                                                             << " Hz; using the unwarped prototype");
        }
    }
    finishDesign(matched, detail::dbToGainDouble(inParams.mOutputGainDb), inSampleRate, outCoefficients, outPrototype);
}

void designFirstOrderHighShelf(const ShelfParams& inParams, FirstOrderCoefficients& outCoefficients,
                               double inSampleRate)
{
    FirstOrderAnalogCoefficients prototype;
    designFirstOrderHighShelf(inParams, outCoefficients, prototype, inSampleRate);
}

void designFirstOrderLowShelf(const ShelfParams& inParams, FirstOrderCoefficients& outCoefficients,
                              FirstOrderAnalogCoefficients& outPrototype, double inSampleRate)
{
    ShelfParams highShelf = inParams;
    highShelf.mGainDb = -inParams.mGainDb;
    // The added gain restores the DC level that the negated shelf leaves at 0 dB. A 6 dB shelf
    // with −2 dB output becomes a −6 dB high shelf with +4 dB output: +4 dB at DC, −2 dB at high
    // frequencies.
    highShelf.mOutputGainDb = inParams.mOutputGainDb + inParams.mGainDb;
    designFirstOrderHighShelf(highShelf, outCoefficients, outPrototype, inSampleRate);
    ONDREL_DESIGN_CHECK(checkBuffer(outCoefficients, kNumCoefficients),
                        "Coefficients " << detail::describeCoefficients(outCoefficients));
}

void designFirstOrderLowShelf(const ShelfParams& inParams, FirstOrderCoefficients& outCoefficients, double inSampleRate)
{
    FirstOrderAnalogCoefficients prototype;
    designFirstOrderLowShelf(inParams, outCoefficients, prototype, inSampleRate);
}

} // namespace dsp
