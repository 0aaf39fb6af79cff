// The smoothing devices shared by the delay models: delay-time smoother, smoothed gain,
// gain ramp, and the coefficient helpers their preparations use.
#include "dsp/DelayTimeSmoother.h"
#include "dsp/GainRamp.h"
#include "dsp/SmoothedGain.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using testing_support::uniformNoise;

// The time constants fall on whole blocks at this rate and block size: 0.3 s is 14400 frames or
// 450 blocks, and 24 ms is 1152 frames or 36 blocks. The block counts and closed-form values below
// depend on both numbers.
constexpr float kRate = 48000.0f;
constexpr int kBlock = 32;

// ---------------------------------------------------------------------------------------
// Coefficient helpers and constants

TEST(SmootherCoefficients, TenMillisecondConstantIsTheFloatProduct)
{
    uint32_t bits = 0;
    // Comparing bits catches a difference of a single float step, which EXPECT_FLOAT_EQ would let
    // through. The expected pattern is one step above that of 0.01f, 0x3C23D70A.
    std::memcpy(&bits, &ondrel::kTimeConstant10ms, sizeof bits);
    EXPECT_EQ(bits, 0x3C23D70Bu);
}

TEST(SmootherCoefficients, ValuesAt48k)
{
    // This is the next float above 48, widened to double. The scale is therefore rounded in single
    // precision first, and the delay tests below inherit that tiny excess.
    EXPECT_EQ(ondrel::samplesPerMillisecond(kRate), 48.000003814697266);

    const double c300 = ondrel::onePoleCoefficient(kRate, ondrel::kDelayTimeConstantSeconds);
    EXPECT_NEAR(c300, -std::expm1(-1.0 / 14400.0), 1e-9 * c300); // 1 - exp without cancellation
    EXPECT_NEAR(c300, 6.9442e-5, 1e-9);

    const float c10 = ondrel::onePoleCoefficientFloat(kRate, ondrel::kTimeConstant10ms);
    // 10 ms is 480 frames here, so the coefficient is 1 - exp(-1/480), about 0.00208.
    EXPECT_NEAR(c10, 0.0020812, 1e-7);
    // Single precision: expf near 1 leaves a few 1e-5 of relative error in 1 - expf.
    EXPECT_NEAR(c10, -std::expm1(-1.0 / (0.010000001 * 48000.0)), 1e-4 * c10);
}

// ---------------------------------------------------------------------------------------
// DelayTimeSmoother

class DelayTimeSmootherTest : public ::testing::Test {
protected:
    // Each test starts with state 0 and a snap pending; a test that wants a glide has to clear the
    // snap itself.
    void SetUp() override { ondrel::reset(smoother); }

    // Passes all targets in a single call, whatever their number. The smoother member keeps its
    // state between calls, so successive runs continue one glide.
    std::vector<double> run(const std::vector<float>& targetsMs, bool resetFlag = false)
    {
        std::vector<double> out(targetsMs.size(), -1.0);
        ondrel::processDelayTimeSmoother(targetsMs.data(), out.data(), static_cast<int>(targetsMs.size()), smoother,
                                         samplesPerMs, coefficient, resetFlag);
        return out;
    }

    ondrel::DelayTimeSmoother smoother{};
    const double samplesPerMs = ondrel::samplesPerMillisecond(kRate);
    const double coefficient = ondrel::onePoleCoefficient(kRate, ondrel::kDelayTimeConstantSeconds);
};

TEST_F(DelayTimeSmootherTest, ResetSetsStateZeroAndSnap)
{
    // Dirties both fields first, since SetUp has already reset the smoother and the checks would
    // otherwise hold without the second reset.
    smoother = {123.0, false};
    ondrel::reset(smoother);
    EXPECT_EQ(smoother.state, 0.0);
    EXPECT_TRUE(smoother.snap);
}

TEST_F(DelayTimeSmootherTest, SnappedBlockHoldsTheConvertedTarget)
{
    const std::vector<double> out = run(std::vector<float>(kBlock, 250.0f));
    for (double value : out)
        EXPECT_EQ(value, 12000.000953674316); // 250 times the single-precision scale
    // The first block with frames uses up the snap, so later blocks glide.
    EXPECT_FALSE(smoother.snap);
}

