#include "processors/Detune.h"

#include "dsp/BlockOverlap.h"
#include "dsp/ChannelPair.h"
#include "dsp/FourLanes.h"
#include "dsp/SmoothedGain.h"

#include <algorithm>
#include <cstdint>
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
// Per channel the sum of its voices (channel c's voice v in voiceOut[c x 3 + v]) from 0 in
// voice order, mixed as applyMix mixes, in one loop.
void mixVoiceSums(const float (*inVoiceOut)[kMaxBlockFrames], const MixGainBlock& inGains,
                  const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumChannels, int inNumFrames)
{
    static_assert(kDetuneVoices == 3, "three voices per channel");
    for (int c = 0; c < inNumChannels; ++c) {
        const float* v0 = inVoiceOut[c * kDetuneVoices];
        const float* v1 = inVoiceOut[c * kDetuneVoices + 1];
        const float* v2 = inVoiceOut[c * kDetuneVoices + 2];
        const float* dry = inAudioInputs[c];
        float* out = outAudioOutputs[c];
        for (int k = 0; k < inNumFrames; ++k) {
            const float sum = ((0.0f + v0[k]) + v1[k]) + v2[k];
            out[k] = sum * inGains.wet[k] + dry[k] * inGains.dry[k];
        }
    }
}

// The stereo mix reads both channels' inputs of two frames before it writes their outputs:
// the same bits as the channel-by-channel loop where each output is its own input or shares
// no memory with the inputs and the other output.
bool mixesByFramePairs(const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumFrames)
{
    for (int c = 0; c < 2; ++c) {
        const float* out = outAudioOutputs[c];
        if (out != inAudioInputs[c] && dsp::blocksOverlap(out, inAudioInputs[c], inNumFrames))
            return false;
        if (dsp::blocksOverlap(out, inAudioInputs[1 - c], inNumFrames))
            return false;
    }
    return !dsp::blocksOverlap(outAudioOutputs[0], outAudioOutputs[1], inNumFrames);
}

