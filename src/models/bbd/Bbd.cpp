#include "models/bbd/Bbd.h"

#include "dsp/ChipChain.h"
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
// A NaN that reaches a compander follower passes the floor comparison into the envelope.
constexpr dsp::CompanderNan kCompanderNan = dsp::CompanderNan::passes;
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
    for (bool& start : ioState.startEnvelopes)
        start = true;
    ioState.sampleRate = 0.0f;
    resetDelayTimeControl(ioState.delayControl);
    ioState.delayControl.samplesPerMs = 0.0;
    ioState.delayControl.coefficient = 0.0;
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        dsp::reset(ioState.compressors[ch]);
        dsp::reset(ioState.expanders[ch]);
        dsp::reset(ioState.clockHolds[ch]);
    }
    dsp::reset(ioState.inputHighPass);
    for (auto& section : ioState.antiAliasFilters)
        dsp::reset(section);
    for (auto& section : ioState.reconstructionFilters)
        dsp::reset(section);
    dsp::setSoftClipper(ioState.clipper, 1.0f, 0.0f, 0.0f);
}

void prepareBbd(BbdState& ioState, float inSampleRate)
{
    const double fs = static_cast<double>(inSampleRate);
    ioState.sampleRate = inSampleRate;
    prepareDelayTimeControl(ioState.delayControl, inSampleRate);
    const float compressorCoefficient = onePoleCoefficientFloat(inSampleRate, kCompressorSeconds);
    const float expanderCoefficient = onePoleCoefficientFloat(inSampleRate, kExpanderSeconds);
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        reset(ioState.feedbackSmoothers[ch], 1.0f);
        ioState.compressors[ch].coefficient = compressorCoefficient;
        ioState.expanders[ch].coefficient = expanderCoefficient;
        prepareGainRamp(ioState.driveRamps[ch], inSampleRate);
        prepareGainRamp(ioState.outputRamps[ch], inSampleRate);
    }

    dsp::designInto(ioState.inputHighPass, dsp::designFirstOrderHighPass, {kInputHighPassHz, 0.0, 0.0}, fs);
    for (int i = 0; i < 2; ++i) {
        dsp::designInto(ioState.antiAliasFilters[i], dsp::designLowPass, {kLowPassHz, kAntiAliasingQ[i], 0.0, 0.0}, fs);
        dsp::designInto(ioState.reconstructionFilters[i], dsp::designLowPass,
                        {kLowPassHz, kReconstructionQ[i], 0.0, 0.0}, fs);
    }
}

void processBbdControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                       double* const* outDelayModulations, const void*, bool inResetSmoothing, int inNumChannels,
                       int inNumFrames, BbdState& ioState)
{
    processDelayTimeControl(inDelayTimes, outDelaySamples, outDelayModulations, inResetSmoothing, inNumChannels,
                            inNumFrames, ioState.delayControl);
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
        dsp::StereoFirstOrderFilter highPass = ioState.inputHighPass;
        for (int k = 0; k < n; ++k)
            for (int c = 0; c < kChannels; ++c) {
                const float sum = inReturnInputs[c][k] * feedback[c][k] + inAudioInputs[c][k];
                passed[c][k] = dsp::stepFirstOrder(highPass, dsp::channelState(highPass, c), sum);
            }
        ioState.inputHighPass = highPass;
    }

    // After a reset the envelopes start at the first high-passed sample, so the compander
    // neither swells in from silence nor pumps on the first block. Each channel starts at
    // its own first block: a channel that joins later would otherwise run on a divisor
    // from before the reset.
    for (int c = 0; c < kChannels; ++c)
        if (ioState.startEnvelopes[c] && n >= 1) {
            ioState.startEnvelopes[c] = false;
            const float e = dsp::companderLevel<kCompanderNan>(std::fabs(passed[c][0]), dsp::kCompanderFloor);
            ioState.compressors[c].envelope = e;
            ioState.expanders[c].envelope = e;
            ioState.compressorGains[c] = 1.0f / e;
        }

    // Compressor, anti-aliasing, drive into the clipper, the clocked stage,
    // reconstruction, expander: both channels as one pair of lanes (a mono block repeats
    // channel 0 in lane 1 and keeps lane 0 only).
    const int last = kChannels - 1;
    const float* const input[kMaxChannels] = {passed[0], passed[last]};
    const float* const driveGain[kMaxChannels] = {drive[0], drive[last]};
    const float* const outputGain[kMaxChannels] = {output[0], output[last]};
    dsp::ChipInputPair chipIn = dsp::loadChipInput(ioState.compressors, ioState.compressorGains,
                                                   ioState.antiAliasFilters, ioState.clipper, kChannels);
    dsp::SampleHoldPair hold = dsp::loadSampleHoldPair(ioState.clockHolds[0], ioState.clockHolds[last]);
    const dsp::ChannelPair period = dsp::splat(bbdClockPeriod(ioState.sampleRate));
    dsp::ChipOutputPair chipOut = dsp::loadChipOutput(ioState.reconstructionFilters, ioState.expanders, kChannels);
    for (int k = 0; k < n; ++k) {
        const dsp::ChannelPair limited = dsp::stepChipBandLimit<kCompanderNan>(chipIn, dsp::loadPair(input, k));
        const dsp::ChannelPair clipped =
            dsp::softClip(chipIn.clipper, limited * dsp::loadPair(driveGain, k)) * dsp::loadPair(outputGain, k);
        const dsp::ChannelPair held = dsp::stepSampleHold(hold, clipped, period);
        dsp::storePair(dsp::stepChipOutput<kCompanderNan>(chipOut, held), outAudioOutputs, k, kChannels);
    }
    dsp::storeChipInput(chipIn, kChannels, ioState.compressors, ioState.compressorGains,
                        ioState.antiAliasFilters);
    dsp::storeSampleHoldPair(hold, kChannels, ioState.clockHolds);
    dsp::storeChipOutput(chipOut, kChannels, ioState.reconstructionFilters, ioState.expanders);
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
