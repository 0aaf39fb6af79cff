// Lofi delay model: delay times glide through a half-second moving average; the signal
// is soft-limited at +-1 between a drive gain and its inverse, then resampled by a
// zero-order hold whose period stretches with the drive (44100 Hz down to 29400 Hz
// effective rate, whatever the engine's rate), with no anti-aliasing on purpose.
#pragma once

#include "dsp/BlockLimits.h"
#include "dsp/GainRamp.h"
#include "dsp/SampleHold.h"
#include "dsp/SmoothedGain.h"
#include "dsp/SoftKneeShaper.h"
#include "models/lofi/MovingAverageSmoother.h"

namespace ondrel {

struct LofiState {
    float samplesPerMs;                                  // 0.001 fs, single precision
    dsp::SoftKneeShaper limiter;                         // 0 dB threshold, slope 0, knee 0.85..1.15
    MovingAverageSmoother delayAveragers[kMaxChannels];  // window trunc(0.5 fs) values (at least 1)
    float rateRatio;                                     // fs / 44100: hold period at drive 0
    SmoothedGain feedbackSmoothers[kMaxChannels];        // 0.0025 per sample toward inFeedbackLevels
    GainRamp driveRamps[kMaxChannels];                   // gain before the limiter: 1 / u
    GainRamp makeUpRamps[kMaxChannels];                  // gain after the limiter: u
    dsp::SampleHold holds[kMaxChannels];                 // the drive-dependent zero-order hold
};

// Holds cleared and the limiter set up; the averagers, smoothers and ramps are left to
// the preparation.
void resetLofi(LofiState& ioState);
void prepareLofi(LofiState& ioState, float inSampleRate);

// Hold period factor for a drive: 1.0, 1.07, 1.5 at drive 0, 0.5, 1, linear in between,
// clamped outside 0..1 (a NaN drive reads as 0).
float lofiHoldFactor(float inDrive);

void processLofiControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                        double* const* outDelayModulations, const void* inUnused, bool inResetSmoothing,
                        int inNumChannels, int inNumFrames, LofiState& ioState);
void processLofiAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                      const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                      int inNumChannels, int inNumFrames, LofiState& ioState);

} // namespace ondrel
