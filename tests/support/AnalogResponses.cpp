/*
 * Gives the linear magnitude at one frequency of ideal analog low-pass, high-pass and bell
 * filters, and of designed digital sections. The analog functions put s = jw into the transfer
 * function and take the modulus of the complex result. The section functions lay a filter's stored
 * coefficients out numerator first and leave the evaluation to responseMagnitude.
 */
#include "support/AnalogResponses.h"

#include "support/Signals.h"

#include <cmath>
#include <complex>

namespace testing_support {

namespace {
constexpr double kTwoPi = 6.283185307179586;
} // namespace

double analogLowPassMagnitude(double inFrequency, double inCorner, double inQ)
{
    const double w = kTwoPi * inFrequency;
    const double w0 = kTwoPi * inCorner;
    // At the corner the real part vanishes and the result is inQ itself.
    return w0 * w0 / std::abs(std::complex<double>(w0 * w0 - w * w, w * w0 / inQ));
}

double analogFirstOrderHighPassMagnitude(double inFrequency, double inCorner)
{
    const double w = kTwoPi * inFrequency;
    const double w0 = kTwoPi * inCorner;
    return w / std::abs(std::complex<double>(w0, w));
}

double analogPeakMagnitude(double inFrequency, double inCentre, double inQ, double inGainDb)
{
    const double w = kTwoPi * inFrequency;
    const double w0 = kTwoPi * inCentre;
    const double a = std::pow(10.0, inGainDb / 40.0);
    // With +20 dB, a = b = 3.162, so a * b = 10 and b / a = 1; with -20 dB they are 1 and 10. A
    // cut is thus the exact inverse of the boost.
    const double b = std::pow(10.0, std::fabs(inGainDb) / 40.0);
    const std::complex<double> numerator(w0 * w0 - w * w, a * b * w0 / inQ * w);
    const std::complex<double> denominator(w0 * w0 - w * w, b * w0 / (a * inQ) * w);
    return std::abs(numerator / denominator);
}

double sectionMagnitude(const dsp::StereoBiquadFilter& inSection, double inFrequency, double inSampleRate)
{
    const double c[6] = {inSection.b0, inSection.b1, inSection.b2, inSection.a0, inSection.a1, inSection.a2};
    return responseMagnitude(c, 2, inFrequency, inSampleRate);
}

double sectionMagnitude(const dsp::FirstOrderFilter& inSection, double inFrequency, double inSampleRate)
{
    const double c[4] = {inSection.b0, inSection.b1, inSection.a0, inSection.a1};
    return responseMagnitude(c, 1, inFrequency, inSampleRate);
}

double toDb(double inMagnitude)
{
    return 20.0 * std::log10(inMagnitude);
}

} // namespace testing_support
