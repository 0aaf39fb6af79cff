// Bit-exactness guard: every delay model and auxiliary processor is driven through the
// engine interface by a fixed pseudo-random schedule (channel counts 0..2, 0..32 frames,
// every colour state or instance, moving delay times, feedback, drive and processor
// settings, host positions with jumps, enable/disable long enough to reach the bypass,
// invalidatePositions, reset, and setSampleRate at five rates), and a hash of every output
// bit is compared with the value recorded from the reference code. Optimisations must
// leave every bit of every output as it was; a failure prints the hash it found.
//
// The clock-seeded noise generators get fixed seeds after every reset and preparation,
// so the schedule alone decides the outputs. The recorded values hold for x86-64 and
// AArch64 with glibc's maths library (the engine's expf/powf/exp/sin results enter the
// outputs), on every lane backend; other platforms run the schedule, check that every
// output is finite and skip the comparison. The values were recorded on x86-64 and are
// never recorded on AArch64: there they prove that both instruction sets compute the same
// bits.
// If a maths library update changes a hash, re-record only after checking that the code at
// the recording commit gives the new value too.
#include "engine/EngineState.h"
#include "engine/OndrelEngine.h"
#include "support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>

using namespace testing_support;

namespace {

#if (defined(__x86_64__) || defined(__aarch64__)) && defined(__GLIBC__)
constexpr bool kRecordedPlatform = true;
#else
constexpr bool kRecordedPlatform = false;
#endif

constexpr int kRates[] = {44100, 48000, 96000, 192000, 8000}; // Hz, in schedule order
constexpr int kBlocksPerRate = 2000;
constexpr int kFrames = ondrel::kMaxBlockFrames;
constexpr int kChannels = ondrel::kMaxChannels;
constexpr double kTwoPi = 6.283185307179586;

// 64-bit FNV-1a over raw bytes.
class Fnv1a {
  public:
    void add(const void* inBytes, size_t inCount)
    {
        const auto* bytes = static_cast<const unsigned char*>(inBytes);
        for (size_t i = 0; i < inCount; ++i) {
            mHash ^= bytes[i];
            mHash *= 0x100000001B3ull;
        }
    }
    uint64_t value() const { return mHash; }

  private:
    uint64_t mHash = 0xCBF29CE484222325ull;
};

// xorshift64*: the schedule's only source of randomness.
class Rng {
  public:
    explicit Rng(uint64_t inSeed) : mState(inSeed) {}
    uint64_t next()
    {
        mState ^= mState >> 12;
        mState ^= mState << 25;
        mState ^= mState >> 27;
        return mState * 0x2545F4914F6CDD1Dull;
    }
    // 0 .. inCount - 1
    int below(int inCount) { return static_cast<int>((next() >> 33) % static_cast<uint64_t>(inCount)); }
    // [0, 1), 24 bits
    float unit() { return static_cast<float>(next() >> 40) * 0x1p-24f; }
    float uniform(float inLow, float inHigh) { return inLow + (inHigh - inLow) * unit(); }
    bool chance(float inProbability) { return unit() < inProbability; }

