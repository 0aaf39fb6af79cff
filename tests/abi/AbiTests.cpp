// The library as a host sees it: loaded at run time, reached only through the two
// exported functions and the public header.
#include "ondrel/IOndrelEngine.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

#include "support/ScopedEnvironment.h"

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The platform's run-time loader, reduced to what a host needs: open, look up, close.
#if defined(_WIN32)
using LibraryHandle = HMODULE;
LibraryHandle openLibrary(const char* inPath) { return LoadLibraryA(inPath); }
void* findSymbol(LibraryHandle inLibrary, const char* inName)
{
    return reinterpret_cast<void*>(GetProcAddress(inLibrary, inName));
}
void closeLibrary(LibraryHandle inLibrary) { FreeLibrary(inLibrary); }
std::string lastLoaderError() { return "LoadLibrary error " + std::to_string(GetLastError()); }
#else
using LibraryHandle = void*;
// RTLD_NOW resolves the library's undefined functions during the load, so a missing one fails here
// and not at a later call. RTLD_LOCAL keeps its symbols out of the global scope, which leaves
// findSymbol as the way to them.
LibraryHandle openLibrary(const char* inPath) { return dlopen(inPath, RTLD_NOW | RTLD_LOCAL); }
void* findSymbol(LibraryHandle inLibrary, const char* inName) { return dlsym(inLibrary, inName); }
void closeLibrary(LibraryHandle inLibrary) { dlclose(inLibrary); }
std::string lastLoaderError()
{
    // dlerror returns null when nothing has failed since it was last asked, and a std::string must
    // not be built from null.
    const char* error = dlerror();
    return error ? error : "";
}
#endif

// Loads the library afresh for each test and unloads it afterwards. A test must destroy its
// engines before its body ends, because their code is gone once TearDown has closed the library.
class SharedLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        mHandle = openLibrary(ONDREL_ENGINE_PATH);
        // A fatal failure here skips the test body, but TearDown still runs, which is why it
        // checks the handle.
        ASSERT_NE(mHandle, nullptr) << lastLoaderError();
        // The loader knows only names, so these two casts must be kept in step with the exported
        // signatures by hand; the compiler cannot notice a mismatch.
        create = reinterpret_cast<IOndrelEngine* (*)()>(findSymbol(mHandle, "createOndrelEngine"));
        destroy = reinterpret_cast<void (*)(IOndrelEngine*)>(findSymbol(mHandle, "deleteOndrelEngine"));
        ASSERT_NE(create, nullptr);
        ASSERT_NE(destroy, nullptr);
    }
    void TearDown() override
    {
        if (mHandle)
            closeLibrary(mHandle);
    }

    IOndrelEngine* (*create)() = nullptr;
    void (*destroy)(IOndrelEngine*) = nullptr;

private:
    LibraryHandle mHandle = nullptr;
};

TEST_F(SharedLibrary, CreateDriveDelete)
{
    IOndrelEngine* engine = create();
    ASSERT_NE(engine, nullptr);
    // The version is pinned as text, so a change of the library's version has to be made here too.
    EXPECT_STREQ(engine->getVersion(), "1.0.1");
    engine->setSampleRate(48000);

    float times[32], input[32], ret[32], output[32];
    double positions[32], modulations[32];
    for (int k = 0; k < 32; ++k) {
        times[k] = 100.0f;
        input[k] = 0.5f;
        ret[k] = 0.25f;
    }
    // The engine takes one pointer per channel, so even a mono run needs these one-element arrays.
    const float* timeChannels[1] = {times};
    double* positionChannels[1] = {positions};
    double* modulationChannels[1] = {modulations};
    const float* inChannels[1] = {input};
    const float* retChannels[1] = {ret};
    float* outChannels[1] = {output};
    const float feedback = 0.5f, drive = 0.0f;
    engine->processCleanControl(timeChannels, positionChannels, modulationChannels, nullptr, false, 1, 32, 0);
    engine->processCleanAudio(inChannels, retChannels, &feedback, &drive, outChannels, 1, 32, 0);
    engine->reset();
    destroy(engine);
    // There is nothing to assert: the test passes if deleting a null engine simply returns.
    destroy(nullptr);
}

// ---------------------------------------------------------------------------------------
// ONDREL_NOISE_SEED: engines created with the same seed render alike, bit for bit.

