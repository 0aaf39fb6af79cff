// Processing calls must not allocate or lock. This executable counts every heap
// allocation (operator new, and malloc & co. called from the engine's objects, wrapped at
// link time) and every mutex lock while armed, then drives every processing method.
#include "support/EngineHarness.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> gArmed{false};
std::atomic<int> gCalls{0};

void count()
{
    if (gArmed.load(std::memory_order_relaxed))
        gCalls.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

extern "C" {
void* __real_malloc(size_t);
void* __real_calloc(size_t, size_t);
void* __real_realloc(void*, size_t);
void __real_free(void*);
void* __real_aligned_alloc(size_t, size_t);
int __real_posix_memalign(void**, size_t, size_t);
int __real_pthread_mutex_lock(pthread_mutex_t*);

void* __wrap_malloc(size_t n) { return count(), __real_malloc(n); }
void* __wrap_calloc(size_t n, size_t s) { return count(), __real_calloc(n, s); }
void* __wrap_realloc(void* p, size_t n) { return count(), __real_realloc(p, n); }
void __wrap_free(void* p) { count(), __real_free(p); }
void* __wrap_aligned_alloc(size_t a, size_t n) { return count(), __real_aligned_alloc(a, n); }
int __wrap_posix_memalign(void** p, size_t a, size_t n) { return count(), __real_posix_memalign(p, a, n); }
int __wrap_pthread_mutex_lock(pthread_mutex_t* m) { return count(), __real_pthread_mutex_lock(m); }
}

void* operator new(size_t n)
{
    count();
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return count(), std::malloc(n ? n : 1); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return count(), std::malloc(n ? n : 1); }
void* operator new(size_t n, std::align_val_t a)
{
    count();
    void* p = nullptr;
    if (posix_memalign(&p, static_cast<size_t>(a), n ? n : 1) == 0)
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { count(), std::free(p); }
void operator delete[](void* p) noexcept { count(), std::free(p); }
void operator delete(void* p, size_t) noexcept { count(), std::free(p); }
void operator delete[](void* p, size_t) noexcept { count(), std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { count(), std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { count(), std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { count(), std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { count(), std::free(p); }

namespace {

TEST(Realtime, ProcessingNeitherAllocatesNorLocks)
{
    using namespace testing_support;
    EngineHarness h(48000);
    IOndrelEngine& e = h.engine();

    // Buffers made before arming; the calls below use raw pointers only.
    float in[2][32], ret[2][32], out[2][32], times[2][32];
    double positions[2][32], modulations[2][32];
    const float* inPtr[2] = {in[0], in[1]};
    const float* retPtr[2] = {ret[0], ret[1]};
    float* outPtr[2] = {out[0], out[1]};
    const float* timePtr[2] = {times[0], times[1]};
    double* positionPtr[2] = {positions[0], positions[1]};
    double* modulationPtr[2] = {modulations[0], modulations[1]};

    ::testing::internal::CaptureStderr();
    gArmed = true;
    for (int block = 0; block < 3000; ++block) {
        const float moving = 0.5f + 0.5f * std::sin(0.01f * static_cast<float>(block));
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 32; ++k) {
                in[c][k] = 0.5f * std::sin(0.07f * static_cast<float>(block * 32 + k));
                ret[c][k] = 0.3f * std::sin(0.05f * static_cast<float>(block * 32 + k + c));
                times[c][k] = 50.0f + 400.0f * moving;
            }
        const float feedback[2] = {0.9f * moving, 0.5f};
        const float drive[2] = {moving, 1.0f - moving};
        const int channels = 1 + block % 2;
        const int frames = block % 33;
        const int state = block % 3;
        const int instance = block % 2;
        e.processCleanControl(timePtr, positionPtr, modulationPtr, nullptr, block % 500 == 0, channels, frames, state);
        e.processCleanAudio(inPtr, retPtr, feedback, drive, outPtr, channels, frames, state);
        e.processDigitalControl(timePtr, positionPtr, modulationPtr, nullptr, false, channels, frames, state);
        e.processDigitalAudio(inPtr, retPtr, feedback, drive, outPtr, channels, frames, state);
        e.processEchorecControl(timePtr, positionPtr, modulationPtr, nullptr, false, channels, frames, state);
        e.processEchorecAudio(inPtr, retPtr, feedback, drive, outPtr, channels, frames, state);
        e.processBbdControl(timePtr, positionPtr, modulationPtr, nullptr, false, channels, frames, state);
        e.processBbdAudio(inPtr, retPtr, feedback, drive, outPtr, channels, frames, state);
        e.processLofiControl(timePtr, positionPtr, modulationPtr, nullptr, false, channels, frames, state);
        e.processLofiAudio(inPtr, retPtr, feedback, drive, outPtr, channels, frames, state);
        e.processTapeControl(timePtr, positionPtr, modulationPtr, nullptr, false, channels, frames, state);
        e.processTapeAudio(inPtr, retPtr, feedback, drive, outPtr, channels, frames, state);
        e.processChorus(inPtr, outPtr, channels, frames, block * 32, instance, block % 7 != 0, block % 6, moving);
        e.processPitchShift(inPtr, outPtr, channels, frames, 0, instance, true, 12.0f * moving - 6.0f, moving);
        e.processDetune(inPtr, outPtr, channels, frames, 0, instance, true, 20.0f * moving, moving);
        e.processFlanger(inPtr, outPtr, channels, frames, block * 32, instance, true, 0.5f, moving, 0.5f, moving);
        if (block % 1000 == 999)
            e.invalidatePositions();
    }
    gArmed = false;
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(gCalls.load(), 0);
    EXPECT_EQ(printed, "");
}

TEST(Realtime, TheCounterSeesAllocations)
{
    gCalls = 0;
    gArmed = true;
    // Through volatile pointers, so the compiler cannot drop the pairs.
    int* volatile object = new int(3);
    delete object;
    void* volatile block = std::malloc(8); // from this executable's own code: wrapped too
    std::free(block);
    gArmed = false;
    EXPECT_GE(gCalls.load(), 4);
    gCalls = 0;
}

} // namespace
