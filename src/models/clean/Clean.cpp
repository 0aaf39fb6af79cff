#include "models/clean/Clean.h"

#include "dsp/ChannelPair.h"

namespace ondrel {

void resetClean(CleanState& ioState)
{
    resetDelayTimeControl(ioState.delayControl);
}

void prepareClean(CleanState& ioState, float inSampleRate)
{
    for (auto& smoother : ioState.feedbackSmoothers)
        reset(smoother, 1.0f);
    prepareDelayTimeControl(ioState.delayControl, inSampleRate);
}

void processCleanControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                         double* const* outDelayModulations, const void*, bool inResetSmoothing, int inNumChannels,
                         int inNumFrames, CleanState& ioState)
{
    processDelayTimeControl(inDelayTimes, outDelaySamples, outDelayModulations, inResetSmoothing, inNumChannels,
                            inNumFrames, ioState.delayControl);
}

namespace {

// The three steps of every channel, frame by frame with both channels as one pair of
// lanes, so that the feedback smoothers' recurrences share their instructions. When an
// output shares its array with an input (kInPlace), each frame is first written with the
// scaled return before the input is read, so that the result is what the
// channel-by-channel order gives; otherwise that store is left out. A mono block repeats
// channel 0 in lane 1 and keeps lane 0 only.
template <int kChannels, bool kInPlace>
void runCleanChannels(const float* const* inAudioInputs, const float* const* inReturnInputs,
                      const float* inFeedbackLevels, float* const* outAudioOutputs, int inNumFrames,
                      CleanState& ioState)
{
    const int last = kChannels - 1;
    const float* const in[kMaxChannels] = {inAudioInputs[0], inAudioInputs[last]};
    const float* const ret[kMaxChannels] = {inReturnInputs[0], inReturnInputs[last]};
    const dsp::ChannelPair low = dsp::splat(-1.0f);
    const dsp::ChannelPair high = dsp::splat(1.0f);
    SmoothedGainPair feedback = startSmoothedGainPair(ioState.feedbackSmoothers, inFeedbackLevels[0],
                                                      inFeedbackLevels[last], kFeedbackSmoothingCoefficient, kChannels);
    for (int k = 0; k < inNumFrames; ++k) {
        const dsp::ChannelPair scaled = dsp::loadPair(ret, k) * stepSmoothedGain(feedback);
        if constexpr (kInPlace)
            dsp::storePair(scaled, outAudioOutputs, k, kChannels);
        const dsp::ChannelPair sum = dsp::loadPair(in, k) + scaled;
        // dsp::vec::clip per lane: the lesser of 1 and the sum, then the greater of -1 and
        // that (for -1 <= 1 the same choice as clip's: below -1 the lesser is the sum).
        dsp::storePair(dsp::greaterOf(low, dsp::lesserOf(high, sum)), outAudioOutputs, k, kChannels);
    }
    finishSmoothedGainPair(feedback, kChannels, ioState.feedbackSmoothers);
}

// Whether a store to an output before the input is read could change what is read: an
// output array that is one of the input arrays.
template <int kChannels> bool outputIsInput(const float* const* inAudioInputs, float* const* outAudioOutputs)
{
    for (int c = 0; c < kChannels; ++c)
        for (int i = 0; i < kChannels; ++i)
            if (outAudioOutputs[c] == inAudioInputs[i])
                return true;
    return false;
}

template <int kChannels>
void runClean(const float* const* inAudioInputs, const float* const* inReturnInputs, const float* inFeedbackLevels,
              float* const* outAudioOutputs, int inNumFrames, CleanState& ioState)
{
    if (outputIsInput<kChannels>(inAudioInputs, outAudioOutputs))
        runCleanChannels<kChannels, true>(inAudioInputs, inReturnInputs, inFeedbackLevels, outAudioOutputs,
                                          inNumFrames, ioState);
    else
        runCleanChannels<kChannels, false>(inAudioInputs, inReturnInputs, inFeedbackLevels, outAudioOutputs,
                                           inNumFrames, ioState);
}

} // namespace

void processCleanAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                       const float* inFeedbackLevels, const float*, float* const* outAudioOutputs, int inNumChannels,
                       int inNumFrames, CleanState& ioState)
{
    if (inNumChannels == 1)
        runClean<1>(inAudioInputs, inReturnInputs, inFeedbackLevels, outAudioOutputs, inNumFrames, ioState);
    else if (inNumChannels == 2)
        runClean<2>(inAudioInputs, inReturnInputs, inFeedbackLevels, outAudioOutputs, inNumFrames, ioState);
}

} // namespace ondrel
