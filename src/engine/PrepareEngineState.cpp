#include "engine/PrepareEngineState.h"

#include "dsp/DelayTimeSmoother.h"
#include "dsp/SmoothedGain.h"
#include "engine/EngineState.h"

namespace ondrel {

namespace {
// The detuner's pre-delay: 0.0166 s, the product in single precision, truncated (796
// frames at 48000 Hz).
constexpr float kPreDelaySeconds = 0.0166f;

// Clean has no routine of its own: its values are the shared ones.
void prepareClean(CleanState& ioState, double inSamplesPerMs, double inSmoothingCoefficient)
{
    for (auto& smoother : ioState.feedbackSmoothers)
        reset(smoother, 1.0f);
    ioState.control.smoothingCoefficient = inSmoothingCoefficient;
    ioState.control.samplesPerMs = inSamplesPerMs;
}
} // namespace

void prepareEngineState(EngineState& ioState, float inSampleRate)
{
    const double c300 = onePoleCoefficient(inSampleRate, kDelayTimeConstantSeconds);
    const double samplesPerMs = samplesPerMillisecond(inSampleRate);
    for (int i = 0; i < kNumColorStates; ++i) {
        prepareClean(ioState.clean[i], samplesPerMs, c300);
        prepareDigital(ioState.digital[i], inSampleRate);
        prepareEchorec(ioState.echorec[i], inSampleRate);
        prepareBbd(ioState.bbd[i], inSampleRate);
        prepareLofi(ioState.lofi[i], inSampleRate);
        prepareTape(ioState.tape[i], inSampleRate);
    }

    const float c10 = onePoleCoefficientFloat(inSampleRate, kTimeConstant10ms);
    const int preDelayLength = static_cast<int>(kPreDelaySeconds * inSampleRate);
    for (int j = 0; j < kNumAuxInstances; ++j) {
        prepareChorus(ioState.chorus[j], inSampleRate);
        prepareFlanger(ioState.flanger[j], inSampleRate);
        ioState.pitchShift[j].sampleRate = inSampleRate;
        ioState.pitchShift[j].coefficient10ms = c10;
        ioState.detune[j].preDelayLength = preDelayLength;
        ioState.detune[j].sampleRate = inSampleRate;
        ioState.detune[j].coefficient10ms = c10;
    }
}

} // namespace ondrel
