#include "models/digital/Digital.h"

namespace ondrel {

void resetDigital(DigitalState&) {}

void processDigitalControl(const float* const*, double* const*, double* const*, const void*, bool, int, int,
                        DigitalState&)
{
}

void processDigitalAudio(const float* const*, const float* const*, const float*, const float*, float* const*, int,
                      int, DigitalState&)
{
}

} // namespace ondrel
