// First-order IIR section with room for two channels that share one coefficient set.
#pragma once

#include "dsp/SectionKernels.h"

#include <cstddef>

namespace dsp {

struct FirstOrderFilter {
    float state0; // channel 0 state: b1 x - a1 y of the previous sample
    float state1; // channel 1 state
    float b0;     // numerator, current sample
    float b1;     // numerator, previous sample
    float a0;     // denominator, 1 by the designer's normalisation; never read by the runner
    float a1;     // denominator, previous output
};
static_assert(sizeof(FirstOrderFilter) == 6 * sizeof(float), "two states and four coefficients, no padding");
static_assert(offsetof(FirstOrderFilter, b0) == 2 * sizeof(float), "coefficients follow the two states");

// Zero states; pass-through coefficients {b0 = 1, b1 = 0, a0 = 1, a1 = 0}.
void reset(FirstOrderFilter& filter);

// Copies a designed set {b0, b1, a0, a1} (doubles), narrowing each to float. States untouched.
void setCoefficients(FirstOrderFilter& filter, const double* inCoefficients);

// inNumChannels 1 runs channel 0 on state0; 2 runs channels 0 and 1 on state0 and
// state1. Any other channel count, or inNumFrames <= 0, writes nothing and keeps the
// states. outChannels[c] may equal inChannels[c]; the channels run interleaved, so no
// output may be the other channel's input.
void processFirstOrder(const float* const* inChannels, float* const* outChannels, int inNumFrames, int inNumChannels,
                       FirstOrderFilter& filter);

// One sample of one channel, for kernels that run several stages in one loop on a local
// copy of the record (stored back after the block): the runner's recurrence on ioState, the
// copy's state0 or state1.
inline float stepFirstOrder(const FirstOrderFilter& inFilter, float& ioState, float x)
{
    return detail::firstOrderStep(x, inFilter.b0, inFilter.b1, inFilter.a1, ioState);
}

// The state of channel inChannel (0 or 1): state0 or state1.
inline float& channelState(FirstOrderFilter& ioFilter, int inChannel)
{
    return inChannel == 0 ? ioFilter.state0 : ioFilter.state1;
}

} // namespace dsp
