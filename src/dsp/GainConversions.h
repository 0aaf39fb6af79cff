// Level conversions used by every model: decibels to linear gain and powers of two,
// both through the exponential so that one multiply and one exp cover the whole range.
#pragma once

namespace dsp {

// ln(10) / 20 and ln(2), fixed at compile time: constant for the life of the process,
// so concurrent first uses from several threads are safe.
inline constexpr float kDecibelsToNepersFloat = 0.115129255f;   // ln(10) / 20, single precision
inline constexpr double kDecibelsToNepers = 0.1151292546497023; // ln(10) / 20, double precision
inline constexpr float kLn2Float = 0.6931472f;                  // ln(2), single precision

// 10^(inDecibels / 20) = expf(inDecibels * ln(10) / 20); 0 dB gives exactly 1. The
// precision follows the argument (an int literal is ambiguous: write -6.0f or -6.0).
float dbToGain(float inDecibels);

// The same in double precision.
double dbToGain(double inDecibels);

// 2^inExponent = expf(inExponent * ln(2)).
float powerOfTwo(float inExponent);

// The make-up range of the models that drive a shaper between a gain and its inverse
// (Digital, Lofi): drive 0 maps to +10 dB, drive 1 to -27 dB, linearly in dB.
inline constexpr float kMakeUpDbAtDrive0 = 10.0f;
inline constexpr float kMakeUpDbAtDrive1 = -27.0f;

// (kMakeUpDbAtDrive1 - kMakeUpDbAtDrive0) inDrive + kMakeUpDbAtDrive0, in single precision.
inline float makeUpDb(float inDrive)
{
    return (kMakeUpDbAtDrive1 - kMakeUpDbAtDrive0) * inDrive + kMakeUpDbAtDrive0;
}

} // namespace dsp