// Two channels' voices as the shifter's pairs of lanes: lane 2v + c is channel c's voice v,
// so that a row of the pass holds voice v of both channels in two frames, [c0 k, c1 k,
// c0 k + 1, c1 k + 1], and the voice sum is three vector adds. Each lane's outputs are
// its own: the order of lanes changes no bit.
void runStereoVoices(const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumFrames,
                     const float (*inDelayed)[kMaxBlockFrames], const DetuneMotions& inMotions, MixGlide& ioMixGlide,
                     DetuneState& ioState)
{
    constexpr int numVoices = 2 * kDetuneVoices;
    MixGainBlock gains;
    float voiceOut[numVoices][kMaxBlockFrames];
    ShifterLane lanes[numVoices];
    for (int v = 0; v < kDetuneVoices; ++v)
        for (int c = 0; c < 2; ++c) {
            const int voice = c * kDetuneVoices + v;
            lanes[2 * v + c] = shifterLane(ioState.voices[voice], inDelayed[c], voiceOut[voice], inMotions.voices[voice]);
        }
    ShifterPairRows rows;
    const bool inRows = processShifterLanesToRows(lanes, numVoices, inNumFrames, kDetuneRingLength, kSpanGlide,
                                                  &ioMixGlide, &gains, rows);
    const float* dry0 = inAudioInputs[0];
    const float* dry1 = inAudioInputs[1];
    float* out0 = outAudioOutputs[0];
    float* out1 = outAudioOutputs[1];
    if (!inRows) {
        mixVoiceSums(voiceOut, gains, inAudioInputs, outAudioOutputs, 2, inNumFrames);
        return;
    }
    // Per row the sum from 0 in voice order and the mix of applyMix, lane by lane: gains and
    // inputs spread to the row's order, the outputs gathered back per channel.
    static_assert(kDetuneVoices == 3, "three voices per channel");
    const dsp::FourFloats zero = dsp::splatFloats(0.0f);
    int k = 0;
    // Four frames, two rows, per step: gains and inputs in four-frame loads, spread to the
    // rows' order; the outputs gathered back into four frames per channel.
    for (; k + 3 < inNumFrames; k += 4) {
        const float* r = rows.values[k / 2];
        const dsp::FourFloats sumA = ((zero + dsp::loadFour(r)) + dsp::loadFour(r + 4)) + dsp::loadFour(r + 8);
        const dsp::FourFloats sumB = ((zero + dsp::loadFour(r + kShifterRowColumns)) +
                                      dsp::loadFour(r + kShifterRowColumns + 4)) +
                                     dsp::loadFour(r + kShifterRowColumns + 8);
        const dsp::FourFloats wet = dsp::loadFourUnaligned(gains.wet + k);
        const dsp::FourFloats dry = dsp::loadFourUnaligned(gains.dry + k);
        const dsp::FourFloats in0 = dsp::loadFourUnaligned(dry0 + k);
        const dsp::FourFloats in1 = dsp::loadFourUnaligned(dry1 + k);
        const dsp::FourFloats wetB = dsp::upperHalves(wet, wet);
        const dsp::FourFloats dryB = dsp::upperHalves(dry, dry);
        const dsp::FourFloats mixedA =
            sumA * dsp::interleaveLower(wet, wet) + dsp::interleaveLower(in0, in1) * dsp::interleaveLower(dry, dry);
        const dsp::FourFloats mixedB =
            sumB * dsp::interleaveLower(wetB, wetB) +
            dsp::interleaveLower(dsp::upperHalves(in0, in0), dsp::upperHalves(in1, in1)) *
                dsp::interleaveLower(dryB, dryB);
        const dsp::FourFloats a = dsp::interleaveLower(mixedA, dsp::upperThenLower(mixedA, mixedA));
        const dsp::FourFloats b = dsp::interleaveLower(mixedB, dsp::upperThenLower(mixedB, mixedB));
        dsp::storeFourUnaligned(dsp::lowerHalves(a, b), out0 + k);
        dsp::storeFourUnaligned(dsp::upperHalves(a, b), out1 + k);
    }
    for (int row = k / 2; k + 1 < inNumFrames; k += 2, ++row) {
        const float* r = rows.values[row];
        const dsp::FourFloats sum = ((zero + dsp::loadFour(r)) + dsp::loadFour(r + 4)) + dsp::loadFour(r + 8);
        const dsp::FourFloats wet = dsp::loadLowerHalf(gains.wet + k);
        const dsp::FourFloats dry = dsp::loadLowerHalf(gains.dry + k);
        const dsp::FourFloats input = dsp::interleaveLower(dsp::loadLowerHalf(dry0 + k), dsp::loadLowerHalf(dry1 + k));
        const dsp::FourFloats mixed = sum * dsp::interleaveLower(wet, wet) + input * dsp::interleaveLower(dry, dry);
        const dsp::FourFloats perChannel = dsp::interleaveLower(mixed, dsp::upperThenLower(mixed, mixed));
        dsp::storeAdjacent(dsp::lowPair(perChannel), out0 + k);
        dsp::storeAdjacent(dsp::highPair(perChannel), out1 + k);
    }
    if (k < inNumFrames) {
        const float* r = rows.values[k / 2];
        const float sum0 = ((0.0f + r[0]) + r[4]) + r[8];
        const float sum1 = ((0.0f + r[1]) + r[5]) + r[9];
        out0[k] = sum0 * gains.wet[k] + dry0[k] * gains.dry[k];
        out1[k] = sum1 * gains.wet[k] + dry1[k] * gains.dry[k];
    }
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

    MixGlide mixGlide = startMixGlide(ioState.dryGain, ioState.wetGain, targets, ioState.coefficient10ms);

    // All voices of both channels run side by side; each channel then sums its three.
    const DetuneMotions& motions = detuneMotions(inDetuneCents, ioState);
    if (inNumChannels == 2 && mixesByFramePairs(inAudioInputs, outAudioOutputs, inNumFrames)) {
        runStereoVoices(inAudioInputs, outAudioOutputs, inNumFrames, delayed, motions, mixGlide, ioState);
        finishMixGlide(ioState.dryGain, ioState.wetGain, mixGlide);
        return;
    }
    MixGainBlock gains;
    float voiceOut[kMaxChannels * kDetuneVoices][kMaxBlockFrames];
    ShifterLane lanes[kMaxChannels * kDetuneVoices];
    const int numVoices = inNumChannels * kDetuneVoices;
    for (int voice = 0; voice < numVoices; ++voice)
        lanes[voice] = shifterLane(ioState.voices[voice], delayed[voice / kDetuneVoices], voiceOut[voice],
                                   motions.voices[voice]);
    processShifterLanes(lanes, numVoices, inNumFrames, kDetuneRingLength, kSpanGlide, &mixGlide, &gains);
    finishMixGlide(ioState.dryGain, ioState.wetGain, mixGlide);

    mixVoiceSums(voiceOut, gains, inAudioInputs, outAudioOutputs, inNumChannels, inNumFrames);
}

} // namespace ondrel
