/*
 * Switches on and queries denormal flushing in the calling thread's control register.
 */
#include "core/FloatingPointMode.h"

namespace core {

void enableFlushToZero() noexcept
{
    writeFloatingPointMode(readFloatingPointMode() | kFlushDenormalsBits);
}

bool isFlushToZeroEnabled() noexcept
{
    // Without a known control register the bit is 0 and the answer false.
    return kFlushToZeroBit != 0 && (readFloatingPointMode() & kFlushToZeroBit) != 0;
}

} // namespace core
