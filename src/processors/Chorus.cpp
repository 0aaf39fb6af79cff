#include "processors/Chorus.h"

#include "core/ColdPath.h"
#include "core/ErrorReporter.h"
#include "core/ReportLines.h"
#include "dsp/ChipChain.h"
#include "dsp/design/FirstOrderDesigners.h"
#include "dsp/SmoothedGain.h"
#include "processors/ChipFilters.h"
#include "processors/TriangleSweep.h"

#include <cmath>
#include <type_traits>

namespace ondrel {

namespace {

struct ChorusPreset {
    double centreMs;   // A: centre delay, ms
    double depthRatio; // B: sweep depth as a fraction of the centre delay
    double rateHz;     // C: triangle frequency, Hz
};

// Stored as doubles, used as floats (each value narrowed once).
constexpr ChorusPreset kChorusPresets[kNumChorusPresets] = {
    {2.0, 0.6, 0.14}, {2.2, 0.4, 0.5}, {2.2, 0.7, 0.76}, {7.1, 0.65, 0.51}, {7.9, 0.34, 0.98}, {0.0, 0.0, 200.0},
};

constexpr float kChorusDrive = 0.8f;
constexpr float kCompanderTimeConstant = 400.0f * 0.001f; // seconds, formed in single precision
constexpr float kRateScale = 0.002f;                      // Hz to phase units per ms: 2 / 1000
// A NaN that reaches a compander follower is replaced by the floor.
constexpr dsp::CompanderNan kCompanderNan = dsp::CompanderNan::becomesFloor;

// Delays reach the ring as [-4095, 4095]. The presets stay near 0 .. 2250 samples; the
// negative side is kept because one channel's delay dips below 0 for a few ms while the
// depth glides down after a switch to a preset with a shorter centre.
constexpr float kMaxChorusDelay = static_cast<float>(kDelayRingSize - 1);

ONDREL_COLD void reportUnsupportedPreset(int inPreset)
{
    ONDREL_REPORT(core::kAssertMessageBox, "inPreset >= 0 && inPreset < kNumChorusPresets", core::kChorusPresetLine,
                  "Unsupported Chorus Preset: " << inPreset);
}

// The chip's input stages alone, for a bypassed block that only keeps the delay lines fed:
// frame by frame with both channels as one pair of lanes (per channel the same operations
// in the same order as stage after stage), the 200 Hz high-pass, the compressor, the two
// anti-aliasing sections and the clipper. A mono block repeats channel 0 in lane 1 and
// keeps lane 0 only.
template <int kChannels>
void runChipInput(const float* const* inAudioInputs, int n, ChorusState& ioState, float (*outChip)[kMaxBlockFrames])
{
    const int last = kChannels - 1;
    const float* const in[kMaxChannels] = {inAudioInputs[0], inAudioInputs[last]};
    float* const out[kMaxChannels] = {outChip[0], outChip[last]};
    dsp::FirstOrderPair highPass = dsp::loadFirstOrderPair(ioState.inputHighPass);
    dsp::ChipInputPair chip = dsp::loadChipInput(ioState.compressors, ioState.compressorGains,
                                                 ioState.antiAliasFilters, ioState.clipper, kChannels);
    for (int k = 0; k < n; ++k) {
        const dsp::ChannelPair passed = dsp::stepFirstOrder(highPass, dsp::loadPair(in, k));
        dsp::storePair(dsp::stepChipInput<kCompanderNan>(chip, passed), out, k, kChannels);
    }
    dsp::storeFirstOrderPair(highPass, kChannels, ioState.inputHighPass);
    dsp::storeChipInput(chip, kChannels, ioState.compressors, ioState.compressorGains, ioState.antiAliasFilters);
}

// The sweep of one block: the depth and rate glide toward their targets, the triangle's
// phase advances.
struct SweepBlock {
    float centre;      // samples
    float depthTarget; // samples
    float rateTarget;  // phase units per sample
};

// The whole chain in one pass, frame by frame with both channels as one pair of lanes
// where they share the operations, so that the sweep, the delay lines and the output
// stages run while the compressor's division of the frame is still in flight: the chip's
// input stages (as runChipInput), the sweep, the delay lines, the chip's output stages and
// the mix, the output stages and the mix two frames behind the rest (the chip pipeline).
// The two channels sweep in opposite directions around the centre; each sample is
// written before it is read (a delay of 0 returns it), then the two reconstruction
// sections, the expander, and the equal-power mix with the input. A mono block repeats
// channel 0 in lane 1 and keeps lane 0 only.
template <int kChannels>
void runChorusFrames(const SweepBlock& inSweep, const MixTargets& inTargets, const float* const* inAudioInputs,
                     float* const* outAudioOutputs, int n, ChorusState& ioState)
{
    const float c10 = ioState.coefficient10ms;
    float depth = ioState.depth;
    float rate = ioState.rate;
    float phase = ioState.lfoPhase;
    MixGlide mix = startMixGlide(ioState.dryGain, ioState.wetGain, inTargets, c10);
    const int last = kChannels - 1;
    const float* const in[kMaxChannels] = {inAudioInputs[0], inAudioInputs[last]};
    dsp::FirstOrderPair highPass = dsp::loadFirstOrderPair(ioState.inputHighPass);
    dsp::ChipPipeline chip =
        dsp::loadChipPipeline(ioState.compressors, ioState.compressorGains, ioState.antiAliasFilters, ioState.clipper,
                              ioState.reconstructionFilters, ioState.expanders, kChannels);
    // While the knobs rest, the sweep's and the mix's glides sit at fixed points: the
    // frames then skip their steps.
    const auto runFrames = [&](auto inGliding) {
        constexpr bool kGliding = decltype(inGliding)::value;
        dsp::runChipPipeline<kCompanderNan>(
            chip, n, [&](int k) { return dsp::stepFirstOrder(highPass, dsp::loadPair(in, k)); },
            [&](int, dsp::ChannelPair limited) {
                const dsp::ChannelPair clipped = dsp::softClip(chip.clipper, limited);
                if constexpr (kGliding)
                    depth += (inSweep.depthTarget - depth) * c10;
                const float o = (2.0f * std::fabs(phase) - 1.0f) * depth;
                const float delays[kMaxChannels] = {inSweep.centre + o, inSweep.centre - o};
                if constexpr (kGliding)
                    rate += (inSweep.rateTarget - rate) * c10;
                phase = advanceSweepPhase(phase, rate);
                const float written[kMaxChannels] = {dsp::channel0(clipped), dsp::channel1(clipped)};
                float delayed[kMaxChannels];
                for (int c = 0; c < kChannels; ++c) {
                    DelayRing& ring = ioState.delayLines[c];
                    push(ring, written[c]);
                    delayed[c] =
                        readRing(ring, ring.writeIndex, limitRingOffset(delays[c], -kMaxChorusDelay, kMaxChorusDelay));
                }
                return dsp::makePair(delayed[0], delayed[last]);
            },
            [&](int k, dsp::ChannelPair wet) {
                if constexpr (kGliding)
                    stepMixGlide(mix);
                const dsp::ChannelPair mixed =
                    wet * dsp::splat(mix.wet.value) + dsp::loadPair(in, k) * dsp::splat(mix.dry.value);
                dsp::storePair(mixed, outAudioOutputs, k, kChannels);
            });
    };
    if (glideHolds(depth, inSweep.depthTarget, c10) && glideHolds(rate, inSweep.rateTarget, c10) &&
        gainGlideHolds(mix.dry) && gainGlideHolds(mix.wet))
        runFrames(std::false_type{});
    else
        runFrames(std::true_type{});
    ioState.depth = depth;
    ioState.rate = rate;
    ioState.lfoPhase = phase;
    finishMixGlide(ioState.dryGain, ioState.wetGain, mix);
    dsp::storeFirstOrderPair(highPass, kChannels, ioState.inputHighPass);
    dsp::storeChipPipeline(chip, kChannels, ioState.compressors, ioState.compressorGains, ioState.antiAliasFilters,
                           ioState.reconstructionFilters, ioState.expanders);
}

} // namespace

void resetChorus(ChorusState& ioState)
{
    ioState.modulationSnap = true;
    ioState.coefficient10ms = 0.0f;
    ioState.lastPosition = kNoPosition;
    ioState.depth = 0.0f;
    ioState.rate = 0.0f;
    resetMixGains(ioState.dryGain, ioState.wetGain);
    dsp::reset(ioState.inputHighPass);
    for (int c = 0; c < kMaxChannels; ++c) {
        dsp::reset(ioState.compressors[c]);
        ioState.compressorGains[c] = kChorusInitialCompressorGain;
        clear(ioState.delayLines[c], 0);
        dsp::reset(ioState.expanders[c]);
    }
    for (auto& filter : ioState.antiAliasFilters)
        dsp::reset(filter);
    for (auto& filter : ioState.reconstructionFilters)
        dsp::reset(filter);
    dsp::setSoftClipper(ioState.clipper, kChorusDrive, 0.0f, 0.0f);
    ioState.lfoPhase = 0.0f;
    ioState.samplesPerMs = 0.0f;
}

void prepareChorus(ChorusState& ioState, float inSampleRate)
{
    dsp::FirstOrderCoefficients highPass{};
    dsp::designFirstOrderHighPass(dsp::FirstOrderPassParams{200.0, 0.0, 0.0}, highPass,
                                  static_cast<double>(inSampleRate));
    dsp::setCoefficients(ioState.inputHighPass, highPass.data());
    designChipLowPass(ioState.antiAliasFilters[0], 7000.0, 1.0, inSampleRate);
    designChipLowPass(ioState.antiAliasFilters[1], 7000.0, 0.707, inSampleRate);
    designChipLowPass(ioState.reconstructionFilters[0], 6000.0, 0.5, inSampleRate);
    designChipLowPass(ioState.reconstructionFilters[1], 6000.0, 1.0, inSampleRate);

    const float companderCoefficient = onePoleCoefficientFloat(inSampleRate, kCompanderTimeConstant);
    for (int c = 0; c < kMaxChannels; ++c) {
        ioState.compressors[c].coefficient = companderCoefficient;
        ioState.expanders[c].coefficient = companderCoefficient;
    }
    ioState.lfoPhase = 0.0f;
    ioState.samplesPerMs = 0.001f * inSampleRate;
    ioState.coefficient10ms = onePoleCoefficientFloat(inSampleRate, kTimeConstant10ms);
}

void processChorus(const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumChannels, int inNumFrames,
                   int64_t inPosition, bool inEnabled, int inPreset, float inMix, ChorusState& ioState)
{
    if (static_cast<unsigned>(inPreset) >= static_cast<unsigned>(kNumChorusPresets)) {
        reportUnsupportedPreset(inPreset);
        return;
    }
    if (inNumChannels < 1)
        return;
    const int channels = inNumChannels < kMaxChannels ? inNumChannels : kMaxChannels;
    const int n = inNumFrames < kMaxBlockFrames ? inNumFrames : kMaxBlockFrames;
    // Before the first preparation there is no rate to scale by: pass the input through.
    if (!(ioState.samplesPerMs > 0.0f)) {
        copyChannels(inAudioInputs, outAudioOutputs, channels, n);
        return;
    }

    const ChorusPreset& preset = kChorusPresets[inPreset];
    const float centreMs = static_cast<float>(preset.centreMs);
    const float depthRatio = static_cast<float>(preset.depthRatio);
    const float rateHz = static_cast<float>(preset.rateHz);
    const float samplesPerMs = ioState.samplesPerMs;
    const float depthTarget = depthRatio * centreMs * samplesPerMs;
    const float rateTarget = limitSweepRate(rateHz * kRateScale / samplesPerMs);
    const float centre = samplesPerMs * centreMs;

    const MixTargets targets = mixTargets(inEnabled ? inMix * 0.5f : 0.0f);

    if (needsRelock(ioState.lastPosition, inPosition)) {
        ioState.lfoPhase = lockedPhase(rateTarget, inPosition);
        ioState.depth = depthTarget;
        ioState.rate = rateTarget;
        ioState.modulationSnap = false;
    } else if (ioState.modulationSnap) {
        ioState.depth = depthTarget;
        ioState.rate = rateTarget;
        ioState.modulationSnap = false;
    }
    ioState.lastPosition = inPosition;

    if (mixAllowsBypass(inEnabled, ioState.wetGain, targets)) {
        // Faded out: the delay lines keep recording, so re-enabling finds them filled.
        float chip[kMaxChannels][kMaxBlockFrames];
        if (channels == 1)
            runChipInput<1>(inAudioInputs, n, ioState, chip);
        else
            runChipInput<2>(inAudioInputs, n, ioState, chip);
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < n; ++k)
                push(ioState.delayLines[c], chip[c][k]);
        copyChannels(inAudioInputs, outAudioOutputs, channels, n);
        settleMixGains(ioState.dryGain, ioState.wetGain, targets);
        return;
    }

    const SweepBlock sweep{centre, depthTarget, rateTarget};
    if (channels == 1)
        runChorusFrames<1>(sweep, targets, inAudioInputs, outAudioOutputs, n, ioState);
    else
        runChorusFrames<2>(sweep, targets, inAudioInputs, outAudioOutputs, n, ioState);
}

} // namespace ondrel
