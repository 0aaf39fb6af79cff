/*
 * Turns an environment text into an optional seed and then hands out start values, either clock
 * readings or a seeded sequence. The choice rests on a flag set at construction, so 0 is a usable
 * seed.
 */
#include "core/NoiseSeed.h"

#include "core/MonotonicClock.h"

#include <cstdlib>

namespace core {

std::optional<uint64_t> parseNoiseSeed(const char* inText) noexcept
{
    if (inText == nullptr || *inText == '\0')
        return std::nullopt;
    uint64_t value = 0;
    for (const char* p = inText; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return std::nullopt;
        const auto digit = static_cast<uint64_t>(*p - '0');
        // Tested before the multiply, which would wrap: for 18446744073709551616 the last digit 6
        // allows 1844674407370955160 at most, and value is one more.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt; // beyond 2^64 - 1
        value = value * 10 + digit;
    }
    return value;
}

uint64_t seededReading(uint64_t inSeed, uint64_t inIndex) noexcept
{
    // Without the + 1, seed 0 would start with 0, which the mixing steps leave at 0.
    uint64_t z = inSeed + (inIndex + 1) * 0x9E3779B97F4A7C15ull; // unsigned: wraps modulo 2^64
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

NoiseSeedSource NoiseSeedSource::fromEnvironment() noexcept
{
    const std::optional<uint64_t> seed = parseNoiseSeed(std::getenv(kNoiseSeedVariable));
    return seed ? NoiseSeedSource(*seed) : NoiseSeedSource();
}

uint64_t NoiseSeedSource::next() noexcept
{
    if (!mSeeded)
        return monotonicNanoseconds();
    return seededReading(mSeed, mCount++);
}

} // namespace core
