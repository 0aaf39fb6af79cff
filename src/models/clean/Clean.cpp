#include "models/clean/Clean.h"

#include "dsp/VectorOps.h"

#include <cstring>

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
                              ioState.samplesPerMs, coefficients, inResetSmoothing);
    if (inNumFrames >= 1)
        for (int ch = 0; ch < inNumChannels; ++ch)
            std::memset(outDelayModulations[ch], 0, sizeof(double) * static_cast<size_t>(inNumFrames));
}

void processCleanControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                         double* const* outDelayModulations, const void*, bool inResetSmoothing, int inNumChannels,
                         int inNumFrames, CleanState& ioState)
{
    processCleanControl(inDelayTimes, outDelaySamples, outDelayModulations, inResetSmoothing, inNumChannels,
                        inNumFrames, ioState.control);
}

void processCleanAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                       const float* inFeedbackLevels, const float*, float* const* outAudioOutputs, int inNumChannels,
                       int inNumFrames, CleanState& ioState)
{
    for (int ch = 0; ch < inNumChannels; ++ch) {
        float* out = outAudioOutputs[ch];
        const float* in = inAudioInputs[ch];
        processSmoothedGain(inReturnInputs[ch], out, inNumFrames, ioState.feedbackSmoothers[ch], inFeedbackLevels[ch],
                            kFeedbackSmoothingCoefficient);
        for (int k = 0; k < inNumFrames; ++k)
            out[k] = in[k] + out[k];
        dsp::vec::clip(out, -1.0f, 1.0f, out, inNumFrames);
    }
}

} // namespace ondrel
