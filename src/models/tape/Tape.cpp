#include "models/tape/Tape.h"

namespace ondrel {

void resetTape(TapeState&) {}

void prepareTape(TapeState&, float) {}

void processTapeControl(const float* const*, double* const*, double* const*, const void*, bool, int, int,
                        TapeState&)
{
}

void processTapeAudio(const float* const*, const float* const*, const float*, const float*, float* const*, int,
                      int, TapeState&)
{
}

} // namespace ondrel
