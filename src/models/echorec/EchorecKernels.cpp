// The two processing kernels of the Echorec model.
#include "models/echorec/Echorec.h"
#include "models/echorec/EchorecShapers.h"

#include "dsp/ChannelPair.h"
#include "dsp/FourLanes.h"
#include "dsp/GainConversions.h"
#include "dsp/Select.h"
#include "dsp/WhiteNoise.h"

#include <cmath>
#include <type_traits>

namespace ondrel {

namespace {

constexpr float kDriveRangeDb = 40.0f;           // drive 0..1 maps onto 0..40 dB of drive gain
constexpr float kModulationDepthRangeDb = 24.0f; // modulation noise from -24 dB (drive 0) to 0 dB (drive 1)
constexpr float kOutputGainExponent = 0.15f;     // output gain g^0.15 of the drive gain g

// The block-level values of one channel.
struct ChannelLevels {
    float driveGain;         // g = dbToGain(40 drive)
    float outputGain;        // o = g^0.15
    float inverseOutputGain; // 1 / o
    float modulationDepth;   // dbToGain(24 drive - 24)
};

// Per frame, everything of a block that does not depend on the signal: the wobble and the
// modulation factors, and the gains of the ramps and smoothers per channel. The curves
// that only pair code reads hold both channels of a frame side by side ([frame][lane]; a
// mono block's lane 1 repeats channel 0), so that a frame is one 64-bit load or store.
struct BlockCurves {
    float wobble[kMaxBlockFrames];                     // 1 + N x the low-passed wobble noise
    float modulation[kMaxBlockFrames][2];              // 1 + the low-passed noise x its smoothed depth
    float feedbackPre[kMaxChannels][kMaxBlockFrames];  // F1 / o
    float feedbackPost[kMaxChannels][kMaxBlockFrames]; // F2 g
    float feedback[kMaxChannels][kMaxBlockFrames];     // the smoothed feedback level
    float inputPre[kMaxChannels][kMaxBlockFrames];     // P g
    float makeUp[kMaxChannels][kMaxBlockFrames];       // 1 / g
    float output[kMaxBlockFrames][2];                  // the smoothed output gain o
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

// The wobble and the feedback smoothers' curves, frame by frame side by side, and in the
// same loop the feedback path's DC blocker over inFeedback into outBlocked, so that its
// recurrence overlaps with theirs. The audio noise gives 3 n values whatever the channel
// count: the wobble's n, then each channel's n (drawn by runSumFilters from their own
// starting states, the generator jumped ahead; a channel that is not processed draws
// nothing). The wobble filter advances even without channels.
template <int kChannels>
void runFeedbackCurves(const float* inFeedbackLevels, int n, const float (*inFeedback)[kMaxBlockFrames],
                       EchorecState& ioState, BlockCurves& outCurves, float (*outBlocked)[kMaxBlockFrames])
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
        // and keeps lane 0 only.
        const int last = kChannels - 1;
        SmoothedGainPair feedback =
            startSmoothedGainPair(ioState.feedbackSmoothers, inFeedbackLevels[0], inFeedbackLevels[last],
                                  kFeedbackSmoothingCoefficient, kChannels);
        dsp::FirstOrderPair dcBlocker = dsp::loadFirstOrderPair(ioState.feedbackDcBlocker);
        float* const feedbackGain[kMaxChannels] = {outCurves.feedback[0], outCurves.feedback[last]};
        float* const blocked[kMaxChannels] = {outBlocked[0], outBlocked[last]};
        const float* const returned[kMaxChannels] = {inFeedback[0], inFeedback[last]};
        for (int k = 0; k < n; ++k) {
            outCurves.wobble[k] = wobble();
            dsp::storePair(stepSmoothedGain(feedback), feedbackGain, k, kChannels);
            dsp::storePair(dsp::stepFirstOrder(dcBlocker, dsp::loadPair(returned, k)), blocked, k, kChannels);
        }
        dsp::storeFirstOrderPair(dcBlocker, kChannels, ioState.feedbackDcBlocker);
        finishSmoothedGainPair(feedback, kChannels, ioState.feedbackSmoothers);
    }
    ioState.audioNoiseState = dsp::skipWhiteNoise(start, 3 * n);
    ioState.wobbleFilter = wobbleFilter;
}

// The sum DC blocked and de-emphasised below 160 Hz (inSum into outFiltered), and in the
// same loop, so that their recurrences overlap, each channel's modulation noise at its
// smoothed depth and the output smoothers' curve. inNoiseStart is the audio noise's state
// before the block (the wobble's run comes first).
template <int kChannels>
void runSumFilters(const float* const* inSum, float* outFiltered, const ChannelLevels* inLevels, int n,
                   uint32_t inNoiseStart, EchorecState& ioState, BlockCurves& outCurves)
{
    const int last = kChannels - 1;
    const ChannelLevels& l0 = inLevels[0];
    const ChannelLevels& l1 = inLevels[last];
    uint32_t noise[kMaxChannels] = {dsp::skipWhiteNoise(inNoiseStart, n),
                                    dsp::skipWhiteNoise(inNoiseStart, (last + 1) * n)};
    const float c10 = ioState.coefficient10ms;
    const dsp::ChannelPair one = dsp::splat(1.0f);
    SmoothedGainPair depth = startSmoothedGainPair(ioState.modulationDepthSmoothers, l0.modulationDepth,
                                                   l1.modulationDepth, c10, kChannels);
    SmoothedGainPair output =
        startSmoothedGainPair(ioState.outputGainSmoothers, l0.outputGain, l1.outputGain, c10, kChannels);
    dsp::FirstOrderPair noiseFilter = dsp::loadFirstOrderPair(ioState.modulationNoiseFilter);
    dsp::FirstOrderPair dcBlocker = dsp::loadFirstOrderPair(ioState.sumDcBlocker);
    dsp::FirstOrderPair deEmphasis = dsp::loadFirstOrderPair(ioState.deEmphasis);
    for (int k = 0; k < n; ++k) {
        const dsp::ChannelPair blocked = dsp::stepFirstOrder(dcBlocker, dsp::loadPair(inSum, k));
        dsp::storeAdjacent(dsp::stepFirstOrder(deEmphasis, blocked), outFiltered + 2 * k);
        const float noise0 = dsp::nextWhiteNoise(noise[0]);
        const float noise1 = dsp::nextWhiteNoise(noise[1]);
        const dsp::ChannelPair z = dsp::stepFirstOrder(noiseFilter, dsp::makePair(noise0, noise1));
        dsp::storeAdjacent(z * stepSmoothedGain(depth) + one, outCurves.modulation[k]);
        dsp::storeAdjacent(stepSmoothedGain(output), outCurves.output[k]);
    }
    dsp::storeFirstOrderPair(dcBlocker, kChannels, ioState.sumDcBlocker);
    dsp::storeFirstOrderPair(deEmphasis, kChannels, ioState.deEmphasis);
    dsp::storeFirstOrderPair(noiseFilter, kChannels, ioState.modulationNoiseFilter);
    finishSmoothedGainPair(depth, kChannels, ioState.modulationDepthSmoothers);
    finishSmoothedGainPair(output, kChannels, ioState.outputGainSmoothers);
}

// The output chain's four biquad sections as two groups of four lanes: two sections of
// both channels each, {high-pass, low-pass} and {notch, peak}, the second section of a
// group one frame behind the first, so that its input is the first's output of the step
// before. At step j the high-pass runs frame j, the low-pass and the notch frame j - 1,
// the peak frame j - 2, and each step's instructions serve four section-channels instead
// of two. The DC blocker, the modulation and the re-emphasis before them run frame j in
// the lower half of their own values (the upper lanes stay zero), so that no recurrence
// runs through the modulation's products. Every lane computes its section's one-channel
// operations in their order. At the block's ends (the steps before every lane has a frame
// and after the first sections have run out of frames) the lanes without a frame keep
// their states, by whole halves where the block has at least two frames.
struct SectionQuad {
    dsp::FourFloats b0, b1, b2, a1, a2; // the lower section's coefficients in lanes 0, 1, the upper's in 2, 3
    dsp::FourFloats s1, s2;             // states of channel 0 and 1 of the lower, then of the upper section
};

// One first-order record's two channels in the lower half, zero states in the upper.
inline SectionQuad loadFirstOrderHalf(const dsp::StereoFirstOrderFilter& inFilter)
{
    const dsp::FourFloats zero = dsp::splatFloats(0.0f);
    return {dsp::splatFloats(inFilter.b0), dsp::splatFloats(inFilter.b1), zero, dsp::splatFloats(inFilter.a1), zero,
            dsp::makeFour(inFilter.state0, inFilter.state1, 0.0f, 0.0f), zero};
}
inline SectionQuad loadBiquadQuad(const dsp::StereoBiquadFilter& inLower, const dsp::StereoBiquadFilter& inUpper)
{
    return {dsp::makeFour(inLower.b0, inLower.b0, inUpper.b0, inUpper.b0),
            dsp::makeFour(inLower.b1, inLower.b1, inUpper.b1, inUpper.b1),
            dsp::makeFour(inLower.b2, inLower.b2, inUpper.b2, inUpper.b2),
            dsp::makeFour(inLower.a1, inLower.a1, inUpper.a1, inUpper.a1),
            dsp::makeFour(inLower.a2, inLower.a2, inUpper.a2, inUpper.a2),
            dsp::makeFour(inLower.state[0].s1, inLower.state[1].s1, inUpper.state[0].s1, inUpper.state[1].s1),
            dsp::makeFour(inLower.state[0].s2, inLower.state[1].s2, inUpper.state[0].s2, inUpper.state[1].s2)};
}

// The lanes of a state back into two records' fields, channel 1 only for a stereo block.
inline void storeQuadLanes(dsp::FourFloats inState, int inChannels, float& outLower0, float& outLower1,
                           float& outUpper0, float& outUpper1)
{
    alignas(16) float lanes[4];
    dsp::storeFour(inState, lanes);
    outLower0 = lanes[0];
    outUpper0 = lanes[2];
    if (inChannels == 2) {
        outLower1 = lanes[1];
        outUpper1 = lanes[3];
    }
}
inline void storeFirstOrderHalf(const SectionQuad& inQuad, int inChannels, dsp::StereoFirstOrderFilter& outFilter)
{
    float unused[2];
    storeQuadLanes(inQuad.s1, inChannels, outFilter.state0, outFilter.state1, unused[0], unused[1]);
}
inline void storeBiquadQuad(const SectionQuad& inQuad, int inChannels, dsp::StereoBiquadFilter& outLower,
                            dsp::StereoBiquadFilter& outUpper)
{
    storeQuadLanes(inQuad.s1, inChannels, outLower.state[0].s1, outLower.state[1].s1, outUpper.state[0].s1,
                   outUpper.state[1].s1);
    storeQuadLanes(inQuad.s2, inChannels, outLower.state[0].s2, outLower.state[1].s2, outUpper.state[0].s2,
                   outUpper.state[1].s2);
}

// The runners' recurrences per lane (dsp/SectionKernels.h).
inline dsp::FourFloats stepFirstOrderQuad(SectionQuad& ioQuad, dsp::FourFloats x)
{
    return dsp::detail::firstOrderStep(x, ioQuad.b0, ioQuad.b1, ioQuad.a1, ioQuad.s1);
}
inline dsp::FourFloats stepBiquadQuad(SectionQuad& ioQuad, dsp::FourFloats x)
{
    return dsp::detail::biquadStep(x, ioQuad.b0, ioQuad.b1, ioQuad.b2, ioQuad.a1, ioQuad.a2, ioQuad.s1, ioQuad.s2);
}

// Lanes whose frame, inFrame for the lower half and inFrame - 1 for the upper, lies outside
// 0 .. n - 1 take inOld back.
inline dsp::FourFloats keepOutside(dsp::FourFloats inNew, dsp::FourFloats inOld, int inFrame, int n)
{
    const dsp::FourFloats frame =
        dsp::splatFloats(static_cast<float>(inFrame)) - dsp::makeFour(0.0f, 0.0f, 1.0f, 1.0f);
    const dsp::FourFloats inside = dsp::select(frame < dsp::splatFloats(static_cast<float>(n)), inNew, inOld);
    return dsp::select(frame >= dsp::splatFloats(0.0f), inside, inOld);
}

// What a step keeps of a group's new states: all of them, none, or one half.
enum class Keep { kAll, kNone, kLower, kUpper, kByFrame };

template <Keep kKeep> inline dsp::FourFloats keep(dsp::FourFloats inNew, dsp::FourFloats inOld, int inFrame, int n)
{
    if constexpr (kKeep == Keep::kAll)
        return inNew;
    else if constexpr (kKeep == Keep::kNone)
        return inOld;
    else if constexpr (kKeep == Keep::kLower)
        return dsp::lowerHalves(inNew, dsp::upperThenLower(inOld, inOld));
    else if constexpr (kKeep == Keep::kUpper)
        return dsp::lowerHalves(inOld, dsp::upperThenLower(inNew, inNew));
    else
        return keepOutside(inNew, inOld, inFrame, n);
}

template <int kChannels>
void runOutputChain(const float* inSum, const BlockCurves& g, int n, EchorecState& ioState,
                    float* const* outAudioOutputs)
{
    if (n <= 0)
        return;
    const int last = kChannels - 1;
    const float* const makeUp[kMaxChannels] = {g.makeUp[0], g.makeUp[last]};
    SectionQuad dcBlocker = loadFirstOrderHalf(ioState.postSaturationDcBlocker);
    SectionQuad reEmphasis = loadFirstOrderHalf(ioState.reEmphasis);
    SectionQuad middle = loadBiquadQuad(ioState.highPass, ioState.lowPass);
    SectionQuad back = loadBiquadQuad(ioState.notch, ioState.peak);
    dsp::FourFloats middleOut = dsp::splatFloats(0.0f); // the middle group's outputs of the step before
    dsp::FourFloats backOut = middleOut;                // the back group's outputs of the step before
    // Step j; each group keeps the new states of the lanes that had a frame (Keep).
    const auto step = [&](int j, auto inFront, auto inMiddle, auto inBack) {
        constexpr Keep kFront = decltype(inFront)::value;
        constexpr Keep kMiddle = decltype(inMiddle)::value;
        constexpr Keep kBack = decltype(inBack)::value;
        // Frame j into the DC blocker, modulated, re-emphasised; at the end the frames have
        // run out and any frame stands in.
        const int k = j < n ? j : n - 1;
        const dsp::FourFloats dcBefore = dcBlocker.s1;
        const dsp::FourFloats reEmphasisBefore = reEmphasis.s1;
        const dsp::FourFloats middleBefore1 = middle.s1;
        const dsp::FourFloats middleBefore2 = middle.s2;
        const dsp::FourFloats backBefore1 = back.s1;
        const dsp::FourFloats backBefore2 = back.s2;
        const dsp::FourFloats blocked =
            stepFirstOrderQuad(dcBlocker, dsp::loadLowerHalf(inSum + 2 * k));
        // blocked x makeUp x wobble x modulation
        const dsp::FourFloats modulated = blocked * dsp::makeFour(makeUp[0][k], makeUp[1][k], 0.0f, 0.0f) *
                                          dsp::splatFloats(g.wobble[k]) *
                                          dsp::loadLowerHalf(g.modulation[k]);
        const dsp::FourFloats emphasised = stepFirstOrderQuad(reEmphasis, modulated);
        middleOut = stepBiquadQuad(middle, dsp::lowerHalves(emphasised, middleOut));
        backOut = stepBiquadQuad(back, dsp::upperThenLower(middleOut, backOut));
        dcBlocker.s1 = keep<kFront>(dcBlocker.s1, dcBefore, j, n);
        reEmphasis.s1 = keep<kFront>(reEmphasis.s1, reEmphasisBefore, j, n);
        middle.s1 = keep<kMiddle>(middle.s1, middleBefore1, j, n);
        middle.s2 = keep<kMiddle>(middle.s2, middleBefore2, j, n);
        back.s1 = keep<kBack>(back.s1, backBefore1, j - 1, n);
        back.s2 = keep<kBack>(back.s2, backBefore2, j - 1, n);
        // The peak's output of frame j - 2 times that frame's output gain.
        if (j >= 2) {
            alignas(16) float lanes[4];
            dsp::storeFour(backOut, lanes);
            const int f = j - 2;
            outAudioOutputs[0][f] = lanes[2] * g.output[f][0];
            if (kChannels == 2)
                outAudioOutputs[1][f] = lanes[3] * g.output[f][1];
        }
    };
    using All = std::integral_constant<Keep, Keep::kAll>;
    using None = std::integral_constant<Keep, Keep::kNone>;
    using Lower = std::integral_constant<Keep, Keep::kLower>;
    using Upper = std::integral_constant<Keep, Keep::kUpper>;
    using ByFrame = std::integral_constant<Keep, Keep::kByFrame>;
    // Steps 0 .. n + 1: the peak reaches frame n - 1 at the last. Every lane has a frame
    // from step 2 to step n - 1; before, the groups fill from the front, after, they empty
    // from the front.
    if (n >= 2) {
        step(0, All{}, Lower{}, None{});
        step(1, All{}, All{}, Lower{});
        for (int j = 2; j < n; ++j)
            step(j, All{}, All{}, All{});
        step(n, None{}, Upper{}, All{});
        step(n + 1, None{}, None{}, Upper{});
    } else {
        for (int j = 0; j < n + 2; ++j)
            step(j, ByFrame{}, ByFrame{}, ByFrame{});
    }
    storeFirstOrderHalf(dcBlocker, kChannels, ioState.postSaturationDcBlocker);
    storeFirstOrderHalf(reEmphasis, kChannels, ioState.reEmphasis);
    storeBiquadQuad(middle, kChannels, ioState.highPass, ioState.lowPass);
    storeBiquadQuad(back, kChannels, ioState.notch, ioState.peak);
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
    const EchorecShaperPasses& shapers = echorecShaperPasses();
    for (int c = 0; c < kChannels; ++c)
        shapers.halfWave(ioState.feedbackHalfWaveShaper, inReturnInputs[c], g.feedbackPre[c], a[c], n);
    const uint32_t noiseStart = ioState.audioNoiseState;
    runFeedbackCurves<kChannels>(inFeedbackLevels, n, a, ioState, g, b);
    for (int c = 0; c < kChannels; ++c)
        shapers.shapedTimesTwo(ioState.feedbackShaper, b[c], g.feedbackPost[c], g.feedback[c], w[c], n);

    // Input path: the input at P g into its negative-half saturator, plus the feedback.
    // This is the last read of the inputs, so the outputs may share their arrays.
    for (int c = 0; c < kChannels; ++c)
        shapers.halfWavePlus(ioState.inputHalfWaveShaper, inAudioInputs[c], g.inputPre[c], w[c], a[c], n);

    // From here on both channels run as one pair of lanes; a mono block repeats channel 0
    // in lane 1 and keeps only lane 0.
    const int last = kChannels - 1;
    const float* const sum[kMaxChannels] = {a[0], a[last]};

    // The sum DC blocked and de-emphasised below 160 Hz, into the symmetric saturator, the
    // frames' two lanes side by side (in a mono block lane 1 is worked and left unread).
    alignas(16) float filtered[2 * kMaxBlockFrames];
    alignas(16) float shaped[2 * kMaxBlockFrames];
    runSumFilters<kChannels>(sum, filtered, inLevels, n, noiseStart, ioState, g);
    shapers.shaped(ioState.sumShaper, filtered, shaped, 2 * n);

    // DC blocked again; the drive gain taken back off, the common wobble and each
    // channel's modulation; then the band-limiting equaliser and the output gain o.
    runOutputChain<kChannels>(shaped, g, n, ioState, outAudioOutputs);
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
        runFeedbackCurves<0>(inFeedbackLevels, n, nullptr, ioState, curves, nullptr);
    }
}

} // namespace ondrel
