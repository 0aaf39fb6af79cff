// Second-order IIR section with room for two channels that share one coefficient set.
#pragma once

#include "dsp/ChannelPair.h"
#include "dsp/SectionKernels.h"

#include <cstddef>

namespace dsp {

struct StereoBiquadFilter {
    struct ChannelState {
        float s1; // (b1 x + s2) - a1 y of the previous sample
        float s2; // b2 x - a2 y of the previous sample
    };
    ChannelState state[2]; // channel 0 {s1, s2}, then channel 1 {s1, s2}
    float b0;              // numerator, current sample
    float b1;              // numerator, one sample back
    float b2;              // numerator, two samples back
    float a0;              // denominator, 1 by the designer's normalisation; never read by the runners
    float a1;              // denominator, one output back
    float a2;              // denominator, two outputs back
};
static_assert(sizeof(StereoBiquadFilter) == 10 * sizeof(float), "four states and six coefficients, no padding");
static_assert(offsetof(StereoBiquadFilter, b0) == 4 * sizeof(float), "coefficients follow the four states");

// Zero states of both channels; pass-through coefficients {1, 0, 0, 1, 0, 0}.
void reset(StereoBiquadFilter& filter);

// Copies a designed set {b0, b1, b2, a0, a1, a2} (doubles), narrowing each to float.
// States untouched.
void setCoefficients(StereoBiquadFilter& filter, const double* inCoefficients);

// One channel on the channel-0 states; the channel-1 states are not touched.
// Nothing for inNumFrames <= 0. out may equal in.
void processBiquadMono(const float* in, float* out, int inNumFrames, StereoBiquadFilter& filter);

// Channels 0 and 1, each on its own states. Nothing for inNumFrames <= 0.
// outChannels[c] may equal inChannels[c]; the two recurrences run interleaved in one loop,
// so no output may be the other channel's input.
void processBiquadStereo(const float* const* inChannels, float* const* outChannels, int inNumFrames,
                         StereoBiquadFilter& filter);

// What the models run for a channel count: processBiquadMono for 1, processBiquadStereo for
// 2, nothing for any other count.
void processBiquadChannels(const float* const* inChannels, float* const* outChannels, int inNumFrames,
                           int inNumChannels, StereoBiquadFilter& filter);

// One sample of one channel, for kernels that run several stages in one loop on a local
// copy of the record (stored back after the block): the runners' recurrence on ioState,
// one of the copy's channel states.
inline float stepBiquad(const StereoBiquadFilter& inFilter, StereoBiquadFilter::ChannelState& ioState, float x)
{
    return detail::biquadStep(x, inFilter.b0, inFilter.b1, inFilter.b2, inFilter.a1, inFilter.a2, ioState.s1,
                              ioState.s2);
}

// The record running both its channels as one pair of lanes, loaded, stepped and stored
// as FirstOrderPair (dsp/StereoFirstOrderFilter.h).
struct BiquadPair {
    ChannelPair b0, b1, b2, a1, a2; // the record's coefficients in both lanes
    ChannelPair s1, s2;             // the channels' first and second states
};
inline BiquadPair loadBiquadPair(const StereoBiquadFilter& inFilter)
{
    return {splat(inFilter.b0),
            splat(inFilter.b1),
            splat(inFilter.b2),
            splat(inFilter.a1),
            splat(inFilter.a2),
            makePair(inFilter.state[0].s1, inFilter.state[1].s1),
            makePair(inFilter.state[0].s2, inFilter.state[1].s2)};
}
inline void storeBiquadPair(const BiquadPair& inPair, int inChannels, StereoBiquadFilter& outFilter)
{
    storeLanes(inPair.s1, inChannels, outFilter.state[0].s1, outFilter.state[1].s1);
    storeLanes(inPair.s2, inChannels, outFilter.state[0].s2, outFilter.state[1].s2);
}
// The runners' recurrence per lane.
inline ChannelPair stepBiquad(BiquadPair& ioPair, ChannelPair x)
{
    return detail::biquadStep(x, ioPair.b0, ioPair.b1, ioPair.b2, ioPair.a1, ioPair.a2, ioPair.s1, ioPair.s2);
}

} // namespace dsp
