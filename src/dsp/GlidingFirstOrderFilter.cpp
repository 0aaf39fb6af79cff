/*
 * Filters one channel while its coefficients approach the target by a fixed fraction per sample.
 * The record carries both the filter state and the coefficients reached so far, so a glide can
 * span many blocks.
 */
#include "dsp/GlidingFirstOrderFilter.h"

namespace dsp {

void reset(GlidingFirstOrderFilter& filter)
{
    // Field by field, so the padding after the flag keeps whatever the owner left there.
    filter.snap = true;
    filter.state = 0.0f;
    filter.b0 = 1.0f;
    filter.b1 = 0.0f;
    filter.a0 = 1.0f;
    filter.a1 = 0.0f;
}

void setCoefficients(GlidingFirstOrderFilter& filter, const double* inCoefficients)
{
    // While snap is still set, the next non-empty block replaces this set with its target.
    filter.b0 = static_cast<float>(inCoefficients[0]);
    filter.b1 = static_cast<float>(inCoefficients[1]);
    filter.a0 = static_cast<float>(inCoefficients[2]);
    filter.a1 = static_cast<float>(inCoefficients[3]);
}

void processGlidingFirstOrder(const float* in, float* out, int inNumFrames, GlidingFirstOrderFilter& filter,
                              const float* inTarget, float inGlide)
{
    if (inNumFrames <= 0)
        return;
    // Must precede the loads below, which would otherwise miss the coefficients a snap has just
    // written.
    startGlidingFirstOrder(filter, inTarget, inNumFrames);
    const float targetB0 = inTarget[0];
    const float targetB1 = inTarget[1];
    const float targetA1 = inTarget[3];
    float b0 = filter.b0;
    float b1 = filter.b1;
    float a1 = filter.a1;
    float s = filter.state;
    for (int i = 0; i < inNumFrames; ++i) {
        // With b0 = 1, target 0 and glide 0.25, successive samples use 0.75, then 0.5625.
        b0 = glideCoefficient(b0, targetB0, inGlide);
        b1 = glideCoefficient(b1, targetB1, inGlide);
        a1 = glideCoefficient(a1, targetA1, inGlide);
        const float x = in[i];
        const float y = b0 * x + s;
        s = b1 * x - a1 * y;
        out[i] = y;
    }
    filter.b0 = b0;
    filter.b1 = b1;
    filter.a1 = a1;
    filter.state = s;
}

} // namespace dsp
