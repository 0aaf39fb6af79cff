// Rational soft clipper: a tanh-like curve y = (A x^3 + B x) / (x^2 + C), flat at the
// ceiling L. Set up once from a drive and two gains; run read-only.
#pragma once

#include "dsp/ChannelPair.h"

namespace dsp {

struct SoftClipper {
    float A; // cubic numerator coefficient: (go / drive) (gi drive) / 9
    float B; // linear numerator coefficient: 9 A C
    float C; // denominator constant: 3 / (gi drive)^2
    float L; // output ceiling, positive: 3 A sqrt(3 C) = go / drive
};
static_assert(sizeof(SoftClipper) == 4 * sizeof(float), "four floats, no padding");

// gi = dbToGain(inInputGainDb), go = dbToGain(inOutputGainDb). With u = gi drive x the
// curve is (gi go / (gi drive)) u (27 + u^2) / (27 + 9 u^2): unit slope at 0 (small-signal
// gain gi go) and the flat top L at u = 3. Drive 1 with 0 dB gains gives A = 1/9, B = 3,
// C = 3, L = 1. Drive 0 (never used) gives A = gi go, B = FLT_MIN, C = 0, L = infinity: a
// plain gain for every non-zero input, and NaN for an input of exactly 0.
void setSoftClipper(SoftClipper& clipper, float inDrive, float inInputGainDb, float inOutputGainDb);

// y = (x^2 x A + x B) / (x^2 + C), limited to [-L, L]. Nothing for inNumFrames <= 0.
// out may equal in.
void processSoftClipper(const float* in, float* out, int inNumFrames, const SoftClipper& clipper);

// The curve for one sample. The limits are two selections that each keep one of their
// operands, which compile to min/max instructions instead of branches (a NaN passes).
inline float softClip(const SoftClipper& clipper, float x)
{
    const float x2 = x * x;
    const float y = (x2 * x * clipper.A + x * clipper.B) / (x2 + clipper.C);
    const float belowCeiling = clipper.L < y ? clipper.L : y;
    const float floor = -clipper.L;
    return floor > belowCeiling ? floor : belowCeiling;
}

// softClip per lane: the same operations; the limits keep the same operands (the ceiling
// where it is below y, then the floor where it is above the result).
inline ChannelPair softClip(const SoftClipper& inClipper, ChannelPair x)
{
    const ChannelPair x2 = x * x;
    const ChannelPair y = (x2 * x * splat(inClipper.A) + x * splat(inClipper.B)) / (x2 + splat(inClipper.C));
    const ChannelPair belowCeiling = lesserOf(splat(inClipper.L), y);
    return greaterOf(splat(-inClipper.L), belowCeiling);
}

// A clipper between two gains, for k < n: out[k] = softClip(clipper, x[k] drive[k])
// makeUp[k]. out may not overlap the inputs. A wide pass (dsp/WidePasses.h); the two
// variants are there for the tests.
using DrivenSoftClipperPass = void (*)(const float* x, const float* drive, const float* makeUp, float* out, int n,
                                       const SoftClipper& clipper);
void processDrivenSoftClipper(const float* x, const float* drive, const float* makeUp, float* out, int n,
                              const SoftClipper& clipper);
DrivenSoftClipperPass drivenSoftClipperBaseline();
DrivenSoftClipperPass drivenSoftClipperWide();

// The same curve on channels 0 .. inNumChannels - 1 in turn; nothing for inNumChannels < 1.
void processSoftClipperChannels(const float* const* inChannels, float* const* outChannels, int inNumFrames,
                                int inNumChannels, const SoftClipper& clipper);

} // namespace dsp
