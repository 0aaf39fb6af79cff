// What one NaN or infinite sample does to each model and processor. The engine does not
// guard against such samples (a host that may produce them must filter them itself); these
// tests pin down what happens so that a change shows: whether the damage passes with the
// sample or stays in the record's memory, and what brings the record back.
#include "reliability/ReliabilitySupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

using namespace testing_support;

namespace {

constexpr int kRate = 48000;
constexpr int kPrimeBlocks = 100;   // before the bad sample
constexpr int kRecoverBlocks = 3000; // 2 s after it
constexpr int kBadFrame = 5;        // of the bad block, channel 0

enum class Bad { NaN, PlusInfinity, MinusInfinity };
const char* badName(Bad inBad)
{
    return inBad == Bad::NaN ? "NaN" : inBad == Bad::PlusInfinity ? "PlusInf" : "MinusInf";
}
float badValue(Bad inBad)
{
    return inBad == Bad::NaN           ? std::numeric_limits<float>::quiet_NaN()
           : inBad == Bad::PlusInfinity ? std::numeric_limits<float>::infinity()
                                        : -std::numeric_limits<float>::infinity();
}

// Where the bad sample enters.
enum class Port { Input, Return, DelayTime };

// What the output does after the bad block, while clean signals follow.
struct Outcome {
    int nonFiniteFrames = 0;        // channel 0, after the bad block
    bool finiteAtEnd = true;        // channel 0's last block, 2 s later
    bool otherChannelFinite = true; // channel 1 throughout
    bool resetRecovers = false;     // finite after reset() alone
    bool rateRecovers = false;      // finite after setSampleRate()
};

// A clean stereo block: a sine on the input and the return, constant times and levels.
struct Signals {
    float in[2][32], ret[2][32], times[2][32];
    void fill(int inBlock)
    {
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 32; ++k) {
                const float t = static_cast<float>(inBlock * 32 + k);
                in[c][k] = 0.5f * std::sin(0.031f * t + static_cast<float>(c));
                ret[c][k] = 0.3f * std::sin(0.017f * t);
                times[c][k] = 120.0f;
            }
    }
};

// Runs one subject (a model's control or audio side, or a processor) block by block.
class Subject {
public:
    virtual ~Subject() = default;
    // One block; returns the block's output per channel in out (32 frames).
    virtual void block(IOndrelEngine& e, Signals& s, double out[2][32]) = 0;
};

class ModelAudio : public Subject {
public:
    explicit ModelAudio(const ModelMethods& inModel) : mModel(inModel) {}
    void block(IOndrelEngine& e, Signals& s, double out[2][32]) override
    {
        const float* in[2] = {s.in[0], s.in[1]};
        const float* ret[2] = {s.ret[0], s.ret[1]};
        float y[2][32];
        float* yPtr[2] = {y[0], y[1]};
        const float feedback[2] = {0.5f, 0.5f}, drive[2] = {0.5f, 0.5f};
        (e.*mModel.audio)(in, ret, feedback, drive, yPtr, 2, 32, 0);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 32; ++k)
                out[c][k] = y[c][k];
    }

private:
    ModelMethods mModel;
};

// The control side's delay position plus modulation: what the host reads at.
class ModelControl : public Subject {
public:
    explicit ModelControl(const ModelMethods& inModel) : mModel(inModel) {}
    void block(IOndrelEngine& e, Signals& s, double out[2][32]) override
    {
        const float* times[2] = {s.times[0], s.times[1]};
        double positions[2][32], modulations[2][32];
        double* p[2] = {positions[0], positions[1]};
        double* m[2] = {modulations[0], modulations[1]};
        (e.*mModel.control)(times, p, m, nullptr, false, 2, 32, 0);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 32; ++k)
                out[c][k] = positions[c][k] + modulations[c][k];
    }

private:
    ModelMethods mModel;
};

