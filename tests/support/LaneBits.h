// Bit-level checks for the vector lane tables: a float's bits and back, NaNs with payloads
// of their own, and the rule for comparing a lane with its one-lane reference.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace testing_support {

inline uint32_t bitsOf(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    return bits;
}
inline float floatOf(uint32_t bits)
{
    float x;
    std::memcpy(&x, &bits, sizeof(x));
    return x;
}

// Quiet NaNs with a sign and a payload of their own, to see that a pick keeps every bit.
inline const float kPayloadNaN = floatOf(0x7FC00123u);
inline const float kNegativePayloadNaN = floatOf(0xFFC00456u);

// A lane's reference result: its bits, and whether it came out of arithmetic.
struct LaneResult {
    uint32_t bits;
    bool arithmetic;
};

// Every bit the same, except that a NaN out of arithmetic matches any NaN: its payload is
// the instruction set's default, not ours.
inline ::testing::AssertionResult laneMatches(const LaneResult& inWant, uint32_t inGot)
{
    const bool bothNaN = inWant.arithmetic && std::isnan(floatOf(inWant.bits)) && std::isnan(floatOf(inGot));
    if (inGot == inWant.bits || bothNaN)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got 0x" << std::hex << inGot << " (" << std::hexfloat << floatOf(inGot)
                                         << "), want 0x" << inWant.bits << " (" << floatOf(inWant.bits) << ")";
}

} // namespace testing_support
