/*
 * Stands in for the engine library's factory: the engines handed out here log part of what the
 * plugin asks and pass each call on to an engine from the bundle's library. Creation goes from
 * createOndrelEngine through realLibrary() to the library's own factory, and the result is wrapped
 * in a SpyEngine that gives it back to the same library when deleted. Processing calls pass
 * through mPoisoning, the others go straight to mReal. The log is one global, gSpy, shared by all
 * engines, so calls of two live instances mix, and a test clears it just before the part it
 * measures.
 */
#include "EngineSpy.h"

#include "ControlRegister.h"
#include "ondrel/IOndrelEngine.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace lv2_testing {

namespace {

EngineSpy gSpy;

// Compares with the whole mask because on x86-64 it holds two bits: a register with 0x8000 alone
// set must not pass for 0x8040. Where the register is unknown the answer is true, so such a build
// reports no failure it could not measure.
bool threadFlushesDenormals()
{
#if defined(ONDREL_TEST_CONTROL_REGISTER)
    return (readControlRegister() & kFlushBits) == kFlushBits;
#else
    return true;
#endif
}

// The factory of the engine library the plugin's bundle carries.
struct RealEngineLibrary {
    IOndrelEngine* (*create)() = nullptr;
    void (*destroy)(IOndrelEngine*) = nullptr;

    RealEngineLibrary()
    {
        const std::string path = std::string(ONDREL_LV2_BUNDLE) + "/" + ONDREL_ENGINE_SONAME;
        // RTLD_LOCAL keeps the library's own createOndrelEngine out of the global scope, where the
        // plugin has to find the one exported below. The handle is not closed, so the two function
        // pointers stay valid until the process ends.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
            std::abort();
        }
        create = reinterpret_cast<IOndrelEngine* (*)()>(dlsym(handle, "createOndrelEngine"));
        destroy = reinterpret_cast<void (*)(IOndrelEngine*)>(dlsym(handle, "deleteOndrelEngine"));
        if (create == nullptr || destroy == nullptr)
            std::abort();
    }
};

RealEngineLibrary& realLibrary()
{
    // Loaded by the first engine created and kept from then on; a library that cannot be loaded
    // aborts the test run at that point.
    static RealEngineLibrary library;
    return library;
}

void recordControl(int model, int state, const float* const* times, bool reset, int channels, int frames)
{
    EngineSpy& s = gSpy;
    if (s.numControls < EngineSpy::kCapacity) {
        ControlCall& call = s.controls[s.numControls];
        call.model = model;
        call.state = state;
        // The delay times are read only if the block has a frame; an empty block is logged as 0
        // ms.
        call.delayMs[0] = frames > 0 ? times[0][0] : 0.0f;
        // Mono repeats channel 0, so a mono call at 250 ms is logged as {250, 250} and a check
        // over both entries still sees a real delay time.
        call.delayMs[1] = frames > 0 && channels > 1 ? times[1][0] : call.delayMs[0];
        call.resetSmoothing = reset;
        call.channels = channels;
        call.frames = frames;
        call.flushesDenormals = threadFlushesDenormals();
    }
    // Counts on when the array is full, so readers have to limit the count to kCapacity before
    // using it as an index.
    ++s.numControls;
}

void recordProcessor(Processor processor, int64_t position, int frames, bool enabled)
{
    EngineSpy& s = gSpy;
    if (s.numProcessors < EngineSpy::kCapacity)
        s.processors[s.numProcessors] = {processor, position, frames, enabled};
    ++s.numProcessors;
}

class SpyEngine final : public IOndrelEngine {
  public:
    explicit SpyEngine(IOndrelEngine* real) : mReal(real), mPoisoning(*real, gSpy.poison) {}
    // Memory and code of the wrapped engine belong to the loaded library, so its own delete
    // function frees it.
    ~SpyEngine() override { realLibrary().destroy(mReal); }

