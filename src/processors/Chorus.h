#pragma once

#include <cstdint>

namespace ondrel {

struct ChorusState {
    int64_t lastPosition; // host sample position after the last block, or kNoPosition
};

void resetChorus(ChorusState& ioState);
void prepareChorus(ChorusState& ioState, float inSampleRate);

void processChorus(const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumChannels,
                 int inNumFrames, int64_t inPosition, bool inEnabled, int inPreset, float inMix, ChorusState& ioState);

} // namespace ondrel
