#include "processors/Chorus.h"

#include "core/ErrorReporter.h"
#include "dsp/design/FirstOrderDesigners.h"
#include "engine/SmoothedGain.h"
#include "processors/ChipFilters.h"
#include "processors/TriangleSweep.h"

#include <cmath>

#if defined(__GNUC__)
#    define ONDREL_COLD __attribute__((cold, noinline))
#else
#    define ONDREL_COLD __declspec(noinline)
#endif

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

// Delays reach the ring as [-4095, 4095]. The presets stay near 0 .. 2250 samples; the
// negative side is kept because one channel's delay dips below 0 for a few ms while the
// depth glides down after a switch to a preset with a shorter centre.
constexpr float kMaxChorusDelay = static_cast<float>(kDelayRingSize - 1);

ONDREL_COLD void reportUnsupportedPreset(int inPreset)
{
    ONDREL_REPORT(core::kAssertMessageBox, "inPreset >= 0 && inPreset < kNumChorusPresets", 309,
                  "Unsupported Chorus Preset: " << inPreset);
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
        ioState.compressors[c] = Compressor{0.0f, 0.0f};
        ioState.compressorGains[c] = kChorusInitialCompressorGain;
        clear(ioState.delayLines[c], 0);
        ioState.expanders[c] = Expander{0.0f, 0.0f};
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

    float a[kMaxChannels][kMaxBlockFrames];
    float b[kMaxChannels][kMaxBlockFrames];
    float w[kMaxChannels][kMaxBlockFrames];
    float* const aPtr[kMaxChannels] = {a[0], a[1]};
    float* const bPtr[kMaxChannels] = {b[0], b[1]};
    float* const wPtr[kMaxChannels] = {w[0], w[1]};

    dsp::processFirstOrder(inAudioInputs, aPtr, n, channels, ioState.inputHighPass);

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

    for (int c = 0; c < channels; ++c)
        processCompressor(a[c], b[c], n, ioState.compressors[c], ioState.compressorGains[c]);
    dsp::processBiquadChannels(bPtr, aPtr, n, channels, ioState.antiAliasFilters[0]);
    dsp::processBiquadChannels(aPtr, bPtr, n, channels, ioState.antiAliasFilters[1]);
    dsp::processSoftClipperChannels(bPtr, aPtr, n, channels, ioState.clipper);

    if (mixAllowsBypass(inEnabled, ioState.wetGain, targets)) {
        // Faded out: the delay lines keep recording, so re-enabling finds them filled.
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < n; ++k)
                push(ioState.delayLines[c], a[c][k]);
        copyChannels(inAudioInputs, outAudioOutputs, channels, n);
        settleMixGains(ioState.dryGain, ioState.wetGain, targets);
        return;
    }

    // The two channels sweep in opposite directions around the centre.
    float delays[kMaxChannels][kMaxBlockFrames];
    {
        const float c10 = ioState.coefficient10ms;
        float depth = ioState.depth;
        float rate = ioState.rate;
        float phase = ioState.lfoPhase;
        for (int k = 0; k < n; ++k) {
            depth += (depthTarget - depth) * c10;
            const float o = (2.0f * std::fabs(phase) - 1.0f) * depth;
            delays[0][k] = centre + o;
            delays[1][k] = centre - o;
            rate += (rateTarget - rate) * c10;
            phase = advanceSweepPhase(phase, rate);
        }
        ioState.depth = depth;
        ioState.rate = rate;
        ioState.lfoPhase = phase;
    }

    // Each sample is written before it is read: a delay of 0 returns it.
    for (int c = 0; c < channels; ++c) {
        DelayRing& ring = ioState.delayLines[c];
        for (int k = 0; k < n; ++k) {
            push(ring, a[c][k]);
            const float delay = limitRingOffset(delays[c][k], -kMaxChorusDelay, kMaxChorusDelay);
            w[c][k] = readRing(ring, ring.writeIndex, delay);
        }
    }

    dsp::processBiquadChannels(wPtr, aPtr, n, channels, ioState.reconstructionFilters[0]);
    dsp::processBiquadChannels(aPtr, wPtr, n, channels, ioState.reconstructionFilters[1]);
    for (int c = 0; c < channels; ++c)
        processExpander(w[c], n, ioState.expanders[c]);

    MixGainBlock gains;
    glideMixGains(ioState.dryGain, ioState.wetGain, targets, ioState.coefficient10ms, n, gains);
    for (int c = 0; c < channels; ++c)
        applyMix(w[c], inAudioInputs[c], gains, outAudioOutputs[c], n);
}

} // namespace ondrel
