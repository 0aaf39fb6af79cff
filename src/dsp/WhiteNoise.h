// Uniform white noise from linear congruential generators. The caller owns and seeds the
// state; these functions only advance it, so a saved state replays the same sequence.
#pragma once

#include <cstdint>

namespace dsp {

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
