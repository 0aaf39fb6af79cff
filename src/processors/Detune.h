#pragma once

#include <cstdint>

namespace ondrel {

struct DetuneState {
    int windowLength;       // trunc(0.0166f fs) samples
    float sampleRate;       // Hz
    float coefficient10ms;  // 1 - expf(-1 / (0.010000001 fs))
};

void resetDetune(DetuneState& ioState);

void processDetune(const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumChannels,
                 int inNumFrames, int64_t inPosition, bool inEnabled, float inDetuneCents, float inMix, DetuneState& ioState);

} // namespace ondrel
