// Tape delay model: record, reset and kernels.
#pragma once

namespace ondrel {

struct TapeState {
    // Filled in when the model is built.
    char unused;
};

void resetTape(TapeState& ioState);
void prepareTape(TapeState& ioState, float inSampleRate);

void processTapeControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                        double* const* outDelayModulations, const void* inUnused, bool inResetSmoothing,
                        int inNumChannels, int inNumFrames, TapeState& ioState);
void processTapeAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                      const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                      int inNumChannels, int inNumFrames, TapeState& ioState);

} // namespace ondrel
