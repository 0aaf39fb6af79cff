#include "models/echorec/Echorec.h"

namespace ondrel {

void resetEchorec(EchorecState&) {}

void prepareEchorec(EchorecState&, float) {}

void processEchorecControl(const float* const*, double* const*, double* const*, const void*, bool, int, int,
                        EchorecState&)
{
}

void processEchorecAudio(const float* const*, const float* const*, const float*, const float*, float* const*, int,
                      int, EchorecState&)
{
}

} // namespace ondrel
