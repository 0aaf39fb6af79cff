// The host library on its own: the delay line's interpolation and the block driver, with
// the engine through its public interface.
#include "ondrel/host/DelayLine.h"
#include "ondrel/host/OndrelHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace ondrel::host;

constexpr float kRounding = 1e-6f; // float rounding of values near 1

// A line of `length` that has been written x[0], x[1], ..., x[written - 1].
DelayLine lineWith(size_t length, const std::vector<float>& x)
{
    DelayLine line;
    prepareDelayLine(line, length);
    writeDelayLine(line, x.data(), static_cast<int>(x.size()));
    return line;
}

TEST(DelayLine, IntegerDelaysReturnTheStoredSamplesAcrossTheWrap)
{
    std::vector<float> x(300); // longer than the 256-sample ring: the write has wrapped
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = std::sin(0.37f * static_cast<float>(k)) + 0.01f * static_cast<float>(k % 7);
    const DelayLine line = lineWith(256, x);
    ASSERT_EQ(line.samples.size(), 256u);
    for (int d = 2; d <= 253; ++d)
        ASSERT_EQ(readDelayLine(line, d), x[x.size() - static_cast<size_t>(d)]) << "delay " << d;
}

TEST(DelayLine, FractionalDelaysFollowAQuadraticExactly)
{
    // Hermite interpolation with central-difference slopes reproduces polynomials up to
    // degree 2: an independent check of the four weights.
    auto f = [](double t) { return 0.5 - 0.002 * t + 1e-5 * t * t; };
    std::vector<float> x(200);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = static_cast<float>(f(static_cast<double>(k)));
    const DelayLine line = lineWith(256, x);
    for (double d : {2.25, 7.5, 13.125, 99.9, 180.01}) {
        const double t = static_cast<double>(x.size()) - d; // the time d samples before the next write
        EXPECT_NEAR(readDelayLine(line, d), f(t), kRounding) << "delay " << d;
    }
}

TEST(DelayLine, FractionalDelayOfASineIsAccurateToMinus80dB)
{
    // 1 kHz at 48 kHz: the cubic's error stays below 1e-4 of full scale.
    const double w = 2.0 * M_PI * 1000.0 / 48000.0;
    std::vector<float> x(4096);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = static_cast<float>(std::sin(w * static_cast<double>(k)));
    const DelayLine line = lineWith(4096, x);
    for (double d = 2.0; d < 200.0; d += 0.37) {
        const double expected = std::sin(w * (static_cast<double>(x.size()) - d));
        ASSERT_NEAR(readDelayLine(line, d), expected, 1e-4) << "delay " << d;
    }
}

TEST(DelayLine, DelaysOutsideTheLineAreLimited)
{
    std::vector<float> x(64);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = static_cast<float>(k);
    const DelayLine line = lineWith(64, x);
    EXPECT_EQ(readDelayLine(line, 0.25), readDelayLine(line, kMinReadDelay));
    EXPECT_EQ(readDelayLine(line, 1e9), readDelayLine(line, maxReadDelay(line)));
    EXPECT_EQ(readDelayLine(line, maxReadDelay(line)), x[3]) << "the oldest sample the read may reach";
}

TEST(DelayLine, BlockReadMatchesFrameByFrameReads)
{
    // A steady delay takes a contiguous fast path: it must agree with the single reads for
    // fractions and whole delays, near the ring's wrap, and so must a varying delay.
    std::vector<float> x(300);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = std::sin(0.21f * static_cast<float>(k)) * (1.0f + 0.001f * static_cast<float>(k));
    for (size_t written : {10u, 40u, 120u, 300u}) {
        const DelayLine line = lineWith(256, std::vector<float>(x.begin(), x.begin() + written));
        for (double delay : {33.0, 40.25, 100.6, 240.0, 250.5}) {
            for (double wobble : {0.0, 0.01}) {
                double positions[32], modulations[32];
                for (int k = 0; k < 32; ++k) {
                    positions[k] = delay;
                    modulations[k] = wobble * (k % 3);
                }
                float block[32];
                readDelayLineBlock(line, positions, modulations, block, 32);
                for (int k = 0; k < 32; ++k)
                    ASSERT_EQ(block[k], readDelayLine(line, positions[k] + modulations[k] - k))
                        << "written " << written << ", delay " << delay << ", wobble " << wobble << ", frame " << k;
            }
        }
    }
}

