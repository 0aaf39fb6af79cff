#include "models/lofi/Lofi.h"

#include "dsp/GainConversions.h"
#include "dsp/VectorOps.h"

#include <array>
#include <cstring>

namespace ondrel {

namespace {
constexpr std::array<float, 3> kHoldFactors = {1.0f, 1.07f, 1.5f}; // at drive 0, 0.5, 1
} // namespace

void resetLofi(LofiState& ioState)
{
    for (auto& hold : ioState.holds)
        dsp::reset(hold);
    dsp::setSoftKneeShaper(ioState.limiter, 0.0f, 0.0f, 0.15f, 0.0f, 0.0f);
}

void prepareLofi(LofiState& ioState, float inSampleRate)
{
    ioState.samplesPerMs = 0.001f * inSampleRate;
    ioState.rateRatio = inSampleRate / 44100.0f;
    // Below 2 Hz the half-second window would hold no value at all; one value keeps the
    // average defined (it then follows the delay time directly).
    const int windowLength = static_cast<int>(0.5f * inSampleRate);
    for (auto& averager : ioState.delayAveragers)
        prepareMovingAverage(averager, windowLength > 0 ? windowLength : 1);
    for (auto& smoother : ioState.feedbackSmoothers)
        reset(smoother, 1.0f);
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        prepareGainRamp(ioState.driveRamps[ch], inSampleRate);
        prepareGainRamp(ioState.makeUpRamps[ch], inSampleRate);
    }
}

float lofiHoldFactor(float inDrive)
{
    // Written so that a NaN drive takes the first branch: it must never reach the index.
    if (!(inDrive > 0.0f))
        return kHoldFactors.front();
    if (inDrive >= 1.0f)
        return kHoldFactors.back();
    const float position = inDrive * static_cast<float>(kHoldFactors.size() - 1);
    const int i = static_cast<int>(position);
    const float f = position - static_cast<float>(i);
    return (1.0f - f) * kHoldFactors[i] + f * kHoldFactors[i + 1];
}

void processLofiControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                        double* const* outDelayModulations, const void*, bool inResetSmoothing, int inNumChannels,
                        int inNumFrames, LofiState& ioState)
{
    double converted[kMaxChannels][kMaxBlockFrames];
    const double samplesPerMs = static_cast<double>(ioState.samplesPerMs);
    if (inNumChannels == 2) {
        processMovingAverageTimesPair(inDelayTimes, samplesPerMs, outDelaySamples, inNumFrames, ioState.delayAveragers,
                                      inResetSmoothing, outDelayModulations);
        return;
    }
    for (int ch = 0; ch < inNumChannels; ++ch) {
        dsp::vec::widen(inDelayTimes[ch], converted[0], inNumFrames);
        dsp::vec::scalarMultiply(converted[0], samplesPerMs, converted[0], inNumFrames);
        processMovingAverage(converted[0], outDelaySamples[ch], inNumFrames, ioState.delayAveragers[ch],
                             inResetSmoothing);
        if (inNumFrames > 0)
            std::memset(outDelayModulations[ch], 0, sizeof(double) * static_cast<size_t>(inNumFrames));
    }
}

namespace {

// The audio kernel in three passes: everything that does not depend on the signal (the
// ramps' curves, then the smoothers' recurrences and the holds' clocks frame by frame with
// the channels side by side), then the limiter in a plain loop that vectorises, then the holds. Per channel
// every stage keeps its operations and their order; every input is read before any
// output is written.
template <int kChannels>
void runLofiChannels(const float* const* inAudioInputs, const float* const* inReturnInputs,
                     const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                     int inNumFrames, LofiState& ioState)
{
    float feedbackTarget[kChannels];
    float feedback[kChannels];
    float period[kChannels];
    float phase[kChannels];
    float feedbackGain[kChannels][kMaxBlockFrames];
    float driveGain[kChannels][kMaxBlockFrames];
    float makeUpGain[kChannels][kMaxBlockFrames];
    GainRampCurve ramps[2 * kChannels];
    for (int c = 0; c < kChannels; ++c) {
        const float d = inDriveLevels[c];
        const float makeUpTarget = dsp::dbToGain(dsp::makeUpDb(d));
        feedbackTarget[c] = inFeedbackLevels[c];
        feedback[c] = startSmoothedGain(ioState.feedbackSmoothers[c], feedbackTarget[c]);
        ramps[2 * c] = {&ioState.driveRamps[c], 1.0f / makeUpTarget, driveGain[c]};
        ramps[2 * c + 1] = {&ioState.makeUpRamps[c], makeUpTarget, makeUpGain[c]};
        period[c] = lofiHoldFactor(d) * ioState.rateRatio;
        phase[c] = ioState.holds[c].phase;
    }
    gainRampCurves(ramps, 2 * kChannels, inNumFrames);
    // Per frame, the slot of the value the hold outputs: k + 1 for a frame that takes its
    // input, 0 for the value held from the last block.
    int heldSlot[kChannels][kMaxBlockFrames];
    int slot[kChannels] = {};
    for (int k = 0; k < inNumFrames; ++k)
        for (int c = 0; c < kChannels; ++c) {
            feedback[c] = stepSmoothedGain(feedback[c], feedbackTarget[c], kFeedbackSmoothingCoefficient);
            feedbackGain[c][k] = feedback[c];
            slot[c] = dsp::stepSampleHoldClock(phase[c], period[c]) ? k + 1 : slot[c];
            heldSlot[c][k] = slot[c];
        }
    for (int c = 0; c < kChannels; ++c) {
        ioState.feedbackSmoothers[c].value = feedback[c];
        ioState.holds[c].phase = phase[c];
    }

    // Input plus smoothed feedback, soft-limited between the drive gain and its inverse:
    // frame k's value into limited[c][k + 1], after the value held from the last block.
    float limited[kChannels][kMaxBlockFrames + 1];
    const dsp::SoftKneeShaper limiter = ioState.limiter;
    for (int c = 0; c < kChannels; ++c)
        dsp::processMixedSoftKnee(inReturnInputs[c], feedbackGain[c], inAudioInputs[c], driveGain[c], makeUpGain[c],
                                  limited[c] + 1, inNumFrames, limiter);

    // The drive-dependent zero-order hold, on the clock run above: each frame outputs the
    // value of the last frame that took its input (slot 0 holds the last block's).
    for (int c = 0; c < kChannels; ++c) {
        limited[c][0] = ioState.holds[c].heldValue;
        float* out = outAudioOutputs[c];
        for (int k = 0; k < inNumFrames; ++k)
            out[k] = limited[c][heldSlot[c][k]];
        ioState.holds[c].heldValue = limited[c][slot[c]];
    }
}

} // namespace

void processLofiAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                      const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                      int inNumChannels, int inNumFrames, LofiState& ioState)
{
    const int n = inNumFrames < kMaxBlockFrames ? inNumFrames : kMaxBlockFrames;
    if (inNumChannels == 1)
        runLofiChannels<1>(inAudioInputs, inReturnInputs, inFeedbackLevels, inDriveLevels, outAudioOutputs, n, ioState);
    else if (inNumChannels >= 2)
        runLofiChannels<2>(inAudioInputs, inReturnInputs, inFeedbackLevels, inDriveLevels, outAudioOutputs, n, ioState);
}

} // namespace ondrel
