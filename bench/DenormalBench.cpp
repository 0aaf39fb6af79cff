// What denormal numbers cost: for every model (in a host's feedback loop) and processor,
// the time per frame of 10 s of silence after a loud burst — while echoes and filter states
// decay through the denormal range, and recursive filters whose pole exceeds 0.5 settle on
// the smallest denormal for good — against the time per frame of 10 s of noise.
//
// Each case runs twice: on the thread that created the engine, which creation switched to
// flush-to-zero and denormals-are-zero, and on another thread with the processor's default
// modes: a host's audio thread that existed before the engine was created (on Linux a
// thread started later copies its creator's modes; on Windows every new thread starts with
// the defaults). The target on the creating thread is silence <= 1.05 x noise.
//
//   ondrel-bench-denormal --benchmark_repetitions=3
//
// A summary at the end prints, per case, the fastest repetition's ns per frame and the
// ratio silence / noise on each thread.
#include "core/FloatingPointMode.h"
#include "engine/EngineConstants.h"
#include "host/DelayLine.h"
#include "ondrel/IOndrelEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
#  include <xmmintrin.h>
#endif

namespace {

// The calling thread back to the processor's default floating-point modes.
void useDefaultFloatingPointModes()
{
#if defined(__SSE__) || defined(_M_X64)
    constexpr unsigned kFlushToZero = 0x8000, kDenormalsAreZero = 0x0040;
    _mm_setcsr(_mm_getcsr() & ~(kFlushToZero | kDenormalsAreZero));
#endif
}

constexpr int kSampleRate = 48000;         // Hz
constexpr int kFrames = 32;                // frames per block
constexpr int kBurstFrames = kSampleRate / 2;   // 0.5 s of full-scale noise first
constexpr int kMeasuredFrames = 10 * kSampleRate; // then 10 s, timed
constexpr double kDelayMs = 100.0;
constexpr float kFeedback = 0.5f; // the echoes fall 6 dB per 100 ms: into the denormals within 10 s
constexpr float kDrive = 0.5f;

using ControlMethod = void (IOndrelEngine::*)(const float* const*, double* const*, double* const*, const void*, bool,
                                              int, int, int);
using AudioMethod = void (IOndrelEngine::*)(const float* const*, const float* const*, const float*, const float*,
                                            float* const*, int, int, int);

struct Subject {
    const char* name;
    ControlMethod control = nullptr; // models
    AudioMethod audio = nullptr;
    int processor = -1; // 0 chorus, 1 pitch shift, 2 detune, 3 flanger
};

const Subject kSubjects[] = {
    {"Clean", &IOndrelEngine::processCleanControl, &IOndrelEngine::processCleanAudio},
    {"Digital", &IOndrelEngine::processDigitalControl, &IOndrelEngine::processDigitalAudio},
    {"Echorec", &IOndrelEngine::processEchorecControl, &IOndrelEngine::processEchorecAudio},
    {"Bbd", &IOndrelEngine::processBbdControl, &IOndrelEngine::processBbdAudio},
    {"Lofi", &IOndrelEngine::processLofiControl, &IOndrelEngine::processLofiAudio},
    {"Tape", &IOndrelEngine::processTapeControl, &IOndrelEngine::processTapeAudio},
    {"Chorus", nullptr, nullptr, 0},
    {"PitchShift", nullptr, nullptr, 1},
    {"Detune", nullptr, nullptr, 2},
    {"Flanger", nullptr, nullptr, 3},
};

enum class Signal { Noise, Silence };
enum class Thread { Creating, Other };

// One subject's processing, block by block, with the host's delay lines for a model.
class Runner {
public:
    Runner(IOndrelEngine& ioEngine, const Subject& inSubject) : mEngine(ioEngine), mSubject(inSubject)
    {
        for (auto& line : mLines)
            ondrel::host::prepareDelayLine(line, static_cast<size_t>(kSampleRate)); // 1 s
    }

