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

namespace {

// The audio kernel in two passes over the block, each frame by frame with the channels
// side by side so that the recurrences overlap; per channel every stage keeps its
// operations and their order. Every input is read in the first pass, before any output
// is written.
template <int kChannels>
void runBbdChannels(const float* const* inAudioInputs, const float* const* inReturnInputs,
                    const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs, int n,
                    BbdState& ioState)
{
    const float floor = companderFloor();

    // The gains of the block: the smoothed feedback and the ramps around the clipper.
    float feedback[kChannels][kMaxBlockFrames];
    float drive[kChannels][kMaxBlockFrames];
    float output[kChannels][kMaxBlockFrames];
    SmoothedGainCurve feedbackCurves[kChannels];
    GainRampCurve rampCurves[2 * kChannels];
    for (int c = 0; c < kChannels; ++c) {
        feedbackCurves[c] = {&ioState.feedbackSmoothers[c], inFeedbackLevels[c], kFeedbackSmoothingCoefficient,
                             feedback[c]};
        rampCurves[2 * c] = {&ioState.driveRamps[c], bbdDriveGain(inDriveLevels[c]), drive[c]};
        rampCurves[2 * c + 1] = {&ioState.outputRamps[c], bbdOutputGain(inDriveLevels[c]), output[c]};
    }
    smoothedGainCurves(feedbackCurves, kChannels, n);
    gainRampCurves(rampCurves, 2 * kChannels, n);

    // Input plus smoothed feedback, through the 80 Hz high-pass.
    float passed[kChannels][kMaxBlockFrames];
    {
        dsp::FirstOrderFilter highPass = ioState.inputHighPass;
        for (int k = 0; k < n; ++k)
            for (int c = 0; c < kChannels; ++c) {
                const float sum = inReturnInputs[c][k] * feedback[c][k] + inAudioInputs[c][k];
                passed[c][k] = dsp::stepFirstOrder(highPass, dsp::channelState(highPass, c), sum);
            }
        ioState.inputHighPass = highPass;
    }

    // After a reset the envelopes start at the first high-passed sample, so the compander
    // neither swells in from silence nor pumps on the first block.
    if (ioState.startEnvelopes && n >= 1) {
        ioState.startEnvelopes = false;
        for (int c = 0; c < kChannels; ++c) {
            const float magnitude = std::fabs(passed[c][0]);
            const float e = magnitude < floor ? floor : magnitude;
            ioState.compressorDetectors[c].envelope = e;
            ioState.expanderDetectors[c].envelope = e;
            ioState.compressorDivisors[c] = 1.0f / e;
        }
    }

    // Compressor, anti-aliasing, drive into the clipper, the clocked stage,
    // reconstruction, expander.
    dsp::StereoBiquadFilter antiAlias0 = ioState.antiAliasing[0];
    dsp::StereoBiquadFilter antiAlias1 = ioState.antiAliasing[1];
    dsp::StereoBiquadFilter reconstruction0 = ioState.reconstruction[0];
    dsp::StereoBiquadFilter reconstruction1 = ioState.reconstruction[1];
    const dsp::SoftClipper clipper = ioState.clipper;
    const float period = bbdClockPeriod(ioState.sampleRate);
    EnvelopeFollower compressor[kChannels];
    float divisor[kChannels];
    dsp::SampleHold hold[kChannels];
    EnvelopeFollower expander[kChannels];
    float* out[kChannels];
    for (int c = 0; c < kChannels; ++c) {
        compressor[c] = ioState.compressorDetectors[c];
        divisor[c] = ioState.compressorDivisors[c];
        hold[c] = ioState.clockHolds[c];
        expander[c] = ioState.expanderDetectors[c];
        out[c] = outAudioOutputs[c];
    }
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < kChannels; ++c) {
            const float compressed = stepCompressor(passed[c][k], floor, compressor[c], divisor[c]);
            const float limited = dsp::stepBiquad(antiAlias1, antiAlias1.state[c],
                                                  dsp::stepBiquad(antiAlias0, antiAlias0.state[c], compressed));
            const float clipped = dsp::softClip(clipper, limited * drive[c][k]) * output[c][k];
            const float held = dsp::stepSampleHold(hold[c], clipped, period);
            const float smoothed = dsp::stepBiquad(reconstruction1, reconstruction1.state[c],
                                                   dsp::stepBiquad(reconstruction0, reconstruction0.state[c], held));
            out[c][k] = stepExpander(smoothed, floor, expander[c]);
        }
    ioState.antiAliasing[0] = antiAlias0;
    ioState.antiAliasing[1] = antiAlias1;
    ioState.reconstruction[0] = reconstruction0;
    ioState.reconstruction[1] = reconstruction1;
    for (int c = 0; c < kChannels; ++c) {
        ioState.compressorDetectors[c] = compressor[c];
        ioState.compressorDivisors[c] = divisor[c];
        ioState.clockHolds[c] = hold[c];
        ioState.expanderDetectors[c] = expander[c];
    }
}

} // namespace

void processBbdAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                     const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                     int inNumChannels, int inNumFrames, BbdState& ioState)
{
    const int n = inNumFrames < kMaxBlockFrames ? inNumFrames : kMaxBlockFrames;
    if (inNumChannels == 1)
        runBbdChannels<1>(inAudioInputs, inReturnInputs, inFeedbackLevels, inDriveLevels, outAudioOutputs, n, ioState);
    else if (inNumChannels >= 2)
        runBbdChannels<2>(inAudioInputs, inReturnInputs, inFeedbackLevels, inDriveLevels, outAudioOutputs, n, ioState);
}

} // namespace ondrel
