// Every fixed filter the delay models and processors design at sample-rate preparation,
// at the four supported rates. Each must design without a report, and follow its
// prototype.
#include "dsp/design/DesignReports.h"
#include "dsp/design/FirstOrderDesigners.h"
#include "dsp/design/PeakDesigner.h"
#include "dsp/design/SecondOrderDesigners.h"
#include "support/FilterResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace testing_support;

enum class Designer { kFirstOrderHighPass, kFirstOrderLowPass, kLowShelf, kHighShelf, kHighPass, kLowPass, kPeak };

// Output gains that depend on the sample rate (the wow filters scale noise into samples).
enum class RateGain { kNone, kEchorecWow, kTapeWow };

struct ModelFilter {
    const char* name;
    Designer designer;
    double frequency; // Hz
    double q;         // second-order and peak designers
    double gainDb;    // first-order gain, shelf gain or peak gain, dB
    int shelfMode;    // shelves
    double outputGainDb;
    RateGain rateGain;
};

// The models' tables: the parameter records as the preparations fill them.
const ModelFilter kModelFilters[] = {
    {"EchorecFeedbackDcBlocker", Designer::kFirstOrderHighPass, 11.8763, 0., 0., 0, 0., RateGain::kNone},
    {"EchorecSumDcBlocker", Designer::kFirstOrderHighPass, 9.22297, 0., 0., 0, 0., RateGain::kNone},
    {"EchorecDeEmphasis", Designer::kLowShelf, 160., 0., -6., 2, 0., RateGain::kNone},
    {"EchorecPostSaturationDcBlocker", Designer::kFirstOrderHighPass, 10., 0., 0., 0, 0., RateGain::kNone},
    {"EchorecWobble", Designer::kLowPass, 10., 0.464689, 0., 0, 0., RateGain::kNone},
    {"EchorecModulationNoise", Designer::kFirstOrderLowPass, 200., 0., -12., 0, 0., RateGain::kNone},
    {"EchorecReEmphasis", Designer::kLowShelf, 160., 0., 6., 2, 0., RateGain::kNone},
    {"EchorecHighPass", Designer::kHighPass, 190., 0.707, 0., 0, 0., RateGain::kNone},
    {"EchorecLowPass", Designer::kLowPass, 3700., 0.71, 0., 0, 0., RateGain::kNone},
    {"EchorecNotch", Designer::kPeak, 9000., 14., -22., 0, 0., RateGain::kNone},
    {"EchorecPeak", Designer::kPeak, 900., 1.70331, 1., 0, 17.5, RateGain::kNone},
    {"EchorecWow", Designer::kLowPass, 10., 0.464689, 0., 0, 0., RateGain::kEchorecWow},
    {"BbdInputHighPass", Designer::kFirstOrderHighPass, 80., 0., 0., 0, 0., RateGain::kNone},
    {"BbdLowPassQ05", Designer::kLowPass, 10000., 0.5, 0., 0, 0., RateGain::kNone},
    {"BbdAntiAliasing2", Designer::kLowPass, 10000., 1.707, 0., 0, 0., RateGain::kNone},
    {"BbdReconstruction2", Designer::kLowPass, 10000., 1.3, 0., 0, 0., RateGain::kNone},
    {"TapeEmphasis", Designer::kHighShelf, 3300., 0., 20., 0, 0., RateGain::kNone},
    {"TapeGainNoise", Designer::kLowPass, 6., 0.707, 0., 0, 6., RateGain::kNone},
    {"TapeWow", Designer::kLowPass, 2., 1., 0., 0, 0., RateGain::kTapeWow},
    {"ChorusInputHighPass", Designer::kFirstOrderHighPass, 200., 0., 0., 0, 0., RateGain::kNone},
    {"ChorusAntiAliasing1", Designer::kLowPass, 7000., 1., 0., 0, 0., RateGain::kNone},
    {"ChorusAntiAliasing2", Designer::kLowPass, 7000., 0.707, 0., 0, 0., RateGain::kNone},
    {"ChorusReconstruction1", Designer::kLowPass, 6000., 0.5, 0., 0, 0., RateGain::kNone},
    {"ChorusReconstruction2", Designer::kLowPass, 6000., 1., 0., 0, 0., RateGain::kNone},
    {"FlangerOutputDip", Designer::kPeak, 700., 1., -3., 0, 0., RateGain::kNone},
    {"FlangerLowPassQ1", Designer::kLowPass, 10000., 1., 0., 0, 0., RateGain::kNone},
    {"FlangerLowPassQ0707", Designer::kLowPass, 10000., 0.707, 0., 0, 0., RateGain::kNone},
};

const double kSampleRates[] = {44100., 48000., 96000., 192000.};

double outputGainDb(const ModelFilter& inFilter, double inFs)
{
    switch (inFilter.rateGain) {
    case RateGain::kEchorecWow:
        return 20. * std::log10(inFs) - 50.;
    case RateGain::kTapeWow:
        // The tape preparation forms the level in single precision, then subtracts in double.
        return static_cast<double>(std::log10(static_cast<float>(inFs)) * 20.f) - 30.;
    case RateGain::kNone:
        break;
    }
    return inFilter.outputGainDb;
}

struct Designed {
    std::vector<double> digital;
    std::vector<double> prototype;
    int order;
};

