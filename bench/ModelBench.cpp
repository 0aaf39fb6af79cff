// Cost of the delay models and the auxiliary processors through the engine interface, in
// units of one plain single-precision biquad section run over one frame, all measured in
// the same run so that the ratios survive a noisy, shared machine.
// Also the cost of setSampleRate() and of reset(), the latter beside a memset of the bytes
// reset has to write.
//
// Every block uses moving signals (sine plus noise, a sweeping delay time, feedback and
// drive that drift from block to block), so no kernel meets the silence or constant-input
// cases that could take a shortcut. The drive drifts slowly enough for the gain ramps to
// follow it within a block, as they do while a knob rests or moves slowly.
//
//   ondrel-bench --benchmark_min_time=0.1 --benchmark_repetitions=20
//                --benchmark_enable_random_interleaving=true
//
// (This Google Benchmark takes the minimum time as plain seconds, "0.1", not "0.1s".)
//
// After the runs a summary prints each cost as a ratio to the biquad unit next to its
// target. With repetitions the summary uses the fastest repetition of each case;
// interleaving spreads the machine's noise over all cases alike.
//
// Beside each case runs its floor (FloorKernels.h): a synthetic block doing the case's
// count of operations per stereo frame with no recurrence, four lanes per instruction,
// loading its inputs and storing its outputs once, with its library calls once per block. The summary
// prints both in biquad units: the gap between a case and its floor is what recurrence
// latency, memory traffic and per-block work cost it.
//
// The cheapest block, Clean's, also measures what the engine's front (checks and the
// floating-point mode guard) costs: the block through the engine from a caller already in
// flush-to-zero and from one with the processor's default modes (each call then switches
// the mode and back), against its two kernels called directly, with and without the guard
// around them. These cases run side by side in alternating slices, timed by the thread's
// CPU time, so that their ratios survive a loaded machine.
#include "core/FloatingPointMode.h"
#include "dsp/BiquadFilter.h"
#include "dsp/BlockLimits.h"
#include "engine/EngineState.h"
#include "engine/OndrelEngine.h"
#include "ondrel/IOndrelEngine.h"
#include "FloorKernels.h"
#include "ThreadTime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSampleRate = 48000;               // Hz
constexpr int kFrames = ondrel::kMaxBlockFrames; // frames per block, the host's largest
constexpr int kChannels = 2;                     // stereo
constexpr int kColorState = 0;
// The audio signals repeat after this many blocks: short enough to stay in the first-level
// cache like a host's own block buffers, long enough to keep moving.
constexpr int kAudioCycleBlocks = 16;
constexpr int kAudioCycleFrames = kAudioCycleBlocks * kFrames;
// The delay times, feedback and drive move more slowly, like a modulated or automated
// control: one cycle of 256 blocks (171 ms).
constexpr int kControlCycleBlocks = 256;
constexpr int kControlCycleFrames = kControlCycleBlocks * kFrames;
constexpr double kPi = 3.14159265358979323846;
constexpr double kNoTarget = 0.0; // no target set for this case

// ---------------------------------------------------------------------------------------
// Test signals

struct Signals {
    alignas(16) float input[kChannels][kAudioCycleFrames];    // dry input: sine plus noise, peak about 0.6
    alignas(16) float returned[kChannels][kAudioCycleFrames]; // the delay line's return: sine plus noise, peak about 0.75
    float delayTimes[kChannels][kControlCycleFrames]; // ms: triangle of +-1 ms around 300 / 450 ms
    float feedback[kControlCycleBlocks][kChannels];   // linear: 0.8 +- 0.05, so the sums reach the limiters
    float drive[kControlCycleBlocks][kChannels];      // 0..1: 0.5 +- 0.01, slow enough for the gain ramps to follow
};

