// Finiteness tests for the host's per-block guards. They look at the exponent bits as
// integers: the loops then vectorise without fast-math, and no floating-point exception
// or comparison rule of NaN is involved.
#pragma once

#include <cstdint>
#include <cstring>

namespace ondrel::host {

// 1 for NaN or an infinity, else 0: a flag to OR up inside a loop that does other work.
inline uint32_t nonFiniteFlag(float x)
{
    constexpr uint32_t kExponent = 0x7f800000u;
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & kExponent) == kExponent ? 1u : 0u;
}

// True when none of the n values is NaN or infinite.
inline bool allFinite(const float* x, int n)
{
    uint32_t bad = 0;
    for (int k = 0; k < n; ++k)
        bad |= nonFiniteFlag(x[k]);
    return bad == 0;
}

inline bool allFinite(const double* x, int n)
{
    // The exponent lies in the upper half: 32-bit compares vectorise where 64-bit ones
    // (SSE4.1) may not be available.
    constexpr uint32_t kExponent = 0x7ff00000u;
    uint32_t bad = 0;
    for (int k = 0; k < n; ++k) {
        uint64_t bits;
        std::memcpy(&bits, x + k, sizeof bits);
        bad |= (static_cast<uint32_t>(bits >> 32) & kExponent) == kExponent ? 1u : 0u;
    }
    return bad == 0;
}

// Copies n samples from `in` to `out` with every NaN or infinity replaced by 0; returns
// how many were replaced.
inline int copyFinite(const float* in, float* out, int n)
{
    int replaced = 0;
    for (int k = 0; k < n; ++k) {
        const bool finite = nonFiniteFlag(in[k]) == 0;
        out[k] = finite ? in[k] : 0.0f;
        replaced += finite ? 0 : 1;
    }
    return replaced;
}

} // namespace ondrel::host
