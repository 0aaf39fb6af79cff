/*
 * Replaces the heap functions and pthread_mutex_lock with versions that count the call if gArmed
 * is set and then forward it to glibc. Constructing a watch zeroes both counters and arms them;
 * destroying it disarms them but leaves the totals. The state is global, not held in the object,
 * so a second watch made while one is alive resets the first one's counts, and whichever ends
 * first stops the counting for both.
 */
#include "AllocationWatch.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace {

std::atomic<bool> gArmed{false};
std::atomic<int> gAllocations{0};
std::atomic<int> gLocks{0};
using Lock = int (*)(pthread_mutex_t*);
std::atomic<Lock> gRealLock{nullptr};

void countAllocation()
{
    if (gArmed.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t n)
{
    countAllocation();
    return __libc_malloc(n);
}

void* calloc(size_t n, size_t size)
{
    countAllocation();
    return __libc_calloc(n, size);
}

void* realloc(void* p, size_t n)
{
    countAllocation();
    return __libc_realloc(p, n);
}

void free(void* p)
{
    countAllocation();
    __libc_free(p);
}

void* memalign(size_t alignment, size_t n)
{
    countAllocation();
    return __libc_memalign(alignment, n);
}

void* aligned_alloc(size_t alignment, size_t n)
{
    countAllocation();
    return __libc_memalign(alignment, n);
}

int posix_memalign(void** out, size_t alignment, size_t n)
{
    countAllocation();
    // A power of two shares no bit with itself minus one: 16 & 15 is 0 and passes, 24 & 23 is 16
    // and is refused. Zero already fails the size test.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign(alignment, n);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    // The C library's own, looked up on first use (the loader's lock, which the lookup
    // takes, does not come through here).
    Lock real = gRealLock.load(std::memory_order_acquire);
    if (real == nullptr) {
        // RTLD_NEXT searches past this definition; finding this function again would make it call
        // itself forever. Threads that race here look up the same function, so a repeated store
        // changes nothing.
        real = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        gRealLock.store(real, std::memory_order_release);
    }
    if (gArmed.load(std::memory_order_relaxed))
        gLocks.fetch_add(1, std::memory_order_relaxed);
    return real(mutex);
}
}

namespace lv2_testing {

AllocationWatch::AllocationWatch()
{
    // Cleared before arming, so that a call counted by another thread just after arming is not
    // wiped.
    gAllocations.store(0);
    gLocks.store(0);
    gArmed.store(true);
}

AllocationWatch::~AllocationWatch()
{
    gArmed.store(false);
}

int AllocationWatch::allocations() const
{
    return gAllocations.load();
}

int AllocationWatch::locks() const
{
    return gLocks.load();
}

} // namespace lv2_testing