const Signals& signals()
{
    static const Signals s = [] {
        Signals t{};
        uint32_t noise = 0x12345678u; // xorshift32: repeatable
        auto nextNoise = [&noise] {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            return static_cast<double>(noise) / 4294967296.0 * 2.0 - 1.0;
        };
        const double inputHz[kChannels] = {375.0, 562.5};
        const double returnHz[kChannels] = {187.5, 281.25};
        const double baseMs[kChannels] = {300.0, 450.0};
        for (int ch = 0; ch < kChannels; ++ch) {
            for (int k = 0; k < kAudioCycleFrames; ++k) {
                const double seconds = static_cast<double>(k) / kSampleRate;
                t.input[ch][k] =
                    static_cast<float>(0.5 * std::sin(2.0 * kPi * inputHz[ch] * seconds) + 0.1 * nextNoise());
                t.returned[ch][k] =
                    static_cast<float>(0.7 * std::sin(2.0 * kPi * returnHz[ch] * seconds + 1.0) + 0.05 * nextNoise());
            }
            for (int k = 0; k < kControlCycleFrames; ++k) {
                // Up and back down over one cycle, so the sweep is continuous where it repeats.
                const double position = static_cast<double>(k) / kControlCycleFrames;
                const double triangle = position < 0.5 ? 2.0 * position : 2.0 - 2.0 * position;
                t.delayTimes[ch][k] = static_cast<float>(baseMs[ch] - 1.0 + 2.0 * triangle);
            }
            for (int b = 0; b < kControlCycleBlocks; ++b) {
                const double phase = 2.0 * kPi * b / kControlCycleBlocks + ch;
                t.feedback[b][ch] = static_cast<float>(0.8 + 0.05 * std::sin(phase));
                t.drive[b][ch] = static_cast<float>(0.5 + 0.01 * std::sin(phase));
            }
        }
        return t;
    }();
    return s;
}

// The arguments of one block's calls, pointing into the signals and the output buffers.
struct BlockSignals {
    const float* inputs[kChannels];
    const float* returns[kChannels];
    const float* delayTimes[kChannels];
    const float* feedback; // one per channel
    const float* drive;    // one per channel
    int64_t position;      // host sample position at the block's first frame
    float* outputs[kChannels];
    double* delaySamples[kChannels];
    double* delayModulations[kChannels];
};

class BlockBuffers {
  public:
    BlockBuffers()
    {
        for (int ch = 0; ch < kChannels; ++ch) {
            mBlock.outputs[ch] = mOutputs[ch];
            mBlock.delaySamples[ch] = mDelaySamples[ch];
            mBlock.delayModulations[ch] = mDelayModulations[ch];
        }
    }

    // Points the inputs at block number inBlock of the endless signal.
    const BlockSignals& select(int64_t inBlock)
    {
        const Signals& s = signals();
        const int audio = static_cast<int>(inBlock % kAudioCycleBlocks) * kFrames;
        const int control = static_cast<int>(inBlock % kControlCycleBlocks);
        for (int ch = 0; ch < kChannels; ++ch) {
            mBlock.inputs[ch] = s.input[ch] + audio;
            mBlock.returns[ch] = s.returned[ch] + audio;
            mBlock.delayTimes[ch] = s.delayTimes[ch] + control * kFrames;
        }
        mBlock.feedback = s.feedback[control];
        mBlock.drive = s.drive[control];
        mBlock.position = inBlock * kFrames;
        return mBlock;
    }

    // Largest |output| of the last block, or NaN if any output is not finite.
    float outputPeak() const
    {
        float peak = 0.0f;
        for (const auto& channel : mOutputs)
            for (float x : channel)
                peak = std::isfinite(x) ? std::max(peak, std::fabs(x)) : NAN;
        return peak;
    }

  private:
    BlockSignals mBlock{};
    alignas(16) float mOutputs[kChannels][kFrames]{};
    alignas(16) double mDelaySamples[kChannels][kFrames]{};
    alignas(16) double mDelayModulations[kChannels][kFrames]{};
};

// ---------------------------------------------------------------------------------------
// The table of measured cases

using BlockRunner = void (*)(IOndrelEngine&, const BlockSignals&);

using ControlMethod = void (IOndrelEngine::*)(const float* const*, double* const*, double* const*, const void*, bool,
                                              int, int, int);
using AudioMethod = void (IOndrelEngine::*)(const float* const*, const float* const*, const float*, const float*,
                                            float* const*, int, int, int);