class ProcessorRun : public Subject {
public:
    explicit ProcessorRun(Processor inProcessor) : mProcessor(inProcessor) {}
    void block(IOndrelEngine& e, Signals& s, double out[2][32]) override
    {
        const float* in[2] = {s.in[0], s.in[1]};
        float y[2][32];
        float* yPtr[2] = {y[0], y[1]};
        ProcessorParams params;
        params.mix = 0.7f;
        callProcessor(e, mProcessor, in, yPtr, 2, 32, mPosition, 0, params);
        mPosition += 32;
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 32; ++k)
                out[c][k] = y[c][k];
    }

private:
    Processor mProcessor;
    int64_t mPosition = 0;
};

bool blockFinite(const double out[32])
{
    for (int k = 0; k < 32; ++k)
        if (!std::isfinite(out[k]))
            return false;
    return true;
}

// A few blocks of clean signal: is channel 0 finite again?
bool finiteAgain(IOndrelEngine& e, Subject& ioSubject, Signals& s)
{
    double out[2][32];
    bool finite = true;
    for (int b = 0; b < 8; ++b) {
        s.fill(b);
        ioSubject.block(e, s, out);
        finite = blockFinite(out[0]) && blockFinite(out[1]);
    }
    return finite; // the last block: the first ones may still carry a hold or a ramp
}

Outcome observe(Subject& ioSubject, Port inPort, Bad inBad)
{
    EngineHarness h(kRate);
    fixNoiseSeeds(h.state());
    IOndrelEngine& e = h.engine();
    Signals s;
    double out[2][32];
    for (int b = 0; b < kPrimeBlocks; ++b) {
        s.fill(b);
        ioSubject.block(e, s, out);
    }

    s.fill(kPrimeBlocks);
    (inPort == Port::Input ? s.in : inPort == Port::Return ? s.ret : s.times)[0][kBadFrame] = badValue(inBad);
    ioSubject.block(e, s, out);

    Outcome o;
    o.otherChannelFinite = blockFinite(out[1]);
    for (int b = kPrimeBlocks + 1; b <= kPrimeBlocks + kRecoverBlocks; ++b) {
        s.fill(b);
        ioSubject.block(e, s, out);
        for (int k = 0; k < 32; ++k)
            o.nonFiniteFrames += !std::isfinite(out[0][k]);
        o.otherChannelFinite = o.otherChannelFinite && blockFinite(out[1]);
    }
    o.finiteAtEnd = blockFinite(out[0]);

    e.reset();
    o.resetRecovers = finiteAgain(e, ioSubject, s);
    e.setSampleRate(kRate);
    o.rateRecovers = finiteAgain(e, ioSubject, s);
    return o;
}

// What a bad sample does, by where it enters.
enum class Effect {
    Forgotten,        // only the block that carries it is affected
    PassesThrough,    // it travels through a delay ring once and is gone (a few frames)
    StaysUntilReset,  // recursive state keeps it until reset() (or setSampleRate())
    StaysUntilRate,   // it outlives reset(): only setSampleRate() clears it
};

struct BadCase {
    const char* name;
    int model;     // index into kEveryModel, or -1 for a processor
    int processor; // index into kEveryProcessor, or -1
    Port port;
    Effect effect;
};

