// Pitch shifter: each channel through a two-tap shifter over a 40 ms window, mixed with the
// dry input by the equal-power mix.
#pragma once

#include "dsp/BlockLimits.h"
#include "processors/ShifterCore.h"
#include "processors/WetDryMix.h"

#include <cstdint>

namespace ondrel {

constexpr int kPitchShiftRingLength = 8192; // samples; holds the +12 semitone window (7680) at 192000 Hz

// The shifters' motion of the last block and what it came from: a block with the same
// shift at the same rate takes it instead of computing it again (an exp2 call; a knob
// rests far more often than it moves).
struct PitchShiftMotion {
    bool valid;          // set once computed; reset clears it
    uint32_t shiftBits;  // the shift it came from, as bits
    uint32_t rateBits;   // sampleRate it came from, as bits
    ShifterMotion motion; // both channels'
};

struct alignas(16) PitchShiftState {
    Shifter<kPitchShiftRingLength> shifters[kMaxChannels]; // per channel
    float sampleRate;                                      // fs, Hz
    float coefficient10ms;                                 // 1 - expf(-1 / (fs 0.010000001)): mix and span glide
    MixGain dryGain;                                       // toward sqrt(1 - x)
    MixGain wetGain;                                       // toward sqrt(x)
    PitchShiftMotion motion;                               // of the last block
};
static_assert(sizeof(Shifter<kPitchShiftRingLength>) == sizeof(float) * kPitchShiftRingLength + sizeof(ShifterTaps),
              "ring, then taps: each ring starts on a 16-byte boundary");

// Rings, write indices, phases and spans 0 with the span snap flags set; sampleRate and
// coefficient10ms 0 (the preparation writes them); both gains 0 with snap flags set; the
// motion cleared.
void resetPitchShift(PitchShiftState& ioState);
// sampleRate = fs and the 10 ms coefficient for it.
void preparePitchShift(PitchShiftState& ioState, float inSampleRate);

// inSemitones: the shift (positive raises the pitch); spans that would not fit the ring
// (beyond about +12 semitones at 192000 Hz) are held at its widest window. inMix: wet
// amount 0..1, not halved. inPosition is not read. A disabled instance fades its wet
// signal out at the 10 ms rate, then passes its input through and only feeds its rings.
void processPitchShift(const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumChannels,
                       int inNumFrames, int64_t inPosition, bool inEnabled, float inSemitones, float inMix,
                       PitchShiftState& ioState);

} // namespace ondrel
