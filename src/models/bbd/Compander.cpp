/*
 * Scales audio by a followed envelope: the compressor by the reciprocal of its output's, the
 * expander by its input's. Each loop runs on a local copy that is stored back afterwards, so
 * successive blocks continue as one stream.
 */
#include "models/bbd/Compander.h"

#include "dsp/BlockLimits.h"
#include "dsp/GainConversions.h"
#include "dsp/VectorOps.h"

#include <cmath>

namespace ondrel {

float companderFloor()
{
    static const float kFloor = dsp::dbToGain(-60.0f);
    return kFloor;
}

// The compressor's divisor is held outside the follower, so callers must set it separately.
void reset(EnvelopeFollower& follower)
{
    follower = EnvelopeFollower{0.0f, 0.0f};
}

void processCompressor(const float* in, float* out, int inNumFrames, EnvelopeFollower& follower, float& ioDivisor)
{
    const float floor = companderFloor();
    const float k = follower.coefficient;
    float e = follower.envelope;
    float q = ioDivisor;
    for (int i = 0; i < inNumFrames; ++i) {
        // The gain comes from the previous output, which closes the feedback loop: a steady 0.25
        // settles at q = 2 and y = 0.5.
        const float y = in[i] * q;
        out[i] = y;
        const float magnitude = std::fabs(y);
        e = e + ((magnitude < floor ? floor : magnitude) - e) * k;
        q = 1.0f / e;
    }
    follower.envelope = e;
    ioDivisor = q;
}

void processExpander(const float* in, float* out, int inNumFrames, EnvelopeFollower& follower)
{
    const float floor = companderFloor();
    const float k = follower.coefficient;
    float e = follower.envelope;
    float envelope[kMaxBlockFrames];
    // Host blocks fit the scratch in one piece; longer runs go piece by piece.
    for (int done = 0; done < inNumFrames; done += kMaxBlockFrames) {
        const int n = inNumFrames - done < kMaxBlockFrames ? inNumFrames - done : kMaxBlockFrames;
        dsp::vec::absolute(in + done, envelope, n);
        for (int i = 0; i < n; ++i) {
            const float magnitude = envelope[i] < floor ? floor : envelope[i];
            e = e + (magnitude - e) * k;
            envelope[i] = e;
        }
        // The piece's envelope is complete before out is written, which keeps in-place use
        // correct; a steady 0.5 becomes 0.25.
        dsp::vec::multiply(in + done, envelope, out + done, n);
    }
    follower.envelope = e;
}

} // namespace ondrel
