// Test signals and measurements shared by the test areas.
#pragma once

#include <cstdint>
#include <vector>

namespace testing_support {

// amplitude * sin(2 pi frequency k / sampleRate + phase), k = 0 .. numFrames - 1, in double.
std::vector<double> sine(int numFrames, double frequencyHz, double sampleRate, double amplitude = 1.0,
                         double phase = 0.0);

// Uniform values in [-amplitude, amplitude] from a generator of the test library (not the
// engine's), reproducible for a seed.
std::vector<float> uniformNoise(int numFrames, uint32_t seed, float amplitude = 1.0f);

std::vector<float> toFloat(const std::vector<double>& x);
std::vector<double> toDouble(const std::vector<float>& x);

// Root mean square.
double rms(const float* x, int numFrames);
double rms(const std::vector<float>& x);

// max |a[k] - b[k]|; NaN in either input gives infinity.
double maxAbsDifference(const float* a, const float* b, int numFrames);
double maxAbsDifference(const std::vector<float>& a, const std::vector<float>& b);
double maxAbsDifference(const std::vector<double>& a, const std::vector<double>& b);

// Amplitude of the component of x at frequencyHz: (2 / N) |sum x[k] e^(-j w k)|, in double.
// Exact for a sinusoid when the N frames hold a whole number of its periods.
double magnitudeAt(const float* x, int numFrames, double frequencyHz, double sampleRate);
double magnitudeAt(const std::vector<float>& x, double frequencyHz, double sampleRate);

// |H(e^jw)| of a section {b0 .. bN, a0 .. aN} (N = 1 or 2, 2 (N + 1) values), evaluated
// on the unit circle in double: the response computed from the coefficients, not by
// running them.
double responseMagnitude(const double* coefficients, int order, double frequencyHz, double sampleRate);

} // namespace testing_support
