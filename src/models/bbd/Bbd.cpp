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

// The gain ramps of both channels as one pair of lanes: each channel's ramp decides its
// block as gainRampCurves does, the pair steps both gains with the one-channel product.
struct GainRampPair {
    GainRampBlock blocks[kMaxChannels];
    dsp::ChannelPair gain;
    dsp::ChannelPair factor;
};
template <int kChannels>
GainRampPair startGainRampPair(GainRamp* ioRamps, const float* inTargets, const RampGrowth& inGrowth)
{
    // Field by field, not value-initialised: zeroing the whole record first is a wide store
    // in the builds for the wider targets.
    GainRampPair pair;
    for (int c = 0; c < kChannels; ++c)
        pair.blocks[c] = startGainRamp(ioRamps[c], inTargets[c], inGrowth);
    const int last = kChannels - 1;
    for (int c = kChannels; c < kMaxChannels; ++c)
        pair.blocks[c] = pair.blocks[last];
    pair.gain = dsp::makePair(pair.blocks[0].gain, pair.blocks[last].gain);
    pair.factor = dsp::makePair(pair.blocks[0].factor, pair.blocks[last].factor);
    return pair;
}
inline dsp::ChannelPair stepGainRamp(GainRampPair& ioPair)
{
    ioPair.gain = ioPair.gain * ioPair.factor;
    return ioPair.gain;
}
template <int kChannels> void finishGainRampPair(GainRampPair& ioPair, GainRamp* outRamps)
{
    const float gains[kMaxChannels] = {dsp::channel0(ioPair.gain), dsp::channel1(ioPair.gain)};
    for (int c = 0; c < kChannels; ++c) {
        ioPair.blocks[c].gain = gains[c];
        finishGainRamp(outRamps[c], ioPair.blocks[c]);
    }
}

// The audio kernel in one pass over the block, frame by frame with the channels side by
// side as one pair of lanes (a mono block repeats channel 0 in lane 1 and keeps lane 0
// only), so that the gains, the input sum and the high-pass run while the compressor's
// division of the previous frame is still in flight; per channel every stage keeps its
// operations and their order. Each frame's inputs are read before its outputs are
// written (frame k's output after frame k + 2's inputs are read).
template <int kChannels>
void runBbdChannels(const float* const* inAudioInputs, const float* const* inReturnInputs,
                    const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs, int n,
                    BbdState& ioState)
{
    const int last = kChannels - 1;
    const float* const audio[kMaxChannels] = {inAudioInputs[0], inAudioInputs[last]};
    const float* const returned[kMaxChannels] = {inReturnInputs[0], inReturnInputs[last]};
    // The gains of the block: the smoothed feedback and the ramps around the clipper.
    SmoothedGainPair feedback = startSmoothedGainPair(ioState.feedbackSmoothers, inFeedbackLevels[0],
                                                      inFeedbackLevels[last], kFeedbackSmoothingCoefficient, kChannels);
    float driveTargets[kMaxChannels];
    float outputTargets[kMaxChannels];
    for (int c = 0; c < kChannels; ++c) {
        driveTargets[c] = bbdDriveGain(inDriveLevels[c]);
        outputTargets[c] = bbdOutputGain(inDriveLevels[c]);
    }
    const RampGrowth growth = rampGrowth(ioState.driveRamps[0], n);
    GainRampPair drive = startGainRampPair<kChannels>(ioState.driveRamps, driveTargets, growth);
    GainRampPair output = startGainRampPair<kChannels>(ioState.outputRamps, outputTargets, growth);

    // Input plus smoothed feedback, through the 80 Hz high-pass.
    dsp::FirstOrderPair highPass = dsp::loadFirstOrderPair(ioState.inputHighPass);
    const auto inputStage = [&](int k) {
        const dsp::ChannelPair sum = dsp::loadPair(returned, k) * stepSmoothedGain(feedback) + dsp::loadPair(audio, k);
        return dsp::stepFirstOrder(highPass, sum);
    };
    dsp::ChannelPair passed = n >= 1 ? inputStage(0) : dsp::splat(0.0f);

    // After a reset the envelopes start at the first high-passed sample, so the compander
    // neither swells in from silence nor pumps on the first block. Each channel starts at
    // its own first block: a channel that joins later would otherwise run on a divisor
    // from before the reset.
    const float first[kMaxChannels] = {dsp::channel0(passed), dsp::channel1(passed)};
    for (int c = 0; c < kChannels; ++c)
        if (ioState.startEnvelopes[c] && n >= 1) {
            ioState.startEnvelopes[c] = false;
            const float e = dsp::companderLevel<kCompanderNan>(std::fabs(first[c]), dsp::kCompanderFloor);
            ioState.compressors[c].envelope = e;
            ioState.expanders[c].envelope = e;
            ioState.compressorGains[c] = 1.0f / e;
        }

    // Compressor, anti-aliasing, drive into the clipper, the clocked stage,
    // reconstruction, expander; the output trails the input by two frames.
    dsp::ChipPipeline chip =
        dsp::loadChipPipeline(ioState.compressors, ioState.compressorGains, ioState.antiAliasFilters, ioState.clipper,
                              ioState.reconstructionFilters, ioState.expanders, kChannels);
    dsp::SampleHoldPair hold = dsp::loadSampleHoldPair(ioState.clockHolds[0], ioState.clockHolds[last]);
    const dsp::ChannelPair period = dsp::splat(bbdClockPeriod(ioState.sampleRate));
    dsp::runChipPipeline<kCompanderNan>(
        chip, n, [&](int k) { return k == 0 ? passed : inputStage(k); },
        [&](int, dsp::ChannelPair limited) {
            const dsp::ChannelPair driveGain = stepGainRamp(drive);
            const dsp::ChannelPair outputGain = stepGainRamp(output);
            const dsp::ChannelPair clipped = dsp::softClip(chip.clipper, limited * driveGain) * outputGain;
            return dsp::stepSampleHold(hold, clipped, period);
        },
        [&](int k, dsp::ChannelPair y) { dsp::storePair(y, outAudioOutputs, k, kChannels); });
    finishSmoothedGainPair(feedback, kChannels, ioState.feedbackSmoothers);
    finishGainRampPair<kChannels>(drive, ioState.driveRamps);
    finishGainRampPair<kChannels>(output, ioState.outputRamps);
    dsp::storeFirstOrderPair(highPass, kChannels, ioState.inputHighPass);
    dsp::storeChipPipeline(chip, kChannels, ioState.compressors, ioState.compressorGains, ioState.antiAliasFilters,
                           ioState.reconstructionFilters, ioState.expanders);
    dsp::storeSampleHoldPair(hold, kChannels, ioState.clockHolds);
}

