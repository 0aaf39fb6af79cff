/*
 * Runs the compressor and expander over whole blocks by repeating their one-frame steps, carrying
 * level and gain between calls so block boundaries leave no jump.
 */
#include "processors/Compander.h"

#include "dsp/GainConversions.h"

#include <algorithm>
#include <cmath>

namespace ondrel {

// Initialised before main: no guard, and nothing reads it during static initialisation.
const float kCompanderFloor = dsp::dbToGain(-60.0f);

void processCompressor(const float* in, float* out, int inNumFrames, Compressor& compressor, float& ioGain)
{
    const float floor = kCompanderFloor;
    const float c = compressor.coefficient;
    float envelope = compressor.envelope;
    float gain = ioGain;
    // Each frame is read before it is written, so in and out may be the same buffer. A steady 0.25
    // settles at envelope 0.5, gain 2, output 0.5.
    for (int k = 0; k < inNumFrames; ++k)
        out[k] = stepCompressor(in[k], floor, c, envelope, gain);
    compressor.envelope = envelope;
    ioGain = gain;
}

void processExpander(float* ioSamples, int inNumFrames, Expander& expander)
{
    const float floor = kCompanderFloor;
    const float c = expander.coefficient;
    float state = expander.state;
    // The level updates before it multiplies: a steady 0.5 leaves as 0.25.
    for (int k = 0; k < inNumFrames; ++k)
        ioSamples[k] = stepExpander(ioSamples[k], floor, c, state);
    expander.state = state;
}

} // namespace ondrel
