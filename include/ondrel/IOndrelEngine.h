// The Ondrel engine's public interface: the only header a host compiles against.
//
// A host creates one engine with createOndrelEngine(), calls setSampleRate(), then drives
// it block by block (at most 32 frames, one or two channels) and finally hands it back
// to deleteOndrelEngine(). The slot order of the virtual methods is the binary contract
// with hosts and never changes.
//
// Every processing method runs with flush-to-zero and denormals-are-zero, whatever the
// calling thread's floating-point mode, and returns with that mode as it found it.
#ifndef ONDREL_IONDRELENGINE_H
#define ONDREL_IONDRELENGINE_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(ONDREL_BUILDING_LIBRARY)
#    define ONDREL_API __declspec(dllexport)
#  else
#    define ONDREL_API __declspec(dllimport)
#  endif
#else
#  define ONDREL_API __attribute__((visibility("default")))
#endif

class IOndrelEngine {
public:
    virtual ~IOndrelEngine() = default;

    // "1.0.1"; static text, not owned by the caller.
    virtual const char* getVersion() = 0;
    // Clears all signal memory. Designed filters of some models return to pass-through:
    // follow with setSampleRate() to make every model fully usable again.
    virtual void reset() = 0;
    // Forgets the last sample position of the chorus and flanger instances; their next
    // block locks its sweep to the position it passes.
    virtual void invalidatePositions() = 0;
    // 1 to 192000 Hz. Resets and prepares the engine; a rejected rate is reported.
    virtual void setSampleRate(int inSampleRate) = 0;
    // Accepted and ignored: every sound parameter travels with the processing calls.
    virtual void setParameter(int inIndex, float inValue) = 0;

    // Control methods: delay times (ms) in; smoothed delay positions and a delay
    // modulation (both in samples) out. inUnused may be null.
    // Audio methods: the signal to write into the host's delay line.
    // inNumChannels 1 or 2, inNumFrames 0 to 32, inStateIndex (colour state) 0 to 2.
    virtual void processCleanControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                                     double* const* outDelayModulations, const void* inUnused,
                                     bool inResetSmoothing, int inNumChannels, int inNumFrames,
                                     int inStateIndex) = 0;
    virtual void processCleanAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                                   const float* inFeedbackLevels, const float* inDriveLevels,
                                   float* const* outAudioOutputs, int inNumChannels, int inNumFrames,
                                   int inStateIndex) = 0;
    virtual void processDigitalControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                                       double* const* outDelayModulations, const void* inUnused,
                                       bool inResetSmoothing, int inNumChannels, int inNumFrames,
                                       int inStateIndex) = 0;
    virtual void processDigitalAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                                     const float* inFeedbackLevels, const float* inDriveLevels,
                                     float* const* outAudioOutputs, int inNumChannels, int inNumFrames,
                                     int inStateIndex) = 0;
    virtual void processEchorecControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                                       double* const* outDelayModulations, const void* inUnused,
                                       bool inResetSmoothing, int inNumChannels, int inNumFrames,
                                       int inStateIndex) = 0;
    virtual void processEchorecAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                                     const float* inFeedbackLevels, const float* inDriveLevels,
                                     float* const* outAudioOutputs, int inNumChannels, int inNumFrames,
                                     int inStateIndex) = 0;
    virtual void processBbdControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                                   double* const* outDelayModulations, const void* inUnused,
                                   bool inResetSmoothing, int inNumChannels, int inNumFrames,
                                   int inStateIndex) = 0;
    virtual void processBbdAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                                 const float* inFeedbackLevels, const float* inDriveLevels,
                                 float* const* outAudioOutputs, int inNumChannels, int inNumFrames,
                                 int inStateIndex) = 0;
    virtual void processLofiControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                                    double* const* outDelayModulations, const void* inUnused,
                                    bool inResetSmoothing, int inNumChannels, int inNumFrames,
                                    int inStateIndex) = 0;
    virtual void processLofiAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                                  const float* inFeedbackLevels, const float* inDriveLevels,
                                  float* const* outAudioOutputs, int inNumChannels, int inNumFrames,
                                  int inStateIndex) = 0;
    virtual void processTapeControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                                    double* const* outDelayModulations, const void* inUnused,
                                    bool inResetSmoothing, int inNumChannels, int inNumFrames,
                                    int inStateIndex) = 0;
    virtual void processTapeAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                                  const float* inFeedbackLevels, const float* inDriveLevels,
                                  float* const* outAudioOutputs, int inNumChannels, int inNumFrames,
                                  int inStateIndex) = 0;

    // Auxiliary processors, two independent instances each (inInstance 0 or 1).
    // inPosition is the host's running sample position (read by chorus and flanger).
    virtual void processChorus(const float* const* inAudioInputs, float* const* outAudioOutputs,
                               int inNumChannels, int inNumFrames, int64_t inPosition, int inInstance,
                               bool inEnabled, int inPreset, float inMix) = 0;
    virtual void processPitchShift(const float* const* inAudioInputs, float* const* outAudioOutputs,
                                   int inNumChannels, int inNumFrames, int64_t inPosition, int inInstance,
                                   bool inEnabled, float inSemitones, float inMix) = 0;
    virtual void processDetune(const float* const* inAudioInputs, float* const* outAudioOutputs,
                               int inNumChannels, int inNumFrames, int64_t inPosition, int inInstance,
                               bool inEnabled, float inDetuneCents, float inMix) = 0;
    virtual void processFlanger(const float* const* inAudioInputs, float* const* outAudioOutputs,
                                int inNumChannels, int inNumFrames, int64_t inPosition, int inInstance,
                                bool inEnabled, float inRate, float inDepth, float inFeedback,
                                float inMix) = 0;
};

extern "C" ONDREL_API IOndrelEngine* createOndrelEngine();
extern "C" ONDREL_API void deleteOndrelEngine(IOndrelEngine* inEngine);

#endif // ONDREL_IONDRELENGINE_H
