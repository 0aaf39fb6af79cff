// What the host library's guard against bad audio and its switch fades cost on the audio
// thread, as ratios to one ordinary block: a stereo block of 32 frames at 48000 Hz through
// processHost(), with delay lines sized as the LV2 plugin sizes them (10 s per channel).
//
//   - the finiteness scans the guard adds to every block, alone: the input, the delay
//     positions plus modulations (inside the read), the written and the wet signal;
//   - a block whose input holds a NaN in each channel (the input is copied and cleaned);
//   - a block that finds a NaN in its wet signal and recovers: the engine prepared again
//     (setSampleRate) and both delay lines cleared;
//   - setSampleRate() alone, the larger part of a recovery;
//   - a block during a switch's crossfade: of the model (Clean <-> Tape, both records run),
//     and of the placement with the chorus on (both placements' processors run).
//
//   ondrel-bench-host --benchmark_min_time=0.05 --benchmark_repetitions=5
//                     --benchmark_enable_random_interleaving=true
//
// The summary uses the fastest repetition of each case (other work on a shared machine only
// ever adds time).
#include "core/FloatingPointMode.h"
#include "host/FiniteSamples.h"
#include "ondrel/host/OndrelHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ondrel::host;

constexpr int kRate = 48000;
constexpr int kFrames = 32;
constexpr int kCycleBlocks = 16; // the input repeats after this many blocks
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct EngineDeleter {
    void operator()(IOndrelEngine* engine) const { deleteOndrelEngine(engine); }
};

// An engine and a host prepared as the plugin prepares them, with a moving input.
struct Rig {
    std::unique_ptr<IOndrelEngine, EngineDeleter> engine{createOndrelEngine()};
    Host host;
    std::vector<float> input[2];
    float output[2][kFrames] = {};
    int block = 0;

    explicit Rig(Model inModel)
    {
        HostSettings settings;
        settings.model = inModel;
        settings.feedback = 0.5f;
        settings.drive = 0.5f;
        prepareHost(host, *engine, kRate, 2, kMaxDelayMs, settings);
        uint32_t seed = 1;
        for (int c = 0; c < 2; ++c) {
            input[c].resize(kCycleBlocks * kFrames);
            for (size_t k = 0; k < input[c].size(); ++k) {
                seed = seed * 1664525u + 1013904223u;
                input[c][k] = 0.4f * std::sin(0.03f * static_cast<float>(k) + static_cast<float>(c)) +
                              0.2f * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
            }
        }
    }

    void run()
    {
        const size_t offset = static_cast<size_t>(block % kCycleBlocks) * kFrames;
        const float* in[2] = {input[0].data() + offset, input[1].data() + offset};
        float* out[2] = {output[0], output[1]};
        processHost(host, in, out, kFrames);
        ++block;
    }

    // NaNs where the next block reads line 0 (the default 250 ms), so that its wet signal
    // turns non-finite; and no recovery hold left from the previous one.
    void poisonLine()
    {
        DelayLine& line = host.lines[0];
        const size_t back = static_cast<size_t>(0.25 * kRate);
        for (size_t k = back - 2 * kFrames; k < back + 2 * kFrames; ++k)
            line.samples[(line.writeIndex + line.samples.size() - k) & line.mask] = kNaN;
        host.recoveryHoldFrames = 0;
    }
};

void benchBlock(benchmark::State& state, Model inModel)
{
    const core::ScopedFlushToZero flush;
    Rig rig(inModel);
    for (auto _ : state) {
        rig.run();
        benchmark::DoNotOptimize(rig.output);
    }
}

void benchBadInputBlock(benchmark::State& state)
{
    const core::ScopedFlushToZero flush;
    Rig rig(Model::Clean);
    for (std::vector<float>& channel : rig.input)
        for (size_t k = 5; k < channel.size(); k += kFrames)
            channel[k] = kNaN;
    for (auto _ : state) {
        rig.run();
        benchmark::DoNotOptimize(rig.output);
    }
    if (rig.host.replacedInputs != 2 * rig.block)
        state.SkipWithError("the NaNs were not replaced");
}

void benchGuardScans(benchmark::State& state)
{
    // The same amounts a stereo block scans, all finite: 2 x 32 input samples, 2 x 32 delay
    // positions plus modulations, 2 x 32 written and wet samples.
    alignas(16) float in[2][kFrames], written[2][kFrames], wet[2][kFrames];
    alignas(16) double delays[2][kFrames];
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < kFrames; ++k) {
            in[c][k] = written[c][k] = wet[c][k] = 0.1f * static_cast<float>(k);
            delays[c][k] = 12000.0 + 0.01 * k;
        }
    // Escaped, so that every iteration reads them again after ClobberMemory().
    benchmark::DoNotOptimize(in);
    benchmark::DoNotOptimize(written);
    benchmark::DoNotOptimize(wet);
    benchmark::DoNotOptimize(delays);
    for (auto _ : state) {
        benchmark::ClobberMemory();
        bool finite = true;
        for (int c = 0; c < 2; ++c)
            finite = finite && allFinite(in[c], kFrames) && allFinite(delays[c], kFrames) &&
                     allFinite(written[c], kFrames) && allFinite(wet[c], kFrames);
        benchmark::DoNotOptimize(finite);
    }
}

