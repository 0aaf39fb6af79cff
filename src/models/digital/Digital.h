// Digital delay model: record, reset and kernels.
#pragma once

namespace ondrel {

struct DigitalState {
    // Filled in when the model is built.
    char unused;
};

void resetDigital(DigitalState& ioState);

void processDigitalControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                        double* const* outDelayModulations, const void* inUnused, bool inResetSmoothing,
                        int inNumChannels, int inNumFrames, DigitalState& ioState);
void processDigitalAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                      const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                      int inNumChannels, int inNumFrames, DigitalState& ioState);

} // namespace ondrel