// One host block of a delay model: the control call, then the audio call.
template <ControlMethod kControl, AudioMethod kAudio> void runModelBlock(IOndrelEngine& engine, const BlockSignals& s)
{
    (engine.*kControl)(s.delayTimes, s.delaySamples, s.delayModulations, nullptr, false, kChannels, kFrames,
                       kColorState);
    (engine.*kAudio)(s.inputs, s.returns, s.feedback, s.drive, s.outputs, kChannels, kFrames, kColorState);
}

struct BlockCase {
    const char* name;
    double targetSections; // most biquad units per stereo frame; kNoTarget for none
    BlockRunner run;
};

// One line per model or processor; a processor's block is a lambda around its call.
const BlockCase kBlockCases[] = {
    {"Clean", 1.5, runModelBlock<&IOndrelEngine::processCleanControl, &IOndrelEngine::processCleanAudio>},
    {"Digital", 2.3, runModelBlock<&IOndrelEngine::processDigitalControl, &IOndrelEngine::processDigitalAudio>},
    {"Echorec", 8.0, runModelBlock<&IOndrelEngine::processEchorecControl, &IOndrelEngine::processEchorecAudio>},
    {"Bbd", 5.5, runModelBlock<&IOndrelEngine::processBbdControl, &IOndrelEngine::processBbdAudio>},
    {"Lofi", 2.7, runModelBlock<&IOndrelEngine::processLofiControl, &IOndrelEngine::processLofiAudio>},
    {"Tape", 4.5, runModelBlock<&IOndrelEngine::processTapeControl, &IOndrelEngine::processTapeAudio>},
    {"Chorus", 5.0,
     [](IOndrelEngine& e, const BlockSignals& s) {
         e.processChorus(s.inputs, s.outputs, kChannels, kFrames, s.position, 0, true, 1, 0.5f);
     }},
    {"PitchShift", 3.6,
     [](IOndrelEngine& e, const BlockSignals& s) {
         e.processPitchShift(s.inputs, s.outputs, kChannels, kFrames, s.position, 0, true, 7.0f, 0.5f);
     }},
    {"Detune", 8.0,
     [](IOndrelEngine& e, const BlockSignals& s) {
         e.processDetune(s.inputs, s.outputs, kChannels, kFrames, s.position, 0, true, 15.0f, 0.5f);
     }},
    {"Flanger", 5.0,
     [](IOndrelEngine& e, const BlockSignals& s) {
         e.processFlanger(s.inputs, s.outputs, kChannels, kFrames, s.position, 0, true, 0.5f, 0.5f, 0.5f, 0.5f);
     }},
    // The processors above hold their knobs, as a knob at rest does, and their glides then
    // rest too. These move every knob a little in every block (with the drive: 0.5 +- 0.01),
    // as automation does, so every glide steps; they have no target of their own.
    {"ChorusMove", kNoTarget,
     [](IOndrelEngine& e, const BlockSignals& s) {
         e.processChorus(s.inputs, s.outputs, kChannels, kFrames, s.position, 0, true, 1, s.drive[0]);
     }},
    {"PitchMove", kNoTarget,
     [](IOndrelEngine& e, const BlockSignals& s) {
         e.processPitchShift(s.inputs, s.outputs, kChannels, kFrames, s.position, 0, true,
                             7.0f + 10.0f * (s.drive[0] - 0.5f), s.drive[0]);
     }},
    {"DetuneMove", kNoTarget,
     [](IOndrelEngine& e, const BlockSignals& s) {
         e.processDetune(s.inputs, s.outputs, kChannels, kFrames, s.position, 0, true,
                         15.0f + 100.0f * (s.drive[0] - 0.5f), s.drive[0]);
     }},
    {"FlangerMove", kNoTarget,
     [](IOndrelEngine& e, const BlockSignals& s) {
         const float knob = s.drive[0];
         e.processFlanger(s.inputs, s.outputs, kChannels, kFrames, s.position, 0, true, knob, knob, knob, knob);
     }},
};

const char* const kBiquadName = "Unit/BiquadSection";
const char* const kResetName = "Engine/reset";
const char* const kMemsetName = "Engine/memsetResetBytes";
const char* const kMemsetBlockName = "Engine/memsetStateBlock";
const char* const kSampleRateName = "Engine/setSampleRate";
constexpr double kResetTarget = 2.0;      // reset() within 2x of the memset of what it writes
constexpr double kSampleRateTarget = 2.0; // setSampleRate() within 2x of a memset of the whole block

