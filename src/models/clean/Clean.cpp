#include "models/clean/Clean.h"

#include "dsp/BlockOverlap.h"
#include "dsp/ChannelPair.h"
#include "dsp/FourLanes.h"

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

// The three steps of every channel where an output shares memory with an input, frame
// by frame with both channels as one pair of lanes, so that the feedback smoothers'
// recurrences share their instructions. Each frame is first written with the scaled return
// before the input is read, so that the result is what the channel-by-channel order gives.
// A mono block repeats channel 0 in lane 1 and keeps lane 0 only.
template <int kChannels>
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
        dsp::storePair(scaled, outAudioOutputs, k, kChannels);
        const dsp::ChannelPair sum = dsp::loadPair(in, k) + scaled;
        // dsp::vec::clip per lane: the lesser of 1 and the sum, then the greater of -1 and
        // that (for -1 <= 1 the same choice as clip's: below -1 the lesser is the sum).
        dsp::storePair(dsp::greaterOf(low, dsp::lesserOf(high, sum)), outAudioOutputs, k, kChannels);
    }
    finishSmoothedGainPair(feedback, kChannels, ioState.feedbackSmoothers);
}

// Whether an output's frames share memory with an input's or a return's: then the frames
// run one by one in the order above, which defines the result; otherwise four at a time.
template <int kChannels>
bool outputsOverlap(const float* const* inAudioInputs, const float* const* inReturnInputs,
                    float* const* outAudioOutputs, int n)
{
    for (int c = 0; c < kChannels; ++c)
        for (int i = 0; i < kChannels; ++i)
            if (dsp::blocksOverlap(outAudioOutputs[c], inAudioInputs[i], n) ||
                dsp::blocksOverlap(outAudioOutputs[c], inReturnInputs[i], n))
                return true;
    return false;
}

// The same steps where no output overlaps an input or a return, four frames at a time: the feedback
// smoothers step both channels four times (lanes 0 and 1; lanes 2 and 3 hold zeros), their
// four values are turned into one four-frame value per channel, and each channel's
// frames are scaled, summed and clipped four at a time. Per frame and channel every
// operation is the pair code's. The last frames of a block of other than a multiple of four
// run one by one on the same lanes.
template <int kChannels>
void runCleanFours(const float* const* inAudioInputs, const float* const* inReturnInputs, const float* inFeedbackLevels,
                   float* const* outAudioOutputs, int inNumFrames, CleanState& ioState)
{
    const int last = kChannels - 1;
    const float value0 = startSmoothedGain(ioState.feedbackSmoothers[0], inFeedbackLevels[0]);
    const float value1 = startSmoothedGain(ioState.feedbackSmoothers[last], inFeedbackLevels[last]);
    dsp::FourFloats value = dsp::makeFour(value0, value1, 0.0f, 0.0f);
    const dsp::FourFloats target = dsp::makeFour(inFeedbackLevels[0], inFeedbackLevels[last], 0.0f, 0.0f);
    const dsp::FourFloats coefficient = dsp::splatFloats(kFeedbackSmoothingCoefficient);
    // stepSmoothedGain per lane
    const auto step = [&] {
        value = value + (target - value) * coefficient;
        return value;
    };
    const dsp::FourFloats low = dsp::splatFloats(-1.0f);
    const dsp::FourFloats high = dsp::splatFloats(1.0f);
    const auto clipFour = [&](int c, int k, dsp::FourFloats inGain) {
        const dsp::FourFloats sum = dsp::loadFourUnaligned(inAudioInputs[c] + k) +
                                    dsp::loadFourUnaligned(inReturnInputs[c] + k) * inGain;
        dsp::storeFourUnaligned(dsp::greaterOf(low, dsp::lesserOf(high, sum)), outAudioOutputs[c] + k);
    };
    int k = 0;
    for (; k + 4 <= inNumFrames; k += 4) {
        const dsp::FourFloats g0 = step();
        const dsp::FourFloats g1 = step();
        const dsp::FourFloats g2 = step();
        const dsp::FourFloats g3 = step();
        const dsp::FourFloats first = dsp::interleaveLower(g0, g1);  // {c0 k, c0 k+1, c1 k, c1 k+1}
        const dsp::FourFloats second = dsp::interleaveLower(g2, g3); // {c0 k+2, c0 k+3, c1 k+2, c1 k+3}
        clipFour(0, k, dsp::lowerHalves(first, second));
        if (kChannels == 2)
            clipFour(1, k, dsp::upperHalves(first, second));
    }
    for (; k < inNumFrames; ++k) {
        alignas(16) float gain[4];
        dsp::storeFour(step(), gain);
        for (int c = 0; c < kChannels; ++c) {
            // the lesser of 1 and the sum, then the greater of -1 and that
            const float sum = inAudioInputs[c][k] + inReturnInputs[c][k] * gain[c];
            const float below = 1.0f < sum ? 1.0f : sum;
            outAudioOutputs[c][k] = -1.0f > below ? -1.0f : below;
        }
    }
    alignas(16) float lanes[4];
    dsp::storeFour(value, lanes);
    ioState.feedbackSmoothers[0].value = lanes[0];
    if (kChannels == 2)
        ioState.feedbackSmoothers[1].value = lanes[1];
}

template <int kChannels>
void runClean(const float* const* inAudioInputs, const float* const* inReturnInputs, const float* inFeedbackLevels,
              float* const* outAudioOutputs, int inNumFrames, CleanState& ioState)
{
    if (outputsOverlap<kChannels>(inAudioInputs, inReturnInputs, outAudioOutputs, inNumFrames))
        runCleanChannels<kChannels>(inAudioInputs, inReturnInputs, inFeedbackLevels, outAudioOutputs, inNumFrames,
                                    ioState);
    else
        runCleanFours<kChannels>(inAudioInputs, inReturnInputs, inFeedbackLevels, outAudioOutputs, inNumFrames,
                                 ioState);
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
