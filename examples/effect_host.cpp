// An effect host on the host library (ondrel::host): the library owns the delay lines and
// runs the engine's blocks, the processors in their placement and the dry/wet mix, so the
// host's audio callback is one call. This one processes three seconds of a stereo signal
// in callbacks of 256 frames, as a plugin's host might call it, switches the model and the
// processors' placement halfway (the library crossfades both), and reports when the first
// echo of each channel arrives.
#include "ondrel/IOndrelEngine.h"
#include "ondrel/host/OndrelHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;
constexpr int kCallbackFrames = 256; // any length: the library cuts it into engine blocks
constexpr double kBpm = 120.0;

// Frames until |x| first exceeds inThreshold at or after inFrom; -1 if it never does.
int firstAbove(const std::vector<float>& x, int inFrom, float inThreshold)
{
    for (int n = inFrom; n < static_cast<int>(x.size()); ++n)
        if (std::fabs(x[n]) > inThreshold)
            return n;
    return -1;
}

} // namespace

int main()
{
    namespace host = ondrel::host;

    // Tape, a quarter note on the left and a dotted eighth on the right, chorus on the echoes.
    host::HostSettings settings;
    settings.model = host::Model::Tape;
    settings.delayMs[0] = static_cast<float>(host::noteDelayMs(1.0 / 4.0, kBpm));
    settings.delayMs[1] = static_cast<float>(host::noteDelayMs(3.0 / 16.0, kBpm));
    settings.feedback = 0.45f;
    settings.drive = 0.4f;
    settings.mix = 0.5f;
    settings.chorus.enabled = true;
    settings.chorus.preset = 1;
    settings.chorus.mix = 0.5f;

    // Preparation allocates (the engine's state, one delay line per channel for up to 2 s)
    // and designs filters: before the audio thread starts. The rest neither allocates nor locks.
    IOndrelEngine* engine = createOndrelEngine();
    host::Host effect;
    host::prepareHost(effect, *engine, kSampleRate, kChannels, 2000.0, settings);

    // The signal: a 10 ms burst of a 440 Hz tone at the start and again at 1.5 s.
    const int totalFrames = 3 * kSampleRate;
    const int burstFrames = kSampleRate / 100;
    const int switchFrame = totalFrames / 2;
    std::vector<float> audio[kChannels];
    for (std::vector<float>& channel : audio) {
        channel.assign(totalFrames, 0.0f);
        for (int k = 0; k < burstFrames; ++k) {
            const float tone = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * k / kSampleRate);
            channel[k] = tone;
            channel[switchFrame + k] = tone;
        }
    }

    for (int start = 0; start < totalFrames; start += kCallbackFrames) {
        if (start == switchFrame) {
            // A preset change as a host sends it: everything at once, crossfaded over 30 ms.
            settings.model = host::Model::Bbd;
            settings.placement = host::Placement::FeedbackLoop;
            host::setHostSettings(effect, settings);
        }
        const int frames = std::min(kCallbackFrames, totalFrames - start);
        float* channels[kChannels] = {audio[0].data() + start, audio[1].data() + start};
        host::processHost(effect, channels, channels, frames); // in place
    }

    std::printf("%d frames at %d Hz through %s, then %s with the processors in the feedback loop\n", totalFrames,
                kSampleRate, host::modelTitle(host::Model::Tape), host::modelTitle(host::Model::Bbd));
    int status = 0;
    for (int c = 0; c < kChannels; ++c) {
        // After the burst the output holds the echoes alone (the dry signal is silent).
        const int echo = firstAbove(audio[c], burstFrames, 0.01f);
        const double echoMs = echo < 0 ? -1.0 : 1000.0 * echo / kSampleRate;
        std::printf("%s: first echo after %.1f ms (delay time %.1f ms)\n", c == 0 ? "left" : "right", echoMs,
                    settings.delayMs[c]);
        if (echo < 0 || std::fabs(echoMs - settings.delayMs[c]) > 10.0)
            status = 1;
    }
    if (effect.replacedInputs != 0 || effect.recoveries != 0)
        status = 1;
    deleteOndrelEngine(engine);
    return status;
}
