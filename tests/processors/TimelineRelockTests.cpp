// The timeline lock of the chorus and the flanger: a relock at host position p must land on
// the sweep a run that started at position 0 has reached at p. Such a run locks at 0 to
// phase 0.5 and then steps by the rate once per frame in single precision, folding by 2
// into (-1, 1]; the triangle is |phase|, and the chorus's two channels sweep in opposite
// directions around it, so a phase off by 1 swaps them.
#include "processors/TriangleSweep.h"
#include "support/AuxProcessorCalls.h"
#include "support/EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

constexpr int kBlock = 32;
constexpr double kPi = 3.14159265358979323846; // M_PI is not standard C++ (MinGW lacks it)

// The exact phase of that run at inPosition, without floating-point steps: inRate is
// m 2^-s with a 24-bit integer m, so inRate x inPosition mod 2 is
// (m x inPosition mod 2^(s+1)) 2^-s, and 2^(s+1) divides 2^64, so the product may wrap in
// 64-bit integers. Only the conversion of that remainder to double rounds (below 2^-52).
double exactPhase(float inRate, int64_t inPosition)
{
    int e = 0;
    const double fraction = std::frexp(static_cast<double>(inRate), &e); // [0.5, 1) x 2^e
    const auto m = static_cast<uint64_t>(std::ldexp(fraction, 24));
    const int s = 24 - e;
    EXPECT_TRUE(s >= 0 && s + 1 < 64) << "rate " << inRate << " outside what this reference covers";
    const uint64_t turns = (m * static_cast<uint64_t>(inPosition)) & ((uint64_t{1} << (s + 1)) - 1);
    const double phase = std::ldexp(static_cast<double>(turns), -s) + 0.5; // [0.5, 2.5)
    return phase > 1.0 ? phase - 2.0 : phase;
}

// The distance of two phases on the circle of circumference 2.
double phaseDistance(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 2.0);
    return std::min(d, 2.0 - d);
}

// Where a lock by the fractional part of rate x position + 0.5 (a fold by 1) lands on the
// mirror image: the exact phase is negative.
bool onTheMirrorHalf(float inRate, int64_t inPosition)
{
    return exactPhase(inRate, inPosition) < 0.0;
}

// One processor behind a common face: a block through instance 0, and its sweep state.
struct Processor {
    const char* name;
    int sampleRate;
    std::function<Channels(IOndrelEngine&, const Channels&, int64_t)> block;
    std::function<float(EngineHarness&)> phase;
    std::function<float(EngineHarness&)> rate; // the rate target, which the lock takes at once
};

void PrintTo(const Processor& p, std::ostream* os)
{
    *os << p.name;
}

Processor chorus(const char* inName, int inPreset, int inSampleRate)
{
    return {inName, inSampleRate,
            [inPreset](IOndrelEngine& e, const Channels& in, int64_t pos) {
                return runChorus(e, in, pos, {true, inPreset, 1.0f});
            },
            [](EngineHarness& h) { return h.state().chorus[0].lfoPhase; },
            [](EngineHarness& h) { return h.state().chorus[0].rate; }};
}

Processor flanger(const char* inName, float inRateHz, int inSampleRate)
{
    return {inName, inSampleRate,
            [inRateHz](IOndrelEngine& e, const Channels& in, int64_t pos) {
                return runFlanger(e, in, pos, {true, inRateHz, 0.6f, 0.5f, 1.0f});
            },
            [](EngineHarness& h) { return h.state().flanger[0].lfoPhase; },
            [](EngineHarness& h) { return h.state().flanger[0].rate; }};
}

// The rate a processor sweeps at with its settings.
float sweepRate(const Processor& p)
{
    EngineHarness h(p.sampleRate);
    p.block(h.engine(), noiseChannels(2, kBlock, 1, 0.5f), 0);
    return p.rate(h);
}

class TimelineRelock : public ::testing::TestWithParam<Processor> {};

// Two engines play the same input from position 0; at each checkpoint one of them forgets
// its position (invalidatePositions, as after a transport jump) and relocks. Its phase must
// match the running one within the rounding the run accumulates, at most 2^-23 per frame:
// a lock on the mirror image is 1 away.
TEST_P(TimelineRelock, LandsOnTheRunningSweep)
{
    const Processor& p = GetParam();
    const float rate = sweepRate(p);
    ASSERT_GT(rate, 0.0f);
    // Checkpoints at phases about -0.5 (the old fold's mirror), 0.5, -0.9 and 0.9, whole blocks.
    const double period = 2.0 / rate;
    std::vector<int64_t> checkpoints;
    for (double phaseTurns : {0.5, 1.0, 0.2, 0.7})
        checkpoints.push_back(static_cast<int64_t>(std::round(phaseTurns * period / kBlock)) * kBlock);
    std::sort(checkpoints.begin(), checkpoints.end());
    int mirrored = 0;
    for (int64_t c : checkpoints)
        mirrored += onTheMirrorHalf(rate, c);
    ASSERT_GE(mirrored, 2) << "checkpoints where a fold by 1 went wrong";

    EngineHarness running(p.sampleRate), relocking(p.sampleRate);
    int64_t position = 0;
    for (int64_t checkpoint : checkpoints) {
        for (; position < checkpoint; position += kBlock) {
            const Channels in = noiseChannels(2, kBlock, static_cast<uint32_t>(position), 0.5f);
            p.block(running.engine(), in, position);
            p.block(relocking.engine(), in, position);
        }
        SCOPED_TRACE("position " + std::to_string(checkpoint));
        relocking.engine().invalidatePositions();
        // A zero-frame block would leave the flanger's relock for later: one frame.
        const Channels in = noiseChannels(2, 1, 99, 0.5f);
        p.block(running.engine(), in, position);
        p.block(relocking.engine(), in, position);
        ++position;
        const double tolerance = static_cast<double>(position) * 0x1p-23;
        EXPECT_LE(phaseDistance(p.phase(relocking), p.phase(running)), tolerance);
        EXPECT_LE(phaseDistance(p.phase(relocking), exactPhase(rate, position)), 0x1p-23 + 0x1p-24);
        // Realign the block grid.
        const int rest = kBlock - 1;
        const Channels fill = noiseChannels(2, rest, 98, 0.5f);
        p.block(running.engine(), fill, position);
        p.block(relocking.engine(), fill, position);
        position += rest;
    }
}

