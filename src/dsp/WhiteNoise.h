// Uniform white noise from linear congruential generators. The caller owns and seeds the
// state; these functions only advance it, so a saved state replays the same sequence.
#pragma once

#include <cstdint>

namespace dsp {

namespace detail {
inline constexpr uint64_t kNoiseMultiplier64 = 6364136223846793005ull; // 0x5851F42D4C957F2D
inline constexpr uint64_t kNoiseIncrement64 = 1442695040888963407ull;  // 0x14057B7EF767814F
inline constexpr uint32_t kNoiseMultiplier32 = 1664525u;
inline constexpr uint32_t kNoiseIncrement32 = 1013904223u;

// double(x), correctly rounded as the plain conversion, without its branch on the top bit
// (which mispredicts on random numbers): both halves convert exactly, 2^32 high is exact,
// and the one rounding happens in the sum.
inline double toDouble(uint64_t x)
{
    const double high = static_cast<double>(static_cast<int64_t>(x >> 32)) * 4294967296.0;
    const double low = static_cast<double>(static_cast<int64_t>(x & 0xFFFFFFFFull));
    return high + low;
}
} // namespace detail

// One value of each generator below, for kernels that draw noise inside their own loop.
inline double nextWhiteNoise(uint64_t& state)
{
    state = state * detail::kNoiseMultiplier64 + detail::kNoiseIncrement64; // unsigned: wraps modulo 2^64
    return detail::toDouble(state) * 0x1p-63 - 1.0;
}
inline float nextWhiteNoise(uint32_t& state)
{
    state = state * detail::kNoiseMultiplier32 + detail::kNoiseIncrement32; // unsigned: wraps modulo 2^32
    return static_cast<float>(state) * 0x1p-31f - 1.0f;
}

// Writes inCount values uniform over [-1, 1]: per value the state is first advanced,
// state = state * 6364136223846793005 + 1442695040888963407 (mod 2^64, Knuth's MMIX
// constants), then mapped as double(state) * 2^-63 - 1. Nothing for inCount <= 0.
void fillWhiteNoise(double* outValues, int inCount, uint64_t& state);

// Single-precision twin: state = state * 1664525 + 1013904223 (mod 2^32, Numerical
// Recipes constants), value = float(state) * 2^-31 - 1 in float. Nothing for inCount <= 0.
void fillWhiteNoise(float* outValues, int inCount, uint32_t& state);

// The single-precision generator's state after inCount values (none for inCount <= 0),
// without producing them: consecutive runs of one sequence can then be drawn side by side.
uint32_t skipWhiteNoise(uint32_t state, int inCount);

} // namespace dsp
