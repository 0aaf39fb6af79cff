// The library's only exports.
#include "engine/OndrelEngine.h"

extern "C" ONDREL_API IOndrelEngine* createOndrelEngine() { return ondrel::OndrelEngine::create(); }

// Virtual destruction also frees the engine's state block; a null pointer does nothing.
extern "C" ONDREL_API void deleteOndrelEngine(IOndrelEngine* inEngine) { delete inEngine; }