struct EngineDeleter {
    void operator()(IOndrelEngine* engine) const { deleteOndrelEngine(engine); }
};
using Engine = std::unique_ptr<IOndrelEngine, EngineDeleter>;

// Renders `input` (mono) through a freshly prepared host, `chunk` frames per call.
std::vector<float> renderMono(IOndrelEngine& engine, int rate, const HostSettings& settings,
                              const std::vector<float>& input, int chunk)
{
    Host host;
    prepareHost(host, engine, rate, 1, std::max(settings.delayMs[0], settings.delayMs[1]), settings);
    std::vector<float> out(input.size());
    for (size_t start = 0; start < input.size(); start += static_cast<size_t>(chunk)) {
        const int n = static_cast<int>(std::min(input.size() - start, static_cast<size_t>(chunk)));
        const float* in[1] = {input.data() + start};
        float* o[1] = {out.data() + start};
        processHost(host, in, o, n);
    }
    return out;
}

TEST(HostDriver, OutputDoesNotDependOnHowTheCallerSplitsTheSignal)
{
    Engine engine(createOndrelEngine());
    HostSettings settings;
    settings.delayMs[0] = 23.7f; // fractional in samples: the interpolation is exercised
    settings.feedback = 0.7f;
    settings.mix = 0.6f;
    std::vector<float> input(9000);
    uint32_t state = 7;
    for (float& x : input) {
        state = state * 1664525u + 1013904223u;
        x = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
    }
    const std::vector<float> whole = renderMono(*engine, 48000, settings, input, 9000);
    for (int chunk : {1, 7, 32, 33, 1000}) {
        const std::vector<float> split = renderMono(*engine, 48000, settings, input, chunk);
        ASSERT_EQ(split, whole) << "chunks of " << chunk;
    }
}

TEST(HostDriver, DelaysShorterThanABlockKeepTheirTime)
{
    // At 1000 Hz a 5 ms delay is 5 samples, less than one 32-frame block: the host must
    // shorten its blocks so that every read finds its samples already written.
    Engine engine(createOndrelEngine());
    HostSettings settings;
    settings.delayMs[0] = 5.0f;
    settings.feedback = 0.5f;
    settings.mix = 1.0f;
    std::vector<float> input(40, 0.0f);
    input[0] = 1.0f;
    const std::vector<float> out = renderMono(*engine, 1000, settings, input, 40);
    for (size_t k = 0; k < out.size(); ++k) {
        const float expected = k > 0 && k % 5 == 0 ? std::ldexp(1.0f, -static_cast<int>(k / 5 - 1)) : 0.0f;
        EXPECT_NEAR(out[k], expected, kRounding) << "frame " << k;
    }
}

TEST(HostDriver, MixChangesGlideAndTheFirstBlockTakesTheMixAtOnce)
{
    // A steady input of 1 with the echoes still 1 s away: the output is 1 - mix.
    Engine engine(createOndrelEngine());
    HostSettings settings;
    settings.delayMs[0] = 1000.0f;
    settings.mix = 0.25f;
    Host host;
    prepareHost(host, *engine, 48000, 1, 1000.0, settings);
    std::vector<float> ones(4800, 1.0f);
    std::vector<float> out(4800);
    const float* in[1] = {ones.data()};
    float* o[1] = {out.data()};
    processHost(host, in, o, 480);
    EXPECT_EQ(out[0], 0.75f) << "no glide from an earlier mix at the start";

    settings.mix = 1.0f;
    setHostSettings(host, settings);
    processHost(host, in, o, 4800);
    // A 10 ms one-pole from 0.25 to 1: 1 - mix is 0.75 exp(-t / 10 ms).
    for (int k : {0, 239, 479, 959}) {
        const double expected = 0.75 * std::exp(-(k + 1) / 480.0);
        EXPECT_NEAR(out[static_cast<size_t>(k)], expected, 1e-4) << "frame " << k;
    }
    float largestStep = 0.0f;
    for (size_t k = 1; k < out.size(); ++k)
        largestStep = std::max(largestStep, std::fabs(out[k] - out[k - 1]));
    EXPECT_LT(largestStep, 0.002f) << "no jump";
    processHost(host, in, o, 4800);
    EXPECT_EQ(out[4799], 0.0f) << "the glide ends on the setting exactly";
}

