// The BBD's noise-reduction pair: a feedback-type 2:1 compressor ahead of the clocked stage
// and a 1:2 expander behind it, each driven by a one-pole follower of its own output
// (compressor) or input (expander) magnitude. Both floor their envelopes so that the
// compressor's gain never exceeds +60 dB and the expander never multiplies by less than
// the floor.
#pragma once

#include "dsp/ChannelPair.h"

#include <cmath>

namespace ondrel {

struct EnvelopeFollower {
    float coefficient; // one-pole fraction per sample: 1 - expf(-1 / (tau fs))
    float envelope;    // current level (linear magnitude, at least the floor once started)
};
static_assert(sizeof(EnvelopeFollower) == 2 * sizeof(float), "two floats, no padding");

// The envelope floor, dbToGain(-60.0f) (about 0.001): computed once per process on first
// use (a function-local static), so call it once outside the audio path before processing.
float companderFloor();

// Coefficient 0, envelope 0.
void reset(EnvelopeFollower& follower);

// Per sample x: y = x q; out = y; e += (max(floor, |y|) - e) k; q = 1 / e. The divisor q
// is the reciprocal of the envelope of the previous output samples, so in a steady state
// the output level is the square root of the input level. Follower envelope and divisor
// carry over. Nothing for inNumFrames <= 0. out may equal in.
void processCompressor(const float* in, float* out, int inNumFrames, EnvelopeFollower& follower, float& ioDivisor);

// One sample of the compressor inside a kernel's own loop (inFloor: companderFloor(); the
// follower a local copy, stored back after the block).
inline float stepCompressor(float x, float inFloor, EnvelopeFollower& ioFollower, float& ioDivisor)
{
    const float y = x * ioDivisor;
    const float magnitude = std::fabs(y);
    ioFollower.envelope = ioFollower.envelope +
                          ((magnitude < inFloor ? inFloor : magnitude) - ioFollower.envelope) * ioFollower.coefficient;
    ioDivisor = 1.0f / ioFollower.envelope;
    return y;
}

// A = max(floor, |x|); e += (A - e) k per sample; out = x e. The square of the input level
// in a steady state, undoing the compressor. Nothing for inNumFrames <= 0. out may equal in.
void processExpander(const float* in, float* out, int inNumFrames, EnvelopeFollower& follower);

// The compressor and expander steps on both channels of a pair of lanes (followers as
// pairs of coefficients and envelopes): the same operations per lane; the floor is kept
// where the magnitude is below it, a NaN magnitude passes, as in the steps above.
struct FollowerPair {
    dsp::ChannelPair coefficient;
    dsp::ChannelPair envelope;
};
inline dsp::ChannelPair stepCompressor(dsp::ChannelPair x, dsp::ChannelPair inFloor, FollowerPair& ioFollower,
                                       dsp::ChannelPair& ioDivisor)
{
    const dsp::ChannelPair y = x * ioDivisor;
    const dsp::ChannelPair level = dsp::greaterOf(inFloor, dsp::absolute(y));
    ioFollower.envelope = ioFollower.envelope + (level - ioFollower.envelope) * ioFollower.coefficient;
    ioDivisor = dsp::splat(1.0f) / ioFollower.envelope;
    return y;
}
inline dsp::ChannelPair stepExpander(dsp::ChannelPair x, dsp::ChannelPair inFloor, FollowerPair& ioFollower)
{
    const dsp::ChannelPair level = dsp::greaterOf(inFloor, dsp::absolute(x));
    ioFollower.envelope = ioFollower.envelope + (level - ioFollower.envelope) * ioFollower.coefficient;
    return x * ioFollower.envelope;
}

// One sample of the expander inside a kernel's own loop.
inline float stepExpander(float x, float inFloor, EnvelopeFollower& ioFollower)
{
    const float magnitude = std::fabs(x);
    const float level = magnitude < inFloor ? inFloor : magnitude;
    ioFollower.envelope = ioFollower.envelope + (level - ioFollower.envelope) * ioFollower.coefficient;
    return x * ioFollower.envelope;
}

} // namespace ondrel
