#include "processors/Flanger.h"

#include "core/NoInline.h"
#include "dsp/ChipChain.h"
#include "dsp/FourLanes.h"
#include "dsp/design/PeakDesigner.h"
#include "dsp/SmoothedGain.h"
#include "processors/ChipFilters.h"
#include "processors/TriangleSweep.h"

#include <cmath>
#include <type_traits>

namespace ondrel {

// Initialised before main: no guard, and nothing reads it during static initialisation.
const float kFlangerFeedbackExponent = static_cast<float>(std::log((0.8 - 0.0) / (0.99 - 0.0)) / std::log(0.5));

namespace {

constexpr float kMaxFeedback = 0.99f;
constexpr float kCompressorTimeConstant = 500.0f * 0.001f; // seconds, formed in single precision
constexpr float kExpanderTimeConstant = 600.0f * 0.001f;   // seconds, formed in single precision
constexpr float kRateScale = 0.002f;                       // Hz to phase units per ms: 2 / 1000
constexpr float kClockHz = 11000.0f;                       // half the chip's 22000 Hz clock
// A NaN that reaches a compander follower is replaced by the floor.
constexpr dsp::CompanderNan kCompanderNan = dsp::CompanderNan::becomesFloor;

// inValue limited to [0, inHigh]; NaN gives 0. Values inside pass unchanged.
float limitToRange(float inValue, float inHigh)
{
    if (inValue >= 0.0f && inValue <= inHigh)
        return inValue;
    return inValue > inHigh ? inHigh : 0.0f;
}

// The sweep and the feedback level of one block.
struct FlangerTargets {
    float depth;    // samples
    float rate;     // phase units per sample
    float feedback; // linear, 0 .. 0.99
};

// The reading half of a block. The whole block is read from the rings before the loop
// writes any of it: offsets are relative to the newest sample of the previous block, so
// the delay behind the current input frame is 32 + |phase| depth, at least one full block.
// Per frame the sweep and the feedback gain glide and each channel reads its ring: the
// delayed signal, and the loop's input (delayed x feedback + input). Only the recurrences
// (the triangle, and while the knobs move the glides) run frame by frame; they leave their
// values in arrays, and the offsets, indices, fractions and reads then run four frames per
// vector, each lane the operations of one frame in the same order.
template <int kChannels, bool kGliding, bool kShared>
void readFrames(const float* const* inAudioInputs, int n, const FlangerTargets& inTargets, FlangerState& ioState,
                GainGlide& ioFeedback, float (*outDelayed)[kMaxBlockFrames], float (*outLoop)[kMaxBlockFrames])
{
    const float c10 = ioState.coefficient10ms;
    const float blockLead = static_cast<float>(kMaxBlockFrames - n);
    const float maxOffset = static_cast<float>(kDelayRingSize - n);
    float depth = ioState.depth;
    float rate = ioState.rate;
    float phase = ioState.lfoPhase;
    alignas(16) float phases[kMaxBlockFrames];
    alignas(16) float depths[kGliding ? kMaxBlockFrames : 1];
    alignas(16) float gains[kGliding ? kMaxBlockFrames : 1];
    for (int k = 0; k < n; ++k) {
        if constexpr (kGliding) {
            depth += (inTargets.depth - depth) * c10;
            rate += (inTargets.rate - rate) * c10;
            depths[k] = depth;
            gains[k] = stepGainGlide(ioFeedback);
        }
        phases[k] = phase;
        phase = advanceSweepPhase(phase, rate);
    }
    ioState.depth = depth;
    ioState.rate = rate;
    ioState.lfoPhase = phase;

    const float* in[kChannels];
    int q[kChannels];
    for (int c = 0; c < kChannels; ++c) {
        in[c] = inAudioInputs[c];
        q[c] = ioState.delayLines[c].writeIndex + n - 1;
    }
    // The offset's limit as limitRingOffset(x, 0, maxOffset) takes it: x >= 0 is false for
    // a NaN and below 0, which give +0; lesserOf keeps x up to maxOffset, -0 included.
    // |phase| as greaterOf(phase, 0 - phase): the phase is never NaN, and both zeros give +0.
    // The indices go through memory: the reads then load each one instead of moving it out
    // of a vector lane by lane. Rings with the same write index (every stereo block after
    // stereo blocks) share them.
    constexpr int kIndexSets = kShared ? 1 : kChannels;
    const dsp::FourFloats zero = dsp::splatFloats(0.0f);
    const dsp::FourFloats one = dsp::splatFloats(1.0f);
    const dsp::FourFloats lead = dsp::splatFloats(blockLead);
    const dsp::FourFloats highest = dsp::splatFloats(maxOffset);
    const dsp::FourInts mask = dsp::splatInts(kDelayRingMask);
    const dsp::FourInts oneInt = dsp::splatInts(1);
    const dsp::FourInts ringSize = dsp::splatInts(kDelayRingSize);
    alignas(16) static constexpr int32_t kFrameSteps[4] = {0, 1, 2, 3};
    const dsp::FourInts four = dsp::splatInts(4);
    dsp::FourInts bases[kIndexSets]; // each frame's newest slot, q - k
    for (int c = 0; c < kIndexSets; ++c)
        bases[c] = dsp::splatInts(q[c]) - dsp::loadFour(kFrameSteps);
    alignas(16) float fractions[kMaxBlockFrames];
    alignas(16) int32_t at[kIndexSets][kMaxBlockFrames];
    // (i + 1) & 4096 is 4096 for the last slot, 0 for any other: a sum of them is 0 when
    // no read's second sample wraps to slot 0.
    dsp::FourInts wraps = dsp::splatInts(0);
    const int whole = n & ~3;
    for (int k = 0; k < whole; k += 4) {
        const dsp::FourFloats p = dsp::loadFour(phases + k);
        const dsp::FourFloats magnitude = dsp::greaterOf(p, zero - p);
        const dsp::FourFloats d = kGliding ? dsp::loadFour(depths + k) : dsp::splatFloats(depth);
        const dsp::FourFloats x = lead + magnitude * d;
        const dsp::FourFloats offset = dsp::selectOrZero(x >= zero, dsp::lesserOf(x, highest));
        const dsp::FourInts whole4 = dsp::truncateToInts(offset);
        const dsp::FourFloats f = offset - dsp::toFloats(whole4);
        dsp::storeFour(f, fractions + k);
        for (int c = 0; c < kIndexSets; ++c) {
            const dsp::FourInts i = (bases[c] + whole4) & mask;
            bases[c] = bases[c] - four;
            dsp::storeFour(i, at[c] + k);
            wraps = wraps + ((i + oneInt) & ringSize);
        }
    }
    alignas(16) int32_t wrapLanes[4];
    dsp::storeFour(wraps, wrapLanes);
    const bool anyWrap = (wrapLanes[0] | wrapLanes[1] | wrapLanes[2] | wrapLanes[3]) != 0;
    const float steadyGain = ioFeedback.value;
    const auto readGroups = [&](auto inAdjacent) {
        constexpr bool kAdjacent = decltype(inAdjacent)::value;
        for (int k = 0; k < whole; k += 4) {
            const dsp::FourFloats f = dsp::loadFour(fractions + k);
            const dsp::FourFloats w = one - f;
            const dsp::FourFloats g = kGliding ? dsp::loadFour(gains + k) : dsp::splatFloats(steadyGain);
            for (int c = 0; c < kChannels; ++c) {
                const int32_t* const i = at[kShared ? 0 : c] + k;
                const float* const r = ioState.delayLines[c].samples;
                dsp::FourFloats a;
                dsp::FourFloats b;
                if constexpr (kAdjacent) {
                    // No read wraps: each frame's two samples are neighbours, one 64-bit load.
                    const dsp::FourFloats low =
                        dsp::interleaveLower(dsp::loadLowerHalf(r + i[0]), dsp::loadLowerHalf(r + i[1]));
                    const dsp::FourFloats high =
                        dsp::interleaveLower(dsp::loadLowerHalf(r + i[2]), dsp::loadLowerHalf(r + i[3]));
                    a = dsp::lowerHalves(low, high);
                    b = dsp::upperHalves(low, high);
                } else {
                    a = dsp::makeFour(r[i[0]], r[i[1]], r[i[2]], r[i[3]]);
                    b = dsp::makeFour(r[wrapRingIndex(i[0] + 1)], r[wrapRingIndex(i[1] + 1)],
                                      r[wrapRingIndex(i[2] + 1)], r[wrapRingIndex(i[3] + 1)]);
                }
                const dsp::FourFloats delayed = w * a + f * b;
                dsp::storeFour(delayed, outDelayed[c] + k);
                dsp::storeFour(delayed * g + dsp::loadFourUnaligned(in[c] + k), outLoop[c] + k);
            }
        }
    };
    if (anyWrap)
        readGroups(std::false_type{});
    else
        readGroups(std::true_type{});
    for (int k = whole; k < n; ++k) {
        const float d = kGliding ? depths[k] : depth;
        const float offset = limitRingOffset(blockLead + std::fabs(phases[k]) * d, 0.0f, maxOffset);
        const float gain = kGliding ? gains[k] : ioFeedback.value;
        for (int c = 0; c < kChannels; ++c) {
            const float delayed = readRing(ioState.delayLines[c], q[c] - k, offset);
            outDelayed[c][k] = delayed;
            outLoop[c][k] = delayed * gain + in[c][k];
        }
    }
}

template <int kChannels>
ONDREL_NOINLINE void runRead(const float* const* inAudioInputs, int n, const FlangerTargets& inTargets,
                             FlangerState& ioState, float (*outDelayed)[kMaxBlockFrames],
                             float (*outLoop)[kMaxBlockFrames])
{
    GainGlide feedback = startGainGlide(ioState.feedbackGain, inTargets.feedback, ioState.coefficient10ms);
    // While the knobs rest, the three glides sit at fixed points: the frames then skip
    // their steps, and only the triangle's recurrence is left to wait for.
    const float c10 = ioState.coefficient10ms;
    const bool resting = glideHolds(ioState.depth, inTargets.depth, c10) &&
                         glideHolds(ioState.rate, inTargets.rate, c10) && gainGlideHolds(feedback);
    const bool shared = kChannels == 2 && ioState.delayLines[0].writeIndex == ioState.delayLines[kChannels - 1].writeIndex;
    if (resting && shared)
        readFrames<kChannels, false, true>(inAudioInputs, n, inTargets, ioState, feedback, outDelayed, outLoop);
    else if (resting)
        readFrames<kChannels, false, false>(inAudioInputs, n, inTargets, ioState, feedback, outDelayed, outLoop);
    else if (shared)
        readFrames<kChannels, true, true>(inAudioInputs, n, inTargets, ioState, feedback, outDelayed, outLoop);
    else
        readFrames<kChannels, true, false>(inAudioInputs, n, inTargets, ioState, feedback, outDelayed, outLoop);
    finishGainGlide(ioState.feedbackGain, feedback);
}

// The loop and what the listener hears, frame by frame with both channels as one pair of
// lanes, so that the listener's half runs while the compressor's division is in flight.
// The loop is the chip chain of the chorus with a sample-and-hold clock: compressor,
// anti-aliasing sections, clipper, clock, reconstruction sections, expander, and into
// each channel's ring, the way out two frames behind the way in (the chip pipeline). The
// listener hears the delayed signal through the 700 Hz dip, mixed with the input into the
// output. A mono block repeats channel 0 in lane 1 and keeps lane 0 only.
template <int kChannels>
ONDREL_NOINLINE void runLoopAndOutput(const float (*inDelayed)[kMaxBlockFrames], const float (*inLoop)[kMaxBlockFrames],
                                      const float* const* inAudioInputs, float* const* outAudioOutputs, int n,
                                      const MixTargets& inMix, FlangerState& ioState)
{
    const int last = kChannels - 1;
    const float* const delayed[kMaxChannels] = {inDelayed[0], inDelayed[last]};
    const float* const loop[kMaxChannels] = {inLoop[0], inLoop[last]};
    const float* const in[kMaxChannels] = {inAudioInputs[0], inAudioInputs[last]};
    MixGlide mix = startMixGlide(ioState.dryGain, ioState.wetGain, inMix, ioState.coefficient10ms);
    dsp::BiquadPair dip = dsp::loadBiquadPair(ioState.outputFilter);
    dsp::ChipPipeline chip =
        dsp::loadChipPipeline(ioState.compressors, ioState.compressorGains, ioState.antiAliasFilters, ioState.clipper,
                              ioState.reconstructionFilters, ioState.expanders, kChannels);
    dsp::SampleHoldPair hold = dsp::loadSampleHoldPair(ioState.sampleHolds[0], ioState.sampleHolds[last]);
    const dsp::ChannelPair clockPeriod = dsp::splat((ioState.sampleRate * 0.5f) / kClockHz);
    dsp::runChipPipeline<kCompanderNan>(
        chip, n,
        [&](int k) {
            stepMixGlide(mix);
            const dsp::ChannelPair heard = dsp::stepBiquad(dip, dsp::loadPair(delayed, k));
            dsp::storePair(heard * dsp::splat(mix.wet.value) + dsp::loadPair(in, k) * dsp::splat(mix.dry.value),
                           outAudioOutputs, k, kChannels);
            return dsp::loadPair(loop, k);
        },
        [&](int, dsp::ChannelPair limited) {
            return dsp::stepSampleHold(hold, dsp::softClip(chip.clipper, limited), clockPeriod);
        },
        [&](int, dsp::ChannelPair restored) {
            push(ioState.delayLines[0], dsp::channel0(restored));
            if (kChannels == 2)
                push(ioState.delayLines[1], dsp::channel1(restored));
        });
    finishMixGlide(ioState.dryGain, ioState.wetGain, mix);
    dsp::storeBiquadPair(dip, kChannels, ioState.outputFilter);
    dsp::storeChipPipeline(chip, kChannels, ioState.compressors, ioState.compressorGains, ioState.antiAliasFilters,
                           ioState.reconstructionFilters, ioState.expanders);
    dsp::storeSampleHoldPair(hold, kChannels, ioState.sampleHolds);
}

} // namespace

void resetFlanger(FlangerState& ioState)
{
    ioState.modulationSnap = true;
    ioState.sampleRate = 0.0f;
    ioState.lastPosition = kNoPosition;
    ioState.coefficient10ms = 0.0f;
    ioState.depth = 0.0f;
    ioState.rate = 0.0f;
    resetMixGain(ioState.feedbackGain);
    resetMixGains(ioState.dryGain, ioState.wetGain);
    dsp::reset(ioState.outputFilter);
    for (auto& filter : ioState.antiAliasFilters)
        dsp::reset(filter);
    for (auto& filter : ioState.reconstructionFilters)
        dsp::reset(filter);
    for (int c = 0; c < kMaxChannels; ++c) {
        dsp::reset(ioState.compressors[c]);
        dsp::reset(ioState.sampleHolds[c]);
        clear(ioState.delayLines[c], kFlangerInitialWriteIndex);
        dsp::reset(ioState.expanders[c]);
    }
    dsp::setSoftClipper(ioState.clipper, 1.0f, 0.0f, 0.0f);
    ioState.lfoPhase = 0.0f;
    ioState.samplesPerMs = 0.0f;
}

void prepareFlanger(FlangerState& ioState, float inSampleRate)
{
    const double fs = static_cast<double>(inSampleRate);
    dsp::SecondOrderCoefficients dip{};
    dsp::designPeak(dsp::PeakParams{700.0, 1.0, -3.0, 0.0}, dip, fs);
    dsp::setCoefficients(ioState.outputFilter, dip.data());
    designChipLowPass(ioState.antiAliasFilters[0], 10000.0, 1.0, inSampleRate);
    designChipLowPass(ioState.antiAliasFilters[1], 10000.0, 0.707, inSampleRate);
    designChipLowPass(ioState.reconstructionFilters[0], 10000.0, 0.5, inSampleRate);
    designChipLowPass(ioState.reconstructionFilters[1], 10000.0, 1.0, inSampleRate);

    const float compressorCoefficient = onePoleCoefficientFloat(inSampleRate, kCompressorTimeConstant);
    const float expanderCoefficient = onePoleCoefficientFloat(inSampleRate, kExpanderTimeConstant);
    for (int c = 0; c < kMaxChannels; ++c) {
        ioState.compressors[c].coefficient = compressorCoefficient;
        ioState.expanders[c].coefficient = expanderCoefficient;
    }
    ioState.lfoPhase = 0.0f;
    ioState.samplesPerMs = 0.001f * inSampleRate;
    ioState.sampleRate = inSampleRate;
    ioState.coefficient10ms = onePoleCoefficientFloat(inSampleRate, kTimeConstant10ms);
}

void processFlanger(const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumChannels,
                    int inNumFrames, int64_t inPosition, bool inEnabled, float inRate, float inDepth, float inFeedback,
                    float inMix, FlangerState& ioState)
{
    // A block of no frames has no first frame to prime the compander from: it leaves
    // everything for the next block.
    if (inNumChannels < 1 || inNumFrames < 1)
        return;
    const int channels = inNumChannels < kMaxChannels ? inNumChannels : kMaxChannels;
    const int n = inNumFrames < kMaxBlockFrames ? inNumFrames : kMaxBlockFrames;
    // Before the first preparation there is no rate to scale by: pass the input through.
    if (!(ioState.samplesPerMs > 0.0f)) {
        copyChannels(inAudioInputs, outAudioOutputs, channels, n);
        return;
    }

    const MixTargets targets = mixTargets(inEnabled ? inMix * 0.5f : 0.0f);

    // The sweep's depth is inversely proportional to its rate: 0.5 to 4 ms at 1 Hz.
    const float samplesPerMs = ioState.samplesPerMs;
    const float feedbackTarget =
        limitToRange(std::pow(inFeedback, kFlangerFeedbackExponent) * kMaxFeedback, kMaxFeedback);
    // A rate of 0 or below (or NaN) stops the sweep; it is never divided by.
    const float depthTarget =
        inRate > 0.0f ? limitToRange((inDepth * 3.5f + 0.5f) / inRate * samplesPerMs, kMaxFlangerDepth) : 0.0f;
    const float rateTarget = limitSweepRate(inRate * kRateScale / samplesPerMs);

    bool takeTargets = ioState.modulationSnap;
    if (needsRelock(ioState.lastPosition, inPosition)) {
        ioState.lfoPhase = lockedPhase(rateTarget, inPosition);
        takeTargets = true;
    }
    if (takeTargets) {
        ioState.modulationSnap = false;
        ioState.depth = depthTarget;
        ioState.rate = rateTarget;
        for (bool& pending : ioState.primePending)
            pending = true;
    }
    // The compander starts at the level of the first frame instead of rising from 0, each
    // channel at its own first block: a channel that joins later would otherwise keep its
    // gain from before.
    for (int c = 0; c < channels; ++c)
        if (ioState.primePending[c]) {
            ioState.primePending[c] = false;
            const float level =
                dsp::companderLevel<kCompanderNan>(std::fabs(inAudioInputs[c][0]), dsp::kCompanderFloor);
            ioState.compressorGains[c] = 1.0f / level;
            ioState.compressors[c].envelope = level;
            ioState.expanders[c].envelope = level;
        }
    ioState.lastPosition = inPosition;

    const FlangerTargets flangerTargets{depthTarget, rateTarget, feedbackTarget};
    alignas(16) float delayed[kMaxChannels][kMaxBlockFrames];
    alignas(16) float loop[kMaxChannels][kMaxBlockFrames];
    if (channels == 1) {
        runRead<1>(inAudioInputs, n, flangerTargets, ioState, delayed, loop);
        runLoopAndOutput<1>(delayed, loop, inAudioInputs, outAudioOutputs, n, targets, ioState);
    } else {
        runRead<2>(inAudioInputs, n, flangerTargets, ioState, delayed, loop);
        runLoopAndOutput<2>(delayed, loop, inAudioInputs, outAudioOutputs, n, targets, ioState);
    }
}

} // namespace ondrel
