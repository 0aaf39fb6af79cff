// The two processing kernels of the Echorec model.
#include "models/echorec/Echorec.h"

#include "dsp/GainConversions.h"
#include "dsp/VectorOps.h"
#include "dsp/WhiteNoise.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ondrel {

namespace {

constexpr float kDriveRangeDb = 40.0f;           // drive 0..1 maps onto 0..40 dB of drive gain
constexpr float kModulationDepthRangeDb = 24.0f; // modulation noise from -24 dB (drive 0) to 0 dB (drive 1)
constexpr float kOutputGainExponent = 0.15f;     // output gain g^0.15 of the drive gain g

// Scratch of one block: two channels of 32 frames, with channel-pointer views for the
// runners that take channel arrays.
struct Buffer {
    float data[kMaxChannels][kMaxBlockFrames];
    float* channels[kMaxChannels] = {data[0], data[1]};
};

void processStereoSection(Buffer& inBuffer, Buffer& outBuffer, int inNumFrames, int inNumChannels,
                          dsp::StereoBiquadFilter& ioFilter)
{
    dsp::processBiquadChannels(inBuffer.channels, outBuffer.channels, inNumFrames, inNumChannels, ioFilter);
}

void processFirstOrderSection(Buffer& inBuffer, Buffer& outBuffer, int inNumFrames, int inNumChannels,
                              dsp::FirstOrderFilter& ioFilter)
{
    dsp::processFirstOrder(inBuffer.channels, outBuffer.channels, inNumFrames, inNumChannels, ioFilter);
}

// Compresses only the negative half-wave: outResult = shaper(min(ioSignal, 0)) +
// (ioSignal - min(ioSignal, 0)), so positive samples come back exactly as they went in.
// ioSignal receives the shaped negative part; ioPositive is scratch.
void shapeNegativeHalf(float* ioSignal, float* outResult, float* ioPositive, int inNumFrames,
                       const dsp::SoftKneeShaper& inShaper)
{
    for (int k = 0; k < inNumFrames; ++k)
        outResult[k] = std::min(ioSignal[k], 0.0f);
    dsp::vec::subtract(ioSignal, outResult, ioPositive, inNumFrames);
    dsp::processSoftKneeShaper(outResult, ioSignal, inNumFrames, inShaper);
    for (int k = 0; k < inNumFrames; ++k)
        outResult[k] = ioSignal[k] + ioPositive[k];
}

} // namespace

void processEchorecControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                           double* const* outDelayModulations, const void*, bool inResetSmoothing, int inNumChannels,
                           int inNumFrames, EchorecState& ioState)
{
    DelayTimeSmoother* const smoothers[kMaxChannels] = {&ioState.delaySmoothers[0].smoother,
                                                        &ioState.delaySmoothers[1].smoother};
    const double coefficients[kMaxChannels] = {ioState.delaySmoothers[0].coefficient,
                                               ioState.delaySmoothers[1].coefficient};
    processDelayTimeSmoothers(inDelayTimes, outDelaySamples, inNumFrames, inNumChannels, smoothers,
                              ioState.samplesPerMs, coefficients, inResetSmoothing);
    if (inNumChannels < 1 || inNumFrames <= 0)
        return;

    // One wow for all channels: the channels' read positions move together.
    double noise[kMaxBlockFrames];
    dsp::fillWhiteNoise(noise, inNumFrames, ioState.controlNoiseState);
    dsp::processBiquad(noise, outDelayModulations[0], inNumFrames, ioState.wowFilter);
    for (int ch = 1; ch < inNumChannels; ++ch)
        std::memcpy(outDelayModulations[ch], outDelayModulations[0], sizeof(double) * static_cast<size_t>(inNumFrames));
}

void processEchorecAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                         const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                         int inNumChannels, int inNumFrames, EchorecState& ioState)
{
    const EchorecGains& gains = echorecGains();
    const int n = inNumFrames;
    const int numChannels = std::min(inNumChannels, kMaxChannels);
    Buffer X, Y, Z, W;

    float driveGain[kMaxChannels] = {};
    float outputGain[kMaxChannels] = {};
    float inverseOutputGain[kMaxChannels] = {};
    for (int ch = 0; ch < numChannels; ++ch) {
        driveGain[ch] = dsp::dbToGain(kDriveRangeDb * inDriveLevels[ch]);
        outputGain[ch] = std::pow(driveGain[ch], kOutputGainExponent);
        inverseOutputGain[ch] = 1.0f / outputGain[ch];
    }

    // Feedback path: the return at F1 / o into the negative-half saturator, DC blocked,
    // the symmetric saturator, then scaled by F2 g and the smoothed feedback level. Runs
    // (and keeps its filter moving) even at feedback 0.
    for (int ch = 0; ch < numChannels; ++ch) {
        processGainRamp(inReturnInputs[ch], Y.data[ch], n, ioState.feedbackPreGainRamps[ch],
                        gains.feedbackPreGain * inverseOutputGain[ch]);
        shapeNegativeHalf(Y.data[ch], X.data[ch], Z.data[ch], n, ioState.feedbackHalfWaveShaper);
    }
    processFirstOrderSection(X, Y, n, numChannels, ioState.feedbackDcBlocker);
    for (int ch = 0; ch < numChannels; ++ch) {
        dsp::processSoftKneeShaper(Y.data[ch], X.data[ch], n, ioState.feedbackShaper);
        processGainRamp(X.data[ch], W.data[ch], n, ioState.feedbackPostGainRamps[ch],
                        gains.feedbackPostGain * driveGain[ch]);
        processSmoothedGain(W.data[ch], W.data[ch], n, ioState.feedbackSmoothers[ch], inFeedbackLevels[ch],
                            kFeedbackSmoothingCoefficient);
    }

    // Input path: the input at P g into its negative-half saturator, plus the feedback.
    // This is the last read of the inputs, so the outputs may share their arrays.
    for (int ch = 0; ch < numChannels; ++ch) {
        processGainRamp(inAudioInputs[ch], Y.data[ch], n, ioState.inputPreGainRamps[ch],
                        gains.inputPreGain * driveGain[ch]);
        shapeNegativeHalf(Y.data[ch], X.data[ch], Z.data[ch], n, ioState.inputHalfWaveShaper);
        for (int k = 0; k < n; ++k)
            X.data[ch][k] = X.data[ch][k] + W.data[ch][k];
    }

    // The sum, de-emphasised below 160 Hz, into the symmetric saturator; the drive gain
    // is then taken back off.
    processFirstOrderSection(X, Y, n, numChannels, ioState.sumDcBlocker);
    processFirstOrderSection(Y, X, n, numChannels, ioState.deEmphasis);
    for (int ch = 0; ch < numChannels; ++ch)
        dsp::processSoftKneeShaper(X.data[ch], Y.data[ch], n, ioState.sumShaper);
    processFirstOrderSection(Y, X, n, numChannels, ioState.postSaturationDcBlocker);
    for (int ch = 0; ch < numChannels; ++ch)
        processGainRamp(X.data[ch], Y.data[ch], n, ioState.makeUpRamps[ch], 1.0f / driveGain[ch]);

    // Wobble common to all channels: 1 + N times 10 Hz low-passed noise. The generator and
    // the filter advance even without channels.
    dsp::fillWhiteNoise(X.data[0], n, ioState.audioNoiseState);
    dsp::processBiquad(X.data[0], Z.data[0], n, ioState.wobbleFilter);
    dsp::vec::scalarMultiply(Z.data[0], gains.wobbleDepth, Z.data[0], n);
    for (int k = 0; k < n; ++k)
        Z.data[0][k] = Z.data[0][k] + 1.0f;
    for (int ch = 0; ch < numChannels; ++ch)
        dsp::vec::multiply(Y.data[ch], Z.data[0], Y.data[ch], n);

    // Per-channel modulation noise, deeper with the drive. Both channels' noise is always
    // drawn, so the sequence is the same in mono and stereo.
    dsp::fillWhiteNoise(X.data[0], n, ioState.audioNoiseState);
    dsp::fillWhiteNoise(X.data[1], n, ioState.audioNoiseState);
    processFirstOrderSection(X, Z, n, numChannels, ioState.modulationNoiseFilter);
    for (int ch = 0; ch < numChannels; ++ch) {
        const float depth = dsp::dbToGain(kModulationDepthRangeDb * inDriveLevels[ch] - kModulationDepthRangeDb);
        processSmoothedGain(Z.data[ch], X.data[ch], n, ioState.modulationDepthSmoothers[ch], depth,
                            ioState.coefficient10ms);
        for (int k = 0; k < n; ++k)
            X.data[ch][k] = X.data[ch][k] + 1.0f;
        dsp::vec::multiply(Y.data[ch], X.data[ch], Y.data[ch], n);
    }

    // Band-limiting equaliser.
    processFirstOrderSection(Y, X, n, numChannels, ioState.reEmphasis);
    processStereoSection(X, Y, n, numChannels, ioState.highPass);
    processStereoSection(Y, X, n, numChannels, ioState.lowPass);
    processStereoSection(X, Y, n, numChannels, ioState.notch);
    processStereoSection(Y, X, n, numChannels, ioState.peak);

    for (int ch = 0; ch < numChannels; ++ch)
        processSmoothedGain(X.data[ch], outAudioOutputs[ch], n, ioState.outputGainSmoothers[ch], outputGain[ch],
                            ioState.coefficient10ms);
}

} // namespace ondrel
