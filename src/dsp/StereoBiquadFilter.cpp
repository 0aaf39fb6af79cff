/*
 * Runs one or two channels through the shared second-order recurrence, carrying each channel's
 * states in the record from block to block. The channel count picks the path: one channel goes
 * through runChannel on state 0, two go through the interleaved pair kernel. Both paths load the
 * states into locals and store them after the loop, so consecutive blocks continue one signal.
 */
#include "dsp/StereoBiquadFilter.h"

#include "dsp/SectionKernels.h"

namespace dsp {

namespace {
void runChannel(const float* in, float* out, int numFrames, StereoBiquadFilter& filter, int channel)
{
    // Once the kernel is inlined, a write to out cannot change these locals, so the states can
    // stay in registers through the loop.
    float s1 = filter.state[channel].s1;
    float s2 = filter.state[channel].s2;
    detail::runBiquad(in, out, numFrames, filter.b0, filter.b1, filter.b2, filter.a1, filter.a2, s1, s2);
    filter.state[channel].s1 = s1;
    filter.state[channel].s2 = s2;
}
} // namespace

void reset(StereoBiquadFilter& filter)
{
    filter = StereoBiquadFilter{{{0.0f, 0.0f}, {0.0f, 0.0f}}, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
}

void setCoefficients(StereoBiquadFilter& filter, const double* inCoefficients)
{
    filter.b0 = static_cast<float>(inCoefficients[0]);
    filter.b1 = static_cast<float>(inCoefficients[1]);
    filter.b2 = static_cast<float>(inCoefficients[2]);
    // Kept only to complete the set: the kernels never divide by a0, so the coefficients must
    // arrive already normalised to a0 = 1.
    filter.a0 = static_cast<float>(inCoefficients[3]);
    filter.a1 = static_cast<float>(inCoefficients[4]);
    filter.a2 = static_cast<float>(inCoefficients[5]);
}

void processBiquadMono(const float* in, float* out, int inNumFrames, StereoBiquadFilter& filter)
{
    if (inNumFrames <= 0)
        return;
    runChannel(in, out, inNumFrames, filter, 0);
}

void processBiquadStereo(const float* const* inChannels, float* const* outChannels, int inNumFrames,
                         StereoBiquadFilter& filter)
{
    // Returning here also means the channel pointer arrays are not read for an empty block.
    if (inNumFrames <= 0)
        return;
    StereoBiquadFilter::ChannelState a = filter.state[0];
    StereoBiquadFilter::ChannelState b = filter.state[1];
    detail::runBiquadPair(inChannels[0], inChannels[1], outChannels[0], outChannels[1], inNumFrames, filter.b0,
                          filter.b1, filter.b2, filter.a1, filter.a2, a.s1, a.s2, b.s1, b.s2);
    filter.state[0] = a;
    filter.state[1] = b;
}

void processBiquadChannels(const float* const* inChannels, float* const* outChannels, int inNumFrames,
                           int inNumChannels, StereoBiquadFilter& filter)
{
    if (inNumChannels == 1)
        processBiquadMono(inChannels[0], outChannels[0], inNumFrames, filter);
    else if (inNumChannels == 2)
        processBiquadStereo(inChannels, outChannels, inNumFrames, filter);
}

} // namespace dsp
