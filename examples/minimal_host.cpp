// A minimal host: drives the engine one block at a time by hand (control call, read the
// delay lines, audio call, write the delay lines), with the host library's delay lines.
// effect_host.cpp leaves all of this to the host library's block driver.
#include "ondrel/IOndrelEngine.h"
#include "ondrel/host/DelayLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kSampleRate = 48000;
constexpr int kBlock = 32; // the engine's largest block
constexpr int kChannels = 2;

} // namespace

int main()
{
    IOndrelEngine* engine = createOndrelEngine();
    std::printf("Ondrel engine %s\n", engine->getVersion());
    engine->setSampleRate(kSampleRate);

    const float delayMs[kChannels] = {250.0f, 375.0f};
    const float feedback[kChannels] = {0.5f, 0.5f};
    const float drive[kChannels] = {0.0f, 0.0f};
    // One line per channel: 1 s of delay, plus a block and the interpolator's points. The
    // only allocation; everything in the loop below runs on these and the stack.
    ondrel::host::DelayLine lines[kChannels];
    for (ondrel::host::DelayLine& line : lines)
        ondrel::host::prepareDelayLine(line, kSampleRate + kBlock + 4);

    float times[kChannels][kBlock], input[kChannels][kBlock], returned[kChannels][kBlock], written[kChannels][kBlock];
    double positions[kChannels][kBlock], modulations[kChannels][kBlock];
    const float* timePtr[kChannels] = {times[0], times[1]};
    double* positionPtr[kChannels] = {positions[0], positions[1]};
    double* modulationPtr[kChannels] = {modulations[0], modulations[1]};
    const float* inputPtr[kChannels] = {input[0], input[1]};
    const float* returnPtr[kChannels] = {returned[0], returned[1]};
    float* writtenPtr[kChannels] = {written[0], written[1]};

    // Two seconds: a 10 ms burst of a 440 Hz tone, then silence while the echoes ring.
    const int totalFrames = 2 * kSampleRate;
    float peak = 0.0f;
    int blocks = 0;
    for (int start = 0; start < totalFrames; start += kBlock, ++blocks) {
        const int frames = std::min(kBlock, totalFrames - start);
        for (int c = 0; c < kChannels; ++c)
            for (int k = 0; k < frames; ++k) {
                const int n = start + k;
                times[c][k] = delayMs[c];
                input[c][k] = n < kSampleRate / 100 ? 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * n / kSampleRate)
                                                    : 0.0f;
            }
        // 1. Where to read: delay positions and modulation, in samples.
        engine->processCleanControl(timePtr, positionPtr, modulationPtr, nullptr, false, kChannels, frames, 0);
        // 2. The read, before any frame of this block is written: frame k reads at
        //    positions[k] + modulations[k] - k (cubic interpolation between samples).
        for (int c = 0; c < kChannels; ++c)
            ondrel::host::readDelayLineBlock(lines[c], positions[c], modulations[c], returned[c], frames);
        // 3. What to write: the input plus the returned signal, coloured by the model.
        engine->processCleanAudio(inputPtr, returnPtr, feedback, drive, writtenPtr, kChannels, frames, 0);
        // 4. The write.
        for (int c = 0; c < kChannels; ++c) {
            ondrel::host::writeDelayLine(lines[c], written[c], frames);
            for (int k = 0; k < frames; ++k)
                peak = std::max(peak, std::fabs(written[c][k]));
        }
    }

    std::printf("Processed %d frames (%d blocks of up to %d) in %d channels at %d Hz through the Clean model\n",
                totalFrames, blocks, kBlock, kChannels, kSampleRate);
    std::printf("Peak level written to the delay lines: %.4f\n", peak);
    deleteOndrelEngine(engine);
    return 0;
}
