// Engines on several threads at once, for the thread sanitizer (scripts/run-reliability.sh
// builds this executable with -fsanitize=thread; the plain build runs it too). Separate
// engines share nothing but the one-time initialisations, so two engines created and run
// side by side must each produce what they produce alone; and core::reportError may be
// called from any number of threads at once.
#include "core/ErrorReporter.h"
#include "core/MessageBox.h"
#include "reliability/ReliabilitySupport.h"
#include "support/ReportCapture.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace testing_support;

namespace {

// Lets every thread pass only once all have arrived, so their work overlaps.
class StartLine {
public:
    explicit StartLine(int inThreads) : mWaiting(inThreads) {}
    void arrive()
    {
        mWaiting.fetch_sub(1);
        while (mWaiting.load() > 0)
            std::this_thread::yield();
    }

private:
    std::atomic<int> mWaiting;
};

// Creates an engine, prepares it and runs every model (each in its own colour state
// pattern) and processor for a second of audio with moving parameters; returns every
// output sample in order.
std::vector<float> runEverything(int inSampleRate, StartLine* inStart)
{
    if (inStart)
        inStart->arrive();
    EnginePtr engine(createOndrelEngine());
    engine->setSampleRate(inSampleRate);
    fixNoiseSeeds(*static_cast<ondrel::OndrelEngine&>(*engine).state());
    IOndrelEngine& e = *engine;

    std::vector<float> all;
    float in[2][32], out[2][32];
    const float* inPtr[2] = {in[0], in[1]};
    float* outPtr[2] = {out[0], out[1]};
    std::vector<ModelLoop> loops;
    for (int m = 0; m < kNumModels; ++m)
        loops.emplace_back(e, kEveryModel[m], inSampleRate, 2, m % 3, 1000.0);
    const int blocks = inSampleRate / 32;
    for (int b = 0; b < blocks; ++b) {
        const float moving = 0.5f + 0.5f * std::sin(0.002f * static_cast<float>(b));
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 32; ++k)
                in[c][k] = 0.5f * std::sin(0.05f * static_cast<float>(b * 32 + k) + static_cast<float>(c));
        const float times[2] = {100.0f + 300.0f * moving, 250.0f};
        const float feedback[2] = {0.8f * moving, 0.6f};
        const float drive[2] = {moving, 0.3f};
        for (ModelLoop& loop : loops) {
            loop.block(inPtr, outPtr, 32, times, feedback, drive, false);
            all.insert(all.end(), out[0], out[0] + 32);
            all.insert(all.end(), out[1], out[1] + 32);
        }
        ProcessorParams params;
        params.mix = moving;
        params.semitones = 12.0f * moving - 6.0f;
        params.cents = 30.0f * moving;
        params.depth = 0.3f * moving;
        for (Processor p : kEveryProcessor) {
            callProcessor(e, p, inPtr, outPtr, 2, 32, static_cast<int64_t>(b) * 32, b % 2, params);
            all.insert(all.end(), out[0], out[0] + 32);
            all.insert(all.end(), out[1], out[1] + 32);
        }
    }
    return all;
}

// Bitwise equality, NaN included.
bool identical(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(Threads, TwoEnginesCreatedAndRunTogetherMatchTheirRunsAlone)
{
    const std::vector<float> alone48 = runEverything(48000, nullptr);
    const std::vector<float> alone44 = runEverything(44100, nullptr);

    std::vector<float> together48, together44;
    StartLine start(2);
    std::thread a([&] { together48 = runEverything(48000, &start); });
    std::thread b([&] { together44 = runEverything(44100, &start); });
    a.join();
    b.join();
    EXPECT_TRUE(identical(alone48, together48));
    EXPECT_TRUE(identical(alone44, together44));
}

constexpr int kReportingThreads = 8;
constexpr int kReportsPerThread = 50;

// Each thread refuses sample rates on its own engine, and calls with a bad colour state
// and bad instances on an engine all threads share (a refused call touches no record).
void raiseReports(IOndrelEngine& ioShared, StartLine& ioStart, int inThread)
{
    EnginePtr own(createOndrelEngine());
    float buffer[32] = {};
    const float* in[1] = {buffer};
    float* out[1] = {buffer};
    const float levels[1] = {0.5f};
    ioStart.arrive();
    for (int i = 0; i < kReportsPerThread; ++i) {
        switch ((inThread + i) % 3) {
        case 0:
            own->setSampleRate(-inThread - 1);
            break;
        case 1:
            ioShared.processTapeAudio(in, in, levels, levels, out, 1, 32, 3 + inThread);
            break;
        default:
            ioShared.processDetune(in, out, 1, 32, 0, 2 + inThread, true, 10.0f, 0.5f);
            break;
        }
    }
}

TEST(Threads, ManyThreadsReportAtOnce)
{
    ScopedEnvironment details("ZINTAR_AUDIO_LOGS", "ON"); // the longest texts
    EngineHarness shared(48000);
    ReportCapture capture;
    StartLine start(kReportingThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kReportingThreads; ++t)
        threads.emplace_back([&, t] { raiseReports(shared.engine(), start, t); });
    for (auto& thread : threads)
        thread.join();

    const auto reports = capture.reports();
    ASSERT_EQ(reports.size(), static_cast<size_t>(kReportingThreads * kReportsPerThread));
    int rates = 0, indices = 0, instances = 0;
    for (const CapturedReport& r : reports) {
        EXPECT_EQ(r.title, "Serious error");
        rates += r.text.rfind("Assertion 'inSampleRate > 0' failed.\nInvalid sample rate: -", 0) == 0;
        indices += r.text.rfind("Assertion failed: inStateIndex >= 0 && inStateIndex < kNumColorStates\n"
                                "Unsupported Tape Index\n\nFile: ",
                                0) == 0;
        instances += r.text.rfind("Assertion failed: inInstance >= 0 && inInstance < kNumAuxInstances\n"
                                  "Unsupported Detune Instance: ",
                                  0) == 0;
    }
    EXPECT_EQ(rates + indices + instances, kReportingThreads * kReportsPerThread) << "a garbled report text";
}

// Without the test seam, Linux reports go to standard error, one write each, so reports
// from several threads never interleave.
TEST(Threads, ReportsOnStandardErrorStayWhole)
{
    core::setMessageBoxHook(nullptr);
    ::testing::internal::CaptureStderr();
    StartLine start(kReportingThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kReportingThreads; ++t)
        threads.emplace_back([&] {
            EnginePtr own(createOndrelEngine());
            start.arrive();
            for (int i = 0; i < kReportsPerThread; ++i)
                own->setSampleRate(0);
        });
    for (auto& thread : threads)
        thread.join();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    installReportHook();

    const std::string one = "Serious error\nAssertion 'inSampleRate > 0' failed.\nInvalid sample rate: 0\n\n";
    std::string expected;
    for (int i = 0; i < kReportingThreads * kReportsPerThread; ++i)
        expected += one;
    EXPECT_EQ(printed, expected);
}

} // namespace
