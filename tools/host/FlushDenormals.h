// Flush-to-zero and denormals-are-zero on the current thread for the lifetime of a scope,
// then the thread's previous mode again. The engine relies on these modes (a decaying echo
// would otherwise crawl through denormal numbers), but a plugin runs on threads it does
// not own and must hand them back as it found them: around run(), and around
// createOndrelEngine(), which switches its calling thread for good.
#pragma once

#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE__)
#    include <xmmintrin.h>
#endif
#include <cstdint>

namespace ondrel::host {

class ScopedFlushDenormals {
  public:
#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE__)
    ScopedFlushDenormals() : mSaved(_mm_getcsr())
    {
        _mm_setcsr(mSaved | kFlushToZero | kDenormalsAreZero);
    }
    ~ScopedFlushDenormals()
    {
        _mm_setcsr(mSaved);
    }
#elif defined(__aarch64__)
    ScopedFlushDenormals()
    {
        uint64_t fpcr = 0;
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
        mSaved = fpcr;
        fpcr |= kFlushToZero;
        __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
    }
    ~ScopedFlushDenormals()
    {
        __asm__ __volatile__("msr fpcr, %0" : : "r"(mSaved));
    }
#else
    ScopedFlushDenormals() = default;
#endif
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

  private:
#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE__)
    static constexpr unsigned kFlushToZero = 0x8000;      // MXCSR.FZ
    static constexpr unsigned kDenormalsAreZero = 0x0040; // MXCSR.DAZ
    unsigned mSaved;
#elif defined(__aarch64__)
    static constexpr uint64_t kFlushToZero = uint64_t{1} << 24; // FPCR.FZ (inputs and outputs)
    uint64_t mSaved;
#endif
};

} // namespace ondrel::host
