// The echo check that the renderer's and the plugin's tests share: a unit impulse goes in,
// and the rendered file must hold the expected echoes and nothing else above -40 dBFS.
#pragma once

#include "RenderTestSupport.h"

#include <vector>

namespace render_testing {

struct Echo {
    int channel;
    double ms;       // where the peak is, from the start of the file
    float amplitude; // its signed value
};

// A unit impulse at frame 0 in every channel.
Audio impulse(int rate, int channels, long frames);

// Each channel's peaks above -40 dBFS are that channel's expected echoes, in order: within
// a frame of their time at `rate` and 0.001 of their amplitude.
void expectEchoes(const Audio& out, int rate, const std::vector<Echo>& expected);

} // namespace render_testing
