#pragma once

#include <cstdint>

namespace ondrel {

struct FlangerState {
    int64_t lastPosition; // host sample position after the last block, or kNoPosition
};

void resetFlanger(FlangerState& ioState);
void prepareFlanger(FlangerState& ioState, float inSampleRate);

void processFlanger(const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumChannels,
                 int inNumFrames, int64_t inPosition, bool inEnabled, float inRate, float inDepth, float inFeedback, float inMix, FlangerState& ioState);

} // namespace ondrel