TEST_F(DelayTimeSmootherTest, WithoutSnapApproachesTheTargetWithAThreeTenthsSecondTimeConstant)
{
    // With the snap cleared and the state still 0, the glide starts from zero delay.
    smoother.snap = false;
    const double x = 100.0 * samplesPerMs;
    std::vector<double> out = run(std::vector<float>(kBlock, 100.0f));
    // The state is updated before it is written out, so the first frame has already moved by one
    // coefficient's share of the distance from 0 to x.
    EXPECT_EQ(out[0], x * coefficient);
    // 0.3 s = 14400 frames = 450 blocks: 1 - 1/e of the way.
    for (int block = 1; block < 450; ++block)
        out = run(std::vector<float>(kBlock, 100.0f));
    // After 450 blocks of 32, 14400 updates have each left a factor 1 - c = exp(-1/14400) of the
    // distance. Together they leave exp(-1), so the output stands at about 0.632 of x.
    EXPECT_NEAR(out.back() / x, 1.0 - std::exp(-1.0), 1e-6);
}

TEST_F(DelayTimeSmootherTest, ResetFlagRestartsAtTheFirstTarget)
{
    // The old state of 500 and the cleared snap would give a slow glide; the flag has to override
    // both from the first frame on.
    smoother = {500.0, false};
    const std::vector<double> out = run({10.0f, 10.0f, 10.0f}, true);
    EXPECT_EQ(out[0], 10.0 * samplesPerMs);
    EXPECT_EQ(out[2], 10.0 * samplesPerMs);
}

TEST_F(DelayTimeSmootherTest, EmptyBlockChangesNothing)
{
    // A pending snap must survive an empty block, with or without the flag, because there is no
    // first target to take. SmoothedGain and GainRamp differ: they apply the snap even with zero
    // frames.
    for (bool resetFlag : {false, true}) {
        double out = -1.0;
        const float target = 250.0f;
        ondrel::processDelayTimeSmoother(&target, &out, 0, smoother, samplesPerMs, coefficient, resetFlag);
        EXPECT_TRUE(smoother.snap);
        EXPECT_EQ(smoother.state, 0.0);
        EXPECT_EQ(out, -1.0);
    }
}

TEST_F(DelayTimeSmootherTest, BlockSizesDoNotChangeTheResult)
{
    // Targets stepping between 20 and 700 ms; the snap happens on the first call only.
    std::vector<float> targets(96);
    // Targets change in runs of ten: 20 to 29, then 700 ten times, then 40 to 49, and so on. Jumps
    // thus fall inside the blocks of 7 and 32 as well as at their edges.
    for (size_t k = 0; k < targets.size(); ++k)
        targets[k] = (k / 10) % 2 ? 700.0f : 20.0f + static_cast<float>(k);
    const std::vector<double> oneCall = run(targets); // longer than a host block

    // Each size replays the sequence from a fresh reset. Blocks of 7 end with a short one, as 96
    // is 13 times 7 plus 5.
    for (int blockSize : {1, 7, 32}) {
        ondrel::reset(smoother);
        std::vector<double> pieces(targets.size());
        for (size_t start = 0; start < targets.size(); start += static_cast<size_t>(blockSize)) {
            const int n = std::min(blockSize, static_cast<int>(targets.size() - start));
            ondrel::processDelayTimeSmoother(&targets[start], &pieces[start], n, smoother, samplesPerMs, coefficient,
                                             false);
        }
        // Exact equality holds only if the state passes from call to call without loss and only
        // the first call snaps.
        EXPECT_EQ(pieces, oneCall) << "blocks of " << blockSize;
    }
}

// ---------------------------------------------------------------------------------------
// SmoothedGain

TEST(SmoothedGain, SnappedTargetScalesTheWholeFirstBlock)
{
    ondrel::SmoothedGain gain{};
    // The reset value of 1 is never heard: the pending snap replaces it with the block's target
    // before the first sample.
    ondrel::reset(gain, 1.0f);
    const std::vector<float> in = uniformNoise(kBlock, 1);
    std::vector<float> out(kBlock);
    ondrel::processSmoothedGain(in.data(), out.data(), kBlock, gain, 0.5f, ondrel::kFeedbackSmoothingCoefficient);
    for (int k = 0; k < kBlock; ++k)
        EXPECT_EQ(out[k], in[k] * 0.5f) << k;
    EXPECT_FALSE(gain.snap);
    EXPECT_EQ(gain.value, 0.5f);
}

