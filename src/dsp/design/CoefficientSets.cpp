#include "dsp/design/CoefficientSets.h"

#include <cmath>
#include <limits>

namespace dsp {

bool checkBuffer(const double* inBuffer, int inCount)
{
    for (int i = 0; i < inCount; ++i) {
        const double value = inBuffer[i];
        // NaN fails the comparison, so it is rejected along with infinities.
        if (!(std::fabs(value) <= 1e30))
            return false;
    }
    return true;
}

namespace detail {

bool almostEqual(double inX, double inY, int inUlps)
{
    const double difference = std::fabs(inX - inY);
    return difference < inUlps * std::fabs(inX + inY) * std::numeric_limits<double>::epsilon() ||
           difference < std::numeric_limits<double>::min();
}

} // namespace detail
} // namespace dsp
