/*
 * Defines the compander's floor and clears followers.
 */
#include "dsp/Compander.h"

#include "dsp/GainConversions.h"

namespace dsp {

const float kCompanderFloor = dbToGain(-60.0f);

void reset(EnvelopeFollower& follower)
{
    // Coefficient 0 then holds the envelope at 0.
    follower = EnvelopeFollower{0.0f, 0.0f};
}

} // namespace dsp
