// The Echorec saturator passes: every compiled variant (SSE2 or plain, and AVX2 where the
// processor has it) gives the bits the one-sample curves give, for ordinary audio around
// the knees, the signed zeros, infinities, NaN and subnormal inputs, and for block lengths
// that leave remainders after the wide loops.
#include "models/echorec/EchorecShapers.h"
#include "support/LaneBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testing_support::bitsOf;

// The four saturators' settings, as the model's preparation makes them.
struct ShaperCase {
    const char* name;
    float thresholdDb, slope, kneeWidth;
};
const ShaperCase kShapers[] = {
    {"FeedbackHalfWave", -6.0f, 0.064286f, 0.028f},
    {"Feedback", -7.1f, 0.092857f, 0.272f},
    {"InputHalfWave", -4.85711f, 0.075f, 0.187f},
    {"Sum", -7.1f, 0.06f, 0.267f},
};

void PrintTo(const ShaperCase& inCase, std::ostream* os)
{
    *os << inCase.name;
}

// Inputs: a sweep across both knees and beyond, then the special values.
std::vector<float> inputs()
{
    std::vector<float> x;
    for (int i = -400; i <= 400; ++i)
        x.push_back(0.005f * static_cast<float>(i) + 0.0001f * static_cast<float>(i % 7));
    const float inf = std::numeric_limits<float>::infinity();
    for (float v : {0.0f, -0.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), 1e-40f, -1e-40f, 1e30f, -1e30f})
        x.push_back(v);
    return x;
}

class EchorecShapers : public ::testing::TestWithParam<ShaperCase> {};

TEST_P(EchorecShapers, EveryVariantGivesTheCurvesBits)
{
    const ShaperCase& c = GetParam();
    dsp::SoftKneeShaper shaper;
    dsp::setSoftKneeShaper(shaper, c.thresholdDb, c.slope, c.kneeWidth, 0.0f, 0.0f);
    const std::vector<float> x = inputs();
    std::vector<float> gain(x.size());
    std::vector<float> gain2(x.size());
    std::vector<float> add(x.size());
    for (size_t k = 0; k < x.size(); ++k) {
        gain[k] = 0.5f + 0.01f * static_cast<float>(k % 13);
        gain2[k] = 1.5f - 0.02f * static_cast<float>(k % 5);
        add[k] = 0.1f * static_cast<float>(static_cast<int>(k % 9) - 4);
    }
    const int fullLength = static_cast<int>(x.size());
    for (const ondrel::EchorecShaperPasses* passes :
         {&ondrel::echorecShaperPassesBaseline(), &ondrel::echorecShaperPassesWide(), &ondrel::echorecShaperPasses()}) {
        for (int n : {1, 7, 13, 64, fullLength}) {
            std::vector<float> out(x.size(), 99.0f);
            passes->halfWave(shaper, x.data(), gain.data(), out.data(), n);
            for (int k = 0; k < n; ++k)
                ASSERT_EQ(bitsOf(out[k]), bitsOf(ondrel::shapeNegativeHalf(shaper, x[k] * gain[k])))
                    << "half wave, n " << n << ", k " << k;
            if (n < fullLength) {
                EXPECT_EQ(out[static_cast<size_t>(n)], 99.0f) << "wrote past n " << n;
            }
            passes->halfWavePlus(shaper, x.data(), gain.data(), add.data(), out.data(), n);
            for (int k = 0; k < n; ++k)
                ASSERT_EQ(bitsOf(out[k]), bitsOf(ondrel::shapeNegativeHalf(shaper, x[k] * gain[k]) + add[k]))
                    << "half wave plus, n " << n << ", k " << k;
            passes->shapedTimesTwo(shaper, x.data(), gain.data(), gain2.data(), out.data(), n);
            for (int k = 0; k < n; ++k)
                ASSERT_EQ(bitsOf(out[k]), bitsOf(dsp::softKneeShape(shaper, x[k]) * gain[k] * gain2[k]))
                    << "shaped times two, n " << n << ", k " << k;
            passes->shaped(shaper, x.data(), out.data(), n);
            for (int k = 0; k < n; ++k)
                ASSERT_EQ(bitsOf(out[k]), bitsOf(dsp::softKneeShape(shaper, x[k]))) << "shaped, n " << n << ", k " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, EchorecShapers, ::testing::ValuesIn(kShapers),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
