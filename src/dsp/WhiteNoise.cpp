/*
 * Fills buffers from the two generators, each on a local copy of the state stored back at the end,
 * and jumps the 32-bit generator ahead in one pass per binary digit of the count.
 */
#include "dsp/WhiteNoise.h"

namespace dsp {

void fillWhiteNoise(double* outValues, int inCount, uint64_t& state)
{
    uint64_t s = state;
    for (int i = 0; i < inCount; ++i)
        outValues[i] = nextWhiteNoise(s);
    state = s;
}

void fillWhiteNoise(float* outValues, int inCount, uint32_t& state)
{
    uint32_t s = state;
    for (int i = 0; i < inCount; ++i)
        outValues[i] = nextWhiteNoise(s);
    state = s;
}

uint32_t skipWhiteNoise(uint32_t state, int inCount)
{
    // The step x -> m x + c composed with itself by squaring: (m, c) -> (m m, m c + c).
    uint32_t stepMultiplier = detail::kNoiseMultiplier32;
    uint32_t stepIncrement = detail::kNoiseIncrement32;
    // Multiplier 1 and increment 0 are the identity map, so a count of 0 returns the state
    // unchanged.
    uint32_t multiplier = 1u;
    uint32_t increment = 0u;
    for (unsigned count = inCount > 0 ? static_cast<unsigned>(inCount) : 0u; count != 0; count >>= 1) {
        // A count of 5 (binary 101) folds in the one-step and four-step maps and skips the
        // two-step one.
        if (count & 1u) {
            multiplier = stepMultiplier * multiplier;
            increment = stepMultiplier * increment + stepIncrement;
        }
        // Needs the multiplier before it is squared, so this line must come first.
        stepIncrement = stepMultiplier * stepIncrement + stepIncrement;
        stepMultiplier = stepMultiplier * stepMultiplier;
    }
    return multiplier * state + increment;
}

} // namespace dsp
