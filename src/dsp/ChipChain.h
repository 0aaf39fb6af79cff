// The stages around a clocked delay chip, shared by the models and processors that imitate
// one: compressor, two anti-aliasing sections and the clipper on the way in; two
// reconstruction sections and the expander on the way out. What sits between (a
// sample-and-hold clock, a delay line) is the caller's. Both channels run as one pair of
// lanes: load from the records before a block, step per frame, store after it. A mono
// block repeats channel 0 in lane 1 and stores lane 0 only (inChannels 1). The caller
// names what the compander's floor does with a NaN. Per lane every step keeps the
// operations and their order of the one-channel stages.
//
// A kernel that runs both halves takes them as one pipeline (ChipPipeline,
// runChipPipeline): the way out runs two frames behind the way in, so that each way-in
// section and the way-out section at the same place in its half step as one four-lane
// section, half the instructions of two pairs. A kernel that runs the way in alone (the
// chorus while it only feeds its delay lines) takes ChipInputPair.
#pragma once

#include "dsp/ChannelPair.h"
#include "dsp/Compander.h"
#include "dsp/FourLanes.h"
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

// The way in: compressor, the two anti-aliasing sections, the clipper.
template <CompanderNan kNan> inline ChannelPair stepChipInput(ChipInputPair& ioPair, ChannelPair x)
{
    const ChannelPair compressed = stepCompressor<kNan>(x, ioPair.floor, ioPair.compressor, ioPair.gain);
    return softClip(ioPair.clipper, stepBiquad(ioPair.antiAlias1, stepBiquad(ioPair.antiAlias0, compressed)));
}

// Two sections as four lanes: a way-in section in lanes 0 and 1 (channels 0 and 1) and a
// way-out section in lanes 2 and 3, each lane with its section's coefficients and its
// channel's states.
struct SectionQuad {
    FourFloats b0, b1, b2, a1, a2;
    FourFloats s1, s2;
};
inline SectionQuad loadSectionQuad(const StereoBiquadFilter& inWayIn, const StereoBiquadFilter& inWayOut)
{
    const auto states = [](const StereoBiquadFilter& inLow, const StereoBiquadFilter& inHigh, auto inField) {
        return joinPairs(makePair(inLow.state[0].*inField, inLow.state[1].*inField),
                         makePair(inHigh.state[0].*inField, inHigh.state[1].*inField));
    };
    return {joinPairs(splat(inWayIn.b0), splat(inWayOut.b0)),
            joinPairs(splat(inWayIn.b1), splat(inWayOut.b1)),
            joinPairs(splat(inWayIn.b2), splat(inWayOut.b2)),
            joinPairs(splat(inWayIn.a1), splat(inWayOut.a1)),
            joinPairs(splat(inWayIn.a2), splat(inWayOut.a2)),
            states(inWayIn, inWayOut, &StereoBiquadFilter::ChannelState::s1),
            states(inWayIn, inWayOut, &StereoBiquadFilter::ChannelState::s2)};
}
inline void storeSectionQuad(const SectionQuad& inQuad, int inChannels, StereoBiquadFilter& outWayIn,
                             StereoBiquadFilter& outWayOut)
{
    storeLanes(lowPair(inQuad.s1), inChannels, outWayIn.state[0].s1, outWayIn.state[1].s1);
    storeLanes(lowPair(inQuad.s2), inChannels, outWayIn.state[0].s2, outWayIn.state[1].s2);
    storeLanes(highPair(inQuad.s1), inChannels, outWayOut.state[0].s1, outWayOut.state[1].s1);
    storeLanes(highPair(inQuad.s2), inChannels, outWayOut.state[0].s2, outWayOut.state[1].s2);
}
// The runners' recurrence per lane.
inline FourFloats stepSectionQuad(SectionQuad& ioQuad, FourFloats x)
{
    return detail::biquadStep(x, ioQuad.b0, ioQuad.b1, ioQuad.b2, ioQuad.a1, ioQuad.a2, ioQuad.s1, ioQuad.s2);
}

// The whole chain as one pipeline: the compressor, then the anti-aliasing sections paired
// with the reconstruction sections (anti-aliasing i with reconstruction i), then the
// expander. The clipper is the kernel's to run, with what it runs between the halves.
struct ChipPipeline {
    ChannelPair floor;       // kCompanderFloor in both lanes
    FollowerPair compressor; // coefficients and envelopes
    ChannelPair gain;        // the compressor's 1 / envelope, carried to the next frame
    SectionQuad sections0;   // anti-aliasing 0 | reconstruction 0
    SectionQuad sections1;   // anti-aliasing 1 | reconstruction 1
    FollowerPair expander;   // coefficients and envelopes
    SoftClipper clipper;     // read only
};

