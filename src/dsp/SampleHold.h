// Zero-order hold with a fractional period: resamples a signal onto a clock of fs / period
// without filtering, the phase carrying the fraction from block to block.
#pragma once

#include "dsp/Select.h"

namespace dsp {

struct SampleHold {
    float heldValue; // the last input taken, output until the next one is taken
    float phase;     // samples left until the next take; a take happens at phase <= 0
};
static_assert(sizeof(SampleHold) == 2 * sizeof(float), "two floats, no padding");

// Held value 0, phase 0: the next sample is taken.
void reset(SampleHold& hold);

// Per sample x: if phase <= 0 { phase += inPeriod; heldValue = x }; output heldValue;
// phase -= 1. A period of 1 or less takes every sample. Nothing for inNumFrames <= 0.
// out may equal in.
void processSampleHold(const float* in, float* out, int inNumFrames, SampleHold& hold, float inPeriod);

// One sample on a local copy of the record, without a branch (the takes of a fractional
// period follow no pattern a predictor learns).
inline float stepSampleHold(SampleHold& ioHold, float x, float inPeriod)
{
    const bool take = ioHold.phase <= 0.0f;
    const float advanced = ioHold.phase + inPeriod;
    ioHold.phase = select(take, advanced, ioHold.phase);
    ioHold.heldValue = select(take, x, ioHold.heldValue);
    ioHold.phase = ioHold.phase - 1.0f;
    return ioHold.heldValue;
}

} // namespace dsp