    // inFrames frames of noise at inLevel (0: silence).
    void run(int inFrames, float inLevel)
    {
        float in[2][kFrames], out[2][kFrames], returned[2][kFrames], times[2][kFrames];
        double positions[2][kFrames], modulations[2][kFrames];
        const float* inPtr[2] = {in[0], in[1]};
        const float* returnPtr[2] = {returned[0], returned[1]};
        const float* timePtr[2] = {times[0], times[1]};
        float* outPtr[2] = {out[0], out[1]};
        double* positionPtr[2] = {positions[0], positions[1]};
        double* modulationPtr[2] = {modulations[0], modulations[1]};
        const float feedback[2] = {kFeedback, kFeedback};
        const float drive[2] = {kDrive, kDrive};
        for (int c = 0; c < 2; ++c)
            std::fill(times[c], times[c] + kFrames, static_cast<float>(kDelayMs));
        for (int done = 0; done < inFrames; done += kFrames) {
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < kFrames; ++k)
                    in[c][k] = inLevel * nextNoise();
            if (mSubject.control != nullptr) {
                (mEngine.*mSubject.control)(timePtr, positionPtr, modulationPtr, nullptr, false, 2, kFrames, 0);
                for (int c = 0; c < 2; ++c)
                    ondrel::host::readDelayLineBlock(mLines[c], positions[c], modulations[c], returned[c], kFrames);
                (mEngine.*mSubject.audio)(inPtr, returnPtr, feedback, drive, outPtr, 2, kFrames, 0);
                for (int c = 0; c < 2; ++c)
                    ondrel::host::writeDelayLine(mLines[c], out[c], kFrames);
            } else {
                const int64_t position = mPosition;
                switch (mSubject.processor) {
                case 0:
                    mEngine.processChorus(inPtr, outPtr, 2, kFrames, position, 0, true, 2, 0.8f);
                    break;
                case 1:
                    mEngine.processPitchShift(inPtr, outPtr, 2, kFrames, position, 0, true, 7.0f, 0.8f);
                    break;
                case 2:
                    mEngine.processDetune(inPtr, outPtr, 2, kFrames, position, 0, true, 20.0f, 0.8f);
                    break;
                default:
                    mEngine.processFlanger(inPtr, outPtr, 2, kFrames, position, 0, true, 0.5f, 0.5f, 0.8f, 0.8f);
                    break;
                }
                mPosition += kFrames;
            }
            benchmark::DoNotOptimize(out[0][0]);
        }
    }

private:
    float nextNoise()
    {
        mNoise ^= mNoise << 13;
        mNoise ^= mNoise >> 17;
        mNoise ^= mNoise << 5;
        return static_cast<float>(mNoise) * 4.656613e-10f - 1.0f;
    }

    IOndrelEngine& mEngine;
    Subject mSubject;
    ondrel::host::DelayLine mLines[2];
    int64_t mPosition = 0;
    uint32_t mNoise = 0x2545F491u;
};

// Fastest ns per frame of each case, for the summary.
std::map<std::string, double>& fastest()
{
    static std::map<std::string, double> table;
    return table;
}

std::string key(const Subject& inSubject, Signal inSignal, Thread inThread)
{
    return std::string(inSubject.name) + (inSignal == Signal::Noise ? "/noise" : "/silence") +
           (inThread == Thread::Creating ? "/creating" : "/other");
}

void denormalCase(benchmark::State& state, const Subject& inSubject, Signal inSignal, Thread inThread)
{
    for (auto _ : state) {
        // The engine is created here, on the benchmark's thread: creation sets
        // flush-to-zero there. The other thread starts with the default modes.
        IOndrelEngine* engine = createOndrelEngine();
        engine->setSampleRate(kSampleRate);
        double seconds = 0.0;
        auto work = [&] {
            if (inThread == Thread::Other)
                useDefaultFloatingPointModes();
            else if (!core::isFlushToZeroEnabled())
                state.SkipWithError("creation did not set flush-to-zero");
            Runner runner(*engine, inSubject);
            runner.run(kBurstFrames, 1.0f);
            const auto start = std::chrono::steady_clock::now();
            runner.run(kMeasuredFrames, inSignal == Signal::Noise ? 0.5f : 0.0f);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        if (inThread == Thread::Creating)
            work();
        else
            std::thread(work).join();
        deleteOndrelEngine(engine);
        state.SetIterationTime(seconds);
        const double nsPerFrame = seconds * 1e9 / kMeasuredFrames;
        state.counters["ns_per_frame"] = nsPerFrame;
        double& best = fastest()[key(inSubject, inSignal, inThread)];
        best = best == 0.0 ? nsPerFrame : std::min(best, nsPerFrame);
    }
}

void registerAll()
{
    for (const Subject& s : kSubjects)
        for (Thread t : {Thread::Creating, Thread::Other})
            for (Signal g : {Signal::Noise, Signal::Silence})
                benchmark::RegisterBenchmark(("Denormal/" + key(s, g, t)).c_str(),
                                             [s, g, t](benchmark::State& state) { denormalCase(state, s, g, t); })
                    ->UseManualTime()
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
}

void printSummary()
{
    std::printf("\n%-11s %28s %28s\n", "", "creating thread (FTZ, DAZ)", "other thread (defaults)");
    std::printf("%-11s %9s %9s %8s %9s %9s %8s\n", "ns/frame", "noise", "silence", "ratio", "noise", "silence",
                "ratio");
    for (const Subject& s : kSubjects) {
        if (fastest().count(key(s, Signal::Noise, Thread::Creating)) == 0)
            continue; // filtered out
        auto get = [&](Signal g, Thread t) { return fastest()[key(s, g, t)]; };
        const double nc = get(Signal::Noise, Thread::Creating), sc = get(Signal::Silence, Thread::Creating);
        const double no = get(Signal::Noise, Thread::Other), so = get(Signal::Silence, Thread::Other);
        std::printf("%-11s %9.1f %9.1f %8.2f %9.1f %9.1f %8.2f%s\n", s.name, nc, sc, sc / nc, no, so, so / no,
                    sc <= 1.05 * nc ? "" : "   (creating thread above 1.05)");
    }
}

} // namespace

int main(int argc, char** argv)
{
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