void benchRecoveryBlock(benchmark::State& state, Model inModel)
{
    const core::ScopedFlushToZero flush;
    Rig rig(inModel);
    for (int b = 0; b < 100; ++b)
        rig.run();
    for (auto _ : state) {
        state.PauseTiming();
        rig.poisonLine();
        state.ResumeTiming();
        rig.run();
        benchmark::DoNotOptimize(rig.output);
    }
    if (rig.host.recoveries != static_cast<int64_t>(state.iterations()))
        state.SkipWithError("not every block recovered");
}

// Every block inside a crossfade: a new switch starts as soon as the last one ended.
void benchModelFadeBlock(benchmark::State& state)
{
    const core::ScopedFlushToZero flush;
    Rig rig(Model::Clean);
    HostSettings settings = rig.host.settings;
    for (int b = 0; b < 100; ++b)
        rig.run();
    for (auto _ : state) {
        if (rig.host.modelFadeLeft == 0) {
            settings.model = settings.model == Model::Clean ? Model::Tape : Model::Clean;
            setHostSettings(rig.host, settings);
        }
        rig.run();
        benchmark::DoNotOptimize(rig.output);
    }
}

void benchPlacementFadeBlock(benchmark::State& state)
{
    const core::ScopedFlushToZero flush;
    Rig rig(Model::Clean);
    HostSettings settings = rig.host.settings;
    settings.chorus.enabled = true;
    setHostSettings(rig.host, settings);
    for (int b = 0; b < 100; ++b)
        rig.run();
    for (auto _ : state) {
        if (rig.host.placementFadeLeft == 0) {
            settings.placement =
                settings.placement == Placement::WetOutput ? Placement::FeedbackLoop : Placement::WetOutput;
            setHostSettings(rig.host, settings);
        }
        rig.run();
        benchmark::DoNotOptimize(rig.output);
    }
}

// The chorus on, no fade: the unit of the placement fade.
void benchChorusBlock(benchmark::State& state)
{
    const core::ScopedFlushToZero flush;
    Rig rig(Model::Clean);
    HostSettings settings = rig.host.settings;
    settings.chorus.enabled = true;
    setHostSettings(rig.host, settings);
    for (auto _ : state) {
        rig.run();
        benchmark::DoNotOptimize(rig.output);
    }
}

void benchSetSampleRate(benchmark::State& state)
{
    std::unique_ptr<IOndrelEngine, EngineDeleter> engine(createOndrelEngine());
    for (auto _ : state)
        engine->setSampleRate(kRate);
}

// Summary -------------------------------------------------------------------------------

using Run = benchmark::BenchmarkReporter::Run;

class FastestReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& inReports) override
    {
        benchmark::ConsoleReporter::ReportRuns(inReports);
        for (const Run& run : inReports) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto [entry, fresh] = mFastest.emplace(run.run_name.function_name, seconds);
            if (!fresh)
                entry->second = std::min(entry->second, seconds);
        }
    }

    double seconds(const std::string& inName) const
    {
        const auto found = mFastest.find(inName);
        return found != mFastest.end() ? found->second : NAN;
    }

  private:
    std::map<std::string, double> mFastest;
};

const char* const kCleanBlock = "block/clean";
const char* const kTapeBlock = "block/tape";
const char* const kBadInput = "block_with_nan_input/clean";
const char* const kScans = "guard_scans";
const char* const kCleanRecovery = "recovery_block/clean";
const char* const kTapeRecovery = "recovery_block/tape";
const char* const kSampleRate = "setSampleRate";
const char* const kModelFade = "block_in_model_fade/clean_tape";
const char* const kChorusBlock = "block/clean_chorus";
const char* const kPlacementFade = "block_in_placement_fade/clean_chorus";

void printSummary(const FastestReporter& inTimes)
{
    const double unit = inTimes.seconds(kCleanBlock);
    std::printf("\nSummary (real time; the fastest repetition)\n");
    std::printf("Unit: one ordinary block, Clean, stereo, %d frames at %d Hz = %.1f ns\n\n", kFrames, kRate,
                unit * 1e9);
    std::printf("%-40s %14s %14s\n", "case", "time", "x block");
    for (const char* name : {kCleanBlock, kTapeBlock, kScans, kBadInput, kCleanRecovery, kTapeRecovery, kSampleRate,
                             kModelFade, kChorusBlock, kPlacementFade}) {
        const double s = inTimes.seconds(name);
        char time[32];
        if (s < 1e-5)
            std::snprintf(time, sizeof time, "%.1f ns", s * 1e9);
        else
            std::snprintf(time, sizeof time, "%.1f us", s * 1e6);
        std::printf("%-40s %14s %14.2f\n", name, time, s / unit);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RegisterBenchmark(kCleanBlock, benchBlock, Model::Clean);
    benchmark::RegisterBenchmark(kTapeBlock, benchBlock, Model::Tape);
    benchmark::RegisterBenchmark(kScans, benchGuardScans);
    benchmark::RegisterBenchmark(kBadInput, benchBadInputBlock);
    benchmark::RegisterBenchmark(kCleanRecovery, benchRecoveryBlock, Model::Clean)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(kTapeRecovery, benchRecoveryBlock, Model::Tape)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(kSampleRate, benchSetSampleRate)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(kModelFade, benchModelFadeBlock);
    benchmark::RegisterBenchmark(kChorusBlock, benchChorusBlock);
    benchmark::RegisterBenchmark(kPlacementFade, benchPlacementFadeBlock);

    FastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printSummary(reporter);
    return 0;
}
