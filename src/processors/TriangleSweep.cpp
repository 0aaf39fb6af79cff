#include "processors/TriangleSweep.h"

#include <cmath>

namespace ondrel {

float limitSweepRate(float inRate)
{
    if (inRate >= 0.0f && inRate <= kMaxSweepRate)
        return inRate;
    return inRate > kMaxSweepRate ? kMaxSweepRate : 0.0f; // negative, or NaN
}

float lockedPhase(float inRate, int64_t inPosition)
{
    // fmod is exact and keeps the sign: (-2, 2). Moving by 2 from there is exact as well.
    double phase = std::fmod(static_cast<double>(inRate) * static_cast<double>(inPosition) + 0.5, 2.0);
    if (phase > 1.0)
        phase -= 2.0;
    else if (phase <= -1.0)
        phase += 2.0;
    // Narrowed, a phase just above -1 can round to -1: its image 1 has the same triangle
    // value and keeps the phase in the range a running sweep stays in.
    const auto narrowed = static_cast<float>(phase);
    return narrowed == -1.0f ? 1.0f : narrowed;
}

} // namespace ondrel
