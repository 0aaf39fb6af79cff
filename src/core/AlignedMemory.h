// Aligned allocation from the platform (posix_memalign, _aligned_malloc), and the
// engine's allocation routine that reports a failure instead of throwing.
#pragma once

#include <cstddef>

namespace core {

// Returns null on failure. Release with freeAligned.
void* platformAllocateAligned(size_t inBytes, size_t inAlignment) noexcept;
void freeAligned(void* inPointer) noexcept;

// Reports a failed allocation of inBytes at level 3 (source line 12).
void reportAllocationFailure(size_t inBytes);

constexpr size_t kStateAlignment = 16;

// Room for inCount elements of T, 16-byte aligned and not initialised; null (after a
// report) on failure. A byte count that does not fit in size_t counts as a failure.
template <typename T>
T* allocateAligned(size_t inCount)
{
    const size_t bytes = inCount * sizeof(T);
    void* memory = (inCount != 0 && bytes / inCount != sizeof(T)) ? nullptr
                                                                    : platformAllocateAligned(bytes, kStateAlignment);
    if (memory == nullptr)
        reportAllocationFailure(bytes);
    return static_cast<T*>(memory);
}

} // namespace core
