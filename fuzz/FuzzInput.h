// What the fuzz targets share: the reader that decodes an input front to back, and the
// marker that shows an output value nobody wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzzing {

// The input, consumed front to back; past its end every read gives 0.
class Bytes {
public:
    Bytes(const uint8_t* inData, size_t inSize) : mData(inData), mSize(inSize) {}
    bool empty() const { return mPos >= mSize; }
    size_t position() const { return mPos; }
    // The bytes read from inFrom on.
    std::vector<uint8_t> readSince(size_t inFrom) const { return {mData + inFrom, mData + mPos}; }
    uint8_t u8() { return mPos < mSize ? mData[mPos++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>((u8() << 8) | u8()); }
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | u8();
        return v;
    }
    uint64_t u64() { return (static_cast<uint64_t>(u32()) << 32) | u32(); }
    float rawFloat()
    {
        const uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    double rawDouble()
    {
        const uint64_t bits = u64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

// An output frame nothing wrote: a NaN with a payload that no input carries (the targets
// change inputs holding this pattern to a plain NaN).
constexpr uint32_t kUnwrittenBits = 0x7FA5A5A5u;

inline uint32_t bitsOf(float inValue)
{
    uint32_t bits;
    std::memcpy(&bits, &inValue, sizeof bits);
    return bits;
}

inline bool isUnwritten(float inValue) { return bitsOf(inValue) == kUnwrittenBits; }

inline float unwritten()
{
    float f;
    std::memcpy(&f, &kUnwrittenBits, sizeof f);
    return f;
}

} // namespace fuzzing