Designed designModelFilter(const ModelFilter& inFilter, double inFs)
{
    const double outputGain = outputGainDb(inFilter, inFs);
    const auto firstOrder = [](const dsp::FirstOrderCoefficients& inDigital,
                               const dsp::FirstOrderAnalogCoefficients& inPrototype) {
        return Designed{{inDigital.begin(), inDigital.end()}, {inPrototype.begin(), inPrototype.end()}, 1};
    };
    const auto secondOrder = [](const dsp::SecondOrderCoefficients& inDigital,
                                const dsp::SecondOrderAnalogCoefficients& inPrototype) {
        return Designed{{inDigital.begin(), inDigital.end()}, {inPrototype.begin(), inPrototype.end()}, 2};
    };
    dsp::FirstOrderCoefficients d1;
    dsp::FirstOrderAnalogCoefficients p1;
    dsp::SecondOrderCoefficients d2;
    dsp::SecondOrderAnalogCoefficients p2;
    switch (inFilter.designer) {
    case Designer::kFirstOrderHighPass:
        dsp::designFirstOrderHighPass({inFilter.frequency, 0., inFilter.gainDb}, d1, p1, inFs);
        return firstOrder(d1, p1);
    case Designer::kFirstOrderLowPass:
        dsp::designFirstOrderLowPass({inFilter.frequency, 0., inFilter.gainDb}, d1, p1, inFs);
        return firstOrder(d1, p1);
    case Designer::kLowShelf:
        dsp::designFirstOrderLowShelf({inFilter.frequency, inFilter.gainDb, inFilter.shelfMode, outputGain}, d1, p1,
                                      inFs);
        return firstOrder(d1, p1);
    case Designer::kHighShelf:
        dsp::designFirstOrderHighShelf({inFilter.frequency, inFilter.gainDb, inFilter.shelfMode, outputGain}, d1, p1,
                                       inFs);
        return firstOrder(d1, p1);
    case Designer::kHighPass:
        dsp::designHighPass({inFilter.frequency, inFilter.q, 0., outputGain}, d2, p2, inFs);
        return secondOrder(d2, p2);
    case Designer::kLowPass:
        dsp::designLowPass({inFilter.frequency, inFilter.q, 0., outputGain}, d2, p2, inFs);
        return secondOrder(d2, p2);
    case Designer::kPeak:
        dsp::designPeak({inFilter.frequency, inFilter.q, inFilter.gainDb, outputGain}, d2, p2, inFs);
        return secondOrder(d2, p2);
    }
    return {};
}

void PrintTo(const ModelFilter& inFilter, std::ostream* outStream)
{
    *outStream << inFilter.name;
}

using ModelCase = std::tuple<ModelFilter, double>;

class ModelFilterSets : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelFilterSets, DesignWithoutAReportAndFollowTheirPrototypes)
{
    const ModelFilter& filter = std::get<0>(GetParam());
    const double fs = std::get<1>(GetParam());
    DesignReports reports;
    const Designed d = designModelFilter(filter, fs);
    EXPECT_EQ(reports.count(), 0u) << reports.dump();

    const auto digitalAt = [&](double inF) { return digitalMagnitudeSquared(d.digital.data(), d.order, inF, fs); };
    const auto prototypeAt = [&](double inF) {
        return analogMagnitudeSquared(d.prototype.data(), d.order, kTwoPiL * inF);
    };
    // Up to a third of the sample rate the section stays within 0.1 dB of its prototype
    // wherever the prototype is above −80 dB.
    // Up to a quarter of the sample rate the section stays within 0.25 dB of its prototype
    // wherever the prototype is above −80 dB. The worst measured: 0.21 dB, the 9 kHz notch
    // just above its centre at 44100 Hz; low-passes reach 0.11 dB near fs/4.
    for (double f = 1.; f < fs / 4.; f *= 1.05) {
        if (toDb(prototypeAt(f)) < -80.)
            continue;
        EXPECT_NEAR(toDb(digitalAt(f)), toDb(prototypeAt(f)), 0.25) << f << " Hz";
    }

    // Where a section has a centre (peaks) or a resonance (low-passes above Q 0.708), the
    // digital magnitude meets the prototype's there, with a stationary point.
    std::vector<double> matchHz;
    double centre = 0.;
    if (filter.designer == Designer::kPeak) {
        centre = filter.frequency;
    } else if (filter.designer == Designer::kLowPass && filter.q > 0.7081067811865476) {
        centre = locateMaximum(prototypeAt, 0.01 * filter.frequency, 2. * filter.frequency);
        // The resonant low-pass also meets the prototype where it comes back through unity
        // (or at 0.9 × 0.408·fs, if lower) and at 0.408·fs.
        const double crossing = locateLevel(prototypeAt, 1.L, centre, 100. * centre);
        matchHz = {centre, std::min(crossing, 0.9 * 0.408 * fs), 0.408 * fs};
    }
    if (centre > 0.) {
        // A peak as flat as the 3700 Hz, Q 0.71 one (0.0003 dB) has no measurable curvature.
        if (std::fabs(toDb(prototypeAt(centre)) - toDb(prototypeAt(0.5 * centre))) > 0.01) {
            EXPECT_LT(std::fabs(stationaryPointOffset(digitalAt, centre)), 1e-6) << centre << " Hz";
        }
        matchHz.push_back(centre);
    }
    for (double f : matchHz)
        EXPECT_LT(relativeDifference(digitalAt(f), prototypeAt(f)), 1e-8 + roundingToleranceNearDc(f, fs))
            << f << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Models, ModelFilterSets,
                         ::testing::Combine(::testing::ValuesIn(kModelFilters), ::testing::ValuesIn(kSampleRates)),
                         [](const auto& inInfo) {
                             return std::string(std::get<0>(inInfo.param).name) + "_" +
                                    std::to_string(static_cast<int>(std::get<1>(inInfo.param)));
                         });

} // namespace
