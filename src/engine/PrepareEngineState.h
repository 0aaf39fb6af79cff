// Everything that depends on the sample rate, computed once when the host sets it:
// smoothing coefficients, ms-to-samples factors, window lengths and every designed filter.
// Each record prepares itself; this calls their preparations for every copy in the block.
#pragma once

namespace ondrel {

struct EngineState;

// Called by setSampleRate right after resetEngineState, with a rate in 1..192000 Hz.
void prepareEngineState(EngineState& ioState, float inSampleRate);

} // namespace ondrel
