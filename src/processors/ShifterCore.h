// The two-tap delay-line pitch shifter shared by the pitch shifter and the detuner voices.
// The input is written into a ring; two read taps half a period apart sweep their delay
// through a window of `span` samples at a constant speed, and a triangular crossfade hides
// each tap while it jumps back. While a tap's delay changes by delta x span per frame, its
// pitch is scaled by 1 - delta x span.
#pragma once

#include "dsp/BlockLimits.h"
#include "processors/WetDryMix.h"

namespace ondrel {

// Everything of a shifter but its ring.
struct ShifterTaps {
    int writeIndex; // slot of the newest sample; moves down by one per frame
    float phase;    // position of tap 1 in the window, [0, 1)
    float span;     // window width in samples (tap delays run 0..span), gliding to its target
    bool spanSnap;  // set: the next block starts at the target span
};
static_assert(sizeof(ShifterTaps) == 4 * sizeof(float), "three words, then the flag padded to one");

// A shifter with a ring of kRingLength samples (a power of two, so that wrapping is a mask).
template <int kRingLength> struct alignas(16) Shifter {
    static_assert(kRingLength >= 4 && (kRingLength & (kRingLength - 1)) == 0, "ring length: a power of two");
    float ring[kRingLength]; // input history: ring[(writeIndex + i) mod length] is i frames old
    ShifterTaps taps;
};

// Widest window a ring of inRingLength samples can serve: a tap at delay i interpolates
// with delay i + 1, which must still be in the ring.
constexpr float shifterMaxSpan(int inRingLength)
{
    return static_cast<float>(inRingLength - 2);
}

// Span target and phase increment of a shift by inSemitones over a window of inWindow
// samples, single precision: u = inSemitones / 12 (x 0.083333336); raising (inSemitones > 0)
// S = (2^u - 1) x window and delta = -1 / window, otherwise S = (1 - 2^u) x window and
// delta = +1 / window. Either way the delay changes by 1 - 2^u per frame. A window that is
// not positive (a record not yet prepared) gives delta 0 instead of a division by zero.
struct ShifterMotion {
    float spanTarget;     // S, samples
    float phaseIncrement; // delta per frame
};
ShifterMotion shifterMotion(float inSemitones, float inWindow);

// Ring, write index, phase and span 0; span snap flag set.
void resetShifter(float* ioRing, int inRingLength, ShifterTaps& ioTaps);

// Writes inNumFrames input samples into the ring as the shifter would, without reading it
// (a bypassed processor keeps its rings fed).
void feedShifter(const float* in, int inNumFrames, float* ioRing, int inRingLength, ShifterTaps& ioTaps);

// Runs the shifter over one channel (out may equal in). inSpanTarget S is the window in
// samples, inPhaseIncrement the phase step per frame (negative raises the pitch), inGlide
// g the span's one-pole glide per frame: a set snap flag first sets span = S; per frame,
// with d the span at the frame's start, the sample is written, the phase advances (wrapped
// into [0, 1)), taps at delays d x phase and d x frac(phase + 0.5) read with linear
// interpolation, are crossfaded by a triangle that is 0 where tap 1 jumps, and then
// span = d + (S - d) g.
// S is limited to 0..shifterMaxSpan (a NaN reads as 0), and a tap delay that is not a number
// in that range is limited to it before it becomes an index, so that no parameter value
// can reach outside the ring; valid values pass unchanged.
void processShifter(const float* in, float* out, int inNumFrames, float* ioRing, int inRingLength, ShifterTaps& ioTaps,
                    float inSpanTarget, float inPhaseIncrement, float inGlide);

// One shifter of a group that runs side by side: its ring and taps, its block of input
// and output, and its motion (see processShifter).
struct ShifterLane {
    float* ring;          // the shifter's ring
    ShifterTaps* taps;    // its taps
    const float* in;      // input frames
    float* out;           // output frames; may be this lane's input, never another lane's
    float spanTarget;     // S, samples
    float phaseIncrement; // delta per frame
};

// The most lanes processShifterLanes takes; any beyond are ignored.
inline constexpr int kMaxShifterLanes = 8;

// processShifter on each of inNumLanes lanes (rings of inRingLength samples, one glide),
// with identical results, but the lanes' phase and span recurrences computed side by side.
// A processor may hand over its mix glide (started, at most kMaxBlockFrames frames): it
// is advanced frame by frame in the same loop, its gains written to outMixGains as
// glideMixGains writes them, so that its recurrence overlaps with the lanes'.
void processShifterLanes(const ShifterLane* inLanes, int inNumLanes, int inNumFrames, int inRingLength, float inGlide,
                         MixGlide* ioMixGlide = nullptr, MixGainBlock* outMixGains = nullptr);

// The outputs of a pass in the order the pass computes them: frames in twos, lanes in
// pairs. Row m holds lane 2p + q's output of frame 2m at column 4p + q and that of frame
// 2m + 1 at 4p + 2 + q (q = 0, 1); the columns of lanes beyond the count, and the second
// frame's of an odd last frame, hold values no one should read.
inline constexpr int kShifterRowColumns = 2 * kMaxShifterLanes;
struct ShifterPairRows {
    alignas(16) float values[(kMaxBlockFrames + 1) / 2][kShifterRowColumns];
};

// processShifterLanes, for a caller that combines its lanes' outputs: where the block (at
// most kMaxBlockFrames frames) takes every lane through the pass path, the outputs go to
// outRows instead of the lanes' out arrays, which are not written, and it returns true.
// Otherwise the out arrays receive them as processShifterLanes writes them, and it returns
// false. The same bits either way.
bool processShifterLanesToRows(const ShifterLane* inLanes, int inNumLanes, int inNumFrames, int inRingLength,
                               float inGlide, MixGlide* ioMixGlide, MixGainBlock* outMixGains,
                               ShifterPairRows& outRows);

// The lane of a shifter for one block, moving as inMotion says.
template <int kRingLength>
ShifterLane shifterLane(Shifter<kRingLength>& ioShifter, const float* in, float* out, const ShifterMotion& inMotion)
{
    return ShifterLane{ioShifter.ring, &ioShifter.taps, in, out, inMotion.spanTarget, inMotion.phaseIncrement};
}

template <int kRingLength> void resetShifter(Shifter<kRingLength>& ioShifter)
{
    resetShifter(ioShifter.ring, kRingLength, ioShifter.taps);
}

template <int kRingLength> void feedShifter(const float* in, int inNumFrames, Shifter<kRingLength>& ioShifter)
{
    feedShifter(in, inNumFrames, ioShifter.ring, kRingLength, ioShifter.taps);
}

template <int kRingLength>
void processShifter(const float* in, float* out, int inNumFrames, Shifter<kRingLength>& ioShifter, float inSpanTarget,
                    float inPhaseIncrement, float inGlide)
{
    processShifter(in, out, inNumFrames, ioShifter.ring, kRingLength, ioShifter.taps, inSpanTarget, inPhaseIncrement,
                   inGlide);
}

} // namespace ondrel
