#pragma once

#include <cstdint>

namespace ondrel {

struct PitchShiftState {
    char unused; // filled in when the processor is built
};

void resetPitchShift(PitchShiftState& ioState);

void processPitchShift(const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumChannels,
                 int inNumFrames, int64_t inPosition, bool inEnabled, float inSemitones, float inMix, PitchShiftState& ioState);

} // namespace ondrel
