// ondrel-render's option parser called directly: what it accepts, and the values it hands
// on. (What it refuses is tested through the executable, in BadInputTests.cpp.)
#include "Options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using ondrel::render::Options;
using ondrel::render::parseOptions;
using ondrel::render::UsageError;

// Puts the program name in front, as main's argv has it. The pointers borrow from the by-value
// copy of `args`, which lives until the parser has returned.
Options parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "ondrel-render");
    std::vector<const char*> argv;
    // The pointers are taken only after the insertion above: inserting shifts the strings, and a
    // c_str() taken before it could dangle.
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    return parseOptions(static_cast<int>(argv.size()), argv.data());
}

// One accepted command line. `value` reduces the setting in question to a double, so a single test
// body covers floats, flags and the model enum.
struct AcceptedCase {
    const char* name;
    std::vector<std::string> options; // before "in.wav out.wav"
    std::function<double(const Options&)> value;
    // Compared exactly, so a decimal that float cannot hold has to be written as the widened
    // float: 0.05 as a double does not equal static_cast<double>(0.05f).
    double expected;
};

// GoogleTest finds this by argument-dependent lookup and names the case in a failure instead of
// dumping its bytes.
void PrintTo(const AcceptedCase& c, std::ostream* os)
{
    *os << c.name;
}

class AcceptedOptionTest : public ::testing::TestWithParam<AcceptedCase> {};

// The two file names follow the options directly, so a case also checks how many arguments its
// options consume: if `--time 300` took one too many, the input would not be in.wav.
TEST_P(AcceptedOptionTest, ParsesToTheExpectedValue)
{
    const AcceptedCase& c = GetParam();
    std::vector<std::string> args = c.options;
    args.push_back("in.wav");
    args.push_back("out.wav");
    Options options;
    try {
        options = parse(args);
    } catch (const UsageError& error) {
        // FAIL returns from the test, so the checks below never run on default options.
        FAIL() << error.what();
    }
    // Zeros compare equal whatever their sign, so FeedbackMinusZero passes with -0 or 0.
    // TimeWithinFloatRoundingOfTheTop relies on floats near 10000 being about 0.001 apart:
    // 10000.0001 rounds to 10000 exactly.
    EXPECT_EQ(c.value(options), c.expected);
    EXPECT_EQ(options.input, "in.wav");
    EXPECT_EQ(options.output, "out.wav");
}

// Note lengths arrive here as milliseconds, with a quarter note lasting 60000 / bpm: 3000 at 20
// bpm. At 120 bpm an eighth is 250 and its dot makes it 375; at 100 bpm a quarter is 600 and the
// triplet takes two thirds, 400.
double leftMs(const Options& o)
{
    return o.settings.delayMs[0];
}
// A single time must fill both channels, also when it replaces a pair: after 100,200 a later 300
// has to leave 300 here, not the earlier 200.
double rightMs(const Options& o)
{
    return o.settings.delayMs[1];
}
// The cases read here cover spellings as well as bounds: 0x1p-1 is 1 x 2^-1 = 0.5, and 1e-400, too
// small for a double, has to arrive as 0 and not be refused.
double feedback(const Options& o)
{
    return o.settings.feedback;
}
// An empty optional becomes -1, which keeps the automatic tail apart from an explicit `--tail 0`.
double tail(const Options& o)
{
    return o.tailSeconds.value_or(-1.0);
}

