#include "models/digital/Digital.h"

#include "dsp/GainConversions.h"

namespace ondrel {

void resetDigital(DigitalState& ioState)
{
    resetDelayTimeControl(ioState.delayControl);
    dsp::setSoftClipper(ioState.clipper, 1.0f, 0.0f, 0.0f);
}

void prepareDigital(DigitalState& ioState, float inSampleRate)
{
    for (auto& smoother : ioState.feedbackSmoothers)
        reset(smoother, 1.0f);
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        prepareGainRamp(ioState.driveRamps[ch], inSampleRate);
        prepareGainRamp(ioState.makeUpRamps[ch], inSampleRate);
    }
    prepareDelayTimeControl(ioState.delayControl, inSampleRate);
}

void processDigitalControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                           double* const* outDelayModulations, const void*, bool inResetSmoothing, int inNumChannels,
                           int inNumFrames, DigitalState& ioState)
{
    processDelayTimeControl(inDelayTimes, outDelaySamples, outDelayModulations, inResetSmoothing, inNumChannels,
                            inNumFrames, ioState.delayControl);
}

void processDigitalAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                         const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                         int inNumChannels, int inNumFrames, DigitalState& ioState)
{
    if (inNumChannels < 1)
        return;
    float sum[kMaxChannels][kMaxBlockFrames];
    float driven[kMaxBlockFrames];

    // Every channel's input is read before any output is written.
    for (int ch = 0; ch < inNumChannels; ++ch) {
        processSmoothedGain(inReturnInputs[ch], sum[ch], inNumFrames, ioState.feedbackSmoothers[ch],
                            inFeedbackLevels[ch], kFeedbackSmoothingCoefficient);
        const float* in = inAudioInputs[ch];
        for (int k = 0; k < inNumFrames; ++k)
            sum[ch][k] = in[k] + sum[ch][k];
    }
    for (int ch = 0; ch < inNumChannels; ++ch) {
        const float makeUp = dsp::dbToGain(dsp::makeUpDb(inDriveLevels[ch]));
        processGainRamp(sum[ch], driven, inNumFrames, ioState.driveRamps[ch], 1.0f / makeUp);
        dsp::processSoftClipper(driven, sum[ch], inNumFrames, ioState.clipper);
        processGainRamp(sum[ch], outAudioOutputs[ch], inNumFrames, ioState.makeUpRamps[ch], makeUp);
    }
}

} // namespace ondrel
