// Echorec delay model: record, reset and kernels.
#pragma once

namespace ondrel {

struct EchorecState {
    // Filled in when the model is built.
    char unused;
};

void resetEchorec(EchorecState& ioState);
void prepareEchorec(EchorecState& ioState, float inSampleRate);

void processEchorecControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                        double* const* outDelayModulations, const void* inUnused, bool inResetSmoothing,
                        int inNumChannels, int inNumFrames, EchorecState& ioState);
void processEchorecAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                      const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                      int inNumChannels, int inNumFrames, EchorecState& ioState);

} // namespace ondrel
