// What the reliability tests share: every model and processor method as data, the
// ranges a host may pass, and a model running in a host's feedback loop.
#pragma once

#include "ondrel/host/DelayLine.h"
#include "ondrel/host/OndrelHost.h"
#include "support/EngineHarness.h"

#include <cstdint>

namespace testing_support {

struct ModelMethods {
    const char* name;
    ControlMethod control;
    AudioMethod audio;
};
inline constexpr int kNumModels = 6;
extern const ModelMethods kEveryModel[kNumModels];

enum class Processor { Chorus, PitchShift, Detune, Flanger };
inline constexpr int kNumProcessors = 4;
extern const Processor kEveryProcessor[kNumProcessors];
const char* processorName(Processor inProcessor);

// The arguments of one processor call besides the buffers; each processor reads its own.
struct ProcessorParams {
    bool enabled = true;
    int preset = 0;          // chorus, 0 .. 5
    float semitones = 7.0f;  // pitch shift
    float cents = 15.0f;     // detune
    float rate = 0.5f;       // flanger, Hz
    float depth = 0.5f;      // flanger, 0 .. 1
    float feedback = 0.5f;   // flanger, 0 .. 1
    float mix = 0.5f;        // every processor, 0 .. 1
};

void callProcessor(IOndrelEngine& ioEngine, Processor inProcessor, const float* const* inAudioInputs,
                   float* const* outAudioOutputs, int inNumChannels, int inNumFrames, int64_t inPosition,
                   int inInstance, const ProcessorParams& inParams);

// The ranges a host may pass: the host library's own.
inline constexpr float kMinDelayMs = ondrel::host::kMinDelayMs;
inline constexpr float kMaxDelayMs = ondrel::host::kMaxDelayMs;
inline constexpr float kMinSemitones = ondrel::host::kMinPitchSemitones;
inline constexpr float kMaxSemitones = ondrel::host::kMaxPitchSemitones;
inline constexpr float kMaxCents = ondrel::host::kMaxDetuneCents; // either sign
inline constexpr float kMinFlangerRate = ondrel::host::kMinFlangerRateHz;
inline constexpr float kMaxFlangerRate = ondrel::host::kMaxFlangerRateHz;
// The largest flanger depth whose sweep, (3.5 depth + 0.5) / rate ms, still fits the
// flanger's 4096-frame ring after its 32-frame block offset at this rate (may be negative:
// then no depth fits, and a faster rate is needed).
float maxFlangerDepth(float inRate, int inSampleRate);

// Fixed noise seeds in every Echorec and Tape record, for runs that must repeat exactly.
// Apply after every setSampleRate or reset.
void fixNoiseSeeds(ondrel::EngineState& ioState);

// A delay model in a host's feedback loop, as the reference host runs it: per block the
// control call, one delay line per channel read at position + modulation, the audio call,
// and its output written into the lines. Allocates only when constructed.
class ModelLoop {
public:
    ModelLoop(IOndrelEngine& ioEngine, const ModelMethods& inModel, int inSampleRate, int inNumChannels,
              int inStateIndex, double inMaxDelayMs);

    // One block of inNumFrames (0 .. 32) frames. inTimesMs, inFeedback and inDrive hold one
    // value per channel, held over the block. out receives what the model writes into the lines.
    void block(const float* const* in, float* const* out, int inNumFrames, const float* inTimesMs,
               const float* inFeedback, const float* inDrive, bool inResetSmoothing);

    // The control call's results of the last block, per channel.
    const double* positions(int inChannel) const { return mPositions[inChannel]; }
    const double* modulations(int inChannel) const { return mModulations[inChannel]; }
    int numChannels() const { return mNumChannels; }

private:
    IOndrelEngine& mEngine;
    ModelMethods mModel;
    int mNumChannels;
    int mStateIndex;
    ondrel::host::DelayLine mLines[2];
    double mPositions[2][32] = {};
    double mModulations[2][32] = {};
};

} // namespace testing_support
