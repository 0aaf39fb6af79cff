// Element-by-element passes compiled twice: for the baseline (SSE2 on x86-64) and, on
// x86-64 with GCC or Clang, for AVX2 without FMA, eight lanes wide. Every element is the
// same IEEE operations in the same order in both, without contraction, so both give the
// same bits; useWidePasses() says which one this processor runs. A pass is a body marked
// ONDREL_PASS_BODY, inlined into one plain function and, where ONDREL_WIDE_PASSES is
// defined, into one marked ONDREL_WIDE_TARGET.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#    define ONDREL_WIDE_PASSES 1
#    define ONDREL_PASS_BODY inline __attribute__((always_inline))
#    define ONDREL_WIDE_TARGET __attribute__((target("avx2")))
#else
#    define ONDREL_PASS_BODY inline
#endif

namespace dsp {

// The widest instruction set extension this processor runs, of those the engine has
// builds for: always baseline without the wide variants. The first call asks the
// processor; later calls read the answer, with no lock.
enum class VectorTarget { baseline, avx2, avx512vl };
VectorTarget processorVectorTarget();

// Whether the processor has AVX2.
inline bool useWidePasses()
{
    return processorVectorTarget() != VectorTarget::baseline;
}

} // namespace dsp
