/*
 * Reads the steady clock and converts its own tick unit to a nanosecond count.
 */
#include "core/MonotonicClock.h"

#include <chrono>

namespace core {

uint64_t monotonicNanoseconds() noexcept
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

} // namespace core