using ControlMethod = void (IOndrelEngine::*)(const float* const*, double* const*, double* const*, const void*, bool,
                                              int, int, int);
using AudioMethod = void (IOndrelEngine::*)(const float* const*, const float* const*, const float*, const float*,
                                            float* const*, int, int, int);

// One row per delay model, so that a single routine can drive them all through pointers to the
// interface's methods.
struct ModelMethods {
    const char* name;
    ControlMethod control;
    AudioMethod audio;
    bool noisy; // seeds noise generators at reset
};

// The row order fixes where a model's runs are stored, and compare uses it to get back from a run
// to its model.
const ModelMethods kModels[] = {
    {"Clean", &IOndrelEngine::processCleanControl, &IOndrelEngine::processCleanAudio, false},
    {"Digital", &IOndrelEngine::processDigitalControl, &IOndrelEngine::processDigitalAudio, false},
    {"Echorec", &IOndrelEngine::processEchorecControl, &IOndrelEngine::processEchorecAudio, true},
    {"Bbd", &IOndrelEngine::processBbdControl, &IOndrelEngine::processBbdAudio, false},
    {"Lofi", &IOndrelEngine::processLofiControl, &IOndrelEngine::processLofiAudio, false},
    {"Tape", &IOndrelEngine::processTapeControl, &IOndrelEngine::processTapeAudio, true},
};
constexpr int kColourStates = 3;

// One stereo run of a model's colour state, 0.1 s at 48 kHz: the delay positions,
// modulations and written signal, as bytes. The returned signal is a tone standing in for
// the delay line.
std::string runModel(IOndrelEngine& inEngine, const ModelMethods& inModel, int inColour)
{
    // 150 blocks of 32 frames make 4800 frames, which is 0.1 s at 48 kHz.
    constexpr int kFrames = 32, kBlocks = 150;
    std::string bytes;
    float times[2][kFrames], input[2][kFrames], ret[2][kFrames], output[2][kFrames];
    // These arrays and output start uninitialised, so the collected bytes are repeatable only if
    // the engine fills every frame of them.
    double positions[2][kFrames], modulations[2][kFrames];
    const float* timePtr[2] = {times[0], times[1]};
    const float* inPtr[2] = {input[0], input[1]};
    const float* retPtr[2] = {ret[0], ret[1]};
    float* outPtr[2] = {output[0], output[1]};
    double* positionPtr[2] = {positions[0], positions[1]};
    double* modulationPtr[2] = {modulations[0], modulations[1]};
    const float feedback[2] = {0.6f, 0.5f}, drive[2] = {0.7f, 0.4f};
    for (int block = 0; block < kBlocks; ++block) {
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < kFrames; ++k) {
                // Counting frames across blocks keeps both tones continuous: block 2, frame 5 is n
                // = 69.
                const int n = block * kFrames + k;
                times[c][k] = c == 0 ? 120.0f : 180.0f;
                input[c][k] = n < 4800 ? 0.5f * static_cast<float>(std::sin(0.05 * n + c)) : 0.0f;
                ret[c][k] = 0.4f * static_cast<float>(std::sin(0.031 * n - c));
            }
        (inEngine.*inModel.control)(timePtr, positionPtr, modulationPtr, nullptr, block == 0, 2, kFrames, inColour);
        (inEngine.*inModel.audio)(inPtr, retPtr, feedback, drive, outPtr, 2, kFrames, inColour);
        for (int c = 0; c < 2; ++c) {
            // sizeof must be applied to the arrays themselves, here 32 doubles; on the entries of
            // positionPtr it would give the size of a pointer. Comparing bytes also tells 0 from
            // -0, and lets identical NaNs count as equal.
            bytes.append(reinterpret_cast<const char*>(positions[c]), sizeof positions[c]);
            bytes.append(reinterpret_cast<const char*>(modulations[c]), sizeof modulations[c]);
            bytes.append(reinterpret_cast<const char*>(output[c]), sizeof output[c]);
        }
    }
    return bytes;
}

