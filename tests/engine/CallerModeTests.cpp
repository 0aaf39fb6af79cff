// The engine's calls on a host thread whose floating-point mode the engine does not own:
// processing runs with denormals flushed whatever that mode is, and every call hands the
// thread its own mode back.
#include "core/FloatingPointMode.h"
#include "engine/EngineState.h"
#include "engine/OndrelEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kFrames = 32;
constexpr int kSampleRate = 48000;

// A positive single-precision denormal, well inside the range (the smallest normal is
// about 1.18e-38).
const float kDenormal = std::ldexp(1.0f, -130);

// The arguments of every processing method, inputs at one level, outputs at a sentinel.
struct Io {
    float in[2][kFrames];
    float ret[2][kFrames];
    float times[2][kFrames];
    float out[2][kFrames];
    double positions[2][kFrames];
    double modulations[2][kFrames];
    const float* inPtr[2] = {in[0], in[1]};
    const float* retPtr[2] = {ret[0], ret[1]};
    const float* timePtr[2] = {times[0], times[1]};
    float* outPtr[2] = {out[0], out[1]};
    double* positionPtr[2] = {positions[0], positions[1]};
    double* modulationPtr[2] = {modulations[0], modulations[1]};
    float feedback[2] = {0.5f, 0.5f};
    float drive[2] = {0.5f, 0.5f};

    // Inputs, returns and delay times all at inLevel (ms for the times).
    explicit Io(float inLevel)
    {
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < kFrames; ++k) {
                in[c][k] = inLevel;
                ret[c][k] = inLevel;
                times[c][k] = inLevel;
                out[c][k] = 12345.0f;
                positions[c][k] = 12345.0;
                modulations[c][k] = 12345.0;
            }
    }

    // A moving block: a sine for the audio, 250 ms for the delay times.
    static Io moving()
    {
        Io io(0.0f);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < kFrames; ++k) {
                io.in[c][k] = 0.5f * std::sin(0.3f * static_cast<float>(k + c));
                io.ret[c][k] = 0.25f * std::sin(0.2f * static_cast<float>(k));
                io.times[c][k] = 250.0f;
            }
        return io;
    }

    bool sameOutputs(const Io& other) const
    {
        return std::memcmp(out, other.out, sizeof(out)) == 0 &&
               std::memcmp(positions, other.positions, sizeof(positions)) == 0 &&
               std::memcmp(modulations, other.modulations, sizeof(modulations)) == 0;
    }
};

using EngineCall = void (*)(IOndrelEngine&, Io&);
using KernelCall = void (*)(ondrel::EngineState&, Io&);

// One public method, called as a host calls it; for a processing method also its kernel
// called directly, without the engine's front.
struct Method {
    const char* name;
    EngineCall call;
    KernelCall kernel; // null: not a processing method
};

#define ONDREL_MODEL_ROWS(Model, member)                                                                            \
    Method{#Model "Control",                                                                                        \
           [](IOndrelEngine& e, Io& io) {                                                                           \
               e.process##Model##Control(io.timePtr, io.positionPtr, io.modulationPtr, nullptr, false, 2, kFrames,   \
                                         0);                                                                        \
           },                                                                                                       \
           [](ondrel::EngineState& s, Io& io) {                                                                     \
               ondrel::process##Model##Control(io.timePtr, io.positionPtr, io.modulationPtr, nullptr, false, 2,      \
                                               kFrames, s.member[0]);                                               \
           }},                                                                                                      \
        Method{#Model "Audio",                                                                                      \
               [](IOndrelEngine& e, Io& io) {                                                                       \
                   e.process##Model##Audio(io.inPtr, io.retPtr, io.feedback, io.drive, io.outPtr, 2, kFrames, 0);    \
               },                                                                                                   \
               [](ondrel::EngineState& s, Io& io) {                                                                 \
                   ondrel::process##Model##Audio(io.inPtr, io.retPtr, io.feedback, io.drive, io.outPtr, 2, kFrames,  \
                                                 s.member[0]);                                                      \
               }}