TEST(SmoothedGain, UpdatesBeforeMultiplyingAndDecaysGeometrically)
{
    // The initialiser order is snap, then value, the reverse of DelayTimeSmoother's state, then
    // snap.
    ondrel::SmoothedGain gain{false, 1.0f};
    const float c = 0.01f;
    std::vector<float> ones(200, 1.0f), out(200);
    ondrel::processSmoothedGain(ones.data(), out.data(), 200, gain, 0.0f, c);
    EXPECT_EQ(out[0], 1.0f + (0.0f - 1.0f) * c);
    // The update precedes the multiplication, so the last of 200 outputs has had 200 updates: 0.99
    // to the power 200, about 0.134.
    EXPECT_NEAR(out[199], std::pow(1.0 - c, 200), 1e-5); // float rounding over 200 steps
    EXPECT_EQ(gain.value, out[199]);
}

TEST(SmoothedGain, EmptyBlockOnlyAppliesAPendingSnap)
{
    ondrel::SmoothedGain gain{false, 0.25f};
    float out = -1.0f;
    const float in = 1.0f;
    ondrel::processSmoothedGain(&in, &out, 0, gain, 0.75f, 0.1f);
    EXPECT_EQ(gain.value, 0.25f);
    EXPECT_EQ(out, -1.0f);

    // With a snap pending, even zero frames move the value to the target and clear the flag, while
    // the output stays untouched.
    gain.snap = true;
    ondrel::processSmoothedGain(&in, &out, 0, gain, 0.75f, 0.1f);
    EXPECT_EQ(gain.value, 0.75f);
    EXPECT_FALSE(gain.snap);
    EXPECT_EQ(out, -1.0f);
}

TEST(SmoothedGain, SplitAndInPlaceMatchOneBlock)
{
    const std::vector<float> in = uniformNoise(64, 2);
    // Every run starts from the same unsnapped gain of 0.1, so only the block split and the buffer
    // use differ. The block lengths must add up to 64 for the result to be comparable with the
    // reference.
    auto runBlocks = [&](std::vector<int> blocks, bool inPlace) {
        ondrel::SmoothedGain gain{false, 0.1f};
        std::vector<float> out = inPlace ? in : std::vector<float>(in.size());
        size_t position = 0;
        for (int n : blocks) {
            const float* source = inPlace ? &out[position] : &in[position];
            ondrel::processSmoothedGain(source, &out[position], n, gain, 0.9f, 0.05f);
            position += static_cast<size_t>(n);
        }
        return out;
    };
    const std::vector<float> reference = runBlocks({64}, false);
    EXPECT_EQ(runBlocks({64}, true), reference);
    // The zero-length block in mid-stream must leave no trace on the glide; no snap is pending
    // there.
    EXPECT_EQ(runBlocks({1, 31, 0, 32}, false), reference);
    EXPECT_EQ(runBlocks({13, 51}, true), reference);
}

