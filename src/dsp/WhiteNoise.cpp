#include "dsp/WhiteNoise.h"

namespace dsp {

namespace {
constexpr uint64_t kMultiplier64 = 6364136223846793005ull; // 0x5851F42D4C957F2D
constexpr uint64_t kIncrement64 = 1442695040888963407ull;  // 0x14057B7EF767814F
constexpr uint32_t kMultiplier32 = 1664525u;
constexpr uint32_t kIncrement32 = 1013904223u;
constexpr double kScale64 = 0x1p-63; // maps [0, 2^64) onto [0, 2)
constexpr float kScale32 = 0x1p-31f; // 4.656613e-10, maps [0, 2^32) onto [0, 2]

// double(x), correctly rounded as the plain conversion, without its branch on the top bit
// (which mispredicts on random numbers): both halves convert exactly, 2^32 high is exact,
// and the one rounding happens in the sum.
inline double toDouble(uint64_t x)
{
    const double high = static_cast<double>(static_cast<int64_t>(x >> 32)) * 4294967296.0;
    const double low = static_cast<double>(static_cast<int64_t>(x & 0xFFFFFFFFull));
    return high + low;
}
} // namespace

void fillWhiteNoise(double* outValues, int inCount, uint64_t& state)
{
    uint64_t s = state;
    for (int i = 0; i < inCount; ++i) {
        s = s * kMultiplier64 + kIncrement64; // unsigned: wraps modulo 2^64
        outValues[i] = toDouble(s) * kScale64 - 1.0;
    }
    state = s;
}

void fillWhiteNoise(float* outValues, int inCount, uint32_t& state)
{
    uint32_t s = state;
    for (int i = 0; i < inCount; ++i) {
        s = s * kMultiplier32 + kIncrement32; // unsigned: wraps modulo 2^32
        outValues[i] = static_cast<float>(s) * kScale32 - 1.0f;
    }
    state = s;
}

uint32_t skipWhiteNoise(uint32_t state, int inCount)
{
    // The step x -> m x + c composed with itself by squaring: (m, c) -> (m m, m c + c).
    uint32_t stepMultiplier = kMultiplier32;
    uint32_t stepIncrement = kIncrement32;
    uint32_t multiplier = 1u;
    uint32_t increment = 0u;
    for (unsigned count = inCount > 0 ? static_cast<unsigned>(inCount) : 0u; count != 0; count >>= 1) {
        if (count & 1u) {
            multiplier = stepMultiplier * multiplier;
            increment = stepMultiplier * increment + stepIncrement;
        }
        stepIncrement = stepMultiplier * stepIncrement + stepIncrement;
        stepMultiplier = stepMultiplier * stepMultiplier;
    }
    return multiplier * state + increment;
}

} // namespace dsp
