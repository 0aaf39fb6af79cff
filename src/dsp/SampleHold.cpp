/*
 * Runs the hold over each block on a local copy of the record, stored back once at the end.
 */
#include "dsp/SampleHold.h"

namespace dsp {

void reset(SampleHold& hold)
{
    hold = SampleHold{0.0f, 0.0f};
}

void processSampleHold(const float* in, float* out, int inNumFrames, SampleHold& hold, float inPeriod)
{
    SampleHold h = hold;
    for (int i = 0; i < inNumFrames; ++i)
        out[i] = stepSampleHold(h, in[i], inPeriod);
    hold = h;
}

} // namespace dsp