// Two gains as one pair against processSmoothedGain on each, bit for bit: one snapped and
// one gliding, then a second block, each lane toward its own target. A mono block runs
// gain 0 in both lanes and stores it alone.
TEST(SmoothedGain, PairMatchesTwoGainsBitForBit)
{
    const float coefficient = ondrel::kFeedbackSmoothingCoefficient;
    const float targets[2][2] = {{0.5f, 0.9f}, {-0.25f, 0.125f}}; // per block, per channel
    const std::vector<float> ones(kBlock, 1.0f);
    // Both sets start equal. In the first block gain 0 snaps to 0.5 while gain 1 glides from 0.3
    // towards 0.9; in the second both glide.
    ondrel::SmoothedGain single[2] = {{true, 1.0f}, {false, 0.3f}};
    ondrel::SmoothedGain paired[2] = {single[0], single[1]};
    for (const auto& target : targets) {
        std::vector<float> expected[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
        for (int c = 0; c < 2; ++c)
            ondrel::processSmoothedGain(ones.data(), expected[c].data(), kBlock, single[c], target[c], coefficient);
        // The pair is a working copy for one block: start loads it from the stored gains, each
        // step advances both lanes by one frame, and finish writes it back. Without the finish,
        // the next block would start from stale values.
        ondrel::SmoothedGainPair pair = ondrel::startSmoothedGainPair(paired, target[0], target[1], coefficient, 2);
        for (int k = 0; k < kBlock; ++k) {
            const dsp::ChannelPair value = ondrel::stepSmoothedGain(pair);
            ASSERT_EQ(dsp::channel0(value), expected[0][k]) << k;
            ASSERT_EQ(dsp::channel1(value), expected[1][k]) << k;
        }
        ondrel::finishSmoothedGainPair(pair, 2, paired);
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(paired[c].value, single[c].value) << c;
            EXPECT_EQ(paired[c].snap, single[c].snap) << c;
        }
    }

    // Gain 1 gets a distinct value and a pending snap, so that any write to it by the mono block
    // shows up below.
    ondrel::SmoothedGain mono[2] = {{true, 1.0f}, {true, 7.0f}};
    ondrel::SmoothedGainPair pair = ondrel::startSmoothedGainPair(mono, 0.5f, 0.5f, coefficient, 1);
    for (int k = 0; k < kBlock; ++k)
        ondrel::stepSmoothedGain(pair);
    ondrel::finishSmoothedGainPair(pair, 1, mono);
    EXPECT_EQ(mono[0].value, dsp::channel0(pair.value));
    EXPECT_FALSE(mono[0].snap);
    EXPECT_EQ(mono[1].value, 7.0f); // gain 1 is not the mono block's
    EXPECT_TRUE(mono[1].snap);
}

// ---------------------------------------------------------------------------------------
// GainRamp

class GainRampTest : public ::testing::Test {
protected:
    void SetUp() override { ondrel::prepareGainRamp(ramp, kRate); }

    // Runs one block of ones and returns the gains applied.
    std::vector<float> block(float target, int n = kBlock)
    {
        // With an input of ones, the output is the gain curve itself.
        std::vector<float> ones(static_cast<size_t>(n), 1.0f), out(static_cast<size_t>(n));
        ondrel::processGainRamp(ones.data(), out.data(), n, ramp, target);
        return out;
    }

    ondrel::GainRamp ramp{};
};

TEST_F(GainRampTest, PreparationGivesOneDoublingPer24Milliseconds)
{
    EXPECT_TRUE(ramp.snap);
    EXPECT_EQ(ramp.current, 1.0f);
    // The falling factor is the exact float reciprocal of the rising one, so both directions take
    // the same time per octave.
    EXPECT_EQ(ramp.down, 1.0f / ramp.up);
    EXPECT_EQ(ramp.logUp, std::log(ramp.up));
    EXPECT_NEAR(ramp.up, std::exp2(1.0 / 1152.0), 2e-7); // 6 dB per 1152 samples at 48 kHz

    for (float rate : {22050.0f, 44100.0f, 96000.0f, 192000.0f}) {
        ondrel::GainRamp other{};
        ondrel::prepareGainRamp(other, rate);
        // "6 dB" is a doubling (6.02 dB): one octave of gain per 24 ms at every rate. The
        // float rounding of up near 1 limits the agreement.
        const double doublingsPer24ms = std::log2(static_cast<double>(other.up)) * 0.024 * rate;
        // The tolerance covers the worst rate: at 192 kHz up exceeds 1 by only about 1.5e-4, and a
        // rounding error of 6e-8 in it is already 4e-4 of that.
        EXPECT_NEAR(doublingsPer24ms, 1.0, 1e-3) << rate << " Hz";
    }
}

TEST_F(GainRampTest, SnappedRampJumpsToItsTarget)
{
    const std::vector<float> in = uniformNoise(kBlock, 3);
    std::vector<float> out(kBlock);
    ondrel::processGainRamp(in.data(), out.data(), kBlock, ramp, 2.0f);
    for (int k = 0; k < kBlock; ++k)
        EXPECT_EQ(out[k], in[k] * 2.0f);
    EXPECT_EQ(ramp.current, 2.0f);
    EXPECT_FALSE(ramp.snap);
}

