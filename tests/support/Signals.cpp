/*
 * Generates sines and repeatable noise, and measures signals by level, largest difference and
 * amplitude at one frequency. It also evaluates the response of a digital coefficient set. The
 * float vector overloads of the measurements forward to the pointer versions. Level and amplitude
 * are 0 for an empty signal, while differences report a size mismatch or a NaN as infinity, so
 * that a check against a finite limit fails.
 */
#include "support/Signals.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <random>

namespace testing_support {

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

std::vector<double> sine(int numFrames, double frequencyHz, double sampleRate, double amplitude, double phase)
{
    std::vector<double> x(static_cast<size_t>(numFrames));
    // The phase is computed afresh from k rather than accumulated, so rounding errors do not build
    // up over a long signal.
    for (int k = 0; k < numFrames; ++k)
        x[static_cast<size_t>(k)] = amplitude * std::sin(kTwoPi * frequencyHz * k / sampleRate + phase);
    return x;
}

std::vector<float> uniformNoise(int numFrames, uint32_t seed, float amplitude)
{
    // A given seed repeats the same samples within one build. The standard fixes the generator's
    // sequence but not how the distribution maps it, so exact values can differ between standard
    // libraries.
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-amplitude, amplitude);
    std::vector<float> x(static_cast<size_t>(numFrames));
    for (float& value : x)
        value = distribution(generator);
    return x;
}

std::vector<float> toFloat(const std::vector<double>& x)
{
    return std::vector<float>(x.begin(), x.end());
}

std::vector<double> toDouble(const std::vector<float>& x)
{
    return std::vector<double>(x.begin(), x.end());
}

double rms(const float* x, int numFrames)
{
    if (numFrames <= 0)
        return 0.0;
    // Summing in double keeps very quiet samples: 1e-30f squared would underflow to 0 in float.
    double sum = 0.0;
    for (int k = 0; k < numFrames; ++k)
        sum += static_cast<double>(x[k]) * x[k];
    return std::sqrt(sum / numFrames);
}

double rms(const std::vector<float>& x)
{
    return rms(x.data(), static_cast<int>(x.size()));
}

double maxAbsDifference(const float* a, const float* b, int numFrames)
{
    double worst = 0.0;
    for (int k = 0; k < numFrames; ++k) {
        const double d = std::fabs(static_cast<double>(a[k]) - static_cast<double>(b[k]));
        // std::max would drop a NaN, because comparisons with it are false, and the signals would
        // look alike. Equal infinities also end here, since their difference is NaN.
        if (std::isnan(d))
            return std::numeric_limits<double>::infinity();
        worst = std::max(worst, d);
    }
    return worst;
}

double maxAbsDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return std::numeric_limits<double>::infinity();
    return maxAbsDifference(a.data(), b.data(), static_cast<int>(a.size()));
}

double maxAbsDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size())
        return std::numeric_limits<double>::infinity();
    double worst = 0.0;
    for (size_t k = 0; k < a.size(); ++k) {
        const double d = std::fabs(a[k] - b[k]);
        // As in the float version, a NaN must be caught before std::max discards it.
        if (std::isnan(d))
            return std::numeric_limits<double>::infinity();
        worst = std::max(worst, d);
    }
    return worst;
}

double magnitudeAt(const float* x, int numFrames, double frequencyHz, double sampleRate)
{
    if (numFrames <= 0)
        return 0.0;
    // Correlates the signal with one complex exponential, a single DFT term at a freely chosen
    // frequency.
    const double w = kTwoPi * frequencyHz / sampleRate;
    std::complex<double> sum = 0.0;
    for (int k = 0; k < numFrames; ++k)
        sum += static_cast<double>(x[k]) * std::polar(1.0, -w * k);
    // A real sine splits its amplitude equally between the positive and negative frequency, hence
    // the factor 2. The reading is exact, up to rounding, over whole periods, such as 480 frames
    // of 1 kHz at 48 kHz; otherwise leakage shifts it. At 0 Hz the factor doubles the mean, so a
    // constant 1 reads 2.
    return 2.0 * std::abs(sum) / numFrames;
}

double magnitudeAt(const std::vector<float>& x, double frequencyHz, double sampleRate)
{
    return magnitudeAt(x.data(), static_cast<int>(x.size()), frequencyHz, sampleRate);
}

double responseMagnitude(const double* coefficients, int order, double frequencyHz, double sampleRate)
{
    const std::complex<double> zInverse = std::polar(1.0, -kTwoPi * frequencyHz / sampleRate);
    std::complex<double> numerator = 0.0;
    std::complex<double> denominator = 0.0;
    std::complex<double> power = 1.0;
    for (int i = 0; i <= order; ++i) {
        numerator += coefficients[i] * power;
        // Dividing by the full denominator means a0 need not be 1. For order 1, {0.5, 0.5, 1, 0}
        // gives 1 at 0 Hz and, up to rounding, 0 at half the sample rate, where zInverse is -1.
        denominator += coefficients[order + 1 + i] * power;
        power *= zInverse;
    }
    return std::abs(numerator / denominator);
}

} // namespace testing_support
