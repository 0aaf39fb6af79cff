#include "processors/PitchShift.h"

#include "dsp/SmoothedGain.h"

namespace ondrel {

namespace {
constexpr float kWindowSeconds = 0.040000003f; // the swept window B = fs x 40 ms
} // namespace

void resetPitchShift(PitchShiftState& ioState)
{
    for (auto& shifter : ioState.shifters)
        resetShifter(shifter);
    ioState.sampleRate = 0.0f;
    ioState.coefficient10ms = 0.0f;
    resetMixGains(ioState.dryGain, ioState.wetGain);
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
        for (int c = 0; c < inNumChannels; ++c)
            feedShifter(inAudioInputs[c], inNumFrames, ioState.shifters[c]);
        copyChannels(inAudioInputs, outAudioOutputs, inNumChannels, inNumFrames);
        settleMixGains(ioState.dryGain, ioState.wetGain, targets);
        return;
    }

    MixGainBlock gains;
    MixGlide mixGlide = startMixGlide(ioState.dryGain, ioState.wetGain, targets, ioState.coefficient10ms);

    const ShifterMotion motion = shifterMotion(inSemitones, ioState.sampleRate * kWindowSeconds);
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
