// Runs whole signals through an auxiliary processor method (chorus, pitch shift, detune,
// flanger) block by block, for the processor tests.
#pragma once

#include "support/EngineHarness.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace testing_support {

// inCall(inputs, outputs, channels, frames, position) makes one processing call, for
// example
//     [&](const float* const* in, float* const* out, int channels, int frames, int64_t position) {
//         h.engine().processPitchShift(in, out, channels, frames, position, 0, true, 12.0f, 1.0f);
//     }
// Blocks take the sizes of inBlockSizes in turn (the last one is cut to what is left; a
// size of 0 makes an empty call); the position counts frames from 0. Returns the outputs,
// one vector per channel of inInput.
template <typename Call>
Channels runBlocks(const Channels& inInput, const std::vector<int>& inBlockSizes, Call&& inCall)
{
    const int channels = static_cast<int>(inInput.size());
    const int total = channels ? static_cast<int>(inInput[0].size()) : 0;
    Channels out(channels, std::vector<float>(total));
    std::vector<const float*> in(channels);
    std::vector<float*> outPtr(channels);
    size_t next = 0;
    for (int start = 0; start < total;) {
        const int n = std::min(inBlockSizes[next++ % inBlockSizes.size()], total - start);
        for (int c = 0; c < channels; ++c) {
            in[c] = inInput[c].data() + start;
            outPtr[c] = out[c].data() + start;
        }
        inCall(in.data(), outPtr.data(), channels, n, static_cast<int64_t>(start));
        start += n;
    }
    return out;
}

// The same with blocks of 32 frames.
template <typename Call> Channels runBlocks(const Channels& inInput, Call&& inCall)
{
    return runBlocks(inInput, {32}, inCall);
}

} // namespace testing_support
