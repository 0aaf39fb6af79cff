// The 2:1 compander around a delay chip: a compressor that divides the signal by the
// smoothed level of its own output before the chip, and an expander that multiplies the
// chip's output by its smoothed level afterwards, so the noise and distortion of the stage
// in between are added at a more constant level. Each envelope is a one-pole follower of a
// magnitude held at or above a floor, so the compressor's gain never exceeds +60 dB and the
// expander never multiplies by less than the floor. The steps run inside a kernel's own
// loop on both channels as one pair of lanes.
#pragma once

#include "dsp/ChannelPair.h"

namespace dsp {

struct EnvelopeFollower {
    float coefficient; // one-pole fraction per sample: 1 - expf(-1 / (tau fs))
    float envelope;    // smoothed max(floor, magnitude), linear; the compressor's gain is its reciprocal
};
static_assert(sizeof(EnvelopeFollower) == 2 * sizeof(float), "two floats, no padding");

// The lowest level a follower takes in: dbToGain(-60.0f), about 0.001. Initialised before
// main (no guard on the audio path); nothing reads it during static initialisation.
extern const float kCompanderFloor;

// What the floor does with a NaN magnitude. The two users differ and their records'
// recovery after bad audio depends on it, so each names its choice.
enum class CompanderNan {
    passes,      // |x| < floor ? floor : |x|: a NaN enters the envelope (the BBD model)
    becomesFloor // max(floor, |x|) as std::max: a NaN is replaced by the floor (chorus, flanger)
};

// Coefficient 0, envelope 0.
void reset(EnvelopeFollower& follower);

// The level a follower takes in for a magnitude: the floor where the magnitude is below it.
template <CompanderNan kNan> inline float companderLevel(float inMagnitude, float inFloor)
{
    if constexpr (kNan == CompanderNan::passes)
        return inMagnitude < inFloor ? inFloor : inMagnitude;
    else
        return inFloor < inMagnitude ? inMagnitude : inFloor;
}
// The same per lane (greaterOf keeps its second operand where either is NaN).
template <CompanderNan kNan> inline ChannelPair companderLevel(ChannelPair inMagnitude, ChannelPair inFloor)
{
    if constexpr (kNan == CompanderNan::passes)
        return greaterOf(inFloor, inMagnitude);
    else
        return greaterOf(inMagnitude, inFloor);
}

// Two followers as lanes: the coefficients and the envelopes.
struct FollowerPair {
    ChannelPair coefficient;
    ChannelPair envelope;
};
inline FollowerPair loadFollowerPair(const EnvelopeFollower& inFollower0, const EnvelopeFollower& inFollower1)
{
    return {makePair(inFollower0.coefficient, inFollower1.coefficient),
            makePair(inFollower0.envelope, inFollower1.envelope)};
}
// The envelopes back (inChannels 1: follower 0 only); the coefficients are the records'.
inline void storeFollowerPair(const FollowerPair& inPair, int inChannels, EnvelopeFollower* outFollowers)
{
    storeLanes(inPair.envelope, inChannels, outFollowers[0].envelope, outFollowers[inChannels - 1].envelope);
}

// One frame of the compressor: y = x gain; e += (level(|y|) - e) k; gain = 1 / e; returns
// y. ioGain carries the reciprocal of the envelope of the previous outputs, so in a steady
// state the output level is the square root of the input level.
template <CompanderNan kNan>
inline ChannelPair stepCompressor(ChannelPair x, ChannelPair inFloor, FollowerPair& ioFollower, ChannelPair& ioGain)
{
    const ChannelPair y = x * ioGain;
    const ChannelPair level = companderLevel<kNan>(absolute(y), inFloor);
    ioFollower.envelope = ioFollower.envelope + (level - ioFollower.envelope) * ioFollower.coefficient;
    ioGain = splat(1.0f) / ioFollower.envelope;
    return y;
}

// One frame of the expander: e += (level(|x|) - e) k; returns x e (the updated envelope),
// the square of the input level in a steady state, undoing the compressor.
template <CompanderNan kNan>
inline ChannelPair stepExpander(ChannelPair x, ChannelPair inFloor, FollowerPair& ioFollower)
{
    const ChannelPair level = companderLevel<kNan>(absolute(x), inFloor);
    ioFollower.envelope = ioFollower.envelope + (level - ioFollower.envelope) * ioFollower.coefficient;
    return x * ioFollower.envelope;
}

} // namespace dsp