class SharedLibraryNoiseSeed : public SharedLibrary {
protected:
    // Every model and colour state of one engine created (and prepared) now, run, reset,
    // prepared again and run again.
    std::vector<std::string> runEveryModel()
    {
        // The engine is created inside the call, so a test has to set the seed variable before
        // calling.
        IOndrelEngine* engine = create();
        engine->setSampleRate(48000);
        // Six models with three colour states give 18 strings; Tape, row 5, in colour state 2
        // lands in 5 x 3 + 2 = 17.
        std::vector<std::string> runs(std::size(kModels) * kColourStates);
        // Both passes append to the same strings, so a difference that appears only after the
        // reset still makes two runs unequal.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                engine->reset();
                engine->setSampleRate(48000);
            }
            // All models share one engine, so the order of the runs is part of what is compared
            // and must be the same for every engine.
            for (size_t m = 0; m < std::size(kModels); ++m)
                for (int colour = 0; colour < kColourStates; ++colour)
                    runs[m * kColourStates + colour] += runModel(*engine, kModels[m], colour);
        }
        destroy(engine);
        return runs;
    }
    // Whether two engines' runs are equal, model by model and colour state by colour state.
    template <typename Expect> void compare(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                            Expect&& inExpectEqual)
    {
        // Guards the indexing of b below. A fatal assertion returns from the function, which
        // therefore has to return void.
        ASSERT_EQ(a.size(), b.size());
        for (size_t r = 0; r < a.size(); ++r) {
            // Undoes the index of runEveryModel: r = 7 is row 2, Echorec, in colour state 1.
            const ModelMethods& model = kModels[r / kColourStates];
            // Comparing two bools lets the caller demand a difference as well as equality, and
            // keeps a failure from printing the long binary strings.
            EXPECT_EQ(a[r] == b[r], inExpectEqual(model))
                << model.name << " colour state " << r % kColourStates;
        }
    }
};

TEST_F(SharedLibraryNoiseSeed, TheSameSeedRendersEveryModelAlike)
{
    // The seed has to stay in scope for both calls, since each creates its own engine.
    testing_support::ScopedEnvironment seed{"ONDREL_NOISE_SEED", "2024"};
    const std::vector<std::string> a = runEveryModel();
    const std::vector<std::string> b = runEveryModel();
    compare(a, b, [](const ModelMethods&) { return true; });
}

TEST_F(SharedLibraryNoiseSeed, DifferentSeedsChangeOnlyTheNoisyModels)
{
    std::vector<std::string> a, b;
    {
        // The inner blocks end one setting before the next begins, so each engine is created under
        // its own seed.
        testing_support::ScopedEnvironment seed{"ONDREL_NOISE_SEED", "1"};
        a = runEveryModel();
    }
    {
        testing_support::ScopedEnvironment seed{"ONDREL_NOISE_SEED", "18446744073709551615"};
        b = runEveryModel();
    }
    // The six runs of Echorec and Tape must each differ, and the other twelve must match.
    compare(a, b, [](const ModelMethods& m) { return !m.noisy; });
}

TEST_F(SharedLibraryNoiseSeed, WithoutTheVariableEveryEngineHasItsOwnNoise)
{
    testing_support::ScopedEnvironment noSeed{"ONDREL_NOISE_SEED", nullptr};
    const std::vector<std::string> a = runEveryModel();
    const std::vector<std::string> b = runEveryModel();
    // The models without noise must still match here, which shows that a difference comes from the
    // noise and not from some other state left unset.
    compare(a, b, [](const ModelMethods& m) { return !m.noisy; });
}

#if !defined(_WIN32) && !defined(__APPLE__)
// A failed check on Linux prints the "Serious error" box text to standard error; each
// method's report names its own model, so a slot mismatch would show. (Elsewhere the
// library shows a real box, which no test seam reaches through the shared library.)
TEST_F(SharedLibrary, ReportsReachStandardError)
{
    IOndrelEngine* engine = create();
    ::testing::internal::CaptureStderr();
    // Both bad calls must report and then return, or the test would never reach its checks.
    engine->setSampleRate(-1);
    engine->processTapeControl(nullptr, nullptr, nullptr, nullptr, false, 1, 1, 7);
    // This also ends the capture, so it comes before the expectations, whose own messages should
    // not be swallowed.
    const std::string printed = ::testing::internal::GetCapturedStderr();
    destroy(engine);
    // The report is matched character for character, line breaks included, so rewording the check
    // in the library breaks this test.
    EXPECT_NE(printed.find("Serious error\nAssertion 'inSampleRate > 0' failed.\nInvalid sample rate: -1\n\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Serious error\nA serious error occured"), std::string::npos) << printed;
}
#endif

} // namespace
