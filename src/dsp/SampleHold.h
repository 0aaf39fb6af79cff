// Zero-order hold with a fractional period: resamples a signal onto a clock of fs / period
// without filtering, the phase carrying the fraction from block to block.
#pragma once

#include "dsp/ChannelPair.h"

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

// The clock alone, one frame: whether the frame takes its input, with the phase advanced
// as processSampleHold advances it. The period is added as a choice between it and + 0
// (no arithmetic depends on the take, so compilers can use a mask instead of a branch that
// would mispredict on a fractional period); + 0 leaves a phase that did not take as it
// is, since it is then above 0 (or NaN). The clock does not depend on the signal, so a
// kernel may run it ahead of the samples.
inline bool stepSampleHoldClock(float& ioPhase, float inPeriod)
{
    const bool take = ioPhase <= 0.0f;
    ioPhase = ioPhase + (take ? inPeriod : 0.0f);
    ioPhase = ioPhase - 1.0f;
    return take;
}

// One sample on a local copy of the record.
inline float stepSampleHold(SampleHold& ioHold, float x, float inPeriod)
{
    const bool take = stepSampleHoldClock(ioHold.phase, inPeriod);
    ioHold.heldValue = take ? x : ioHold.heldValue;
    return ioHold.heldValue;
}

// Two records as lanes, loaded before a block and stored after it (inChannels 1: record 0
// only).
struct SampleHoldPair {
    ChannelPair heldValue;
    ChannelPair phase;
};
inline SampleHoldPair loadSampleHoldPair(const SampleHold& inHold0, const SampleHold& inHold1)
{
    return {makePair(inHold0.heldValue, inHold1.heldValue), makePair(inHold0.phase, inHold1.phase)};
}
inline void storeSampleHoldPair(const SampleHoldPair& inPair, int inChannels, SampleHold* outHolds)
{
    storeLanes(inPair.heldValue, inChannels, outHolds[0].heldValue, outHolds[inChannels - 1].heldValue);
    storeLanes(inPair.phase, inChannels, outHolds[0].phase, outHolds[inChannels - 1].phase);
}

// stepSampleHoldClock and stepSampleHold per lane: the take is a per-lane condition that
// chooses the period (or + 0) and the held value.
inline PairMask stepSampleHoldClock(ChannelPair& ioPhase, ChannelPair inPeriod)
{
    const PairMask take = lessOrEqual(ioPhase, splat(0.0f));
    ioPhase = ioPhase + select(take, inPeriod, splat(0.0f));
    ioPhase = ioPhase - splat(1.0f);
    return take;
}
inline ChannelPair stepSampleHold(SampleHoldPair& ioHold, ChannelPair x, ChannelPair inPeriod)
{
    const PairMask take = stepSampleHoldClock(ioHold.phase, inPeriod);
    ioHold.heldValue = select(take, x, ioHold.heldValue);
    return ioHold.heldValue;
}

} // namespace dsp
