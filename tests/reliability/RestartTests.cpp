// setSampleRate must bring every record back to the state of a new engine prepared at that
// rate, whatever the record went through before (NaN, infinities, huge values, changing
// channel layouts): a host recovers from bad input this way. Compared with a new engine,
// call for call, bit for bit (noise seeds fixed in both).
#include "reliability/ReliabilitySupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

constexpr int kRate = 48000;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A subject is one model (its control and audio method) or one processor.
struct Subject {
    std::string name;
    int model = -1;     // index into kEveryModel, or -1
    int processor = -1; // index into kEveryProcessor, or -1
};

std::vector<Subject> everySubject()
{
    std::vector<Subject> all;
    for (int m = 0; m < kNumModels; ++m)
        all.push_back({kEveryModel[m].name, m, -1});
    for (int p = 0; p < kNumProcessors; ++p)
        all.push_back({processorName(kEveryProcessor[p]), -1, p});
    return all;
}

// One block of the subject with the given channel count and values; returns its outputs
// (positions and modulations of the control call first, for a model). inLevel is the
// feedback and the processors' parameters, inDrive the models' drive.
std::vector<double> block(IOndrelEngine& e, const Subject& s, int inChannels, int inBlock, float inSample,
                          float inLevel, float inTime, float inDrive)
{
    float in[2][32], ret[2][32], times[2][32], out[2][32];
    double positions[2][32], modulations[2][32];
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 32; ++k) {
            const float t = static_cast<float>(inBlock * 32 + k);
            in[c][k] = std::isfinite(inSample) ? inSample * std::sin(0.05f * t + static_cast<float>(c)) : inSample;
            ret[c][k] = 0.3f * std::sin(0.021f * t);
            times[c][k] = inTime;
        }
    const float* inPtr[2] = {in[0], in[1]};
    const float* retPtr[2] = {ret[0], ret[1]};
    const float* timePtr[2] = {times[0], times[1]};
    float* outPtr[2] = {out[0], out[1]};
    double* positionPtr[2] = {positions[0], positions[1]};
    double* modulationPtr[2] = {modulations[0], modulations[1]};
    const float levels[2] = {inLevel, inLevel};
    const float drives[2] = {inDrive, inDrive};
    std::vector<double> result;
    if (s.model >= 0) {
        const ModelMethods& m = kEveryModel[s.model];
        (e.*m.control)(timePtr, positionPtr, modulationPtr, nullptr, false, inChannels, 32, 0);
        (e.*m.audio)(inPtr, retPtr, levels, drives, outPtr, inChannels, 32, 0);
        for (int c = 0; c < inChannels; ++c) {
            result.insert(result.end(), positions[c], positions[c] + 32);
            result.insert(result.end(), modulations[c], modulations[c] + 32);
        }
    } else {
        ProcessorParams params;
        params.mix = inLevel;
        params.semitones = inLevel * 7.0f;
        params.cents = inLevel * 20.0f;
        params.depth = inLevel * 0.3f;
        params.feedback = inLevel;
        callProcessor(e, kEveryProcessor[s.processor], inPtr, outPtr, inChannels, 32, static_cast<int64_t>(inBlock) * 32,
                      0, params);
    }
    for (int c = 0; c < inChannels; ++c)
        result.insert(result.end(), out[c], out[c] + 32);
    return result;
}

// After setSampleRate: a mono block first (as a host may start), then stereo.
std::vector<double> afterPreparation(EngineHarness& h, const Subject& s)
{
    h.engine().setSampleRate(kRate);
    fixNoiseSeeds(h.state());
    std::vector<double> all;
    for (int b = 0; b < 400; ++b) {
        const std::vector<double> one = block(h.engine(), s, b == 0 ? 1 : 2, b, 0.5f, 0.6f, 150.0f, 0.6f);
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

class Restart : public ::testing::TestWithParam<Subject> {};

TEST_P(Restart, SetSampleRateForgetsEverythingBefore)
{
    const Subject& s = GetParam();
    EngineHarness fresh(0);
    const std::vector<double> expected = afterPreparation(fresh, s);

    EngineHarness used(kRate);
    // Valid work in both layouts, then every kind of bad value. The drive goes bad as NaN
    // only: an infinite one makes a make-up gain of 0, whose reciprocal the sanitizer build
    // reports as a division by zero (IEEE infinity, as intended for values out of range).
    int b = 0;
    for (; b < 100; ++b)
        block(used.engine(), s, 1 + b % 2, b, 0.9f, 0.9f, 300.0f, 0.9f);
    for (float bad : {kNaN, kInf, -kInf, 1e30f})
        for (int channels : {2, 1}) {
            block(used.engine(), s, channels, b++, bad, 0.5f, 100.0f, 0.5f);
            block(used.engine(), s, channels, b++, 0.5f, bad, bad, kNaN);
        }
    const std::vector<double> actual = afterPreparation(used, s);

    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        if (std::memcmp(&actual[i], &expected[i], sizeof(double)) != 0)
            FAIL() << "value " << i << ": " << actual[i] << " after earlier use, "
                   << expected[i] << " from a new engine";
}

// A host may start with one channel and add the second later. The second channel's first
// block must then start like the first channel's did (compressors primed from its own first
// samples, not left at what the reset or an earlier life left): its level over the next
// blocks is within 3 dB of a run that was stereo from the start.
TEST_P(Restart, ASecondChannelJoiningLaterStartsAfresh)
{
    const Subject& s = GetParam();
    auto channelOneLevel = [&](bool inMonoFirst) {
        EngineHarness h(kRate);
        fixNoiseSeeds(h.state());
        double sum = 0.0;
        int count = 0;
        for (int b = 0; b < 40; ++b) {
            const int channels = inMonoFirst && b == 0 ? 1 : 2;
            const std::vector<double> out = block(h.engine(), s, channels, b, 0.5f, 0.6f, 150.0f, 0.6f);
            if (b >= 1)
                for (size_t k = out.size() - 32; k < out.size(); ++k) // channel 1's audio
                    sum += out[k] * out[k], ++count;
        }
        return 10.0 * std::log10(sum / count);
    };
    const double stereoFromStart = channelOneLevel(false);
    const double joinedLater = channelOneLevel(true);
    EXPECT_NEAR(joinedLater, stereoFromStart, 3.0) << "dB";
}

INSTANTIATE_TEST_SUITE_P(EverySubject, Restart, ::testing::ValuesIn(everySubject()),
                         [](const ::testing::TestParamInfo<Subject>& inInfo) { return inInfo.param.name; });

} // namespace
