// The engine state block: every piece of signal memory of one engine, in one 16-byte
// aligned allocation, so processing never allocates and every record sits at a fixed
// place. Kernels receive a reference to their own record inside it.
#pragma once

#include "engine/EngineConstants.h"
#include "models/bbd/Bbd.h"
#include "models/clean/Clean.h"
#include "models/digital/Digital.h"
#include "models/echorec/Echorec.h"
#include "models/lofi/Lofi.h"
#include "models/tape/Tape.h"
#include "processors/Chorus.h"
#include "processors/Detune.h"
#include "processors/Flanger.h"
#include "processors/PitchShift.h"

namespace ondrel {

struct alignas(16) EngineState {
    CleanState clean[kNumColorStates];
    DigitalState digital[kNumColorStates];
    LofiState lofi[kNumColorStates];
    BbdState bbd[kNumColorStates];
    EchorecState echorec[kNumColorStates];
    TapeState tape[kNumColorStates];
    ChorusState chorus[kNumAuxInstances];
    FlangerState flanger[kNumAuxInstances];
    PitchShiftState pitchShift[kNumAuxInstances];
    DetuneState detune[kNumAuxInstances];
};

// Allocates one block, zero-filled so that a host processing before its first
// setSampleRate reads defined (if silent) state; null after a report on failure.
EngineState* createEngineState();
void destroyEngineState(EngineState* inState) noexcept;

// Brings every record into its reset state. The order matters: records that seed their
// noise take their readings of ioSeeds in this order.
void resetEngineState(EngineState& ioState, core::NoiseSeedSource& ioSeeds);

// Writes lastPosition = kNoPosition into every chorus and flanger instance.
void invalidateEnginePositions(EngineState& ioState);

} // namespace ondrel
