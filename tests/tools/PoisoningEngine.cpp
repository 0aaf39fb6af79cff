/*
 * Swaps the input of one requested call for a member copy with a NaN in the first frame of each
 * channel, and names the kinds of request.
 */
#include "PoisoningEngine.h"

#include <algorithm>
#include <limits>

namespace testing_seams {

const char* poisonName(Poison inPoison)
{
    switch (inPoison) {
    case Poison::DelayTime:
        return "DelayTime";
    case Poison::Return:
        return "Return";
    case Poison::ProcessorInput:
        return "ProcessorInput";
    default:
        return "None";
    }
}

const float* const* PoisoningEngine::poisoned(Poison inKind, const float* const* in, int channels, int frames)
{
    // A call too large for the 2 by 32 copy passes unchanged and leaves the request pending.
    if (mRequest != inKind || frames <= 0 || channels < 1 || channels > 2 || frames > 32)
        return in;
    mRequest = Poison::None;
    for (int c = 0; c < channels; ++c) {
        std::copy_n(in[c], frames, mCopy[c]);
        mCopy[c][0] = std::numeric_limits<float>::quiet_NaN();
    }
    return mCopyPtr;
}

} // namespace testing_seams
