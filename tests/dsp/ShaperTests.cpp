// The rational soft clipper and the soft-knee shaper: set-up values, the curve's
// landmarks, and the continuity the set-up promises.
#include "dsp/GainConversions.h"
#include "dsp/SoftClipper.h"
#include "dsp/SoftKneeShaper.h"
#include "support/LaneBits.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace {

// Sends one sample through the block runner, so the curve tests exercise the same routine as real
// blocks. The record is const, so calls do not influence each other through it.
float clip(const dsp::SoftClipper& clipper, float x)
{
    float y = 0.0f;
    dsp::processSoftClipper(&x, &y, 1, clipper);
    return y;
}

float shape(const dsp::SoftKneeShaper& shaper, float x)
{
    float y = 0.0f;
    dsp::processSoftKneeShaper(&x, &y, 1, shaper);
    return y;
}

// Inputs for the wide passes: a sweep through the curves' bends and beyond, then the
// signed zeros, infinities, NaN, subnormals and huge values; the gains and mixes vary by
// element. The block lengths leave remainders after eight- and four-lane loops.
struct PassSignals {
    std::vector<float> x, a, b, drive, makeUp;
};
PassSignals passSignals()
{
    PassSignals p;
    for (int i = -300; i <= 300; ++i)
        p.x.push_back(0.01f * static_cast<float>(i) + 0.0003f * static_cast<float>(i % 11));
    const float inf = std::numeric_limits<float>::infinity();
    for (float v : {0.0f, -0.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), 1e-40f, -1e-40f, 3e38f, -3e38f})
        p.x.push_back(v);
    for (size_t k = 0; k < p.x.size(); ++k) {
        p.a.push_back(0.3f * static_cast<float>(static_cast<int>(k % 7) - 3));
        p.b.push_back(0.8f + 0.01f * static_cast<float>(k % 5));
        p.drive.push_back(0.25f + 0.5f * static_cast<float>(k % 4));
        p.makeUp.push_back(1.0f / p.drive.back());
    }
    return p;
}
std::vector<int> passLengths(const PassSignals& p)
{
    return {1, 3, 9, 32, static_cast<int>(p.x.size())};
}

// Drive must not be 0 here, because the curve test divides by it; DriveZeroIsAPlainGain covers
// that setting.
struct ClipperCase {
    std::string name;
    float drive;
    float inputGainDb;
    float outputGainDb;
};

void PrintTo(const ClipperCase& c, std::ostream* os)
{
    *os << c.name;
}

class SoftClipperCurve : public ::testing::TestWithParam<ClipperCase> {};

// The curve written with u = gi drive x, evaluated in double: an independent form of the
// rational function that the record's A, B, C encode.
TEST_P(SoftClipperCurve, FollowsTheRationalTanhApproximation)
{
    const ClipperCase& c = GetParam();
    dsp::SoftClipper clipper{};
    dsp::setSoftClipper(clipper, c.drive, c.inputGainDb, c.outputGainDb);
    const double gi = std::pow(10.0, c.inputGainDb / 20.0);
    const double go = std::pow(10.0, c.outputGainDb / 20.0);
    const double inputDrive = gi * c.drive;
    const double ceiling = go / c.drive;
    EXPECT_NEAR(clipper.L, ceiling, 1e-6 * ceiling);

    // Stepping u rather than x makes each setting cover the same stretch of the curve, including
    // both flat ends beyond |u| = 3.
    for (int i = -400; i <= 400; ++i) {
        const double x = (i / 100.0) / inputDrive; // u from -4 to 4
        const double u = inputDrive * x;
        double expected = (gi * go / inputDrive) * u * (27.0 + u * u) / (27.0 + 9.0 * u * u);
        // The fraction reaches 1 at u = 3, since 3 * 36 / 108 = 1, and rises above it afterwards:
        // at u = 4 it is 4 * 43 / 171 = 1.006. The clamp supplies the flat top from there on.
        expected = std::fmax(-ceiling, std::fmin(ceiling, expected));
        EXPECT_NEAR(clip(clipper, static_cast<float>(x)), expected, 1e-6 * ceiling) << "u = " << u;
    }

    // Small-signal gain gi go: slope at the origin.
    const float tiny = 1e-4f / static_cast<float>(inputDrive);
    // At u = 1e-4 the curve departs from a straight line by about 8/27 u^2, or 3e-9 of the value,
    // far below the tolerance.
    EXPECT_NEAR(clip(clipper, tiny) / tiny, gi * go, 1e-6 * gi * go);
}