    const char* getVersion() override { return mReal->getVersion(); }
    void reset() override { mReal->reset(); }
    void invalidatePositions() override
    {
        ++gSpy.invalidations;
        mReal->invalidatePositions();
    }
    void setSampleRate(int inSampleRate) override
    {
        ++gSpy.sampleRateCalls;
        mReal->setSampleRate(inSampleRate);
    }
    void setParameter(int inIndex, float inValue) override { mReal->setParameter(inIndex, inValue); }

// Defines one model's control and audio overrides. Only the control call is logged, as it carries
// the delay times, the colour state and the smoothing reset; note that the state comes last in the
// engine's signature but second in recordControl.
#define ONDREL_SPY_MODEL(Name, index)                                                                                  \
    void process##Name##Control(const float* const* t, double* const* d, double* const* m, const void* u, bool r,      \
                                int c, int n, int s) override                                                          \
    {                                                                                                                  \
        recordControl(index, s, t, r, c, n);                                                                           \
        mPoisoning.process##Name##Control(t, d, m, u, r, c, n, s);                                                     \
    }                                                                                                                  \
    void process##Name##Audio(const float* const* i, const float* const* ret, const float* f, const float* dr,         \
                              float* const* o, int c, int n, int s) override                                           \
    {                                                                                                                  \
        mPoisoning.process##Name##Audio(i, ret, f, dr, o, c, n, s);                                                    \
    }
    ONDREL_SPY_MODEL(Clean, 0)
    ONDREL_SPY_MODEL(Digital, 1)
    ONDREL_SPY_MODEL(Echorec, 2)
    ONDREL_SPY_MODEL(Bbd, 3)
    ONDREL_SPY_MODEL(Lofi, 4)
    ONDREL_SPY_MODEL(Tape, 5)
#undef ONDREL_SPY_MODEL

    void processChorus(const float* const* i, float* const* o, int c, int n, int64_t p, int inst, bool e, int preset,
                       float mix) override
    {
        recordProcessor(Processor::Chorus, p, n, e);
        mPoisoning.processChorus(i, o, c, n, p, inst, e, preset, mix);
    }
    void processPitchShift(const float* const* i, float* const* o, int c, int n, int64_t p, int inst, bool e,
                           float semitones, float mix) override
    {
        recordProcessor(Processor::PitchShift, p, n, e);
        mPoisoning.processPitchShift(i, o, c, n, p, inst, e, semitones, mix);
    }
    void processDetune(const float* const* i, float* const* o, int c, int n, int64_t p, int inst, bool e, float cents,
                       float mix) override
    {
        recordProcessor(Processor::Detune, p, n, e);
        mPoisoning.processDetune(i, o, c, n, p, inst, e, cents, mix);
    }
    void processFlanger(const float* const* i, float* const* o, int c, int n, int64_t p, int inst, bool e, float rate,
                        float depth, float feedback, float mix) override
    {
        recordProcessor(Processor::Flanger, p, n, e);
        mPoisoning.processFlanger(i, o, c, n, p, inst, e, rate, depth, feedback, mix);
    }

  private:
    IOndrelEngine* mReal;
    testing_seams::PoisoningEngine mPoisoning; // forwards to mReal
};

} // namespace

void EngineSpy::clear()
{
    // Only the counters go back to zero: old entries are overwritten later, and a poison still
    // waiting to be served stays set.
    numControls = 0;
    numProcessors = 0;
    invalidations = 0;
    sampleRateCalls = 0;
}

int EngineSpy::processorCalls(Processor inProcessor, ProcessorCall* out, int capacity) const
{
    int count = 0;
    // After 65540 calls only 65536 entries exist, so the search ends there.
    const int kept = numProcessors < kCapacity ? numProcessors : kCapacity;
    for (int i = 0; i < kept && count < capacity; ++i)
        if (processors[i].processor == inProcessor)
            out[count++] = processors[i];
    return count;
}

EngineSpy& engineSpy()
{
    return gSpy;
}

} // namespace lv2_testing

extern "C" IOndrelEngine* createOndrelEngine()
{
    IOndrelEngine* real = lv2_testing::realLibrary().create();
    if (real == nullptr)
        return nullptr;
    // Counted after the null check, so a failed creation leaves no engine that nobody will delete.
    ++lv2_testing::gSpy.engines;
    return new lv2_testing::SpyEngine(real);
}

extern "C" void deleteOndrelEngine(IOndrelEngine* inEngine)
{
    if (inEngine == nullptr)
        return;
    --lv2_testing::gSpy.engines;
    // The virtual destructor leads to ~SpyEngine, which destroys the wrapped engine too.
    delete inEngine;
}
