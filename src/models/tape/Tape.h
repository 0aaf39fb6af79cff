// Tape delay model: input plus feedback gets a +20 dB treble pre-emphasis, is driven into
// a soft clipper (-6 dB to +34 dB) and brought back by a make-up gain, darkened by a
// one-pole low-pass whose cutoff falls from 3300 Hz to 1200 Hz as the drive rises, and
// given a slow random level flutter (noise low-passed at 6 Hz). The control side adds a
// random delay-time wow (noise low-passed at 2 Hz) that the host applies when it reads.
#pragma once

#include "core/NoiseSeed.h"
#include "dsp/BiquadFilter.h"
#include "dsp/BlockLimits.h"
#include "dsp/GainRamp.h"
#include "dsp/GlidingFirstOrderFilter.h"
#include "dsp/SmoothedGain.h"
#include "dsp/SoftClipper.h"
#include "dsp/StereoBiquadFilter.h"
#include "dsp/StereoFirstOrderFilter.h"
#include "models/common/DelayTimeControl.h"

#include <cstddef>
#include <cstdint>

namespace ondrel {

struct TapeState {
    alignas(16) dsp::StereoFirstOrderFilter emphasisFilter;             // +20 dB high shelf from 3300 Hz
    alignas(16) dsp::GlidingFirstOrderFilter toneFilters[kMaxChannels]; // one-pole low-pass, 3300 .. 1200 Hz
    float coefficient10ms;                                      // tone glide per sample: the 10 ms one-pole fraction
    float minusTwoPiOverFs;                                     // -2 pi / fs: expf(f x this) is the pole for f Hz
    uint32_t gainNoiseState;                                    // float noise generator of the level flutter
    uint64_t wowNoiseState;                                     // double noise generator of the wow
    alignas(16) dsp::BiquadFilterDouble wowFilter;              // 2 Hz low-pass, Q 1, gain 20 log10(fs) - 30 dB
    alignas(16) dsp::StereoBiquadFilter gainNoiseFilter;        // 6 Hz low-pass, Q 0.707, +6 dB
    alignas(16) DelayTimeControl delayControl;                  // the shared delay-time record; its reset differs
    SmoothedGain feedbackSmoothers[kMaxChannels];               // 0.0025 per sample toward inFeedbackLevels
    GainRamp driveRamps[kMaxChannels];                          // into the clipper: -6 dB .. +34 dB
    GainRamp makeUpRamps[kMaxChannels];                         // after the clipper: +6 dB .. -28 dB
    dsp::SoftClipper clipper;                                   // drive 1, 0 dB in and out: ceiling 1
};
static_assert(offsetof(TapeState, toneFilters) % 16 == 0 && offsetof(TapeState, wowFilter) % 16 == 0 &&
                  offsetof(TapeState, gainNoiseFilter) % 16 == 0 && offsetof(TapeState, delayControl) % 16 == 0,
              "filter records and delay-time smoothers start on 16-byte boundaries");

// Per-channel drive settings for a drive level d (0..1, not clamped), all in float:
// drive gain dbToGain(d 40 - 6), make-up gain dbToGain(d 6 - (d 40 - 6)) (6 d dB together),
// tone cutoff (1200 - 3300) d + 3300 Hz.
float tapeDriveGain(float inDrive);
float tapeMakeUpGain(float inDrive);
float tapeToneCutoffHz(float inDrive);

// Seeds both noise generators from two readings of ioSeeds, the clock unless seeded (the
// first's low 32 bits for the float one, the second's, zero-extended, for the double
// one); filters pass-through, tone filters snapped; delay smoothers snapped at 0 and,
// unlike the shared record's reset, its coefficient 0 (each read position holds its first
// target until the next preparation); glide and pole factor 0, so that until the next
// preparation the audio method outputs zeros. The delay-time scale, the feedback smoothers
// and the ramps are left to the preparation.
void resetTape(TapeState& ioState, core::NoiseSeedSource& ioSeeds);
// Designs the emphasis shelf, the flutter and wow low-passes for fs and writes every
// rate-dependent value; re-arms the feedback smoothers (snap at 1) and the ramps.
void prepareTape(TapeState& ioState, float inSampleRate);

// Per channel: the delay-time smoother over inDelayTimes (ms) into outDelaySamples. Then
// one block of wow, in samples, shared by every channel's outDelayModulations.
void processTapeControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                        double* const* outDelayModulations, const void* inUnused, bool inResetSmoothing,
                        int inNumChannels, int inNumFrames, TapeState& ioState);
// Reads every input before it writes any output, so the outputs may be the input arrays.
void processTapeAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                      const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                      int inNumChannels, int inNumFrames, TapeState& ioState);

} // namespace ondrel
