#include "engine/DelayTimeSmoother.h"

#include "dsp/VectorOps.h"

#include <cmath>

namespace ondrel {

namespace {
// Scratch for the converted targets: one host block.
constexpr int kScratchFrames = 32;
} // namespace

// For a positive rate and time constant the result lies between 0 and 1, so the state approaches
// its target without overshoot. After one time constant about 63 % of a step is covered. As the
// time constant nears zero the exponential vanishes and the result nears 1, which makes the output
// follow the target at once.
double onePoleCoefficient(float inSampleRate, double inTimeConstantSeconds)
{
    return 1.0 - std::exp(-1.0 / (static_cast<double>(inSampleRate) * inTimeConstantSeconds));
}

// The single-precision rounding carries into every delay: at 48000 Hz a 500 ms target becomes
// about 24000.0019 samples. Forming the product in double would shift the outputs slightly.
double samplesPerMillisecond(float inSampleRate)
{
    return static_cast<double>(0.001f * inSampleRate);
}

void reset(DelayTimeSmoother& smoother)
{
    // Field by field: a whole-struct assignment may write the padding, and the state block
    // keeps its padding zero so that records can be compared byte for byte.
    smoother.state = 0.0;
    // With the flag set, the zero state is never glided from: the next non-empty block replaces it
    // with its first target, so there is no sweep up from zero delay.
    smoother.snap = true;
}

void processDelayTimeSmoother(const float* inTargets, double* outSamples, int inNumFrames, DelayTimeSmoother& smoother,
                              double inSamplesPerMs, double inCoefficient, bool inResetFlag)
{
    double x[kScratchFrames];
    double state = smoother.state;
    bool startAtFirst = inResetFlag || smoother.snap;
    // Host blocks never exceed the scratch; a longer call runs as consecutive pieces of
    // it, which gives the same result as one pass because only the first piece may snap.
    for (int done = 0; done < inNumFrames; done += kScratchFrames) {
        const int n = inNumFrames - done < kScratchFrames ? inNumFrames - done : kScratchFrames;
        dsp::vec::widen(inTargets + done, x, n);
        dsp::vec::scalarMultiply(x, inSamplesPerMs, x, n);
        if (startAtFirst) {
            state = x[0];
            smoother.snap = false;
            startAtFirst = false;
        }
        double* out = outSamples + done;
        for (int k = 0; k < n; ++k) {
            state = state + (x[k] - state) * inCoefficient;
            out[k] = state;
        }
    }
    smoother.state = state;
}

} // namespace ondrel
