// The two processing kernels of the Echorec model.
#include "models/echorec/Echorec.h"

#include "dsp/ChannelPair.h"
#include "dsp/GainConversions.h"
#include "dsp/Select.h"
#include "dsp/WhiteNoise.h"

#include <cmath>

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

// The block-level values of one channel.
struct ChannelLevels {
    float driveGain;         // g = dbToGain(40 drive)
    float outputGain;        // o = g^0.15
    float inverseOutputGain; // 1 / o
    float modulationDepth;   // dbToGain(24 drive - 24)
};

// Per frame, everything of a block that does not depend on the signal: the wobble and the
// modulation factors, and the gains of the ramps and smoothers per channel.
struct BlockCurves {
    float wobble[kMaxBlockFrames];                     // 1 + N x the low-passed wobble noise
    float modulation[kMaxChannels][kMaxBlockFrames];   // 1 + the low-passed noise x its smoothed depth
    float feedbackPre[kMaxChannels][kMaxBlockFrames];  // F1 / o
    float feedbackPost[kMaxChannels][kMaxBlockFrames]; // F2 g
    float feedback[kMaxChannels][kMaxBlockFrames];     // the smoothed feedback level
    float inputPre[kMaxChannels][kMaxBlockFrames];     // P g
    float makeUp[kMaxChannels][kMaxBlockFrames];       // 1 / g
    float output[kMaxChannels][kMaxBlockFrames];       // the smoothed output gain o
};

// The four ramps of every channel, side by side.
template <int kChannels>
void runRamps(const ChannelLevels* inLevels, int n, EchorecState& ioState, BlockCurves& outCurves)
{
    const EchorecGains& gains = echorecGains();
    GainRampCurve curves[4 * kChannels];
    for (int c = 0; c < kChannels; ++c) {
        const ChannelLevels& l = inLevels[c];
        curves[4 * c + 0] = {&ioState.feedbackPreGainRamps[c], gains.feedbackPreGain * l.inverseOutputGain,
                             outCurves.feedbackPre[c]};
        curves[4 * c + 1] = {&ioState.feedbackPostGainRamps[c], gains.feedbackPostGain * l.driveGain,
                             outCurves.feedbackPost[c]};
        curves[4 * c + 2] = {&ioState.inputPreGainRamps[c], gains.inputPreGain * l.driveGain, outCurves.inputPre[c]};
        curves[4 * c + 3] = {&ioState.makeUpRamps[c], 1.0f / l.driveGain, outCurves.makeUp[c]};
    }
    gainRampCurves(curves, 4 * kChannels, n);
}