TEST_F(GainRampTest, RisesAtTheFixedRateAndLandsExactlyOnTheTarget)
{
    // Uses up the snap from the preparation, so the ramp stands at exactly 2 and the next target
    // is approached by gliding.
    block(2.0f);
    const double perBlock = std::exp2(32.0 / 1152.0);
    int blocks = 0;
    // The limit of 100 blocks makes a ramp that never lands fail the count below instead of
    // looping for ever.
    while (ramp.current != 4.0f && blocks < 100) {
        const float before = ramp.current;
        const std::vector<float> gains = block(4.0f);
        ++blocks;
        for (float g : gains)
            ASSERT_LE(g, 4.0f) << "overshoot in block " << blocks;
        if (ramp.current == 4.0f) {
            // The landing block holds the target from its first frame; the remaining distance is
            // not spread over the block.
            EXPECT_EQ(gains, std::vector<float>(kBlock, 4.0f)) << "the landing block jumps";
            EXPECT_GT(4.0 / before, 1.0);
            EXPECT_LT(4.0 / before, perBlock) << "lands only when less than a block's travel is left";
        } else {
            EXPECT_NEAR(ramp.current / before, perBlock, 2e-5) << "block " << blocks;
            // The stored gain is the one applied to the last frame, so the next block continues
            // without a repeated or skipped step.
            EXPECT_EQ(gains.back(), ramp.current);
            for (int k = 1; k < kBlock; ++k)
                EXPECT_GT(gains[k], gains[k - 1]);
        }
    }
    // 6 dB at 1 dB per 4 ms is 24 ms = 36 blocks of 32 frames; the last one lands.
    EXPECT_EQ(blocks, 36);
    EXPECT_EQ(block(4.0f), std::vector<float>(kBlock, 4.0f)) << "stays on the target";
}

TEST_F(GainRampTest, FallsWithoutUndershoot)
{
    block(4.0f);
    int blocks = 0;
    while (ramp.current != 1.0f && blocks < 100) {
        const float before = ramp.current;
        for (float g : block(1.0f))
            ASSERT_GE(g, 1.0f) << "undershoot in block " << blocks;
        ++blocks;
        // The landing block is left out, because its jump may be smaller than a full block's
        // travel.
        if (ramp.current != 1.0f) {
            EXPECT_NEAR(ramp.current / before, std::exp2(-32.0 / 1152.0), 2e-5);
        }
    }
    // From 4 to 1 is two halvings, 2304 frames or 72 blocks of 32.
    EXPECT_EQ(blocks, 72); // 12 dB
}

TEST_F(GainRampTest, ZeroTargetIsApproachedButNeverReached)
{
    block(1.0f);
    float previous = ramp.current;
    // The fall is geometric, so each block takes off a fixed share: after 100 blocks, 3200 frames,
    // about 0.146 of the gain is left.
    for (int b = 0; b < 100; ++b) {
        block(0.0f);
        EXPECT_LT(ramp.current, previous);
        EXPECT_GT(ramp.current, 0.0f);
        previous = ramp.current;
    }
}

TEST_F(GainRampTest, EmptyBlockChangesNothingUnlessSnapped)
{
    block(2.0f);
    float out = -1.0f;
    const float in = 1.0f;
    ondrel::processGainRamp(&in, &out, 0, ramp, 3.0f);
    EXPECT_EQ(ramp.current, 2.0f);
    EXPECT_EQ(out, -1.0f);

    ramp.snap = true;
    ondrel::processGainRamp(&in, &out, 0, ramp, 3.0f);
    EXPECT_EQ(ramp.current, 3.0f);
    EXPECT_FALSE(ramp.snap);
    EXPECT_EQ(out, -1.0f);
}

TEST_F(GainRampTest, InPlaceEqualsOutOfPlace)
{
    block(1.0f);
    // The first pass advances the ramp, so its state is saved here and put back before the
    // in-place pass; both then glide from 1 towards 8 along the same path.
    const ondrel::GainRamp start = ramp;
    const std::vector<float> in = uniformNoise(kBlock, 4);
    std::vector<float> separate(kBlock), inPlace = in;
    ondrel::processGainRamp(in.data(), separate.data(), kBlock, ramp, 8.0f);
    ramp = start;
    ondrel::processGainRamp(inPlace.data(), inPlace.data(), kBlock, ramp, 8.0f);
    EXPECT_EQ(inPlace, separate);
}

} // namespace
