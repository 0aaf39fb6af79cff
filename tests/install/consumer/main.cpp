// Links the installed engine and host library and checks that together they make an echo:
// the library's version is the package's, and an impulse through the Clean model returns
// once, at the delay time.
#include "ondrel/IOndrelEngine.h"
#include "ondrel/host/OndrelHost.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

int main()
{
    constexpr int kSampleRate = 48000;
    constexpr int kFrames = kSampleRate / 2;
    constexpr int kDelayFrames = kSampleRate / 10; // 100 ms

    IOndrelEngine* engine = createOndrelEngine();
    if (std::strcmp(engine->getVersion(), ONDREL_PACKAGE_VERSION) != 0) {
        std::printf("the library is %s, the package %s\n", engine->getVersion(), ONDREL_PACKAGE_VERSION);
        return 1;
    }

    ondrel::host::HostSettings settings;
    settings.delayMs[0] = settings.delayMs[1] = 100.0f;
    settings.feedback = 0.0f;
    settings.mix = 1.0f; // the echoes alone
    ondrel::host::Host host;
    ondrel::host::prepareHost(host, *engine, kSampleRate, 1, 500.0, settings);

    std::vector<float> audio(kFrames, 0.0f);
    audio[0] = 1.0f;
    float* channels[1] = {audio.data()};
    ondrel::host::processHost(host, channels, channels, kFrames);
    deleteOndrelEngine(engine);

    int loudest = 0;
    for (int n = 1; n < kFrames; ++n)
        if (std::fabs(audio[n]) > std::fabs(audio[loudest]))
            loudest = n;
    std::printf("Ondrel %s: the echo peaks %d frames after the impulse at %.3f\n", ONDREL_PACKAGE_VERSION, loudest,
                audio[loudest]);
    return std::abs(loudest - kDelayFrames) <= 2 && std::fabs(audio[loudest]) > 0.5f ? 0 : 1;
}
