// The delay-time half of a delay model's record, shared by the models that glide their
// delay times with the 0.3 s one-pole smoother (Clean, Digital, BBD, Tape, Echorec): per
// channel a smoother from the host's stepped times (ms) to read positions (samples), and
// the two rate values it runs with. Lofi glides through a moving average instead and keeps
// a record of its own. A model whose reset differs says so in its own header.
#pragma once

#include "dsp/BiquadFilter.h"
#include "dsp/BlockLimits.h"
#include "dsp/DelayTimeSmoother.h"

#include <cstdint>

namespace ondrel {

struct DelayTimeControl {
    DelayTimeSmoother smoothers[kMaxChannels]; // per channel, in samples
    double samplesPerMs;                       // (double)(0.001f fs)
    double coefficient;                        // 1 - exp(-1 / (fs 0.3)): 0.3 s time constant, every channel
};
static_assert(sizeof(DelayTimeControl) == kMaxChannels * sizeof(DelayTimeSmoother) + 2 * sizeof(double),
              "two smoothers, then the scale and the coefficient, without padding");

// Snaps the smoothers (state 0); scale and coefficient keep their values.
void resetDelayTimeControl(DelayTimeControl& ioControl);
// samplesPerMs and coefficient for fs; the smoothers are left to the reset.
void prepareDelayTimeControl(DelayTimeControl& ioControl, float inSampleRate);

// Per channel: the smoother over inDelayTimes (ms) into outDelaySamples; outDelayModulations
// (or null) zero. inResetSmoothing restarts every channel at its first target.
void processDelayTimeControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                             double* const* outDelayModulations, bool inResetSmoothing, int inNumChannels,
                             int inNumFrames, DelayTimeControl& ioControl);

// The same smoothing, and with at least one channel one random wow for all channels: n
// values of the 64-bit noise (ioNoiseState) through ioWowFilter, in samples, written into
// every channel's outDelayModulations. The channels' read positions move together.
void processDelayTimeControlWithWow(const float* const* inDelayTimes, double* const* outDelaySamples,
                                    double* const* outDelayModulations, bool inResetSmoothing, int inNumChannels,
                                    int inNumFrames, DelayTimeControl& ioControl,
                                    dsp::BiquadFilterDouble& ioWowFilter, uint64_t& ioNoiseState);

} // namespace ondrel
