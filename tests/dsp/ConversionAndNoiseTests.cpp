// Gain conversions and the two white-noise generators.
#include "dsp/GainConversions.h"
#include "dsp/WhiteNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The float factors must equal the double logarithms rounded once to float, so they are compared
// exactly.
TEST(GainConversions, FactorsAreTheRoundedLogarithms)
{
    EXPECT_EQ(dsp::kDecibelsToNepersFloat, static_cast<float>(std::log(10.0) / 20.0));
    EXPECT_EQ(dsp::kLn2Float, static_cast<float>(std::log(2.0)));
    EXPECT_NEAR(dsp::kDecibelsToNepers, std::log(10.0) / 20.0, 2e-17); // one ulp
}

// A level of 0 dB must give exactly 1, so that a neutral gain leaves samples unchanged.
TEST(GainConversions, KnownLevels)
{
    EXPECT_EQ(dsp::dbToGain(0.0f), 1.0f);
    EXPECT_EQ(dsp::dbToGain(0.0), 1.0);
    EXPECT_NEAR(dsp::dbToGain(-6.0f), 0.501187f, 1e-6f);
    EXPECT_NEAR(dsp::dbToGain(-6.0), 0.5011872336272722, 1e-15);
    // Relative errors: a few float ulps, a few double ulps.
    for (double db : {-60.0, -20.0, 6.0, 20.0, 34.0}) {
        // The reference takes another route, a power of ten in double. Tolerances scale with it:
        // at -60 dB the gain is 0.001, so the float version may be off by 1e-9.
        const double exact = std::pow(10.0, db / 20.0);
        EXPECT_NEAR(dsp::dbToGain(static_cast<float>(db)), exact, 1e-6 * exact) << db << " dB";
        EXPECT_NEAR(dsp::dbToGain(db), exact, 1e-14 * exact) << db << " dB";
    }
    for (float x : {-10.0f, -1.0f, 0.5f, 1.0f, 10.0f}) {
        const double exact = std::exp2(static_cast<double>(x));
        EXPECT_NEAR(dsp::powerOfTwo(x), exact, 2e-6 * exact) << "2^" << x;
    }
    EXPECT_EQ(dsp::powerOfTwo(0.0f), 1.0f);
}

// The state is stepped first and the new state gives the sample, so from state 0 the first value
// comes from the increment alone.
TEST(WhiteNoise, DoubleGeneratorFirstValuesFromStateZero)
{
    uint64_t state = 0;
    double values[2] = {};
    dsp::fillWhiteNoise(values, 2, state);
    // 1442695040888963407 * 2^-63 - 1, then the next step of the same recurrence.
    EXPECT_EQ(values[0], -0.8435826902434123);
    EXPECT_EQ(values[1], -0.7966024794064138);
    // The state advances by one multiplication and addition per sample, wrapping modulo 2^64.
    // After two samples it is the increment times the multiplier plus the increment.
    EXPECT_EQ(state, 1442695040888963407ull * 6364136223846793005ull + 1442695040888963407ull);
}

// A float holds 24 significant bits, so near 10^9 its values are 64 apart and 1013904223 rounds
// down by 31. The rounding affects only the sample; the state keeps all 32 bits.
TEST(WhiteNoise, FloatGeneratorFirstValuesFromStateZero)
{
    uint32_t state = 0;
    float values[2] = {};
    dsp::fillWhiteNoise(values, 2, state);
    // float(1013904223) = 1013904192, times 2^-31, minus 1.
    EXPECT_EQ(values[0], -0.5278640985488892f);
    EXPECT_EQ(values[1], -0.4428662061691284f);
    EXPECT_EQ(state, 1013904223u * 1664525u + 1013904223u);
}

TEST(WhiteNoise, SameSeedSameSequenceAndEmptyCountsKeepTheState)
{
    uint64_t a = 987654321, b = 987654321;
    std::vector<double> first(100), second(100);
    dsp::fillWhiteNoise(first.data(), 100, a);
    // Counts of zero or less must draw nothing, or the second sequence would start later than the
    // first.
    dsp::fillWhiteNoise(second.data(), 0, b);
    dsp::fillWhiteNoise(second.data(), -4, b);
    EXPECT_EQ(b, 987654321u);
    dsp::fillWhiteNoise(second.data(), 100, b);
    EXPECT_EQ(first, second);

    uint32_t c = 4321, d = 4321;
    std::vector<float> third(100), fourth(100);
    dsp::fillWhiteNoise(third.data(), 100, c);
    dsp::fillWhiteNoise(fourth.data(), 0, d);
    EXPECT_EQ(d, 4321u);
    dsp::fillWhiteNoise(fourth.data(), 100, d);
    EXPECT_EQ(third, fourth);
}

// skipWhiteNoise returns the advanced state without writing samples. The counts include small
// values, powers of two and a negative one, which must leave the state as it was.
TEST(WhiteNoise, SkippingLandsWhereDrawingWould)
{
    for (int count : {-3, 0, 1, 2, 7, 32, 64, 96, 1000}) {
        uint32_t drawn = 0x9E3779B9u;
        // At least one element is allocated, so the pointer is real even for counts of zero or
        // less.
        std::vector<float> values(count > 0 ? count : 1);
        dsp::fillWhiteNoise(values.data(), count, drawn);
        EXPECT_EQ(dsp::skipWhiteNoise(0x9E3779B9u, count), drawn) << count;
    }
}

TEST(WhiteNoise, UniformOverMinusOneToOne)
{
    constexpr int kCount = 200000;
    std::vector<double> wide(kCount);
    std::vector<float> narrow(kCount);
    uint64_t wideState = 1;
    uint32_t narrowState = 1;
    dsp::fillWhiteNoise(wide.data(), kCount, wideState);
    dsp::fillWhiteNoise(narrow.data(), kCount, narrowState);

    auto check = [](auto const& values, const char* which) {
        double sum = 0.0, sumSquares = 0.0;
        int low = 0, high = 0;
        for (double v : values) {
            // A failed ASSERT leaves only this lambda, so one bad value ends the check for that
            // generator and the other one still runs.
            ASSERT_GE(v, -1.0) << which;
            // The upper end is included: a 32-bit state close to 2^32 rounds up to 2^32 as a
            // float, and 2^32 * 2^-31 - 1 is exactly 1.
            ASSERT_LE(v, 1.0) << which;
            sum += v;
            sumSquares += v * v;
            (v < 0.0 ? low : high)++;
        }
        const double n = static_cast<double>(values.size());
        // Standard error of the mean is sqrt(1/3 / n) ~ 0.0013; of the variance ~ 0.0007.
        EXPECT_NEAR(sum / n, 0.0, 0.006) << which;
        // Uniform values over a range of width 2 have variance 4 / 12 = 1/3, and with a mean near
        // 0 the mean square is that variance. The margin is about six standard errors.
        EXPECT_NEAR(sumSquares / n, 1.0 / 3.0, 0.004) << which;
        EXPECT_NEAR(low / n, 0.5, 0.006) << which;
    };
    check(wide, "double");
    check(narrow, "float");
}

} // namespace
