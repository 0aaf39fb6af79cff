// Where the models' noise generators start after a reset. By default each start is a
// reading of the monotonic clock, so no two runs share their noise. With the environment
// variable ONDREL_NOISE_SEED=N, read once when the engine is created, the readings come
// from a sequence fixed by N instead, so that a render repeats bit for bit.
#pragma once

#include <cstdint>
#include <optional>

namespace core {

inline constexpr const char kNoiseSeedVariable[] = "ONDREL_NOISE_SEED";

// N as the variable must give it: one or more decimal digits and nothing else, at most
// 2^64 - 1 (leading zeros allowed). Anything else (empty, a sign, spaces, a fraction, an
// exponent, a larger number) is no seed: the clock stays, and nothing is reported.
std::optional<uint64_t> parseNoiseSeed(const char* inText) noexcept;

// The seeded sequence: reading k (from 0) of seed N is splitmix64's output for the state
// N + (k + 1) x 0x9E3779B97F4A7C15 (mod 2^64), i.e. the k-th number of a splitmix64
// generator started at N. Distinct for every k below 2^64, and every bit depends on N.
uint64_t seededReading(uint64_t inSeed, uint64_t inIndex) noexcept;

class NoiseSeedSource {
  public:
    // Clock readings.
    NoiseSeedSource() noexcept = default;
    // The sequence of inSeed, from its first reading.
    explicit NoiseSeedSource(uint64_t inSeed) noexcept : mSeeded(true), mSeed(inSeed) {}

    // The source ONDREL_NOISE_SEED asks for, read now (getenv: not for the audio thread).
    static NoiseSeedSource fromEnvironment() noexcept;

    // The next start: a clock reading, or the next number of the seeded sequence. Only a
    // counter advances: no allocation, no lock.
    uint64_t next() noexcept;

    bool seeded() const noexcept { return mSeeded; }

  private:
    bool mSeeded = false;
    uint64_t mSeed = 0;
    uint64_t mCount = 0; // seeded readings taken so far
};

} // namespace core
