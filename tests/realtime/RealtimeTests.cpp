// Processing calls must not allocate or lock. This executable defines the C allocator's
// entry points (on top of glibc's __libc_ ones), operator new/delete and the pthread lock
// entry points itself, so every call in the process comes through here: the engine's own,
// and those libstdc++ or libc would make on its behalf, which a link-time --wrap of the
// engine's objects alone cannot see. While armed, every such call is counted.
#include "support/EngineHarness.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <sstream>

namespace {
std::atomic<bool> gArmed{false};
std::atomic<int> gCalls{0};

void count()
{
    if (gArmed.load(std::memory_order_relaxed))
        gCalls.fetch_add(1, std::memory_order_relaxed);
}

// The next definition of a symbol after this executable's: glibc's. Looked up on first
// use, which happens long before the counter is armed.
template <typename Function> Function next(std::atomic<Function>& ioCache, const char* inName)
{
    Function f = ioCache.load(std::memory_order_acquire);
    if (f == nullptr) {
        f = reinterpret_cast<Function>(dlsym(RTLD_NEXT, inName));
        ioCache.store(f, std::memory_order_release);
    }
    return f;
}
} // namespace

// glibc's allocator under its internal names (exported for exactly this use).
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);

void* malloc(size_t n) noexcept { return count(), __libc_malloc(n); }
void* calloc(size_t n, size_t s) noexcept { return count(), __libc_calloc(n, s); }
void* realloc(void* p, size_t n) noexcept { return count(), __libc_realloc(p, n); }
void free(void* p) noexcept { count(), __libc_free(p); }
void* memalign(size_t a, size_t n) noexcept { return count(), __libc_memalign(a, n); }
void* aligned_alloc(size_t a, size_t n) noexcept { return count(), __libc_memalign(a, n); }
void* valloc(size_t n) noexcept { return count(), __libc_valloc(n); }
void* pvalloc(size_t n) noexcept { return count(), __libc_pvalloc(n); }
int posix_memalign(void** p, size_t a, size_t n) noexcept
{
    count();
    if (a < sizeof(void*) || (a & (a - 1)) != 0)
        return EINVAL;
    *p = __libc_memalign(a, n);
    return *p != nullptr || n == 0 ? 0 : ENOMEM;
}

// glibc declares the pthread ones noexcept, sem_wait (a cancellation point) not.
#define ONDREL_COUNTED_LOCK(name, Arg, ...)                                                                         \
    int name(Arg inLock) __VA_ARGS__                                                                                \
    {                                                                                                               \
        static std::atomic<int (*)(Arg)> real{nullptr};                                                             \
        count();                                                                                                    \
        return next(real, #name)(inLock);                                                                           \
    }
ONDREL_COUNTED_LOCK(pthread_mutex_lock, pthread_mutex_t*, noexcept)
ONDREL_COUNTED_LOCK(pthread_mutex_trylock, pthread_mutex_t*, noexcept)
ONDREL_COUNTED_LOCK(pthread_rwlock_rdlock, pthread_rwlock_t*, noexcept)
ONDREL_COUNTED_LOCK(pthread_rwlock_wrlock, pthread_rwlock_t*, noexcept)
ONDREL_COUNTED_LOCK(pthread_spin_lock, pthread_spinlock_t*, noexcept)
ONDREL_COUNTED_LOCK(sem_wait, sem_t*)
#undef ONDREL_COUNTED_LOCK
}

