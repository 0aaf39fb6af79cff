// What one NaN or infinite sample does to each model and processor. The engine does not
// guard against such samples (a host that may produce them must filter them itself); these
// tests pin down what happens so that a change shows: whether the damage passes with the
// sample or stays in the record's memory, and what brings the record back.
#include "reliability/ReliabilitySupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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
    bool silentAtEnd = false;       // channel 0's last block all zero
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
    o.silentAtEnd = true;
    for (int k = 0; k < 32; ++k)
        o.silentAtEnd = o.silentAtEnd && out[0][k] == 0.0;

    e.reset();
    o.resetRecovers = finiteAgain(e, ioSubject, s);
    e.setSampleRate(kRate);
    o.rateRecovers = finiteAgain(e, ioSubject, s);
    return o;
}

TEST(BadAudioSurvey, Print)
{
    auto show = [](const std::string& inName, Subject& ioSubject, Port inPort) {
        for (Bad bad : {Bad::NaN, Bad::PlusInfinity, Bad::MinusInfinity}) {
            const Outcome o = observe(ioSubject, inPort, bad);
            std::printf("%-22s %-8s nonfinite %6d  finiteAtEnd %d  silentAtEnd %d  otherCh %d  reset %d  rate %d\n",
                        inName.c_str(), badName(bad), o.nonFiniteFrames, o.finiteAtEnd, o.silentAtEnd,
                        o.otherChannelFinite, o.resetRecovers, o.rateRecovers);
        }
    };
    for (const ModelMethods& m : kEveryModel) {
        ModelAudio audio(m);
        ModelControl control(m);
        show(std::string(m.name) + " input", audio, Port::Input);
        show(std::string(m.name) + " return", audio, Port::Return);
        show(std::string(m.name) + " delay time", control, Port::DelayTime);
    }
    for (Processor p : kEveryProcessor) {
        ProcessorRun run(p);
        show(std::string(processorName(p)) + " input", run, Port::Input);
    }
}

} // namespace
