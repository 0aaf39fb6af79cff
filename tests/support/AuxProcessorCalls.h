// Drives the chorus and the flanger through the engine's interface with vectors, one
// block or a long signal cut into blocks.
#pragma once

#include "support/EngineHarness.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace testing_support {

struct ChorusParams {
    bool enabled = true;
    int preset = 0;
    float mix = 1.0f;
};

struct FlangerParams {
    bool enabled = true;
    float rate = 1.0f; // Hz
    float depth = 0.5f;
    float feedback = 0.5f;
    float mix = 1.0f;
};

// One call; the frame count is the length of each channel. Outputs start as NaN, so a
// frame the kernel does not write shows.
Channels runChorus(IOndrelEngine& ioEngine, const Channels& inInput, int64_t inPosition, const ChorusParams& inParams,
                   int inInstance = 0);
Channels runFlanger(IOndrelEngine& ioEngine, const Channels& inInput, int64_t inPosition, const FlangerParams& inParams,
                    int inInstance = 0);

// One block of a longer run: the input frames and the host position of the first one.
using BlockCall = std::function<Channels(const Channels& inBlock, int64_t inPosition)>;

// Cuts inInput into blocks of inBlockSizes (cycled), positions counting on from inStart,
// and joins the outputs.
Channels runInBlocks(const Channels& inInput, const std::vector<int>& inBlockSizes, int64_t inStart,
                     const BlockCall& inCall);

// inNumChannels channels of uniform noise in [-inAmplitude, inAmplitude], a different
// seed per channel.
Channels noiseChannels(int inNumChannels, int inNumFrames, uint32_t inSeed, float inAmplitude);

} // namespace testing_support
