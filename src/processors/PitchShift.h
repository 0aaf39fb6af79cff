#pragma once

#include <cstdint>

namespace ondrel {

struct PitchShiftState {
    float sampleRate;       // Hz
    float coefficient10ms;  // 1 - expf(-1 / (0.010000001 fs))
};

void resetPitchShift(PitchShiftState& ioState);

void processPitchShift(const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumChannels,
                 int inNumFrames, int64_t inPosition, bool inEnabled, float inSemitones, float inMix, PitchShiftState& ioState);

} // namespace ondrel
