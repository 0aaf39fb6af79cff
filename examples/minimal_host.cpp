// A minimal host: owns a delay line per channel and drives the engine one block at a
// time (control call, read the delay line, audio call, write the delay line).
#include "ondrel/IOndrelEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSampleRate = 48000;
constexpr int kBlock = 32;
constexpr int kChannels = 2;

// A delay line read at a fractional delay: read(d) is the sample written d samples
// before the one the next push() writes.
struct DelayLine {
    std::vector<float> buffer;
    size_t write = 0;

    explicit DelayLine(size_t inLength) : buffer(inLength, 0.0f) {}

    float read(double inDelay) const
    {
        const double clamped = std::clamp(inDelay, 1.0, static_cast<double>(buffer.size() - 2));
        const double position = static_cast<double>(write) - clamped + static_cast<double>(buffer.size());
        const size_t i = static_cast<size_t>(position);
        const float frac = static_cast<float>(position - static_cast<double>(i));
        const float a = buffer[i % buffer.size()];
        const float b = buffer[(i + 1) % buffer.size()];
        return a + (b - a) * frac;
    }
    void push(float inSample)
    {
        buffer[write] = inSample;
        write = (write + 1) % buffer.size();
    }
};

} // namespace

int main()
{
    IOndrelEngine* engine = createOndrelEngine();
    std::printf("Ondrel engine %s\n", engine->getVersion());
    engine->setSampleRate(kSampleRate);

    const float delayMs[kChannels] = {250.0f, 375.0f};
    const float feedback[kChannels] = {0.5f, 0.5f};
    const float drive[kChannels] = {0.0f, 0.0f};
    std::vector<DelayLine> lines(kChannels, DelayLine(kSampleRate)); // 1 s of delay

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
        engine->processCleanControl(timePtr, positionPtr, modulationPtr, nullptr, false, kChannels, frames, 0);
        for (int c = 0; c < kChannels; ++c)
            for (int k = 0; k < frames; ++k)
                returned[c][k] = lines[c].read(positions[c][k] + modulations[c][k] - k);
        engine->processCleanAudio(inputPtr, returnPtr, feedback, drive, writtenPtr, kChannels, frames, 0);
        for (int c = 0; c < kChannels; ++c)
            for (int k = 0; k < frames; ++k) {
                lines[c].push(written[c][k]);
                peak = std::max(peak, std::fabs(written[c][k]));
            }
    }

    std::printf("Processed %d frames (%d blocks of up to %d) in %d channels at %d Hz through the Clean model\n",
                totalFrames, blocks, kBlock, kChannels, kSampleRate);
    std::printf("Peak level written to the delay lines: %.4f\n", peak);
    deleteOndrelEngine(engine);
    return 0;
}
