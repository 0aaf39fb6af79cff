/*
 * Puts bad samples into the gaps of a train of clicks, then judges a render of it by finiteness
 * and by loudness, comparing the echoes before and after each bad spot. badAudio() records the
 * start times as it writes, and the check takes its windows from them, so moving a spot moves its
 * windows too.
 */
#include "BadAudioSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace render_testing {

namespace {

constexpr int kRate = 48000;

// An empty window gives 0. The end is clipped to the audio but the start is not, so fromSeconds
// must not be negative; the earliest used is 0.55 - 0.4 = 0.15 s.
double rms(const Audio& audio, double fromSeconds, double toSeconds)
{
    const long from = std::lround(fromSeconds * audio.sampleRate);
    const long to = std::min(audio.frames(), std::lround(toSeconds * audio.sampleRate));
    double sum = 0.0;
    for (long k = from; k < to; ++k)
        for (int c = 0; c < audio.channels; ++c)
            sum += static_cast<double>(audio.at(k, c)) * audio.at(k, c);
    return to > from ? std::sqrt(sum / static_cast<double>((to - from) * audio.channels)) : 0.0;
}

} // namespace

BadAudio badAudio()
{
    BadAudio bad;
    bad.audio = silence(kRate, 2, kRate * 7 / 2);
    Audio& a = bad.audio;
    for (long k = 0; k < a.frames(); ++k)
        if (k % (kRate / 10) < kRate / 500)
            for (int c = 0; c < 2; ++c)
                a.samples[static_cast<size_t>(2 * k + c)] =
                    0.5f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(k) / kRate));

    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const struct {
        double seconds;
        int firstChannel, lastChannel;
        long length;
        float value;
    } places[] = {{0.5, 0, 0, 1, kNaN}, {1.25, 1, 1, 1, kInf}, {2.0, 0, 1, 1, -kInf}, {2.5, 0, 0, 64, kNaN}};
    // badSamples counts each channel's sample, so -infinity in both channels adds 2: 1 + 1 + 2 +
    // 64 = 68 in all.
    for (const auto& p : places) {
        // Between clicks, where the input is silent anyway: the echoes of the clicks before
        // and after are what the check measures.
        const long first = std::lround((p.seconds + 0.05) * kRate);
        for (long k = first; k < first + p.length; ++k)
            for (int c = p.firstChannel; c <= p.lastChannel; ++c, ++bad.badSamples)
                a.samples[static_cast<size_t>(2 * k + c)] = p.value;
        bad.times.push_back(p.seconds + 0.05);
    }
    return bad;
}

void expectFiniteEchoesAfterEachBadSample(const Audio& out, const std::vector<double>& times)
{
    long nonFinite = 0;
    for (float x : out.samples)
        nonFinite += std::isfinite(x) ? 0 : 1;
    EXPECT_EQ(nonFinite, 0);
    for (double t : times) {
        const double before = rms(out, t - 0.4, t);
        const double after = rms(out, t + 0.5, t + 1.0);
        // The floor keeps a nearly silent render from passing on the ratio alone.
        EXPECT_GT(before, 1e-3) << "audible echoes before the bad sample at " << t << " s";
        EXPECT_GT(after, 0.5 * before) << "echoes within a second of the bad sample at " << t << " s";
    }
}

} // namespace render_testing
