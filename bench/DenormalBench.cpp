// What denormal numbers cost: for every model (in a host's feedback loop) and processor,
// the time per frame of 10 s of silence after a loud burst — while echoes and filter states
// decay through the denormal range, and recursive filters whose pole exceeds 0.5 settle on
// the smallest denormal for good — against the time per frame of 10 s of noise.
//
// Each case runs on three threads: the one that created the engine, which creation
// switched to flush-to-zero and denormals-are-zero; the same thread switched back to the
// processor's default modes after creation (a plugin that hands its host's thread back as
// it found it); and another thread with the default modes: a host's audio thread that
// existed before the engine was created (on Linux a thread started later copies its
// creator's modes; on Windows every new thread starts with the defaults). The engine
// flushes denormals inside each of its calls whatever the caller's mode, so the target is
// silence <= 1.05 x noise on every thread; a case whose thread's mode the engine left
// changed fails.
//
//   ondrel-bench-denormal --benchmark_repetitions=3
//
// Noise and silence run on two engines side by side, in alternating slices of 0.1 s, timed
// by the processing thread's CPU time where the system counts it (Linux, macOS): a loaded
// machine then slows both alike. A summary at the end prints, per case, the fastest
// repetition's ns per frame of each signal and the ratio silence / noise of their times
// summed over all repetitions, on each thread.
#include "core/FloatingPointMode.h"
#include "engine/EngineConstants.h"
#include "ondrel/host/DelayLine.h"
#include "ondrel/IOndrelEngine.h"
#include "ThreadTime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::threadSeconds;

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

enum class Thread { Creating, CreatingDefaultModes, Other };
const Thread kThreads[] = {Thread::Creating, Thread::CreatingDefaultModes, Thread::Other};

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

// Per case (subject and thread): the fastest repetition's ns per frame of each signal, and
// the CPU seconds of each signal summed over every repetition, for the ratio.
struct CaseTimes {
    double fastestNs[2] = {0.0, 0.0}; // noise, silence
    double totalSeconds[2] = {0.0, 0.0};
};

std::map<std::string, CaseTimes>& caseTimes()
{
    static std::map<std::string, CaseTimes> table;
    return table;
}

std::string key(const Subject& inSubject, Thread inThread)
{
    const char* thread = inThread == Thread::Creating               ? "/creating"
                         : inThread == Thread::CreatingDefaultModes ? "/creatingDefaultModes"
                                                                    : "/other";
    return std::string(inSubject.name) + thread;
}

// Noise and silence run side by side on two engines, in alternating slices of 0.1 s, so
// that whatever else the machine does falls on both alike and the ratio survives it.
constexpr int kSliceFrames = kSampleRate / 10;

void denormalCase(benchmark::State& state, const Subject& inSubject, Thread inThread)
{
    for (auto _ : state) {
        // The engines are created here, on the benchmark's thread: creation sets
        // flush-to-zero there. The other threads run with the default modes.
        const core::FloatingPointMode saved = core::readFloatingPointMode();
        IOndrelEngine* engines[2] = {createOndrelEngine(), createOndrelEngine()};
        double seconds[2] = {0.0, 0.0};
        auto work = [&] {
            if (inThread == Thread::Creating) {
                if (!core::isFlushToZeroEnabled())
                    state.SkipWithError("creation did not set flush-to-zero");
            } else {
                core::writeFloatingPointMode(core::kDefaultFloatingPointMode);
            }
            Runner noise(*engines[0], inSubject);
            Runner silence(*engines[1], inSubject);
            Runner* runners[2] = {&noise, &silence};
            const float levels[2] = {0.5f, 0.0f};
            for (Runner* r : runners)
                r->run(kBurstFrames, 1.0f);
            for (int slice = 0; slice < kMeasuredFrames / kSliceFrames; ++slice)
                for (int n = 0; n < 2; ++n) {
                    const int g = (slice + n) % 2; // alternate which signal goes first
                    const double start = threadSeconds();
                    runners[g]->run(kSliceFrames, levels[g]);
                    seconds[g] += threadSeconds() - start;
                }
            if (inThread != Thread::Creating &&
                (core::readFloatingPointMode() & ~core::kStatusFlagBits) != core::kDefaultFloatingPointMode)
                state.SkipWithError("the engine left the thread's floating-point mode changed");
        };
        for (IOndrelEngine* e : engines)
            e->setSampleRate(kSampleRate);
        if (inThread == Thread::Other)
            std::thread(work).join();
        else
            work();
        for (IOndrelEngine* e : engines)
            deleteOndrelEngine(e);
        core::writeFloatingPointMode(saved);
        state.SetIterationTime(seconds[0] + seconds[1]);
        CaseTimes& times = caseTimes()[key(inSubject, inThread)];
        for (int g = 0; g < 2; ++g) {
            const double nsPerFrame = seconds[g] * 1e9 / kMeasuredFrames;
            times.fastestNs[g] = times.fastestNs[g] == 0.0 ? nsPerFrame : std::min(times.fastestNs[g], nsPerFrame);
            times.totalSeconds[g] += seconds[g];
        }
        state.counters["noise_ns_per_frame"] = seconds[0] * 1e9 / kMeasuredFrames;
        state.counters["silence_ns_per_frame"] = seconds[1] * 1e9 / kMeasuredFrames;
        state.counters["ratio"] = seconds[1] / seconds[0];
    }
}

void registerAll()
{
    for (const Subject& s : kSubjects)
        for (Thread t : kThreads)
            benchmark::RegisterBenchmark(("Denormal/" + key(s, t)).c_str(),
                                         [s, t](benchmark::State& state) { denormalCase(state, s, t); })
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
}

void printSummary()
{
    std::printf("\n%-11s %28s %28s %28s\n", "", "creating thread (FTZ, DAZ)", "creating thread (defaults)",
                "other thread (defaults)");
    std::printf("%-11s", "ns/frame");
    for (int t = 0; t < 3; ++t)
        std::printf(" %9s %9s %8s", "noise", "silence", "ratio");
    std::printf("\n");
    for (const Subject& s : kSubjects) {
        if (caseTimes().count(key(s, Thread::Creating)) == 0)
            continue; // filtered out
        std::printf("%-11s", s.name);
        bool above = false;
        for (Thread t : kThreads) {
            const CaseTimes& times = caseTimes()[key(s, t)];
            const double ratio = times.totalSeconds[1] / times.totalSeconds[0];
            std::printf(" %9.1f %9.1f %8.2f", times.fastestNs[0], times.fastestNs[1], ratio);
            above = above || !(ratio <= 1.05);
        }
        std::printf("%s\n", above ? "   (above 1.05)" : "");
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
