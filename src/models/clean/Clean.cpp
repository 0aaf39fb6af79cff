#include "models/clean/Clean.h"

namespace ondrel {

void resetClean(CleanState&) {}

void processCleanControl(const float* const*, double* const*, double* const*, const void*, bool, int, int,
                        CleanState&)
{
}

void processCleanAudio(const float* const*, const float* const*, const float*, const float*, float* const*, int,
                      int, CleanState&)
{
}

} // namespace ondrel
