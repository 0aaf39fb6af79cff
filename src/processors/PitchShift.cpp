#include "processors/PitchShift.h"

#include "engine/EngineConstants.h"

namespace ondrel {

void resetPitchShift(PitchShiftState&) {}

void processPitchShift(const float* const*, float* const*, int, int, int64_t, bool, float, float, PitchShiftState&) {}

} // namespace ondrel
