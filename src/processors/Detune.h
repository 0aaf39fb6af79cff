// Detuner: the input delayed by about 16.6 ms, then three shifter voices per channel with a
// one-second window detune it by 1/3, 2/3 and 3/3 of the detune amount, with alternating
// signs that are opposite on the two channels. The voices are summed and mixed with the
// undelayed input.
#pragma once

#include "dsp/BlockLimits.h"
#include "processors/ShifterCore.h"
#include "processors/WetDryMix.h"

#include <cstdint>

namespace ondrel {

constexpr int kPreDelayRingLength = 4096; // samples; holds the 3187-frame pre-delay at 192000 Hz
constexpr int kDetuneVoices = 3;          // voices per channel
constexpr int kDetuneRingLength = 262144; // 2^18 samples per voice: a one-second window at 192000 Hz

// The voices' motions of the last block and what they came from: a block with the same
// detune amount at the same rate takes them instead of computing them again (six exp
// calls; a knob rests far more often than it moves).
struct DetuneMotions {
    bool valid;                                         // set once computed; reset clears it
    uint32_t centsBits;                                 // the detune amount they came from, as bits
    uint32_t rateBits;                                  // sampleRate they came from, as bits
    ShifterMotion voices[kMaxChannels * kDetuneVoices]; // in the order of DetuneState::voices
};

struct alignas(16) DetuneState {
    float preDelayLines[kMaxChannels][kPreDelayRingLength]; // per channel, written at preDelayIndex
    int preDelayIndex;                                      // write slot, shared by both channels, moves up
    int preDelayLength;                                     // trunc(0.0166f fs) frames; prepared, kept by reset
    Shifter<kDetuneRingLength> voices[kMaxChannels * kDetuneVoices]; // channel 0 voices 1..3, then channel 1
    float sampleRate;                                                // fs, Hz: each voice's window in samples
    float coefficient10ms;                                           // 1 - expf(-1 / (fs 0.010000001)): the mix glide
    MixGain dryGain;                                                 // toward sqrt(1 - b)
    MixGain wetGain;                                                 // toward sqrt(b) / sqrt(3)
    DetuneMotions motions;                                           // of the last block
};
static_assert(sizeof(Shifter<kDetuneRingLength>) == sizeof(float) * kDetuneRingLength + sizeof(ShifterTaps),
              "ring, then taps: each voice ring starts on a 16-byte boundary");

// Pre-delay rings, preDelayIndex and every voice cleared (span snap flags set);
// sampleRate and coefficient10ms 0; both gains 0 with snap flags set; motions cleared.
// preDelayLength keeps its prepared value.
void resetDetune(DetuneState& ioState);
// preDelayLength for fs, sampleRate = fs and the 10 ms coefficient for it.
void prepareDetune(DetuneState& ioState, float inSampleRate);

// inDetuneCents: the outer voices' detune (the inner ones get 1/3 and 2/3 of it); amounts
// whose window would not fit a voice ring (beyond about 1490 cents upward at 192000 Hz)
// are held at its widest window. inMix: wet amount 0..1, not halved. inPosition is not
// read. The pre-delay runs in every block; a disabled instance fades its wet signal out at
// the 10 ms rate, then passes its input through and only feeds its rings.
void processDetune(const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumChannels, int inNumFrames,
                   int64_t inPosition, bool inEnabled, float inDetuneCents, float inMix, DetuneState& ioState);

} // namespace ondrel
