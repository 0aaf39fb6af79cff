// The engine behind the public interface: validates every call, reports failures and
// forwards to the kernel of the selected model and colour state (or processor instance).
#pragma once

#include "core/NoiseSeed.h"
#include "ondrel/IOndrelEngine.h"

namespace ondrel {

// A forward declaration is enough because only a pointer is held here, which keeps the kernels'
// record types out of this header.
struct EngineState;

// Keeps one state block for its lifetime and picks a record from it on each processing call:
// inStateIndex 0..2 selects a copy of a delay model, inInstance 0..1 an auxiliary processor. A
// refused call returns before its kernel runs, so the output buffers keep whatever they held.
class OndrelEngine final : public IOndrelEngine {
public:
    // Takes ownership of inState, which may be null (a failed allocation): every method
    // then reports or does nothing, as documented per method.
    explicit OndrelEngine(EngineState* inState) noexcept : mState(inState) {}
    ~OndrelEngine() override;
    // Two engines with the same mState would free it twice, so copying is ruled out.
    OndrelEngine(const OndrelEngine&) = delete;
    OndrelEngine& operator=(const OndrelEngine&) = delete;

    // The factory's work: allocates the engine and its state block, reads the noise seed
    // (ONDREL_NOISE_SEED), selects the vector code path once per process, sets
    // flush-to-zero on this thread and resets.
    static IOndrelEngine* create();

    const char* getVersion() override;
    // Runs the reset pass alone, without the preparation for a sample rate. A missing state block
    // is reported.
    void reset() override;
    // Covers both instances of the chorus and the flanger and leaves the other records as they
    // are. A missing state block is passed over in silence.
    void invalidatePositions() override;
    // Accepts 1..192000 Hz; any other rate is reported and changes nothing. An accepted rate runs
    // the full reset and then the preparation, in that order. The rate is checked before the state
    // block, so a bad rate is reported even when the block is missing.
    void setSampleRate(int inSampleRate) override;
    // Ignores both arguments.
    void setParameter(int inIndex, float inValue) override;

    // Checks the state block, inStateIndex, the channel count and the frame count in that order;
    // the first failure is reported and ends the call. Up to two channels and 0..32 frames pass,
    // and a negative channel count runs as zero channels. The other models' control methods follow
    // the same contract.
    void processCleanControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                             double* const* outDelayModulations, const void* inUnused, bool inResetSmoothing,
                             int inNumChannels, int inNumFrames, int inStateIndex) override;
    // Works on the same record as the control method given the same inStateIndex. Only the two
    // arrays of channel pointers are compared for coincidence, not the buffers they point to.
    void processCleanAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                           const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                           int inNumChannels, int inNumFrames, int inStateIndex) override;
    // Index 1 here means digital[1], which is separate from clean[1]: each model has its own three
    // records.
    void processDigitalControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                               double* const* outDelayModulations, const void* inUnused, bool inResetSmoothing,
                               int inNumChannels, int inNumFrames, int inStateIndex) override;
    void processDigitalAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                             const float* inFeedbackLevels, const float* inDriveLevels,
                             float* const* outAudioOutputs, int inNumChannels, int inNumFrames,
                             int inStateIndex) override;
    void processEchorecControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                               double* const* outDelayModulations, const void* inUnused, bool inResetSmoothing,
                               int inNumChannels, int inNumFrames, int inStateIndex) override;
    void processEchorecAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                             const float* inFeedbackLevels, const float* inDriveLevels,
                             float* const* outAudioOutputs, int inNumChannels, int inNumFrames,
                             int inStateIndex) override;
    void processBbdControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                           double* const* outDelayModulations, const void* inUnused, bool inResetSmoothing,
                           int inNumChannels, int inNumFrames, int inStateIndex) override;
    void processBbdAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                         const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                         int inNumChannels, int inNumFrames, int inStateIndex) override;
    void processLofiControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                            double* const* outDelayModulations, const void* inUnused, bool inResetSmoothing,
                            int inNumChannels, int inNumFrames, int inStateIndex) override;
    void processLofiAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                          const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                          int inNumChannels, int inNumFrames, int inStateIndex) override;
    void processTapeControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                            double* const* outDelayModulations, const void* inUnused, bool inResetSmoothing,
                            int inNumChannels, int inNumFrames, int inStateIndex) override;
    void processTapeAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                          const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                          int inNumChannels, int inNumFrames, int inStateIndex) override;

    // Auxiliary calls differ from model calls in two ways: a missing state block ends them in
    // silence, and coinciding input and output arrays are not reported. inEnabled false does not
    // skip the kernel, which receives the flag and decides what to do with it.
    void processChorus(const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumChannels,
                       int inNumFrames, int64_t inPosition, int inInstance, bool inEnabled, int inPreset,
                       float inMix) override;
    void processPitchShift(const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumChannels,
                           int inNumFrames, int64_t inPosition, int inInstance, bool inEnabled, float inSemitones,
                           float inMix) override;
    void processDetune(const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumChannels,
                       int inNumFrames, int64_t inPosition, int inInstance, bool inEnabled, float inDetuneCents,
                       float inMix) override;
    void processFlanger(const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumChannels,
                        int inNumFrames, int64_t inPosition, int inInstance, bool inEnabled, float inRate,
                        float inDepth, float inFeedback, float inMix) override;

    // For tests: the state block (null when its allocation failed).
    EngineState* state() const { return mState; }

private:
    // Owned. create() fills it in after construction and before the first reset; it stays null if
    // that allocation failed, so methods test it before use.
    EngineState* mState;
    // One object serves reset() and setSampleRate() alike and is passed by reference. create() has
    // to set it before its first reset, which already draws seeds for the echorec and tape
    // records.
    core::NoiseSeedSource mNoiseSeeds; // where every reset seeds the noise generators from
};

} // namespace ondrel
