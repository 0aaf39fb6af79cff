// One minute of audio (computed, not waited for) through every model in every colour state,
// in a host's feedback loop, and through both instances of every processor, at 44100 and
// 192000 Hz, with every parameter wandering at random within the range a host may pass:
// every output must stay finite, and bounded (feedback is at most 1), and the records'
// ring indices must stay inside their rings. ONDREL_SOAK_SECONDS shortens or lengthens the run
// (the sanitizer build runs a few seconds).
#include "reliability/ReliabilitySupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

using namespace testing_support;

namespace {

double soakSeconds()
{
    const char* text = std::getenv("ONDREL_SOAK_SECONDS");
    return text ? std::atof(text) : 60.0;
}

// Full-scale inputs with feedback up to 1 peak at about 3.6 (Echorec; Lofi's make-up gain
// gives 3.16): a loop that runs away passes this within a second. Linear amplitude
// (+20 dB over full scale).
constexpr float kOutputBound = 10.0f;
// The delay modulation must stay within the room hosts keep beyond the longest delay
// (50 ms in the reference host; Tape's wow, the widest, peaks near 0.4 ms).
constexpr double kModulationBoundSeconds = 0.05;

std::string at(int inSampleRate, int64_t inFrame)
{
    std::ostringstream text;
    text << " at " << static_cast<double>(inFrame) / inSampleRate << " s";
    return text.str();
}

// The host's input: segments of silence, noise, a sine, a square or sparse clicks, each
// of a random level up to full scale and a random length of 10 ms to 2 s.
class Input {
public:
    Input(uint32_t inSeed, int inSampleRate) : mRandom(inSeed), mSampleRate(inSampleRate) {}

    void fill(float* const* out, int inNumChannels, int inNumFrames)
    {
        for (int k = 0; k < inNumFrames; ++k) {
            if (mLeft-- <= 0)
                nextSegment();
            const double t = static_cast<double>(mFrame++) / mSampleRate;
            for (int c = 0; c < inNumChannels; ++c) {
                float x = 0.0f;
                switch (mKind) {
                case 0:
                    break;
                case 1:
                    x = mUniform(mRandom);
                    break;
                case 2:
                    x = static_cast<float>(std::sin(6.283185307179586 * mFrequency * t + c));
                    break;
                case 3:
                    x = std::sin(6.283185307179586 * mFrequency * t) >= 0.0 ? 1.0f : -1.0f;
                    break;
                default:
                    x = mUniform(mRandom) > 0.999f ? 1.0f : 0.0f;
                    break;
                }
                out[c][k] = mLevel * x;
            }
        }
    }

private:
    void nextSegment()
    {
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        mKind = static_cast<int>(unit(mRandom) * 5.0);
        mLevel = static_cast<float>(unit(mRandom) < 0.3 ? 1.0 : unit(mRandom));
        mFrequency = 20.0 * std::pow(1000.0, unit(mRandom)); // 20 Hz .. 20 kHz
        mLeft = static_cast<int64_t>((0.01 + 1.99 * unit(mRandom)) * mSampleRate);
    }

    std::mt19937 mRandom;
    std::uniform_real_distribution<float> mUniform{-1.0f, 1.0f};
    int mSampleRate;
    int64_t mFrame = 0;
    int64_t mLeft = 0;
    int mKind = 0;
    float mLevel = 0.0f;
    double mFrequency = 440.0;
};

// A parameter that now and then picks a new target in [low, high] and either jumps there
// or glides there over the next segment.
class Wander {
public:
    Wander(float inLow, float inHigh, bool inLogarithmic = false)
        : mLow(inLow), mHigh(inHigh), mLogarithmic(inLogarithmic), mValue(inLow), mTarget(inLow)
    {
    }

