// The library as a host sees it: loaded at run time, reached only through the two
// exported functions and the public header.
#include "ondrel/IOndrelEngine.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

class SharedLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        mHandle = dlopen(ONDREL_ENGINE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(mHandle, nullptr) << dlerror();
        create = reinterpret_cast<IOndrelEngine* (*)()>(dlsym(mHandle, "createOndrelEngine"));
        destroy = reinterpret_cast<void (*)(IOndrelEngine*)>(dlsym(mHandle, "deleteOndrelEngine"));
        ASSERT_NE(create, nullptr);
        ASSERT_NE(destroy, nullptr);
    }
    void TearDown() override
    {
        if (mHandle)
            dlclose(mHandle);
    }

    IOndrelEngine* (*create)() = nullptr;
    void (*destroy)(IOndrelEngine*) = nullptr;

private:
    void* mHandle = nullptr;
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

// A failed check on Linux prints the "Serious error" box text to standard error; each
// method's report names its own model, so a slot mismatch would show.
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

} // namespace
