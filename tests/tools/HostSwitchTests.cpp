// Switching while echoes ring: a change of model, colour state, processor, placement or of
// many settings at once must not click. The detector is the largest second difference of
// the output (a step or a kink stands out against a 330 Hz tone by orders of magnitude) in
// two windows of 100 ms, from the switch and from the return of what was written then,
// compared with the same windows of two renders without a switch, one with the old
// settings and one with the new: a switch to a rougher model is allowed its roughness.
// Tape and Echorec seed their noise from the clock, so the renders are compared by level.
#include "ondrel/host/OndrelHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ondrel::host;

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 48000;
constexpr int kRun = 64; // frames per processHost() call, as a plugin host runs it
constexpr float kDelayMs = 300.0f;
constexpr int kSwitchFrame = 700 * kRate / 1000 / kRun * kRun; // at a run boundary
constexpr int kDelayFrames = static_cast<int>(kDelayMs) * kRate / 1000;
// Two windows, each from 5 ms before to 100 ms after: the switch itself, and the return of
// what was written during it.
constexpr int kWindowStarts[2] = {kSwitchFrame - kRate / 200, kSwitchFrame + kDelayFrames - kRate / 200};
constexpr int kWindowFrames = kRate / 200 + kRate / 10;
constexpr int kFrames = kWindowStarts[1] + kWindowFrames + kRun;

// The largest second difference in the windows over that of the renders without a switch.
// Before the host crossfaded switches, the cases below measured from 0.8x (into Lofi, which
// is rougher than anything it replaces) through 1.3x (Clean <-> Digital) and 1.9 to 9x
// (into Tape, out of Lofi) to 20 to 420x for most (Tape -> Echorec the worst); with the
// fades, at most 1.4x over 16 runs, in switches from Tape, whose noise is seeded from the
// clock (the rest stay within 1.25x). 2 leaves that noise room and catches all but the mildest.
constexpr double kAllowedRatio = 2.0;

struct EngineDeleter {
    void operator()(IOndrelEngine* engine) const { deleteOndrelEngine(engine); }
};
using Engine = std::unique_ptr<IOndrelEngine, EngineDeleter>;

// Decaying 330 Hz notes, one every 270 ms (against the 300 ms delay, so that notes and
// echoes overlap), each overlapping the tail of the one before and with a 3 ms attack, so
// that the signal's own second difference is the sine's curvature, not an onset's kink.
const std::vector<float>& toneTrain()
{
    static const std::vector<float> signal = [] {
        std::vector<float> x(kFrames, 0.0f);
        const int spacing = 270 * kRate / 1000;
        for (int onset = 0; onset < kFrames; onset += spacing)
            for (int k = onset; k < kFrames; ++k) {
                const double t = static_cast<double>(k - onset) / kRate;
                const double envelope = 0.4 * (1.0 - std::exp(-t / 0.003)) * std::exp(-t / 0.08);
                x[static_cast<size_t>(k)] += static_cast<float>(envelope * std::sin(2.0 * kPi * 330.0 * t));
            }
        return x;
    }();
    return signal;
}

constexpr int kOpeningFrames = 250 * kRate / 1000 / kRun * kRun;
constexpr int kSecondSwitchFrame = kSwitchFrame + 7 * kRun; // 9.3 ms later, within the first fade

// Renders the tone train in stereo with `before`, switching to `after` at kSwitchFrame
// when asked; with `opening`, `after` is used for the first 250 ms as well (so that the
// switch returns to records and rings that have run before). Returns the left channel.
std::vector<float> render(IOndrelEngine& engine, const HostSettings& before, const HostSettings& after,
                          bool doSwitch, bool opening = false, const HostSettings* middle = nullptr)
{
    Host host;
    prepareHost(host, engine, kRate, 2, kDelayMs, opening ? after : before);
    const std::vector<float>& x = toneTrain();
    std::vector<float> left(kFrames), right(kFrames);
    for (int start = 0; start < kFrames; start += kRun) {
        if (opening && start == kOpeningFrames)
            setHostSettings(host, before);
        if (doSwitch && start == kSwitchFrame)
            setHostSettings(host, middle != nullptr ? *middle : after);
        if (doSwitch && middle != nullptr && start == kSecondSwitchFrame)
            setHostSettings(host, after);
        const float* in[2] = {x.data() + start, x.data() + start};
        float* out[2] = {left.data() + start, right.data() + start};
        processHost(host, in, out, kRun);
    }
    return left;
}

