#include "models/tape/Tape.h"

#include "core/NoiseSeed.h"
#include "dsp/GainConversions.h"
#include "dsp/WhiteNoise.h"
#include "dsp/design/DesignInto.h"
#include "dsp/design/FirstOrderDesigners.h"
#include "dsp/design/SecondOrderDesigners.h"

#include <cmath>

namespace ondrel {

namespace {
constexpr float kMinusTwoPi = -6.2831855f;
constexpr float kDriveRangeDb = 40.0f; // drive into the clipper: -6 dB at d = 0 .. +34 dB at d = 1
constexpr float kDriveOffsetDb = -6.0f;
constexpr float kOverallGainDb = 6.0f; // what drive and make-up leave together at d = 1
constexpr float kToneHzAtDrive0 = 3300.0f;
constexpr float kToneHzAtDrive1 = 1200.0f;

// Treble pre-emphasis: the shelf starts rising at 3300 Hz and levels out 20 dB up.
constexpr dsp::ShelfParams kEmphasis = {3300.0, 20.0, 0, 0.0};
// Level flutter: noise shaped to a few hertz, +6 dB so that it swings the level by a few percent.
constexpr dsp::SecondOrderPassParams kFlutter = {6.0, 0.707, 0.0, 6.0};
constexpr double kWowHz = 2.0;
constexpr double kWowQ = 1.0;
} // namespace

float tapeDriveGain(float inDrive)
{
    return dsp::dbToGain(inDrive * kDriveRangeDb + kDriveOffsetDb);
}

float tapeMakeUpGain(float inDrive)
{
    return dsp::dbToGain(inDrive * kOverallGainDb - (inDrive * kDriveRangeDb + kDriveOffsetDb));
}

float tapeToneCutoffHz(float inDrive)
{
    return (kToneHzAtDrive1 - kToneHzAtDrive0) * inDrive + kToneHzAtDrive0;
}

void resetTape(TapeState& ioState, core::NoiseSeedSource& ioSeeds)
{
    dsp::reset(ioState.emphasisFilter);
    for (auto& tone : ioState.toneFilters)
        dsp::reset(tone);
    ioState.coefficient10ms = 0.0f;
    ioState.minusTwoPiOverFs = 0.0f;
    // Two readings, so that the two generators never start from the same number.
    const uint64_t first = ioSeeds.next();
    const uint64_t second = ioSeeds.next();
    ioState.gainNoiseState = static_cast<uint32_t>(first);
    ioState.wowNoiseState = static_cast<uint64_t>(static_cast<uint32_t>(second));
    dsp::reset(ioState.wowFilter);
    dsp::reset(ioState.gainNoiseFilter);
    resetDelayTimeControl(ioState.delayControl);
    ioState.delayControl.coefficient = 0.0;
    dsp::setSoftClipper(ioState.clipper, 1.0f, 0.0f, 0.0f);
}

void prepareTape(TapeState& ioState, float inSampleRate)
{
    const double fs = static_cast<double>(inSampleRate);
    dsp::designInto(ioState.emphasisFilter, dsp::designFirstOrderHighShelf, kEmphasis, fs);
    dsp::designInto(ioState.gainNoiseFilter, dsp::designLowPass, kFlutter, fs);

    // The wow is a delay in samples: its gain grows with the rate (20 dB per decade) so
    // that it is the same in time at every rate. Logarithm and product in float.
    const double wowGainDb = static_cast<double>(std::log10(inSampleRate) * 20.0f) - 30.0;
    dsp::designInto(ioState.wowFilter, dsp::designLowPass, {kWowHz, kWowQ, 0.0, wowGainDb}, fs);

    prepareDelayTimeControl(ioState.delayControl, inSampleRate);
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        reset(ioState.feedbackSmoothers[ch], 1.0f);
        prepareGainRamp(ioState.driveRamps[ch], inSampleRate);
        prepareGainRamp(ioState.makeUpRamps[ch], inSampleRate);
    }
    ioState.minusTwoPiOverFs = kMinusTwoPi / inSampleRate;
    ioState.coefficient10ms = onePoleCoefficientFloat(inSampleRate, kTimeConstant10ms);
}

void processTapeControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                        double* const* outDelayModulations, const void*, bool inResetSmoothing, int inNumChannels,
                        int inNumFrames, TapeState& ioState)
{
    if (inNumChannels < 1)
        return;
    // One tape, one wow: every channel reads its line with the same modulation.
    processDelayTimeControlWithWow(inDelayTimes, outDelaySamples, outDelayModulations, inResetSmoothing, inNumChannels,
                                   inNumFrames, ioState.delayControl, ioState.wowFilter, ioState.wowNoiseState);
}

