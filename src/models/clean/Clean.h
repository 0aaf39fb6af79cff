// Clean delay model: smoothed delay positions, and the input plus the smoothed feedback
// signal hard-limited to +-1. Nothing else colours it.
#pragma once

#include "dsp/BlockLimits.h"
#include "dsp/SmoothedGain.h"
#include "models/common/DelayTimeControl.h"

namespace ondrel {

struct CleanState {
    DelayTimeControl delayControl;                // the shared delay-time record, as it is
    SmoothedGain feedbackSmoothers[kMaxChannels]; // 0.0025 per sample toward inFeedbackLevels
};

// Snaps the delay-time smoothers (state 0); scale, coefficient and feedback smoothers keep
// their prepared values.
void resetClean(CleanState& ioState);
// The delay-time scale and coefficient for fs; feedback smoothers snapped at 1.
void prepareClean(CleanState& ioState, float inSampleRate);

// Per channel: the delay-time smoother over inDelayTimes (ms) into outDelaySamples; then
// outDelayModulations is zero. inResetSmoothing restarts every channel at its first target.
void processCleanControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                         double* const* outDelayModulations, const void* inUnused, bool inResetSmoothing,
                         int inNumChannels, int inNumFrames, CleanState& ioState);

// Per channel: out = clip(in + return x smoothed feedback, -1, 1). Works in place on the
// outputs; inDriveLevels is not read.
void processCleanAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                       const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                       int inNumChannels, int inNumFrames, CleanState& ioState);

} // namespace ondrel
