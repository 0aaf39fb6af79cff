#include "models/clean/Clean.h"

#include "dsp/VectorOps.h"

namespace ondrel {

void resetCleanControl(CleanControlState& ioState)
{
    for (auto& smoother : ioState.delaySmoothers)
        reset(smoother);
}

void resetClean(CleanState& ioState)
{
    resetCleanControl(ioState.control);
}

void processCleanControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                         double* const* outDelayModulations, bool inResetSmoothing, int inNumChannels, int inNumFrames,
                         CleanControlState& ioState)
{
    DelayTimeSmoother* const smoothers[kMaxChannels] = {&ioState.delaySmoothers[0], &ioState.delaySmoothers[1]};
    const double coefficients[kMaxChannels] = {ioState.smoothingCoefficient, ioState.smoothingCoefficient};
    processDelayTimeSmoothers(inDelayTimes, outDelaySamples, inNumFrames, inNumChannels, smoothers,
                              ioState.samplesPerMs, coefficients, inResetSmoothing, outDelayModulations);
}

void processCleanControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                         double* const* outDelayModulations, const void*, bool inResetSmoothing, int inNumChannels,
                         int inNumFrames, CleanState& ioState)
{
    processCleanControl(inDelayTimes, outDelaySamples, outDelayModulations, inResetSmoothing, inNumChannels,
                        inNumFrames, ioState.control);
}

namespace {

// The three steps of every channel, frame by frame with the channels side by side, so that
// the feedback smoothers' recurrences overlap. Each frame of a channel is written with the
// scaled return before its input is read, and channel 0 goes first: outputs that share an
// array with an input give what the channel-by-channel order gives.
template <int kChannels>
void runCleanChannels(const float* const* inAudioInputs, const float* const* inReturnInputs,
                      const float* inFeedbackLevels, float* const* outAudioOutputs, int inNumFrames,
                      CleanState& ioState)
{
    const float* in[kChannels];
    const float* ret[kChannels];
    float* out[kChannels];
    float target[kChannels];
    float value[kChannels];
    for (int c = 0; c < kChannels; ++c) {
        in[c] = inAudioInputs[c];
        ret[c] = inReturnInputs[c];
        out[c] = outAudioOutputs[c];
        target[c] = inFeedbackLevels[c];
        value[c] = startSmoothedGain(ioState.feedbackSmoothers[c], target[c]);
    }
    for (int k = 0; k < inNumFrames; ++k)
        for (int c = 0; c < kChannels; ++c) {
            value[c] = stepSmoothedGain(value[c], target[c], kFeedbackSmoothingCoefficient);
            out[c][k] = ret[c][k] * value[c];
            out[c][k] = dsp::vec::clipSample(in[c][k] + out[c][k], -1.0f, 1.0f);
        }
    for (int c = 0; c < kChannels; ++c)
        ioState.feedbackSmoothers[c].value = value[c];
}

} // namespace

void processCleanAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                       const float* inFeedbackLevels, const float*, float* const* outAudioOutputs, int inNumChannels,
                       int inNumFrames, CleanState& ioState)
{
    if (inNumChannels == 1)
        runCleanChannels<1>(inAudioInputs, inReturnInputs, inFeedbackLevels, outAudioOutputs, inNumFrames, ioState);
    else if (inNumChannels == 2)
        runCleanChannels<2>(inAudioInputs, inReturnInputs, inFeedbackLevels, outAudioOutputs, inNumFrames, ioState);
}

} // namespace ondrel
