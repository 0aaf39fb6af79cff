/*
 * Runs soft-knee saturation loops through a table of function pointers picked at run time. Each
 * loop is written once as an inlined body; thin wrappers compile it for the baseline target and,
 * where ONDREL_WIDE_PASSES is defined, again for the wide one, and a constant table collects each
 * set. A caller fetches a table and calls through it. Nothing is remembered between calls: the
 * shaper and the buffers are passed in each time.
 */
#include "models/echorec/EchorecShapers.h"

#include "dsp/WidePasses.h"

namespace ondrel {

namespace {

// The loop bodies, inlined into each variant so that each is vectorised for its target.
ONDREL_PASS_BODY void halfWaveBody(const dsp::SoftKneeShaper& s, const float* x, const float* gain, float* out,
                                       int n)
{
    // Writes through out cannot reach this local copy, so the compiler need not reload the shaper
    // after each store, which would hinder vectorising. The other bodies do the same.
    const dsp::SoftKneeShaper shaper = s;
    for (int k = 0; k < n; ++k)
        out[k] = shapeNegativeHalf(shaper, x[k] * gain[k]);
}
ONDREL_PASS_BODY void halfWavePlusBody(const dsp::SoftKneeShaper& s, const float* x, const float* gain,
                                           const float* add, float* out, int n)
{
    const dsp::SoftKneeShaper shaper = s;
    for (int k = 0; k < n; ++k)
        out[k] = shapeNegativeHalf(shaper, x[k] * gain[k]) + add[k];
}
// The gains scale the curve's output here, whereas in the half-wave bodies the gain sets how hard
// the curve is driven.
ONDREL_PASS_BODY void shapedTimesTwoBody(const dsp::SoftKneeShaper& s, const float* x, const float* gain,
                                             const float* gain2, float* out, int n)
{
    const dsp::SoftKneeShaper shaper = s;
    for (int k = 0; k < n; ++k)
        out[k] = dsp::softKneeShape(shaper, x[k]) * gain[k] * gain2[k];
}
ONDREL_PASS_BODY void shapedBody(const dsp::SoftKneeShaper& s, const float* x, float* out, int n)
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
// The order must follow the members of EchorecShaperPasses: halfWavePlus and shapedTimesTwo share
// one signature, so swapping them would still compile.
const EchorecShaperPasses kBaseline = {&halfWaveBaseline, &halfWavePlusBaseline, &shapedTimesTwoBaseline,
                                       &shapedBaseline};

#if defined(ONDREL_WIDE_PASSES)
ONDREL_WIDE_TARGET void halfWaveWide(const dsp::SoftKneeShaper& s, const float* x, const float* gain, float* out,
                                     int n)
{
    halfWaveBody(s, x, gain, out, n);
}
ONDREL_WIDE_TARGET void halfWavePlusWide(const dsp::SoftKneeShaper& s, const float* x, const float* gain,
                                         const float* add, float* out, int n)
{
    halfWavePlusBody(s, x, gain, add, out, n);
}
ONDREL_WIDE_TARGET void shapedTimesTwoWide(const dsp::SoftKneeShaper& s, const float* x, const float* gain,
                                           const float* gain2, float* out, int n)
{
    shapedTimesTwoBody(s, x, gain, gain2, out, n);
}
ONDREL_WIDE_TARGET void shapedWide(const dsp::SoftKneeShaper& s, const float* x, float* out, int n)
{
    shapedBody(s, x, out, n);
}
const EchorecShaperPasses kWide = {&halfWaveWide, &halfWavePlusWide, &shapedTimesTwoWide, &shapedWide};

#endif

} // namespace

const EchorecShaperPasses& echorecShaperPasses()
{
    return dsp::useWidePasses() ? echorecShaperPassesWide() : kBaseline;
}
const EchorecShaperPasses& echorecShaperPassesBaseline()
{
    return kBaseline;
}
// Does not consult useWidePasses(), so whoever runs this table directly must already know that the
// processor has the wide instructions.
const EchorecShaperPasses& echorecShaperPassesWide()
{
#if defined(ONDREL_WIDE_PASSES)
    return kWide;
#else
    return kBaseline;
#endif
}

} // namespace ondrel
