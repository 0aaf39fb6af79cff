#include "models/tape/Tape.h"

#include "core/MonotonicClock.h"
#include "dsp/GainConversions.h"
#include "dsp/WhiteNoise.h"
#include "dsp/design/DesignInto.h"
#include "dsp/design/FirstOrderDesigners.h"
#include "dsp/design/SecondOrderDesigners.h"

#include <cmath>

namespace ondrel {

namespace {
constexpr float kMinusTwoPi = -6.2831855f;
constexpr float kDriveRangeDb = 40.0f; // drive into the clipper: -6 dB at d = 0 .. +34 dB at d = 1
constexpr float kDriveOffsetDb = -6.0f;
constexpr float kOverallGainDb = 6.0f; // what drive and make-up leave together at d = 1
constexpr float kToneHzAtDrive0 = 3300.0f;
constexpr float kToneHzAtDrive1 = 1200.0f;

// Treble pre-emphasis: the shelf starts rising at 3300 Hz and levels out 20 dB up.
constexpr dsp::ShelfParams kEmphasis = {3300.0, 20.0, 0, 0.0};
// Level flutter: noise shaped to a few hertz, +6 dB so that it swings the level by a few percent.
constexpr dsp::SecondOrderPassParams kFlutter = {6.0, 0.707, 0.0, 6.0};
constexpr double kWowHz = 2.0;
constexpr double kWowQ = 1.0;
} // namespace

float tapeDriveGain(float inDrive)
{
    return dsp::dbToGain(inDrive * kDriveRangeDb + kDriveOffsetDb);
}

float tapeMakeupGain(float inDrive)
{
    return dsp::dbToGain(inDrive * kOverallGainDb - (inDrive * kDriveRangeDb + kDriveOffsetDb));
}

float tapeToneCutoffHz(float inDrive)
{
    return (kToneHzAtDrive1 - kToneHzAtDrive0) * inDrive + kToneHzAtDrive0;
}

void resetTape(TapeState& ioState)
{
    dsp::reset(ioState.emphasisFilter);
    for (auto& tone : ioState.toneFilters)
        dsp::reset(tone);
    ioState.coefficient10ms = 0.0f;
    ioState.minusTwoPiOverFs = 0.0f;
    // Two readings, so that the two generators never start from the same number.
    const uint64_t first = core::monotonicNanoseconds();
    const uint64_t second = core::monotonicNanoseconds();
    ioState.gainNoiseState = static_cast<uint32_t>(first);
    ioState.wowNoiseState = static_cast<uint64_t>(static_cast<uint32_t>(second));
    dsp::reset(ioState.wowFilter);
    dsp::reset(ioState.gainNoiseFilter);
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        reset(ioState.delaySmoothers[ch]);
        ioState.delayCoefficients[ch] = 0.0;
    }
    dsp::setSoftClipper(ioState.clipper, 1.0f, 0.0f, 0.0f);
}

void prepareTape(TapeState& ioState, float inSampleRate)
{
    const double fs = static_cast<double>(inSampleRate);
    dsp::designInto(ioState.emphasisFilter, dsp::designFirstOrderHighShelf, kEmphasis, fs);
    dsp::designInto(ioState.gainNoiseFilter, dsp::designLowPass, kFlutter, fs);

    // The wow is a delay in samples: its gain grows with the rate (20 dB per decade) so
    // that it is the same in time at every rate. Logarithm and product in float.
    const double wowGainDb = static_cast<double>(std::log10(inSampleRate) * 20.0f) - 30.0;
    dsp::designInto(ioState.wowFilter, dsp::designLowPass, {kWowHz, kWowQ, 0.0, wowGainDb}, fs);

    const double c300 = onePoleCoefficient(inSampleRate, kDelayTimeConstantSeconds);
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        ioState.delayCoefficients[ch] = c300;
        reset(ioState.feedbackGains[ch], 1.0f);
        prepareGainRamp(ioState.driveRamps[ch], inSampleRate);
        prepareGainRamp(ioState.makeupRamps[ch], inSampleRate);
    }
    ioState.samplesPerMs = samplesPerMillisecond(inSampleRate);
    ioState.minusTwoPiOverFs = kMinusTwoPi / inSampleRate;
    ioState.coefficient10ms = onePoleCoefficientFloat(inSampleRate, kTimeConstant10ms);
}

