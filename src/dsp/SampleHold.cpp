#include "dsp/SampleHold.h"

namespace dsp {

void reset(SampleHold& hold)
{
    hold = SampleHold{0.0f, 0.0f};
}

void processSampleHold(const float* in, float* out, int inNumFrames, SampleHold& hold, float inPeriod)
{
    float held = hold.heldValue;
    float phase = hold.phase;
    for (int i = 0; i < inNumFrames; ++i) {
        if (phase <= 0.0f) {
            phase = phase + inPeriod;
            held = in[i];
        }
        out[i] = held;
        phase = phase - 1.0f;
    }
    hold.heldValue = held;
    hold.phase = phase;
}

} // namespace dsp
