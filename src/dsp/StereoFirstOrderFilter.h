// First-order IIR section with room for two channels that share one coefficient set.
#pragma once

#include "dsp/ChannelPair.h"
#include "dsp/SectionKernels.h"

#include <cstddef>

namespace dsp {

struct StereoFirstOrderFilter {
    float state0; // channel 0 state: b1 x - a1 y of the previous sample
    float state1; // channel 1 state
    float b0;     // numerator, current sample
    float b1;     // numerator, previous sample
    float a0;     // denominator, 1 by the designer's normalisation; never read by the runner
    float a1;     // denominator, previous output
};
static_assert(sizeof(StereoFirstOrderFilter) == 6 * sizeof(float), "two states and four coefficients, no padding");
static_assert(offsetof(StereoFirstOrderFilter, b0) == 2 * sizeof(float), "coefficients follow the two states");

// Zero states; pass-through coefficients {b0 = 1, b1 = 0, a0 = 1, a1 = 0}.
void reset(StereoFirstOrderFilter& filter);

// Copies a designed set {b0, b1, a0, a1} (doubles), narrowing each to float. States untouched.
void setCoefficients(StereoFirstOrderFilter& filter, const double* inCoefficients);

// inNumChannels 1 runs channel 0 on state0; 2 runs channels 0 and 1 on state0 and
// state1. Any other channel count, or inNumFrames <= 0, writes nothing and keeps the
// states. outChannels[c] may equal inChannels[c]; the channels run interleaved, so no
// output may be the other channel's input.
void processFirstOrder(const float* const* inChannels, float* const* outChannels, int inNumFrames, int inNumChannels,
                       StereoFirstOrderFilter& filter);

// One sample of one channel, for kernels that run several stages in one loop on a local
// copy of the record (stored back after the block): the runner's recurrence on ioState, the
// copy's state0 or state1.
inline float stepFirstOrder(const StereoFirstOrderFilter& inFilter, float& ioState, float x)
{
    return detail::firstOrderStep(x, inFilter.b0, inFilter.b1, inFilter.a1, ioState);
}

// The state of channel inChannel (0 or 1): state0 or state1.
inline float& channelState(StereoFirstOrderFilter& ioFilter, int inChannel)
{
    return inChannel == 0 ? ioFilter.state0 : ioFilter.state1;
}

// The record running both its channels as one pair of lanes: the coefficients spread over
// the lanes and the two states in one pair. Load from the record before a block, step per
// frame, store back after it. A kernel may run a mono block with lane 1 repeating
// channel 0; it then stores channel 0's state only (inChannels 1).
struct FirstOrderPair {
    ChannelPair b0, b1, a1; // the record's coefficients in both lanes
    ChannelPair state;      // state0, state1
};
inline FirstOrderPair loadFirstOrderPair(const StereoFirstOrderFilter& inFilter)
{
    return {splat(inFilter.b0), splat(inFilter.b1), splat(inFilter.a1), makePair(inFilter.state0, inFilter.state1)};
}
inline void storeFirstOrderPair(const FirstOrderPair& inPair, int inChannels, StereoFirstOrderFilter& outFilter)
{
    storeLanes(inPair.state, inChannels, outFilter.state0, outFilter.state1);
}
// The runner's recurrence per lane.
inline ChannelPair stepFirstOrder(FirstOrderPair& ioPair, ChannelPair x)
{
    return detail::firstOrderStep(x, ioPair.b0, ioPair.b1, ioPair.a1, ioPair.state);
}

} // namespace dsp
