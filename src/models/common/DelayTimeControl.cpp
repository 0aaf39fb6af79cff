#include "models/common/DelayTimeControl.h"

namespace ondrel {

void resetDelayTimeControl(DelayTimeControl& ioControl)
{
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
    DelayTimeSmoother* const smoothers[kMaxChannels] = {&ioControl.smoothers[0], &ioControl.smoothers[1]};
    const double coefficients[kMaxChannels] = {ioControl.coefficient, ioControl.coefficient};
    processDelayTimeSmoothers(inDelayTimes, outDelaySamples, inNumFrames, inNumChannels, smoothers,
                              ioControl.samplesPerMs, coefficients, inResetSmoothing, outDelayModulations);
}

void processDelayTimeControlWithWow(const float* const* inDelayTimes, double* const* outDelaySamples,
                                    double* const* outDelayModulations, bool inResetSmoothing, int inNumChannels,
                                    int inNumFrames, DelayTimeControl& ioControl,
                                    dsp::BiquadFilterDouble& ioWowFilter, uint64_t& ioNoiseState)
{
    DelayTimeSmoother* const smoothers[kMaxChannels] = {&ioControl.smoothers[0], &ioControl.smoothers[1]};
    const double coefficients[kMaxChannels] = {ioControl.coefficient, ioControl.coefficient};
    processDelayTimesWithWow(inDelayTimes, outDelaySamples, outDelayModulations, inNumFrames, inNumChannels, smoothers,
                             ioControl.samplesPerMs, coefficients, inResetSmoothing, ioWowFilter, ioNoiseState);
}

} // namespace ondrel
