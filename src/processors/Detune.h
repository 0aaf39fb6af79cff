#pragma once

#include <cstdint>

namespace ondrel {

struct DetuneState {
    char unused; // filled in when the processor is built
};

void resetDetune(DetuneState& ioState);

void processDetune(const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumChannels,
                 int inNumFrames, int64_t inPosition, bool inEnabled, float inDetuneCents, float inMix, DetuneState& ioState);

} // namespace ondrel
