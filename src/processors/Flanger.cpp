#include "processors/Flanger.h"

#include "engine/EngineConstants.h"

namespace ondrel {

void resetFlanger(FlangerState& ioState) { ioState.lastPosition = kNoPosition; }

void prepareFlanger(FlangerState&, float) {}

void processFlanger(const float* const*, float* const*, int, int, int64_t, bool, float, float, float, float, FlangerState&) {}

} // namespace ondrel
