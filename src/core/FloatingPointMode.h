// Denormal handling of the calling thread's floating-point unit.
#pragma once

namespace core {

// Flush-to-zero (denormal results become 0) and, where the processor has it,
// denormals-are-zero (denormal inputs read as 0). Affects the calling thread only.
void enableFlushToZero() noexcept;

// True when the calling thread flushes denormal results to zero.
bool isFlushToZeroEnabled() noexcept;

} // namespace core
