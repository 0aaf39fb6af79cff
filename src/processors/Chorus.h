// Stereo chorus in the manner of an analog delay-chip chorus: the input is high-passed,
// compressed, band-limited and lightly clipped, sent through a short delay whose read
// position a triangle sweeps in opposite directions on the two channels, band-limited
// again, expanded and mixed with the dry input. Six fixed presets set the centre delay,
// the sweep depth and the sweep rate; the triangle is locked to the host's timeline.
#pragma once

#include "dsp/BlockLimits.h"
#include "dsp/Compander.h"
#include "dsp/SoftClipper.h"
#include "dsp/StereoBiquadFilter.h"
#include "dsp/StereoFirstOrderFilter.h"
#include "processors/DelayRing.h"
#include "processors/TriangleSweep.h"
#include "processors/WetDryMix.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ondrel {

struct ChorusState {
    bool modulationSnap;                              // set: the next block takes the depth and rate targets at once
    float coefficient10ms;                            // 1 - expf(-1 / (fs 0.010000001))
    int64_t lastPosition;                             // inPosition of the previous block, or kNoPosition
    float depth;                                      // smoothed sweep depth, samples
    float rate;                                       // smoothed sweep rate, phase units per sample (2 C / fs)
    MixGain dryGain;                                  // toward sqrt(1 - x)
    MixGain wetGain;                                  // toward sqrt(x)
    dsp::StereoFirstOrderFilter inputHighPass;        // 200 Hz
    dsp::EnvelopeFollower compressors[kMaxChannels];  // 400 ms envelope
    float compressorGains[kMaxChannels];              // gain for the next sample: 1 / envelope
    dsp::StereoBiquadFilter antiAliasFilters[2];      // 7000 Hz, Q 1.0 then Q 0.707
    dsp::SoftClipper clipper;                         // drive 0.8, 0 dB in and out: ceiling 1.25
    float lfoPhase;                                   // triangle phase in [-1, 1]; the triangle is |phase|
    float samplesPerMs;                               // 0.001 fs, single precision
    DelayRing delayLines[kMaxChannels];               // the delay of each channel
    dsp::StereoBiquadFilter reconstructionFilters[2]; // 6000 Hz, Q 0.5 then Q 1.0
    dsp::EnvelopeFollower expanders[kMaxChannels];    // 400 ms level
};
static_assert(std::is_trivially_copyable_v<ChorusState> && std::is_standard_layout_v<ChorusState>,
              "plain memory inside the state block, reset and prepared in place");
static_assert(offsetof(ChorusState, delayLines) % 16 == 0, "rings on vector boundaries");

inline constexpr int kNumChorusPresets = 6;

// The gain of each compressor before its first sample after a reset (unity: the first
// sample passes unchanged, the envelope takes over from the second).
inline constexpr float kChorusInitialCompressorGain = 1.0f;

// Rings cleared, gains and filters neutral, clipper set up, lastPosition none; the
// sample-rate values (coefficients, samplesPerMs) 0 until prepareChorus.
void resetChorus(ChorusState& ioState);

// Designs the filters for inSampleRate (narrowed to float), the 400 ms compander
// coefficients, the 10 ms coefficient and samplesPerMs; lfoPhase 0.
void prepareChorus(ChorusState& ioState, float inSampleRate);

// One block: inPreset 0 .. 5 (anything else is reported and the call returns with
// outputs and state untouched), inMix 0 .. 1 (half of it goes to the wet amount; a wet
// amount outside 0 .. 1 is limited, NaN to 0). Before the first preparation the input
// passes through. in and out channel arrays may be the same.
void processChorus(const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumChannels, int inNumFrames,
                   int64_t inPosition, bool inEnabled, int inPreset, float inMix, ChorusState& ioState);

} // namespace ondrel
