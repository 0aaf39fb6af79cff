/*
 * Shifts each channel's pitch by reading its ring at a moving delay, then crossfades the result
 * with the dry input. Reset must precede preparation, because it zeroes the rate and glide
 * coefficient that preparation writes. A block either bypasses or runs its channels as lanes of
 * one shifter call, which also steps the mix gains.
 */
#include "processors/PitchShift.h"

#include "dsp/SmoothedGain.h"

#include <cstring>

namespace ondrel {

namespace {
constexpr float kWindowSeconds = 0.040000003f; // the swept window B = fs x 40 ms

// The motion for inSemitones at the prepared rate, from the record when the last block
// asked for the same (the same bits: the same results).
const ShifterMotion& pitchShiftMotion(float inSemitones, PitchShiftState& ioState)
{
    PitchShiftMotion& m = ioState.motion;
    const uint32_t shift = bitsOf(inSemitones);
    const uint32_t rate = bitsOf(ioState.sampleRate);
    // The rate is part of the key, so a new preparation need not clear the record.
    if (m.valid && m.shiftBits == shift && m.rateBits == rate)
        return m.motion;
    // At 48000 Hz the window is 1920 samples; +12 semitones give span 1920 and phase step -1/1920,
    // so the delay shrinks one sample per frame and the taps read at double speed.
    m.motion = shifterMotion(inSemitones, ioState.sampleRate * kWindowSeconds);
    m.valid = true;
    m.shiftBits = shift;
    m.rateBits = rate;
    return m.motion;
}
} // namespace

void resetPitchShift(PitchShiftState& ioState)
{
    for (auto& shifter : ioState.shifters)
        resetShifter(shifter);
    ioState.sampleRate = 0.0f;
    ioState.coefficient10ms = 0.0f;
    resetMixGains(ioState.dryGain, ioState.wetGain);
    std::memset(&ioState.motion, 0, sizeof(ioState.motion));
}

void preparePitchShift(PitchShiftState& ioState, float inSampleRate)
{
    ioState.sampleRate = inSampleRate;
    ioState.coefficient10ms = onePoleCoefficientFloat(inSampleRate, kTimeConstant10ms);
}

void processPitchShift(const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumChannels,
                       int inNumFrames, int64_t, bool inEnabled, float inSemitones, float inMix,
                       PitchShiftState& ioState)
{
    const MixTargets targets = mixTargets(inEnabled ? inMix : 0.0f);
    if (mixAllowsBypass(inEnabled, ioState.wetGain, targets)) {
        // Keeps recent input in the rings for when shifting resumes; phases and spans stay put.
        for (int c = 0; c < inNumChannels; ++c)
            feedShifter(inAudioInputs[c], inNumFrames, ioState.shifters[c]);
        copyChannels(inAudioInputs, outAudioOutputs, inNumChannels, inNumFrames);
        settleMixGains(ioState.dryGain, ioState.wetGain, targets);
        return;
    }

    MixGainBlock gains;
    MixGlide mixGlide = startMixGlide(ioState.dryGain, ioState.wetGain, targets, ioState.coefficient10ms);

    const ShifterMotion motion = pitchShiftMotion(inSemitones, ioState);
    // Separate from the output, since applyMix still needs the dry input. Holds at most
    // kMaxBlockFrames frames per channel.
    float wet[kMaxChannels][kMaxBlockFrames];
    ShifterLane lanes[kMaxChannels];
    for (int c = 0; c < inNumChannels; ++c)
        lanes[c] = shifterLane(ioState.shifters[c], inAudioInputs[c], wet[c], motion);
    processShifterLanes(lanes, inNumChannels, inNumFrames, kPitchShiftRingLength, ioState.coefficient10ms, &mixGlide,
                        &gains);
    finishMixGlide(ioState.dryGain, ioState.wetGain, mixGlide);
    for (int c = 0; c < inNumChannels; ++c)
        applyMix(wet[c], inAudioInputs[c], gains, outAudioOutputs[c], inNumFrames);
}

} // namespace ondrel
