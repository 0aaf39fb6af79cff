/*
 * Runs a first-order filter over one or two channels that share coefficients but keep separate
 * states. The states are carried from block to block in the record, so successive calls continue
 * one signal until reset clears them.
 */
#include "dsp/StereoFirstOrderFilter.h"

#include "dsp/SectionKernels.h"

namespace dsp {

void reset(StereoFirstOrderFilter& filter)
{
    // The values are positional: both states, then b0, b1, a0, a1, so they must follow the
    // struct's field order.
    filter = StereoFirstOrderFilter{0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
}

void setCoefficients(StereoFirstOrderFilter& filter, const double* inCoefficients)
{
    filter.b0 = static_cast<float>(inCoefficients[0]);
    filter.b1 = static_cast<float>(inCoefficients[1]);
    // Stored but not divided out, so the set must arrive already scaled to a0 = 1.
    filter.a0 = static_cast<float>(inCoefficients[2]);
    filter.a1 = static_cast<float>(inCoefficients[3]);
}

void processFirstOrder(const float* const* inChannels, float* const* outChannels, int inNumFrames, int inNumChannels,
                       StereoFirstOrderFilter& filter)
{
    if (inNumFrames <= 0 || (inNumChannels != 1 && inNumChannels != 2))
        return;
    const float b0 = filter.b0;
    const float b1 = filter.b1;
    const float a1 = filter.a1;

    float s0 = filter.state0;
    if (inNumChannels == 1) {
        detail::runFirstOrder(inChannels[0], outChannels[0], inNumFrames, b0, b1, a1, s0);
        filter.state0 = s0;
        return;
    }
    // Reached for two channels only; a mono call has returned without reading the second channel
    // pointers or touching state1.
    float s1 = filter.state1;
    detail::runFirstOrderPair(inChannels[0], inChannels[1], outChannels[0], outChannels[1], inNumFrames, b0, b1, a1, s0,
                              s1);
    filter.state0 = s0;
    filter.state1 = s1;
}

} // namespace dsp
