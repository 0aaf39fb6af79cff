// The 2:1 compander around the delay chip of the chorus and the flanger: a compressor
// that divides the signal by its own smoothed level before the delay, and an expander
// that multiplies it by its smoothed level afterwards, so the noise and distortion of
// the delay stage are added at a more constant level.
#pragma once

#include "dsp/ChannelPair.h"

#include <algorithm>
#include <cmath>

namespace ondrel {

struct Compressor {
    float coefficient; // one-pole coefficient of the envelope: 1 - expf(-1 / (tau fs))
    float envelope;    // smoothed max(floor, |output|); the gain is its reciprocal
};
static_assert(sizeof(Compressor) == 2 * sizeof(float), "two floats, no padding");

struct Expander {
    float coefficient; // one-pole coefficient of the level: 1 - expf(-1 / (tau fs))
    float state;       // smoothed max(floor, |input|), the gain of the current sample
};
static_assert(sizeof(Expander) == 2 * sizeof(float), "two floats, no padding");

// The lowest level both stages follow: dbToGain(-60), about 0.001. It bounds the
// compressor's gain by 1000 on silence.
extern const float kCompanderFloor;

// Per frame: y = in[k] x gain; out[k] = y; envelope += (max(floor, |y|) - envelope) c;
// gain = 1 / envelope. ioGain is the gain for the next sample and carries over. In
// steady state the envelope settles at the square root of the input level.
void processCompressor(const float* in, float* out, int inNumFrames, Compressor& compressor, float& ioGain);

// One frame of the compressor, for kernels that run it inside their own loop: inFloor is
// kCompanderFloor, ioEnvelope and ioGain the compressor's envelope and gain.
inline float stepCompressor(float x, float inFloor, float inCoefficient, float& ioEnvelope, float& ioGain)
{
    const float y = x * ioGain;
    ioEnvelope += (std::max(inFloor, std::fabs(y)) - ioEnvelope) * inCoefficient;
    ioGain = 1.0f / ioEnvelope;
    return y;
}

// Per frame: state += (max(floor, |x|) - state) c, then x = x x state (the updated level).
void processExpander(float* ioSamples, int inNumFrames, Expander& expander);

// stepCompressor on both channels of a pair of lanes (dsp/ChannelPair.h): the same
// operations per lane (the floor kept where the magnitude is not above it).
inline dsp::ChannelPair stepCompressor(dsp::ChannelPair x, dsp::ChannelPair inFloor, dsp::ChannelPair inCoefficient,
                                       dsp::ChannelPair& ioEnvelope, dsp::ChannelPair& ioGain)
{
    const dsp::ChannelPair y = x * ioGain;
    ioEnvelope = ioEnvelope + (dsp::greaterOf(dsp::absolute(y), inFloor) - ioEnvelope) * inCoefficient;
    ioGain = dsp::splat(1.0f) / ioEnvelope;
    return y;
}

// One frame of the expander inside a kernel's own loop: ioState is the expander's level.
inline float stepExpander(float x, float inFloor, float inCoefficient, float& ioState)
{
    ioState += (std::max(inFloor, std::fabs(x)) - ioState) * inCoefficient;
    return x * ioState;
}

// stepExpander on both channels of a pair of lanes: the same operations per lane.
inline dsp::ChannelPair stepExpander(dsp::ChannelPair x, dsp::ChannelPair inFloor, dsp::ChannelPair inCoefficient,
                                     dsp::ChannelPair& ioState)
{
    ioState = ioState + (dsp::greaterOf(dsp::absolute(x), inFloor) - ioState) * inCoefficient;
    return x * ioState;
}

} // namespace ondrel
