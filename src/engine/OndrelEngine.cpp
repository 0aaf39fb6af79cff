#include "engine/OndrelEngine.h"

#include "core/ColdPath.h"
#include "core/ErrorReporter.h"
#include "core/FloatingPointMode.h"
#include "core/ReportLines.h"
#include "dsp/BlockLimits.h"
#include "engine/EngineState.h"
#include "engine/PrepareEngineState.h"

#include <memory>

namespace ondrel {

namespace {

// Reporting lives out of line, so that a valid call costs only the comparisons. The
// line numbers (fixed, from core/ReportLines.h) are template arguments because each call
// site's scrambling key is made from its line at compile time.

template <int kLine>
ONDREL_COLD void reportMissingState()
{
    ONDREL_REPORT(core::kAssertMessageBox, "mState != nullptr", kLine, "");
}

template <int kLine>
ONDREL_COLD void reportBadStateIndex(const char* inMessage)
{
    ONDREL_REPORT(core::kAssertMessageBox, "inStateIndex >= 0 && inStateIndex < kNumColorStates", kLine, inMessage);
}

template <int kLine>
ONDREL_COLD void reportBadInstance(const char* inMessage, int inInstance)
{
    ONDREL_REPORT(core::kAssertMessageBox, "inInstance >= 0 && inInstance < kNumAuxInstances", kLine,
                  inMessage << inInstance);
}

template <int kLine>
ONDREL_COLD void reportChannelCount(int inNumChannels)
{
    ONDREL_REPORT(core::kAssertMessageBox, "inNumChannels <= 2", kLine,
                  "Unsupported channel count: " << inNumChannels);
}

template <int kLine>
ONDREL_COLD void reportFrameCount(int inNumFrames)
{
    ONDREL_REPORT(core::kAssertMessageBox, "inNumFrames >= 0 && inNumFrames <= kMaxBlockFrames", kLine,
                  "Unsupported frame count: " << inNumFrames);
}

template <int kLine>
ONDREL_COLD void reportSameArrays()
{
    ONDREL_REPORT(core::kAssertMessageBox, "outAudioOutputs != inAudioInputs", kLine, "");
}

// More than two channels would overrun the two-channel records, more than 32 frames the
// kernels' stack scratch: both are refused before any kernel runs.
template <int kChannelLine>
inline bool acceptBlockShape(int inNumChannels, int inNumFrames)
{
    if (inNumChannels > kMaxChannels) {
        reportChannelCount<kChannelLine>(inNumChannels);
        return false;
    }
    if (static_cast<unsigned>(inNumFrames) > static_cast<unsigned>(kMaxBlockFrames)) {
        reportFrameCount<kChannelLine + 1>(inNumFrames);
        return false;
    }
    return true;
}

// The checks every model method makes, in order. kFirstLine is the method's first line
// number; the state-index check carries the next one. Returns whether the kernel may run.
template <int kFirstLine, int kChannelLine>
inline bool acceptModelCall(const EngineState* inState, int inStateIndex, int inNumChannels, int inNumFrames,
                            const char* inIndexMessage)
{
    if (inState == nullptr) {
        reportMissingState<kFirstLine>();
        return false;
    }
    if (static_cast<unsigned>(inStateIndex) >= static_cast<unsigned>(kNumColorStates)) {
        reportBadStateIndex<kFirstLine + 1>(inIndexMessage);
        return false;
    }
    return acceptBlockShape<kChannelLine>(inNumChannels, inNumFrames);
}

// Auxiliary methods: without a state block there is nothing to touch and nothing to say;
// an instance outside 0..1 would reach memory outside the two instances.
template <int kInstanceLine>
inline bool acceptAuxCall(const EngineState* inState, int inInstance, int inNumChannels, int inNumFrames,
                          const char* inInstanceMessage)
{
    if (inState == nullptr)
        return false;
    if (static_cast<unsigned>(inInstance) >= static_cast<unsigned>(kNumAuxInstances)) {
        reportBadInstance<kInstanceLine>(inInstanceMessage, inInstance);
        return false;
    }
    return acceptBlockShape<kInstanceLine + 1>(inNumChannels, inNumFrames);
}

// The interface accepts any channel count up to two; a negative one means no channels.
// The kernels receive 0..2 only, so no count from the caller reaches their arithmetic
// (voice and lane counts are products of it).
inline int channelsToRun(int inNumChannels) { return inNumChannels < 0 ? 0 : inNumChannels; }

} // namespace

IOndrelEngine* OndrelEngine::create()
{
    std::unique_ptr<OndrelEngine> engine(new OndrelEngine(nullptr));
    engine->mState = createEngineState();
    // Read here, once: reset() may run on the audio thread, where getenv has no place.
    engine->mNoiseSeeds = core::NoiseSeedSource::fromEnvironment();

    core::enableFlushToZero();
    engine->reset();
    return engine.release();
}

OndrelEngine::~OndrelEngine() { destroyEngineState(mState); }

const char* OndrelEngine::getVersion() { return kOndrelVersion; }

void OndrelEngine::reset()
{
    if (mState == nullptr) {
        reportMissingState<core::kResetWithoutStateLine>();
        return;
    }
    resetEngineState(*mState, mNoiseSeeds);
}

void OndrelEngine::invalidatePositions()
{
    if (mState != nullptr)
        invalidateEnginePositions(*mState);
}

void OndrelEngine::setSampleRate(int inSampleRate)
{
    // A rejected rate leaves the previous preparation in place: the state block's buffer
    // sizes only cover 1..192000 Hz.
    if (inSampleRate <= 0) {
        ONDREL_REPORT(core::kAssertMessageBoxDetailed, "inSampleRate > 0", core::kSampleRateLine,
                      "Invalid sample rate: " << inSampleRate);
        return;
    }
    if (inSampleRate > kOndrelMaxSampleRate) {
        ONDREL_REPORT(core::kAssertMessageBoxDetailed, "inSampleRate <= kOndrelMaxSampleRate", core::kMaxSampleRateLine,
                      "Sample rate not supported: " << inSampleRate);
        return;
    }
    if (mState == nullptr)
        return;
    resetEngineState(*mState, mNoiseSeeds);
    prepareEngineState(*mState, static_cast<float>(inSampleRate));
}

void OndrelEngine::setParameter(int, float) {}

// The two methods of one delay model. Control methods check on lines L, L+1 (and the
// block shape on L+2, L+3); audio methods on A, A+1, A+2 for coinciding arrays (and the
// block shape on A+3, A+4).
//
// Every accepted processing call runs its kernel with flush-to-zero and denormals-are-zero,
// whichever thread calls and whatever its mode, and hands the caller its own mode back:
// decaying tails and filter states would otherwise crawl through denormal numbers on a host
// thread that never set them. Refused calls run no arithmetic and skip the guard.
#define ONDREL_MODEL_METHODS(Model, member, kControlLine, kAudioLine, indexMessage)                                  \
    void OndrelEngine::process##Model##Control(const float* const* inDelayTimes, double* const* outDelaySamples,    \
                                               double* const* outDelayModulations, const void* inUnused,            \
                                               bool inResetSmoothing, int inNumChannels, int inNumFrames,           \
                                               int inStateIndex)                                                    \
    {                                                                                                               \
        if (!acceptModelCall<kControlLine, kControlLine + 2>(mState, inStateIndex, inNumChannels, inNumFrames,      \
                                                             indexMessage))                                         \
            return;                                                                                                 \
        core::callWithDenormalsFlushed([&] {                                                                        \
            ondrel::process##Model##Control(inDelayTimes, outDelaySamples, outDelayModulations, inUnused,           \
                                            inResetSmoothing, channelsToRun(inNumChannels), inNumFrames,            \
                                            mState->member[inStateIndex]);                                          \
        });                                                                                                         \
    }                                                                                                               \
    void OndrelEngine::process##Model##Audio(const float* const* inAudioInputs, const float* const* inReturnInputs, \
                                             const float* inFeedbackLevels, const float* inDriveLevels,             \
                                             float* const* outAudioOutputs, int inNumChannels, int inNumFrames,     \
                                             int inStateIndex)                                                      \
    {                                                                                                               \
        if (!acceptModelCall<kAudioLine, kAudioLine + 3>(mState, inStateIndex, inNumChannels, inNumFrames,          \
                                                         indexMessage))                                             \
            return;                                                                                                 \
        /* The kernels work in place on the outputs: coinciding arrays are reported, then processed anyway. */      \
        if (static_cast<const void*>(outAudioOutputs) == static_cast<const void*>(inAudioInputs))                   \
            reportSameArrays<kAudioLine + 2>();                                                                     \
        core::callWithDenormalsFlushed([&] {                                                                        \
            ondrel::process##Model##Audio(inAudioInputs, inReturnInputs, inFeedbackLevels, inDriveLevels,           \
                                          outAudioOutputs, channelsToRun(inNumChannels), inNumFrames,               \
                                          mState->member[inStateIndex]);                                            \
        });                                                                                                         \
    }

