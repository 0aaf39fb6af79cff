// Digital delay model: the Clean sum driven into a rational soft clipper between a drive
// gain and its inverse, so the drive sets the amount of saturation, not the level.
#pragma once

#include "dsp/BlockLimits.h"
#include "dsp/GainRamp.h"
#include "dsp/SmoothedGain.h"
#include "dsp/SoftClipper.h"
#include "models/common/DelayTimeControl.h"

namespace ondrel {

struct DigitalState {
    DelayTimeControl delayControl;                // the shared delay-time record, as Clean's
    SmoothedGain feedbackSmoothers[kMaxChannels]; // 0.0025 per sample toward inFeedbackLevels
    GainRamp driveRamps[kMaxChannels];            // gain before the clipper: 1 / u
    GainRamp makeUpRamps[kMaxChannels];           // gain after the clipper: u
    dsp::SoftClipper clipper;                     // drive 1, 0 dB in and out: A 1/9, B 3, C 3, L 1
};

// Snaps the delay-time smoothers and sets the clipper up again; the rest keeps its
// prepared values (as Clean's reset: the delay-time scale and coefficient too).
void resetDigital(DigitalState& ioState);
// Feedback smoothers snapped at 1, the four ramps re-armed, the delay-time scale and
// coefficient for fs.
void prepareDigital(DigitalState& ioState, float inSampleRate);

void processDigitalControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                           double* const* outDelayModulations, const void* inUnused, bool inResetSmoothing,
                           int inNumChannels, int inNumFrames, DigitalState& ioState);
// Per channel: sum = in + return x smoothed feedback (not limited); drive ramp toward
// 1 / u, clipper, make-up ramp toward u, with u = dbToGain(10 - 37 drive).
void processDigitalAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                         const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                         int inNumChannels, int inNumFrames, DigitalState& ioState);

} // namespace ondrel