TEST(HostDriver, ResetSilencesTheLinesAndKeepsTheSettings)
{
    Engine engine(createOndrelEngine());
    HostSettings settings;
    settings.delayMs[0] = 10.0f;
    settings.feedback = 0.9f;
    settings.mix = 1.0f;
    Host host;
    prepareHost(host, *engine, 48000, 1, 10.0, settings);
    std::vector<float> impulse(2000, 0.0f);
    impulse[0] = 1.0f;
    std::vector<float> out(2000);
    const float* in[1] = {impulse.data()};
    float* o[1] = {out.data()};
    processHost(host, in, o, 100);
    resetHost(host);
    EXPECT_EQ(host.position, 0);
    processHost(host, in, o, 2000);
    const std::vector<float> fresh = renderMono(*engine, 48000, settings, impulse, 2000);
    EXPECT_EQ(out, fresh) << "after a reset the host renders as freshly prepared";
}

TEST(HostDriver, TheTimelineWrapsPastTheLargestPosition)
{
    // A plugin's host may locate its transport anywhere: from INT64_MAX the count must wrap,
    // as the host's own counter would, not overflow (which the sanitizer build reports).
    Engine engine(createOndrelEngine());
    HostSettings settings;
    settings.chorus.enabled = true;
    Host host;
    prepareHost(host, *engine, 48000, 1, 250.0, settings);
    std::vector<float> zeros(64, 0.0f), out(64);
    const float* in[1] = {zeros.data()};
    float* o[1] = {out.data()};
    locateHost(host, std::numeric_limits<int64_t>::max() - 10);
    processHost(host, in, o, 64);
    EXPECT_EQ(host.position, std::numeric_limits<int64_t>::min() + 53);
}

struct FlangerFitCase {
    const char* name;
    int rate; // Hz
    FlangerSettings settings;
    float fittedRate;  // Hz
    float fittedDepth; //
};

void PrintTo(const FlangerFitCase& c, std::ostream* os)
{
    *os << c.name;
}

class FlangerFit : public ::testing::TestWithParam<FlangerFitCase> {};

TEST_P(FlangerFit, FittedSettingsFitAndStayClose)
{
    constexpr float kTolerance = 1e-5f; // relative: the fit lands within float steps of the limit
    const FlangerFitCase& c = GetParam();
    const FlangerSettings fitted = fitFlanger(c.settings, c.rate);
    EXPECT_TRUE(flangerFits(fitted, c.rate));
    EXPECT_NEAR(fitted.rate, c.fittedRate, kTolerance * c.fittedRate);
    EXPECT_NEAR(fitted.depth, c.fittedDepth, kTolerance);
    EXPECT_EQ(fitted.feedback, c.settings.feedback);
    EXPECT_EQ(fitted.mix, c.settings.mix);
}

// The sweep, (3.5 depth + 0.5) / rate ms, must stay within the ring's 4096 - 32 - 2 frames:
// 21.15625 ms at 192 kHz, so 0.05 Hz allows depth (21.15625 x 0.05 - 0.5) / 3.5 = 0.159375,
// and depth 0 needs 0.5 / 21.15625 = 0.0236337 Hz.
INSTANTIATE_TEST_SUITE_P(
    HostDriver, FlangerFit,
    ::testing::Values(
        FlangerFitCase{"FitsAt48kHz", 48000, {true, 0.05f, 1.0f, 0.5f, 1.0f}, 0.05f, 1.0f},
        FlangerFitCase{"SlowDeepAt192kHzLosesDepth", 192000, {true, 0.05f, 1.0f, 0.5f, 1.0f}, 0.05f, 0.159375f},
        FlangerFitCase{"SlowAt192kHzAtDepth0GetsFaster", 192000, {true, 0.01f, 0.0f, 0.5f, 1.0f}, 0.0236337f, 0.0f},
        FlangerFitCase{"RateBelowHalfTheSampleRate", 8, {true, 10.0f, 0.5f, 0.5f, 1.0f}, 4.0f, 0.5f}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