ONDREL_MODEL_METHODS(Clean, clean, core::kCleanControlLine, core::kCleanAudioLine, "Unsupported Clean Index")
ONDREL_MODEL_METHODS(Digital, digital, core::kDigitalControlLine, core::kDigitalAudioLine, "Unsupported Digital Index")
ONDREL_MODEL_METHODS(Echorec, echorec, core::kEchorecControlLine, core::kEchorecAudioLine, "Unsupported Echorec Index")
ONDREL_MODEL_METHODS(Bbd, bbd, core::kBbdControlLine, core::kBbdAudioLine, "Unsupported BBD Index")
ONDREL_MODEL_METHODS(Lofi, lofi, core::kLofiControlLine, core::kLofiAudioLine, "Unsupported Lofi Index")
ONDREL_MODEL_METHODS(Tape, tape, core::kTapeControlLine, core::kTapeAudioLine, "Unsupported Tape Index")

#undef ONDREL_MODEL_METHODS

void OndrelEngine::processChorus(const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumChannels,
                                 int inNumFrames, int64_t inPosition, int inInstance, bool inEnabled, int inPreset,
                                 float inMix)
{
    if (!acceptAuxCall<core::kChorusInstanceLine>(mState, inInstance, inNumChannels, inNumFrames,
                                                  "Unsupported Chorus Instance: "))
        return;
    core::callWithDenormalsFlushed([&] {
        ondrel::processChorus(inAudioInputs, outAudioOutputs, channelsToRun(inNumChannels), inNumFrames,
                              inPosition, inEnabled, inPreset, inMix, mState->chorus[inInstance]);
    });
}

