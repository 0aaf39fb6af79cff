/*
 * Turns a threshold, slope and knee width into the coefficients of a piecewise curve, then applies
 * that curve per sample. The knee's limits are found first because the quadratic's coefficients
 * are built from them. A second runner mixes three signals into the curve between a drive and a
 * make-up gain, choosing one of two variants of the same loop per call.
 */
#include "dsp/SoftKneeShaper.h"

#include "dsp/WidePasses.h"

#include "dsp/GainConversions.h"

#include <algorithm>

namespace dsp {

void setSoftKneeShaper(SoftKneeShaper& shaper, float inThresholdDb, float inSlope, float inKneeWidth,
                       float inInputGainDb, float inOutputGainDb)
{
    const float threshold = dbToGain(inThresholdDb);
    const float kneeStart = std::max(0.0f, threshold - inKneeWidth * threshold);
    // The first term keeps the knee centred on the threshold when kneeStart was clamped to zero:
    // threshold 1 and width 1.5 give a knee from 0 to 2, not 2.5. Off centre, the quadratic would
    // miss the line at the upper edge.
    const float kneeEnd = std::min(2.0f * threshold - kneeStart, threshold + inKneeWidth * threshold);
    // Threshold 1, slope 0 and width 0.5 give a knee from 0.5 to 1.5, k2 = -0.5, k1 = 1.5 and k0 =
    // -0.125. The quadratic is then 0.5 at the start and 1 at the end, meeting both neighbours.
    // Width 0 makes this a division by zero, but both edges then equal the threshold, so
    // softKneeShape never selects the quadratic.
    const float k2 = (inSlope - 1.0f) / (2.0f * (kneeEnd - kneeStart));
    const float k1 = 1.0f - 2.0f * k2 * kneeStart;

    shaper.inputGain = dbToGain(inInputGainDb);
    shaper.outputGain = dbToGain(inOutputGainDb);
    shaper.slope = inSlope;
    // Makes the line pass through (threshold, threshold), measured after the input gain.
    shaper.offset = (1.0f - inSlope) * threshold;
    shaper.kneeStart = kneeStart;
    shaper.kneeEnd = kneeEnd;
    shaper.k2 = k2;
    shaper.k1 = k1;
    shaper.k0 = (1.0f - k1 - k2 * kneeStart) * kneeStart;
}

void processSoftKneeShaper(const float* in, float* out, int inNumFrames, const SoftKneeShaper& shaper)
{
    const SoftKneeShaper s = shaper;
    for (int i = 0; i < inNumFrames; ++i)
        out[i] = softKneeShape(s, in[i]);
}

namespace {
ONDREL_PASS_BODY void mixedSoftKneeBody(const float* a, const float* b, const float* c, const float* drive,
                                        const float* makeUp, float* out, int n, const SoftKneeShaper& shaper)
{
    const SoftKneeShaper s = shaper;
    // The drive scales the finished mix, so it moves the signal against the knee, while makeUp
    // acts after the curve and leaves the knee where it is.
    for (int k = 0; k < n; ++k)
        out[k] = softKneeShape(s, (a[k] * b[k] + c[k]) * drive[k]) * makeUp[k];
}
void mixedSoftKneePlain(const float* a, const float* b, const float* c, const float* drive, const float* makeUp,
                        float* out, int n, const SoftKneeShaper& shaper)
{
    mixedSoftKneeBody(a, b, c, drive, makeUp, out, n, shaper);
}
#if defined(ONDREL_WIDE_PASSES)
ONDREL_WIDE_TARGET void mixedSoftKneeWideVariant(const float* a, const float* b, const float* c, const float* drive,
                                                 const float* makeUp, float* out, int n, const SoftKneeShaper& shaper)
{
    mixedSoftKneeBody(a, b, c, drive, makeUp, out, n, shaper);
}
#endif
} // namespace

MixedSoftKneePass mixedSoftKneeBaseline()
{
    return &mixedSoftKneePlain;
}
MixedSoftKneePass mixedSoftKneeWide()
{
#if defined(ONDREL_WIDE_PASSES)
    return &mixedSoftKneeWideVariant;
#else
    return &mixedSoftKneePlain;
#endif
}
void processMixedSoftKnee(const float* a, const float* b, const float* c, const float* drive, const float* makeUp,
                          float* out, int n, const SoftKneeShaper& shaper)
{
    // The choice is made once per call, outside the sample loop.
    const MixedSoftKneePass pass = useWidePasses() ? mixedSoftKneeWide() : mixedSoftKneeBaseline();
    pass(a, b, c, drive, makeUp, out, n, shaper);
}

} // namespace dsp
