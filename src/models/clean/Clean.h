// Clean delay model: record, reset and kernels.
#pragma once

namespace ondrel {

struct CleanState {
    // Filled in when the model is built.
    char unused;
};

void resetClean(CleanState& ioState);

void processCleanControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                        double* const* outDelayModulations, const void* inUnused, bool inResetSmoothing,
                        int inNumChannels, int inNumFrames, CleanState& ioState);
void processCleanAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                      const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                      int inNumChannels, int inNumFrames, CleanState& ioState);

} // namespace ondrel