const Method kProcessingMethods[] = {
    ONDREL_MODEL_ROWS(Clean, clean),
    ONDREL_MODEL_ROWS(Digital, digital),
    ONDREL_MODEL_ROWS(Echorec, echorec),
    ONDREL_MODEL_ROWS(Bbd, bbd),
    ONDREL_MODEL_ROWS(Lofi, lofi),
    ONDREL_MODEL_ROWS(Tape, tape),
    {"Chorus",
     [](IOndrelEngine& e, Io& io) { e.processChorus(io.inPtr, io.outPtr, 2, kFrames, 0, 0, true, 2, 0.5f); },
     [](ondrel::EngineState& s, Io& io) {
         ondrel::processChorus(io.inPtr, io.outPtr, 2, kFrames, 0, true, 2, 0.5f, s.chorus[0]);
     }},
    {"PitchShift",
     [](IOndrelEngine& e, Io& io) { e.processPitchShift(io.inPtr, io.outPtr, 2, kFrames, 0, 0, true, 7.0f, 0.5f); },
     [](ondrel::EngineState& s, Io& io) {
         ondrel::processPitchShift(io.inPtr, io.outPtr, 2, kFrames, 0, true, 7.0f, 0.5f, s.pitchShift[0]);
     }},
    {"Detune",
     [](IOndrelEngine& e, Io& io) { e.processDetune(io.inPtr, io.outPtr, 2, kFrames, 0, 0, true, 15.0f, 0.5f); },
     [](ondrel::EngineState& s, Io& io) {
         ondrel::processDetune(io.inPtr, io.outPtr, 2, kFrames, 0, true, 15.0f, 0.5f, s.detune[0]);
     }},
    {"Flanger",
     [](IOndrelEngine& e, Io& io) {
         e.processFlanger(io.inPtr, io.outPtr, 2, kFrames, 0, 0, true, 0.5f, 0.5f, 0.5f, 0.5f);
     },
     [](ondrel::EngineState& s, Io& io) {
         ondrel::processFlanger(io.inPtr, io.outPtr, 2, kFrames, 0, true, 0.5f, 0.5f, 0.5f, 0.5f, s.flanger[0]);
     }},
};

#undef ONDREL_MODEL_ROWS

const Method kOtherMethods[] = {
    {"getVersion", [](IOndrelEngine& e, Io&) { (void)e.getVersion(); }, nullptr},
    {"reset", [](IOndrelEngine& e, Io&) { e.reset(); }, nullptr},
    {"invalidatePositions", [](IOndrelEngine& e, Io&) { e.invalidatePositions(); }, nullptr},
    {"setSampleRate", [](IOndrelEngine& e, Io&) { e.setSampleRate(44100); }, nullptr},
    {"setParameter", [](IOndrelEngine& e, Io&) { e.setParameter(0, 0.5f); }, nullptr},
};

std::string methodName(const ::testing::TestParamInfo<Method>& inInfo) { return inInfo.param.name; }
void PrintTo(const Method& inMethod, std::ostream* outStream) { *outStream << inMethod.name; }

struct EngineDeleter {
    void operator()(IOndrelEngine* e) const { deleteOndrelEngine(e); }
};
using EnginePtr = std::unique_ptr<IOndrelEngine, EngineDeleter>;

// A prepared engine, created on the test's thread (which creation switches for good), and
// a copy of its state block to start each call from the same state: the Echorec and Tape
// records seed their noise from the clock, so two engines never match.
struct PreparedEngine {
    EnginePtr engine{createOndrelEngine()};
    std::vector<unsigned char> saved;

    PreparedEngine()
    {
        engine->setSampleRate(kSampleRate);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&state());
        saved.assign(bytes, bytes + sizeof(ondrel::EngineState));
    }
    ondrel::EngineState& state() { return *static_cast<ondrel::OndrelEngine&>(*engine).state(); }
    void restore() { std::memcpy(static_cast<void*>(&state()), saved.data(), saved.size()); }
};

constexpr core::FloatingPointMode kDefaultMode = core::kDefaultFloatingPointMode;
constexpr bool kModeIsControllable = core::kFlushDenormalsBits != 0;

// Runs inWork on a thread of its own, switched to inMode first: the mode belongs to the
// thread, and no test leaves a strange one behind on the test runner's thread.
template <typename Work>
void onThreadWithMode(core::FloatingPointMode inMode, Work&& inWork)
{
    std::thread([&] {
        core::writeFloatingPointMode(inMode);
        inWork();
    }).join();
}

struct CallerMode {
    const char* name;
    core::FloatingPointMode mode;
};

constexpr core::FloatingPointMode kStatusFlags = core::kStatusFlagBits; // none in FPCR

#if defined(ONDREL_FP_MODE_MXCSR)
// Modes under which a denormal input would not read as zero.
const CallerMode kModesWithoutFlushing[] = {
    {"default", kDefaultMode},
    {"flush-to-zero only", kDefaultMode | 0x8000},
    {"denormals-are-zero only", kDefaultMode | 0x0040},
};
const CallerMode kCallerModes[] = {
    {"default", kDefaultMode},
    {"flush-to-zero and denormals-are-zero on", kDefaultMode | 0x8040},
    {"flush-to-zero only", kDefaultMode | 0x8000},
    {"denormals-are-zero only", kDefaultMode | 0x0040},
    {"round down", kDefaultMode | 0x2000},
    {"round up", kDefaultMode | 0x4000},
    {"round toward zero", kDefaultMode | 0x6000},
    {"underflow unmasked", kDefaultMode & ~0x0800u},
    {"underflow unmasked, flush-to-zero and denormals-are-zero on, round up", (kDefaultMode & ~0x0800u) | 0xC040},
    {"zero-divide and overflow flags raised before", kDefaultMode | 0x000C},
};
#else
const CallerMode kModesWithoutFlushing[] = {{"default", kDefaultMode}};
const CallerMode kCallerModes[] = {
    {"default", kDefaultMode},
    {"flush-to-zero on", kDefaultMode | core::kFlushToZeroBit},
    {"round up", kDefaultMode | (core::FloatingPointMode{1} << 22)},
    {"round down", kDefaultMode | (core::FloatingPointMode{2} << 22)},
    {"round toward zero", kDefaultMode | (core::FloatingPointMode{3} << 22)},
    {"default NaN", kDefaultMode | (core::FloatingPointMode{1} << 25)},
};
#endif