void OndrelEngine::processPitchShift(const float* const* inAudioInputs, float* const* outAudioOutputs,
                                     int inNumChannels, int inNumFrames, int64_t inPosition, int inInstance,
                                     bool inEnabled, float inSemitones, float inMix)
{
    if (!acceptAuxCall<core::kPitchShiftInstanceLine>(mState, inInstance, inNumChannels, inNumFrames,
                                                      "Unsupported Pitch Shift Instance: "))
        return;
    core::callWithDenormalsFlushed([&] {
        ondrel::processPitchShift(inAudioInputs, outAudioOutputs, channelsToRun(inNumChannels), inNumFrames,
                                  inPosition, inEnabled, inSemitones, inMix, mState->pitchShift[inInstance]);
    });
}

void OndrelEngine::processDetune(const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumChannels,
                                 int inNumFrames, int64_t inPosition, int inInstance, bool inEnabled,
                                 float inDetuneCents, float inMix)
{
    if (!acceptAuxCall<core::kDetuneInstanceLine>(mState, inInstance, inNumChannels, inNumFrames,
                                                  "Unsupported Detune Instance: "))
        return;
    core::callWithDenormalsFlushed([&] {
        ondrel::processDetune(inAudioInputs, outAudioOutputs, channelsToRun(inNumChannels), inNumFrames,
                              inPosition, inEnabled, inDetuneCents, inMix, mState->detune[inInstance]);
    });
}

void OndrelEngine::processFlanger(const float* const* inAudioInputs, float* const* outAudioOutputs, int inNumChannels,
                                  int inNumFrames, int64_t inPosition, int inInstance, bool inEnabled, float inRate,
                                  float inDepth, float inFeedback, float inMix)
{
    if (!acceptAuxCall<core::kFlangerInstanceLine>(mState, inInstance, inNumChannels, inNumFrames,
                                                   "Unsupported Flanger Instance: "))
        return;
    core::callWithDenormalsFlushed([&] {
        ondrel::processFlanger(inAudioInputs, outAudioOutputs, channelsToRun(inNumChannels), inNumFrames,
                               inPosition, inEnabled, inRate, inDepth, inFeedback, inMix, mState->flanger[inInstance]);
    });
}

} // namespace ondrel
