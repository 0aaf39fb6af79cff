// The two processing kernels of the Echorec model.
#include "models/echorec/Echorec.h"

#include "dsp/GainConversions.h"
#include "dsp/Select.h"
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

// The negative half-wave through inShaper, the positive half as it is:
// shaper(min(x, 0)) + (x - min(x, 0)), so positive samples come back exactly.
inline float shapeNegativeHalf(const dsp::SoftKneeShaper& inShaper, float x)
{
    const float negative = dsp::select(0.0f < x, 0.0f, x); // std::min(x, 0.0f)
    const float positive = x - negative;
    return dsp::softKneeShape(inShaper, negative) + positive;
}

// A channel's state of a two-channel first-order record.
inline float& stateOf(dsp::FirstOrderFilter& ioFilter, int inChannel)
{
    return inChannel == 0 ? ioFilter.state0 : ioFilter.state1;
}

// The block-level values of one channel.
struct ChannelLevels {
    float driveGain;         // g = dbToGain(40 drive)
    float outputGain;        // o = g^0.15
    float inverseOutputGain; // 1 / o
    float modulationDepth;   // dbToGain(24 drive - 24)
};

// Per channel and frame, the gains of the block's ramps and smoothers.
struct GainCurves {
    float feedbackPre[kMaxChannels][kMaxBlockFrames];  // F1 / o
    float feedbackPost[kMaxChannels][kMaxBlockFrames]; // F2 g
    float feedback[kMaxChannels][kMaxBlockFrames];     // the smoothed feedback level
    float inputPre[kMaxChannels][kMaxBlockFrames];     // P g
    float makeUp[kMaxChannels][kMaxBlockFrames];       // 1 / g
    float depth[kMaxChannels][kMaxBlockFrames];        // the smoothed modulation depth
    float output[kMaxChannels][kMaxBlockFrames];       // the smoothed output gain o
};

