// Filter records and runners: reset and coefficient set-up, the recurrence against an
// independent direct-form-I reference, the response against the coefficients' own
// frequency response, the channel rules, and the gliding section's glide.
#include "dsp/BiquadFilter.h"
#include "dsp/GlidingFirstOrderFilter.h"
#include "dsp/StereoBiquadFilter.h"
#include "dsp/StereoFirstOrderFilter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace testing_support;

constexpr double kSampleRate = 48000.0;
// One block length for the noise tests: it sizes the buffers and is also the frame count handed to
// the runners, so the two cannot drift apart. 480 frames at 48 kHz are 10 ms.
constexpr int kFrames = 480;
// Designed sets at 48 kHz: a resonant low-pass (2 kHz, Q 2) and a first-order high-pass (1 kHz).
constexpr double kLowPass[6] = {0.01600170063582095, 0.0320034012716419, 0.01600170063582095, 1.0,
                                -1.8144482140415825, 0.8784550165848662};
// Both sets list the numerator first, then the denominator from a0 on. A second-order denominator
// therefore starts at index 3 and a first-order one at index 2, and the reference calls below rely
// on those offsets. Here b0 + b1 is 0, so a constant input gives no output, while the low-pass
// sums to 0.0640068 above and below and passes it at gain 1.
constexpr double kHighPass[4] = {0.9384882314963784, -0.9384882314963784, 1.0, -0.8769764629927569};

// Direct form I in double, from the coefficients as stored in the record (narrowed where the
// record is float), so that only the arithmetic of the runner differs from it.
std::vector<double> directFormOne(const std::vector<double>& x, const double* b, const double* a, int order)
{
    // Outputs are kept at full length because the recurrence reads back its own earlier results;
    // they are filled in rising order of n, so y[n - i] is final when it is used.
    std::vector<double> y(x.size());
    for (size_t n = 0; n < x.size(); ++n) {
        // a[0] is never read, so the set must be normalised to a0 = 1, as both sets above are.
        double acc = b[0] * x[n];
        // Terms reaching before the first sample are skipped, which is the same as a zero history
        // and matches a record whose states were reset. With order 2, n = 0 uses only b[0] x[0], n
        // = 1 adds the i = 1 terms, and from n = 2 on the full sum runs.
        for (int i = 1; i <= order; ++i)
            if (n >= static_cast<size_t>(i))
                acc += b[i] * x[n - static_cast<size_t>(i)] - a[i] * y[n - static_cast<size_t>(i)];
        y[n] = acc;
    }
    return y;
}

// Rounds each coefficient to float and widens it back, so the double reference works with the very
// values a float record holds. 0.1, for instance, comes back as about 0.1000000015.
std::vector<double> narrowed(const double* set, int count)
{
    std::vector<double> result;
    for (int i = 0; i < count; ++i)
        result.push_back(static_cast<float>(set[i]));
    return result;
}

