#include "core/FloatingPointMode.h"

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#  include <xmmintrin.h>
#  define ONDREL_HAS_SSE 1
#endif

namespace core {

#if defined(ONDREL_HAS_SSE)
namespace {
constexpr unsigned kFlushToZero = 0x8000;      // MXCSR.FTZ
constexpr unsigned kDenormalsAreZero = 0x0040; // MXCSR.DAZ
constexpr unsigned kUnderflowMask = 0x0800;    // MXCSR.UM
}

void enableFlushToZero() noexcept
{
    // Every x86-64 processor has DAZ; FTZ only acts with the underflow exception masked.
    _mm_setcsr(_mm_getcsr() | kFlushToZero | kDenormalsAreZero | kUnderflowMask);
}

bool isFlushToZeroEnabled() noexcept { return (_mm_getcsr() & kFlushToZero) != 0; }

#elif defined(__aarch64__)
void enableFlushToZero() noexcept
{
    unsigned long fpcr;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
    fpcr |= (1ul << 24); // FZ: flushes both denormal inputs and results
    __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
}

bool isFlushToZeroEnabled() noexcept
{
    unsigned long fpcr;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
    return (fpcr & (1ul << 24)) != 0;
}

#else
void enableFlushToZero() noexcept {}
bool isFlushToZeroEnabled() noexcept { return false; }
#endif

} // namespace core
