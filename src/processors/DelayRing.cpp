/*
 * Zeroes a whole ring, index included, so the index is set last.
 */
#include "processors/DelayRing.h"

#include <cstring>

namespace ondrel {

void clear(DelayRing& ring, int inWriteIndex)
{
    std::memset(static_cast<void*>(&ring), 0, sizeof(ring));
    // With index 0 the first push wraps to slot 4095.
    ring.writeIndex = wrapRingIndex(inWriteIndex);
}

} // namespace ondrel
