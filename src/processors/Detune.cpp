#include "processors/Detune.h"

#include "engine/EngineConstants.h"

namespace ondrel {

void resetDetune(DetuneState&) {}

void processDetune(const float* const*, float* const*, int, int, int64_t, bool, float, float, DetuneState&) {}

} // namespace ondrel