// The records as loadChipInput and loadChipOutput take them.
inline ChipPipeline loadChipPipeline(const EnvelopeFollower* inCompressors, const float* inGains,
                                     const StereoBiquadFilter* inAntiAlias, const SoftClipper& inClipper,
                                     const StereoBiquadFilter* inReconstruction, const EnvelopeFollower* inExpanders,
                                     int inChannels)
{
    const int last = inChannels - 1;
    return {splat(kCompanderFloor),
            loadFollowerPair(inCompressors[0], inCompressors[last]),
            makePair(inGains[0], inGains[last]),
            loadSectionQuad(inAntiAlias[0], inReconstruction[0]),
            loadSectionQuad(inAntiAlias[1], inReconstruction[1]),
            loadFollowerPair(inExpanders[0], inExpanders[last]),
            inClipper};
}
inline void storeChipPipeline(const ChipPipeline& inPipeline, int inChannels, EnvelopeFollower* outCompressors,
                              float* outGains, StereoBiquadFilter* outAntiAlias, StereoBiquadFilter* outReconstruction,
                              EnvelopeFollower* outExpanders)
{
    storeFollowerPair(inPipeline.compressor, inChannels, outCompressors);
    storeLanes(inPipeline.gain, inChannels, outGains[0], outGains[inChannels - 1]);
    storeSectionQuad(inPipeline.sections0, inChannels, outAntiAlias[0], outReconstruction[0]);
    storeSectionQuad(inPipeline.sections1, inChannels, outAntiAlias[1], outReconstruction[1]);
    storeFollowerPair(inPipeline.expander, inChannels, outExpanders);
}

// One step: the way in on frame k's x (compressor, the two anti-aliasing sections: into
// outLimited), the way out on frame k - 2's inHeld (the two reconstruction sections, the
// expander: returned). The way out trails by two frames, not one: what runs between the
// halves (a clipper's division, a clock) then has two frames of the compressor's
// recurrence to finish in before its result joins a step. At the block's ends one half
// has no frame: the step without the way in (kWayIn false) or without the way out keeps
// that half's states as they were.
template <CompanderNan kNan, bool kWayIn, bool kWayOut>
inline ChannelPair stepChipPipeline(ChipPipeline& ioPipeline, ChannelPair x, ChannelPair inHeld,
                                    ChannelPair& outLimited)
{
    ChannelPair compressed = x;
    if constexpr (kWayIn)
        compressed = stepCompressor<kNan>(x, ioPipeline.floor, ioPipeline.compressor, ioPipeline.gain);
    const SectionQuad before0 = ioPipeline.sections0;
    const SectionQuad before1 = ioPipeline.sections1;
    FourFloats v = joinPairs(compressed, inHeld);
    v = stepSectionQuad(ioPipeline.sections0, v);
    v = stepSectionQuad(ioPipeline.sections1, v);
    const auto keepHalf = [](SectionQuad& ioQuad, const SectionQuad& inBefore) {
        if constexpr (!kWayIn) {
            ioQuad.s1 = joinPairs(lowPair(inBefore.s1), highPair(ioQuad.s1));
            ioQuad.s2 = joinPairs(lowPair(inBefore.s2), highPair(ioQuad.s2));
        }
        if constexpr (!kWayOut) {
            ioQuad.s1 = joinPairs(lowPair(ioQuad.s1), highPair(inBefore.s1));
            ioQuad.s2 = joinPairs(lowPair(ioQuad.s2), highPair(inBefore.s2));
        }
    };
    keepHalf(ioPipeline.sections0, before0);
    keepHalf(ioPipeline.sections1, before1);
    outLimited = lowPair(v);
    if constexpr (kWayOut)
        return stepExpander<kNan>(highPair(v), ioPipeline.floor, ioPipeline.expander);
    else
        return inHeld;
}

// A block of n frames through the pipeline. inWayIn(k) gives frame k's input to the
// compressor; inBetween(k, limited) takes the band-limited frame k (clipper, clock, delay:
// the kernel's) and gives what the reconstruction sections take; inWayOut(k, y) takes
// frame k's output. In the loop frame k's inWayIn runs before frame k - 2's inWayOut,
// which runs before frame k's inBetween; each of the three runs on the frames in order.
template <CompanderNan kNan, typename WayIn, typename Between, typename WayOut>
inline void runChipPipeline(ChipPipeline& ioPipeline, int n, WayIn&& inWayIn, Between&& inBetween, WayOut&& inWayOut)
{
    if (n < 1)
        return;
    const ChannelPair none = splat(0.0f);
    ChannelPair limited;
    stepChipPipeline<kNan, true, false>(ioPipeline, inWayIn(0), none, limited);
    ChannelPair held1 = inBetween(0, limited); // frame k - 1's
    ChannelPair held2 = none;                  // frame k - 2's
    if (n >= 2) {
        stepChipPipeline<kNan, true, false>(ioPipeline, inWayIn(1), none, limited);
        held2 = held1;
        held1 = inBetween(1, limited);
    }
    for (int k = 2; k < n; ++k) {
        const ChannelPair x = inWayIn(k);
        const ChannelPair restored = stepChipPipeline<kNan, true, true>(ioPipeline, x, held2, limited);
        inWayOut(k - 2, restored);
        held2 = held1;
        held1 = inBetween(k, limited);
    }
    if (n >= 2)
        inWayOut(n - 2, stepChipPipeline<kNan, false, true>(ioPipeline, held2, held2, limited));
    inWayOut(n - 1, stepChipPipeline<kNan, false, true>(ioPipeline, held1, held1, limited));
}

} // namespace dsp