  private:
    uint64_t mState;
};

// Fixed seeds for the generators that reset() seeds from the clock, distinct per colour
// state. Applied after every reset and preparation.
void seedNoise(IOndrelEngine& ioEngine)
{
    ondrel::EngineState& state = *static_cast<ondrel::OndrelEngine&>(ioEngine).state();
    for (int i = 0; i < ondrel::kNumColorStates; ++i) {
        const auto offset = static_cast<uint32_t>(i) * 0x10001u;
        state.echorec[i].audioNoiseState = 0x1234567u + offset;
        state.echorec[i].controlNoiseState = 0x89ABCDEu + offset;
        state.tape[i].gainNoiseState = 0x2545F491u + offset;
        state.tape[i].wowNoiseState = 0x9E3779B9u + offset;
    }
}

// A moving test signal per channel: a sine whose frequency and level change now and then,
// plus noise; at times silent, at times loud enough for every clipper and shaper.
class SignalSource {
  public:
    void fill(Rng& ioRng, float* outSamples, int inFrames, int inChannel)
    {
        Voice& v = mVoices[inChannel];
        if (ioRng.chance(0.02f)) {
            v.increment = kTwoPi * ioRng.uniform(0.0005f, 0.2f);
            const int kind = ioRng.below(8);
            v.level = kind == 0 ? 0.0f : (kind == 1 ? ioRng.uniform(1.0f, 3.0f) : ioRng.uniform(0.01f, 0.9f));
            v.noise = kind == 0 ? 0.0f : ioRng.uniform(0.0f, 0.2f);
        }
        for (int k = 0; k < inFrames; ++k) {
            v.phase += v.increment;
            if (v.phase > kTwoPi)
                v.phase -= kTwoPi;
            outSamples[k] = v.level * static_cast<float>(std::sin(v.phase)) + v.noise * ioRng.uniform(-1.0f, 1.0f);
        }
    }

  private:
    struct Voice {
        double phase = 0.0;
        double increment = 0.05;
        float level = 0.5f;
        float noise = 0.05f;
    };
    Voice mVoices[kChannels];
};

// A level 0..1 that mostly rests (so ramps land), sometimes drifts, sometimes jumps.
void moveLevel(Rng& ioRng, float& ioLevel)
{
    if (ioRng.chance(0.08f)) {
        const int kind = ioRng.below(6);
        ioLevel = kind == 0 ? 0.0f : (kind == 1 ? 1.0f : ioRng.unit());
    } else if (ioRng.chance(0.3f)) {
        ioLevel = std::fmin(1.0f, std::fmax(0.0f, ioLevel + ioRng.uniform(-0.02f, 0.02f)));
    }
}

// Channel count (mostly stereo, some mono, rarely none) and frame count (often a full block).
struct BlockShape {
    int channels;
    int frames;
};

BlockShape nextShape(Rng& ioRng)
{
    const int channels = ioRng.chance(0.02f) ? 0 : (ioRng.chance(0.3f) ? 1 : 2);
    const int frames = ioRng.chance(0.5f) ? kFrames : ioRng.below(kFrames + 1);
    return {channels, frames};
}

// Buffers of one block and the pointer arrays the interface takes.
struct BlockBuffers {
    float input[kChannels][kFrames];
    float returned[kChannels][kFrames];
    float times[kChannels][kFrames];
    float output[kChannels][kFrames];
    double samples[kChannels][kFrames];
    double modulations[kChannels][kFrames];
    const float* inputPtr[kChannels] = {input[0], input[1]};
    const float* returnPtr[kChannels] = {returned[0], returned[1]};
    const float* timesPtr[kChannels] = {times[0], times[1]};
    float* outputPtr[kChannels] = {output[0], output[1]};
    float* inPlacePtr[kChannels] = {input[0], input[1]}; // outputs written over the inputs
    double* samplesPtr[kChannels] = {samples[0], samples[1]};
    double* modulationsPtr[kChannels] = {modulations[0], modulations[1]};

    // Known contents, so that nothing depends on what a previous block left.
    void clearOutputs()
    {
        std::memset(output, 0, sizeof(output));
        std::memset(samples, 0, sizeof(samples));
        std::memset(modulations, 0, sizeof(modulations));
    }
};

// The outputs of one call: every bit hashed, except that any NaN would count as one
// pattern (a NaN's payload and sign may follow the operand order, which is not what is
// locked), and counted when not finite (the schedule gives none).
struct OutputCheck {
    Fnv1a hash;
    long nonFinite = 0;

