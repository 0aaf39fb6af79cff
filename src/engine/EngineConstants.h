// Limits of the host interface that belong to the engine: version, rate range and the
// number of copies of each record in the state block. The block shape every kernel
// relies on is in dsp/BlockLimits.h.
#pragma once

#include "dsp/BlockLimits.h"

namespace ondrel {

constexpr const char* kOndrelVersion = "1.0.1";
constexpr int kOndrelMaxSampleRate = 192000; // Hz, highest accepted rate
constexpr int kNumColorStates = 3;           // copies of each delay model, chosen per call
constexpr int kNumAuxInstances = 2;          // instances of each auxiliary processor

} // namespace ondrel
