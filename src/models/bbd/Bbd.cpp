#include "models/bbd/Bbd.h"

namespace ondrel {

void resetBbd(BbdState&) {}

void prepareBbd(BbdState&, float) {}

void processBbdControl(const float* const*, double* const*, double* const*, const void*, bool, int, int,
                        BbdState&)
{
}

void processBbdAudio(const float* const*, const float* const*, const float*, const float*, float* const*, int,
                      int, BbdState&)
{
}

} // namespace ondrel
