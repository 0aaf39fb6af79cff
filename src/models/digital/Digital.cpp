#include "models/digital/Digital.h"

#include "dsp/ChannelPair.h"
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

namespace {

// Two passes: the smoothed feedback into the sum, frame by frame with both channels as one
// pair of lanes (a mono block repeats channel 0 in lane 1 and keeps lane 0), so that the
// smoothers' recurrences share their instructions; then, after the ramps' curves, the
// clipper between its ramps in one plain loop that vectorises. Per channel every stage
// keeps its operations and their order. Every input is read in the first pass.
template <int kChannels>
void runDigitalChannels(const float* const* inAudioInputs, const float* const* inReturnInputs,
                        const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                        int n, DigitalState& ioState)
{
    const int last = kChannels - 1;
    float sum[kChannels][kMaxBlockFrames];
    {
        const float* const in[kMaxChannels] = {inAudioInputs[0], inAudioInputs[last]};
        const float* const ret[kMaxChannels] = {inReturnInputs[0], inReturnInputs[last]};
        float* const sumOut[kMaxChannels] = {sum[0], sum[last]};
        SmoothedGainPair feedback =
            startSmoothedGainPair(ioState.feedbackSmoothers, inFeedbackLevels[0], inFeedbackLevels[last],
                                  kFeedbackSmoothingCoefficient, kChannels);
        for (int k = 0; k < n; ++k) {
            const dsp::ChannelPair scaled = dsp::loadPair(ret, k) * stepSmoothedGain(feedback);
            dsp::storePair(dsp::loadPair(in, k) + scaled, sumOut, k, kChannels);
        }
        finishSmoothedGainPair(feedback, kChannels, ioState.feedbackSmoothers);
    }
    float driveGain[kChannels][kMaxBlockFrames];
    float makeUpGain[kChannels][kMaxBlockFrames];
    GainRampCurve ramps[2 * kChannels];
    for (int c = 0; c < kChannels; ++c) {
        const float makeUp = dsp::dbToGain(dsp::makeUpDb(inDriveLevels[c]));
        ramps[2 * c] = {&ioState.driveRamps[c], 1.0f / makeUp, driveGain[c]};
        ramps[2 * c + 1] = {&ioState.makeUpRamps[c], makeUp, makeUpGain[c]};
    }
    gainRampCurves(ramps, 2 * kChannels, n);
    const dsp::SoftClipper clipper = ioState.clipper;
    for (int c = 0; c < kChannels; ++c)
        dsp::processDrivenSoftClipper(sum[c], driveGain[c], makeUpGain[c], outAudioOutputs[c], n, clipper);
}

} // namespace

void processDigitalAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                         const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                         int inNumChannels, int inNumFrames, DigitalState& ioState)
{
    const int n = inNumFrames < kMaxBlockFrames ? inNumFrames : kMaxBlockFrames;
    if (inNumChannels == 1)
        runDigitalChannels<1>(inAudioInputs, inReturnInputs, inFeedbackLevels, inDriveLevels, outAudioOutputs, n,
                              ioState);
    else if (inNumChannels >= 2)
        runDigitalChannels<2>(inAudioInputs, inReturnInputs, inFeedbackLevels, inDriveLevels, outAudioOutputs, n,
                              ioState);
}

} // namespace ondrel