// Every variant of the driven pass (SSE2 or plain, AVX2 where it is built) gives the bits
// of the one-sample curve between the two gains.
TEST_P(SoftClipperCurve, DrivenPassVariantsGiveTheCurvesBits)
{
    const ClipperCase& c = GetParam();
    dsp::SoftClipper clipper{};
    dsp::setSoftClipper(clipper, c.drive, c.inputGainDb, c.outputGainDb);
    const PassSignals p = passSignals();
    for (const dsp::DrivenSoftClipperPass pass : {dsp::drivenSoftClipperBaseline(), dsp::drivenSoftClipperWide()})
        for (int n : passLengths(p)) {
            std::vector<float> out(p.x.size() + 1, 99.0f);
            pass(p.x.data(), p.drive.data(), p.makeUp.data(), out.data(), n, clipper);
            for (int k = 0; k < n; ++k)
                ASSERT_EQ(testing_support::bitsOf(out[static_cast<size_t>(k)]),
                          testing_support::bitsOf(dsp::softClip(clipper, p.x[static_cast<size_t>(k)] *
                                                                             p.drive[static_cast<size_t>(k)]) *
                                                  p.makeUp[static_cast<size_t>(k)]))
                    << "n " << n << ", k " << k;
            EXPECT_EQ(out[static_cast<size_t>(n)], 99.0f) << "n " << n;
        }
}

INSTANTIATE_TEST_SUITE_P(Settings, SoftClipperCurve,
                         ::testing::Values(ClipperCase{"Drive1", 1.0f, 0.0f, 0.0f},
                                           ClipperCase{"Drive08", 0.8f, 0.0f, 0.0f},
                                           ClipperCase{"Drive05Gains", 0.5f, 6.0f, -3.0f},
                                           ClipperCase{"Drive2Gains", 2.0f, -4.0f, 10.0f}),
                         [](const ::testing::TestParamInfo<ClipperCase>& info) { return info.param.name; });

