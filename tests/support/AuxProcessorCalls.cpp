/*
 * Passes channels held in vectors to the engine's chorus and flanger, which take arrays of raw
 * channel pointers. A run prepares an output of the input's shape, builds both pointer tables,
 * makes one call and returns the output. For longer signals, runInBlocks copies out one block at a
 * time, hands it with its position to a callback, which may wrap one of these runs, and appends
 * what comes back.
 */
#include "support/AuxProcessorCalls.h"

#include "support/Signals.h"

#include <algorithm>
#include <limits>

namespace testing_support {

namespace {

struct Pointers {
    std::vector<const float*> in;
    std::vector<float*> out;
};

// The tables point into the vectors' own storage, so neither argument may be resized or destroyed
// while they are in use. outOutput needs at least as many channels as inInput.
Pointers pointersFor(const Channels& inInput, Channels& outOutput)
{
    Pointers p;
    for (size_t c = 0; c < inInput.size(); ++c) {
        p.in.push_back(inInput[c].data());
        p.out.push_back(outOutput[c].data());
    }
    return p;
}

Channels unwritten(const Channels& inInput)
{
    Channels out;
    for (const auto& channel : inInput)
        out.emplace_back(channel.size(), std::numeric_limits<float>::quiet_NaN());
    return out;
}

// Channel 0 speaks for all of them, so the channels must be equally long.
int framesOf(const Channels& inInput)
{
    return inInput.empty() ? 0 : static_cast<int>(inInput[0].size());
}

} // namespace

Channels runChorus(IOndrelEngine& ioEngine, const Channels& inInput, int64_t inPosition, const ChorusParams& inParams,
                   int inInstance)
{
    Channels out = unwritten(inInput);
    Pointers p = pointersFor(inInput, out);
    ioEngine.processChorus(p.in.data(), p.out.data(), static_cast<int>(inInput.size()), framesOf(inInput), inPosition,
                           inInstance, inParams.enabled, inParams.preset, inParams.mix);
    return out;
}

Channels runFlanger(IOndrelEngine& ioEngine, const Channels& inInput, int64_t inPosition, const FlangerParams& inParams,
                    int inInstance)
{
    Channels out = unwritten(inInput);
    Pointers p = pointersFor(inInput, out);
    ioEngine.processFlanger(p.in.data(), p.out.data(), static_cast<int>(inInput.size()), framesOf(inInput), inPosition,
                            inInstance, inParams.enabled, inParams.rate, inParams.depth, inParams.feedback,
                            inParams.mix);
    return out;
}

Channels runInBlocks(const Channels& inInput, const std::vector<int>& inBlockSizes, int64_t inStart,
                     const BlockCall& inCall)
{
    const int total = framesOf(inInput);
    Channels out(inInput.size());
    size_t next = 0;
    for (int start = 0; start < total;) {
        // Sizes {5, 3} over 12 frames give blocks of 5, 3 and 4, the last cut from 5. When there
        // are frames to process, the list must not be empty and needs a positive size, or start
        // would not advance.
        const int n = std::min(inBlockSizes[next++ % inBlockSizes.size()], total - start);
        Channels block;
        for (const auto& channel : inInput)
            block.emplace_back(channel.begin() + start, channel.begin() + start + n);
        const Channels result = inCall(block, inStart + start);
        for (size_t c = 0; c < out.size(); ++c)
            out[c].insert(out[c].end(), result[c].begin(), result[c].end());
        start += n;
    }
    return out;
}

Channels noiseChannels(int inNumChannels, int inNumFrames, uint32_t inSeed, float inAmplitude)
{
    Channels out;
    // Channel 1 of seed 7 is the same noise as channel 0 of seed 8, so use seeds further apart for
    // unrelated signals.
    for (int c = 0; c < inNumChannels; ++c)
        out.push_back(uniformNoise(inNumFrames, inSeed + static_cast<uint32_t>(c), inAmplitude));
    return out;
}

} // namespace testing_support
