// Echorec delay model: an asymmetric saturator on each path (only the negative half-wave
// is compressed), a second saturator on the sum between a -6 dB / +6 dB low-shelf
// emphasis pair, DC blockers after each saturation stage, a slow wobble common to all
// channels and drive-dependent per-channel modulation noise, a fixed band-limiting
// equaliser, and a random wow on the delay time.
#pragma once

#include "core/NoiseSeed.h"
#include "dsp/BiquadFilter.h"
#include "dsp/BlockLimits.h"
#include "dsp/GainRamp.h"
#include "dsp/SmoothedGain.h"
#include "dsp/SoftKneeShaper.h"
#include "dsp/StereoBiquadFilter.h"
#include "dsp/StereoFirstOrderFilter.h"
#include "models/common/DelayTimeControl.h"

#include <cstdint>
#include <type_traits>

namespace ondrel {

struct EchorecState {
    float coefficient10ms;                               // 1 - expf(-1 / (0.010000001 fs)); 0 after reset
    dsp::SoftKneeShaper feedbackHalfWaveShaper;          // negative half of the return: -6 dB, slope 0.064286
    dsp::SoftKneeShaper feedbackShaper;                  // both halves: -7.1 dB, slope 0.092857
    dsp::StereoFirstOrderFilter feedbackDcBlocker;       // high-pass 11.8763 Hz
    GainRamp feedbackPreGainRamps[kMaxChannels];         // toward F1 / o (o = g^0.15)
    SmoothedGain feedbackSmoothers[kMaxChannels];        // 0.0025 per sample toward inFeedbackLevels
    GainRamp feedbackPostGainRamps[kMaxChannels];        // toward F2 g
    dsp::SoftKneeShaper inputHalfWaveShaper;             // negative half of the input: -4.85711 dB, slope 0.075
    dsp::SoftKneeShaper sumShaper;                       // the symmetric saturator: -7.1 dB, slope 0.06
    dsp::StereoFirstOrderFilter sumDcBlocker;            // high-pass 9.22297 Hz
    dsp::StereoFirstOrderFilter deEmphasis;              // low shelf -6 dB, 160 Hz upper end
    dsp::StereoFirstOrderFilter postSaturationDcBlocker; // high-pass 10 Hz
    GainRamp inputPreGainRamps[kMaxChannels];            // toward P g
    GainRamp makeUpRamps[kMaxChannels];                  // toward 1 / g
    uint32_t audioNoiseState;                            // 32-bit generator: wobble, then both modulation noises
    dsp::BiquadFilter wobbleFilter;                      // low-pass 10 Hz, Q 0.464689
    dsp::StereoFirstOrderFilter modulationNoiseFilter;   // low-pass 200 Hz, -12 dB
    SmoothedGain modulationDepthSmoothers[kMaxChannels]; // 10 ms toward dbToGain(24 drive - 24)
    dsp::StereoFirstOrderFilter reEmphasis;              // low shelf +6 dB, 160 Hz upper end
    dsp::StereoBiquadFilter highPass;                    // 190 Hz, Q 0.707
    dsp::StereoBiquadFilter lowPass;                     // 3700 Hz, Q 0.71
    dsp::StereoBiquadFilter notch;                       // 9000 Hz, Q 14, -22 dB
    dsp::StereoBiquadFilter peak;                        // 900 Hz, Q 1.70331, +1 dB, then +17.5 dB overall
    SmoothedGain outputGainSmoothers[kMaxChannels];      // 10 ms toward o = g^0.15
    uint64_t controlNoiseState;                          // 64-bit generator of the wow
    DelayTimeControl delayControl;                       // the shared delay-time record; its reset differs
    dsp::BiquadFilterDouble wowFilter;                   // low-pass 10 Hz, Q 0.464689, 20 log10(fs) - 50 dB
};
static_assert(std::is_trivially_copyable_v<EchorecState> && std::is_standard_layout_v<EchorecState>,
              "a plain record inside the zero-filled state block");

// Level constants of the audio kernel, computed once with the double-precision dbToGain
// and kept as floats.
struct EchorecGains {
    float inputPreGain;     // P = -18 dB: where the input meets its saturator at drive 0
    float feedbackPreGain;  // F1 = -4 dB (-18 + 14): where the return meets its saturator
    float feedbackPostGain; // F2 = -14 dB: the return's level into the sum, before the drive gain
    float wobbleDepth;      // N = +10 dB: the filtered wobble noise's scale
};

// Initialised on first use, thread-safely; the preparation makes that first use, so the
// processing calls only read it.
const EchorecGains& echorecGains();

// Filters to pass-through with zero states, shapers set up, smoothers snapped at 1, the
// delay-time smoothers snapped at 0 and, unlike the shared record's reset, its coefficient
// zeroed (the smoothing holds still until the next preparation), coefficient10ms zeroed,
// and both noise generators seeded from two readings of ioSeeds (the 32-bit one first; the
// clock unless seeded). Gain ramps and the delay-time scale keep their prepared values.
void resetEchorec(EchorecState& ioState, core::NoiseSeedSource& ioSeeds);

// Designs every filter for the rate (the float records narrowed coefficient by
// coefficient, the wow filter kept in double), re-arms the eight gain ramps and writes the
// rate-dependent coefficients. Filter states are left to the reset that precedes it.
void prepareEchorec(EchorecState& ioState, float inSampleRate);

// Per channel: the delay-time smoother over inDelayTimes (ms) into outDelaySamples. Then,
// with at least one channel, the wow: n values of the 64-bit noise through the wow filter
// into outDelayModulations[0], copied to every other channel.
void processEchorecControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                           double* const* outDelayModulations, const void* inUnused, bool inResetSmoothing,
                           int inNumChannels, int inNumFrames, EchorecState& ioState);

// The coloured sum, from drive gain g = dbToGain(40 drive) per channel. Reads every input
// before it writes any output, so outAudioOutputs may coincide with inAudioInputs. The
// audio noise advances by 3 n values whatever the channel count (also for none), so its
// sequence does not depend on the channel layout.
void processEchorecAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                         const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                         int inNumChannels, int inNumFrames, EchorecState& ioState);

} // namespace ondrel
