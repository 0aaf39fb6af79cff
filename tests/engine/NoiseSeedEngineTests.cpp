// ONDREL_NOISE_SEED as the engine sees it: read once at creation, it decides where every
// reset starts the noise generators of Echorec and Tape. (Outputs through the shared
// library: tests/abi; renders: tests/tools and tests/lv2.)
#include "core/NoiseSeed.h"
#include "engine/EngineState.h"
#include "support/EngineHarness.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <set>

using testing_support::EngineHarness;
using testing_support::ScopedEnvironment;

namespace {

// Every generator start of the state block, in reset order.
using NoiseStarts = std::array<uint64_t, 4 * ondrel::kNumColorStates>;

NoiseStarts noiseStarts(const ondrel::EngineState& inState)
{
    NoiseStarts starts{};
    for (int i = 0; i < ondrel::kNumColorStates; ++i) {
        starts[4 * i] = inState.echorec[i].audioNoiseState;
        starts[4 * i + 1] = inState.echorec[i].controlNoiseState;
        starts[4 * i + 2] = inState.tape[i].gainNoiseState;
        starts[4 * i + 3] = inState.tape[i].wowNoiseState;
    }
    return starts;
}

TEST(EngineNoiseSeed, EnginesWithTheSameSeedStartEveryGeneratorAlike)
{
    ScopedEnvironment seed{core::kNoiseSeedVariable, "12345"};
    EngineHarness a(48000), b(48000);
    const NoiseStarts first = noiseStarts(a.state());
    EXPECT_EQ(noiseStarts(b.state()), first);

    // Each reset takes new readings, the same in both.
    a.engine().reset();
    b.engine().reset();
    EXPECT_EQ(noiseStarts(a.state()), noiseStarts(b.state()));
    EXPECT_NE(noiseStarts(a.state()), first);
    b.engine().setSampleRate(44100);
    a.engine().setSampleRate(44100);
    EXPECT_EQ(noiseStarts(a.state()), noiseStarts(b.state()));
}

TEST(EngineNoiseSeed, EveryGeneratorGetsItsOwnStart)
{
    ScopedEnvironment seed{core::kNoiseSeedVariable, "7"};
    EngineHarness h(48000);
    const NoiseStarts starts = noiseStarts(h.state());
    const std::set<uint64_t> distinct(starts.begin(), starts.end());
    EXPECT_EQ(distinct.size(), starts.size());
    for (size_t k = 1; k < starts.size(); k += 2)
        EXPECT_LE(starts[k], UINT32_MAX) << k; // the 64-bit generators start from 32 bits, as with the clock
}

TEST(EngineNoiseSeed, DifferentSeedsStartDifferently)
{
    NoiseStarts starts[2];
    const char* seeds[2] = {"1", "2"};
    for (int s = 0; s < 2; ++s) {
        ScopedEnvironment seed{core::kNoiseSeedVariable, seeds[s]};
        EngineHarness h(48000);
        starts[s] = noiseStarts(h.state());
    }
    for (size_t k = 0; k < starts[0].size(); ++k)
        EXPECT_NE(starts[0][k], starts[1][k]) << k;
}

TEST(EngineNoiseSeed, TheVariableIsReadOnlyAtCreation)
{
    std::unique_ptr<EngineHarness> early;
    {
        ScopedEnvironment seed{core::kNoiseSeedVariable, "5"};
        early = std::make_unique<EngineHarness>(48000);
    }
    {
        ScopedEnvironment seed{core::kNoiseSeedVariable, "6"};
        early->engine().reset(); // still seed 5
    }
    ScopedEnvironment seed{core::kNoiseSeedVariable, "5"};
    EngineHarness late(48000);
    late.engine().reset();
    EXPECT_EQ(noiseStarts(early->state()), noiseStarts(late.state()));
}

// Anything but a whole decimal number leaves the clock, silently (a report would fail the
// test through the test main's hook).
class EngineNoiseSeedIgnored : public ::testing::TestWithParam<const char*> {};

TEST_P(EngineNoiseSeedIgnored, TwoEnginesStillDiffer)
{
    ScopedEnvironment seed{core::kNoiseSeedVariable, GetParam()};
    EngineHarness a(48000), b(48000); // creating one clears 19 MB: far more than a nanosecond apart
    const NoiseStarts x = noiseStarts(a.state()), y = noiseStarts(b.state());
    for (size_t k = 0; k < x.size(); ++k)
        EXPECT_NE(x[k], y[k]) << k;
}

INSTANTIATE_TEST_SUITE_P(EngineNoiseSeed, EngineNoiseSeedIgnored,
                         ::testing::Values(nullptr, "", "-3", "3.0", " 3", "18446744073709551616", "seed"));

} // namespace
