/*
 * Designs a digital bell by building its analog prototype, fitting a second analog set to it on
 * the prewarped frequency axis, and taking the bilinear transform of that fitted set. The fit asks
 * for the prototype's squared magnitude at a true frequency but places it at the prewarped one, so
 * the transform brings it back to where it belongs. designPeak picks the fit by gain and centre
 * frequency. The output gain enters only after the fit, because the solvers assume a gain of 1 at
 * DC.
 */
#include "dsp/design/PeakDesigner.h"

#include "dsp/design/AnalogMagnitude.h"
#include "dsp/design/Bilinear.h"
#include "dsp/design/DesignCheck.h"
#include "dsp/design/DesignGain.h"
#include "dsp/design/IIRTools.h"

#include <algorithm>
#include <cmath>

namespace dsp {

namespace {

constexpr int kNumCoefficients = DigitalIIRTools<2>::kNumCoefficients;
constexpr int kNumAnalogCoefficients = 6;

double square(double inValue)
{
    return inValue * inValue;
}

// Unit gain at DC and at infinity, A² at ω0; built at 0 dB output gain.
void analogPeak(const PeakParams& inParams, SecondOrderAnalogCoefficients& outCoefficients)
{
    // Gains too small to matter, negative ones included, become +1e-6 dB, so the numerator and
    // denominator never coincide exactly.
    const double gainDb = std::fabs(inParams.mGainDb) < 1e-6 ? 1e-6 : inParams.mGainDb;
    const double A = detail::dbToGainDouble(gainDb / 2.);
    const double B = detail::dbToGainDouble(std::fabs(gainDb) / 2.);
    const double omega0 = kTwoPi * inParams.mFrequency;
    const double omega0Squared = omega0 * omega0;
    // The s¹ coefficients have the ratio A², the gain at ω0. At +20 dB, A = B = √10 gives 10·ω0/Q
    // over ω0/Q; at −20 dB, B = 1/A gives ω0/Q over 10·ω0/Q. A cut is therefore the exact inverse
    // of the boost of the same size.
    outCoefficients = {1., A * B * omega0 / inParams.mQ,   omega0Squared,
                       1., B * omega0 / (A * inParams.mQ), omega0Squared};
    ONDREL_DESIGN_CHECK(dsp::checkBuffer(outCoefficients, kNumAnalogCoefficients),
                        "Analog prototype " << detail::describeCoefficients(outCoefficients));
}

SecondOrderAnalogCoefficients flatSet(double inW)
{
    // Numerator and denominator are identical, so the gain is 1 at every frequency; inW only
    // places the cancelling roots, which lie in the left half plane for inW > 0.
    return {1., inW, inW * inW, 1., inW, inW * inW};
}

// Magnitude A² with a stationary point at prewarp(ω0), and the prototype's magnitude at
// ωF (close to 0.4·fs) and at ω0/2.
SecondOrderAnalogCoefficients matchCentre(const SecondOrderAnalogCoefficients& inPrototype, double inGainDb,
                                          double inOmega0, double inSampleRate)
{
    const double omegaM = 0.3968 * kTwoPi * inSampleRate;
    // The step of 0.05·fs rad/s away from ωM keeps ωF at least that far from ω0 on either side:
    // about 0.405·fs for centres up to 0.3968·fs, about 0.389·fs above. If the two met, g would be
    // 0, and β² is divided by it.
    const double omegaF = inOmega0 <= omegaM ? omegaM + 0.05 * inSampleRate : omegaM - 0.05 * inSampleRate;
    const double a = square(prewarp(inOmega0, inSampleRate));
    const double A = detail::dbToGainDouble(inGainDb / 2.);
    // Squared magnitude wanted at the centre: A² is the gain, so b = A⁴. At +20 dB, A² = 10 and b
    // = 100.
    const double b = square(A * A);
    const double c = square(prewarp(omegaF, inSampleRate));
    const double d = analogMagnitudeSquared(inPrototype, omegaF);
    const double e = square(prewarp(0.5 * inOmega0, inSampleRate));
    const double f = analogMagnitudeSquared(inPrototype, 0.5 * inOmega0);

    const double g = d - b;
    const double h = a * a;
    const double l = (c - e) * (b - f) * g * c * e * h;
    const double k = ((f - 1.) * g * c - (f - b) * (d - 1.) * e) * h - 2. * (d - f) * (b - 1.) * c * e * a +
                     ((e - c) * b + f * c - d * e) * (1. - b) * c * e;
    // W⁴ solves k·W⁴ + l = 0; the stable quadratic formula without a linear term.
    const double m = -0.5 * std::sqrt(std::fabs(4. * k * l));
    // The two quotients are the positive and negative square root of −l/k, and W² is the positive
    // one. With k = 4 and l = −36, m = −12, l/m = 3 and m/k = −3, so W² = 3 and 4·9 − 36 = 0.
    const double W2 = std::max(l / m, m / k);
    const double W4 = W2 * W2;
    // Touching the level b at x = a means that numerator minus b times denominator, both squared,
    // equals (t² − b)·(x − a)². Comparing the constant terms gives t² = b + (1 − b)·W⁴/a²;
    // comparing the linear terms gives α² below once β² is known.
    const double t = std::sqrt(std::fabs((1. - b) * W4 + h * b)) / a;
    const double beta2 = ((2. * g * W2 + (b * c - d * a) * t) * a * c * t + b * d * c * h +
                          (W4 - (c * c + W4) * d) * b * a + (b - 1.) * d * c * W4) /
                         (g * c * a);
    const double alpha2 = (2. * a * t * t - 2. * W2 * t + 2. * b * W2 + beta2 - 2. * b * a) / b;
    // β and α are the square roots of these values, so a negative one means that no real set meets
    // the conditions.
    ONDREL_DESIGN_CHECK(beta2 >= 0., "Peak at " << inOmega0 / kTwoPi << " Hz for " << inSampleRate << " Hz");
    ONDREL_DESIGN_CHECK(alpha2 >= 0., "Peak at " << inOmega0 / kTwoPi << " Hz for " << inSampleRate << " Hz");
    return {t, std::sqrt(beta2), W2, 1., std::sqrt(alpha2), W2};
}

// The prototype's magnitude at ωa = 0.499 × 2π·fs and at 0.8, 0.65 and 0.15 times ωa.
SecondOrderAnalogCoefficients matchNearNyquist(const SecondOrderAnalogCoefficients& inPrototype, double inOmega0,
                                               double inSampleRate)
{
    // Centres handled here lie at or above ωa, where the prewarping tangent runs away, so the four
    // points depend on the sample rate alone: about 0.499, 0.399, 0.324 and 0.075·fs.
    const double omegaA = 0.499 * kTwoPi * inSampleRate;
    const auto P = [inSampleRate](double inOmega) { return square(prewarp(inOmega, inSampleRate)); };
    const auto m = [&inPrototype](double inOmega) { return analogMagnitudeSquared(inPrototype, inOmega); };
    const double Pa = P(omegaA), P8 = P(0.8 * omegaA), P65 = P(0.65 * omegaA), P15 = P(0.15 * omegaA);
    const double ma = m(omegaA), m8 = m(0.8 * omegaA), m65 = m(0.65 * omegaA), m15 = m(0.15 * omegaA);

    const double D40 = (P15 - P65) * ma + (P65 - Pa) * m15 + (Pa - P15) * m65;
    const double D35 = (m65 - m15) * (ma - 1.) * P65;
    const double D39 = Pa * P65 * P15;
    const double num =
        ((m8 * (Pa - P15) * (P65 - P8) - (P65 - P15) * m15 * (Pa - P8)) * m65 +
         (m15 * (Pa - P15) * (P65 - P8) - (P65 - P15) * m8 * (Pa - P8) - (Pa - P65) * m65 * (P15 - P8)) * ma -
         m8 * m15 * (Pa - P65) * (P15 - P8)) *
        D39 * P8;
    const double den = P8 * P8 * ((m65 - ma) * (m15 - 1.) * Pa * P65 + ((m65 - 1.) * (ma - m15) * Pa - D35) * P15) +
                       (m8 - 1.) * Pa * P65 * P15 * D40 +
                       (P15 * P15 * ((ma - m8) * (1. - m65) * Pa + (m65 - m8) * (ma - 1.) * P65) +
                        (Pa * Pa * (m65 - 1.) - P65 * P65 * (ma - 1.)) * (m15 - m8) * P15 +
                        ((P65 - Pa) * m8 + m65 * Pa - ma * P65) * (1. - m15) * Pa * P65) *
                           P8;
    const double V = num / den;
    // W = 0 would take away both constant terms and with them the gain of 1 at DC, so a flat set
    // is returned before W is used.
    if (V == 0.)
        return flatSet(prewarp(std::min(inOmega0, omegaA), inSampleRate));
    const double W4 = std::fabs(V);
    const double W2 = std::sqrt(W4);

    const double t2 = ((m65 * m15 * (P65 - P15) + (m65 * (Pa - P65) + (P15 - Pa) * m15) * ma) * D39 +
                       ((m15 - 1.) * (ma - m65) * Pa * P65 + ((1. - m65) * (ma - m15) * Pa + D35) * P15) * W4) /
                      (D40 * D39);
    ONDREL_DESIGN_CHECK(t2 >= 0., "Peak at " << inOmega0 / kTwoPi << " Hz for " << inSampleRate << " Hz");
    const double t = std::sqrt(t2);

    // The last term of β² carries t, the gain at infinity, which the conditions call for;
    // the level at ωa is only close to it.
    const double r = 1. / ((ma - m65) * Pa * P65);
    const double alpha2 = r * (W4 * (P65 + (m65 - 1.) * Pa) - 2. * m65 * Pa * P65 * W2 +
                               ((Pa - P65) * t2 + m65 * P65) * Pa * P65 - ma * P65 * square(Pa - W2));
    const double beta2 =
        r * (W4 * (ma * (m65 - 1.) * Pa + m65 * P65 - ma * m65 * P65) +
             ((t2 - ma) * m65 * Pa + (m65 - t2) * ma * P65) * Pa * P65 + 2. * t * (ma - m65) * Pa * P65 * W2);
    if (alpha2 >= 0. && beta2 >= 0.)
        return {t, std::sqrt(beta2), W2, 1., std::sqrt(alpha2), W2};
    // When the damping terms have no real root, both become W. The gains that t and W² fix, t at
    // infinity and 1 at DC, are kept; the match at the four points is given up.
    const double W = std::sqrt(W2);
    return {t, W, W2, 1., W, W2};
}

} // namespace

void designPeak(const PeakParams& inParams, SecondOrderCoefficients& outCoefficients,
                SecondOrderAnalogCoefficients& outPrototype, double inSampleRate)
{
    ONDREL_DESIGN_CHECK(inSampleRate > 0., "Invalid sample rate: " << inSampleRate);
    // Built first because each branch below either copies the prototype or samples it.
    analogPeak(inParams, outPrototype);

    const double omega0 = kTwoPi * inParams.mFrequency;
    SecondOrderAnalogCoefficients matched;
    // This test has to precede the others: with a gain near 0 dB the target levels are all close
    // to 1, and the centre match would divide by a difference close to 0.
    if (std::fabs(inParams.mGainDb) < 1e-6) {
        matched = flatSet(prewarp(std::min(omega0, 0.3968 * kTwoPi * inSampleRate), inSampleRate));
    } else if (omega0 < 0.0005 * kPi * inSampleRate) {
        // Far below any warping: the prototype as it is.
        matched = outPrototype;
    } else if (omega0 >= 0.998 * kPi * inSampleRate) {
        // From 0.998 times Nyquist on, for example 23952 Hz at 48 kHz, the centre itself can no
        // longer serve as a matching point.
        matched = matchNearNyquist(outPrototype, omega0, inSampleRate);
    } else {
        matched = matchCentre(outPrototype, inParams.mGainDb, omega0, inSampleRate);
    }

    outCoefficients = bilinearSecondOrder(matched, 2. * inSampleRate);
    const double outputGain = detail::dbToGainDouble(inParams.mOutputGainDb);
    // Scaling the numerator leaves zeros and poles where they are, so the fitted shape is kept and
    // the prototype stays comparable with the digital set.
    scaleNumerator(outCoefficients, outputGain);
    scaleNumerator(outPrototype, outputGain);
    ONDREL_DESIGN_CHECK(dsp::checkBuffer(outCoefficients, kNumCoefficients),
                        "Coefficients " << detail::describeCoefficients(outCoefficients));
    ONDREL_DESIGN_CHECK(DigitalIIRTools<2>::isStable(outCoefficients),
                        "Coefficients " << detail::describeCoefficients(outCoefficients));
    ONDREL_DESIGN_CHECK(DigitalIIRTools<2>::isMinimumPhase(outCoefficients),
                        "Coefficients " << detail::describeCoefficients(outCoefficients));
}

void designPeak(const PeakParams& inParams, SecondOrderCoefficients& outCoefficients, double inSampleRate)
{
    SecondOrderAnalogCoefficients prototype;
    designPeak(inParams, outCoefficients, prototype, inSampleRate);
}

} // namespace dsp
