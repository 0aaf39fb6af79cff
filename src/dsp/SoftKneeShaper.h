// Odd-symmetric static curve: identity below a knee, a straight line of a chosen slope
// above it (through the threshold point (T, T)), joined by a quadratic that matches value
// and slope at both knee edges. With slope 0 it is a limiter with a soft knee.
#pragma once

#include "dsp/Select.h"

#include <cmath>

namespace dsp {

struct SoftKneeShaper {
    float inputGain;  // linear gain before the curve
    float outputGain; // linear gain after the curve
    float slope;      // slope of the line above the knee
    float offset;     // offset of that line: (1 - slope) T
    float kneeStart;  // linear level where the knee leaves the identity: max(0, T - w T)
    float kneeEnd;    // linear level where the knee meets the line: min(2 T - kneeStart, T + w T)
    float k2;         // knee quadratic k2 e^2 + k1 e + k0: (slope - 1) / (2 (kneeEnd - kneeStart))
    float k1;         // 1 - 2 k2 kneeStart
    float k0;         // (1 - k1 - k2 kneeStart) kneeStart = k2 kneeStart^2
};
static_assert(sizeof(SoftKneeShaper) == 9 * sizeof(float), "nine floats, no padding");

// T = dbToGain(inThresholdDb); inKneeWidth is the knee's half width as a fraction of T.
void setSoftKneeShaper(SoftKneeShaper& shaper, float inThresholdDb, float inSlope, float inKneeWidth,
                       float inInputGainDb, float inOutputGainDb);

// Per sample: e = |x| times the input gain; above the knee end the line, inside the knee
// the quadratic (with the sign of x restored), below the knee x times the input gain;
// then times the output gain. Nothing for inNumFrames <= 0. out may equal in.
void processSoftKneeShaper(const float* in, float* out, int inNumFrames, const SoftKneeShaper& shaper);

// The curve for one sample. Every branch's value is computed and the right one selected,
// so that loops over it vectorise and audio crossing the knee costs no mispredictions.
//
// e is |x| times the input gain: sign x is |x| for every x but the zeros and NaN, and for
// those e > kneeStart (>= 0) fails either way, so the below-knee branch, which reads x, is
// chosen whatever e holds.
namespace detail {
inline float softKneeShapeWithSign(const SoftKneeShaper& s, float x, float sign)
{
    const float e = std::fabs(x) * s.inputGain;
    const float line = e * s.slope + s.offset;
    const float knee = (e * s.k2 + s.k1) * e + s.k0;
    const float above = select(e > s.kneeEnd, line, knee) * sign;
    const float below = x * s.inputGain;
    return select(e > s.kneeStart, above, below) * s.outputGain;
}
} // namespace detail
inline float softKneeShape(const SoftKneeShaper& s, float x)
{
    const float sign = select(x > 0.0f, 1.0f, 0.0f) + select(x < 0.0f, -1.0f, 0.0f); // 1, -1 or 0
    return detail::softKneeShapeWithSign(s, x, sign);
}
// The same bits for x <= 0, +0 or NaN (the negative part of a half-wave), where the sign's
// first term is always +0 and adding it changes nothing.
inline float softKneeShapeNonPositive(const SoftKneeShaper& s, float x)
{
    return detail::softKneeShapeWithSign(s, x, select(x < 0.0f, -1.0f, 0.0f));
}

// A mix into the curve between two gains, for k < n:
// out[k] = softKneeShape(shaper, (a[k] b[k] + c[k]) drive[k]) makeUp[k]. out may not
// overlap the inputs. A wide pass (dsp/WidePasses.h); the two variants are there for the
// tests.
using MixedSoftKneePass = void (*)(const float* a, const float* b, const float* c, const float* drive,
                                   const float* makeUp, float* out, int n, const SoftKneeShaper& shaper);
void processMixedSoftKnee(const float* a, const float* b, const float* c, const float* drive, const float* makeUp,
                          float* out, int n, const SoftKneeShaper& shaper);
MixedSoftKneePass mixedSoftKneeBaseline();
MixedSoftKneePass mixedSoftKneeWide();

} // namespace dsp
