// The monotonic clock, in nanoseconds: the models seed their noise generators from it.
#pragma once

#include <cstdint>

namespace core {

// Nanoseconds since an arbitrary fixed point; never goes backwards.
uint64_t monotonicNanoseconds() noexcept;

} // namespace core
