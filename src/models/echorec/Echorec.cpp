#include "models/echorec/Echorec.h"

#include "core/NoiseSeed.h"
#include "dsp/GainConversions.h"
#include "dsp/design/DesignInto.h"
#include "dsp/design/FirstOrderDesigners.h"
#include "dsp/design/PeakDesigner.h"
#include "dsp/design/SecondOrderDesigners.h"

#include <algorithm>
#include <cmath>

namespace ondrel {

namespace {

// Soft-knee settings of the four saturators; every one has 0 dB input and output gain.
struct ShaperSetting {
    float thresholdDb;
    float slope;
    float kneeWidth; // half width of the knee, as a fraction of the threshold
};
constexpr ShaperSetting kFeedbackHalfWave{-6.0f, 0.064286f, 0.028f}; // knee 0.487154 .. 0.515221
constexpr ShaperSetting kFeedback{-7.1f, 0.092857f, 0.272f};         // knee 0.321463 .. 0.561678
constexpr ShaperSetting kInputHalfWave{-4.85711f, 0.075f, 0.187f};   // knee 0.464767 .. 0.678571
constexpr ShaperSetting kSum{-7.1f, 0.06f, 0.267f};                  // knee 0.323671 .. 0.559470

void setShaper(dsp::SoftKneeShaper& ioShaper, const ShaperSetting& inSetting)
{
    dsp::setSoftKneeShaper(ioShaper, inSetting.thresholdDb, inSetting.slope, inSetting.kneeWidth, 0.0f, 0.0f);
}

// Fixed filter designs, all at 0 dB overall gain unless given.
constexpr dsp::FirstOrderPassParams kFeedbackDcBlocker{11.8763, 0.0, 0.0};
constexpr dsp::FirstOrderPassParams kSumDcBlocker{9.22297, 0.0, 0.0};
constexpr dsp::FirstOrderPassParams kPostSaturationDcBlocker{10.0, 0.0, 0.0};
constexpr dsp::FirstOrderPassParams kModulationNoiseLowPass{200.0, 0.0, -12.0};
// Mode 2: 160 Hz is the upper end of the shelf's transition.
constexpr dsp::ShelfParams kDeEmphasis{160.0, -6.0, 2, 0.0};
constexpr dsp::ShelfParams kReEmphasis{160.0, 6.0, 2, 0.0};
constexpr dsp::SecondOrderPassParams kWobbleLowPass{10.0, 0.464689, 0.0, 0.0};
constexpr dsp::SecondOrderPassParams kHighPass{190.0, 0.707, 0.0, 0.0};
constexpr dsp::SecondOrderPassParams kLowPass{3700.0, 0.71, 0.0, 0.0};
constexpr dsp::PeakParams kNotch{9000.0, 14.0, -22.0, 0.0};
constexpr dsp::PeakParams kPeak{900.0, 1.70331, 1.0, 17.5};

// The wow filter's level: 20 log10(fs) - 50 dB scales the filtered noise to about
// 3.16 ms of deviation, expressed in samples.
constexpr double kWowLevelOffsetDb = -50.0;

} // namespace

const EchorecGains& echorecGains()
{
    static const EchorecGains gains{
        static_cast<float>(dsp::dbToGain(-18.0)),
        static_cast<float>(dsp::dbToGain(-18.0 + 14.0)),
        static_cast<float>(dsp::dbToGain(-14.0)),
        static_cast<float>(dsp::dbToGain(10.0)),
    };
    return gains;
}

void resetEchorec(EchorecState& ioState, core::NoiseSeedSource& ioSeeds)
{
    ioState.coefficient10ms = 0.0f;

    setShaper(ioState.feedbackHalfWaveShaper, kFeedbackHalfWave);
    setShaper(ioState.feedbackShaper, kFeedback);
    setShaper(ioState.inputHalfWaveShaper, kInputHalfWave);
    setShaper(ioState.sumShaper, kSum);

    dsp::reset(ioState.feedbackDcBlocker);
    dsp::reset(ioState.sumDcBlocker);
    dsp::reset(ioState.deEmphasis);
    dsp::reset(ioState.postSaturationDcBlocker);
    dsp::reset(ioState.modulationNoiseFilter);
    dsp::reset(ioState.reEmphasis);
    dsp::reset(ioState.wobbleFilter);
    dsp::reset(ioState.highPass);
    dsp::reset(ioState.lowPass);
    dsp::reset(ioState.notch);
    dsp::reset(ioState.peak);
    dsp::reset(ioState.wowFilter);

    for (int ch = 0; ch < kMaxChannels; ++ch) {
        reset(ioState.feedbackSmoothers[ch], 1.0f);
        reset(ioState.modulationDepthSmoothers[ch], 1.0f);
        reset(ioState.outputGainSmoothers[ch], 1.0f);
    }
    resetDelayTimeControl(ioState.delayControl);
    ioState.delayControl.coefficient = 0.0;

    // Two readings, in this order: the audio generator takes the first.
    const uint64_t first = ioSeeds.next();
    const uint64_t second = ioSeeds.next();
    ioState.audioNoiseState = static_cast<uint32_t>(first);
    ioState.controlNoiseState = static_cast<uint64_t>(static_cast<uint32_t>(second));
}

void prepareEchorec(EchorecState& ioState, float inSampleRate)
{
    // The first use of the constants happens here, not in a processing call.
    (void)echorecGains();

    const double fs = static_cast<double>(inSampleRate);
    ioState.coefficient10ms = onePoleCoefficientFloat(inSampleRate, kTimeConstant10ms);

    dsp::designInto(ioState.feedbackDcBlocker, dsp::designFirstOrderHighPass, kFeedbackDcBlocker, fs);
    dsp::designInto(ioState.sumDcBlocker, dsp::designFirstOrderHighPass, kSumDcBlocker, fs);
    dsp::designInto(ioState.deEmphasis, dsp::designFirstOrderLowShelf, kDeEmphasis, fs);
    dsp::designInto(ioState.postSaturationDcBlocker, dsp::designFirstOrderHighPass, kPostSaturationDcBlocker, fs);
    dsp::designInto(ioState.wobbleFilter, dsp::designLowPass, kWobbleLowPass, fs);
    dsp::designInto(ioState.modulationNoiseFilter, dsp::designFirstOrderLowPass, kModulationNoiseLowPass, fs);
    dsp::designInto(ioState.reEmphasis, dsp::designFirstOrderLowShelf, kReEmphasis, fs);
    // The second-order high-pass designer accepts corners up to twice the rate and reports
    // anything above. Only rates below 95 Hz get there, where no corner is audible; the
    // corner stops at the limit so that setting such a rate raises no error box.
    dsp::SecondOrderPassParams highPass = kHighPass;
    highPass.mFrequency = std::min(highPass.mFrequency, 2.0 * fs);
    dsp::designInto(ioState.highPass, dsp::designHighPass, highPass, fs);
    dsp::designInto(ioState.lowPass, dsp::designLowPass, kLowPass, fs);
    dsp::designInto(ioState.notch, dsp::designPeak, kNotch, fs);
    dsp::designInto(ioState.peak, dsp::designPeak, kPeak, fs);

    dsp::SecondOrderPassParams wow = kWobbleLowPass;
    wow.mOutputGainDb = 20.0 * std::log10(fs) + kWowLevelOffsetDb;
    dsp::designInto(ioState.wowFilter, dsp::designLowPass, wow, fs);

    for (int ch = 0; ch < kMaxChannels; ++ch) {
        prepareGainRamp(ioState.feedbackPreGainRamps[ch], inSampleRate);
        prepareGainRamp(ioState.feedbackPostGainRamps[ch], inSampleRate);
        prepareGainRamp(ioState.inputPreGainRamps[ch], inSampleRate);
        prepareGainRamp(ioState.makeUpRamps[ch], inSampleRate);
    }
    prepareDelayTimeControl(ioState.delayControl, inSampleRate);
}

} // namespace ondrel
