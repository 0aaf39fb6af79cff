#include "models/lofi/MovingAverageSmoother.h"

#include <cstring>

namespace ondrel {

namespace {
// The largest window (0.5 s at 192000 Hz) plus one.
constexpr int kClearedEntries = 96001;
constexpr int kRingMask = kMovingAverageRingLength - 1;
} // namespace

void prepareMovingAverage(MovingAverageSmoother& ioSmoother, int inWindowLength)
{
    std::memset(ioSmoother.ring, 0, sizeof(double) * kClearedEntries);
    ioSmoother.readIndex = 0;
    ioSmoother.writeIndex = inWindowLength;
    ioSmoother.reciprocalLength = 1.0 / static_cast<double>(inWindowLength);
    ioSmoother.sum = 0.0;
    ioSmoother.snap = true;
}

void processMovingAverage(const double* inValues, double* outValues, int inNumFrames,
                          MovingAverageSmoother& ioSmoother, bool inResetFlag)
{
    if (inNumFrames <= 0)
        return;
    double* ring = ioSmoother.ring;
    int readIndex = ioSmoother.readIndex;
    int writeIndex = ioSmoother.writeIndex;
    double sum = ioSmoother.sum;
    const double reciprocal = ioSmoother.reciprocalLength;

    if (inResetFlag || ioSmoother.snap) {
        ioSmoother.snap = false;
        const double first = inValues[0];
        for (int i = readIndex; i != writeIndex; i = (i + 1) & kRingMask)
            ring[i] = first;
        sum = first / reciprocal;
    }
    for (int k = 0; k < inNumFrames; ++k) {
        const double x = inValues[k];
        const double old = ring[readIndex];
        ring[writeIndex] = x;
        sum = (x + sum) - old;
        outValues[k] = sum * reciprocal;
        readIndex = (readIndex + 1) & kRingMask;
        writeIndex = (writeIndex + 1) & kRingMask;
    }
    ioSmoother.readIndex = readIndex;
    ioSmoother.writeIndex = writeIndex;
    ioSmoother.sum = sum;
}

} // namespace ondrel
