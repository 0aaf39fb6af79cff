// Decibels to a linear factor in double precision, for the designers. Kept private to
// the toolkit until the runtime gain conversions offer their double overload.
#pragma once

#include <cmath>

namespace dsp::detail {

// ln(10) / 20
constexpr double kDbToGainFactor = 0.1151292546497023;

// 10^(dB/20), computed as exp(dB × ln(10)/20).
inline double dbToGainDouble(double inDb)
{
    return std::exp(inDb * kDbToGainFactor);
}

} // namespace dsp::detail
