/*
 * Makes the impulse for a render test and compares the peaks found in the output with the expected
 * echoes, channel by channel and pair by pair.
 */
#include "EchoCheck.h"

#include <gtest/gtest.h>

#include <cmath>

namespace render_testing {

namespace {

constexpr float kEchoThreshold = 0.01f;       // -40 dBFS: an echo, not interpolation spill
constexpr float kAmplitudeTolerance = 0.001f; // absolute, on amplitudes up to 1

} // namespace

Audio impulse(int rate, int channels, long frames)
{
    Audio audio = silence(rate, channels, frames);
    // Samples are interleaved, so the first `channels` entries are frame 0.
    for (int c = 0; c < channels; ++c)
        audio.samples[static_cast<size_t>(c)] = 1.0f;
    return audio;
}

void expectEchoes(const Audio& out, int rate, const std::vector<Echo>& expected)
{
    for (int ch = 0; ch < out.channels; ++ch) {
        const std::vector<Peak> peaks = findPeaks(out.channel(ch), kEchoThreshold, 10);
        std::vector<Echo> echoes;
        for (const Echo& e : expected)
            if (e.channel == ch)
                echoes.push_back(e);
        // Fatal, because the loop below indexes echoes by the peak count; a mismatch leaves the
        // function, so later channels go unchecked.
        ASSERT_EQ(peaks.size(), echoes.size()) << "channel " << ch;
        for (size_t i = 0; i < peaks.size(); ++i) {
            // 30 ms at 48000 Hz gives frame 1440, so peaks at 1439 to 1441 pass.
            const long frame = std::lround(echoes[i].ms * 0.001 * rate);
            EXPECT_NEAR(peaks[i].frame, frame, 1) << "channel " << ch << ", echo at " << echoes[i].ms << " ms";
            EXPECT_NEAR(peaks[i].value, echoes[i].amplitude, kAmplitudeTolerance)
                << "channel " << ch << ", echo at " << echoes[i].ms << " ms";
        }
    }
}

} // namespace render_testing