// Each field starts at 9, which is neither 0 nor 1, so a field that reset skips is caught. The
// expected coefficients, b0 = a0 = 1 and the rest 0, reduce the recurrence to y = x.
TEST(FilterRecords, ResetGivesZeroStatesAndPassThroughCoefficients)
{
    dsp::StereoFirstOrderFilter first{9, 9, 9, 9, 9, 9};
    reset(first);
    EXPECT_EQ(first.state0, 0.0f);
    EXPECT_EQ(first.state1, 0.0f);
    EXPECT_EQ(first.b0, 1.0f);
    EXPECT_EQ(first.b1, 0.0f);
    EXPECT_EQ(first.a0, 1.0f);
    EXPECT_EQ(first.a1, 0.0f);

    // snap starts false because reset has to raise it: after a reset the next block with samples
    // begins at its target instead of gliding there from pass-through.
    dsp::GlidingFirstOrderFilter gliding{false, 9, 9, 9, 9, 9};
    reset(gliding);
    EXPECT_TRUE(gliding.snap);
    EXPECT_EQ(gliding.state, 0.0f);
    EXPECT_EQ(gliding.b0, 1.0f);
    EXPECT_EQ(gliding.b1, 0.0f);
    EXPECT_EQ(gliding.a0, 1.0f);
    EXPECT_EQ(gliding.a1, 0.0f);

    dsp::BiquadFilter biquad{9, 9, 9, 9, 9, 9, 9, 9};
    reset(biquad);
    EXPECT_EQ(biquad.s1, 0.0f);
    EXPECT_EQ(biquad.s2, 0.0f);
    EXPECT_EQ(biquad.b0, 1.0f);
    EXPECT_EQ(biquad.b1, 0.0f);
    EXPECT_EQ(biquad.b2, 0.0f);
    EXPECT_EQ(biquad.a0, 1.0f);
    EXPECT_EQ(biquad.a1, 0.0f);
    EXPECT_EQ(biquad.a2, 0.0f);

    dsp::BiquadFilterDouble biquadDouble{9, 9, 9, 9, 9, 9, 9, 9};
    reset(biquadDouble);
    EXPECT_EQ(biquadDouble.s1, 0.0);
    EXPECT_EQ(biquadDouble.s2, 0.0);
    EXPECT_EQ(biquadDouble.b0, 1.0);
    EXPECT_EQ(biquadDouble.b1, 0.0);
    EXPECT_EQ(biquadDouble.b2, 0.0);
    EXPECT_EQ(biquadDouble.a0, 1.0);
    EXPECT_EQ(biquadDouble.a1, 0.0);
    EXPECT_EQ(biquadDouble.a2, 0.0);

    // The states come first in this record, one pair per channel, followed by a single coefficient
    // set that both channels share; reset has to clear both pairs.
    dsp::StereoBiquadFilter stereo{{{9, 9}, {9, 9}}, 9, 9, 9, 9, 9, 9};
    reset(stereo);
    for (const auto& channel : stereo.state) {
        EXPECT_EQ(channel.s1, 0.0f);
        EXPECT_EQ(channel.s2, 0.0f);
    }
    EXPECT_EQ(stereo.b0, 1.0f);
    EXPECT_EQ(stereo.b1, 0.0f);
    EXPECT_EQ(stereo.b2, 0.0f);
    EXPECT_EQ(stereo.a0, 1.0f);
    EXPECT_EQ(stereo.a1, 0.0f);
    EXPECT_EQ(stereo.a2, 0.0f);
}

// Multiplying by 1 and adding zero terms loses nothing in floating point, so whole vectors are
// compared for equality rather than within a tolerance.
TEST(FilterRecords, PassThroughSetPassesAudioUnchanged)
{
    const std::vector<float> left = uniformNoise(kFrames, 1);
    const std::vector<float> right = uniformNoise(kFrames, 2);
    const float* in[2] = {left.data(), right.data()};
    std::vector<float> outLeft(kFrames), outRight(kFrames);
    float* out[2] = {outLeft.data(), outRight.data()};

    dsp::StereoFirstOrderFilter first{};
    reset(first);
    dsp::processFirstOrder(in, out, kFrames, 2, first);
    EXPECT_EQ(outLeft, left);
    EXPECT_EQ(outRight, right);

    dsp::GlidingFirstOrderFilter gliding{};
    reset(gliding);
    // The target equals what reset stored, so each coefficient has no distance to cover and the
    // glide factor of 0.01 cannot change the result.
    const float passThrough[4] = {1, 0, 1, 0};
    dsp::processGlidingFirstOrder(left.data(), outLeft.data(), kFrames, gliding, passThrough, 0.01f);
    EXPECT_EQ(outLeft, left);

    dsp::BiquadFilter biquad{};
    reset(biquad);
    dsp::processBiquad(right.data(), outRight.data(), kFrames, biquad);
    EXPECT_EQ(outRight, right);

    dsp::BiquadFilterDouble biquadDouble{};
    reset(biquadDouble);
    const std::vector<double> wide = toDouble(left);
    std::vector<double> wideOut(kFrames);
    dsp::processBiquad(wide.data(), wideOut.data(), kFrames, biquadDouble);
    EXPECT_EQ(wideOut, wide);

    dsp::StereoBiquadFilter stereo{};
    reset(stereo);
    dsp::processBiquadStereo(in, out, kFrames, stereo);
    EXPECT_EQ(outLeft, left);
    EXPECT_EQ(outRight, right);
    // The right input goes into outLeft, which still holds the left signal from the stereo run, so
    // the match can only come from this call.
    dsp::processBiquadMono(right.data(), outLeft.data(), kFrames, stereo);
    EXPECT_EQ(outLeft, right);
}