void* operator new(size_t n)
{
    count();
    if (void* p = __libc_malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return count(), __libc_malloc(n ? n : 1); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return count(), __libc_malloc(n ? n : 1); }
void* operator new(size_t n, std::align_val_t a)
{
    count();
    if (void* p = __libc_memalign(static_cast<size_t>(a), n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { count(), __libc_free(p); }
void operator delete[](void* p) noexcept { count(), __libc_free(p); }
void operator delete(void* p, size_t) noexcept { count(), __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { count(), __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { count(), __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { count(), __libc_free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { count(), __libc_free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { count(), __libc_free(p); }

namespace {

class Realtime : public ::testing::TestWithParam<int> {};

// Every processing method, 3000 blocks after setSampleRate: valid arguments, moving
// parameters, every block size 0..32, mono and stereo, every colour state and instance,
// processors enabled and disabled, in place and not.
TEST_P(Realtime, ProcessingNeitherAllocatesNorLocks)
{
    using namespace testing_support;
    EngineHarness h(GetParam());
    IOndrelEngine& e = h.engine();

    // Buffers made before arming; the calls below use raw pointers only.
    float in[2][32], ret[2][32], out[2][32], times[2][32];
    double positions[2][32], modulations[2][32];
    const float* inPtr[2] = {in[0], in[1]};
    const float* retPtr[2] = {ret[0], ret[1]};
    float* outPtr[2] = {out[0], out[1]};
    const float* outAsIn[2] = {out[0], out[1]}; // in place: the same buffers, distinct arrays
    const float* timePtr[2] = {times[0], times[1]};
    double* positionPtr[2] = {positions[0], positions[1]};
    double* modulationPtr[2] = {modulations[0], modulations[1]};

    gCalls = 0;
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
        const bool restart = block % 500 == 0;
        const bool enabled = block % 700 < 600;
        const int64_t position = static_cast<int64_t>(block) * 32;
        e.processCleanControl(timePtr, positionPtr, modulationPtr, nullptr, restart, channels, frames, state);
        e.processCleanAudio(inPtr, retPtr, feedback, drive, outPtr, channels, frames, state);
        e.processDigitalControl(timePtr, positionPtr, modulationPtr, nullptr, restart, channels, frames, state);
        e.processDigitalAudio(inPtr, retPtr, feedback, drive, outPtr, channels, frames, state);
        e.processEchorecControl(timePtr, positionPtr, modulationPtr, nullptr, restart, channels, frames, state);
        e.processEchorecAudio(inPtr, retPtr, feedback, drive, outPtr, channels, frames, state);
        e.processBbdControl(timePtr, positionPtr, modulationPtr, nullptr, restart, channels, frames, state);
        e.processBbdAudio(inPtr, retPtr, feedback, drive, outPtr, channels, frames, state);
        e.processLofiControl(timePtr, positionPtr, modulationPtr, nullptr, restart, channels, frames, state);
        e.processLofiAudio(inPtr, retPtr, feedback, drive, outPtr, channels, frames, state);
        e.processTapeControl(timePtr, positionPtr, modulationPtr, nullptr, restart, channels, frames, state);
        e.processTapeAudio(inPtr, retPtr, feedback, drive, outPtr, channels, frames, state);
        e.processChorus(inPtr, outPtr, channels, frames, position, instance, enabled, block % 6, moving);
        e.processPitchShift(outAsIn, outPtr, channels, frames, 0, instance, enabled, 12.0f * moving - 6.0f, moving);
        e.processDetune(inPtr, outPtr, channels, frames, 0, instance, enabled, 20.0f * moving, moving);
        e.processFlanger(outAsIn, outPtr, channels, frames, position, instance, enabled, 0.5f, moving, 0.5f, moving);
        if (block % 1000 == 999)
            e.invalidatePositions();
    }
    gArmed = false;
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(gCalls.load(), 0);
    EXPECT_EQ(printed, "");
}

INSTANTIATE_TEST_SUITE_P(Rates, Realtime, ::testing::Values(44100, 48000, 192000),
                         [](const ::testing::TestParamInfo<int>& inInfo) { return std::to_string(inInfo.param); });

// The counter itself: it must see what the engine could do directly and what libraries do
// for it.
TEST(RealtimeCounter, SeesAllocationsAndLocksFromEveryLayer)
{
    struct Case {
        const char* what;
        void (*run)();
    };
    const Case cases[] = {
        {"operator new/delete", [] { delete new (std::nothrow) int(3); }},
        {"malloc/free from this executable",
         [] {
             // Through a volatile pointer, so the compiler cannot drop the pair.
             void* volatile block = std::malloc(8);
             std::free(block);
         }},
        {"malloc inside libc (strdup)", [] { std::free(strdup("inside libc")); }},
        {"malloc inside libstdc++ (an exception object)",
         [] {
             try {
                 throw 1;
             } catch (int) {
             }
         }},
        {"text formatting (a report's message)",
         [] {
             std::ostringstream text;
             text << "Unsupported channel count: " << 3 << std::string(64, '.');
         }},
        {"std::mutex", [] {
             static std::mutex m;
             std::lock_guard<std::mutex> lock(m);
         }}};
    for (const Case& c : cases) {
        gCalls = 0;
        gArmed = true;
        c.run();
        gArmed = false;
        EXPECT_GE(gCalls.load(), 1) << c.what;
    }

    // And the engine's own failure path: a rejected call formats and prints its report.
    testing_support::EngineHarness h(48000);
    float buffer[32] = {};
    const float* in[1] = {buffer};
    float* out[1] = {buffer};
    const float levels[1] = {0.5f};
    ::testing::internal::CaptureStderr();
    gCalls = 0;
    gArmed = true;
    h.engine().processCleanAudio(in, in, levels, levels, out, 1, 32, 3);
    gArmed = false;
    EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
    EXPECT_GE(gCalls.load(), 1) << "a report";
    gCalls = 0;
}

} // namespace
