#include "host/DelayLine.h"

#include <algorithm>

namespace ondrel::host {

void prepareDelayLine(DelayLine& line, size_t inMinimumLength)
{
    size_t length = 4; // the interpolator's four points
    while (length < inMinimumLength)
        length *= 2;
    line.samples.assign(length, 0.0f);
    line.mask = length - 1;
    line.writeIndex = 0;
}

void resetDelayLine(DelayLine& line)
{
    std::fill(line.samples.begin(), line.samples.end(), 0.0f);
    line.writeIndex = 0;
}

double maxReadDelay(const DelayLine& line)
{
    // The oldest point the read touches is floor(delay) + 2 samples back; the oldest
    // stored sample is `length` back.
    return static_cast<double>(line.samples.size()) - 3.0;
}

namespace {

// 4-point, 3rd-order Hermite between y0 and the older y1 at fraction x: the slope at each
// inner point is the central difference.
inline float hermite(float yNewer, float y0, float y1, float y2, float x)
{
    const float c1 = 0.5f * (y1 - yNewer);
    const float c2 = yNewer - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 0.5f * (y2 - yNewer) + 1.5f * (y0 - y1);
    return ((c3 * x + c2) * x + c1) * x + y0;
}

// readDelayLine() with the limit passed in; the block read keeps it in a register.
inline float readClamped(const DelayLine& line, double inDelay, double inMaxDelay)
{
    const double delay = std::clamp(inDelay, kMinReadDelay, inMaxDelay);
    const auto n = static_cast<size_t>(delay);                          // delay >= 2: truncation is floor
    const float x = static_cast<float>(delay - static_cast<double>(n)); // fraction toward the older sample
    const float* s = line.samples.data();
    const size_t m = line.mask;
    const size_t w = line.writeIndex + line.mask + 1; // keeps every index below non-negative
    const float y0 = s[(w - n) & m];                  // n samples back
    if (x == 0.0f)
        return y0;
    return hermite(s[(w - n + 1) & m], y0, s[(w - n - 1) & m], s[(w - n - 2) & m], x);
}

} // namespace

float readDelayLine(const DelayLine& line, double inDelay)
{
    return readClamped(line, inDelay, maxReadDelay(line));
}

void readDelayLineBlock(const DelayLine& line, const double* inPositions, const double* inModulations, float* out,
                        int inNumFrames)
{
    const double maxDelay = maxReadDelay(line);
    if (inNumFrames > 0) {
        // A steady delay (no modulation, smoothing settled): every frame reads at the same
        // fraction from the next sample along, which is a 4-tap filter over one stretch of
        // the ring. Same results as the frame-by-frame read, in a loop the compiler
        // vectorises.
        const double delay = inPositions[0] + inModulations[0];
        bool steady = delay >= kMinReadDelay + (inNumFrames - 1) && delay <= maxDelay;
        for (int k = 1; k < inNumFrames && steady; ++k)
            steady = inPositions[k] + inModulations[k] == delay;
        const auto n = static_cast<size_t>(delay);
        const size_t start = (line.writeIndex + line.samples.size() - n - 2) & line.mask; // frame 0's oldest point
        if (steady && start + static_cast<size_t>(inNumFrames) + 3 <= line.samples.size()) {
            const float x = static_cast<float>(delay - static_cast<double>(n));
            const float* p = line.samples.data() + start; // frame k: p[k + 2] is n - k samples back
            if (x == 0.0f)
                for (int k = 0; k < inNumFrames; ++k)
                    out[k] = p[k + 2];
            else
                for (int k = 0; k < inNumFrames; ++k)
                    out[k] = hermite(p[k + 3], p[k + 2], p[k + 1], p[k], x);
            return;
        }
    }
    for (int k = 0; k < inNumFrames; ++k)
        out[k] = readClamped(line, inPositions[k] + inModulations[k] - k, maxDelay);
}

void writeDelayLine(DelayLine& line, const float* in, int inNumFrames)
{
    for (int k = 0; k < inNumFrames; ++k) {
        line.samples[line.writeIndex] = in[k];
        line.writeIndex = (line.writeIndex + 1) & line.mask;
    }
}

} // namespace ondrel::host
