// The Echorec kernel's four saturator passes over a block, element by element: the loops
// that cost most of its instructions, compiled as wide passes (dsp/WidePasses.h).
#pragma once

#include "dsp/SoftKneeShaper.h"

namespace ondrel {

// The negative half-wave through inShaper, the positive half as it is:
// shaper(min(x, 0)) + (x - min(x, 0)), so positive samples come back exactly.
inline float shapeNegativeHalf(const dsp::SoftKneeShaper& inShaper, float x)
{
    const float negative = dsp::select(0.0f < x, 0.0f, x); // std::min(x, 0.0f)
    const float positive = x - negative;
    return dsp::softKneeShapeNonPositive(inShaper, negative) + positive;
}

// The passes, for k < n:
//   halfWave:          out[k] = shapeNegativeHalf(s, x[k] * gain[k])
//   halfWavePlus:      out[k] = shapeNegativeHalf(s, x[k] * gain[k]) + add[k]
//   shapedTimesTwo:    out[k] = softKneeShape(s, x[k]) * gain[k] * gain2[k]
//   shaped:            out[k] = softKneeShape(s, x[k])
// out may not overlap any input.
struct EchorecShaperPasses {
    void (*halfWave)(const dsp::SoftKneeShaper& s, const float* x, const float* gain, float* out, int n);
    void (*halfWavePlus)(const dsp::SoftKneeShaper& s, const float* x, const float* gain, const float* add, float* out,
                         int n);
    void (*shapedTimesTwo)(const dsp::SoftKneeShaper& s, const float* x, const float* gain, const float* gain2,
                           float* out, int n);
    void (*shaped)(const dsp::SoftKneeShaper& s, const float* x, float* out, int n);
};

// The passes the processor runs, and each compiled variant (the SSE2 or plain one first;
// the AVX2 one where it exists, else the first again), for the tests to compare.
const EchorecShaperPasses& echorecShaperPasses();
const EchorecShaperPasses& echorecShaperPassesBaseline();
const EchorecShaperPasses& echorecShaperPassesWide();

} // namespace ondrel
