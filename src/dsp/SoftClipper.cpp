/*
 * Derives the coefficients of a rational clipping curve and applies it to one channel, to several
 * channels in turn, or between per-sample drive and make-up gains. Setup does the costly maths
 * once, and the runners only read the record. The driven form has one loop body behind two
 * function variants, and processDrivenSoftClipper picks between them on each call.
 */
#include "dsp/SoftClipper.h"

#include "dsp/GainConversions.h"
#include "dsp/WidePasses.h"

#include <cmath>
#include <limits>

namespace dsp {

void setSoftClipper(SoftClipper& clipper, float inDrive, float inInputGainDb, float inOutputGainDb)
{
    const float gi = dbToGain(inInputGainDb);
    const float go = dbToGain(inOutputGainDb);
    if (inDrive == 0.0f) {
        // The formulas below divide by zero. No model asks for drive 0; it degrades to the
        // plain gain gi go (y = A x + B / x for x != 0) instead of a record of NaNs.
        clipper.A = gi * go;
        clipper.B = std::numeric_limits<float>::min();
        clipper.C = 0.0f;
        // With an infinite ceiling neither limit in softClip replaces a finite y.
        clipper.L = std::numeric_limits<float>::infinity();
        return;
    }
    const float inputDrive = gi * inDrive;
    // Drive 2 with both gains 1 gives inputDrive 2, A = 1/9, C = 3/4, B = 3/4 and L = 1/2. The
    // slope at zero is B / C = 1, and x = 1.5 gives 1.5 / 3 = 0.5, exactly the ceiling. Past that
    // point the unclamped curve would climb again towards A x, which is why softClip needs L.
    const float a = (go / inDrive) * inputDrive / 9.0f;
    const float c = 3.0f / (inputDrive * inputDrive);
    clipper.A = a;
    clipper.C = c;
    clipper.B = 9.0f * a * c;
    clipper.L = 3.0f * a * std::sqrt(3.0f * c);
}

void processSoftClipper(const float* in, float* out, int inNumFrames, const SoftClipper& clipper)
{
    // A local copy cannot be changed by writes through out, which are floats too, so the
    // coefficients need not be reloaded for each sample.
    const SoftClipper c = clipper;
    for (int i = 0; i < inNumFrames; ++i)
        out[i] = softClip(c, in[i]);
}

void processSoftClipperChannels(const float* const* inChannels, float* const* outChannels, int inNumFrames,
                                int inNumChannels, const SoftClipper& clipper)
{
    // One channel is finished before the next is read, so an output must not be a later channel's
    // input.
    for (int c = 0; c < inNumChannels; ++c)
        processSoftClipper(inChannels[c], outChannels[c], inNumFrames, clipper);
}

namespace {
ONDREL_PASS_BODY void drivenSoftClipperBody(const float* x, const float* drive, const float* makeUp, float* out, int n,
                                            const SoftClipper& clipper)
{
    const SoftClipper c = clipper;
    // The make-up gain follows the clip, so the output's bound is L times makeUp[k], not L itself.
    for (int k = 0; k < n; ++k)
        out[k] = softClip(c, x[k] * drive[k]) * makeUp[k];
}
void drivenSoftClipperPlain(const float* x, const float* drive, const float* makeUp, float* out, int n,
                            const SoftClipper& clipper)
{
    drivenSoftClipperBody(x, drive, makeUp, out, n, clipper);
}
#if defined(ONDREL_WIDE_PASSES)
ONDREL_WIDE_TARGET void drivenSoftClipperWideVariant(const float* x, const float* drive, const float* makeUp,
                                                     float* out, int n, const SoftClipper& clipper)
{
    drivenSoftClipperBody(x, drive, makeUp, out, n, clipper);
}
#endif
} // namespace

DrivenSoftClipperPass drivenSoftClipperBaseline()
{
    return &drivenSoftClipperPlain;
}
DrivenSoftClipperPass drivenSoftClipperWide()
{
#if defined(ONDREL_WIDE_PASSES)
    return &drivenSoftClipperWideVariant;
#else
    // Without the wide build this returns the plain variant, so callers get a callable pointer in
    // either build.
    return &drivenSoftClipperPlain;
#endif
}
void processDrivenSoftClipper(const float* x, const float* drive, const float* makeUp, float* out, int n,
                              const SoftClipper& clipper)
{
    const DrivenSoftClipperPass pass = useWidePasses() ? drivenSoftClipperWide() : drivenSoftClipperBaseline();
    pass(x, drive, makeUp, out, n, clipper);
}

} // namespace dsp
