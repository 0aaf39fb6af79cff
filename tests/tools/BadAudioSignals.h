// The bad-audio input the renderer's and the plugin's tests share: clicks that keep an
// echo going, with NaN and infinite samples at several places, and the check that the
// output stays finite and echoes again within a second of each bad sample.
#pragma once

#include "RenderTestSupport.h"

#include <vector>

namespace render_testing {

struct BadAudio {
    Audio audio;               // 48 kHz stereo, 3.5 s
    std::vector<double> times; // seconds: where bad samples start
    long badSamples = 0;       // NaN or infinite samples in all
};

// Clicks (2 ms bursts at half scale) every 100 ms, with a NaN in the left channel at 0.5 s,
// +infinity in the right at 1.25 s, -infinity in both at 2 s and 64 NaNs in the left from
// 2.5 s.
BadAudio badAudio();

// Renders with --time 30 --feedback 0.3 --drive 0.5 --mix 1 (the plugin's controls set
// alike): the echoes alone.
inline constexpr float kBadAudioDelayMs = 30.0f;
inline constexpr float kBadAudioFeedback = 0.3f;
inline constexpr float kBadAudioDrive = 0.5f;

// Every sample of `out` (the echoes of badAudio().audio) is finite, and in the half second
// ending one second after each bad sample the echoes are at least half as loud as in the
// 0.4 s before it.
void expectFiniteEchoesAfterEachBadSample(const Audio& out, const std::vector<double>& times);

} // namespace render_testing