namespace {

// The audio kernel in three passes, per channel every stage with its operations in their
// order. First, frame by frame with the channels side by side, the recurrences: the
// smoothed feedback into the sum and its pre-emphasis, and everything that does not depend
// on the signal (the ramps, the tone filter's gliding coefficients, the flutter). Then the
// clipper between its ramps in a plain loop that vectorises; then the tone filter and the
// flutter into the outputs. Every input is read in the first pass.
template <int kChannels>
void runTapeChannels(const float* const* inAudioInputs, const float* const* inReturnInputs,
                     const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs, int n,
                     TapeState& ioState)
{
    const float glide = ioState.coefficient10ms;
    float feedbackTarget[kChannels];
    float feedback[kChannels];
    GainRampBlock drive[kChannels];
    GainRampBlock makeUp[kChannels];
    float tone[kChannels][4];
    dsp::GlidingFirstOrderFilter toneFilter[kChannels];
    uint32_t noise[kChannels];
    const RampGrowth growth = rampGrowth(ioState.driveRamps[0], n);
    // One flutter generator runs on from channel to channel, so the channels flutter
    // independently: channel 1 starts where channel 0's n values end.
    uint32_t noiseState = ioState.gainNoiseState;
    for (int c = 0; c < kChannels; ++c) {
        const float d = inDriveLevels[c];
        feedbackTarget[c] = inFeedbackLevels[c];
        feedback[c] = startSmoothedGain(ioState.feedbackSmoothers[c], feedbackTarget[c]);
        drive[c] = startGainRamp(ioState.driveRamps[c], tapeDriveGain(d), growth);
        makeUp[c] = startGainRamp(ioState.makeUpRamps[c], tapeMakeUpGain(d), growth);
        const float pole = std::exp(tapeToneCutoffHz(d) * ioState.minusTwoPiOverFs);
        tone[c][0] = 1.0f - pole; // unit gain at DC
        tone[c][1] = 0.0f;
        tone[c][2] = 1.0f;
        tone[c][3] = -pole;
        toneFilter[c] = ioState.toneFilters[c];
        dsp::startGlidingFirstOrder(toneFilter[c], tone[c], n);
        noise[c] = noiseState;
        noiseState = dsp::skipWhiteNoise(noiseState, n);
    }
    dsp::StereoFirstOrderFilter emphasis = ioState.emphasisFilter;
    dsp::StereoBiquadFilter flutterFilter = ioState.gainNoiseFilter;

    float emphasised[kChannels][kMaxBlockFrames];
    float driveGain[kChannels][kMaxBlockFrames];
    float makeUpGain[kChannels][kMaxBlockFrames];
    float b0[kChannels][kMaxBlockFrames];
    float b1[kChannels][kMaxBlockFrames];
    float a1[kChannels][kMaxBlockFrames];
    float flutter[kChannels][kMaxBlockFrames];
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < kChannels; ++c) {
            feedback[c] = stepSmoothedGain(feedback[c], feedbackTarget[c], kFeedbackSmoothingCoefficient);
            const float sum = inReturnInputs[c][k] * feedback[c] + inAudioInputs[c][k];
            emphasised[c][k] = dsp::stepFirstOrder(emphasis, dsp::channelState(emphasis, c), sum);
            driveGain[c][k] = stepGainRamp(drive[c]);
            makeUpGain[c][k] = stepGainRamp(makeUp[c]);
            dsp::GlidingFirstOrderFilter& f = toneFilter[c];
            b0[c][k] = f.b0 = dsp::glideCoefficient(f.b0, tone[c][0], glide);
            b1[c][k] = f.b1 = dsp::glideCoefficient(f.b1, tone[c][1], glide);
            a1[c][k] = f.a1 = dsp::glideCoefficient(f.a1, tone[c][3], glide);
            const float level = dsp::stepBiquad(flutterFilter, flutterFilter.state[c], dsp::nextWhiteNoise(noise[c]));
            flutter[c][k] = level + 1.0f;
        }
    for (int c = 0; c < kChannels; ++c) {
        ioState.feedbackSmoothers[c].value = feedback[c];
        finishGainRamp(ioState.driveRamps[c], drive[c]);
        finishGainRamp(ioState.makeUpRamps[c], makeUp[c]);
    }
    ioState.emphasisFilter = emphasis;
    ioState.gainNoiseFilter = flutterFilter;
    if (n > 0)
        ioState.gainNoiseState = noise[kChannels - 1];

    // Driven into the clipper and brought back by the make-up gain.
    const dsp::SoftClipper clipper = ioState.clipper;
    for (int c = 0; c < kChannels; ++c)
        for (int k = 0; k < n; ++k)
            emphasised[c][k] = dsp::softClip(clipper, emphasised[c][k] * driveGain[c][k]) * makeUpGain[c][k];

    // Darkened by the tone filter, then the level flutter.
    float* out[kChannels];
    for (int c = 0; c < kChannels; ++c)
        out[c] = outAudioOutputs[c];
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < kChannels; ++c) {
            const float x = emphasised[c][k];
            const float y = b0[c][k] * x + toneFilter[c].state;
            toneFilter[c].state = b1[c][k] * x - a1[c][k] * y;
            out[c][k] = y * flutter[c][k];
        }
    for (int c = 0; c < kChannels; ++c)
        ioState.toneFilters[c] = toneFilter[c];
}

} // namespace

void processTapeAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                      const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                      int inNumChannels, int inNumFrames, TapeState& ioState)
{
    const int n = inNumFrames < kMaxBlockFrames ? inNumFrames : kMaxBlockFrames;
    if (inNumChannels == 1)
        runTapeChannels<1>(inAudioInputs, inReturnInputs, inFeedbackLevels, inDriveLevels, outAudioOutputs, n, ioState);
    else if (inNumChannels >= 2)
        runTapeChannels<2>(inAudioInputs, inReturnInputs, inFeedbackLevels, inDriveLevels, outAudioOutputs, n, ioState);
}

} // namespace ondrel
