// Bbd delay model: record, reset and kernels.
#pragma once

namespace ondrel {

struct BbdState {
    // Filled in when the model is built.
    char unused;
};

void resetBbd(BbdState& ioState);
void prepareBbd(BbdState& ioState, float inSampleRate);

void processBbdControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                        double* const* outDelayModulations, const void* inUnused, bool inResetSmoothing,
                        int inNumChannels, int inNumFrames, BbdState& ioState);
void processBbdAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                      const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                      int inNumChannels, int inNumFrames, BbdState& ioState);

} // namespace ondrel
