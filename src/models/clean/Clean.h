// Clean delay model: smoothed delay positions, and the input plus the smoothed feedback
// signal hard-limited to +-1. Nothing else colours it.
#pragma once

#include "dsp/BlockLimits.h"
#include "dsp/DelayTimeSmoother.h"
#include "dsp/SmoothedGain.h"

namespace ondrel {

// The delay-time half of the record; Digital starts with the same fields and shares the
// control kernel.
struct CleanControlState {
    DelayTimeSmoother delaySmoothers[kMaxChannels]; // per channel, in samples
    double samplesPerMs;                            // (double)(0.001f fs)
    double smoothingCoefficient;                    // 1 - exp(-1 / (fs 0.3)): 0.3 s time constant
};

struct CleanState {
    CleanControlState control;
    SmoothedGain feedbackSmoothers[kMaxChannels]; // 0.0025 per sample toward inFeedbackLevels
};

// Snaps the delay-time smoothers (state 0); scales, coefficient and feedback smoothers keep
// their prepared values.
void resetCleanControl(CleanControlState& ioState);
void resetClean(CleanState& ioState);

// Per channel: the delay-time smoother over inDelayTimes (ms) into outDelaySamples; then
// outDelayModulations is zero. inResetSmoothing restarts every channel at its first target.
void processCleanControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                         double* const* outDelayModulations, bool inResetSmoothing, int inNumChannels,
                         int inNumFrames, CleanControlState& ioState);
void processCleanControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                         double* const* outDelayModulations, const void* inUnused, bool inResetSmoothing,
                         int inNumChannels, int inNumFrames, CleanState& ioState);

// Per channel: out = clip(in + return x smoothed feedback, -1, 1). Works in place on the
// outputs; inDriveLevels is not read.
void processCleanAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                       const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                       int inNumChannels, int inNumFrames, CleanState& ioState);

} // namespace ondrel
