/*
 * Obtains, resets and releases the single block behind an engine. Zero-filling alone does not give
 * the reset state, since flags such as the BBD's startEnvelopes must be true, so
 * OndrelEngine::create resets the block straight after allocating it.
 */
#include "engine/EngineState.h"

#include "core/AlignedMemory.h"
#include "processors/TriangleSweep.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace ondrel {

static_assert(std::is_trivially_copyable_v<EngineState> && std::is_standard_layout_v<EngineState>,
              "the state block is plain memory: zero-filled at allocation, reset and prepared in place");
static_assert(alignof(EngineState) == core::kStateAlignment);

EngineState* createEngineState()
{
    EngineState* state = core::allocateAligned<EngineState>(1);
    // On failure the null travels on into mState, which the engine's processing methods test
    // before they touch the block.
    if (state != nullptr)
        std::memset(static_cast<void*>(state), 0, sizeof(EngineState));
    return state;
}

void destroyEngineState(EngineState* inState) noexcept { core::freeAligned(inState); }

void resetEngineState(EngineState& ioState, core::NoiseSeedSource& ioSeeds)
{
    for (int i = 0; i < kNumColorStates; ++i) {
        resetClean(ioState.clean[i]);
        resetDigital(ioState.digital[i]);
        // Echorec and tape share ioSeeds within one pass: echorec 0, tape 0, echorec 1 and so on.
        // Splitting the loop by model would change which reading each record gets.
        resetEchorec(ioState.echorec[i], ioSeeds);
        resetBbd(ioState.bbd[i]);
        resetLofi(ioState.lofi[i]);
        resetTape(ioState.tape[i], ioSeeds);
    }
    for (int j = 0; j < kNumAuxInstances; ++j) {
        resetChorus(ioState.chorus[j]);
        resetFlanger(ioState.flanger[j]);
        resetPitchShift(ioState.pitchShift[j]);
        resetDetune(ioState.detune[j]);
    }
}

void invalidateEnginePositions(EngineState& ioState)
{
    // One field per record changes; the rest of its state survives, unlike after a reset.
    for (int j = 0; j < kNumAuxInstances; ++j) {
        ioState.chorus[j].lastPosition = kNoPosition;
        ioState.flanger[j].lastPosition = kNoPosition;
    }
}

} // namespace ondrel