// The records start with non-zero states and zero coefficients: the states must survive the call
// and the coefficients must all be replaced. This is what lets a running filter be retuned without
// restarting it.
TEST(FilterRecords, SetCoefficientsNarrowsEachCoefficientAndKeepsStates)
{
    // The values within a set differ from one another, so two swapped coefficients would show. 1/3
    // has no exact binary form, so its float and double versions differ by about 1e-8 and reveal
    // whether narrowing took place.
    const double set6[6] = {0.1, 0.2, 0.3, 1.0, -0.4, 1.0 / 3.0};
    const double set4[4] = {0.1, -0.7, 1.0, 1.0 / 3.0};

    dsp::BiquadFilter biquad{0.5f, -0.5f, 0, 0, 0, 0, 0, 0};
    setCoefficients(biquad, set6);
    EXPECT_EQ(biquad.s1, 0.5f);
    EXPECT_EQ(biquad.s2, -0.5f);
    const float biquadValues[6] = {biquad.b0, biquad.b1, biquad.b2, biquad.a0, biquad.a1, biquad.a2};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(biquadValues[i], static_cast<float>(set6[i])) << "coefficient " << i;

    dsp::StereoBiquadFilter stereo{{{0.5f, -0.5f}, {0.25f, -0.25f}}, 0, 0, 0, 0, 0, 0};
    setCoefficients(stereo, set6);
    EXPECT_EQ(stereo.state[1].s2, -0.25f);
    const float stereoValues[6] = {stereo.b0, stereo.b1, stereo.b2, stereo.a0, stereo.a1, stereo.a2};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(stereoValues[i], static_cast<float>(set6[i])) << "coefficient " << i;

    dsp::BiquadFilterDouble biquadDouble{0.5, -0.5, 0, 0, 0, 0, 0, 0};
    setCoefficients(biquadDouble, set6);
    EXPECT_EQ(biquadDouble.s1, 0.5);
    // The double record must hold the set exactly as given; a detour through float would already
    // fail on 0.1.
    const double doubleValues[6] = {biquadDouble.b0, biquadDouble.b1, biquadDouble.b2,
                                    biquadDouble.a0, biquadDouble.a1, biquadDouble.a2};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(doubleValues[i], set6[i]) << "coefficient " << i;

    dsp::StereoFirstOrderFilter first{0.5f, -0.5f, 0, 0, 0, 0};
    setCoefficients(first, set4);
    EXPECT_EQ(first.state1, -0.5f);
    const float firstValues[4] = {first.b0, first.b1, first.a0, first.a1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(firstValues[i], static_cast<float>(set4[i])) << "coefficient " << i;

    // Setting coefficients directly leaves snap raised as well as the state, so it does not count
    // as the first block.
    dsp::GlidingFirstOrderFilter gliding{true, 0.5f, 0, 0, 0, 0};
    setCoefficients(gliding, set4);
    EXPECT_TRUE(gliding.snap);
    EXPECT_EQ(gliding.state, 0.5f);
    const float glidingValues[4] = {gliding.b0, gliding.b1, gliding.a0, gliding.a1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(glidingValues[i], static_cast<float>(set4[i])) << "coefficient " << i;
}

TEST(FilterRecords, SectionsMatchDirectFormOneReference)
{
    const std::vector<float> x = uniformNoise(kFrames, 3);
    const std::vector<double> xWide = toDouble(x);
    const std::vector<double> lowPass = narrowed(kLowPass, 6);
    const std::vector<double> highPass = narrowed(kHighPass, 4);
    // The feedback part is passed as a pointer to a0, at index 3 for the six-value set and index 2
    // for the four-value one; the last argument is the order and must fit the set.
    const std::vector<double> lowPassReference = directFormOne(xWide, &lowPass[0], &lowPass[3], 2);
    const std::vector<double> highPassReference = directFormOne(xWide, &highPass[0], &highPass[2], 1);
    // Float arithmetic on unit-level noise; the resonance (Q 2) amplifies rounding a little.
    const double floatTolerance = 2e-6; // about -114 dB below full scale

    // reset has to come before setCoefficients: it writes pass-through coefficients, so the
    // opposite order would wipe out the design and leave y = x.
    dsp::BiquadFilter biquad{};
    reset(biquad);
    setCoefficients(biquad, kLowPass);
    std::vector<float> y(kFrames);
    dsp::processBiquad(x.data(), y.data(), kFrames, biquad);
    EXPECT_LT(maxAbsDifference(toDouble(y), lowPassReference), floatTolerance);

    dsp::StereoBiquadFilter stereo{};
    reset(stereo);
    setCoefficients(stereo, kLowPass);
    dsp::processBiquadMono(x.data(), y.data(), kFrames, stereo);
    EXPECT_LT(maxAbsDifference(toDouble(y), lowPassReference), floatTolerance);

    dsp::StereoFirstOrderFilter first{};
    reset(first);
    setCoefficients(first, kHighPass);
    const float* in[1] = {x.data()};
    float* out[1] = {y.data()};
    dsp::processFirstOrder(in, out, kFrames, 1, first);
    EXPECT_LT(maxAbsDifference(toDouble(y), highPassReference), floatTolerance);

    dsp::BiquadFilterDouble biquadDouble{};
    reset(biquadDouble);
    setCoefficients(biquadDouble, kLowPass);
    std::vector<double> yWide(kFrames);
    dsp::processBiquad(xWide.data(), yWide.data(), kFrames, biquadDouble);
    // This reference takes the designed set without narrowing, since the double record stores it
    // unrounded. Narrowed coefficients would bring in an error far above the 1e-13 allowed here.
    EXPECT_LT(maxAbsDifference(yWide, directFormOne(xWide, &kLowPass[0], &kLowPass[3], 2)),
              1e-13); // double rounding only, about -260 dB
}

TEST(FilterRecords, SteadyStateSineFollowsTheCoefficientsResponse)
{
    // 1.5 kHz and 6 kHz sit on whole periods of 960 frames at 48 kHz; the first 960 frames
    // let the transient (poles at radius 0.94) die away.
    for (double frequency : {1500.0, 6000.0}) {
        // 960 frames hold 30 periods of 1.5 kHz (32 samples each) or 120 periods of 6 kHz (8
        // samples each). The signal is twice that long, one half for settling and one for
        // measuring.
        const std::vector<float> x = toFloat(sine(2 * 960, frequency, kSampleRate));
        std::vector<float> y(x.size());
        dsp::BiquadFilter biquad{};
        reset(biquad);
        setCoefficients(biquad, kLowPass);
        dsp::processBiquad(x.data(), y.data(), static_cast<int>(x.size()), biquad);
        // Only the second half is measured. With the low-pass poles at radius 0.937, 960 frames
        // shrink the transient by a factor of about 1e-27, and the high-pass pole at 0.877 decays
        // faster still.
        const double measured = magnitudeAt(y.data() + 960, 960, frequency, kSampleRate);
        const double expected = responseMagnitude(kLowPass, 2, frequency, kSampleRate);
        EXPECT_NEAR(measured, expected, 1e-4 * expected) << frequency << " Hz"; // 0.001 dB

        dsp::StereoFirstOrderFilter first{};
        reset(first);
        setCoefficients(first, kHighPass);
        const float* in[1] = {x.data()};
        float* out[1] = {y.data()};
        dsp::processFirstOrder(in, out, static_cast<int>(x.size()), 1, first);
        const double measuredHigh = magnitudeAt(y.data() + 960, 960, frequency, kSampleRate);
        const double expectedHigh = responseMagnitude(kHighPass, 1, frequency, kSampleRate);
        EXPECT_NEAR(measuredHigh, expectedHigh, 1e-4 * expectedHigh) << frequency << " Hz";
    }
}

// Channel 1 of a stereo run must equal a run of the same signal alone, bit for bit. The left
// signal is different noise, so any leak between the channels, or a state taken from the wrong
// one, would break the equality.
TEST(FilterRecords, StereoRunnersKeepChannelsApart)
{
    const std::vector<float> left = uniformNoise(kFrames, 4);
    const std::vector<float> right = uniformNoise(kFrames, 5);
    const float* in[2] = {left.data(), right.data()};
    std::vector<float> outLeft(kFrames), outRight(kFrames), mono(kFrames);
    float* out[2] = {outLeft.data(), outRight.data()};

    dsp::StereoBiquadFilter stereo{};
    reset(stereo);
    setCoefficients(stereo, kLowPass);
    dsp::processBiquadStereo(in, out, kFrames, stereo);
    dsp::BiquadFilter single{};
    reset(single);
    setCoefficients(single, kLowPass);
    dsp::processBiquad(right.data(), mono.data(), kFrames, single);
    EXPECT_EQ(outRight, mono);
    // Equal outputs say nothing about what the next block starts from, so the final states are
    // compared too.
    EXPECT_EQ(stereo.state[1].s1, single.s1);
    EXPECT_EQ(stereo.state[1].s2, single.s2);

    dsp::StereoFirstOrderFilter first{};
    reset(first);
    setCoefficients(first, kHighPass);
    dsp::processFirstOrder(in, out, kFrames, 2, first);
    dsp::StereoFirstOrderFilter firstMono{};
    reset(firstMono);
    setCoefficients(firstMono, kHighPass);
    const float* inRight[1] = {right.data()};
    float* outMono[1] = {mono.data()};
    dsp::processFirstOrder(inRight, outMono, kFrames, 1, firstMono);
    EXPECT_EQ(outRight, mono);
    // The single-channel run keeps its history in state0 although its signal was the right one:
    // the slot follows the position in the pointer array. Hence state1 of the stereo record is
    // compared with state0 of the mono one.
    EXPECT_EQ(first.state1, firstMono.state0);
}

TEST(FilterRecords, MonoBiquadLeavesChannelOneStatesAlone)
{
    dsp::StereoBiquadFilter stereo{};
    reset(stereo);
    setCoefficients(stereo, kLowPass);
    // Non-zero values that float holds exactly, so both clearing and processing channel 1 would
    // show in the exact comparisons below.
    stereo.state[1] = {0.125f, -0.375f};
    const std::vector<float> x = uniformNoise(32, 6);
    std::vector<float> y(32);
    dsp::processBiquadMono(x.data(), y.data(), 32, stereo);
    // Shows that the block really ran; without it, a runner that did nothing would pass the two
    // checks on channel 1.
    EXPECT_NE(stereo.state[0].s1, 0.0f);
    EXPECT_EQ(stereo.state[1].s1, 0.125f);
    EXPECT_EQ(stereo.state[1].s2, -0.375f);
}

// The runner handles one or two channels. For another count it must return without touching
// outputs or states, rather than process the channels it could.
TEST(FilterRecords, FirstOrderIgnoresUnsupportedChannelCounts)
{
    dsp::StereoFirstOrderFilter filter{};
    setCoefficients(filter, kHighPass);
    filter.state0 = 0.25f;
    filter.state1 = -0.25f;
    const std::vector<float> x = uniformNoise(3 * 32, 7);
    // Three valid pointers of 32 frames each, so that a count of 3 has real buffers behind it and
    // stray writes would land in y, where the fill value of 42 exposes them.
    const float* in[3] = {&x[0], &x[32], &x[64]};
    for (int channels : {0, 3, -1}) {
        std::vector<float> y(3 * 32, 42.0f);
        float* out[3] = {&y[0], &y[32], &y[64]};
        dsp::processFirstOrder(in, out, 32, channels, filter);
        EXPECT_EQ(y, std::vector<float>(3 * 32, 42.0f)) << channels << " channels";
        EXPECT_EQ(filter.state0, 0.25f) << channels << " channels";
        EXPECT_EQ(filter.state1, -0.25f) << channels << " channels";
    }
}

TEST(FilterRecords, EmptyBlocksKeepEveryState)
{
    const float x[1] = {1.0f};
    float y[1] = {42.0f};
    const float* in[2] = {x, x};
    float* out[2] = {y, y};
    // A negative count has to behave like an empty block, not be turned into a huge unsigned
    // length.
    for (int frames : {0, -5}) {
        dsp::StereoFirstOrderFilter first{0.25f, -0.25f, 1, 1, 1, 1};
        dsp::processFirstOrder(in, out, frames, 2, first);
        EXPECT_EQ(first.state0, 0.25f);
        EXPECT_EQ(first.state1, -0.25f);

        dsp::StereoBiquadFilter stereo{{{0.5f, -0.5f}, {0.25f, -0.25f}}, 1, 1, 1, 1, 1, 1};
        dsp::processBiquadStereo(in, out, frames, stereo);
        dsp::processBiquadMono(x, y, frames, stereo);
        EXPECT_EQ(stereo.state[0].s1, 0.5f);
        EXPECT_EQ(stereo.state[1].s2, -0.25f);

        // The snap flag waits for a block that has samples.
        dsp::GlidingFirstOrderFilter gliding{true, 0.25f, 0.5f, 0.5f, 0.5f, 0.5f};
        // The target differs from the stored 0.5 in each coefficient, so a snap carried out too
        // early would show in b0 as 1.
        const float target[4] = {1, 2, 3, 4};
        dsp::processGlidingFirstOrder(x, y, frames, gliding, target, 0.5f);
        EXPECT_TRUE(gliding.snap);
        EXPECT_EQ(gliding.state, 0.25f);
        EXPECT_EQ(gliding.b0, 0.5f);
        // y is shared by all the runners called in this loop and is never refilled, so this one
        // check covers each of them.
        EXPECT_EQ(y[0], 42.0f) << frames << " frames wrote output";
    }
}

TEST(GlidingFirstOrder, SnapStartsAtTheTargetAndThenRunsAsAFixedSection)
{
    const float target[4] = {0.35f, 0.1f, 1.0f, -0.65f};
    // The coefficients of 9 must be replaced before the first sample is computed; if even one
    // sample used them, the output would part from the fixed section below.
    dsp::GlidingFirstOrderFilter gliding{true, 0.0f, 9.0f, 9.0f, 9.0f, 9.0f};
    const std::vector<float> x = uniformNoise(64, 8);
    std::vector<float> y(64), reference(64);
    dsp::processGlidingFirstOrder(x.data(), y.data(), 64, gliding, target, 0.3f);
    EXPECT_FALSE(gliding.snap);
    EXPECT_EQ(gliding.b0, target[0]);
    EXPECT_EQ(gliding.b1, target[1]);
    // A snap takes over a0 as well, whereas gliding leaves it where it was.
    EXPECT_EQ(gliding.a0, target[2]);
    EXPECT_EQ(gliding.a1, target[3]);

    dsp::StereoFirstOrderFilter fixed{0.0f, 0.0f, target[0], target[1], target[2], target[3]};
    const float* in[1] = {x.data()};
    float* out[1] = {reference.data()};
    dsp::processFirstOrder(in, out, 64, 1, fixed);
    // After the snap the distance to the target is zero, so the glide of 0.3 adds nothing and the
    // coefficients stay put. That makes an exact match with the fixed section possible.
    EXPECT_EQ(y, reference);
}

TEST(GlidingFirstOrder, CoefficientsApproachTheTargetGeometricallyAndA0NeverMoves)
{
    const float target[4] = {0.2f, -0.4f, 1.0f, -0.6f};
    dsp::GlidingFirstOrderFilter gliding{false, 0.0f, 1.0f, 0.0f, 0.5f, 0.0f};
    const float glide = 0.01f;
    // Silence is enough here: the coefficients move once per sample whatever the signal is, and
    // only they are checked.
    std::vector<float> x(100, 0.0f), y(100);
    dsp::processGlidingFirstOrder(x.data(), y.data(), 100, gliding, target, glide);
    // After n samples the remaining distance is (1 - glide)^n of the initial one.
    const double remaining = std::pow(1.0 - glide, 100);
    // 0.99^100 is about 0.366, so b0 should end near 0.2 + 0.8 x 0.366 = 0.493, b1 near -0.254 and
    // a1 near -0.380. The tolerance leaves room for rounding over 100 float steps.
    EXPECT_NEAR(gliding.b0, 0.2 + 0.8 * remaining, 1e-5);
    EXPECT_NEAR(gliding.b1, -0.4 + 0.4 * remaining, 1e-5);
    EXPECT_NEAR(gliding.a1, -0.6 + 0.6 * remaining, 1e-5);
    // a0 started at 0.5 with a target of 1, so an exact 0.5 proves that it was not glided at all.
    EXPECT_EQ(gliding.a0, 0.5f);

    // The first sample already uses the glided coefficient: y0 = (b0 + (t - b0) g) x0.
    dsp::GlidingFirstOrderFilter fresh{false, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    const float one = 1.0f;
    float first = 0.0f;
    dsp::processGlidingFirstOrder(&one, &first, 1, fresh, target, 0.5f);
    // With b0 = 1, a target of 0.2 and a glide of 0.5, the coefficient becomes 1 + (0.2 - 1) x 0.5
    // = 0.6 before it is used; gliding after the sample would give 1. The state is 0, so b1 and a1
    // play no part in this output.
    EXPECT_FLOAT_EQ(first, 0.6f);
}

} // namespace
