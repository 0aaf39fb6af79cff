// The stages around a clocked delay chip, shared by the models and processors that imitate
// one: compressor, two anti-aliasing sections and the clipper on the way in; two
// reconstruction sections and the expander on the way out. What sits between (a
// sample-and-hold clock, a delay line) is the caller's. Both halves run both channels as
// one pair of lanes: load from the records before a block, step per frame, store after
// it. A mono block repeats channel 0 in lane 1 and stores lane 0 only (inChannels 1). The
// caller names what the compander's floor does with a NaN. Per lane every step keeps the
// operations and their order of the one-channel stages.
#pragma once

#include "dsp/ChannelPair.h"
#include "dsp/Compander.h"
#include "dsp/SoftClipper.h"
#include "dsp/StereoBiquadFilter.h"

namespace dsp {

// The way in: per channel a compressor follower and its gain; two sections and a clipper
// shared by the channels.
struct ChipInputPair {
    ChannelPair floor;       // kCompanderFloor in both lanes
    FollowerPair compressor; // coefficients and envelopes
    ChannelPair gain;        // the compressor's 1 / envelope, carried to the next frame
    BiquadPair antiAlias0;   // the first, then
    BiquadPair antiAlias1;   // the second anti-aliasing section
    SoftClipper clipper;     // read only
};

// inCompressors, inGains: one per channel (only the first read for a mono block);
// inAntiAlias: the two sections, in the order they run.
inline ChipInputPair loadChipInput(const EnvelopeFollower* inCompressors, const float* inGains,
                                   const StereoBiquadFilter* inAntiAlias, const SoftClipper& inClipper, int inChannels)
{
    const int last = inChannels - 1;
    return {splat(kCompanderFloor),
            loadFollowerPair(inCompressors[0], inCompressors[last]),
            makePair(inGains[0], inGains[last]),
            loadBiquadPair(inAntiAlias[0]),
            loadBiquadPair(inAntiAlias[1]),
            inClipper};
}
inline void storeChipInput(const ChipInputPair& inPair, int inChannels, EnvelopeFollower* outCompressors,
                           float* outGains, StereoBiquadFilter* outAntiAlias)
{
    storeFollowerPair(inPair.compressor, inChannels, outCompressors);
    storeLanes(inPair.gain, inChannels, outGains[0], outGains[inChannels - 1]);
    storeBiquadPair(inPair.antiAlias0, inChannels, outAntiAlias[0]);
    storeBiquadPair(inPair.antiAlias1, inChannels, outAntiAlias[1]);
}

// Compressor, then the two anti-aliasing sections: the signal as it reaches the clipper.
template <CompanderNan kNan> inline ChannelPair stepChipBandLimit(ChipInputPair& ioPair, ChannelPair x)
{
    const ChannelPair compressed = stepCompressor<kNan>(x, ioPair.floor, ioPair.compressor, ioPair.gain);
    return stepBiquad(ioPair.antiAlias1, stepBiquad(ioPair.antiAlias0, compressed));
}
// The way in: band-limited, then clipped. A kernel with gains around the clipper steps
// stepChipBandLimit and clips with ioPair.clipper itself.
template <CompanderNan kNan> inline ChannelPair stepChipInput(ChipInputPair& ioPair, ChannelPair x)
{
    return softClip(ioPair.clipper, stepChipBandLimit<kNan>(ioPair, x));
}

// The way out: two sections shared by the channels, per channel an expander follower.
struct ChipOutputPair {
    ChannelPair floor;          // kCompanderFloor in both lanes
    BiquadPair reconstruction0; // the first, then
    BiquadPair reconstruction1; // the second reconstruction section
    FollowerPair expander;      // coefficients and envelopes
};

inline ChipOutputPair loadChipOutput(const StereoBiquadFilter* inReconstruction, const EnvelopeFollower* inExpanders,
                                     int inChannels)
{
    const int last = inChannels - 1;
    return {splat(kCompanderFloor), loadBiquadPair(inReconstruction[0]), loadBiquadPair(inReconstruction[1]),
            loadFollowerPair(inExpanders[0], inExpanders[last])};
}
inline void storeChipOutput(const ChipOutputPair& inPair, int inChannels, StereoBiquadFilter* outReconstruction,
                            EnvelopeFollower* outExpanders)
{
    storeBiquadPair(inPair.reconstruction0, inChannels, outReconstruction[0]);
    storeBiquadPair(inPair.reconstruction1, inChannels, outReconstruction[1]);
    storeFollowerPair(inPair.expander, inChannels, outExpanders);
}

// The two reconstruction sections, then the expander.
template <CompanderNan kNan> inline ChannelPair stepChipOutput(ChipOutputPair& ioPair, ChannelPair x)
{
    const ChannelPair smoothed = stepBiquad(ioPair.reconstruction1, stepBiquad(ioPair.reconstruction0, x));
    return stepExpander<kNan>(smoothed, ioPair.floor, ioPair.expander);
}

} // namespace dsp
