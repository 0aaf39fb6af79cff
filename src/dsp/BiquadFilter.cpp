/*
 * Runs one channel through the shared section kernel, keeping the filter's memory in the caller's
 * record. The record has no default values, so reset comes before the first block.
 */
#include "dsp/BiquadFilter.h"

#include "dsp/SectionKernels.h"

namespace dsp {

void reset(BiquadFilter& filter)
{
    filter = BiquadFilter{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
}

void setCoefficients(BiquadFilter& filter, const double* inCoefficients)
{
    filter.b0 = static_cast<float>(inCoefficients[0]);
    filter.b1 = static_cast<float>(inCoefficients[1]);
    filter.b2 = static_cast<float>(inCoefficients[2]);
    filter.a0 = static_cast<float>(inCoefficients[3]);
    filter.a1 = static_cast<float>(inCoefficients[4]);
    filter.a2 = static_cast<float>(inCoefficients[5]);
}

void processBiquad(const float* in, float* out, int inNumFrames, BiquadFilter& filter)
{
    if (inNumFrames <= 0)
        return;
    float s1 = filter.s1;
    float s2 = filter.s2;
    // The kernel gets no a0, so the set must already be divided by it; the advanced states go back
    // to the record for the next block.
    detail::runBiquad(in, out, inNumFrames, filter.b0, filter.b1, filter.b2, filter.a1, filter.a2, s1, s2);
    filter.s1 = s1;
    filter.s2 = s2;
}

} // namespace dsp
