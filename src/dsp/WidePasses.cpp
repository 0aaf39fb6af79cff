#include "dsp/WidePasses.h"

#include <atomic>

namespace dsp {

namespace {
// -1 until the first call, then a VectorTarget. Every call that races to set it sets the
// same value, so relaxed accesses are enough, and nothing depends on the order of static
// initialisation.
std::atomic<int> gTarget{-1};
} // namespace

VectorTarget processorVectorTarget()
{
    int target = gTarget.load(std::memory_order_relaxed);
    if (target < 0) {
        target = static_cast<int>(VectorTarget::baseline);
#if defined(ONDREL_WIDE_PASSES)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"))
            target = static_cast<int>(VectorTarget::avx512vl);
        else if (__builtin_cpu_supports("avx2"))
            target = static_cast<int>(VectorTarget::avx2);
#endif
        gTarget.store(target, std::memory_order_relaxed);
    }
    return static_cast<VectorTarget>(target);
}

} // namespace dsp
