/*
 * Gives the tests one uniform way to drive each delay model and processor. Tables of member
 * pointers and enum values let a test loop over them or pick one by index, and a dispatcher turns
 * a shared parameter struct into the matching engine call. The loop class plays the host: it owns
 * the delay lines, feeds the positions from a model's control call into the reads, and writes the
 * audio call's output back. Fixed noise seeds and a depth limit help keep runs repeatable and
 * within range.
 */
#include "reliability/ReliabilitySupport.h"

#include <algorithm>
#include <cmath>

namespace testing_support {

// The order is part of the contract: the bad-sample cases pick a model by its index here, 0 for
// Clean up to 5 for Tape, so reordering would silently test the wrong model.
const ModelMethods kEveryModel[kNumModels] = {
    {"Clean", &IOndrelEngine::processCleanControl, &IOndrelEngine::processCleanAudio},
    {"Digital", &IOndrelEngine::processDigitalControl, &IOndrelEngine::processDigitalAudio},
    {"Echorec", &IOndrelEngine::processEchorecControl, &IOndrelEngine::processEchorecAudio},
    {"Bbd", &IOndrelEngine::processBbdControl, &IOndrelEngine::processBbdAudio},
    {"Lofi", &IOndrelEngine::processLofiControl, &IOndrelEngine::processLofiAudio},
    {"Tape", &IOndrelEngine::processTapeControl, &IOndrelEngine::processTapeAudio},
};

// Also picked by index in the bad-sample cases, 0 for Chorus to 3 for Flanger.
const Processor kEveryProcessor[kNumProcessors] = {Processor::Chorus, Processor::PitchShift, Processor::Detune,
                                                   Processor::Flanger};

const char* processorName(Processor inProcessor)
{
    switch (inProcessor) {
    case Processor::Chorus:
        return "Chorus";
    case Processor::PitchShift:
        return "PitchShift";
    case Processor::Detune:
        return "Detune";
    case Processor::Flanger:
        return "Flanger";
    }
    return "?";
}

// Each case reads only its own fields of p besides enabled and mix, so setting cents, say, has no
// effect on a Chorus call.
void callProcessor(IOndrelEngine& ioEngine, Processor inProcessor, const float* const* inAudioInputs,
                   float* const* outAudioOutputs, int inNumChannels, int inNumFrames, int64_t inPosition,
                   int inInstance, const ProcessorParams& p)
{
    switch (inProcessor) {
    case Processor::Chorus:
        ioEngine.processChorus(inAudioInputs, outAudioOutputs, inNumChannels, inNumFrames, inPosition, inInstance,
                               p.enabled, p.preset, p.mix);
        break;
    case Processor::PitchShift:
        ioEngine.processPitchShift(inAudioInputs, outAudioOutputs, inNumChannels, inNumFrames, inPosition, inInstance,
                                   p.enabled, p.semitones, p.mix);
        break;
    case Processor::Detune:
        ioEngine.processDetune(inAudioInputs, outAudioOutputs, inNumChannels, inNumFrames, inPosition, inInstance,
                               p.enabled, p.cents, p.mix);
        break;
    case Processor::Flanger:
        ioEngine.processFlanger(inAudioInputs, outAudioOutputs, inNumChannels, inNumFrames, inPosition, inInstance,
                                p.enabled, p.rate, p.depth, p.feedback, p.mix);
        break;
    }
}

float maxFlangerDepth(float inRate, int inSampleRate)
{
    constexpr double kRingFrames = 4096.0;
    constexpr double kBlockOffset = 32.0;
    // Sweep + offset + one interpolation point < ring, with a frame to spare.
    const double sweepMs = (kRingFrames - kBlockOffset - 2.0) * 1000.0 / inSampleRate;
    // Solves (3.5 x depth + 0.5) / rate = sweepMs for depth. At 48000 Hz sweepMs is 4062 x 1000 /
    // 48000 = 84.625, so a rate of 0.5 gives (42.3125 - 0.5) / 3.5, about 11.95. Nothing clamps
    // the result: it turns negative once sweepMs x rate falls below 0.5.
    return static_cast<float>((sweepMs * inRate - 0.5) / 3.5);
}

// Every record of a kind gets the same seeds, so the state index a test uses does not change its
// starting noise.
void fixNoiseSeeds(ondrel::EngineState& ioState)
{
    for (auto& record : ioState.echorec) {
        record.audioNoiseState = 0x1234567u;
        record.controlNoiseState = 0x89ABCDEu;
    }
    for (auto& record : ioState.tape) {
        record.gainNoiseState = 0x2545F491u;
        record.wowNoiseState = 0x9E3779B9u;
    }
}

ModelLoop::ModelLoop(IOndrelEngine& ioEngine, const ModelMethods& inModel, int inSampleRate, int inNumChannels,
                     int inStateIndex, double inMaxDelayMs)
    : mEngine(ioEngine), mModel(inModel), mNumChannels(inNumChannels), mStateIndex(inStateIndex)
{
    // Room for the models' delay modulation (a few ms) on top of the longest delay.
    const double frames = (inMaxDelayMs + 50.0) * 0.001 * inSampleRate + 64.0;
    // Every line is prepared, whatever the channel count. A 1000 ms maximum at 48000 Hz asks for
    // 1050 x 48 + 64 = 50464 frames.
    for (auto& line : mLines)
        ondrel::host::prepareDelayLine(line, static_cast<size_t>(frames));
}

// Takes at most 2 channels and 32 frames, the size of the local arrays. inTimesMs holds one time
// per channel, constant over the block.
void ModelLoop::block(const float* const* in, float* const* out, int inNumFrames, const float* inTimesMs,
                      const float* inFeedback, const float* inDrive, bool inResetSmoothing)
{
    float times[2][32];
    float returned[2][32];
    const float* timePtr[2] = {times[0], times[1]};
    double* positionPtr[2] = {mPositions[0], mPositions[1]};
    double* modulationPtr[2] = {mModulations[0], mModulations[1]};
    const float* returnPtr[2] = {returned[0], returned[1]};
    for (int c = 0; c < mNumChannels; ++c)
        std::fill(times[c], times[c] + 32, inTimesMs[c]);
    (mEngine.*mModel.control)(timePtr, positionPtr, modulationPtr, nullptr, inResetSmoothing, mNumChannels,
                              inNumFrames, mStateIndex);
    // Reads come before this block's write, so the return holds only output from earlier blocks.
    for (int c = 0; c < mNumChannels; ++c)
        ondrel::host::readDelayLineBlock(mLines[c], mPositions[c], mModulations[c], returned[c], inNumFrames);
    (mEngine.*mModel.audio)(in, returnPtr, inFeedback, inDrive, out, mNumChannels, inNumFrames, mStateIndex);
    // The line stores the model's output, not the dry input, so each repeat passes through the
    // audio call again.
    for (int c = 0; c < mNumChannels; ++c)
        ondrel::host::writeDelayLine(mLines[c], out[c], inNumFrames);
}

} // namespace testing_support
