/*
 * Aligned blocks from the C runtime, which only _aligned_free may release.
 */
#include "core/AlignedMemory.h"

#include <malloc.h>

namespace core {

void* platformAllocateAligned(size_t inBytes, size_t inAlignment) noexcept
{
    // Zero bytes become 1, so an empty request is not taken for a failure.
    return _aligned_malloc(inBytes == 0 ? 1 : inBytes, inAlignment);
}

void freeAligned(void* inPointer) noexcept { _aligned_free(inPointer); }

} // namespace core
