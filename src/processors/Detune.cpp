#include "processors/Detune.h"

#include "dsp/SmoothedGain.h"

#include <algorithm>
#include <cstring>

namespace ondrel {

namespace {
constexpr float kCentsToSemitones = 0.01f;
constexpr float kVoiceStep = 0.33333334f;     // voice v detunes by v / 3 of the amount
constexpr float kVoiceSumScale = 0.57735026f; // 1 / sqrt(3): the sum of three voices
constexpr float kSpanGlide = 0.001f;          // per frame, at every rate
// The pre-delay: 0.0166 s, the product in single precision, truncated (796 frames at
// 48000 Hz).
constexpr float kPreDelaySeconds = 0.0166f;

// inNumFrames samples between a ring and a block: ring slots inStart, inStart + 1, ...
// (wrapping) to or from frames 0, 1, ... of the block, as at most two contiguous spans.
template <typename Copy> void forRingSpans(int inStart, int inNumFrames, Copy&& inCopy)
{
    const int first = kPreDelayRingLength - inStart < inNumFrames ? kPreDelayRingLength - inStart : inNumFrames;
    inCopy(inStart, 0, first);
    if (first < inNumFrames)
        inCopy(0, first, inNumFrames - first);
}

// Writes the inputs into the pre-delay rings and reads them preDelayLength frames back; with
// no channels only the index moves. A prepared length always fits the ring; the clamp keeps
// any other value inside it. Per frame the sample is written before the frame's read, so
// that a length below the block's reads this block's frames; from a block's length on no
// read reaches a slot written earlier in the block, and the block reads all its frames
// first, then writes them, span by span.
void runPreDelay(const float* const* inAudioInputs, float (*outDelayed)[kMaxBlockFrames], int inNumChannels,
                 int inNumFrames, DetuneState& ioState)
{
    constexpr int mask = kPreDelayRingLength - 1;
    const int length = std::clamp(ioState.preDelayLength, 0, mask);
    int index = ioState.preDelayIndex & mask;
    if (inNumFrames > 0 && length >= inNumFrames) {
        for (int c = 0; c < inNumChannels; ++c) {
            float* ring = ioState.preDelayLines[c];
            const float* in = inAudioInputs[c];
            float* out = outDelayed[c];
            forRingSpans((index - length) & mask, inNumFrames, [&](int inSlot, int inFrame, int inCount) {
                for (int k = 0; k < inCount; ++k)
                    out[inFrame + k] = ring[inSlot + k];
            });
            forRingSpans(index, inNumFrames, [&](int inSlot, int inFrame, int inCount) {
                for (int k = 0; k < inCount; ++k)
                    ring[inSlot + k] = in[inFrame + k];
            });
        }
        ioState.preDelayIndex = (index + inNumFrames) & mask;
        return;
    }
    for (int k = 0; k < inNumFrames; ++k) {
        const int read = (index - length) & mask;
        for (int c = 0; c < inNumChannels; ++c) {
            ioState.preDelayLines[c][index] = inAudioInputs[c][k];
            outDelayed[c][k] = ioState.preDelayLines[c][read];
        }
        index = (index + 1) & mask;
    }
    ioState.preDelayIndex = index;
}

// Signed share of the detune amount of voice inVoice (1..3) on channel inChannel: channel 0
// gets -1/3, +2/3, -1 and channel 1 the opposite.
float voiceShare(int inVoice, int inChannel)
{
    const float m = static_cast<float>(inVoice) * kVoiceStep;
    return (inVoice - 1 + inChannel) % 2 == 0 ? -m : m;
}

uint32_t bitsOf(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    return bits;
}

// Every voice's motion for inDetuneCents at the prepared rate, from the record when the
// last block asked for the same (the same bits: the same results).
const DetuneMotions& detuneMotions(float inDetuneCents, DetuneState& ioState)
{
    DetuneMotions& m = ioState.motions;
    const uint32_t cents = bitsOf(inDetuneCents);
    const uint32_t rate = bitsOf(ioState.sampleRate);
    if (m.valid && m.centsBits == cents && m.rateBits == rate)
        return m;
    const float semitones = inDetuneCents * kCentsToSemitones;
    for (int c = 0; c < kMaxChannels; ++c)
        for (int v = 1; v <= kDetuneVoices; ++v)
            m.voices[c * kDetuneVoices + v - 1] = shifterMotion(voiceShare(v, c) * semitones, ioState.sampleRate);
    m.valid = true;
    m.centsBits = cents;
    m.rateBits = rate;
    return m;
}
} // namespace

void resetDetune(DetuneState& ioState)
{
    std::memset(ioState.preDelayLines, 0, sizeof(ioState.preDelayLines));
    ioState.preDelayIndex = 0;
    for (auto& voice : ioState.voices)
        resetShifter(voice);
    ioState.sampleRate = 0.0f;
    ioState.coefficient10ms = 0.0f;
    resetMixGains(ioState.dryGain, ioState.wetGain);
    std::memset(&ioState.motions, 0, sizeof(ioState.motions));
}

void prepareDetune(DetuneState& ioState, float inSampleRate)
{
    ioState.preDelayLength = static_cast<int>(kPreDelaySeconds * inSampleRate);
    ioState.sampleRate = inSampleRate;
    ioState.coefficient10ms = onePoleCoefficientFloat(inSampleRate, kTimeConstant10ms);
}

void processDetune(const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumChannels, int inNumFrames,
                   int64_t, bool inEnabled, float inDetuneCents, float inMix, DetuneState& ioState)
{
    float delayed[kMaxChannels][kMaxBlockFrames];
    runPreDelay(inAudioInputs, delayed, inNumChannels, inNumFrames, ioState);

    const MixTargets targets = mixTargets(inEnabled ? inMix : 0.0f, kVoiceSumScale);
    if (mixAllowsBypass(inEnabled, ioState.wetGain, targets)) {
        for (int c = 0; c < inNumChannels; ++c)
            for (int v = 0; v < kDetuneVoices; ++v)
                feedShifter(delayed[c], inNumFrames, ioState.voices[c * kDetuneVoices + v]);
        copyChannels(inAudioInputs, outAudioOutputs, inNumChannels, inNumFrames);
        settleMixGains(ioState.dryGain, ioState.wetGain, targets);
        return;
    }

    MixGainBlock gains;
    MixGlide mixGlide = startMixGlide(ioState.dryGain, ioState.wetGain, targets, ioState.coefficient10ms);

    // All voices of both channels run side by side; each channel then sums its three.
    const DetuneMotions& motions = detuneMotions(inDetuneCents, ioState);
    float voiceOut[kMaxChannels * kDetuneVoices][kMaxBlockFrames];
    ShifterLane lanes[kMaxChannels * kDetuneVoices];
    const int numVoices = inNumChannels * kDetuneVoices;
    for (int voice = 0; voice < numVoices; ++voice)
        lanes[voice] = shifterLane(ioState.voices[voice], delayed[voice / kDetuneVoices], voiceOut[voice],
                                   motions.voices[voice]);
    processShifterLanes(lanes, numVoices, inNumFrames, kDetuneRingLength, kSpanGlide, &mixGlide, &gains);
    finishMixGlide(ioState.dryGain, ioState.wetGain, mixGlide);

    // Per channel the sum of its voices from 0 in voice order, mixed as applyMix mixes, in
    // one loop.
    static_assert(kDetuneVoices == 3, "three voices per channel");
    for (int c = 0; c < inNumChannels; ++c) {
        const float* v0 = voiceOut[c * kDetuneVoices];
        const float* v1 = voiceOut[c * kDetuneVoices + 1];
        const float* v2 = voiceOut[c * kDetuneVoices + 2];
        const float* dry = inAudioInputs[c];
        float* out = outAudioOutputs[c];
        for (int k = 0; k < inNumFrames; ++k) {
            const float sum = ((0.0f + v0[k]) + v1[k]) + v2[k];
            out[k] = sum * gains.wet[k] + dry[k] * gains.dry[k];
        }
    }
}

} // namespace ondrel
