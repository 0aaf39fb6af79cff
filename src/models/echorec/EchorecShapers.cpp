#include "models/echorec/EchorecShapers.h"

#include <atomic>

namespace ondrel {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#    define ONDREL_ECHOREC_AVX2 1
#    define ONDREL_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#    define ONDREL_ALWAYS_INLINE inline
#endif

namespace {

// The loop bodies, inlined into each variant so that each is vectorised for its target.
ONDREL_ALWAYS_INLINE void halfWaveBody(const dsp::SoftKneeShaper& s, const float* x, const float* gain, float* out,
                                       int n)
{
    const dsp::SoftKneeShaper shaper = s;
    for (int k = 0; k < n; ++k)
        out[k] = shapeNegativeHalf(shaper, x[k] * gain[k]);
}
ONDREL_ALWAYS_INLINE void halfWavePlusBody(const dsp::SoftKneeShaper& s, const float* x, const float* gain,
                                           const float* add, float* out, int n)
{
    const dsp::SoftKneeShaper shaper = s;
    for (int k = 0; k < n; ++k)
        out[k] = shapeNegativeHalf(shaper, x[k] * gain[k]) + add[k];
}
ONDREL_ALWAYS_INLINE void shapedTimesTwoBody(const dsp::SoftKneeShaper& s, const float* x, const float* gain,
                                             const float* gain2, float* out, int n)
{
    const dsp::SoftKneeShaper shaper = s;
    for (int k = 0; k < n; ++k)
        out[k] = dsp::softKneeShape(shaper, x[k]) * gain[k] * gain2[k];
}
ONDREL_ALWAYS_INLINE void shapedBody(const dsp::SoftKneeShaper& s, const float* x, float* out, int n)
{
    const dsp::SoftKneeShaper shaper = s;
    for (int k = 0; k < n; ++k)
        out[k] = dsp::softKneeShape(shaper, x[k]);
}

void halfWaveBaseline(const dsp::SoftKneeShaper& s, const float* x, const float* gain, float* out, int n)
{
    halfWaveBody(s, x, gain, out, n);
}
void halfWavePlusBaseline(const dsp::SoftKneeShaper& s, const float* x, const float* gain, const float* add,
                          float* out, int n)
{
    halfWavePlusBody(s, x, gain, add, out, n);
}
void shapedTimesTwoBaseline(const dsp::SoftKneeShaper& s, const float* x, const float* gain, const float* gain2,
                            float* out, int n)
{
    shapedTimesTwoBody(s, x, gain, gain2, out, n);
}
void shapedBaseline(const dsp::SoftKneeShaper& s, const float* x, float* out, int n)
{
    shapedBody(s, x, out, n);
}
const EchorecShaperPasses kBaseline = {&halfWaveBaseline, &halfWavePlusBaseline, &shapedTimesTwoBaseline,
                                       &shapedBaseline};

#if defined(ONDREL_ECHOREC_AVX2)
// AVX2 without FMA: the same operations, eight lanes wide.
#    define ONDREL_AVX2_TARGET __attribute__((target("avx2")))
ONDREL_AVX2_TARGET void halfWaveWide(const dsp::SoftKneeShaper& s, const float* x, const float* gain, float* out,
                                     int n)
{
    halfWaveBody(s, x, gain, out, n);
}
ONDREL_AVX2_TARGET void halfWavePlusWide(const dsp::SoftKneeShaper& s, const float* x, const float* gain,
                                         const float* add, float* out, int n)
{
    halfWavePlusBody(s, x, gain, add, out, n);
}
ONDREL_AVX2_TARGET void shapedTimesTwoWide(const dsp::SoftKneeShaper& s, const float* x, const float* gain,
                                           const float* gain2, float* out, int n)
{
    shapedTimesTwoBody(s, x, gain, gain2, out, n);
}
ONDREL_AVX2_TARGET void shapedWide(const dsp::SoftKneeShaper& s, const float* x, float* out, int n)
{
    shapedBody(s, x, out, n);
}
const EchorecShaperPasses kWide = {&halfWaveWide, &halfWavePlusWide, &shapedTimesTwoWide, &shapedWide};

bool processorHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}
#endif

// The choice, made by the first call: every call that races to make it makes the same
// one, so a relaxed atomic pointer is enough, with no lock and no dependence on the order
// of static initialisation.
std::atomic<const EchorecShaperPasses*> gChosen{nullptr};

} // namespace

const EchorecShaperPasses& echorecShaperPasses()
{
    const EchorecShaperPasses* chosen = gChosen.load(std::memory_order_relaxed);
    if (chosen == nullptr) {
#if defined(ONDREL_ECHOREC_AVX2)
        chosen = processorHasAvx2() ? &kWide : &kBaseline;
#else
        chosen = &kBaseline;
#endif
        gChosen.store(chosen, std::memory_order_relaxed);
    }
    return *chosen;
}
const EchorecShaperPasses& echorecShaperPassesBaseline()
{
    return kBaseline;
}
const EchorecShaperPasses& echorecShaperPassesWide()
{
#if defined(ONDREL_ECHOREC_AVX2)
    return kWide;
#else
    return kBaseline;
#endif
}

} // namespace ondrel