std::string blockName(const BlockCase& c)
{
    return std::string("Block/") + c.name;
}

// The bytes reset() must write: the auxiliary processors' records, nearly all of them the
// sample rings that reset clears over their full length. The models' records are small, and
// reset leaves the Lofi rings alone.
constexpr size_t kResetBytes = sizeof(ondrel::EngineState::chorus) + sizeof(ondrel::EngineState::flanger) +
                               sizeof(ondrel::EngineState::pitchShift) + sizeof(ondrel::EngineState::detune);
constexpr size_t kStateBlockBytes = sizeof(ondrel::EngineState);

// ---------------------------------------------------------------------------------------
// Benchmarks

struct EngineDeleter {
    void operator()(IOndrelEngine* inEngine) const { deleteOndrelEngine(inEngine); }
};
using EnginePtr = std::unique_ptr<IOndrelEngine, EngineDeleter>;

EnginePtr preparedEngine()
{
    EnginePtr engine(createOndrelEngine());
    engine->setSampleRate(kSampleRate);
    return engine;
}

// items = frames; ns_per_frame = time / (iterations * kFrames), in seconds, which the
// console shows with an SI prefix ("2.53ns").
void setFrameCounters(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["ns_per_frame"] =
        benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void benchBlock(benchmark::State& state, BlockRunner inRun)
{
    EnginePtr engine = preparedEngine();
    BlockBuffers buffers;
    int64_t block = 0;
    for (auto _ : state) {
        inRun(*engine, buffers.select(block));
        ++block;
    }
    benchmark::DoNotOptimize(buffers);
    // A silent or broken output would mean the measurement took a path no host takes.
    const float peak = buffers.outputPeak();
    if (!(peak > 0.0f))
        state.SkipWithError("output silent or not finite");
    setFrameCounters(state);
}

std::string floorName(const char* inCase)
{
    return std::string("Floor/") + inCase;
}

// The floor of one case, on the same signals as its block.
void benchFloor(benchmark::State& state, bench::FloorKernel inKernel)
{
    BlockBuffers buffers;
    const Signals& s = signals();
    int64_t block = 0;
    float kept = 0.0f;
    for (auto _ : state) {
        const BlockSignals& b = buffers.select(block);
        const int control = static_cast<int>(block % kControlCycleBlocks);
        kept += inKernel(b.inputs, b.returns, b.outputs, kFrames, s.drive[control][0]);
        benchmark::DoNotOptimize(b.outputs[0]);
        benchmark::ClobberMemory();
        ++block;
    }
    benchmark::DoNotOptimize(kept);
    if (!std::isfinite(buffers.outputPeak()))
        state.SkipWithError("floor output not finite");
    setFrameCounters(state);
}

// ---------------------------------------------------------------------------------------
// The engine's front on Clean's block

enum FrontCase {
    kKernels,                // the two kernels called directly: no checks, no guard
    kGuardedKernelsFlushing, // the kernels inside the mode guard, caller in flush-to-zero
    kGuardedKernelsDefault,  // the same, caller with the default modes
    kEngineFlushing,         // the engine's two methods, caller in flush-to-zero
    kEngineDefault,          // the same, caller with the default modes
    kNumFrontCases
};
const char* const kFrontCaseNames[kNumFrontCases] = {
    "kernels alone", "kernels in the mode guard, caller in FTZ", "kernels in the mode guard, caller default",
    "engine, caller in FTZ", "engine, caller with the default modes"};
constexpr bool kFrontCaseFlushes[kNumFrontCases] = {true, true, false, true, false};
const char* const kFrontName = "Front/Clean";
constexpr int kFrontSliceBlocks = 64;

// CPU seconds of each case summed over every run, and the blocks they took.
struct FrontTimes {
    double seconds[kNumFrontCases] = {};
    int64_t blocks = 0;
};
FrontTimes& frontTimes()
{
    static FrontTimes times;
    return times;
}

void runCleanKernels(ondrel::CleanState& ioClean, const BlockSignals& s)
{
    ondrel::processCleanControl(s.delayTimes, s.delaySamples, s.delayModulations, nullptr, false, kChannels, kFrames,
                                ioClean);
    ondrel::processCleanAudio(s.inputs, s.returns, s.feedback, s.drive, s.outputs, kChannels, kFrames, ioClean);
}

void runFrontCase(FrontCase inCase, IOndrelEngine& engine, ondrel::CleanState& ioClean, const BlockSignals& s)
{
    switch (inCase) {
    case kKernels:
        runCleanKernels(ioClean, s);
        break;
    case kGuardedKernelsFlushing:
    case kGuardedKernelsDefault:
        core::callWithDenormalsFlushed([&] { ondrel::processCleanControl(s.delayTimes, s.delaySamples,
                                                                         s.delayModulations, nullptr, false,
                                                                         kChannels, kFrames, ioClean); });
        core::callWithDenormalsFlushed([&] { ondrel::processCleanAudio(s.inputs, s.returns, s.feedback, s.drive,
                                                                       s.outputs, kChannels, kFrames, ioClean); });
        break;
    default:
        runModelBlock<&IOndrelEngine::processCleanControl, &IOndrelEngine::processCleanAudio>(engine, s);
        break;
    }
}

// Every case in turn for a slice of blocks, the order rotating from slice to slice.
void benchFront(benchmark::State& state)
{
    EnginePtr engine = preparedEngine(); // switches this thread to flush-to-zero
    ondrel::CleanState& clean = static_cast<ondrel::OndrelEngine&>(*engine).state()->clean[kColorState];
    const core::FloatingPointMode flushing = core::readFloatingPointMode();
    BlockBuffers buffers;
    FrontTimes& times = frontTimes();
    int64_t block = 0;
    int rotation = 0;
    for (auto _ : state) {
        for (int k = 0; k < kNumFrontCases; ++k) {
            const auto c = static_cast<FrontCase>((k + rotation) % kNumFrontCases);
            core::writeFloatingPointMode(kFrontCaseFlushes[c] ? flushing : core::kDefaultFloatingPointMode);
            const double start = bench::threadSeconds();
            for (int b = 0; b < kFrontSliceBlocks; ++b)
                runFrontCase(c, *engine, clean, buffers.select(block + b));
            times.seconds[c] += bench::threadSeconds() - start;
            core::writeFloatingPointMode(flushing);
        }
        block += kFrontSliceBlocks;
        rotation = (rotation + 1) % kNumFrontCases;
    }
    times.blocks += block;
    benchmark::DoNotOptimize(buffers);
    if (!(buffers.outputPeak() > 0.0f))
        state.SkipWithError("output silent or not finite");
}

// Coefficients {b0, b1, b2, a0, a1, a2} of a second-order Butterworth low-pass at 1 kHz
// (bilinear transform, cookbook form).
void lowPassCoefficients(double* outCoefficients)
{
    const double w0 = 2.0 * kPi * 1000.0 / kSampleRate;
    const double alpha = std::sin(w0) / (2.0 * std::sqrt(0.5));
    const double a0 = 1.0 + alpha;
    const double cosW0 = std::cos(w0);
    outCoefficients[0] = (1.0 - cosW0) / 2.0 / a0;
    outCoefficients[1] = (1.0 - cosW0) / a0;
    outCoefficients[2] = outCoefficients[0];
    outCoefficients[3] = 1.0;
    outCoefficients[4] = -2.0 * cosW0 / a0;
    outCoefficients[5] = (1.0 - alpha) / a0;
}

// The unit: one section over one block of one channel.
void benchBiquadSection(benchmark::State& state)
{
    dsp::BiquadFilter filter;
    dsp::reset(filter);
    double coefficients[6];
    lowPassCoefficients(coefficients);
    dsp::setCoefficients(filter, coefficients);
    alignas(16) float out[kFrames];
    const float* input = signals().input[0];
    int64_t block = 0;
    for (auto _ : state) {
        dsp::processBiquad(input + (block % kAudioCycleBlocks) * kFrames, out, kFrames, filter);
        benchmark::DoNotOptimize(out);
        ++block;
    }
    if (!(std::fabs(out[0]) > 0.0f))
        state.SkipWithError("biquad output silent or not finite");
    setFrameCounters(state);
}

void benchSetSampleRate(benchmark::State& state)
{
    EnginePtr engine = preparedEngine();
    for (auto _ : state)
        engine->setSampleRate(kSampleRate);
}

void benchReset(benchmark::State& state)
{
    EnginePtr engine = preparedEngine();
    for (auto _ : state)
        engine->reset();
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kResetBytes));
}

