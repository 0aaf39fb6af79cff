// The triangle oscillator that sweeps the delay of the chorus and the flanger, and its
// lock to the host's timeline: the phase is a function of the host's sample position,
// so a sweep sounds the same on every playback of a passage.
#pragma once

#include <cstdint>
#include <limits>

namespace ondrel {

// The most a rate may advance the phase per sample while a single subtraction of 2 still
// folds it back into [-1, 1].
inline constexpr float kMaxSweepRate = 2.0f;

// A rate target (phase units per sample) limited to [0, kMaxSweepRate]; NaN gives 0 (a
// still sweep). Rates inside the range pass unchanged.
float limitSweepRate(float inRate);

// lastPosition of the chorus and flanger when the host's timeline position is unknown:
// the most negative value, so that needsRelock locks the next block again.
inline constexpr int64_t kNoPosition = std::numeric_limits<int64_t>::min();

// True when the sweep must lock to the timeline again: no previous position (first
// block, reset, invalidatePositions: kNoPosition) or the host jumped back.
inline bool needsRelock(int64_t inLastPosition, int64_t inPosition)
{
    return inLastPosition < 0 || inPosition < inLastPosition;
}

// The phase at a host position: the phase a sweep running from position 0 has there. Such
// a sweep locks at 0 to 0.5 and steps by inRate per frame, folding with period 2 into
// (-1, 1]; so this is inRate x inPosition + 0.5 in double precision, folded the same way
// (exactly: only the product and the sum round). A fold by 1 instead would put half of
// all relocks on the mirror image of the sweep, the two chorus channels swapped.
float lockedPhase(float inRate, int64_t inPosition);

// One step of the triangle: phase += rate, minus 2 when it exceeds 1. A phase in (-1, 1]
// stays there (for rates up to kMaxSweepRate).
inline float advanceSweepPhase(float inPhase, float inRate)
{
    const float phase = inPhase + inRate;
    return phase > 1.0f ? phase - 2.0f : phase;
}

} // namespace ondrel
