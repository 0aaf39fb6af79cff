#include "processors/Chorus.h"

#include "engine/EngineConstants.h"

namespace ondrel {

void resetChorus(ChorusState& ioState) { ioState.lastPosition = kNoPosition; }

void prepareChorus(ChorusState&, float) {}

void processChorus(const float* const*, float* const*, int, int, int64_t, bool, int, float, ChorusState&) {}

} // namespace ondrel
