// The host library on its own: the delay line's interpolation and the block driver, with
// the engine through its public interface.
#include "host/DelayLine.h"
#include "host/OndrelHost.h"

#include <gtest/gtest.h>

#include <cmath>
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

} // namespace