TEST(SoftClipper, DriveOneRecordAndLandmarks)
{
    dsp::SoftClipper clipper{};
    dsp::setSoftClipper(clipper, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(clipper.A, 1.0f / 9.0f);
    EXPECT_EQ(clipper.B, 3.0f);
    EXPECT_EQ(clipper.C, 3.0f);
    EXPECT_EQ(clipper.L, 1.0f);

    EXPECT_EQ(clip(clipper, 3.0f), 1.0f);
    EXPECT_EQ(clip(clipper, -3.0f), -1.0f);
    EXPECT_EQ(clip(clipper, 0.0f), 0.0f);
    // 1e18 squared is 1e36 and still fits a float, while its cube does not, so a formula that
    // cubes x would overflow here.
    for (float x : {3.001f, 3.5f, 4.0f, 10.0f, 100.0f, 1e6f, 1e18f}) {
        EXPECT_EQ(clip(clipper, x), 1.0f) << x;
        EXPECT_EQ(clip(clipper, -x), -1.0f) << -x;
    }
    // Rises monotonically to the flat top.
    float previous = 0.0f;
    for (int i = 1; i <= 300; ++i) {
        const float y = clip(clipper, i / 100.0f);
        EXPECT_GE(y, previous) << i / 100.0f;
        previous = y;
    }
    EXPECT_NEAR(clip(clipper, 1e-4f), 1e-4f, 1e-10f); // slope 1 at 0
}

TEST(SoftClipper, DriveZeroPointEightRecord)
{
    dsp::SoftClipper clipper{};
    dsp::setSoftClipper(clipper, 0.8f, 0.0f, 0.0f);
    // With u = 0.8 x, the fraction (27 + u^2) / (27 + 9 u^2) becomes 1/9 (x^2 + 27/0.64) / (x^2 +
    // 3/0.64). That gives 1/9 and 3 / 0.64 = 4.6875, and the ceiling is 1 / 0.8 = 1.25.
    EXPECT_FLOAT_EQ(clipper.A, 1.0f / 9.0f);
    EXPECT_FLOAT_EQ(clipper.B, 4.6875f);
    EXPECT_FLOAT_EQ(clipper.C, 4.6875f);
    EXPECT_FLOAT_EQ(clipper.L, 1.25f);
    EXPECT_NEAR(clip(clipper, 3.0f / 0.8f), 1.25f, 1e-6f); // the top at u = 3
    EXPECT_EQ(clip(clipper, 10.0f), clipper.L);
}

TEST(SoftClipper, DriveZeroIsAPlainGain)
{
    dsp::SoftClipper clipper{};
    dsp::setSoftClipper(clipper, 0.0f, 6.0f, -2.0f);
    const float gain = dsp::dbToGain(6.0f) * dsp::dbToGain(-2.0f);
    EXPECT_EQ(clipper.A, gain);
    // 3 / drive^2 has no finite value at drive 0, so this setting has its own constants. B is the
    // smallest normal float instead of 0, and the infinite ceiling keeps large inputs linear.
    EXPECT_EQ(clipper.B, std::numeric_limits<float>::min());
    EXPECT_EQ(clipper.C, 0.0f);
    EXPECT_EQ(clipper.L, std::numeric_limits<float>::infinity());
    for (float x : {-100.0f, -1.0f, 1e-3f, 0.5f, 3.0f, 1e4f})
        EXPECT_FLOAT_EQ(clip(clipper, x), gain * x) << x;
}

TEST(SoftClipper, ChannelsRunTheSameCurveOnEachChannel)
{
    dsp::SoftClipper clipper{};
    dsp::setSoftClipper(clipper, 1.0f, 0.0f, 0.0f);
    const std::vector<float> left = testing_support::uniformNoise(32, 1, 5.0f);
    const std::vector<float> right = testing_support::uniformNoise(32, 2, 5.0f);
    const float* in[2] = {left.data(), right.data()};
    std::vector<float> outLeft(32, 42.0f), outRight(32, 42.0f), expected(32);
    float* out[2] = {outLeft.data(), outRight.data()};

    dsp::processSoftClipperChannels(in, out, 32, 0, clipper);
    EXPECT_EQ(outLeft, std::vector<float>(32, 42.0f)) << "no channel: nothing written";

    dsp::processSoftClipperChannels(in, out, 32, 2, clipper);
    // The single-channel runner, compared with the formula in SoftClipperCurve, provides the
    // expected values. The two seeds make left and right differ, so swapped channels would fail.
    dsp::processSoftClipper(left.data(), expected.data(), 32, clipper);
    EXPECT_EQ(outLeft, expected);
    dsp::processSoftClipper(right.data(), expected.data(), 32, clipper);
    EXPECT_EQ(outRight, expected);
}

TEST(SoftKneeShaper, LimiterSettingRecord)
{
    // Threshold 0 dB, slope 0, knee 15 %: unity below 0.85, flat 1 above 1.15.
    dsp::SoftKneeShaper shaper{};
    dsp::setSoftKneeShaper(shaper, 0.0f, 0.0f, 0.15f, 0.0f, 0.0f);
    EXPECT_EQ(shaper.inputGain, 1.0f);
    EXPECT_EQ(shaper.outputGain, 1.0f);
    EXPECT_EQ(shaper.slope, 0.0f);
    EXPECT_EQ(shaper.offset, 1.0f);
    EXPECT_FLOAT_EQ(shaper.kneeStart, 0.85f);
    EXPECT_FLOAT_EQ(shaper.kneeEnd, 1.15f);
    // The parabola k2 e^2 + k1 e + k0 joins a slope of 1 at 0.85 to a slope of 0 at 1.15. So k2 =
    // (0 - 1) / (2 * 0.3) = -1.667, k1 = 1 - 2 k2 * 0.85 = 3.833, and meeting y = e at the start
    // gives k0 = k2 * 0.85^2 = -1.204.
    EXPECT_NEAR(shaper.k2, -1.666667f, 1e-5f);
    EXPECT_NEAR(shaper.k1, 3.833333f, 1e-5f);
    EXPECT_NEAR(shaper.k0, -1.204167f, 1e-5f);
    EXPECT_NEAR(shaper.k0, shaper.k2 * shaper.kneeStart * shaper.kneeStart, 1e-6f);

    EXPECT_EQ(shape(shaper, 0.5f), 0.5f);
    EXPECT_EQ(shape(shaper, 1.2f), 1.0f);
    EXPECT_EQ(shape(shaper, -50.0f), -1.0f);
    // The parabola at 1 is -1.6667 + 3.8333 - 1.2042 = 0.9625.
    EXPECT_NEAR(shape(shaper, 1.0f), 1.0f - 0.15f / 4.0f, 1e-6f); // mid-knee: T - w T / 4
}

// The knee width is a fraction of the threshold, taken on either side of it. A slope of 0 limits,
// one between 0 and 1 compresses and one above 1 expands.
struct KneeCase {
    std::string name;
    float thresholdDb;
    float slope;
    float kneeWidth;
    float inputGainDb;
    float outputGainDb;
};

void PrintTo(const KneeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SoftKneeShaperCurve : public ::testing::TestWithParam<KneeCase> {
  protected:
    void SetUp() override
    {
        const KneeCase& c = GetParam();
        dsp::setSoftKneeShaper(shaper, c.thresholdDb, c.slope, c.kneeWidth, c.inputGainDb, c.outputGainDb);
    }
    dsp::SoftKneeShaper shaper{};
};

TEST_P(SoftKneeShaperCurve, ZeroOddAndPlainGainBelowTheKnee)
{
    EXPECT_EQ(shape(shaper, 0.0f), 0.0f);
    for (int i = 1; i <= 500; ++i) {
        const float x = i * 0.01f;
        EXPECT_EQ(shape(shaper, -x), -shape(shaper, x)) << x;
        // Exact equality relies on multiplying by the input gain first, since another order may
        // round differently. When the knee starts at 0 no x in this loop qualifies, and just the
        // symmetry is tested.
        if (x * shaper.inputGain <= shaper.kneeStart) {
            EXPECT_EQ(shape(shaper, x), x * shaper.inputGain * shaper.outputGain) << x;
        }
    }
}

TEST_P(SoftKneeShaperCurve, LineAboveTheKneePassesThroughTheThreshold)
{
    const float threshold = dsp::dbToGain(GetParam().thresholdDb);
    const float slope = GetParam().slope;
    // The factor 1.01 keeps the first probe clear of the knee even after dividing and multiplying
    // by the input gain has rounded it.
    for (float e : {1.01f * shaper.kneeEnd, 2.0f * shaper.kneeEnd, 10.0f * shaper.kneeEnd}) {
        const float x = e / shaper.inputGain;
        const double expected = (threshold + slope * (e - threshold)) * shaper.outputGain;
        EXPECT_NEAR(shape(shaper, x), expected, 1e-5 * std::fabs(expected)) << "scaled level " << e;
        if (slope == 0.0f) {
            EXPECT_EQ(shape(shaper, x), threshold * shaper.outputGain) << "ceiling at +T";
            EXPECT_EQ(shape(shaper, -x), -threshold * shaper.outputGain) << "ceiling at -T";
        }
    }
}

TEST_P(SoftKneeShaperCurve, ValueAndSlopeAreContinuousAtBothKneeEdges)
{
    // Probes in the scaled domain, h apart; curvature inside the knee (|2 k2|) bounds the
    // slope difference across an edge by about 3 |k2| h.
    const float h = 1e-3f * shaper.kneeEnd;
    // For the limiter h is 0.00115, so the tolerance is 3 * 1.667 * 0.00115 + 0.002 = 0.0078. The
    // constant part leaves room for float rounding, which dividing by h magnifies.
    const double slopeTolerance = 3.0 * std::fabs(shaper.k2) * h + 2e-3;
    // f(e): the curve itself, e being the level after the input gain.
    const double gain = shaper.outputGain;
    for (float edge : {shaper.kneeStart, shaper.kneeEnd}) {
        if (edge <= 2.0f * h)
            continue; // a knee starting at 0 has no lower edge to probe
        auto f = [&](float e) { return static_cast<double>(shape(shaper, e / shaper.inputGain)) / gain; };
        // Each slope uses two probes on its own side of the edge, so a break at the edge does not
        // blur either one.
        const double below = (f(edge - h) - f(edge - 2.0f * h)) / h;
        const double above = (f(edge + 2.0f * h) - f(edge + h)) / h;
        // Crossing 2 h should change the value by the mean slope times 2 h. A jump at the edge
        // would appear in full as the difference.
        EXPECT_NEAR(f(edge + h) - f(edge - h), 0.5 * (below + above) * 2.0 * h, 1e-5) << "value at " << edge;
        EXPECT_NEAR(below, above, slopeTolerance) << "slope at " << edge;
    }
    // The slopes on either side are the identity's and the line's.
    auto f = [&](float e) { return static_cast<double>(shape(shaper, e / shaper.inputGain)) / gain; };
    if (shaper.kneeStart > 2.0f * h) {
        EXPECT_NEAR((f(shaper.kneeStart - h) - f(shaper.kneeStart - 2.0f * h)) / h, 1.0, 2e-3);
    }
    EXPECT_NEAR((f(shaper.kneeEnd + 2.0f * h) - f(shaper.kneeEnd + h)) / h, GetParam().slope, 2e-3);
}

// The curve as first written, e = sign x times the input gain, against the forms the
// kernels run (e from |x|; for the negative part of a half-wave, the sign without its
// always-zero first term): the same bits for every input, the zeros and NaN included.
TEST_P(SoftKneeShaperCurve, TheShortFormsGiveTheSignedFormsBits)
{
    const dsp::SoftKneeShaper& s = shaper;
    const auto signedForm = [&s](float x) {
        const float sign = dsp::select(x > 0.0f, 1.0f, 0.0f) + dsp::select(x < 0.0f, -1.0f, 0.0f);
        const float e = sign * x * s.inputGain;
        const float line = e * s.slope + s.offset;
        const float knee = (e * s.k2 + s.k1) * e + s.k0;
        const float above = dsp::select(e > s.kneeEnd, line, knee) * sign;
        const float below = x * s.inputGain;
        return dsp::select(e > s.kneeStart, above, below) * s.outputGain;
    };
    for (const float x : passSignals().x) {
        ASSERT_EQ(testing_support::bitsOf(dsp::softKneeShape(s, x)), testing_support::bitsOf(signedForm(x))) << x;
        const float negative = dsp::select(0.0f < x, 0.0f, x);
        ASSERT_EQ(testing_support::bitsOf(dsp::softKneeShapeNonPositive(s, negative)),
                  testing_support::bitsOf(signedForm(negative)))
            << x;
    }
}

// Every variant of the mixed pass gives the bits of the one-sample curve on the mix
// between the two gains.
TEST_P(SoftKneeShaperCurve, MixedPassVariantsGiveTheCurvesBits)
{
    const PassSignals p = passSignals();
    for (const dsp::MixedSoftKneePass pass : {dsp::mixedSoftKneeBaseline(), dsp::mixedSoftKneeWide()})
        for (int n : passLengths(p)) {
            std::vector<float> out(p.x.size() + 1, 99.0f);
            pass(p.x.data(), p.b.data(), p.a.data(), p.drive.data(), p.makeUp.data(), out.data(), n, shaper);
            for (int k = 0; k < n; ++k) {
                const size_t i = static_cast<size_t>(k);
                const float mixed = p.x[i] * p.b[i] + p.a[i];
                ASSERT_EQ(testing_support::bitsOf(out[i]),
                          testing_support::bitsOf(dsp::softKneeShape(shaper, mixed * p.drive[i]) * p.makeUp[i]))
                    << "n " << n << ", k " << k;
            }
            EXPECT_EQ(out[static_cast<size_t>(n)], 99.0f) << "n " << n;
        }
}

// In WideKneeFromZero the width of 1.5 exceeds the threshold itself, so the knee starts at 0 and
// the lower-edge checks are skipped.
INSTANTIATE_TEST_SUITE_P(Settings, SoftKneeShaperCurve,
                         ::testing::Values(KneeCase{"Limiter", 0.0f, 0.0f, 0.15f, 0.0f, 0.0f},
                                           KneeCase{"CompressorWithGains", -6.0f, 0.3f, 0.2f, 4.0f, -2.0f},
                                           KneeCase{"WideKneeFromZero", -3.0f, 0.0f, 1.5f, 0.0f, 3.0f},
                                           KneeCase{"Expander", -10.0f, 2.0f, 0.5f, -1.0f, 0.0f}),
                         [](const ::testing::TestParamInfo<KneeCase>& info) { return info.param.name; });

} // namespace
