#include "dsp/WidePasses.h"

#include <atomic>

namespace dsp {

namespace {
// 0 until the first call, then 1 (no AVX2) or 2. Every call that races to set it sets the
// same value, so relaxed accesses are enough, and nothing depends on the order of static
// initialisation.
std::atomic<int> gWide{0};
} // namespace

bool useWidePasses()
{
    int wide = gWide.load(std::memory_order_relaxed);
    if (wide == 0) {
#if defined(ONDREL_WIDE_PASSES)
        __builtin_cpu_init();
        wide = __builtin_cpu_supports("avx2") ? 2 : 1;
#else
        wide = 1;
#endif
        gWide.store(wide, std::memory_order_relaxed);
    }
    return wide == 2;
}

} // namespace dsp
