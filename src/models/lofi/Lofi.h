// Lofi delay model: record, reset and kernels.
#pragma once

namespace ondrel {

struct LofiState {
    // Filled in when the model is built.
    char unused;
};

void resetLofi(LofiState& ioState);

void processLofiControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                        double* const* outDelayModulations, const void* inUnused, bool inResetSmoothing,
                        int inNumChannels, int inNumFrames, LofiState& ioState);
void processLofiAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                      const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                      int inNumChannels, int inNumFrames, LofiState& ioState);

} // namespace ondrel