double largestSecondDifference(const std::vector<float>& y)
{
    double largest = 0.0;
    for (int start : kWindowStarts)
        for (int k = start; k < start + kWindowFrames; ++k) {
            const auto i = static_cast<size_t>(k);
            const double d = std::fabs(static_cast<double>(y[i + 1]) - 2.0 * y[i] + y[i - 1]);
            largest = std::max(largest, d);
        }
    return largest;
}

HostSettings base()
{
    HostSettings s;
    s.delayMs[0] = s.delayMs[1] = kDelayMs;
    s.feedback = 0.6f;
    s.mix = 1.0f;
    return s;
}

struct SwitchCase {
    std::string name;
    HostSettings before;
    HostSettings after;
    bool opening = false; // `after` for the first 250 ms too
    bool twice = false;   // switched to `middle` first, and 9.3 ms later to `after`
    HostSettings middle{};
};

void PrintTo(const SwitchCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<SwitchCase> switchCases()
{
    std::vector<SwitchCase> cases;
    // Every model into every other.
    for (int from = 0; from < kNumModels; ++from)
        for (int to = 0; to < kNumModels; ++to) {
            if (from == to)
                continue;
            HostSettings a = base(), b = base();
            a.model = static_cast<Model>(from);
            b.model = static_cast<Model>(to);
            cases.push_back({std::string(modelTitle(a.model)) + "To" + modelTitle(b.model), a, b});
        }
    // Colour states of each model; the drive makes the states' records differ in use.
    for (int m = 0; m < kNumModels; ++m) {
        HostSettings a = base(), b = base();
        a.model = b.model = static_cast<Model>(m);
        a.drive = b.drive = 0.7f;
        b.colour = 2;
        cases.push_back({std::string(modelTitle(a.model)) + "Colour0To2", a, b});
    }
    // Each processor switched on, in either placement.
    for (Placement placement : {Placement::WetOutput, Placement::FeedbackLoop}) {
        const std::string where = placement == Placement::WetOutput ? "OnTheWet" : "InTheLoop";
        for (int p = 0; p < 4; ++p) {
            HostSettings a = base();
            a.placement = placement;
            HostSettings b = a;
            const char* name = nullptr;
            switch (p) {
            case 0:
                b.pitch.enabled = true;
                name = "PitchOn";
                break;
            case 1:
                b.detune.enabled = true;
                name = "DetuneOn";
                break;
            case 2:
                b.chorus.enabled = true;
                b.chorus.preset = 3;
                name = "ChorusOn";
                break;
            default:
                b.flanger.enabled = true;
                name = "FlangerOn";
                break;
            }
            cases.push_back({name + where, a, b});
        }
    }
    // Back to what ran 450 ms earlier: the processors' rings and the placement's instances
    // hold what they heard then, the record its old filter states.
    {
        HostSettings a = base(), b = base();
        b.pitch.enabled = true;
        cases.push_back({"PitchOnAgain", a, b, true});
        b.pitch.enabled = false;
        b.detune.enabled = true;
        cases.push_back({"DetuneOnAgain", a, b, true});
        a.chorus.enabled = b.chorus.enabled = true;
        b.detune.enabled = false;
        b.placement = Placement::FeedbackLoop;
        cases.push_back({"ChorusBackToTheLoop", a, b, true});
        a.chorus.enabled = b.chorus.enabled = false;
        a.pitch.enabled = b.pitch.enabled = true;
        cases.push_back({"PitchBackToTheLoop", a, b, true});
        a = base();
        b = base();
        a.model = Model::Tape;
        cases.push_back({"BackToClean", a, b, true});
    }
    // A second switch during the fade: to a third model (it waits for the fade to end), back
    // (the fade turns round), the placement there and back, a processor on and off.
    {
        HostSettings a = base(), m = base(), b = base();
        a.model = Model::Tape;
        b.model = Model::Echorec;
        cases.push_back({"TapeToCleanThenEchorec", a, b, false, true, m});
        cases.push_back({"TapeToCleanAndBack", a, a, false, true, m});
        a = base();
        a.pitch.enabled = m.pitch.enabled = true;
        m.placement = Placement::FeedbackLoop;
        cases.push_back({"PitchToTheLoopAndBack", a, a, false, true, m});
        a = base();
        m = base();
        m.pitch.enabled = true;
        cases.push_back({"PitchOnAndOffAgain", a, a, false, true, m});
        cases.push_back({"PitchOffAndOnAgain", m, m, false, true, a});
    }
    // The placement moved, with processors whose rings span the fade (pitch, detune) and
    // one with a delay of its own (chorus). (Pitch back from the loop would be no fair case:
    // the line then holds echoes already shifted, which the wet shifter raises further, a
    // signal rougher than either reference.)
    {
        HostSettings a = base();
        a.pitch.enabled = true;
        a.pitch.semitones = 7.0f;
        HostSettings b = a;
        b.placement = Placement::FeedbackLoop;
        cases.push_back({"PitchWetToLoop", a, b});
        a.pitch.enabled = b.pitch.enabled = false;
        a.detune.enabled = b.detune.enabled = true;
        cases.push_back({"DetuneLoopToWet", b, a});
        a.detune.enabled = b.detune.enabled = false;
        a.chorus.enabled = b.chorus.enabled = true;
        a.chorus.preset = b.chorus.preset = 5;
        cases.push_back({"ChorusWetToLoop", a, b});
        cases.push_back({"ChorusLoopToWet", b, a});
    }
    // A preset loaded while playing: model, colour, times, feedback, drive, mix, placement
    // and processors all at once.
    {
        HostSettings a = base();
        a.model = Model::Tape;
        a.drive = 0.6f;
        a.chorus.enabled = true;
        HostSettings b = base();
        b.model = Model::Bbd;
        b.colour = 1;
        b.delayMs[0] = 280.0f;
        b.delayMs[1] = 320.0f;
        b.feedback = 0.5f;
        b.drive = 0.2f;
        b.mix = 0.8f;
        b.placement = Placement::FeedbackLoop;
        b.detune.enabled = true;
        b.flanger.enabled = true;
        cases.push_back({"PresetTapeChorusToBbdDetuneFlangerLoop", a, b});
        cases.push_back({"PresetBack", b, a});
    }
    return cases;
}

class HostSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(HostSwitch, DoesNotClickWhileEchoesRing)
{
    const SwitchCase& c = GetParam();
    Engine engine(createOndrelEngine());
    const double switched =
        largestSecondDifference(render(*engine, c.before, c.after, true, c.opening, c.twice ? &c.middle : nullptr));
    double reference = std::max(largestSecondDifference(render(*engine, c.before, c.before, false)),
                                largestSecondDifference(render(*engine, c.after, c.after, false)));
    if (c.twice)
        reference = std::max(reference, largestSecondDifference(render(*engine, c.middle, c.middle, false)));
    ASSERT_GT(reference, 1e-4) << "the echoes ring in the window";
    std::printf("[ ratio    ] %-40s %.2f\n", c.name.c_str(), switched / reference);
    EXPECT_LT(switched, kAllowedRatio * reference);
}

INSTANTIATE_TEST_SUITE_P(HostSwitchCases, HostSwitch, ::testing::ValuesIn(switchCases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
