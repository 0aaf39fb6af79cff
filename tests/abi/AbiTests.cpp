// The library as a host sees it: loaded at run time, reached only through the two
// exported functions and the public header.
#include "ondrel/IOndrelEngine.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

#include <string>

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
LibraryHandle openLibrary(const char* inPath) { return dlopen(inPath, RTLD_NOW | RTLD_LOCAL); }
void* findSymbol(LibraryHandle inLibrary, const char* inName) { return dlsym(inLibrary, inName); }
void closeLibrary(LibraryHandle inLibrary) { dlclose(inLibrary); }
std::string lastLoaderError()
{
    const char* error = dlerror();
    return error ? error : "";
}
#endif

class SharedLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        mHandle = openLibrary(ONDREL_ENGINE_PATH);
        ASSERT_NE(mHandle, nullptr) << lastLoaderError();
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
    EXPECT_STREQ(engine->getVersion(), "1.0.1");
    engine->setSampleRate(48000);

    float times[32], input[32], ret[32], output[32];
    double positions[32], modulations[32];
    for (int k = 0; k < 32; ++k) {
        times[k] = 100.0f;
        input[k] = 0.5f;
        ret[k] = 0.25f;
    }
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
    destroy(nullptr);
}

#if !defined(_WIN32) && !defined(__APPLE__)
// A failed check on Linux prints the "Serious error" box text to standard error; each
// method's report names its own model, so a slot mismatch would show. (Elsewhere the
// library shows a real box, which no test seam reaches through the shared library.)
TEST_F(SharedLibrary, ReportsReachStandardError)
{
    IOndrelEngine* engine = create();
    ::testing::internal::CaptureStderr();
    engine->setSampleRate(-1);
    engine->processTapeControl(nullptr, nullptr, nullptr, nullptr, false, 1, 1, 7);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    destroy(engine);
    EXPECT_NE(printed.find("Serious error\nAssertion 'inSampleRate > 0' failed.\nInvalid sample rate: -1\n\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Serious error\nA serious error occured"), std::string::npos) << printed;
}
#endif

} // namespace
