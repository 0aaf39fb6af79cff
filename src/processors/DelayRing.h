// The short delay line of the chorus and the flanger: a ring of 4096 samples written
// backwards, so that the sample written d frames ago sits at writeIndex + d.
#pragma once

#include <cstdint>

namespace ondrel {

inline constexpr int kDelayRingSize = 4096; // samples; a power of two, so wrapping is a mask
inline constexpr int kDelayRingMask = kDelayRingSize - 1;

struct DelayRing {
    alignas(16) float samples[kDelayRingSize]; // the newest at writeIndex, older ones at increasing indices
    int writeIndex;                            // where the latest sample was written, 0 .. 4095
};
static_assert(alignof(DelayRing) == 16 && sizeof(DelayRing) % 16 == 0, "vector-aligned ring");

// Any int, negative ones included, taken modulo the ring size (the mathematical modulo).
inline int wrapRingIndex(int inIndex)
{
    return static_cast<int>(static_cast<uint32_t>(inIndex) & static_cast<uint32_t>(kDelayRingMask));
}

// Every sample 0; the write index set to inWriteIndex.
void clear(DelayRing& ring, int inWriteIndex);

// Steps the write index back by one and stores inSample there.
inline void push(DelayRing& ring, float inSample)
{
    ring.writeIndex = wrapRingIndex(ring.writeIndex - 1);
    ring.samples[ring.writeIndex] = inSample;
}

// An offset limited to [inLow, inHigh] (which must contain 0); NaN gives 0. Offsets
// inside the range pass unchanged. This is the barrier between any float a parameter
// can produce and the integer conversion of readRing.
inline float limitRingOffset(float inOffset, float inLow, float inHigh)
{
    if (inOffset >= inLow && inOffset <= inHigh)
        return inOffset;
    if (inOffset < inLow)
        return inLow;
    return inOffset > inHigh ? inHigh : 0.0f;
}

// Linear interpolation at inBase + inOffset: with i = trunc(offset), f = offset - i and
// p = (inBase + i) mod 4096, (1 - f) ring[p] + f ring[(p + 1) mod 4096]. inOffset must be
// finite and of magnitude at most 4096 (see limitRingOffset).
inline float readRing(const DelayRing& ring, int inBase, float inOffset)
{
    const int i = static_cast<int>(inOffset);
    const float f = inOffset - static_cast<float>(i);
    const int p = wrapRingIndex(inBase + i);
    return (1.0f - f) * ring.samples[p] + f * ring.samples[wrapRingIndex(p + 1)];
}

} // namespace ondrel