// The rest of the block's curves (the wobble, each channel's modulation noise at its
// smoothed depth, the feedback and output smoothers), frame by frame side by side, and in
// the same loop the feedback path's DC blocker over inFeedback into outBlocked, so that its
// recurrence overlaps with theirs. The audio noise gives 3 n values whatever the channel
// count: the wobble's n, then each channel's n; the runs are drawn from their own starting
// states (the generator jumped ahead), and a channel that is not processed draws nothing.
// The wobble filter advances even without channels.
template <int kChannels>
void runModulation(const float* inFeedbackLevels, const ChannelLevels* inLevels, int n,
                   const float (*inFeedback)[kMaxBlockFrames], EchorecState& ioState, BlockCurves& outCurves,
                   float (*outBlocked)[kMaxBlockFrames])
{
    const uint32_t start = ioState.audioNoiseState;
    uint32_t wobbleNoise = start;
    const float wobbleDepth = echorecGains().wobbleDepth;
    dsp::BiquadFilter wobbleFilter = ioState.wobbleFilter;
    const auto wobble = [&]() {
        return dsp::stepBiquad(wobbleFilter, dsp::nextWhiteNoise(wobbleNoise)) * wobbleDepth + 1.0f;
    };
    if constexpr (kChannels == 0) {
        for (int k = 0; k < n; ++k)
            outCurves.wobble[k] = wobble();
    } else {
        // The channels' curves as one pair of lanes; a mono block repeats channel 0 in lane 1
        // (its own noise included) and keeps lane 0 only.
        const int last = kChannels - 1;
        const ChannelLevels& l0 = inLevels[0];
        const ChannelLevels& l1 = inLevels[last];
        uint32_t noise[kMaxChannels] = {dsp::skipWhiteNoise(start, n), dsp::skipWhiteNoise(start, (last + 1) * n)};
        const float c10 = ioState.coefficient10ms;
        const dsp::ChannelPair one = dsp::splat(1.0f);
        SmoothedGainPair feedback =
            startSmoothedGainPair(ioState.feedbackSmoothers, inFeedbackLevels[0], inFeedbackLevels[last],
                                  kFeedbackSmoothingCoefficient, kChannels);
        SmoothedGainPair depth = startSmoothedGainPair(ioState.modulationDepthSmoothers, l0.modulationDepth,
                                                       l1.modulationDepth, c10, kChannels);
        SmoothedGainPair output =
            startSmoothedGainPair(ioState.outputGainSmoothers, l0.outputGain, l1.outputGain, c10, kChannels);
        dsp::FirstOrderPair noiseFilter = dsp::loadFirstOrderPair(ioState.modulationNoiseFilter);
        dsp::FirstOrderPair dcBlocker = dsp::loadFirstOrderPair(ioState.feedbackDcBlocker);
        float* const modulation[kMaxChannels] = {outCurves.modulation[0], outCurves.modulation[last]};
        float* const feedbackGain[kMaxChannels] = {outCurves.feedback[0], outCurves.feedback[last]};
        float* const outputGain[kMaxChannels] = {outCurves.output[0], outCurves.output[last]};
        float* const blocked[kMaxChannels] = {outBlocked[0], outBlocked[last]};
        const float* const returned[kMaxChannels] = {inFeedback[0], inFeedback[last]};
        for (int k = 0; k < n; ++k) {
            outCurves.wobble[k] = wobble();
            const float noise0 = dsp::nextWhiteNoise(noise[0]);
            const float noise1 = dsp::nextWhiteNoise(noise[1]);
            const dsp::ChannelPair z = dsp::stepFirstOrder(noiseFilter, dsp::makePair(noise0, noise1));
            dsp::storePair(z * stepSmoothedGain(depth) + one, modulation, k, kChannels);
            dsp::storePair(stepSmoothedGain(feedback), feedbackGain, k, kChannels);
            dsp::storePair(stepSmoothedGain(output), outputGain, k, kChannels);
            dsp::storePair(dsp::stepFirstOrder(dcBlocker, dsp::loadPair(returned, k)), blocked, k, kChannels);
        }
        dsp::storeFirstOrderPair(noiseFilter, kChannels, ioState.modulationNoiseFilter);
        dsp::storeFirstOrderPair(dcBlocker, kChannels, ioState.feedbackDcBlocker);
        finishSmoothedGainPair(feedback, kChannels, ioState.feedbackSmoothers);
        finishSmoothedGainPair(depth, kChannels, ioState.modulationDepthSmoothers);
        finishSmoothedGainPair(output, kChannels, ioState.outputGainSmoothers);
    }
    ioState.audioNoiseState = dsp::skipWhiteNoise(start, 3 * n);
    ioState.wobbleFilter = wobbleFilter;
}