// A plain memset of inBytes: the floor for clearing that much memory.
void benchMemset(benchmark::State& state, size_t inBytes)
{
    std::vector<unsigned char> bytes(inBytes, 1);
    unsigned char* data = bytes.data();
    benchmark::DoNotOptimize(data);
    for (auto _ : state) {
        std::memset(data, 0, inBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(inBytes));
}

// ---------------------------------------------------------------------------------------
// Summary

using Run = benchmark::BenchmarkReporter::Run;

double nanosecondsPerUnit(benchmark::TimeUnit inUnit)
{
    switch (inUnit) {
    case benchmark::kNanosecond:
        return 1.0;
    case benchmark::kMicrosecond:
        return 1e3;
    case benchmark::kMillisecond:
        return 1e6;
    case benchmark::kSecond:
        return 1e9;
    }
    return NAN;
}

// Prints as the console reporter does, and keeps every run's real time per iteration.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    SummaryReporter() : benchmark::ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& inReports) override
    {
        benchmark::ConsoleReporter::ReportRuns(inReports);
        for (const Run& run : inReports) {
            if (run.error_occurred)
                continue;
            const double ns = run.GetAdjustedRealTime() * nanosecondsPerUnit(run.time_unit);
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration)
                mRepetitions[name].push_back(ns);
            else if (run.aggregate_name == "median")
                mMedians[name] = ns;
        }
    }

    // Real time per iteration in ns: the fastest repetition, since other work on a shared
    // machine only ever adds time (the median aggregate when only aggregates were
    // reported); NaN when the case did not run.
    double nanoseconds(const std::string& inName) const
    {
        const auto found = mRepetitions.find(inName);
        if (found != mRepetitions.end() && !found->second.empty())
            return *std::min_element(found->second.begin(), found->second.end());
        const auto median = mMedians.find(inName);
        return median != mMedians.end() ? median->second : NAN;
    }

  private:
    std::map<std::string, std::vector<double>> mRepetitions;
    std::map<std::string, double> mMedians;
};