class ProcessingOnAHostThread : public ::testing::TestWithParam<Method> {};

// A denormal in every input reads as zero inside the call, whatever the caller's mode:
// the outputs equal those of an all-zero block from the same state, bit for bit. The
// kernel run directly from that state on a thread with the default modes must give
// something else, or the case would prove nothing.
TEST_P(ProcessingOnAHostThread, ReadsDenormalInputsAsZero)
{
    if (!kModeIsControllable)
        GTEST_SKIP() << "no floating-point control register known on this processor";
    const Method& method = GetParam();
    PreparedEngine prepared;
    Io zero(0.0f);
    onThreadWithMode(kDefaultMode, [&] { method.call(*prepared.engine, zero); });
    for (const CallerMode& caller : kModesWithoutFlushing) {
        prepared.restore();
        Io denormal(kDenormal);
        onThreadWithMode(caller.mode, [&] { method.call(*prepared.engine, denormal); });
        EXPECT_TRUE(denormal.sameOutputs(zero)) << "a denormal input was not flushed, caller's mode " << caller.name;
    }
    prepared.restore();
    Io unflushed(kDenormal);
    onThreadWithMode(kDefaultMode, [&] { method.kernel(prepared.state(), unflushed); });
    EXPECT_FALSE(unflushed.sameOutputs(zero)) << "the fixture does not reach the kernel's arithmetic";
}

INSTANTIATE_TEST_SUITE_P(Engine, ProcessingOnAHostThread, ::testing::ValuesIn(kProcessingMethods), methodName);

// Preparation and reset run without a guard: they start from cleared records and their
// arithmetic meets no denormals, so the block they write does not depend on the caller's
// mode. Compared with the clock-seeded noise states set aside.
TEST(Engine, PreparationOnAThreadWithDefaultModesWritesTheSameBlock)
{
    if (!kModeIsControllable)
        GTEST_SKIP() << "no floating-point control register known on this processor";
    auto withoutSeeds = [](ondrel::EngineState& s) {
        for (int i = 0; i < ondrel::kNumColorStates; ++i) {
            s.echorec[i].audioNoiseState = 0;
            s.echorec[i].controlNoiseState = 0;
            s.tape[i].gainNoiseState = 0;
            s.tape[i].wowNoiseState = 0;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(&s);
        return std::vector<unsigned char>(bytes, bytes + sizeof(ondrel::EngineState));
    };
    PreparedEngine onCreatingThread;
    PreparedEngine onHostThread;
    for (int rate : {1, 11025, 44100, 192000}) {
        onCreatingThread.engine->setSampleRate(rate);
        onThreadWithMode(kDefaultMode, [&] { onHostThread.engine->setSampleRate(rate); });
        EXPECT_TRUE(withoutSeeds(onCreatingThread.state()) == withoutSeeds(onHostThread.state())) << rate << " Hz";
    }
}

class CallerModeAfterTheCall : public ::testing::TestWithParam<Method> {};

// Every control bit (rounding, exception masks, flush-to-zero, denormals-are-zero) comes
// back exactly as the caller left it. The sticky exception flags the caller had raised
// stay raised; flags raised inside the call may be added, as by any arithmetic.
TEST_P(CallerModeAfterTheCall, IsTheCallersOwn)
{
    if (!kModeIsControllable)
        GTEST_SKIP() << "no floating-point control register known on this processor";
    const Method& method = GetParam();
    PreparedEngine prepared;
    for (const CallerMode& caller : kCallerModes) {
        core::FloatingPointMode after = 0;
        Io io = Io::moving();
        onThreadWithMode(caller.mode, [&] {
            method.call(*prepared.engine, io);
            after = core::readFloatingPointMode();
        });
        EXPECT_EQ(after & ~kStatusFlags, caller.mode & ~kStatusFlags) << caller.name;
        EXPECT_EQ(after & caller.mode & kStatusFlags, caller.mode & kStatusFlags) << caller.name;
    }
}

std::vector<Method> allMethods()
{
    std::vector<Method> methods(std::begin(kProcessingMethods), std::end(kProcessingMethods));
    methods.insert(methods.end(), std::begin(kOtherMethods), std::end(kOtherMethods));
    return methods;
}

INSTANTIATE_TEST_SUITE_P(Engine, CallerModeAfterTheCall, ::testing::ValuesIn(allMethods()), methodName);

} // namespace
