/*
 * Keeps a running sum over the last N values in a power-of-two ring, so each output costs one
 * addition, one subtraction and one multiplication whatever N is. Preparation places the write
 * index N entries ahead of the read index, and both then advance together, which keeps the window
 * length constant. Each block first lets snapWindow refill the window if asked, then works on
 * local copies of indices and sum and stores them back at the end.
 */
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
    // Entries past this range may keep old values: the write index runs ahead of the read index,
    // so they are overwritten before being read.
    std::memset(ioSmoother.ring, 0, sizeof(double) * kClearedEntries);
    ioSmoother.readIndex = 0;
    // Stored without the mask, so the window length must stay below the ring length.
    ioSmoother.writeIndex = inWindowLength;
    ioSmoother.reciprocalLength = 1.0 / static_cast<double>(inWindowLength);
    ioSmoother.sum = 0.0;
    // Makes the first block start at its own delay time instead of gliding up from the zeros.
    ioSmoother.snap = true;
}

namespace {
// On inResetFlag or a set snap flag: the window filled with inFirst, and the sum to match.
void snapWindow(MovingAverageSmoother& ioSmoother, double inFirst, bool inResetFlag)
{
    if (!(inResetFlag || ioSmoother.snap))
        return;
    ioSmoother.snap = false;
    // The write index itself is excluded, so N entries are filled, across the wrap if needed: read
    // 131070 and write 2 fill 131070, 131071, 0 and 1.
    for (int i = ioSmoother.readIndex; i != ioSmoother.writeIndex; i = (i + 1) & kRingMask)
        ioSmoother.ring[i] = inFirst;
    // Dividing by 1 / N multiplies by N: for N = 4 and a first value of 100, the sum is 400 and
    // the first output 100.
    ioSmoother.sum = inFirst / ioSmoother.reciprocalLength;
}

// One value: the newest enters the window, the oldest leaves it.
inline double stepMovingAverage(double x, double* ioRing, int& ioReadIndex, int& ioWriteIndex, double& ioSum)
{
    const double old = ioRing[ioReadIndex];
    ioRing[ioWriteIndex] = x;
    // With N = 4 and a window of 100s, an input step to 200 gives sums 500, 600, 700, 800, hence
    // outputs 125, 150, 175, 200.
    ioSum = (x + ioSum) - old;
    ioReadIndex = (ioReadIndex + 1) & kRingMask;
    ioWriteIndex = (ioWriteIndex + 1) & kRingMask;
    return ioSum;
}
} // namespace

void processMovingAverage(const double* inValues, double* outValues, int inNumFrames,
                          MovingAverageSmoother& ioSmoother, bool inResetFlag)
{
    // Leaving before snapWindow keeps a pending snap for the next block that has a first value to
    // read.
    if (inNumFrames <= 0)
        return;
    snapWindow(ioSmoother, inValues[0], inResetFlag);
    double* ring = ioSmoother.ring;
    int readIndex = ioSmoother.readIndex;
    int writeIndex = ioSmoother.writeIndex;
    double sum = ioSmoother.sum;
    const double reciprocal = ioSmoother.reciprocalLength;
    for (int k = 0; k < inNumFrames; ++k)
        outValues[k] = stepMovingAverage(inValues[k], ring, readIndex, writeIndex, sum) * reciprocal;
    ioSmoother.readIndex = readIndex;
    ioSmoother.writeIndex = writeIndex;
    ioSmoother.sum = sum;
}

void processMovingAveragePair(const double* const* inValues, double* const* outValues, int inNumFrames,
                              MovingAverageSmoother* ioSmoothers, bool inResetFlag, double* const* outZeroes)
{
    if (inNumFrames <= 0)
        return;
    MovingAverageSmoother& s0 = ioSmoothers[0];
    MovingAverageSmoother& s1 = ioSmoothers[1];
    // Must precede the local copies below, because a snap rewrites the sum.
    snapWindow(s0, inValues[0][0], inResetFlag);
    snapWindow(s1, inValues[1][0], inResetFlag);
    int read0 = s0.readIndex;
    int write0 = s0.writeIndex;
    double sum0 = s0.sum;
    int read1 = s1.readIndex;
    int write1 = s1.writeIndex;
    double sum1 = s1.sum;
    const double reciprocal0 = s0.reciprocalLength;
    const double reciprocal1 = s1.reciprocalLength;
    const double* in0 = inValues[0];
    const double* in1 = inValues[1];
    double* out0 = outValues[0];
    double* out1 = outValues[1];
    double* zero0 = outZeroes[0];
    double* zero1 = outZeroes[1];
    // A block ending exactly at the ring length does not count as wrapping, since its last access
    // is the final entry.
    const bool wraps =
        read0 + inNumFrames > kMovingAverageRingLength || write0 + inNumFrames > kMovingAverageRingLength ||
        read1 + inNumFrames > kMovingAverageRingLength || write1 + inNumFrames > kMovingAverageRingLength;
    if (wraps) {
        for (int k = 0; k < inNumFrames; ++k) {
            out0[k] = stepMovingAverage(in0[k], s0.ring, read0, write0, sum0) * reciprocal0;
            out1[k] = stepMovingAverage(in1[k], s1.ring, read1, write1, sum1) * reciprocal1;
            zero0[k] = 0.0;
            zero1[k] = 0.0;
        }
    } else {
        // No index wraps within the block: the same steps on plain pointers.
        const double* oldest0 = s0.ring + read0;
        double* newest0 = s0.ring + write0;
        const double* oldest1 = s1.ring + read1;
        double* newest1 = s1.ring + write1;
        for (int k = 0; k < inNumFrames; ++k) {
            const double x0 = in0[k];
            const double x1 = in1[k];
            const double old0 = oldest0[k];
            // Loads and stores must stay in frame order: when the block is longer than the window,
            // it reads back its own values. With N = 1, oldest0[1] is the entry newest0[0] filled.
            newest0[k] = x0;
            // Same order of operations as stepMovingAverage, so both branches round alike.
            sum0 = (x0 + sum0) - old0;
            out0[k] = sum0 * reciprocal0;
            const double old1 = oldest1[k];
            newest1[k] = x1;
            sum1 = (x1 + sum1) - old1;
            out1[k] = sum1 * reciprocal1;
            zero0[k] = 0.0;
            zero1[k] = 0.0;
        }
        // The mask turns an index that landed exactly on the ring length into 0.
        read0 = (read0 + inNumFrames) & kRingMask;
        write0 = (write0 + inNumFrames) & kRingMask;
        read1 = (read1 + inNumFrames) & kRingMask;
        write1 = (write1 + inNumFrames) & kRingMask;
    }
    s0.readIndex = read0;
    s0.writeIndex = write0;
    s0.sum = sum0;
    s1.readIndex = read1;
    s1.writeIndex = write1;
    s1.sum = sum1;
}

} // namespace ondrel