// The kernel compiled three times: for the baseline and, on x86-64 with GCC or Clang, for
// AVX2 and for AVX-512VL. The wider targets add no operation to the kernel (no fused
// multiply-adds: contraction stays off), so all give the same bits; what they bring is
// three-operand forms and, with AVX-512VL, 32 vector registers, so that the pipeline's
// states, the compressor's gain among them, stay in registers instead of passing through
// the stack on the recurrence's path.
#if defined(ONDREL_WIDE_PASSES)
#    define ONDREL_BBD_WIDER_TARGETS 1
// GCC is told to keep to 128-bit vectors; Clang takes no such word in the attribute.
#    if defined(__clang__)
#        define ONDREL_BBD_AVX512_TARGET "avx512f,avx512vl"
#    else
#        define ONDREL_BBD_AVX512_TARGET "avx512f,avx512vl,prefer-vector-width=128"
#    endif
#endif

template <int kChannels>
void runBbdBaseline(const float* const* inAudioInputs, const float* const* inReturnInputs,
                    const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs, int n,
                    BbdState& ioState)
{
    runBbdChannels<kChannels>(inAudioInputs, inReturnInputs, inFeedbackLevels, inDriveLevels, outAudioOutputs, n,
                              ioState);
}

#if defined(ONDREL_BBD_WIDER_TARGETS)
// Flattened, so that every inline helper (the lanes, the pipeline, the lambdas) is compiled
// into them for their target and none of those copies escapes to baseline callers.
template <int kChannels>
__attribute__((target("avx2"), flatten)) void
runBbdAvx2(const float* const* inAudioInputs, const float* const* inReturnInputs, const float* inFeedbackLevels,
           const float* inDriveLevels, float* const* outAudioOutputs, int n, BbdState& ioState)
{
    runBbdChannels<kChannels>(inAudioInputs, inReturnInputs, inFeedbackLevels, inDriveLevels, outAudioOutputs, n,
                              ioState);
}
template <int kChannels>
__attribute__((target(ONDREL_BBD_AVX512_TARGET), flatten)) void
runBbdAvx512(const float* const* inAudioInputs, const float* const* inReturnInputs, const float* inFeedbackLevels,
             const float* inDriveLevels, float* const* outAudioOutputs, int n, BbdState& ioState)
{
    runBbdChannels<kChannels>(inAudioInputs, inReturnInputs, inFeedbackLevels, inDriveLevels, outAudioOutputs, n,
                              ioState);
}

#endif

template <int kChannels>
void runBbd(BbdKernel inKernel, const float* const* inAudioInputs, const float* const* inReturnInputs,
            const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs, int n,
            BbdState& ioState)
{
#if defined(ONDREL_BBD_WIDER_TARGETS)
    if (inKernel == BbdKernel::avx512vl) {
        runBbdAvx512<kChannels>(inAudioInputs, inReturnInputs, inFeedbackLevels, inDriveLevels, outAudioOutputs, n,
                                ioState);
        return;
    }
    if (inKernel == BbdKernel::avx2) {
        runBbdAvx2<kChannels>(inAudioInputs, inReturnInputs, inFeedbackLevels, inDriveLevels, outAudioOutputs, n,
                              ioState);
        return;
    }
#endif
    (void)inKernel;
    runBbdBaseline<kChannels>(inAudioInputs, inReturnInputs, inFeedbackLevels, inDriveLevels, outAudioOutputs, n,
                              ioState);
}

} // namespace

void processBbdAudioWith(BbdKernel inKernel, const float* const* inAudioInputs, const float* const* inReturnInputs,
                         const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                         int inNumChannels, int inNumFrames, BbdState& ioState)
{
    const BbdKernel best = bbdBestKernel();
    if (static_cast<int>(inKernel) > static_cast<int>(best))
        inKernel = best;
    const int n = inNumFrames < kMaxBlockFrames ? inNumFrames : kMaxBlockFrames;
    if (inNumChannels == 1)
        runBbd<1>(inKernel, inAudioInputs, inReturnInputs, inFeedbackLevels, inDriveLevels, outAudioOutputs, n,
                  ioState);
    else if (inNumChannels >= 2)
        runBbd<2>(inKernel, inAudioInputs, inReturnInputs, inFeedbackLevels, inDriveLevels, outAudioOutputs, n,
                  ioState);
}

void processBbdAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                     const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                     int inNumChannels, int inNumFrames, BbdState& ioState)
{
    processBbdAudioWith(bbdBestKernel(), inAudioInputs, inReturnInputs, inFeedbackLevels, inDriveLevels,
                        outAudioOutputs, inNumChannels, inNumFrames, ioState);
}

} // namespace ondrel
