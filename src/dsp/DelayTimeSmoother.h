// One-pole smoothing of delay times in double precision: turns the host's stepped delay
// times (ms) into a gliding read position (samples) with a fractional part.
#pragma once

#include "dsp/BiquadFilter.h"

#include <cstdint>

namespace ondrel {

struct DelayTimeSmoother {
    double state; // current smoothed delay (samples)
    bool snap;    // set: the next block starts the state at its first target
};
static_assert(sizeof(DelayTimeSmoother) == 2 * sizeof(double), "state and flag, padded to 16 bytes");

// Time constant of every model's delay-time smoothing (seconds).
inline constexpr double kDelayTimeConstantSeconds = 0.3;

// One-pole coefficient for a time constant at a sample rate, in double precision:
// 1 - exp(-1 / (fs tau)) with fs widened. 0.3 s at 48000 Hz gives about 6.9442e-5.
double onePoleCoefficient(float inSampleRate, double inTimeConstantSeconds);

// Milliseconds-to-samples factor: 0.001 fs formed in single precision, then widened
// (48.000003814697266 at 48000 Hz, not 48).
double samplesPerMillisecond(float inSampleRate);

// State 0, snap flag set.
void reset(DelayTimeSmoother& smoother);

// One channel: x[k] = double(inTargets[k]) * inSamplesPerMs; on inResetFlag or a set
// snap flag the state starts at x[0] (and the flag clears); then per frame
// state += (x[k] - state) * inCoefficient and outSamples[k] = state. A block of zero (or
// fewer) frames changes nothing, the snap flag included.
void processDelayTimeSmoother(const float* inTargets, double* outSamples, int inNumFrames, DelayTimeSmoother& smoother,
                              double inSamplesPerMs, double inCoefficient, bool inResetFlag);

// The smoother inside a kernel's own loop, for a block of at least one frame with the
// converted targets x[k] = double(inTargets[k]) x samplesPerMs: startDelayTimeSmoother
// applies a snap (to x[0]) and returns the state to start from; per frame
// state = stepDelayTimeSmoother(state, x[k], coefficient) is that frame's output; after
// the block the kernel stores the state.
inline double startDelayTimeSmoother(DelayTimeSmoother& smoother, double inFirst, bool inResetFlag)
{
    if (inResetFlag || smoother.snap) {
        smoother.state = inFirst;
        smoother.snap = false;
    }
    return smoother.state;
}
inline double stepDelayTimeSmoother(double inState, double x, double inCoefficient)
{
    return inState + (x - inState) * inCoefficient;
}

// processDelayTimeSmoother on channels 0 .. inNumChannels - 1 (at most 2; nothing for
// fewer than 1), channel c on ioSmoothers[c], every channel with inCoefficient. Two
// channels run in one loop, so that their recurrences overlap; the results are those of one
// call per channel. For models without a delay modulation, outZeroModulations (or null) receives
// zeros for every frame of every channel in the same pass.
void processDelayTimeSmoothers(const float* const* inTargets, double* const* outSamples, int inNumFrames,
                               int inNumChannels, DelayTimeSmoother* ioSmoothers, double inSamplesPerMs,
                               double inCoefficient, bool inResetFlag,
                               double* const* outZeroModulations = nullptr);

// The control kernel of the models with a random delay-time wow (Echorec, Tape): the
// smoothers as processDelayTimeSmoothers, and, for at least one channel, one wow for all
// channels: n values of the 64-bit noise (dsp::nextWhiteNoise on ioNoiseState) through
// ioWowFilter, written into every channel's outModulations. One loop runs the three
// recurrences side by side; the results are those of running them one after another.
void processDelayTimesWithWow(const float* const* inTargets, double* const* outSamples, double* const* outModulations,
                              int inNumFrames, int inNumChannels, DelayTimeSmoother* ioSmoothers,
                              double inSamplesPerMs, double inCoefficient, bool inResetFlag,
                              dsp::BiquadFilterDouble& ioWowFilter, uint64_t& ioNoiseState);

} // namespace ondrel
