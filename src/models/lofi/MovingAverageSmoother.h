// Delay-time smoothing by a moving average over a window of N values: a step of the
// delay time becomes a straight-line glide lasting N samples. One channel.
#pragma once

namespace ondrel {

constexpr int kMovingAverageRingLength = 131072; // 2^17: holds the 96000-value window at 192000 Hz

struct MovingAverageSmoother {
    double ring[kMovingAverageRingLength]; // past converted delay values (samples)
    int readIndex;                         // oldest value of the window
    int writeIndex;                        // readIndex + N, modulo the ring length
    double reciprocalLength;               // 1 / N
    double sum;                            // running sum of the window
    bool snap;                             // set: the next block fills the window with its first value
};

// Clears the ring entries a window can reach, window of inWindowLength (>= 1) values,
// sum 0, snap set.
void prepareMovingAverage(MovingAverageSmoother& ioSmoother, int inWindowLength);

// Per value x of inValues: out = (sum of the last N values) / N. On inResetFlag or a set
// snap flag, the window is first filled with inValues[0]. A block of zero frames changes
// nothing.
void processMovingAverage(const double* inValues, double* outValues, int inNumFrames,
                          MovingAverageSmoother& ioSmoother, bool inResetFlag);

// processMovingAverage on two channels in one loop, so that their recurrences overlap, on
// the delay times themselves: channel c's values are double(inTimes[c][k]) x inScale, read
// into outValues[c] on ioSmoothers[c]. outZeroes receives zeros for every frame of both
// channels in the same pass (the model's modulations).
void processMovingAverageTimesPair(const float* const* inTimes, double inScale, double* const* outValues,
                                   int inNumFrames, MovingAverageSmoother* ioSmoothers, bool inResetFlag,
                                   double* const* outZeroes);

} // namespace ondrel