// Delay times: the smoothers keep a NaN or infinite time until they restart, which
// inResetSmoothing, reset() and setSampleRate() all do, except that Lofi's moving average
// lives in rings that only setSampleRate() clears (a restart refills the window).
const BadCase kCases[] = {
    {"CleanInput", 0, -1, Port::Input, Effect::Forgotten},
    {"CleanReturn", 0, -1, Port::Return, Effect::Forgotten},
    {"CleanDelayTime", 0, -1, Port::DelayTime, Effect::StaysUntilReset},
    {"DigitalInput", 1, -1, Port::Input, Effect::Forgotten},
    {"DigitalReturn", 1, -1, Port::Return, Effect::Forgotten},
    {"DigitalDelayTime", 1, -1, Port::DelayTime, Effect::StaysUntilReset},
    {"EchorecInput", 2, -1, Port::Input, Effect::StaysUntilReset},
    {"EchorecReturn", 2, -1, Port::Return, Effect::StaysUntilReset},
    {"EchorecDelayTime", 2, -1, Port::DelayTime, Effect::StaysUntilReset},
    {"BbdInput", 3, -1, Port::Input, Effect::StaysUntilReset},
    {"BbdReturn", 3, -1, Port::Return, Effect::StaysUntilReset},
    {"BbdDelayTime", 3, -1, Port::DelayTime, Effect::StaysUntilReset},
    {"LofiInput", 4, -1, Port::Input, Effect::Forgotten},
    {"LofiReturn", 4, -1, Port::Return, Effect::Forgotten},
    {"LofiDelayTime", 4, -1, Port::DelayTime, Effect::StaysUntilRate},
    {"TapeInput", 5, -1, Port::Input, Effect::StaysUntilReset},
    {"TapeReturn", 5, -1, Port::Return, Effect::StaysUntilReset},
    {"TapeDelayTime", 5, -1, Port::DelayTime, Effect::StaysUntilReset},
    {"Chorus", -1, 0, Port::Input, Effect::StaysUntilReset},
    {"PitchShift", -1, 1, Port::Input, Effect::PassesThrough},
    {"Detune", -1, 2, Port::Input, Effect::PassesThrough},
    {"Flanger", -1, 3, Port::Input, Effect::StaysUntilReset},
};

class BadSample : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadSample, HasItsDocumentedEffect)
{
    const BadCase& c = GetParam();
    for (Bad bad : {Bad::NaN, Bad::PlusInfinity, Bad::MinusInfinity}) {
        SCOPED_TRACE(badName(bad));
        std::unique_ptr<Subject> subject;
        if (c.processor >= 0)
            subject = std::make_unique<ProcessorRun>(kEveryProcessor[c.processor]);
        else if (c.port == Port::DelayTime)
            subject = std::make_unique<ModelControl>(kEveryModel[c.model]);
        else
            subject = std::make_unique<ModelAudio>(kEveryModel[c.model]);
        const Outcome o = observe(*subject, c.port, bad);

        // Whatever the effect: the other channel never sees it, and a new preparation
        // always clears it.
        EXPECT_TRUE(o.otherChannelFinite);
        EXPECT_TRUE(o.rateRecovers);
        switch (c.effect) {
        case Effect::Forgotten:
            EXPECT_EQ(o.nonFiniteFrames, 0);
            break;
        case Effect::PassesThrough:
            EXPECT_GT(o.nonFiniteFrames, 0);
            EXPECT_LE(o.nonFiniteFrames, 32) << "frames";
            EXPECT_TRUE(o.finiteAtEnd);
            break;
        case Effect::StaysUntilReset:
            EXPECT_FALSE(o.finiteAtEnd);
            EXPECT_TRUE(o.resetRecovers);
            break;
        case Effect::StaysUntilRate:
            EXPECT_FALSE(o.finiteAtEnd);
            EXPECT_FALSE(o.resetRecovers);
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryModelAndProcessor, BadSample, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BadCase>& inInfo) { return inInfo.param.name; });

// A delay-time smoother holding a bad time restarts at the next block's target when the
// host asks for it: the control side needs no reset of the whole engine.
TEST(BadDelayTime, RestartingTheSmoothingClearsIt)
{
    for (const ModelMethods& m : kEveryModel) {
        SCOPED_TRACE(m.name);
        EngineHarness h(kRate);
        h.control(m.control, constant(2, 32, 100.0f));
        h.control(m.control, Channels{std::vector<float>(32, std::numeric_limits<float>::quiet_NaN()),
                                      std::vector<float>(32, 100.0f)});
        EXPECT_TRUE(std::isnan(h.control(m.control, constant(2, 32, 100.0f)).samples[0][31]));
        const ControlResult restarted = h.control(m.control, constant(2, 32, 100.0f), true);
        EXPECT_DOUBLE_EQ(restarted.samples[0][31], 100.0 * static_cast<double>(0.001f * kRate));
    }
}

} // namespace
