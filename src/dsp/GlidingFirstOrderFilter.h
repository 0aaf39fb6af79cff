// One-channel first-order section whose coefficients glide toward a target given with
// every block, so a control that moves the filter never clicks.
#pragma once

#include <cstddef>

namespace dsp {

struct GlidingFirstOrderFilter {
    bool snap;   // set: the next run first jumps the coefficients to the target
    float state; // b1 x - a1 y of the previous sample
    float b0;    // current numerator, current sample
    float b1;    // current numerator, previous sample
    float a0;    // current denominator a0: copied from the target on snap, never glided nor read
    float a1;    // current denominator, previous output
};
static_assert(sizeof(GlidingFirstOrderFilter) == 6 * sizeof(float), "flag byte padded to one float");
static_assert(offsetof(GlidingFirstOrderFilter, state) == sizeof(float), "state follows the flag");

// Snap flag set, zero state, pass-through coefficients {1, 0, 1, 0}.
void reset(GlidingFirstOrderFilter& filter);

// Copies a designed set {b0, b1, a0, a1} (doubles) into the current coefficients,
// narrowing each to float. State and snap flag untouched.
void setCoefficients(GlidingFirstOrderFilter& filter, const double* inCoefficients);

// inTarget holds {b0, b1, a0, a1}. On a set snap flag the current coefficients first take
// the target. Then, per sample, b0, b1 and a1 each move by inGlide times their remaining
// distance to the target before the sample is filtered with them. The glide carries over
// from block to block. Nothing happens for inNumFrames <= 0 (the snap flag stays).
// out may equal in.
void processGlidingFirstOrder(const float* in, float* out, int inNumFrames, GlidingFirstOrderFilter& filter,
                              const float* inTarget, float inGlide);

// The same inside a kernel's own loops (on a local copy of the record, stored back after
// the block): startGlidingFirstOrder applies a pending snap for a block of at least one
// frame; per frame each of b0, b1 and a1 becomes glideCoefficient(c, its target, inGlide)
// and the sample runs through y = b0 x + state, state = b1 x - a1 y with them.
inline void startGlidingFirstOrder(GlidingFirstOrderFilter& filter, const float* inTarget, int inNumFrames)
{
    if (inNumFrames > 0 && filter.snap) {
        filter.snap = false;
        filter.b0 = inTarget[0];
        filter.b1 = inTarget[1];
        filter.a0 = inTarget[2];
        filter.a1 = inTarget[3];
    }
}
inline float glideCoefficient(float inCoefficient, float inTarget, float inGlide)
{
    return inCoefficient + (inTarget - inCoefficient) * inGlide;
}

} // namespace dsp