    template <typename T> void add(T* const* inChannels, int inChannelCount, int inFrames)
    {
        for (int c = 0; c < inChannelCount; ++c)
            for (int k = 0; k < inFrames; ++k) {
                const T x = inChannels[c][k];
                if (std::isnan(x)) {
                    const T canonical = std::numeric_limits<T>::quiet_NaN();
                    hash.add(&canonical, sizeof(T));
                } else {
                    hash.add(&x, sizeof(T));
                }
                nonFinite += std::isfinite(x) ? 0 : 1;
            }
    }
};

// ---------------------------------------------------------------------------------------
// Delay models

struct ModelCase {
    const char* name;
    ControlMethod control;
    AudioMethod audio;
    bool inPlace;        // the model reads every input before it writes an output
    bool runsAfterReset; // blocks may run between a reset and the next preparation
    uint64_t expected;   // recorded hash
};

void runModel(const ModelCase& inCase, OutputCheck& ioCheck)
{
    Rng rng(0x0DE1A7u);
    EnginePtr engine(createOndrelEngine());
    SignalSource inputs, returns;
    BlockBuffers b;
    float timeMs[kChannels] = {120.0f, 340.0f};
    float feedback[kChannels] = {0.5f, 0.7f};
    float drive[kChannels] = {0.3f, 0.6f};
    int colourState = 0;

    for (int rate : kRates) {
        int blocksUntilPreparation = 0; // blocks left before the next preparation; none pending below 0
        for (int block = 0; block < kBlocksPerRate; ++block) {
            if (rng.chance(0.004f)) {
                engine->reset();
                seedNoise(*engine);
                blocksUntilPreparation = inCase.runsAfterReset ? 1 + rng.below(20) : 0;
            }
            if (blocksUntilPreparation-- == 0 || rng.chance(0.002f)) {
                engine->setSampleRate(rate);
                seedNoise(*engine);
            }
            if (rng.chance(0.05f))
                colourState = rng.below(ondrel::kNumColorStates);
            const BlockShape shape = nextShape(rng);
            const bool resetSmoothing = rng.chance(0.03f);
            for (int c = 0; c < kChannels; ++c) {
                // Delay times glide from the last block's value to this block's, with jumps.
                const float from = timeMs[c];
                timeMs[c] = rng.chance(0.03f) ? rng.uniform(1.0f, 2000.0f)
                                              : std::fmax(0.5f, timeMs[c] + rng.uniform(-3.0f, 3.0f));
                for (int k = 0; k < shape.frames; ++k)
                    b.times[c][k] = from + (timeMs[c] - from) * static_cast<float>(k + 1) / shape.frames;
                inputs.fill(rng, b.input[c], shape.frames, c);
                returns.fill(rng, b.returned[c], shape.frames, c);
                moveLevel(rng, feedback[c]);
                moveLevel(rng, drive[c]);
            }
            const bool inPlace = inCase.inPlace && rng.chance(0.3f);
            float* const* out = inPlace ? b.inPlacePtr : b.outputPtr;

            b.clearOutputs();
            ((*engine).*inCase.control)(b.timesPtr, b.samplesPtr, b.modulationsPtr, nullptr, resetSmoothing,
                                        shape.channels, shape.frames, colourState);
            ((*engine).*inCase.audio)(b.inputPtr, b.returnPtr, feedback, drive, out, shape.channels, shape.frames,
                                      colourState);
            ioCheck.add(b.samplesPtr, shape.channels, shape.frames);
            ioCheck.add(b.modulationsPtr, shape.channels, shape.frames);
            ioCheck.add(out, shape.channels, shape.frames);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Auxiliary processors

// The settings of every processor, moved together by the schedule; each reads its own.
struct ProcessorSettings {
    bool enabled = true;
    int preset = 1;         // chorus
    float mix = 0.7f;       // wet amount, 0..1
    float semitones = 5.0f; // pitch shifter, -12..12
    float cents = 20.0f;    // detuner, -100..100
    float rate = 0.8f;      // flanger, Hz
    float depth = 0.5f;     // flanger, 0..1
    float feedback = 0.5f;  // flanger, 0..1
};

void moveSettings(Rng& ioRng, ProcessorSettings& ioSettings)
{
    // Long enough disabled stretches for the wet signal to fade out and the bypass to start.
    if (ioRng.chance(0.003f))
        ioSettings.enabled = !ioSettings.enabled;
    if (ioRng.chance(0.02f))
        ioSettings.preset = ioRng.below(ondrel::kNumChorusPresets);
    moveLevel(ioRng, ioSettings.mix);
    moveLevel(ioRng, ioSettings.depth);
    moveLevel(ioRng, ioSettings.feedback);
    if (ioRng.chance(0.05f))
        ioSettings.semitones = ioRng.chance(0.2f) ? 0.0f : ioRng.uniform(-12.0f, 12.0f);
    else
        ioSettings.semitones = std::fmin(12.0f, std::fmax(-12.0f, ioSettings.semitones + ioRng.uniform(-0.05f, 0.05f)));
    if (ioRng.chance(0.05f))
        ioSettings.cents = ioRng.chance(0.2f) ? 0.0f : ioRng.uniform(-100.0f, 100.0f);
    else
        ioSettings.cents += ioRng.uniform(-0.5f, 0.5f);
    if (ioRng.chance(0.05f))
        ioSettings.rate = ioRng.uniform(0.05f, 5.0f);
    else
        ioSettings.rate = std::fmax(0.05f, ioSettings.rate + ioRng.uniform(-0.01f, 0.01f));
}

using ProcessorCall = void (*)(IOndrelEngine&, const float* const*, float* const*, int, int, int64_t, int,
                               const ProcessorSettings&);

struct ProcessorCase {
    const char* name;
    ProcessorCall call;
    uint64_t expected; // recorded hash
};

void runProcessor(const ProcessorCase& inCase, OutputCheck& ioCheck)
{
    Rng rng(0xA0C5EEDu);
    EnginePtr engine(createOndrelEngine());
    SignalSource inputs;
    BlockBuffers b;
    ProcessorSettings settings;
    int instance = 0;
    int64_t position = 0;

    for (int rate : kRates) {
        int blocksUntilPreparation = 0; // blocks left before the next preparation; none pending below 0
        for (int block = 0; block < kBlocksPerRate; ++block) {
            if (rng.chance(0.004f)) {
                engine->reset();
                seedNoise(*engine);
                blocksUntilPreparation = 1 + rng.below(20);
            }
            if (blocksUntilPreparation-- == 0 || rng.chance(0.002f)) {
                engine->setSampleRate(rate);
                seedNoise(*engine);
            }
            if (rng.chance(0.01f))
                engine->invalidatePositions();
            if (rng.chance(0.03f))
                instance = rng.below(ondrel::kNumAuxInstances);
            // The host's timeline: mostly running on, sometimes jumping forward or back.
            if (rng.chance(0.01f))
                position = static_cast<int64_t>(rng.next() >> 34);
            else if (rng.chance(0.01f))
                position = position / 2;
            const BlockShape shape = nextShape(rng);
            moveSettings(rng, settings);
            for (int c = 0; c < kChannels; ++c)
                inputs.fill(rng, b.input[c], shape.frames, c);
            float* const* out = rng.chance(0.3f) ? b.inPlacePtr : b.outputPtr;

            b.clearOutputs();
            inCase.call(*engine, b.inputPtr, out, shape.channels, shape.frames, position, instance, settings);
            ioCheck.add(out, shape.channels, shape.frames);
            position += shape.frames;
        }
    }
}

// ---------------------------------------------------------------------------------------
// The recorded values

// The BBD is prepared right after each reset: a block run before the preparation divides
// by a zero envelope (the follower coefficients are 0 until then) and leaves a NaN in the
// compressor divisor of any channel the first block after the reset did not run, which
// neither reset nor preparation clears.
const ModelCase kModelCases[] = {
    {"Clean", &IOndrelEngine::processCleanControl, &IOndrelEngine::processCleanAudio, false, true,
     0xD6F52A7BB309B443ull},
    {"Digital", &IOndrelEngine::processDigitalControl, &IOndrelEngine::processDigitalAudio, true, true,
     0x65FE1FA9A9FF8CCAull},
    {"Echorec", &IOndrelEngine::processEchorecControl, &IOndrelEngine::processEchorecAudio, true, true,
     0x6EE211D4E1C20FABull},
    {"Bbd", &IOndrelEngine::processBbdControl, &IOndrelEngine::processBbdAudio, true, false, 0xB836D20B94E63CBAull},
    {"Lofi", &IOndrelEngine::processLofiControl, &IOndrelEngine::processLofiAudio, true, true, 0x99493F961ED6316Cull},
    {"Tape", &IOndrelEngine::processTapeControl, &IOndrelEngine::processTapeAudio, true, true, 0xC7E6D65BD75E8495ull},
};

const ProcessorCase kProcessorCases[] = {
    {"Chorus",
     [](IOndrelEngine& e, const float* const* in, float* const* out, int channels, int frames, int64_t position,
        int instance, const ProcessorSettings& s) {
         e.processChorus(in, out, channels, frames, position, instance, s.enabled, s.preset, s.mix);
     },
     0x195842AFCB52D81Aull},
    {"PitchShift",
     [](IOndrelEngine& e, const float* const* in, float* const* out, int channels, int frames, int64_t position,
        int instance, const ProcessorSettings& s) {
         e.processPitchShift(in, out, channels, frames, position, instance, s.enabled, s.semitones, s.mix);
     },
     0xDE550EFB1159851Eull},
    {"Detune",
     [](IOndrelEngine& e, const float* const* in, float* const* out, int channels, int frames, int64_t position,
        int instance, const ProcessorSettings& s) {
         e.processDetune(in, out, channels, frames, position, instance, s.enabled, s.cents, s.mix);
     },
     0x77678B6F58F869A6ull},
    {"Flanger",
     [](IOndrelEngine& e, const float* const* in, float* const* out, int channels, int frames, int64_t position,
        int instance, const ProcessorSettings& s) {
         e.processFlanger(in, out, channels, frames, position, instance, s.enabled, s.rate, s.depth, s.feedback, s.mix);
     },
     0x26C363F87F21B836ull},
};

void expectRecorded(const char* inName, const OutputCheck& inCheck, uint64_t inExpected)
{
    EXPECT_EQ(inCheck.nonFinite, 0) << inName << ": outputs that are not finite";
    if (!kRecordedPlatform)
        GTEST_SKIP() << "hashes hold for x86-64 and AArch64 with glibc only";
    char found[32];
    std::snprintf(found, sizeof(found), "0x%016llXull", static_cast<unsigned long long>(inCheck.hash.value()));
    EXPECT_EQ(inCheck.hash.value(), inExpected) << inName << ": output bits changed; hash now " << found;
}

void PrintTo(const ModelCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}
void PrintTo(const ProcessorCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class GoldenModelOutput : public ::testing::TestWithParam<ModelCase> {};

TEST_P(GoldenModelOutput, EveryBitAsRecorded)
{
    OutputCheck check;
    runModel(GetParam(), check);
    expectRecorded(GetParam().name, check, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Models, GoldenModelOutput, ::testing::ValuesIn(kModelCases),
                         [](const auto& info) { return std::string(info.param.name); });

class GoldenProcessorOutput : public ::testing::TestWithParam<ProcessorCase> {};

TEST_P(GoldenProcessorOutput, EveryBitAsRecorded)
{
    OutputCheck check;
    runProcessor(GetParam(), check);
    expectRecorded(GetParam().name, check, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Processors, GoldenProcessorOutput, ::testing::ValuesIn(kProcessorCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
