#include "models/bbd/Bbd.h"

#include "dsp/GainConversions.h"
#include "dsp/design/DesignInto.h"
#include "dsp/design/FirstOrderDesigners.h"
#include "dsp/design/SecondOrderDesigners.h"

#include <cmath>

namespace ondrel {

namespace {
constexpr double kInputHighPassHz = 80.0;
constexpr double kLowPassHz = 10000.0;
// Each fourth-order low-pass is two sections; their Q values shape the pass-band edge.
constexpr double kAntiAliasingQ[2] = {0.5, 1.707};
constexpr double kReconstructionQ[2] = {0.5, 1.3};
constexpr float kCompressorSeconds = 0.4f;
constexpr float kExpanderSeconds = 0.6f;
constexpr float kClockHalfRateHz = 15000.0f; // half the 30 kHz clock

// Runs a stereo-record section on one or two channels; any other count does nothing.
} // namespace

float bbdDriveGain(float inDrive)
{
    return dsp::dbToGain(20.0f * inDrive - 6.0f);
}

float bbdOutputGain(float inDrive)
{
    return dsp::dbToGain(6.0f * inDrive - (20.0f * inDrive - 6.0f));
}

float bbdClockPeriod(float inSampleRate)
{
    return inSampleRate * 0.5f / kClockHalfRateHz;
}

void resetBbd(BbdState& ioState)
{
    ioState.startEnvelopes = true;
    ioState.sampleRate = 0.0f;
    ioState.samplesPerMs = 0.0;
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        reset(ioState.delaySmoothers[ch]);
        ioState.delayCoefficients[ch] = 0.0;
        reset(ioState.compressorDetectors[ch]);
        reset(ioState.expanderDetectors[ch]);
        dsp::reset(ioState.clockHolds[ch]);
    }
    dsp::reset(ioState.inputHighPass);
    for (auto& section : ioState.antiAliasing)
        dsp::reset(section);
    for (auto& section : ioState.reconstruction)
        dsp::reset(section);
    dsp::setSoftClipper(ioState.clipper, 1.0f, 0.0f, 0.0f);
    companderFloor(); // first use here, away from the audio thread
}

void prepareBbd(BbdState& ioState, float inSampleRate)
{
    const double fs = static_cast<double>(inSampleRate);
    ioState.sampleRate = inSampleRate;
    ioState.samplesPerMs = samplesPerMillisecond(inSampleRate);
    const double c300 = onePoleCoefficient(inSampleRate, kDelayTimeConstantSeconds);
    const float compressorCoefficient = onePoleCoefficientFloat(inSampleRate, kCompressorSeconds);
    const float expanderCoefficient = onePoleCoefficientFloat(inSampleRate, kExpanderSeconds);
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        ioState.delayCoefficients[ch] = c300;
        reset(ioState.feedbackSmoothers[ch], 1.0f);
        ioState.compressorDetectors[ch].coefficient = compressorCoefficient;
        ioState.expanderDetectors[ch].coefficient = expanderCoefficient;
        prepareGainRamp(ioState.driveRamps[ch], inSampleRate);
        prepareGainRamp(ioState.outputRamps[ch], inSampleRate);
    }

    dsp::designInto(ioState.inputHighPass, dsp::designFirstOrderHighPass, {kInputHighPassHz, 0.0, 0.0}, fs);
    for (int i = 0; i < 2; ++i) {
        dsp::designInto(ioState.antiAliasing[i], dsp::designLowPass, {kLowPassHz, kAntiAliasingQ[i], 0.0, 0.0}, fs);
        dsp::designInto(ioState.reconstruction[i], dsp::designLowPass, {kLowPassHz, kReconstructionQ[i], 0.0, 0.0}, fs);
    }
}

void processBbdControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                       double* const* outDelayModulations, const void*, bool inResetSmoothing, int inNumChannels,
                       int inNumFrames, BbdState& ioState)
{
    DelayTimeSmoother* const smoothers[kMaxChannels] = {&ioState.delaySmoothers[0], &ioState.delaySmoothers[1]};
    processDelayTimeSmoothers(inDelayTimes, outDelaySamples, inNumFrames, inNumChannels, smoothers,
                              ioState.samplesPerMs, ioState.delayCoefficients, inResetSmoothing, outDelayModulations);
}

void processBbdAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                     const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                     int inNumChannels, int inNumFrames, BbdState& ioState)
{
    if (inNumChannels < 1)
        return;
    const int channels = inNumChannels < kMaxChannels ? inNumChannels : kMaxChannels;
    const int n = inNumFrames;
    const float floor = companderFloor();
    // Two work buffers, W and V, that the stages pass back and forth.
    float wBuffer[kMaxChannels][kMaxBlockFrames];
    float vBuffer[kMaxChannels][kMaxBlockFrames];
    float* const w[kMaxChannels] = {wBuffer[0], wBuffer[1]};
    float* const v[kMaxChannels] = {vBuffer[0], vBuffer[1]};

    // Input plus smoothed feedback. Every input is read here, before any output is written.
    for (int ch = 0; ch < channels; ++ch) {
        processSmoothedGain(inReturnInputs[ch], w[ch], n, ioState.feedbackSmoothers[ch], inFeedbackLevels[ch],
                            kFeedbackSmoothingCoefficient);
        const float* in = inAudioInputs[ch];
        for (int k = 0; k < n; ++k)
            w[ch][k] = w[ch][k] + in[k];
    }
    dsp::processFirstOrder(w, v, n, channels, ioState.inputHighPass);

    // After a reset the envelopes start at the first high-passed sample, so the compander
    // neither swells in from silence nor pumps on the first block.
    if (ioState.startEnvelopes && n >= 1) {
        ioState.startEnvelopes = false;
        for (int ch = 0; ch < channels; ++ch) {
            const float magnitude = std::fabs(v[ch][0]);
            const float e = magnitude < floor ? floor : magnitude;
            ioState.compressorDetectors[ch].envelope = e;
            ioState.expanderDetectors[ch].envelope = e;
            ioState.compressorDivisors[ch] = 1.0f / e;
        }
    }
    for (int ch = 0; ch < channels; ++ch)
        processCompressor(v[ch], w[ch], n, ioState.compressorDetectors[ch], ioState.compressorDivisors[ch]);

    dsp::processBiquadChannels(w, v, n, channels, ioState.antiAliasing[0]);
    dsp::processBiquadChannels(v, w, n, channels, ioState.antiAliasing[1]);

    const float period = bbdClockPeriod(ioState.sampleRate);
    for (int ch = 0; ch < channels; ++ch) {
        const float drive = inDriveLevels[ch];
        processGainRamp(w[ch], v[ch], n, ioState.driveRamps[ch], bbdDriveGain(drive));
        dsp::processSoftClipper(v[ch], w[ch], n, ioState.clipper);
        processGainRamp(w[ch], v[ch], n, ioState.outputRamps[ch], bbdOutputGain(drive));
        dsp::processSampleHold(v[ch], w[ch], n, ioState.clockHolds[ch], period);
    }

    dsp::processBiquadChannels(w, w, n, channels, ioState.reconstruction[0]);
    dsp::processBiquadChannels(w, v, n, channels, ioState.reconstruction[1]);

    for (int ch = 0; ch < channels; ++ch)
        processExpander(v[ch], outAudioOutputs[ch], n, ioState.expanderDetectors[ch]);
}

} // namespace ondrel
