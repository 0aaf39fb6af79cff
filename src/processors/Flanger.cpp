#include "processors/Flanger.h"

#include "dsp/design/PeakDesigner.h"
#include "engine/SmoothedGain.h"
#include "processors/ChipFilters.h"
#include "processors/TriangleSweep.h"

#include <algorithm>
#include <cmath>

namespace ondrel {

// Initialised before main: no guard, and nothing reads it during static initialisation.
const float kFlangerFeedbackExponent = static_cast<float>(std::log((0.8 - 0.0) / (0.99 - 0.0)) / std::log(0.5));

namespace {

constexpr float kMaxFeedback = 0.99f;
constexpr float kCompressorTimeConstant = 500.0f * 0.001f; // seconds, formed in single precision
constexpr float kExpanderTimeConstant = 600.0f * 0.001f;   // seconds, formed in single precision
constexpr float kRateScale = 0.002f;                       // Hz to phase units per ms: 2 / 1000
constexpr float kClockHz = 11000.0f;                       // half the chip's 22000 Hz clock

// inValue limited to [0, inHigh]; NaN gives 0. Values inside pass unchanged.
float limitToRange(float inValue, float inHigh)
{
    if (inValue >= 0.0f && inValue <= inHigh)
        return inValue;
    return inValue > inHigh ? inHigh : 0.0f;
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
        ioState.compressors[c] = Compressor{0.0f, 0.0f};
        dsp::reset(ioState.sampleHolds[c]);
        clear(ioState.delayLines[c], kFlangerInitialWriteIndex);
        ioState.expanders[c] = Expander{0.0f, 0.0f};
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
        // The compander starts at the level of the first frame instead of rising from 0.
        for (int c = 0; c < channels; ++c) {
            const float level = std::max(kCompanderFloor, std::fabs(inAudioInputs[c][0]));
            ioState.compressorGains[c] = 1.0f / level;
            ioState.compressors[c].envelope = level;
            ioState.expanders[c].state = level;
        }
    }
    ioState.lastPosition = inPosition;

    // Read offsets relative to the newest sample of the previous block: the delay behind
    // the current input frame is 32 + |phase| depth, at least one full block.
    float offsets[kMaxBlockFrames];
    {
        const float c10 = ioState.coefficient10ms;
        const float blockLead = static_cast<float>(kMaxBlockFrames - n);
        float depth = ioState.depth;
        float rate = ioState.rate;
        float phase = ioState.lfoPhase;
        for (int k = 0; k < n; ++k) {
            depth += (depthTarget - depth) * c10;
            rate += (rateTarget - rate) * c10;
            offsets[k] = blockLead + std::fabs(phase) * depth;
            phase = advanceSweepPhase(phase, rate);
        }
        ioState.depth = depth;
        ioState.rate = rate;
        ioState.lfoPhase = phase;
    }

    float feedback[kMaxBlockFrames];
    glideMixGain(ioState.feedbackGain, feedbackTarget, ioState.coefficient10ms, n, feedback);

    // The whole block is read before anything of it is written.
    float w[kMaxChannels][kMaxBlockFrames];
    float a[kMaxChannels][kMaxBlockFrames];
    float b[kMaxChannels][kMaxBlockFrames];
    float* const wPtr[kMaxChannels] = {w[0], w[1]};
    float* const aPtr[kMaxChannels] = {a[0], a[1]};
    float* const bPtr[kMaxChannels] = {b[0], b[1]};
    const float maxOffset = static_cast<float>(kDelayRingSize - n);
    for (int c = 0; c < channels; ++c) {
        const DelayRing& ring = ioState.delayLines[c];
        const float* in = inAudioInputs[c];
        int q = ring.writeIndex + n - 1;
        for (int k = 0; k < n; ++k, --q) {
            w[c][k] = readRing(ring, q, limitRingOffset(offsets[k], 0.0f, maxOffset));
            a[c][k] = w[c][k] * feedback[k] + in[k];
        }
    }

    // The loop: the chip chain of the chorus with a sample-and-hold clock.
    for (int c = 0; c < channels; ++c)
        processCompressor(a[c], b[c], n, ioState.compressors[c], ioState.compressorGains[c]);
    dsp::processBiquadChannels(bPtr, aPtr, n, channels, ioState.antiAliasFilters[0]);
    dsp::processBiquadChannels(aPtr, bPtr, n, channels, ioState.antiAliasFilters[1]);
    dsp::processSoftClipperChannels(bPtr, aPtr, n, channels, ioState.clipper);
    const float clockPeriod = (ioState.sampleRate * 0.5f) / kClockHz;
    for (int c = 0; c < channels; ++c)
        dsp::processSampleHold(a[c], b[c], n, ioState.sampleHolds[c], clockPeriod);
    dsp::processBiquadChannels(bPtr, aPtr, n, channels, ioState.reconstructionFilters[0]);
    dsp::processBiquadChannels(aPtr, bPtr, n, channels, ioState.reconstructionFilters[1]);
    for (int c = 0; c < channels; ++c) {
        processExpander(b[c], n, ioState.expanders[c]);
        for (int k = 0; k < n; ++k)
            push(ioState.delayLines[c], b[c][k]);
    }

    // What the listener hears is the delayed signal through the dip, not the loop.
    dsp::processBiquadChannels(wPtr, wPtr, n, channels, ioState.outputFilter);
    MixGainBlock gains;
    glideMixGains(ioState.dryGain, ioState.wetGain, targets, ioState.coefficient10ms, n, gains);
    for (int c = 0; c < channels; ++c)
        applyMix(w[c], inAudioInputs[c], gains, outAudioOutputs[c], n);
}

} // namespace ondrel
