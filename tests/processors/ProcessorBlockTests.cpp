// Checks every auxiliary processor (chorus, pitch shift, detune, flanger) must pass: its
// output per frame does not depend on how the host cuts its blocks.
#include "support/AuxProcessorCalls.h"
#include "support/EngineHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

using ProcessorCall = void (*)(IOndrelEngine&, const float* const* in, float* const* out, int channels, int frames,
                               int64_t position);

struct ProcessorCase {
    const char* name;
    ProcessorCall call;
    int frames;       // of stereo uniform noise,
    uint32_t seed;    // seeded per channel from this,
    float amplitude;  // in [-amplitude, amplitude]
    double tolerance; // largest difference allowed from the whole-block run; 0: bit for bit
};

const ProcessorCase kProcessors[] = {
    {"Chorus",
     [](IOndrelEngine& e, const float* const* in, float* const* out, int channels, int frames, int64_t position) {
         e.processChorus(in, out, channels, frames, position, 0, true, 3, 0.8f);
     },
     3000, 42, 0.7f, 0.0},
    {"PitchShift",
     [](IOndrelEngine& e, const float* const* in, float* const* out, int channels, int frames, int64_t position) {
         e.processPitchShift(in, out, channels, frames, position, 0, true, 7.0f, 0.7f);
     },
     6000, 11, 1.0f, 0.0},
    {"Detune",
     [](IOndrelEngine& e, const float* const* in, float* const* out, int channels, int frames, int64_t position) {
         e.processDetune(in, out, channels, frames, position, 0, true, 25.0f, 0.7f);
     },
     6000, 11, 1.0f, 0.0},
    // The read offset (32 - n) + |phase| depth is rounded differently for each block size
    // n: about 2e-5 frames of offset, carried round the feedback loop. Measured at most
    // 2.3e-6 over these block sizes; 1e-5 leaves a factor of four for another compiler's
    // rounding, far below what a state lost between blocks gives.
    {"Flanger",
     [](IOndrelEngine& e, const float* const* in, float* const* out, int channels, int frames, int64_t position) {
         e.processFlanger(in, out, channels, frames, position, 0, true, 0.8f, 0.7f, 0.7f, 0.9f);
     },
     4000, 42, 0.7f, 1e-5},
};

// The input cut into blocks of the given sizes (cycled; 0 makes an empty call), positions
// counting frames from 0. Outputs start as NaN, so a frame the processor does not write
// shows as a difference.
Channels run(const ProcessorCase& p, EngineHarness& h, const Channels& inInput, const std::vector<int>& inBlockSizes)
{
    return runInBlocks(inInput, inBlockSizes, 0, [&](const Channels& block, int64_t position) {
        Channels out(block.size(), std::vector<float>(block[0].size(), std::numeric_limits<float>::quiet_NaN()));
        const float* in[2] = {block[0].data(), block[1].data()};
        float* outPtr[2] = {out[0].data(), out[1].data()};
        p.call(h.engine(), in, outPtr, 2, static_cast<int>(block[0].size()), position);
        return out;
    });
}

class ProcessorBlocks : public ::testing::TestWithParam<ProcessorCase> {};

TEST_P(ProcessorBlocks, SplittingBlocksChangesNothingBeyondTheTolerance)
{
    const ProcessorCase& p = GetParam();
    const Channels in = noiseChannels(2, p.frames, p.seed, p.amplitude);
    EngineHarness whole;
    const Channels reference = run(p, whole, in, {32});
    for (const std::vector<int>& sizes :
         {std::vector<int>{1}, {16}, {7, 25}, {31, 1, 0}, {7, 1, 32, 0, 13, 19}}) {
        SCOPED_TRACE(::testing::PrintToString(sizes));
        EngineHarness split;
        const Channels out = run(p, split, in, sizes);
        if (p.tolerance == 0.0) {
            EXPECT_TRUE(identicalAndWritten(reference, out));
            continue;
        }
        ASSERT_EQ(out.size(), reference.size());
        for (size_t c = 0; c < out.size(); ++c)
            EXPECT_LT(maxAbsDifference(reference[c], out[c]), p.tolerance) << "channel " << c; // NaN fails
    }
}

INSTANTIATE_TEST_SUITE_P(Processors, ProcessorBlocks, ::testing::ValuesIn(kProcessors),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
