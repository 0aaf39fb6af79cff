// Runs whole signals through an auxiliary processor method (chorus, pitch shift, detune,
// flanger) block by block, for the processor tests.
#pragma once

#include "support/EngineHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// One run of a kept-result check: inBlocks stereo blocks of 32 frames at inAmount, the
// engines prepared for inSampleRate first where it differs from the run before.
struct AmountRun {
    int blocks;
    float amount;
    int sampleRate;
};

// A processor that keeps a result of the block before while its amount and the rate stay
// (its motions) must give the same bits as one that computes it afresh in every block:
// the runs in turn on stereo noise, through held amounts, changes and new rates. inForget
// clears the kept result of an engine before each of its blocks; inCall(engine, inputs,
// outputs, amount) makes one stereo call of 32 frames. The last block must not be silent,
// so that the processor was heard.
template <typename Forget, typename Call>
void expectKeptResultsMatchFreshOnes(const std::vector<AmountRun>& inRuns, uint32_t inSeed, Forget&& inForget,
                                     Call&& inCall)
{
    int totalBlocks = 0;
    for (const AmountRun& run : inRuns)
        totalBlocks += run.blocks;
    EngineHarness kept(48000);
    EngineHarness fresh(48000);
    const Channels in = {uniformNoise(32 * totalBlocks, inSeed), uniformNoise(32 * totalBlocks, inSeed + 1)};
    int block = 0;
    int rate = 48000;
    float keptOut[2][32];
    for (const AmountRun& run : inRuns) {
        if (run.sampleRate != rate) {
            rate = run.sampleRate;
            kept.engine().setSampleRate(rate);
            fresh.engine().setSampleRate(rate);
        }
        for (int b = 0; b < run.blocks; ++b, ++block) {
            SCOPED_TRACE(::testing::Message() << "block " << block);
            const float* const inputs[2] = {in[0].data() + 32 * block, in[1].data() + 32 * block};
            float freshOut[2][32];
            float* const keptOutputs[2] = {keptOut[0], keptOut[1]};
            float* const freshOutputs[2] = {freshOut[0], freshOut[1]};
            inForget(fresh);
            inCall(kept.engine(), inputs, keptOutputs, run.amount);
            inCall(fresh.engine(), inputs, freshOutputs, run.amount);
            ASSERT_EQ(std::memcmp(keptOut, freshOut, sizeof(keptOut)), 0);
        }
    }
    EXPECT_GT(std::fabs(keptOut[0][31]) + std::fabs(keptOut[1][31]), 0.0f) << "the last block is silent";
}

} // namespace testing_support
