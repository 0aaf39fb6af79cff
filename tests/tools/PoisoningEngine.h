// A test seam for the hosts' recovery: an engine that forwards every call to a real one
// and, when asked, hands one call a NaN as its first sample. The real record that call runs
// on takes it in as it would take any bad value, so the host then meets a genuinely
// poisoned engine, one that no input it passes itself could produce.
#pragma once

#include "ondrel/IOndrelEngine.h"

namespace testing_seams {

// Where the next NaN goes: the delay time of the next model control call, the returned
// signal of the next model audio call, or the input of the next processor call.
enum class Poison { None, DelayTime, Return, ProcessorInput };

const char* poisonName(Poison inPoison);

class PoisoningEngine final : public IOndrelEngine {
  public:
    // `real` and `request` outlive this engine. A request is served once, then set to None.
    PoisoningEngine(IOndrelEngine& real, Poison& request) : mReal(real), mRequest(request) {}

    const char* getVersion() override { return mReal.getVersion(); }
    void reset() override { mReal.reset(); }
    void invalidatePositions() override { mReal.invalidatePositions(); }
    void setSampleRate(int inSampleRate) override { mReal.setSampleRate(inSampleRate); }
    void setParameter(int inIndex, float inValue) override { mReal.setParameter(inIndex, inValue); }

#define ONDREL_POISONING_MODEL(Name)                                                                                   \
    void process##Name##Control(const float* const* t, double* const* d, double* const* m, const void* u, bool r,      \
                                int c, int n, int s) override                                                          \
    {                                                                                                                  \
        mReal.process##Name##Control(poisoned(Poison::DelayTime, t, c, n), d, m, u, r, c, n, s);                       \
    }                                                                                                                  \
    void process##Name##Audio(const float* const* i, const float* const* ret, const float* f, const float* dr,         \
                              float* const* o, int c, int n, int s) override                                           \
    {                                                                                                                  \
        mReal.process##Name##Audio(i, poisoned(Poison::Return, ret, c, n), f, dr, o, c, n, s);                         \
    }
    ONDREL_POISONING_MODEL(Clean)
    ONDREL_POISONING_MODEL(Digital)
    ONDREL_POISONING_MODEL(Echorec)
    ONDREL_POISONING_MODEL(Bbd)
    ONDREL_POISONING_MODEL(Lofi)
    ONDREL_POISONING_MODEL(Tape)
#undef ONDREL_POISONING_MODEL

    void processChorus(const float* const* i, float* const* o, int c, int n, int64_t p, int inst, bool e, int preset,
                       float mix) override
    {
        mReal.processChorus(poisoned(Poison::ProcessorInput, i, c, n), o, c, n, p, inst, e, preset, mix);
    }
    void processPitchShift(const float* const* i, float* const* o, int c, int n, int64_t p, int inst, bool e,
                           float semitones, float mix) override
    {
        mReal.processPitchShift(poisoned(Poison::ProcessorInput, i, c, n), o, c, n, p, inst, e, semitones, mix);
    }
    void processDetune(const float* const* i, float* const* o, int c, int n, int64_t p, int inst, bool e, float cents,
                       float mix) override
    {
        mReal.processDetune(poisoned(Poison::ProcessorInput, i, c, n), o, c, n, p, inst, e, cents, mix);
    }
    void processFlanger(const float* const* i, float* const* o, int c, int n, int64_t p, int inst, bool e, float rate,
                        float depth, float feedback, float mix) override
    {
        mReal.processFlanger(poisoned(Poison::ProcessorInput, i, c, n), o, c, n, p, inst, e, rate, depth, feedback,
                             mix);
    }

  private:
    // `in` itself, or (when this call is the one asked for) a copy with a NaN in frame 0 of
    // every channel. Fixed storage: the seam neither allocates nor locks.
    const float* const* poisoned(Poison inKind, const float* const* in, int channels, int frames);

    IOndrelEngine& mReal;
    Poison& mRequest;
    float mCopy[2][32] = {};
    const float* mCopyPtr[2] = {mCopy[0], mCopy[1]};
};

} // namespace testing_seams
