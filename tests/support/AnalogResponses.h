// Magnitudes of the analog filters the model preparations ask the designers for, from
// their textbook transfer functions, and a designed record's response computed from its
// stored coefficients: a designed section is checked against what it was asked to be,
// not against the designer's own arithmetic.
#pragma once

#include "support/Signals.h"

#include <array>
#include <cmath>

namespace testing_support {

// omega0^2 / (s^2 + (omega0 / Q) s + omega0^2) at s = j 2 pi f.
inline double classicLowPassMagnitude(double inHz, double inCornerHz, double inQ)
{
    const double r = inHz / inCornerHz;
    return 1.0 / std::sqrt((1.0 - r * r) * (1.0 - r * r) + (r / inQ) * (r / inQ));
}

// Where the classic low-pass peaks (Q above 1 / sqrt 2) and where it falls back through 1.
inline double classicLowPassPeakHz(double inCornerHz, double inQ)
{
    return inCornerHz * std::sqrt(1.0 - 1.0 / (2.0 * inQ * inQ));
}
inline double classicLowPassUnityHz(double inCornerHz, double inQ)
{
    return inCornerHz * std::sqrt(2.0 - 1.0 / (inQ * inQ));
}

// The bell (s^2 + A B w0/Q s + w0^2) / (s^2 + B w0/(A Q) s + w0^2), A = 10^(G/40),
// B = 10^(|G|/40): G dB at the centre, 0 dB far from it.
inline double peakMagnitude(double inHz, double inCentreHz, double inQ, double inGainDb)
{
    const double r = inHz / inCentreHz;
    const double a = std::pow(10.0, inGainDb / 40.0);
    const double b = std::pow(10.0, std::fabs(inGainDb) / 40.0);
    const double real = 1.0 - r * r;
    return std::hypot(real, a * b * r / inQ) / std::hypot(real, b * r / (a * inQ));
}

// s / (s + omega0).
inline double firstOrderHighPassMagnitude(double inHz, double inCornerHz)
{
    return inHz / std::hypot(inHz, inCornerHz);
}

// (G s + omega') / (s + omega'): 1 at DC, G at high frequencies, the pole at inPoleHz.
inline double firstOrderHighShelfMagnitude(double inHz, double inPoleHz, double inHighGain)
{
    return std::hypot(inHighGain * inHz, inPoleHz) / std::hypot(inHz, inPoleHz);
}

// |H(e^jw)| of a float record's stored coefficients, widened (first order: b0 b1 a0 a1).
template <typename Record> double firstOrderRecordMagnitude(const Record& inRecord, double inHz, double inSampleRate)
{
    const std::array<double, 4> c = {inRecord.b0, inRecord.b1, inRecord.a0, inRecord.a1};
    return responseMagnitude(c.data(), 1, inHz, inSampleRate);
}

// The same for a second-order record (b0 b1 b2 a0 a1 a2).
template <typename Record> double secondOrderRecordMagnitude(const Record& inRecord, double inHz, double inSampleRate)
{
    const std::array<double, 6> c = {static_cast<double>(inRecord.b0), static_cast<double>(inRecord.b1),
                                     static_cast<double>(inRecord.b2), static_cast<double>(inRecord.a0),
                                     static_cast<double>(inRecord.a1), static_cast<double>(inRecord.a2)};
    return responseMagnitude(c.data(), 2, inHz, inSampleRate);
}

// 20 log10 of a magnitude (not of a squared one).
inline double magnitudeToDb(double inMagnitude) { return 20.0 * std::log10(inMagnitude); }

} // namespace testing_support
