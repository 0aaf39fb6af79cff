#include "models/lofi/Lofi.h"

namespace ondrel {

void resetLofi(LofiState&) {}

void processLofiControl(const float* const*, double* const*, double* const*, const void*, bool, int, int,
                        LofiState&)
{
}

void processLofiAudio(const float* const*, const float* const*, const float*, const float*, float* const*, int,
                      int, LofiState&)
{
}

} // namespace ondrel
