// Flanger with regeneration in the manner of an analog delay-chip flanger: a short delay
// whose length a triangle sweeps, and a feedback loop that runs the chorus's chip chain
// (compressor, anti-alias low-passes, soft clipper, a 22 kHz sample-and-hold,
// reconstruction low-passes, expander). The listener hears the delayed signal through a
// gentle 700 Hz dip, mixed with the dry input. The triangle is locked to the host's
// timeline. There is no bypass: a disabled flanger keeps its loop running.
#pragma once

#include "dsp/BlockLimits.h"
#include "dsp/Compander.h"
#include "dsp/SampleHold.h"
#include "dsp/SoftClipper.h"
#include "dsp/StereoBiquadFilter.h"
#include "processors/DelayRing.h"
#include "processors/TriangleSweep.h"
#include "processors/WetDryMix.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ondrel {

struct FlangerState {
    bool modulationSnap;                              // set: the next block takes its targets and primes the compander
    float sampleRate;                                 // fs, Hz
    int64_t lastPosition;                             // inPosition of the previous block, or kNoPosition
    float coefficient10ms;                            // 1 - expf(-1 / (fs 0.010000001))
    float depth;                                      // smoothed sweep depth, samples
    float rate;                                       // smoothed sweep rate, phase units per sample (2 inRate / fs)
    MixGain feedbackGain;                             // toward inFeedback^p x 0.99
    MixGain dryGain;                                  // toward sqrt(1 - x)
    MixGain wetGain;                                  // toward sqrt(x)
    dsp::StereoBiquadFilter outputFilter;             // 700 Hz dip of -3 dB, Q 1
    dsp::EnvelopeFollower compressors[kMaxChannels];  // 500 ms envelope
    float compressorGains[kMaxChannels];              // gain for the next sample: 1 / envelope; primed, not reset
    bool primePending[kMaxChannels];                  // per channel: prime the compander at the channel's next block
    dsp::StereoBiquadFilter antiAliasFilters[2];      // 10000 Hz, Q 1.0 then Q 0.707
    dsp::SoftClipper clipper;                         // drive 1, 0 dB in and out: ceiling 1
    dsp::SampleHold sampleHolds[kMaxChannels];        // the chip's clock: {held value, countdown}
    float lfoPhase;                                   // triangle phase in [-1, 1]; the triangle is |phase|
    float samplesPerMs;                               // 0.001 fs, single precision
    DelayRing delayLines[kMaxChannels];               // the loop's delay of each channel; written from 4064 down
    dsp::StereoBiquadFilter reconstructionFilters[2]; // 10000 Hz, Q 0.5 then Q 1.0
    dsp::EnvelopeFollower expanders[kMaxChannels];    // 600 ms level
};
static_assert(std::is_trivially_copyable_v<FlangerState> && std::is_standard_layout_v<FlangerState>,
              "plain memory inside the state block, reset and prepared in place");
static_assert(offsetof(FlangerState, delayLines) % 16 == 0, "rings on vector boundaries");

// Write index of both rings after a reset.
inline constexpr int kFlangerInitialWriteIndex = 4064;

// The largest sweep depth (samples): the read delay 32 + depth then still lies in the ring.
inline constexpr float kMaxFlangerDepth = static_cast<float>(kDelayRingSize - kMaxBlockFrames);

// The feedback curve's exponent ln(0.8 / 0.99) / ln(0.5) (about 0.30742): control 0.5
// gives a feedback of 0.8 on a curve from 0 to 0.99.
extern const float kFlangerFeedbackExponent;

// Rings cleared (write indices 4064), gains and filters neutral, clipper set up,
// lastPosition none; the sample-rate values 0 until prepareFlanger. The compressor gains
// are left alone: the first block after a reset primes them.
void resetFlanger(FlangerState& ioState);

// Designs the output dip and the low-passes for inSampleRate (narrowed to float), the
// compander coefficients (500 ms, 600 ms), the 10 ms coefficient, samplesPerMs and fs.
void prepareFlanger(FlangerState& ioState, float inSampleRate);

// One block. inRate in Hz (> 0), inDepth, inFeedback and inMix 0 .. 1. Derived values
// outside what the ring and the loop can hold are limited (depth to kMaxFlangerDepth,
// feedback to 0 .. 0.99, the sweep to one fold per sample), NaN to 0; a rate of 0 or
// below stops the sweep. A block of no frames changes nothing; before the first
// preparation the input passes through. in and out channel arrays may be the same.
void processFlanger(const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumChannels,
                    int inNumFrames, int64_t inPosition, bool inEnabled, float inRate, float inDepth, float inFeedback,
                    float inMix, FlangerState& ioState);

} // namespace ondrel