// The signal's stages in passes over the block: the recurrences (gain curves, filter
// sections) in loops that run the channels, and where possible several of them, side by
// side, and the stages between them (gains, saturators) in plain loops that vectorise.
// Every channel keeps each stage's operations and their order.
template <int kChannels>
void runChannels(const float* const* inAudioInputs, const float* const* inReturnInputs, const float* inFeedbackLevels,
                 const ChannelLevels* inLevels, int n, EchorecState& ioState, float* const* outAudioOutputs)
{
    BlockCurves g;
    float a[kMaxChannels][kMaxBlockFrames];
    float b[kMaxChannels][kMaxBlockFrames];
    float w[kMaxChannels][kMaxBlockFrames];

    // Feedback path: the return at F1 / o into the negative-half saturator, DC blocked,
    // the symmetric saturator, then scaled by F2 g and the smoothed feedback level.
    runRamps<kChannels>(inLevels, n, ioState, g);
    const dsp::SoftKneeShaper& feedbackHalfWave = ioState.feedbackHalfWaveShaper;
    for (int c = 0; c < kChannels; ++c)
        for (int k = 0; k < n; ++k)
            a[c][k] = shapeNegativeHalf(feedbackHalfWave, inReturnInputs[c][k] * g.feedbackPre[c][k]);
    runModulation<kChannels>(inFeedbackLevels, inLevels, n, a, ioState, g, b);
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

    // From here on both channels run as one pair of lanes; a mono block repeats channel 0
    // in lane 1 and keeps only lane 0.
    const int last = kChannels - 1;
    const float* const sum[kMaxChannels] = {a[0], a[last]};
    float* const sumOut[kMaxChannels] = {b[0], b[last]};

    // The sum DC blocked and de-emphasised below 160 Hz, into the symmetric saturator.
    {
        dsp::FirstOrderPair dcBlocker = dsp::loadFirstOrderPair(ioState.sumDcBlocker);
        dsp::FirstOrderPair deEmphasis = dsp::loadFirstOrderPair(ioState.deEmphasis);
        for (int k = 0; k < n; ++k) {
            const dsp::ChannelPair blocked = dsp::stepFirstOrder(dcBlocker, dsp::loadPair(sum, k));
            dsp::storePair(dsp::stepFirstOrder(deEmphasis, blocked), sumOut, k, kChannels);
        }
        dsp::storeFirstOrderPair(dcBlocker, kChannels, ioState.sumDcBlocker);
        dsp::storeFirstOrderPair(deEmphasis, kChannels, ioState.deEmphasis);
    }
    const dsp::SoftKneeShaper& sumShaper = ioState.sumShaper;
    for (int c = 0; c < kChannels; ++c)
        for (int k = 0; k < n; ++k)
            a[c][k] = dsp::softKneeShape(sumShaper, b[c][k]);

    // DC blocked again; the drive gain taken back off, the common wobble and each
    // channel's modulation; then the band-limiting equaliser and the output gain o, all
    // sections side by side.
    {
        const float* const makeUp[kMaxChannels] = {g.makeUp[0], g.makeUp[last]};
        const float* const modulation[kMaxChannels] = {g.modulation[0], g.modulation[last]};
        const float* const output[kMaxChannels] = {g.output[0], g.output[last]};
        dsp::FirstOrderPair dcBlocker = dsp::loadFirstOrderPair(ioState.postSaturationDcBlocker);
        dsp::FirstOrderPair reEmphasis = dsp::loadFirstOrderPair(ioState.reEmphasis);
        dsp::BiquadPair highPass = dsp::loadBiquadPair(ioState.highPass);
        dsp::BiquadPair lowPass = dsp::loadBiquadPair(ioState.lowPass);
        dsp::BiquadPair notch = dsp::loadBiquadPair(ioState.notch);
        dsp::BiquadPair peak = dsp::loadBiquadPair(ioState.peak);
        for (int k = 0; k < n; ++k) {
            const dsp::ChannelPair blocked = dsp::stepFirstOrder(dcBlocker, dsp::loadPair(sum, k));
            const dsp::ChannelPair modulated =
                blocked * dsp::loadPair(makeUp, k) * dsp::splat(g.wobble[k]) * dsp::loadPair(modulation, k);
            const dsp::ChannelPair emphasised = dsp::stepFirstOrder(reEmphasis, modulated);
            const dsp::ChannelPair passed = dsp::stepBiquad(highPass, emphasised);
            const dsp::ChannelPair limited = dsp::stepBiquad(lowPass, passed);
            const dsp::ChannelPair notched = dsp::stepBiquad(notch, limited);
            dsp::storePair(dsp::stepBiquad(peak, notched) * dsp::loadPair(output, k), outAudioOutputs, k, kChannels);
        }
        dsp::storeFirstOrderPair(dcBlocker, kChannels, ioState.postSaturationDcBlocker);
        dsp::storeFirstOrderPair(reEmphasis, kChannels, ioState.reEmphasis);
        dsp::storeBiquadPair(highPass, kChannels, ioState.highPass);
        dsp::storeBiquadPair(lowPass, kChannels, ioState.lowPass);
        dsp::storeBiquadPair(notch, kChannels, ioState.notch);
        dsp::storeBiquadPair(peak, kChannels, ioState.peak);
    }
}

} // namespace

void processEchorecControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                           double* const* outDelayModulations, const void*, bool inResetSmoothing, int inNumChannels,
                           int inNumFrames, EchorecState& ioState)
{
    // One wow for all channels: the channels' read positions move together.
    processDelayTimeControlWithWow(inDelayTimes, outDelaySamples, outDelayModulations, inResetSmoothing, inNumChannels,
                                   inNumFrames, ioState.delayControl, ioState.wowFilter, ioState.controlNoiseState);
}

void processEchorecAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                         const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                         int inNumChannels, int inNumFrames, EchorecState& ioState)
{
    const int n = inNumFrames < kMaxBlockFrames ? inNumFrames : kMaxBlockFrames;
    const int channels = inNumChannels < 0 ? 0 : (inNumChannels < kMaxChannels ? inNumChannels : kMaxChannels);
    ChannelLevels levels[kMaxChannels];
    for (int c = 0; c < channels; ++c) {
        const float drive = inDriveLevels[c];
        levels[c].driveGain = dsp::dbToGain(kDriveRangeDb * drive);
        levels[c].outputGain = std::pow(levels[c].driveGain, kOutputGainExponent);
        levels[c].inverseOutputGain = 1.0f / levels[c].outputGain;
        levels[c].modulationDepth = dsp::dbToGain(kModulationDepthRangeDb * drive - kModulationDepthRangeDb);
    }
    if (channels == 1) {
        runChannels<1>(inAudioInputs, inReturnInputs, inFeedbackLevels, levels, n, ioState, outAudioOutputs);
    } else if (channels == 2) {
        runChannels<2>(inAudioInputs, inReturnInputs, inFeedbackLevels, levels, n, ioState, outAudioOutputs);
    } else {
        // Without channels only the wobble and the noise advance.
        BlockCurves curves;
        runModulation<0>(inFeedbackLevels, levels, n, nullptr, ioState, curves, nullptr);
    }
}

} // namespace ondrel
