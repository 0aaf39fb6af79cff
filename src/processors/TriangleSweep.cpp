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
    double whole = 0.0;
    const double fraction = std::modf(static_cast<double>(inRate) * static_cast<double>(inPosition) + 0.5, &whole);
    return static_cast<float>(fraction);
}

} // namespace ondrel
