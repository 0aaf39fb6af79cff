// What the plugin asks of the engine. The test executable defines (and exports) the two
// factory functions itself, so the plugin it loads creates engines through them: each is
// the real engine from the bundle's copy of the library, wrapped in a recorder (and in the
// poisoning seam). The recording uses fixed storage, so it neither allocates nor locks
// while the plugin runs.
#pragma once

#include "PoisoningEngine.h"

#include <cstdint>

namespace lv2_testing {

struct ControlCall {
    int model;           // 0 Clean .. 5 Tape
    int state;           // inStateIndex: the colour state
    float delayMs[2];    // first frame's delay time per channel (channel 1 only in stereo)
    bool resetSmoothing; // inResetSmoothing
    int channels;
    int frames;
    bool flushesDenormals; // the calling thread had flush-to-zero and denormals-are-zero on
};

enum class Processor { Chorus, PitchShift, Detune, Flanger };

struct ProcessorCall {
    Processor processor;
    int64_t position; // inPosition
    int frames;
    bool enabled;
};

struct EngineSpy {
    static constexpr int kCapacity = 1 << 16;
    ControlCall controls[kCapacity];
    int numControls = 0; // may exceed kCapacity: only the first kCapacity are kept
    ProcessorCall processors[kCapacity];
    int numProcessors = 0;
    int invalidations = 0;   // invalidatePositions() calls
    int sampleRateCalls = 0; // setSampleRate() calls
    int engines = 0;         // engines alive
    // Set to poison the real engine through the next call of that kind (PoisoningEngine.h);
    // back to None once served.
    testing_seams::Poison poison = testing_seams::Poison::None;

    // Forgets the calls so far (the engine count stays).
    void clear();
    // The calls of one processor, in order, into `out` (up to `capacity`); returns their count.
    int processorCalls(Processor inProcessor, ProcessorCall* out, int capacity) const;
};

EngineSpy& engineSpy();

} // namespace lv2_testing
