/*
 * Ties the delay-time record to the smoothing routines: preparation stores the rate-dependent
 * scale and coefficient, and both processing variants hand these on with the record's smoothers.
 * Prepare before processing and again whenever the sample rate changes.
 */
#include "models/common/DelayTimeControl.h"

namespace ondrel {

void resetDelayTimeControl(DelayTimeControl& ioControl)
{
    // Scale and coefficient stay as prepared, so a reset needs no new preparation.
    for (auto& smoother : ioControl.smoothers)
        reset(smoother);
}

void prepareDelayTimeControl(DelayTimeControl& ioControl, float inSampleRate)
{
    ioControl.samplesPerMs = samplesPerMillisecond(inSampleRate);
    ioControl.coefficient = onePoleCoefficient(inSampleRate, kDelayTimeConstantSeconds);
}

void processDelayTimeControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                             double* const* outDelayModulations, bool inResetSmoothing, int inNumChannels,
                             int inNumFrames, DelayTimeControl& ioControl)
{
    // Frames precede channels in this call, the reverse of the signature above; both are int, so a
    // swap would still compile.
    processDelayTimeSmoothers(inDelayTimes, outDelaySamples, inNumFrames, inNumChannels, ioControl.smoothers,
                              ioControl.samplesPerMs, ioControl.coefficient, inResetSmoothing, outDelayModulations);
}

void processDelayTimeControlWithWow(const float* const* inDelayTimes, double* const* outDelaySamples,
                                    double* const* outDelayModulations, bool inResetSmoothing, int inNumChannels,
                                    int inNumFrames, DelayTimeControl& ioControl,
                                    dsp::BiquadFilterDouble& ioWowFilter, uint64_t& ioNoiseState)
{
    // The caller owns the one filter and noise state passed for all channels; resetting the record
    // leaves them alone.
    processDelayTimesWithWow(inDelayTimes, outDelaySamples, outDelayModulations, inNumFrames, inNumChannels,
                             ioControl.smoothers, ioControl.samplesPerMs, ioControl.coefficient, inResetSmoothing,
                             ioWowFilter, ioNoiseState);
}

} // namespace ondrel
