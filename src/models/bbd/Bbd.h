// BBD delay model: the signal path around a clocked analogue delay chip. Input plus
// feedback is high-passed at 80 Hz, compressed 2:1, band-limited by a fourth-order 10 kHz
// low-pass, driven into a soft clipper, sampled and held on a 30 kHz clock, smoothed by a
// second fourth-order 10 kHz low-pass and expanded 1:2. The delay times are only smoothed;
// the model adds no modulation.
#pragma once

#include "dsp/BlockLimits.h"
#include "dsp/Compander.h"
#include "dsp/GainRamp.h"
#include "dsp/SampleHold.h"
#include "dsp/SmoothedGain.h"
#include "dsp/SoftClipper.h"
#include "dsp/StereoBiquadFilter.h"
#include "dsp/StereoFirstOrderFilter.h"
#include "dsp/WidePasses.h"
#include "models/common/DelayTimeControl.h"

#include <cstddef>

namespace ondrel {

struct BbdState {
    bool startEnvelopes[kMaxChannels];                            // per channel, set by reset: the channel's next
                                                                  // audio block starts its envelopes
    float sampleRate;                                             // fs (Hz); sets the clock hold period
    alignas(16) DelayTimeControl delayControl;                    // the shared delay-time record; its reset differs
    SmoothedGain feedbackSmoothers[kMaxChannels];                 // 0.0025 per sample toward inFeedbackLevels
    alignas(16) dsp::StereoFirstOrderFilter inputHighPass;        // 80 Hz
    dsp::EnvelopeFollower compressors[kMaxChannels];              // 0.4 s follower of the compressor's output
    float compressorGains[kMaxChannels];                          // 1 / envelope, carried from sample to sample
    alignas(16) dsp::StereoBiquadFilter antiAliasFilters[2];      // 10 kHz: Q 0.5, then Q 1.707
    GainRamp driveRamps[kMaxChannels];                            // into the clipper: -6 dB .. +14 dB
    GainRamp outputRamps[kMaxChannels];                           // after the clipper: +6 dB .. -8 dB
    dsp::SoftClipper clipper;                                     // drive 1, 0 dB in and out: ceiling 1
    dsp::SampleHold clockHolds[kMaxChannels];                     // period fs / 30000 samples
    alignas(16) dsp::StereoBiquadFilter reconstructionFilters[2]; // 10 kHz: Q 0.5, then Q 1.3
    dsp::EnvelopeFollower expanders[kMaxChannels];                // 0.6 s follower of the expander's input
};
static_assert(offsetof(BbdState, delayControl) % 16 == 0 && offsetof(BbdState, inputHighPass) % 16 == 0 &&
                  offsetof(BbdState, antiAliasFilters) % 16 == 0 &&
                  offsetof(BbdState, reconstructionFilters) % 16 == 0,
              "smoothers and filter records start on 16-byte boundaries");

// Small-signal gains around the clipper for a drive level d (0..1, not clamped):
// drive = dbToGain(20 d - 6), output = dbToGain(6 d - (20 d - 6)); together 6 d dB.
float bbdDriveGain(float inDrive);
float bbdOutputGain(float inDrive);

// Hold period of the 30 kHz clock in samples: fs 0.5 / 15000 (at most 1 at 30000 Hz and
// below, where every sample is taken).
float bbdClockPeriod(float inSampleRate);

// Envelope start flag set; rate 0; delay-time smoothers snapped at 0 and, unlike the
// shared record's reset, its scale and coefficient 0 too (until the next preparation every
// read position is 0); filters pass-through; followers cleared; clipper set up; holds
// cleared. The feedback smoothers, ramps and compressor divisors are left alone.
void resetBbd(BbdState& ioState);
// Designs the filters for fs and writes every rate-dependent value; re-arms the feedback
// smoothers (snap at 1) and the ramps.
void prepareBbd(BbdState& ioState, float inSampleRate);

// Per channel: the delay-time smoother over inDelayTimes (ms) into outDelaySamples; then
// outDelayModulations is zero. inResetSmoothing restarts every channel at its first target.
void processBbdControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                       double* const* outDelayModulations, const void* inUnused, bool inResetSmoothing,
                       int inNumChannels, int inNumFrames, BbdState& ioState);
// Reads every input before it writes any output, so the outputs may be the input arrays.
// Runs the kernel's best build for this processor (bbdBestKernel); every build gives the
// same bits.
void processBbdAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                     const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                     int inNumChannels, int inNumFrames, BbdState& ioState);


// The audio kernel's builds, in order: the baseline's and, on x86-64 with GCC or Clang, one
// for AVX2 and one for AVX-512VL, which differ only in their instructions' forms and
// registers. bbdBestKernel names the last this processor runs (the first call asks it,
// later calls read the answer, no lock); processBbdAudioWith runs the one asked for, or the
// best this processor runs where that one is beyond it.
using BbdKernel = dsp::VectorTarget;
inline BbdKernel bbdBestKernel()
{
    return dsp::processorVectorTarget();
}
void processBbdAudioWith(BbdKernel inKernel, const float* const* inAudioInputs, const float* const* inReturnInputs,
                         const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                         int inNumChannels, int inNumFrames, BbdState& ioState);

} // namespace ondrel