void processTapeControl(const float* const* inDelayTimes, double* const* outDelaySamples,
                        double* const* outDelayModulations, const void*, bool inResetSmoothing, int inNumChannels,
                        int inNumFrames, TapeState& ioState)
{
    if (inNumChannels < 1)
        return;
    DelayTimeSmoother* const smoothers[kMaxChannels] = {&ioState.delaySmoothers[0], &ioState.delaySmoothers[1]};
    processDelayTimeSmoothers(inDelayTimes, outDelaySamples, inNumFrames, inNumChannels, smoothers,
                              ioState.samplesPerMs, ioState.delayCoefficients, inResetSmoothing);

    double noise[kMaxBlockFrames];
    const int n = inNumFrames < kMaxBlockFrames ? inNumFrames : kMaxBlockFrames;
    dsp::fillWhiteNoise(noise, n, ioState.wowNoiseState);
    dsp::processBiquad(noise, outDelayModulations[0], n, ioState.wowFilter);
    // One tape, one wow: every channel reads its line with the same modulation.
    for (int ch = 1; ch < inNumChannels; ++ch)
        for (int k = 0; k < n; ++k)
            outDelayModulations[ch][k] = outDelayModulations[0][k];
}

void processTapeAudio(const float* const* inAudioInputs, const float* const* inReturnInputs,
                      const float* inFeedbackLevels, const float* inDriveLevels, float* const* outAudioOutputs,
                      int inNumChannels, int inNumFrames, TapeState& ioState)
{
    if (inNumChannels < 1)
        return;
    const int channels = inNumChannels < kMaxChannels ? inNumChannels : kMaxChannels;
    const int n = inNumFrames < kMaxBlockFrames ? inNumFrames : kMaxBlockFrames;
    float aBuffer[kMaxChannels][kMaxBlockFrames];
    float bBuffer[kMaxChannels][kMaxBlockFrames];
    float* const a[kMaxChannels] = {aBuffer[0], aBuffer[1]};
    float* const b[kMaxChannels] = {bBuffer[0], bBuffer[1]};

    // Input plus smoothed feedback. Every input is read here, before any output is written.
    for (int ch = 0; ch < channels; ++ch) {
        processSmoothedGain(inReturnInputs[ch], a[ch], n, ioState.feedbackGains[ch], inFeedbackLevels[ch],
                            kFeedbackSmoothingCoefficient);
        const float* in = inAudioInputs[ch];
        for (int k = 0; k < n; ++k)
            a[ch][k] += in[k];
    }
    dsp::processFirstOrder(a, b, n, channels, ioState.emphasisFilter);

    for (int ch = 0; ch < channels; ++ch) {
        const float drive = inDriveLevels[ch];
        processGainRamp(b[ch], a[ch], n, ioState.driveRamps[ch], tapeDriveGain(drive));
        dsp::processSoftClipper(a[ch], b[ch], n, ioState.clipper);
        processGainRamp(b[ch], a[ch], n, ioState.makeupRamps[ch], tapeMakeupGain(drive));
        const float pole = std::exp(tapeToneCutoffHz(drive) * ioState.minusTwoPiOverFs);
        const float tone[4] = {1.0f - pole, 0.0f, 1.0f, -pole}; // unit gain at DC
        dsp::processGlidingFirstOrder(a[ch], outAudioOutputs[ch], n, ioState.toneFilters[ch], tone,
                                      ioState.coefficient10ms);
    }

    // Level flutter: one generator runs on from channel to channel, so the channels
    // flutter independently.
    for (int ch = 0; ch < channels; ++ch)
        dsp::fillWhiteNoise(a[ch], n, ioState.gainNoiseState);
    dsp::processBiquadChannels(a, b, n, channels, ioState.gainNoiseFilter);
    for (int ch = 0; ch < channels; ++ch) {
        float* out = outAudioOutputs[ch];
        for (int k = 0; k < n; ++k) {
            b[ch][k] += 1.0f;
            out[k] *= b[ch][k];
        }
    }
}

} // namespace ondrel
