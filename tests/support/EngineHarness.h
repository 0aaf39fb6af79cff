// Drives an engine through its interface with vectors, for the model and processor
// tests, and reaches its state block for checks on records.
#pragma once

#include "engine/EngineState.h"
#include "engine/OndrelEngine.h"

#include <memory>
#include <vector>

namespace testing_support {

struct EngineDeleter {
    void operator()(IOndrelEngine* e) const { deleteOndrelEngine(e); }
};
using EnginePtr = std::unique_ptr<IOndrelEngine, EngineDeleter>;

using ControlMethod = void (IOndrelEngine::*)(const float* const*, double* const*, double* const*, const void*, bool,
                                              int, int, int);
using AudioMethod = void (IOndrelEngine::*)(const float* const*, const float* const*, const float*, const float*,
                                            float* const*, int, int, int);

// Per-channel block data: vectors of equal length per channel.
using Channels = std::vector<std::vector<float>>;
using ChannelsD = std::vector<std::vector<double>>;

struct ControlResult {
    ChannelsD samples;
    ChannelsD modulations;
};

class EngineHarness {
public:
    // Created through the factory; prepared for inSampleRate unless it is 0.
    explicit EngineHarness(int inSampleRate = 48000);

    IOndrelEngine& engine() { return *mEngine; }
    ondrel::EngineState& state() { return *static_cast<ondrel::OndrelEngine&>(*mEngine).state(); }

    // One control call; the number of frames is the length of each channel's times.
    ControlResult control(ControlMethod inMethod, const Channels& inTimesMs, bool inResetSmoothing = false,
                          int inStateIndex = 0);
    // One audio call with per-channel feedback and drive levels.
    Channels audio(AudioMethod inMethod, const Channels& inInput, const Channels& inReturn,
                   const std::vector<float>& inFeedback, const std::vector<float>& inDrive, int inStateIndex = 0);

private:
    EnginePtr mEngine;
};

// inNumChannels channels of inNumFrames copies of inValue.
Channels constant(int inNumChannels, int inNumFrames, float inValue);

// Bit for bit the same channels (a NaN equals the same NaN).
bool identical(const Channels& a, const Channels& b);

// The same values in every frame, a NaN counting as a difference: outputs filled with NaN
// before a call then also show a frame the call left unwritten.
bool identicalAndWritten(const Channels& a, const Channels& b);

// No NaN or infinity in any channel.
bool allFinite(const Channels& x);

} // namespace testing_support
