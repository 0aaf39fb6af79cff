#include "ondrel/host/DelayLine.h"

#include "FiniteSamples.h"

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
// inner point is the central difference. x = 0 gives y0 exactly (for finite points).
inline float hermite(float yNewer, float y0, float y1, float y2, float x)
{
    const float c1 = 0.5f * (y1 - yNewer);
    const float c2 = yNewer - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 0.5f * (y2 - yNewer) + 1.5f * (y0 - y1);
    return ((c3 * x + c2) * x + c1) * x + y0;
}

// inDelay within [kMinReadDelay, inMaxDelay], as std::clamp would put it, but NaN (which
// std::clamp passes through, to an undefined conversion to an integer) gives the shortest
// delay.
inline double limitDelay(double inDelay, double inMaxDelay)
{
    return std::min(std::max(kMinReadDelay, inDelay), inMaxDelay);
}

// readDelayLine() with the limit passed in.
inline float readClamped(const DelayLine& line, double inDelay, double inMaxDelay)
{
    const double delay = limitDelay(inDelay, inMaxDelay);
    const auto n = static_cast<size_t>(delay);                          // delay >= 2: truncation is floor
    const float x = static_cast<float>(delay - static_cast<double>(n)); // fraction toward the older sample
    const float* s = line.samples.data();
    const size_t m = line.mask;
    const size_t w = line.writeIndex + line.mask + 1; // keeps every index below non-negative
    return hermite(s[(w - n + 1) & m], s[(w - n) & m], s[(w - n - 1) & m], s[(w - n - 2) & m], x);
}

} // namespace

float readDelayLine(const DelayLine& line, double inDelay)
{
    return readClamped(line, inDelay, maxReadDelay(line));
}

bool readDelayLineBlock(const DelayLine& line, const double* inPositions, const double* inModulations, float* out,
                        int inNumFrames)
{
    bool finite = true;
    constexpr int kStretch = 32;
    const double maxDelay = maxReadDelay(line);
    const size_t length = line.samples.size();
    for (int first = 0; first < inNumFrames; first += kStretch) {
        const int count = std::min(kStretch, inNumFrames - first);
        const double* position = inPositions + first;
        const double* modulation = inModulations + first;
        float* o = out + first;

        int whole[kStretch]; // the ring is far shorter than 2^31 samples
        float fraction[kStretch];
        double requested[kStretch];
        for (int i = 0; i < count; ++i) {
            requested[i] = position[i] + modulation[i] - (first + i);
            const double delay = limitDelay(requested[i], maxDelay);
            whole[i] = static_cast<int>(delay);
            fraction[i] = static_cast<float>(delay - whole[i]);
        }
        // Apart from the loop above, which a flag would keep from vectorising. A NaN or an
        // infinity in a position or a modulation leaves its sum non-finite.
        finite = finite && allFinite(requested, count);
        // While the delay changes by less than a sample per frame (always, unless it jumps),
        // each frame reads one sample further along than the one before: the points of the
        // stretch lie side by side, and a loop over them vectorises. Same results as
        // readDelayLine().
        bool consecutive = true;
        for (int i = 1; i < count; ++i)
            consecutive &= whole[i] + i == whole[0];
        const size_t start = (line.writeIndex + length - static_cast<size_t>(whole[0]) - 2) & line.mask;
        if (consecutive && start + static_cast<size_t>(count) + 3 <= length) {
            const float* p = line.samples.data() + start; // frame i: p[i + 2] is whole[i] samples back
            for (int i = 0; i < count; ++i)
                o[i] = hermite(p[i + 3], p[i + 2], p[i + 1], p[i], fraction[i]);
        } else {
            for (int i = 0; i < count; ++i)
                o[i] = readClamped(line, position[i] + modulation[i] - (first + i), maxDelay);
        }
    }
    return finite;
}

void writeDelayLine(DelayLine& line, const float* in, int inNumFrames)
{
    for (int k = 0; k < inNumFrames; ++k) {
        line.samples[line.writeIndex] = in[k];
        line.writeIndex = (line.writeIndex + 1) & line.mask;
    }
}

} // namespace ondrel::host
