/*
 * Averages a stream over a sliding window by keeping a running sum, so the cost per value does not
 * grow with the window. Preparation must come first; the next block with frames, or one with the
 * reset flag, fills the window with its first value, and later blocks carry on from the stored
 * ring, indices and sum. One routine takes a single channel of doubles, the other two channels of
 * float times that it scales first, with the same arithmetic per value.
 */
#include "models/lofi/MovingAverageSmoother.h"

#include "dsp/ChannelPair.h"

#include <cstring>

namespace ondrel {

namespace {
// The largest window (0.5 s at 192000 Hz) plus one.
constexpr int kClearedEntries = 96001;
// Masking with the length minus one wraps an index correctly only when the ring length is a power
// of two.
constexpr int kRingMask = kMovingAverageRingLength - 1;
} // namespace

// From here on the write index stays inWindowLength slots ahead of the read index, modulo the
// ring. The length must be at least 1, since its reciprocal is taken, and less than the ring
// length, or the write index would start outside the ring.
void prepareMovingAverage(MovingAverageSmoother& ioSmoother, int inWindowLength)
{
    std::memset(ioSmoother.ring, 0, sizeof(double) * kClearedEntries);
    ioSmoother.readIndex = 0;
    ioSmoother.writeIndex = inWindowLength;
    ioSmoother.reciprocalLength = 1.0 / static_cast<double>(inWindowLength);
    ioSmoother.sum = 0.0;
    ioSmoother.snap = true;
}

namespace {
// On inResetFlag or a set snap flag: the window filled with inFirst, and the sum to match.
void snapWindow(MovingAverageSmoother& ioSmoother, double inFirst, bool inResetFlag)
{
    if (!(inResetFlag || ioSmoother.snap))
        return;
    ioSmoother.snap = false;
    for (int i = ioSmoother.readIndex; i != ioSmoother.writeIndex; i = (i + 1) & kRingMask)
        ioSmoother.ring[i] = inFirst;
    // This is inFirst times the window length: with length 4 and a first value of 10 the sum is
    // 40, and a next value of 14 makes it 40 + 14 - 10 = 44, an average of 11.
    ioSmoother.sum = inFirst / ioSmoother.reciprocalLength;
}

// One value: the newest enters the window, the oldest leaves it.
inline double stepMovingAverage(double x, double* ioRing, int& ioReadIndex, int& ioWriteIndex, double& ioSum)
{
    const double old = ioRing[ioReadIndex];
    ioRing[ioWriteIndex] = x;
    // The pair loop below adds and subtracts in this same order, so that both paths round alike.
    ioSum = (x + ioSum) - old;
    ioReadIndex = (ioReadIndex + 1) & kRingMask;
    ioWriteIndex = (ioWriteIndex + 1) & kRingMask;
    return ioSum;
}
} // namespace

void processMovingAverage(const double* inValues, double* outValues, int inNumFrames,
                          MovingAverageSmoother& ioSmoother, bool inResetFlag)
{
    // Has to precede the snap, which reads inValues[0]; an empty block leaves a pending snap for
    // the next one.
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

void processMovingAverageTimesPair(const float* const* inTimes, double inScale, double* const* outValues,
                                   int inNumFrames, MovingAverageSmoother* ioSmoothers, bool inResetFlag,
                                   double* const* outZeroes)
{
    if (inNumFrames <= 0)
        return;
    MovingAverageSmoother& s0 = ioSmoothers[0];
    MovingAverageSmoother& s1 = ioSmoothers[1];
    const float* const times[2] = {inTimes[0], inTimes[1]};
    const dsp::DoublePair scale = dsp::splatDouble(inScale);
    const dsp::DoublePair first = dsp::widen(dsp::loadPair(times, 0)) * scale;
    snapWindow(s0, dsp::channel0(first), inResetFlag);
    snapWindow(s1, dsp::channel1(first), inResetFlag);
    int read0 = s0.readIndex;
    int write0 = s0.writeIndex;
    int read1 = s1.readIndex;
    int write1 = s1.writeIndex;
    double* out0 = outValues[0];
    double* out1 = outValues[1];
    double* zero0 = outZeroes[0];
    double* zero1 = outZeroes[1];
    // Reaching the ring length exactly is not a wrap: for 64 frames from an index 64 below the
    // end, the last access is the final slot, and the masks after the loop turn the index into 0.
    const bool wraps =
        read0 + inNumFrames > kMovingAverageRingLength || write0 + inNumFrames > kMovingAverageRingLength ||
        read1 + inNumFrames > kMovingAverageRingLength || write1 + inNumFrames > kMovingAverageRingLength;
    if (wraps) {
        double sum0 = s0.sum;
        double sum1 = s1.sum;
        const double reciprocal0 = s0.reciprocalLength;
        const double reciprocal1 = s1.reciprocalLength;
        for (int k = 0; k < inNumFrames; ++k) {
            const dsp::DoublePair x = dsp::widen(dsp::loadPair(times, k)) * scale;
            out0[k] = stepMovingAverage(dsp::channel0(x), s0.ring, read0, write0, sum0) * reciprocal0;
            out1[k] = stepMovingAverage(dsp::channel1(x), s1.ring, read1, write1, sum1) * reciprocal1;
            zero0[k] = 0.0;
            zero1[k] = 0.0;
        }
        s0.sum = sum0;
        s1.sum = sum1;
    } else {
        // No index wraps within the block: the same steps on plain pointers, both channels
        // as one pair of double lanes.
        const double* oldest0 = s0.ring + read0;
        double* newest0 = s0.ring + write0;
        const double* oldest1 = s1.ring + read1;
        double* newest1 = s1.ring + write1;
        const dsp::DoublePair reciprocal = dsp::makeDoublePair(s0.reciprocalLength, s1.reciprocalLength);
        dsp::DoublePair sum = dsp::makeDoublePair(s0.sum, s1.sum);
        for (int k = 0; k < inNumFrames; ++k) {
            const dsp::DoublePair x = dsp::widen(dsp::loadPair(times, k)) * scale;
            // Read before this frame's stores, and one frame at a time: with a window shorter than
            // the block, old can be a value stored earlier in this same loop.
            const dsp::DoublePair old = dsp::makeDoublePair(oldest0[k], oldest1[k]);
            newest0[k] = dsp::channel0(x);
            newest1[k] = dsp::channel1(x);
            sum = (x + sum) - old;
            const dsp::DoublePair out = sum * reciprocal;
            out0[k] = dsp::channel0(out);
            out1[k] = dsp::channel1(out);
            zero0[k] = 0.0;
            zero1[k] = 0.0;
        }
        s0.sum = dsp::channel0(sum);
        s1.sum = dsp::channel1(sum);
        read0 = (read0 + inNumFrames) & kRingMask;
        write0 = (write0 + inNumFrames) & kRingMask;
        read1 = (read1 + inNumFrames) & kRingMask;
        write1 = (write1 + inNumFrames) & kRingMask;
    }
    s0.readIndex = read0;
    s0.writeIndex = write0;
    s1.readIndex = read1;
    s1.writeIndex = write1;
}

} // namespace ondrel
