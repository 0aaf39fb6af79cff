// Raises one "Serious error" report through the shared library, as a host would, and
// says when the call has returned. The dialog test drives the box from outside:
//   ondrel-serious-error-demo level3   a failed check of an ordinary level (an invalid
//                                      colour state); ZINTAR_AUDIO_LOGS=ON shows details
//   ondrel-serious-error-demo level4   a rejected sample rate (always detailed)
#include "ondrel/IOndrelEngine.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool level3 = argc == 2 && std::strcmp(argv[1], "level3") == 0;
    const bool level4 = argc == 2 && std::strcmp(argv[1], "level4") == 0;
    if (!level3 && !level4) {
        std::fprintf(stderr, "usage: %s level3|level4\n", argv[0]);
        return 2;
    }

    IOndrelEngine* engine = createOndrelEngine();
    if (engine == nullptr)
        return 1;
    if (level3) {
        float times[1] = {100.0f};
        double positions[1] = {};
        double modulations[1] = {};
        const float* timeChannels[1] = {times};
        double* positionChannels[1] = {positions};
        double* modulationChannels[1] = {modulations};
        engine->processCleanControl(timeChannels, positionChannels, modulationChannels, nullptr, false, 1, 1,
                                    7); // colour states are 0..2
    } else {
        engine->setSampleRate(0);
    }
    deleteOndrelEngine(engine);
    std::puts("returned");
    std::fflush(stdout);
    return 0;
}
