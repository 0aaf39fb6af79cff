#include "models/lofi/Lofi.h"

#include "dsp/GainConversions.h"
#include "dsp/VectorOps.h"

#include <array>
#include <cstring>

namespace ondrel {

namespace {
constexpr std::array<float, 3> kHoldFactors = {1.0f, 1.07f, 1.5f}; // at drive 0, 0.5, 1
constexpr float kMakeUpDbAtDrive0 = 10.0f;
constexpr float kMakeUpDbAtDrive1 = -27.0f;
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
    double converted[kMaxBlockFrames];
    const double samplesPerMs = static_cast<double>(ioState.samplesPerMs);
    for (int ch = 0; ch < inNumChannels; ++ch) {
        dsp::vec::widen(inDelayTimes[ch], converted, inNumFrames);
        dsp::vec::scalarMultiply(converted, samplesPerMs, converted, inNumFrames);
        processMovingAverage(converted, outDelaySamples[ch], inNumFrames, ioState.delayAveragers[ch],
                             inResetSmoothing);
        if (inNumFrames > 0)
            std::memset(outDelayModulations[ch], 0, sizeof(double) * static_cast<size_t>(inNumFrames));
    }
}

void processLofiAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                      const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                      int inNumChannels, int inNumFrames, LofiState& ioState)
{
    float mixed[kMaxBlockFrames];
    float driven[kMaxBlockFrames];
    for (int ch = 0; ch < inNumChannels; ++ch) {
        const float drive = inDriveLevels[ch];
        const float makeUp = dsp::dbToGain((kMakeUpDbAtDrive1 - kMakeUpDbAtDrive0) * drive + kMakeUpDbAtDrive0);
        const float period = lofiHoldFactor(drive) * ioState.rateRatio;

        processSmoothedGain(inReturnInputs[ch], mixed, inNumFrames, ioState.feedbackSmoothers[ch],
                            inFeedbackLevels[ch], kFeedbackSmoothingCoefficient);
        const float* in = inAudioInputs[ch];
        for (int k = 0; k < inNumFrames; ++k)
            mixed[k] = mixed[k] + in[k];
        processGainRamp(mixed, driven, inNumFrames, ioState.driveRamps[ch], 1.0f / makeUp);
        dsp::processSoftKneeShaper(driven, driven, inNumFrames, ioState.limiter);
        processGainRamp(driven, mixed, inNumFrames, ioState.makeUpRamps[ch], makeUp);
        dsp::processSampleHold(mixed, outAudioOutputs[ch], inNumFrames, ioState.holds[ch], period);
    }
}

} // namespace ondrel
