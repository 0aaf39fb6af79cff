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
// order. First the ramps' curves; then, frame by frame with the channels as one pair of
// lanes, the recurrences: the smoothed feedback into the sum and its pre-emphasis, and
// everything else that does not depend on the signal (the tone filter's gliding
// coefficients, the flutter). Then the clipper between its ramps in a plain loop that
// vectorises; then the tone filter and the flutter into the outputs, again as a pair.
// Every input is read in the first pass. A mono block repeats channel 0 in lane 1 (its
// flutter noise included) and keeps lane 0 only.
template <int kChannels>
void runTapeChannels(const float* const* inAudioInputs, const float* const* inReturnInputs,
                     const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs, int n,
                     TapeState& ioState)
{
    const int last = kChannels - 1;
    float tone[kChannels][4];
    dsp::GlidingFirstOrderFilter toneFilter[kChannels];
    uint32_t noise[kMaxChannels];
    float driveGain[kChannels][kMaxBlockFrames];
    float makeUpGain[kChannels][kMaxBlockFrames];
    GainRampCurve ramps[2 * kChannels];
    // One flutter generator runs on from channel to channel, so the channels flutter
    // independently: channel 1 starts where channel 0's n values end.
    uint32_t noiseState = ioState.gainNoiseState;
    for (int c = 0; c < kChannels; ++c) {
        const float d = inDriveLevels[c];
        ramps[2 * c] = {&ioState.driveRamps[c], tapeDriveGain(d), driveGain[c]};
        ramps[2 * c + 1] = {&ioState.makeUpRamps[c], tapeMakeUpGain(d), makeUpGain[c]};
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
    noise[1] = noise[last];
    gainRampCurves(ramps, 2 * kChannels, n);

    float emphasised[kChannels][kMaxBlockFrames];
    // The curves only pair code reads keep a frame's two lanes side by side ([frame][lane];
    // a mono block's lane 1 repeats channel 0), one 64-bit store and load per frame.
    float b0[kMaxBlockFrames][2];
    float b1[kMaxBlockFrames][2];
    float a1[kMaxBlockFrames][2];
    float flutter[kMaxBlockFrames][2];
    {
        const float* const in[kMaxChannels] = {inAudioInputs[0], inAudioInputs[last]};
        const float* const ret[kMaxChannels] = {inReturnInputs[0], inReturnInputs[last]};
        float* const emphasisOut[kMaxChannels] = {emphasised[0], emphasised[last]};
        SmoothedGainPair feedback =
            startSmoothedGainPair(ioState.feedbackSmoothers, inFeedbackLevels[0], inFeedbackLevels[last],
                                  kFeedbackSmoothingCoefficient, kChannels);
        dsp::FirstOrderPair emphasis = dsp::loadFirstOrderPair(ioState.emphasisFilter);
        dsp::BiquadPair flutterFilter = dsp::loadBiquadPair(ioState.gainNoiseFilter);
        const dsp::ChannelPair glide = dsp::splat(ioState.coefficient10ms);
        const dsp::ChannelPair b0Target = dsp::makePair(tone[0][0], tone[last][0]);
        const dsp::ChannelPair b1Target = dsp::makePair(tone[0][1], tone[last][1]);
        const dsp::ChannelPair a1Target = dsp::makePair(tone[0][3], tone[last][3]);
        dsp::ChannelPair b0Now = dsp::makePair(toneFilter[0].b0, toneFilter[last].b0);
        dsp::ChannelPair b1Now = dsp::makePair(toneFilter[0].b1, toneFilter[last].b1);
        dsp::ChannelPair a1Now = dsp::makePair(toneFilter[0].a1, toneFilter[last].a1);
        const dsp::ChannelPair one = dsp::splat(1.0f);
        for (int k = 0; k < n; ++k) {
            const dsp::ChannelPair sum = dsp::loadPair(ret, k) * stepSmoothedGain(feedback) + dsp::loadPair(in, k);
            dsp::storePair(dsp::stepFirstOrder(emphasis, sum), emphasisOut, k, kChannels);
            // glideCoefficient per lane
            b0Now = b0Now + (b0Target - b0Now) * glide;
            b1Now = b1Now + (b1Target - b1Now) * glide;
            a1Now = a1Now + (a1Target - a1Now) * glide;
            dsp::storeAdjacent(b0Now, b0[k]);
            dsp::storeAdjacent(b1Now, b1[k]);
            dsp::storeAdjacent(a1Now, a1[k]);
            const float noise0 = dsp::nextWhiteNoise(noise[0]);
            const float noise1 = dsp::nextWhiteNoise(noise[1]);
            const dsp::ChannelPair level = dsp::stepBiquad(flutterFilter, dsp::makePair(noise0, noise1));
            dsp::storeAdjacent(level + one, flutter[k]);
        }
        finishSmoothedGainPair(feedback, kChannels, ioState.feedbackSmoothers);
        dsp::storeFirstOrderPair(emphasis, kChannels, ioState.emphasisFilter);
        dsp::storeBiquadPair(flutterFilter, kChannels, ioState.gainNoiseFilter);
        if (n > 0) {
            dsp::storeLanes(b0Now, kChannels, toneFilter[0].b0, toneFilter[last].b0);
            dsp::storeLanes(b1Now, kChannels, toneFilter[0].b1, toneFilter[last].b1);
            dsp::storeLanes(a1Now, kChannels, toneFilter[0].a1, toneFilter[last].a1);
            ioState.gainNoiseState = noise[last];
        }
    }

    // Driven into the clipper and brought back by the make-up gain.
    float clipped[kChannels][kMaxBlockFrames];
    for (int c = 0; c < kChannels; ++c)
        dsp::processDrivenSoftClipper(emphasised[c], driveGain[c], makeUpGain[c], clipped[c], n, ioState.clipper);

    // Darkened by the tone filter, then the level flutter.
    {
        const float* const x[kMaxChannels] = {clipped[0], clipped[last]};
        dsp::ChannelPair state = dsp::makePair(toneFilter[0].state, toneFilter[last].state);
        for (int k = 0; k < n; ++k) {
            const dsp::ChannelPair xk = dsp::loadPair(x, k);
            const dsp::ChannelPair y = dsp::loadAdjacent(b0[k]) * xk + state;
            state = dsp::loadAdjacent(b1[k]) * xk - dsp::loadAdjacent(a1[k]) * y;
            dsp::storePair(y * dsp::loadAdjacent(flutter[k]), outAudioOutputs, k, kChannels);
        }
        dsp::storeLanes(state, kChannels, toneFilter[0].state, toneFilter[last].state);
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