// "<= 2  meets" or "<= 2  MISSES"; empty without a target or a value.
std::string targetText(double inValue, double inTarget)
{
    if (inTarget == kNoTarget)
        return "-";
    char text[32];
    std::snprintf(text, sizeof(text), "<= %g  %s", inTarget,
                  std::isnan(inValue) ? "" : (inValue <= inTarget ? "meets" : "MISSES"));
    return text;
}

std::string durationText(double inNanoseconds)
{
    char text[32];
    if (std::isnan(inNanoseconds))
        return "not run";
    if (inNanoseconds < 1e4)
        std::snprintf(text, sizeof(text), "%.1f ns", inNanoseconds);
    else if (inNanoseconds < 1e7)
        std::snprintf(text, sizeof(text), "%.1f us", inNanoseconds * 1e-3);
    else
        std::snprintf(text, sizeof(text), "%.1f ms", inNanoseconds * 1e-6);
    return text;
}

void printSummary(const SummaryReporter& inTimes)
{
    const double unitNs = inTimes.nanoseconds(kBiquadName) / kFrames;
    std::printf("\nSummary (real time; the fastest repetition)\n");
    std::printf("Unit: one single-precision biquad section over one frame = %.3f ns\n", unitNs);
    std::printf("Blocks: control + audio call, %d channels x %d frames at %d Hz, colour state %d\n\n", kChannels,
                kFrames, kSampleRate, kColorState);
    std::printf("Floor: the case's operations per stereo frame (mul add div sel, exp pow per block) without\n"
                "recurrences, in the same unit\n\n");
    std::printf("%-11s %12s %16s %8s %8s   %-20s %s\n", "case", "ns/frame", "biquads/frame", "floor", "/ floor",
                "target", "operations");
    for (const BlockCase& c : kBlockCases) {
        const double frameNs = inTimes.nanoseconds(blockName(c)) / kFrames;
        const double sections = frameNs / unitNs;
        const bench::FloorCounts* counts = nullptr;
        for (const bench::FloorCounts& f : bench::kFloorCounts)
            if (std::string(f.name) == c.name)
                counts = &f;
        const double floorUnits =
            counts != nullptr ? inTimes.nanoseconds(floorName(counts->name)) / kFrames / unitNs : NAN;
        char operations[64] = "-";
        if (counts != nullptr)
            std::snprintf(operations, sizeof(operations), "%d %d %d %d, %d %d", counts->multiplies, counts->adds,
                          counts->divides, counts->selects, counts->expCalls, counts->powCalls);
        std::printf("%-11s %12.3f %16.2f %8.2f %8.2f   %-20s %s\n", c.name, frameNs, sections, floorUnits,
                    sections / floorUnits, targetText(sections, c.targetSections).c_str(), operations);
    }

    const FrontTimes& front = frontTimes();
    if (front.blocks > 0) {
        std::printf("\nClean's block, cases side by side (CPU time)  %12s %16s\n", "ns/frame", "/ kernels alone");
        for (int c = 0; c < kNumFrontCases; ++c)
            std::printf("%-45s %12.3f %16.3f\n", kFrontCaseNames[c],
                        front.seconds[c] * 1e9 / (static_cast<double>(front.blocks) * kFrames),
                        front.seconds[c] / front.seconds[kKernels]);
    }

    const double resetNs = inTimes.nanoseconds(kResetName);
    const double memsetNs = inTimes.nanoseconds(kMemsetName);
    const double resetRatio = resetNs / memsetNs;
    std::printf("\n%-32s %12s\n", "reset()", durationText(resetNs).c_str());
    std::printf("%-32s %12s\n", ("memset of " + std::to_string(kResetBytes) + " bytes").c_str(),
                durationText(memsetNs).c_str());
    std::printf("%-32s %12.2f   %s\n", "reset / memset", resetRatio, targetText(resetRatio, kResetTarget).c_str());
    const double sampleRateNs = inTimes.nanoseconds(kSampleRateName);
    const double memsetBlockNs = inTimes.nanoseconds(kMemsetBlockName);
    const double sampleRateRatio = sampleRateNs / memsetBlockNs;
    std::printf("\n%-32s %12s\n", ("setSampleRate(" + std::to_string(kSampleRate) + ")").c_str(),
                durationText(sampleRateNs).c_str());
    std::printf("%-32s %12s\n", ("memset of " + std::to_string(kStateBlockBytes) + " bytes").c_str(),
                durationText(memsetBlockNs).c_str());
    std::printf("%-32s %12.2f   %s\n", "setSampleRate / memset", sampleRateRatio,
                targetText(sampleRateRatio, kSampleRateTarget).c_str());
}

} // namespace

int main(int argc, char** argv)
{
    // The engine runs with flush-to-zero on its thread; the unit is measured the same way.
    core::enableFlushToZero();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    benchmark::RegisterBenchmark(kBiquadName, benchBiquadSection);
    for (const BlockCase& c : kBlockCases)
        benchmark::RegisterBenchmark(blockName(c).c_str(), benchBlock, c.run);
    for (int i = 0; i < bench::kNumFloorCases; ++i)
        benchmark::RegisterBenchmark(floorName(bench::kFloorCounts[i].name).c_str(), benchFloor,
                                     bench::kFloorKernels[i]);
    benchmark::RegisterBenchmark(kFrontName, benchFront);
    benchmark::RegisterBenchmark(kResetName, benchReset);
    benchmark::RegisterBenchmark(kMemsetName, benchMemset, kResetBytes);
    benchmark::RegisterBenchmark(kMemsetBlockName, benchMemset, kStateBlockBytes)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(kSampleRateName, benchSetSampleRate)->Unit(benchmark::kMicrosecond);

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printSummary(reporter);
    return 0;
}
