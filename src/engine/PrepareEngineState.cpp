#include "engine/PrepareEngineState.h"

#include "engine/EngineState.h"

namespace ondrel {

void prepareEngineState(EngineState&, float) {}

} // namespace ondrel