// The kernel's stages in passes over the block: the recurrences (gains, filter sections)
// in loops that run the channels, and where possible several sections, side by side, and
// the stages between them (gains, saturators) in plain loops that vectorise. Every
// channel keeps each stage's operations and their order.
template <int kChannels>
void runChannels(const float* const* inAudioInputs, const float* const* inReturnInputs, const float* inFeedbackLevels,
                 const ChannelLevels* inLevels, float* const* outAudioOutputs, int n, const float* inWobble,
                 const float (*inNoise)[kMaxBlockFrames], EchorecState& ioState)
{
    const EchorecGains& gains = echorecGains();
    const float c10 = ioState.coefficient10ms;
    GainCurves g;
    GainRampCurve ramps[4 * kChannels];
    SmoothedGainCurve smoothers[3 * kChannels];
    for (int c = 0; c < kChannels; ++c) {
        const ChannelLevels& l = inLevels[c];
        GainRampCurve* r = ramps + 4 * c;
        r[0] = {&ioState.feedbackPreGainRamps[c], gains.feedbackPreGain * l.inverseOutputGain, g.feedbackPre[c]};
        r[1] = {&ioState.feedbackPostGainRamps[c], gains.feedbackPostGain * l.driveGain, g.feedbackPost[c]};
        r[2] = {&ioState.inputPreGainRamps[c], gains.inputPreGain * l.driveGain, g.inputPre[c]};
        r[3] = {&ioState.makeUpRamps[c], 1.0f / l.driveGain, g.makeUp[c]};
        SmoothedGainCurve* s = smoothers + 3 * c;
        s[0] = {&ioState.feedbackSmoothers[c], inFeedbackLevels[c], kFeedbackSmoothingCoefficient, g.feedback[c]};
        s[1] = {&ioState.modulationDepthSmoothers[c], l.modulationDepth, c10, g.depth[c]};
        s[2] = {&ioState.outputGainSmoothers[c], l.outputGain, c10, g.output[c]};
    }
    gainRampCurves(ramps, 4 * kChannels, n);
    smoothedGainCurves(smoothers, 3 * kChannels, n);

    float a[kMaxChannels][kMaxBlockFrames];
    float b[kMaxChannels][kMaxBlockFrames];
    float w[kMaxChannels][kMaxBlockFrames];
    float* const aPtr[kMaxChannels] = {a[0], a[1]};
    float* const bPtr[kMaxChannels] = {b[0], b[1]};

    // Feedback path: the return at F1 / o into the negative-half saturator, DC blocked,
    // the symmetric saturator, then scaled by F2 g and the smoothed feedback level.
    const dsp::SoftKneeShaper& feedbackHalfWave = ioState.feedbackHalfWaveShaper;
    for (int c = 0; c < kChannels; ++c)
        for (int k = 0; k < n; ++k)
            a[c][k] = shapeNegativeHalf(feedbackHalfWave, inReturnInputs[c][k] * g.feedbackPre[c][k]);
    dsp::processFirstOrder(aPtr, bPtr, n, kChannels, ioState.feedbackDcBlocker);
    const dsp::SoftKneeShaper& feedbackShaper = ioState.feedbackShaper;
    for (int c = 0; c < kChannels; ++c)
        for (int k = 0; k < n; ++k)
            w[c][k] = dsp::softKneeShape(feedbackShaper, b[c][k]) * g.feedbackPost[c][k] * g.feedback[c][k];

    // Input path: the input at P g into its negative-half saturator, plus the feedback.
    // This is the last read of the inputs, so the outputs may share their arrays.
    const dsp::SoftKneeShaper& inputHalfWave = ioState.inputHalfWaveShaper;
    for (int c = 0; c < kChannels; ++c)
        for (int k = 0; k < n; ++k)
            a[c][k] = shapeNegativeHalf(inputHalfWave, inAudioInputs[c][k] * g.inputPre[c][k]) + w[c][k];

    // The sum DC blocked and de-emphasised below 160 Hz, into the symmetric saturator.
    {
        dsp::FirstOrderFilter dcBlocker = ioState.sumDcBlocker;
        dsp::FirstOrderFilter deEmphasis = ioState.deEmphasis;
        for (int k = 0; k < n; ++k)
            for (int c = 0; c < kChannels; ++c) {
                const float blocked = dsp::stepFirstOrder(dcBlocker, stateOf(dcBlocker, c), a[c][k]);
                b[c][k] = dsp::stepFirstOrder(deEmphasis, stateOf(deEmphasis, c), blocked);
            }
        ioState.sumDcBlocker = dcBlocker;
        ioState.deEmphasis = deEmphasis;
    }
    const dsp::SoftKneeShaper& sumShaper = ioState.sumShaper;
    for (int c = 0; c < kChannels; ++c)
        for (int k = 0; k < n; ++k)
            a[c][k] = dsp::softKneeShape(sumShaper, b[c][k]);

    // DC blocked again, and the modulation noise low-passed, side by side.
    {
        dsp::FirstOrderFilter dcBlocker = ioState.postSaturationDcBlocker;
        dsp::FirstOrderFilter noiseFilter = ioState.modulationNoiseFilter;
        for (int k = 0; k < n; ++k)
            for (int c = 0; c < kChannels; ++c) {
                b[c][k] = dsp::stepFirstOrder(dcBlocker, stateOf(dcBlocker, c), a[c][k]);
                w[c][k] = dsp::stepFirstOrder(noiseFilter, stateOf(noiseFilter, c), inNoise[c][k]);
            }
        ioState.postSaturationDcBlocker = dcBlocker;
        ioState.modulationNoiseFilter = noiseFilter;
    }
    // The drive gain taken back off, the common wobble and each channel's modulation
    // noise at its smoothed depth.
    for (int c = 0; c < kChannels; ++c)
        for (int k = 0; k < n; ++k)
            a[c][k] = b[c][k] * g.makeUp[c][k] * inWobble[k] * (w[c][k] * g.depth[c][k] + 1.0f);

    // Band-limiting equaliser, its five sections side by side, and the output gain o.
    {
        dsp::FirstOrderFilter reEmphasis = ioState.reEmphasis;
        dsp::StereoBiquadFilter highPass = ioState.highPass;
        dsp::StereoBiquadFilter lowPass = ioState.lowPass;
        dsp::StereoBiquadFilter notch = ioState.notch;
        dsp::StereoBiquadFilter peak = ioState.peak;
        for (int k = 0; k < n; ++k)
            for (int c = 0; c < kChannels; ++c) {
                const float emphasised = dsp::stepFirstOrder(reEmphasis, stateOf(reEmphasis, c), a[c][k]);
                const float passed = dsp::stepBiquad(highPass, highPass.state[c], emphasised);
                const float limited = dsp::stepBiquad(lowPass, lowPass.state[c], passed);
                const float notched = dsp::stepBiquad(notch, notch.state[c], limited);
                b[c][k] = dsp::stepBiquad(peak, peak.state[c], notched);
            }
        ioState.reEmphasis = reEmphasis;
        ioState.highPass = highPass;
        ioState.lowPass = lowPass;
        ioState.notch = notch;
        ioState.peak = peak;
    }
    for (int c = 0; c < kChannels; ++c)
        for (int k = 0; k < n; ++k)
            outAudioOutputs[c][k] = b[c][k] * g.output[c][k];
}

} // namespace

void processEchorecControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                           double* const* outDelayModulations, const void*, bool inResetSmoothing, int inNumChannels,
                           int inNumFrames, EchorecState& ioState)
{
    // One wow for all channels: the channels' read positions move together.
    DelayTimeSmoother* const smoothers[kMaxChannels] = {&ioState.delaySmoothers[0].smoother,
                                                        &ioState.delaySmoothers[1].smoother};
    const double coefficients[kMaxChannels] = {ioState.delaySmoothers[0].coefficient,
                                               ioState.delaySmoothers[1].coefficient};
    processDelayTimesWithWow(inDelayTimes, outDelaySamples, outDelayModulations, inNumFrames, inNumChannels, smoothers,
                             ioState.samplesPerMs, coefficients, inResetSmoothing, ioState.wowFilter,
                             ioState.controlNoiseState);
}

void processEchorecAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                         const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                         int inNumChannels, int inNumFrames, EchorecState& ioState)
{
    const int n = inNumFrames < kMaxBlockFrames ? inNumFrames : kMaxBlockFrames;

    // The audio noise, 3 n values whatever the channel count: the wobble's n, then each
    // channel's n. The three runs are drawn side by side from their starting states.
    const uint32_t start = ioState.audioNoiseState;
    uint32_t wobbleState = start;
    uint32_t noiseState[kMaxChannels] = {dsp::skipWhiteNoise(start, n), dsp::skipWhiteNoise(start, 2 * n)};
    float wobble[kMaxBlockFrames];
    float noise[kMaxChannels][kMaxBlockFrames];
    dsp::fillWhiteNoise(wobble, n, wobbleState);
    dsp::fillWhiteNoise(noise[0], n, noiseState[0]);
    dsp::fillWhiteNoise(noise[1], n, noiseState[1]);
    ioState.audioNoiseState = noiseState[1];

    // Wobble common to all channels: 1 + N times 10 Hz low-passed noise. The filter
    // advances even without channels.
    const float depth = echorecGains().wobbleDepth;
    dsp::processBiquad(wobble, wobble, n, ioState.wobbleFilter);
    for (int k = 0; k < n; ++k)
        wobble[k] = wobble[k] * depth + 1.0f;

    const int channels = inNumChannels < kMaxChannels ? inNumChannels : kMaxChannels;
    ChannelLevels levels[kMaxChannels];
    for (int c = 0; c < channels; ++c) {
        const float drive = inDriveLevels[c];
        levels[c].driveGain = dsp::dbToGain(kDriveRangeDb * drive);
        levels[c].outputGain = std::pow(levels[c].driveGain, kOutputGainExponent);
        levels[c].inverseOutputGain = 1.0f / levels[c].outputGain;
        levels[c].modulationDepth = dsp::dbToGain(kModulationDepthRangeDb * drive - kModulationDepthRangeDb);
    }
    if (channels == 1)
        runChannels<1>(inAudioInputs, inReturnInputs, inFeedbackLevels, levels, outAudioOutputs, n, wobble, noise,
                       ioState);
    else if (channels == 2)
        runChannels<2>(inAudioInputs, inReturnInputs, inFeedbackLevels, levels, outAudioOutputs, n, wobble, noise,
                       ioState);
}

} // namespace ondrel
