/*
 * Hands the sample rate to the preparation of each record in the state block. It must follow
 * resetEngineState, not precede it: resetBbd, for one, sets sampleRate and the delay coefficient
 * back to zero, which would undo this work.
 */
#include "engine/PrepareEngineState.h"

#include "engine/EngineState.h"

namespace ondrel {

void prepareEngineState(EngineState& ioState, float inSampleRate)
{
    for (int i = 0; i < kNumColorStates; ++i) {
        prepareClean(ioState.clean[i], inSampleRate);
        prepareDigital(ioState.digital[i], inSampleRate);
        prepareEchorec(ioState.echorec[i], inSampleRate);
        prepareBbd(ioState.bbd[i], inSampleRate);
        prepareLofi(ioState.lofi[i], inSampleRate);
        prepareTape(ioState.tape[i], inSampleRate);
    }
    for (int j = 0; j < kNumAuxInstances; ++j) {
        prepareChorus(ioState.chorus[j], inSampleRate);
        prepareFlanger(ioState.flanger[j], inSampleRate);
        preparePitchShift(ioState.pitchShift[j], inSampleRate);
        prepareDetune(ioState.detune[j], inSampleRate);
    }
}

} // namespace ondrel
