// A branch-free choice between two floats the caller has already computed: the condition
// picks one by bit masks. For per-sample curves whose branches would mispredict on audio
// and which loops should vectorise (the compiler keeps FP arithmetic out of conditional
// code under strict FP semantics, so a plain ?: with arithmetic in its arms stays a branch).
#pragma once

#include <cstdint>
#include <cstring>

namespace dsp {

// inIfTrue where inCondition holds, inIfFalse otherwise, bit for bit.
inline float select(bool inCondition, float inIfTrue, float inIfFalse)
{
    uint32_t ifTrue;
    uint32_t ifFalse;
    std::memcpy(&ifTrue, &inIfTrue, sizeof(float));
    std::memcpy(&ifFalse, &inIfFalse, sizeof(float));
    const uint32_t mask = 0u - static_cast<uint32_t>(inCondition);
    const uint32_t chosen = (ifTrue & mask) | (ifFalse & ~mask);
    float result;
    std::memcpy(&result, &chosen, sizeof(float));
    return result;
}

} // namespace dsp