// Every bound is accepted, in the single precision the engine receives; numbers are read
// as strtod reads them.
INSTANTIATE_TEST_SUITE_P(
    Options, AcceptedOptionTest,
    ::testing::Values(
        AcceptedCase{"TimeShortest", {"--time", "1"}, leftMs, 1.0},
        AcceptedCase{"TimeLongest", {"--time", "10000"}, leftMs, 10000.0},
        AcceptedCase{"TimeRightOfTwo", {"--time=1,10000"}, rightMs, 10000.0},
        AcceptedCase{"TimeOneValueForBoth", {"--time", "300"}, rightMs, 300.0},
        AcceptedCase{"TimeWithinFloatRoundingOfTheTop", {"--time", "10000.0001"}, leftMs, 10000.0},
        AcceptedCase{"NoteAtSlowestTempo", {"--time", "1/4", "--bpm", "20"}, leftMs, 3000.0},
        AcceptedCase{"NoteAtFastestTempo", {"--bpm", "400", "--time", "1/4"}, leftMs, 150.0},
        AcceptedCase{"DottedNote", {"--time", "1/8d", "--bpm", "120"}, leftMs, 375.0},
        AcceptedCase{"TripletNote", {"--time", "1/4t", "--bpm", "100"}, leftMs, 400.0},
        AcceptedCase{"NoteOnTheRight", {"--time", "100,3/16", "--bpm", "120"}, rightMs, 375.0},
        AcceptedCase{"FeedbackZero", {"--feedback", "0"}, feedback, 0.0},
        AcceptedCase{"FeedbackOne", {"--feedback", "1"}, feedback, 1.0},
        AcceptedCase{"FeedbackMinusZero", {"--feedback", "-0"}, feedback, 0.0},
        AcceptedCase{"FeedbackBelowTheSmallestDouble", {"--feedback", "1e-400"}, feedback, 0.0},
        AcceptedCase{"FeedbackHexadecimal", {"--feedback", "0x1p-1"}, feedback, 0.5},
        AcceptedCase{"FeedbackWithPlusSign", {"--feedback", "+.25"}, feedback, 0.25},
        AcceptedCase{"DriveOne", {"--drive", "1"}, [](const Options& o) { return o.settings.drive; }, 1.0},
        AcceptedCase{"MixZero", {"--mix", "0"}, [](const Options& o) { return o.settings.mix; }, 0.0},
        AcceptedCase{"ColourTwo", {"--colour", "2"}, [](const Options& o) { return o.settings.colour; }, 2.0},
        AcceptedCase{
            "ColourWrittenAsADecimal", {"--color", "2.0"}, [](const Options& o) { return o.settings.colour; }, 2.0},
        AcceptedCase{
            "ChorusLastPreset", {"--chorus", "5"}, [](const Options& o) { return o.settings.chorus.preset; }, 5.0},
        AcceptedCase{"ChorusMixZero", {"--chorus", "0:0"}, [](const Options& o) { return o.settings.chorus.mix; }, 0.0},
        AcceptedCase{
            "PitchLowest", {"--pitch", "-24"}, [](const Options& o) { return o.settings.pitch.semitones; }, -24.0},
        AcceptedCase{
            "PitchHighestWithMix", {"--pitch", "12:1"}, [](const Options& o) { return o.settings.pitch.mix; }, 1.0},
        AcceptedCase{
            "DetuneLowest", {"--detune", "-100"}, [](const Options& o) { return o.settings.detune.cents; }, -100.0},
        AcceptedCase{"FlangerSlowest",
                     {"--flanger", "0.05,0,0"},
                     [](const Options& o) { return o.settings.flanger.rate; },
                     static_cast<double>(0.05f)},
        AcceptedCase{"FlangerFastestWithMix",
                     {"--flanger", "10,1,1:0.25"},
                     [](const Options& o) { return o.settings.flanger.mix; },
                     0.25},
        AcceptedCase{"TailZero", {"--tail", "0"}, tail, 0.0}, AcceptedCase{"TailLongest", {"--tail=600"}, tail, 600.0},
        AcceptedCase{"TailAutomaticByDefault", {}, tail, -1.0},
        AcceptedCase{"RepeatedFlags",
                     {"-q", "--quiet", "--float", "--float"},
                     [](const Options& o) { return o.quiet && o.floatSamples ? 1.0 : 0.0; },
                     1.0},
        // Given twice, an option takes its last value, whole: a processor's MIX left out
        // the second time is the default again.
        AcceptedCase{"ModelTwice",
                     {"--model", "tape", "--model", "bbd"},
                     [](const Options& o) { return static_cast<double>(o.settings.model); },
                     static_cast<double>(ondrel::host::Model::Bbd)},
        AcceptedCase{"TimeTwice", {"--time", "100,200", "--time=300"}, rightMs, 300.0},
        AcceptedCase{"ColourInBothSpellings",
                     {"--colour", "1", "--color", "2"},
                     [](const Options& o) { return o.settings.colour; },
                     2.0},
        AcceptedCase{"ChorusTwiceTheSecondWithoutMix",
                     {"--chorus", "3:0.2", "--chorus", "4"},
                     [](const Options& o) { return o.settings.chorus.mix; },
                     1.0},
        AcceptedCase{"PitchTwiceTheSecondWithoutMix",
                     {"--pitch", "7:1", "--pitch", "5"},
                     [](const Options& o) { return o.settings.pitch.mix; },
                     0.5},
        AcceptedCase{"DetuneTwiceTheSecondWithoutMix",
                     {"--detune", "10:0", "--detune", "5"},
                     [](const Options& o) { return o.settings.detune.mix; },
                     0.5},
        AcceptedCase{"FlangerTwiceTheSecondWithoutMix",
                     {"--flanger", "1,0.5,0.5:0.1", "--flanger", "2,0.5,0.5"},
                     [](const Options& o) { return o.settings.flanger.mix; },
                     1.0},
        AcceptedCase{"TailTwice", {"--tail", "1", "--tail", "2"}, tail, 2.0},
        AcceptedCase{"NegativeValueInItsOwnArgument",
                     {"--pitch", "-7"},
                     [](const Options& o) { return o.settings.pitch.semitones; },
                     -7.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Options, DoubleDashMakesEverythingAfterItAFile)
{
    // Without the `--`, `--model` would be read as an option with `-` as its value; after it both
    // are plain file names.
    const Options options = parse({"--quiet", "--", "--model", "-"});
    EXPECT_EQ(options.input, "--model");
    EXPECT_EQ(options.output, "-");
}

TEST(Options, AValueStartingWithTwoDashesCanBeAttached)
{
    // No file names are given: `--demo` has to be accepted without them, since a UsageError thrown
    // here would escape and fail the test.
    const Options options = parse({"--demo=--renders"});
    EXPECT_EQ(options.demoDir, "--renders");
}

TEST(Options, SeedTakesEveryWholeNumberUpToTwoToThe64Minus1)
{
    EXPECT_FALSE(parse({"in.wav", "out.wav"}).seed.has_value()) << "without --seed the environment decides";
    // An empty optional never equals a value, so this tells seed 0 from no seed.
    EXPECT_EQ(parse({"--seed", "0", "in.wav", "out.wav"}).seed, 0u);
    // Leading zeros must not mean octal, which would give 34.
    EXPECT_EQ(parse({"--seed=0042", "in.wav", "out.wav"}).seed, 42u);
    // 2^64 - 1 needs all 64 bits: read through a double, with its 53, it would round up to 2^64.
    EXPECT_EQ(parse({"--seed", "18446744073709551615", "in.wav", "out.wav"}).seed, UINT64_MAX);
    EXPECT_EQ(parse({"--seed", "1", "--seed", "2", "in.wav", "out.wav"}).seed, 2u) << "the last one counts";
    EXPECT_EQ(parse({"--demo", "renders", "--seed", "9"}).seed, 9u) << "a demo can be repeatable too";
}

TEST(Options, ProcessorsAreOffUnlessGiven)
{
    const Options plain = parse({"in.wav", "out.wav"});
    EXPECT_FALSE(plain.settings.chorus.enabled || plain.settings.pitch.enabled || plain.settings.detune.enabled ||
                 plain.settings.flanger.enabled);
    const Options all =
        parse({"--chorus", "1", "--pitch", "7", "--detune", "20", "--flanger", "1,0.5,0.5", "in.wav", "out.wav"});
    EXPECT_TRUE(all.settings.chorus.enabled && all.settings.pitch.enabled && all.settings.detune.enabled &&
                all.settings.flanger.enabled);
    // Chorus and pitch differ, 1 against 0.5, so one default shared by both would fail one of
    // these checks.
    EXPECT_EQ(all.settings.chorus.mix, 1.0f) << "each processor keeps its own default mix";
    EXPECT_EQ(all.settings.pitch.mix, 0.5f);
}

} // namespace
