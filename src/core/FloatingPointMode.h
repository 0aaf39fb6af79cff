// Denormal handling of the calling thread's floating-point unit.
//
// Header-only apart from the two functions below, so that hosts built beside the engine
// (the LV2 plugin) share the scope guard without linking the engine's objects.
#pragma once

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#  include <xmmintrin.h>
#  define ONDREL_FP_MODE_MXCSR 1
#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
#  include <cstdint>
#  define ONDREL_FP_MODE_FPCR 1
#endif

namespace core {

// Flush-to-zero (denormal results become 0) and, where the processor has it,
// denormals-are-zero (denormal inputs read as 0). Affects the calling thread only.
void enableFlushToZero() noexcept;

// True when the calling thread flushes denormal results to zero.
bool isFlushToZeroEnabled() noexcept;

#if defined(ONDREL_FP_MODE_MXCSR)
using FloatingPointMode = unsigned;
inline constexpr FloatingPointMode kFlushToZeroBit = 0x8000u; // MXCSR.FTZ
// FTZ only acts with the underflow exception masked (MXCSR.UM), so the mask belongs to the
// set, beside denormals-are-zero (MXCSR.DAZ), which every x86-64 processor has.
inline constexpr FloatingPointMode kFlushDenormalsBits = kFlushToZeroBit | 0x0040u | 0x0800u;
inline constexpr FloatingPointMode kStatusFlagBits = 0x003Fu; // sticky exception flags
// A thread's mode when nothing has changed it: every exception masked, round to nearest.
inline constexpr FloatingPointMode kDefaultFloatingPointMode = 0x1F80u;

inline FloatingPointMode readFloatingPointMode() noexcept { return _mm_getcsr(); }
inline void writeFloatingPointMode(FloatingPointMode inMode) noexcept { _mm_setcsr(inMode); }
#elif defined(ONDREL_FP_MODE_FPCR)
using FloatingPointMode = uint64_t;
// FPCR.FZ flushes denormal inputs and results alike. FPCR holds no status (that is FPSR).
inline constexpr FloatingPointMode kFlushToZeroBit = uint64_t{1} << 24;
inline constexpr FloatingPointMode kFlushDenormalsBits = kFlushToZeroBit;
inline constexpr FloatingPointMode kStatusFlagBits = 0;
inline constexpr FloatingPointMode kDefaultFloatingPointMode = 0; // round to nearest, no traps

inline FloatingPointMode readFloatingPointMode() noexcept
{
    uint64_t fpcr;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
    return fpcr;
}
inline void writeFloatingPointMode(FloatingPointMode inMode) noexcept
{
    __asm__ __volatile__("msr fpcr, %0" : : "r"(inMode));
}
#else
// No known control register: the mode is whatever the platform gives.
using FloatingPointMode = unsigned;
inline constexpr FloatingPointMode kFlushToZeroBit = 0u;
inline constexpr FloatingPointMode kFlushDenormalsBits = 0u;
inline constexpr FloatingPointMode kStatusFlagBits = 0u;
inline constexpr FloatingPointMode kDefaultFloatingPointMode = 0u;
inline FloatingPointMode readFloatingPointMode() noexcept { return 0u; }
inline void writeFloatingPointMode(FloatingPointMode) noexcept {}
#endif

// True when inMode flushes denormal inputs and results to zero.
inline bool flushesDenormals(FloatingPointMode inMode) noexcept
{
    return (inMode & kFlushDenormalsBits) == kFlushDenormalsBits;
}

// Flush-to-zero and denormals-are-zero on the calling thread for the lifetime of a scope,
// then the register exactly as it was before (exception flags raised inside the scope go
// with it); on a thread that already runs with them, nothing is written. Work inside the
// scope must sit behind a call the compiler cannot see through (another translation
// unit): compilers do not order arithmetic against writes of the mode.
class ScopedFlushToZero {
public:
    ScopedFlushToZero() noexcept : ScopedFlushToZero(readFloatingPointMode()) {}
    // inCurrent: the thread's mode as just read.
    explicit ScopedFlushToZero(FloatingPointMode inCurrent) noexcept : mSaved(inCurrent)
    {
        if (!flushesDenormals(mSaved))
            writeFloatingPointMode(mSaved | kFlushDenormalsBits);
    }
    ~ScopedFlushToZero()
    {
        if (!flushesDenormals(mSaved))
            writeFloatingPointMode(mSaved);
    }
    ScopedFlushToZero(const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;

private:
    FloatingPointMode mSaved;
};

// inWork() under a ScopedFlushToZero. A thread that already flushes (the engine's creating
// thread, a host that sets the modes) pays one read of the control register, and inWork
// is the last thing called, which the compiler can turn into a jump.
template <typename Work>
inline void callWithDenormalsFlushed(Work&& inWork)
{
    const FloatingPointMode mode = readFloatingPointMode();
    if (flushesDenormals(mode)) {
        inWork();
        return;
    }
    const ScopedFlushToZero flush(mode);
    inWork();
}

} // namespace core
