// Checks both shifter processors (pitch shift, detune) must pass: in-place processing,
// independent instances, the bypass fade, and no parameter value or rate that reaches
// outside the rings or leaves a non-finite output. Block splitting is checked with the
// other processors in ProcessorBlockTests.cpp.
#include "support/EngineHarness.h"
#include "support/ProcessorRun.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace testing_support;

namespace {

using ShifterMethod = void (IOndrelEngine::*)(const float* const*, float* const*, int, int, int64_t, int, bool, float,
                                              float);

struct ProcessorCase {
    const char* name;
    ShifterMethod method;
    float amount;                                                          // semitones or cents
    const ondrel::MixGain& (*wetGain)(ondrel::EngineState&, int instance); // the stored wet gain
    const ondrel::MixGain& (*dryGain)(ondrel::EngineState&, int instance);
};

const ProcessorCase kProcessors[] = {
    {"PitchShift", &IOndrelEngine::processPitchShift, 7.0f,
     [](ondrel::EngineState& s, int i) -> const ondrel::MixGain& { return s.pitchShift[i].wetGain; },
     [](ondrel::EngineState& s, int i) -> const ondrel::MixGain& { return s.pitchShift[i].dryGain; }},
    {"Detune", &IOndrelEngine::processDetune, 25.0f,
     [](ondrel::EngineState& s, int i) -> const ondrel::MixGain& { return s.detune[i].wetGain; },
     [](ondrel::EngineState& s, int i) -> const ondrel::MixGain& { return s.detune[i].dryGain; }},
};

Channels stereoNoise(int inFrames, uint32_t inSeed)
{
    return {uniformNoise(inFrames, inSeed), uniformNoise(inFrames, inSeed + 1)};
}

class ShifterProcessors : public ::testing::TestWithParam<ProcessorCase> {
  protected:
    Channels run(EngineHarness& h, const Channels& inInput, const std::vector<int>& inBlockSizes, int inInstance = 0,
                 float inMix = 0.7f)
    {
        const ProcessorCase& p = GetParam();
        return runBlocks(inInput, inBlockSizes,
                         [&](const float* const* in, float* const* out, int channels, int frames, int64_t position) {
                             (h.engine().*p.method)(in, out, channels, frames, position, inInstance, true, p.amount,
                                                    inMix);
                         });
    }
};

TEST_P(ShifterProcessors, InPlaceEqualsOutOfPlace)
{
    const ProcessorCase& p = GetParam();
    const Channels in = stereoNoise(3000, 12);
    EngineHarness h;
    const Channels outOfPlace = run(h, in, {32}, 1);
    Channels inPlace = in;
    for (size_t start = 0; start < in[0].size(); start += 32) {
        const int n = static_cast<int>(std::min<size_t>(32, in[0].size() - start));
        float* buffers[2] = {inPlace[0].data() + start, inPlace[1].data() + start};
        const float* inputs[2] = {buffers[0], buffers[1]};
        (h.engine().*p.method)(inputs, buffers, 2, n, 0, 0, true, p.amount, 0.7f);
    }
    EXPECT_TRUE(identicalAndWritten(outOfPlace, inPlace));
}

TEST_P(ShifterProcessors, InstancesAreIndependentCopies)
{
    EngineHarness h;
    const Channels first = run(h, stereoNoise(3000, 13), {32}, 0);
    const Channels second = run(h, stereoNoise(3000, 13), {32}, 1); // instance 0's history must not leak
    EXPECT_TRUE(identicalAndWritten(first, second));
}

TEST_P(ShifterProcessors, SetSampleRateRestartsFromScratch)
{
    EngineHarness h;
    const Channels in = stereoNoise(3000, 14);
    const Channels first = run(h, in, {32});
    h.engine().setSampleRate(48000);
    EXPECT_TRUE(identicalAndWritten(first, run(h, in, {32})));
}

// Disabled, the wet gain decays at the 10 ms rate; the first block that finds it below
// 0.0001 outputs the input exactly (10 ms x ln(wet / 0.0001) later: 92 ms from a wet gain
// of 1), and so does every block after it.
TEST_P(ShifterProcessors, BypassFadesOutThenPassesTheInputExactly)
{
    const ProcessorCase& p = GetParam();
    const int fs = 48000;
    EngineHarness h(fs);
    run(h, stereoNoise(4800, 15), {32}, 0, 1.0f);
    // Settled at sqrt(1), scaled by 1 / sqrt(3) for the detuner's three voices.
    const float settledWet = p.wetGain(h.state(), 0).value;
    EXPECT_NEAR(settledWet, p.method == &IOndrelEngine::processDetune ? 0.57735026f : 1.0f, 1e-5f);

    int firstBypassed = -1;
    for (int block = 0; block < 200; ++block) {
        const Channels in = stereoNoise(32, 100 + block);
        const bool belowThreshold = p.wetGain(h.state(), 0).value < 0.0001f;
        const Channels out =
            runBlocks(in, [&](const float* const* i, float* const* o, int channels, int frames, int64_t) {
                (h.engine().*p.method)(i, o, channels, frames, 0, 0, false, p.amount, 1.0f);
            });
        ASSERT_EQ(identicalAndWritten(out, in), belowThreshold) << "block " << block;
        if (belowThreshold && firstBypassed < 0)
            firstBypassed = block;
    }
    ASSERT_GE(firstBypassed, 0);
    EXPECT_NEAR(firstBypassed * 32.0 / fs, 0.010 * std::log(settledWet / 1e-4), 0.001); // seconds: within a block
    EXPECT_EQ(p.wetGain(h.state(), 0).value, 0.0f);
    EXPECT_EQ(p.dryGain(h.state(), 0).value, 1.0f);
    EXPECT_FALSE(p.wetGain(h.state(), 0).snap || p.dryGain(h.state(), 0).snap);

    // Enabled again, the wet gain rises from 0 instead of jumping.
    run(h, stereoNoise(32, 400), {32}, 0, 1.0f);
    EXPECT_LT(p.wetGain(h.state(), 0).value, 0.1f);
}

// NaN and infinite parameters, spans far beyond the rings, mixes outside 0..1, at the rates
// where the windows are smallest and largest and on records not yet prepared: the output
// stays finite (and, in an address-sanitizer build, no ring is read or written outside).
TEST_P(ShifterProcessors, NoParameterValueLeavesTheRingsOrTheNumbers)
{
    const ProcessorCase& p = GetParam();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float amounts[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 60.0f, 6000.0f, -6000.0f, 0.0f, p.amount};
    const float mixes[] = {kNaN, kInf, -kInf, 2.0f, -1.0f, 0.5f};
    const Channels in = stereoNoise(64, 16);
    Channels out = constant(2, 32, 0.0f);
    for (int fs : {0, 1, 2, 44100, 192000}) { // 0: created, never prepared
        SCOPED_TRACE(fs);
        EngineHarness h(fs);
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1)
                h.engine().reset(); // prepared values back to 0 until the next setSampleRate
            for (float amount : amounts)
                for (float mix : mixes)
                    for (int block = 0; block < 4; ++block) {
                        const float* inputs[2] = {in[0].data() + 32 * (block % 2), in[1].data() + 32 * (block % 2)};
                        float* outputs[2] = {out[0].data(), out[1].data()};
                        const bool enabled = block != 3;
                        (h.engine().*p.method)(inputs, outputs, 1 + block % 2, 32, 0, block % 2, enabled, amount, mix);
                        for (int c = 0; c < 1 + block % 2; ++c)
                            for (float y : out[c])
                                ASSERT_TRUE(std::isfinite(y)) << amount << " " << mix;
                    }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Processors, ShifterProcessors, ::testing::ValuesIn(kProcessors),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