// The chorus's output after a relock, with the same signal in both channels: the running
// sweep's channels, not the two swapped (which is what a lock on the mirror image gives).
// The two engines differ only by the rounding the running phase has accumulated in float
// steps (up to about 0.5 samples of delay here); two low tones keep that small beside the
// hundreds of samples between the channels' delays where the checkpoints sit.
class ChorusRelockOutput : public ::testing::TestWithParam<int> {};

TEST_P(ChorusRelockOutput, KeepsTheChannelsOfTheRunningSweep)
{
    const int preset = GetParam();
    const Processor p = chorus("", preset, 48000);
    const float rate = sweepRate(p);
    const double period = 2.0 / rate;
    constexpr int kAfter = 16; // blocks compared after each relock
    EngineHarness running(48000), relocking(48000);
    int64_t position = 0;
    int mirrored = 0;
    for (double phaseTurns : {0.3, 0.7, 0.8, 1.2}) {
        const int64_t checkpoint = static_cast<int64_t>(std::round(phaseTurns * period / kBlock)) * kBlock;
        mirrored += onTheMirrorHalf(rate, checkpoint);
        double same = 0.0, swapped = 0.0; // squared differences
        for (; position < checkpoint + kAfter * kBlock; position += kBlock) {
            if (position == checkpoint)
                relocking.engine().invalidatePositions();
            Channels in(2, std::vector<float>(kBlock));
            for (int k = 0; k < kBlock; ++k) {
                const double t = static_cast<double>(position + k) / 48000.0;
                in[0][k] = in[1][k] =
                    static_cast<float>(0.3 * std::sin(2 * kPi * 200 * t) + 0.2 * std::sin(2 * kPi * 330 * t));
            }
            const Channels a = p.block(running.engine(), in, position);
            const Channels b = p.block(relocking.engine(), in, position);
            if (position < checkpoint)
                continue;
            for (int k = 0; k < kBlock; ++k) {
                same += std::pow(b[0][k] - a[0][k], 2.0) + std::pow(b[1][k] - a[1][k], 2.0);
                swapped += std::pow(b[0][k] - a[1][k], 2.0) + std::pow(b[1][k] - a[0][k], 2.0);
            }
        }
        EXPECT_LT(same, 0.01 * swapped) << "at " << checkpoint << " (phase turns " << phaseTurns << ")";
    }
    EXPECT_GE(mirrored, 2) << "positions where a fold by 1 went wrong";
}

INSTANTIATE_TEST_SUITE_P(Presets, ChorusRelockOutput, ::testing::Values(0, 1, 2, 3, 4));

// Far along the timeline (and before its start, where every block relocks), checked
// against the exact phase: only the double product and sum of the lock round, beside the
// float step of the one frame processed.
TEST_P(TimelineRelock, FarAlongTheTimelineLandsOnTheExactPhase)
{
    const Processor& p = GetParam();
    const float rate = sweepRate(p);
    std::vector<int64_t> positions = {int64_t{1} << 31, (int64_t{1} << 40) + 12345, int64_t{48000} * 3600 * 24 * 365,
                                      int64_t{1} << 46, (int64_t{1} << 53) - 1,     int64_t{-1},
                                      int64_t{-48001}};
    // And one far position on the mirror half for sure: quarter periods on from 2^41.
    int64_t onMirror = int64_t{1} << 41;
    while (!onTheMirrorHalf(rate, onMirror))
        onMirror += static_cast<int64_t>(0.5 / rate);
    positions.push_back(onMirror);

    EngineHarness h(p.sampleRate);
    for (const int64_t position : positions) {
        SCOPED_TRACE("position " + std::to_string(position));
        h.engine().invalidatePositions();
        p.block(h.engine(), noiseChannels(2, 1, 3, 0.5f), position);
        ASSERT_EQ(p.rate(h), rate);
        const double product = std::fabs(static_cast<double>(rate) * static_cast<double>(position));
        const double tolerance = 0x1p-23 + 0x1p-24 + (product + 1.0) * 0x1p-52;
        EXPECT_LE(phaseDistance(p.phase(h), exactPhase(rate, position + 1)), tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Processors, TimelineRelock,
                         ::testing::Values(chorus("ChorusPreset0", 0, 48000), chorus("ChorusPreset3", 3, 48000),
                                           chorus("ChorusPreset4At44100", 4, 44100), chorus("ChorusPreset5", 5, 48000),
                                           flanger("FlangerSlowest", 0.05f, 48000), flanger("Flanger1Hz", 1.0f, 48000),
                                           flanger("Flanger3HzAt96k", 3.0f, 96000),
                                           flanger("FlangerFastest", 10.0f, 44100)),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
