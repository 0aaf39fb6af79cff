/*
 * Aligned blocks from posix_memalign, which plain free can release.
 */
#include "core/AlignedMemory.h"

#include <cstdlib>

namespace core {

void* platformAllocateAligned(size_t inBytes, size_t inAlignment) noexcept
{
    void* memory = nullptr;
    // Zero bytes become 1, as posix_memalign may answer size 0 with null, which reads as failure.
    if (posix_memalign(&memory, inAlignment, inBytes == 0 ? 1 : inBytes) != 0)
        return nullptr;
    return memory;
}

void freeAligned(void* inPointer) noexcept { std::free(inPointer); }

} // namespace core
