#include "dsp/DelayTimeSmoother.h"

#include "dsp/BlockLimits.h"
#include "dsp/ChannelPair.h"
#include "dsp/FourLanes.h"
#include "dsp/VectorOps.h"
#include "dsp/WhiteNoise.h"

#include <cmath>

namespace ondrel {

double onePoleCoefficient(float inSampleRate, double inTimeConstantSeconds)
{
    return 1.0 - std::exp(-1.0 / (static_cast<double>(inSampleRate) * inTimeConstantSeconds));
}

double samplesPerMillisecond(float inSampleRate)
{
    return static_cast<double>(0.001f * inSampleRate);
}

void reset(DelayTimeSmoother& smoother)
{
    // Field by field: a whole-struct assignment may write the padding, and the state block
    // keeps its padding zero so that records can be compared byte for byte.
    smoother.state = 0.0;
    smoother.snap = true;
}

void processDelayTimeSmoother(const float* inTargets, double* outSamples, int inNumFrames, DelayTimeSmoother& smoother,
                              double inSamplesPerMs, double inCoefficient, bool inResetFlag)
{
    double x[kMaxBlockFrames];
    double state = smoother.state;
    bool startAtFirst = inResetFlag || smoother.snap;
    // Host blocks never exceed the scratch; a longer call runs as consecutive pieces of
    // it, which gives the same result as one pass because only the first piece may snap.
    for (int done = 0; done < inNumFrames; done += kMaxBlockFrames) {
        const int n = inNumFrames - done < kMaxBlockFrames ? inNumFrames - done : kMaxBlockFrames;
        dsp::vec::widen(inTargets + done, x, n);
        dsp::vec::scalarMultiply(x, inSamplesPerMs, x, n);
        if (startAtFirst) {
            state = x[0];
            smoother.snap = false;
            startAtFirst = false;
        }
        double* out = outSamples + done;
        for (int k = 0; k < n; ++k) {
            state = stepDelayTimeSmoother(state, x[k], inCoefficient);
            out[k] = state;
        }
    }
    smoother.state = state;
}

void processDelayTimeSmoothers(const float* const* inTargets, double* const* outSamples, int inNumFrames,
                               int inNumChannels, DelayTimeSmoother* ioSmoothers, double inSamplesPerMs,
                               double inCoefficient, bool inResetFlag, double* const* outZeroModulations)
{
    if (inNumChannels != 2 || inNumFrames > kMaxBlockFrames) {
        for (int ch = 0; ch < inNumChannels && ch < 2; ++ch) {
            processDelayTimeSmoother(inTargets[ch], outSamples[ch], inNumFrames, ioSmoothers[ch], inSamplesPerMs,
                                     inCoefficient, inResetFlag);
            if (outZeroModulations != nullptr)
                for (int k = 0; k < inNumFrames; ++k)
                    outZeroModulations[ch][k] = 0.0;
        }
        return;
    }
    if (inNumFrames <= 0)
        return;
    // Both channels as one pair of double lanes, the targets converted inside the loop, so
    // that the recurrences start at once, with no scratch pass before them, in few
    // instructions; the first targets are converted once more, with the same operations,
    // for a snap.
    const float* const targets[2] = {inTargets[0], inTargets[1]};
    const dsp::DoublePair spm = dsp::splatDouble(inSamplesPerMs);
    const dsp::DoublePair c = dsp::splatDouble(inCoefficient);
    const dsp::DoublePair first = dsp::widen(dsp::loadPair(targets, 0)) * spm;
    dsp::DoublePair state = dsp::makeDoublePair(startDelayTimeSmoother(ioSmoothers[0], dsp::channel0(first), inResetFlag),
                                                startDelayTimeSmoother(ioSmoothers[1], dsp::channel1(first), inResetFlag));
    double* out0 = outSamples[0];
    double* out1 = outSamples[1];
    double* const zero0 = outZeroModulations != nullptr ? outZeroModulations[0] : nullptr;
    double* const zero1 = outZeroModulations != nullptr ? outZeroModulations[1] : nullptr;
    // Four frames per step: one load per channel, the targets moved into frame pairs and
    // converted off the recurrence's path; stepDelayTimeSmoother per lane and frame.
    int k = 0;
    for (; k + 4 <= inNumFrames; k += 4) {
        const dsp::FourFloats a = dsp::loadFourUnaligned(targets[0] + k);
        const dsp::FourFloats b = dsp::loadFourUnaligned(targets[1] + k);
        const dsp::FourFloats early = dsp::interleaveLower(a, b);                                   // frames k, k + 1
        const dsp::FourFloats late = dsp::interleaveLower(dsp::upperHalves(a, a), dsp::upperHalves(b, b)); // k + 2, k + 3
        const dsp::DoublePair x0 = dsp::widen(dsp::lowPair(early)) * spm;
        const dsp::DoublePair x1 = dsp::widen(dsp::highPair(early)) * spm;
        const dsp::DoublePair x2 = dsp::widen(dsp::lowPair(late)) * spm;
        const dsp::DoublePair x3 = dsp::widen(dsp::highPair(late)) * spm;
        state = state + (x0 - state) * c;
        out0[k] = dsp::channel0(state);
        out1[k] = dsp::channel1(state);
        state = state + (x1 - state) * c;
        out0[k + 1] = dsp::channel0(state);
        out1[k + 1] = dsp::channel1(state);
        state = state + (x2 - state) * c;
        out0[k + 2] = dsp::channel0(state);
        out1[k + 2] = dsp::channel1(state);
        state = state + (x3 - state) * c;
        out0[k + 3] = dsp::channel0(state);
        out1[k + 3] = dsp::channel1(state);
        if (zero0 != nullptr)
            for (int j = 0; j < 4; ++j) {
                zero0[k + j] = 0.0;
                zero1[k + j] = 0.0;
            }
    }
    for (; k < inNumFrames; ++k) {
        state = state + (dsp::widen(dsp::loadPair(targets, k)) * spm - state) * c;
        out0[k] = dsp::channel0(state);
        out1[k] = dsp::channel1(state);
        if (zero0 != nullptr) {
            zero0[k] = 0.0;
            zero1[k] = 0.0;
        }
    }
    ioSmoothers[0].state = dsp::channel0(state);
    ioSmoothers[1].state = dsp::channel1(state);
}

void processDelayTimesWithWow(const float* const* inTargets, double* const* outSamples, double* const* outModulations,
                              int inNumFrames, int inNumChannels, DelayTimeSmoother* ioSmoothers,
                              double inSamplesPerMs, double inCoefficient, bool inResetFlag,
                              dsp::BiquadFilterDouble& ioWowFilter, uint64_t& ioNoiseState)
{
    const int channels = inNumChannels < 2 ? inNumChannels : 2;
    if (channels < 1 || inNumFrames <= 0)
        return;
    if (inNumFrames > kMaxBlockFrames) {
        processDelayTimeSmoothers(inTargets, outSamples, inNumFrames, channels, ioSmoothers, inSamplesPerMs,
                                  inCoefficient, inResetFlag);
        for (int k = 0; k < inNumFrames; ++k) {
            const double wow = dsp::stepBiquad(ioWowFilter, dsp::nextWhiteNoise(ioNoiseState));
            for (int ch = 0; ch < channels; ++ch)
                outModulations[ch][k] = wow;
        }
        return;
    }
    // The targets converted inside the loop, as processDelayTimeSmoothers does; two
    // channels as one pair of double lanes.
    const double spm = inSamplesPerMs;
    const float* t0 = inTargets[0];
    double state[2];
    for (int ch = 0; ch < channels; ++ch)
        state[ch] = startDelayTimeSmoother(ioSmoothers[ch], static_cast<double>(inTargets[ch][0]) * spm, inResetFlag);
    dsp::BiquadFilterDouble wowFilter = ioWowFilter;
    uint64_t noise = ioNoiseState;
    if (channels == 2) {
        const float* const targets[2] = {inTargets[0], inTargets[1]};
        const dsp::DoublePair spms = dsp::splatDouble(spm);
        const dsp::DoublePair c = dsp::splatDouble(inCoefficient);
        dsp::DoublePair states = dsp::makeDoublePair(state[0], state[1]);
        for (int k = 0; k < inNumFrames; ++k) {
            // stepDelayTimeSmoother per lane
            states = states + (dsp::widen(dsp::loadPair(targets, k)) * spms - states) * c;
            const double wow = dsp::stepBiquad(wowFilter, dsp::nextWhiteNoise(noise));
            outSamples[0][k] = dsp::channel0(states);
            outSamples[1][k] = dsp::channel1(states);
            outModulations[0][k] = wow;
            outModulations[1][k] = wow;
        }
        state[0] = dsp::channel0(states);
        state[1] = dsp::channel1(states);
    } else {
        for (int k = 0; k < inNumFrames; ++k) {
            state[0] = stepDelayTimeSmoother(state[0], static_cast<double>(t0[k]) * spm, inCoefficient);
            outSamples[0][k] = state[0];
            outModulations[0][k] = dsp::stepBiquad(wowFilter, dsp::nextWhiteNoise(noise));
        }
    }
    for (int ch = 0; ch < channels; ++ch)
        ioSmoothers[ch].state = state[ch];
    ioWowFilter = wowFilter;
    ioNoiseState = noise;
}

} // namespace ondrel