    float next(std::mt19937& ioRandom, int inNumFrames)
    {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        if (mLeft <= 0) {
            const float u = unit(ioRandom);
            // A third of the targets at the ends of the range, where the corners are.
            const float v = u < 0.15f ? 0.0f : u > 0.85f ? 1.0f : unit(ioRandom);
            mTarget = mLogarithmic ? mLow * std::pow(mHigh / mLow, v) : mLow + (mHigh - mLow) * v;
            mLeft = 1 + static_cast<int>(unit(ioRandom) * 2000.0f); // blocks
            mStep = unit(ioRandom) < 0.5f ? 1.0f : 1.0f / static_cast<float>(mLeft);
        }
        --mLeft;
        mValue += (mTarget - mValue) * std::min(1.0f, mStep * static_cast<float>(inNumFrames > 0));
        mValue = std::clamp(mValue, mLow, mHigh);
        return mValue;
    }

private:
    float mLow, mHigh;
    bool mLogarithmic;
    float mValue, mTarget;
    int mLeft = 0;
    float mStep = 1.0f;
};

// Block sizes as hosts make them: mostly full blocks, some of any size, a few empty.
int blockSize(std::mt19937& ioRandom)
{
    const int r = static_cast<int>(ioRandom() % 100);
    return r < 60 ? 32 : r < 98 ? static_cast<int>(ioRandom() % 32) + 1 : 0;
}

struct Peak {
    float output = 0.0f;      // largest |output|
    double modulation = 0.0;  // largest |delay modulation|, samples
};

struct SoakCase {
    int index; // model 0..5, or processor 0..3
    int sampleRate;
};

std::string caseName(const std::string& inWhat, int inSampleRate) { return inWhat + "_" + std::to_string(inSampleRate); }

::testing::AssertionResult ringIndicesInRange(const ondrel::EngineState& inState)
{
    auto shifterOk = [](const ondrel::ShifterTaps& t, int inRingLength) {
        return t.writeIndex >= 0 && t.writeIndex < inRingLength && t.span >= 0.0f &&
               t.span <= ondrel::shifterMaxSpan(inRingLength) && t.phase >= 0.0f && t.phase <= 1.0f;
    };
    for (const auto& record : inState.lofi)
        for (const auto& averager : record.delayAveragers)
            if (averager.readIndex < 0 || averager.readIndex >= ondrel::kMovingAverageRingLength ||
                averager.writeIndex < 0 || averager.writeIndex >= ondrel::kMovingAverageRingLength)
                return ::testing::AssertionFailure() << "Lofi averager index out of its ring";
    for (const auto& record : inState.pitchShift)
        for (const auto& shifter : record.shifters)
            if (!shifterOk(shifter.taps, ondrel::kPitchShiftRingLength))
                return ::testing::AssertionFailure() << "pitch shifter taps out of range";
    for (const auto& record : inState.detune) {
        if (record.preDelayIndex < 0 || record.preDelayIndex >= ondrel::kPreDelayRingLength)
            return ::testing::AssertionFailure() << "detune pre-delay index out of its ring";
        for (const auto& voice : record.voices)
            if (!shifterOk(voice.taps, ondrel::kDetuneRingLength))
                return ::testing::AssertionFailure() << "detune voice taps out of range";
    }
    return ::testing::AssertionSuccess();
}

class ModelSoak : public ::testing::TestWithParam<SoakCase> {};

TEST_P(ModelSoak, StaysFiniteAndBoundedInTheFeedbackLoop)
{
    const ModelMethods& model = kEveryModel[GetParam().index];
    const int fs = GetParam().sampleRate;
    const int64_t total = static_cast<int64_t>(soakSeconds() * fs);
    EngineHarness h(fs);
    Peak peak;

    for (int colour = 0; colour < ondrel::kNumColorStates; ++colour) {
        SCOPED_TRACE(std::string(model.name) + " colour state " + std::to_string(colour));
        std::mt19937 random(1000u * static_cast<uint32_t>(GetParam().index) + static_cast<uint32_t>(colour) +
                            static_cast<uint32_t>(fs));
        const int channels = colour == 1 ? 1 : 2; // colour state 1 runs mono
        ModelLoop loop(h.engine(), model, fs, channels, colour, kMaxDelayMs);
        Input input(random(), fs);
        Wander times[2] = {{kMinDelayMs, kMaxDelayMs, true}, {kMinDelayMs, kMaxDelayMs, true}};
        Wander feedbacks[2] = {{0.0f, 1.0f}, {0.0f, 1.0f}};
        Wander drives[2] = {{0.0f, 1.0f}, {0.0f, 1.0f}};
        const double maxPosition = kMaxDelayMs * 0.001 * fs * (1.0 + 1e-6);

        float in[2][32], out[2][32];
        float* inPtr[2] = {in[0], in[1]};
        float* outPtr[2] = {out[0], out[1]};
        for (int64_t done = 0; done < total;) {
            const int n = static_cast<int>(std::min<int64_t>(blockSize(random), total - done));
            float time[2], feedback[2], drive[2];
            for (int c = 0; c < 2; ++c) {
                time[c] = times[c].next(random, n);
                feedback[c] = feedbacks[c].next(random, n);
                drive[c] = drives[c].next(random, n);
            }
            input.fill(inPtr, channels, n);
            loop.block(inPtr, outPtr, n, time, feedback, drive, random() % 5000 == 0);
            for (int c = 0; c < channels; ++c)
                for (int k = 0; k < n; ++k) {
                    const float y = out[c][k];
                    const double position = loop.positions(c)[k];
                    const double modulation = loop.modulations(c)[k];
                    if (!(std::fabs(y) <= kOutputBound) || !(position >= 0.0 && position <= maxPosition) ||
                        !(std::fabs(modulation) <= kModulationBoundSeconds * fs))
                        FAIL() << "channel " << c << at(fs, done + k) << ": output " << y << ", delay position "
                               << position << ", modulation " << modulation;
                    peak.output = std::max(peak.output, std::fabs(y));
                    peak.modulation = std::max(peak.modulation, std::fabs(modulation));
                }
            done += n;
        }
        ASSERT_TRUE(ringIndicesInRange(h.state()));
    }
    RecordProperty("peak_output", std::to_string(peak.output));
    RecordProperty("peak_modulation_samples", std::to_string(peak.modulation));
    std::printf("%s at %d Hz: peak |output| %.3f, peak |modulation| %.2f samples\n", model.name, fs, peak.output,
                peak.modulation);
}

class ProcessorSoak : public ::testing::TestWithParam<SoakCase> {};

TEST_P(ProcessorSoak, StaysFiniteAndBounded)
{
    const Processor processor = kEveryProcessor[GetParam().index];
    const int fs = GetParam().sampleRate;
    const int64_t total = static_cast<int64_t>(soakSeconds() * fs);
    EngineHarness h(fs);
    float peak = 0.0f;

    for (int instance = 0; instance < ondrel::kNumAuxInstances; ++instance) {
        SCOPED_TRACE(std::string(processorName(processor)) + " instance " + std::to_string(instance));
        std::mt19937 random(77u * static_cast<uint32_t>(GetParam().index) + static_cast<uint32_t>(instance) +
                            static_cast<uint32_t>(fs));
        const int channels = instance == 1 ? 1 : 2;
        Input input(random(), fs);
        Wander semitones(kMinSemitones, kMaxSemitones), cents(-kMaxCents, kMaxCents),
            rate(kMinFlangerRate, kMaxFlangerRate, true), depth(0.0f, 1.0f), feedback(0.0f, 1.0f), mix(0.0f, 1.0f);
        ProcessorParams params;
        int64_t position = 0;

        float in[2][32], out[2][32];
        float* inPtr[2] = {in[0], in[1]};
        float* outPtr[2] = {out[0], out[1]};
        for (int64_t done = 0; done < total;) {
            const int n = static_cast<int>(std::min<int64_t>(blockSize(random), total - done));
            params.semitones = semitones.next(random, n);
            params.cents = cents.next(random, n);
            params.rate = rate.next(random, n);
            params.depth = std::min(depth.next(random, n), std::max(0.0f, maxFlangerDepth(params.rate, fs)));
            params.feedback = feedback.next(random, n);
            params.mix = mix.next(random, n);
            if (random() % 3000 == 0)
                params.enabled = !params.enabled;
            if (random() % 3000 == 0)
                params.preset = static_cast<int>(random() % 6);
            // The timeline now and then jumps, as when a host loops or seeks.
            if (random() % 5000 == 0)
                position = static_cast<int64_t>(random() % 100000000u);
            input.fill(inPtr, channels, n);
            callProcessor(h.engine(), processor, inPtr, outPtr, channels, n, position, instance, params);
            for (int c = 0; c < channels; ++c)
                for (int k = 0; k < n; ++k) {
                    if (!(std::fabs(out[c][k]) <= kOutputBound))
                        FAIL() << "channel " << c << at(fs, done + k) << ": output " << out[c][k];
                    peak = std::max(peak, std::fabs(out[c][k]));
                }
            position += n;
            done += n;
        }
        ASSERT_TRUE(ringIndicesInRange(h.state()));
    }
    RecordProperty("peak_output", std::to_string(peak));
    std::printf("%s at %d Hz: peak |output| %.3f\n", processorName(processor), fs, peak);
}

std::vector<SoakCase> cases(int inCount)
{
    std::vector<SoakCase> all;
    for (int i = 0; i < inCount; ++i)
        for (int fs : {44100, 192000})
            all.push_back({i, fs});
    return all;
}

INSTANTIATE_TEST_SUITE_P(EveryModel, ModelSoak, ::testing::ValuesIn(cases(kNumModels)),
                         [](const ::testing::TestParamInfo<SoakCase>& inInfo) {
                             return caseName(kEveryModel[inInfo.param.index].name, inInfo.param.sampleRate);
                         });

INSTANTIATE_TEST_SUITE_P(EveryProcessor, ProcessorSoak, ::testing::ValuesIn(cases(kNumProcessors)),
                         [](const ::testing::TestParamInfo<SoakCase>& inInfo) {
                             return caseName(processorName(kEveryProcessor[inInfo.param.index]),
                                             inInfo.param.sampleRate);
                         });

} // namespace
