// ondrel-render as a user runs it: the tests write small input files, run the executable
// and measure the files it writes.
#include "EchoCheck.h"
#include "RenderTestSupport.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace render_testing;

constexpr double kSilentRms = 1e-3;           // -60 dBFS
constexpr double kDifferentPeak = 1e-3;       // -60 dBFS: a processor changed the render

// `a` is taken by value and extended, so a shared list such as kRenderOptions stays unchanged when
// passed first.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Samples before `from` are left out of both the sum and the count, so leading silence doesn't
// dilute the level. An empty range gives 0, which then fails a comparison with kSilentRms instead
// of dividing by zero.
double rms(const std::vector<float>& x, long from)
{
    double sum = 0.0;
    for (size_t k = static_cast<size_t>(from); k < x.size(); ++k)
        sum += static_cast<double>(x[k]) * x[k];
    return x.size() > static_cast<size_t>(from) ? std::sqrt(sum / static_cast<double>(x.size() - from)) : 0.0;
}

// Echo timing and level, measured on an impulse ---------------------------------------

struct EchoCase {
    const char* name;
    int rate;
    int channels;
    std::vector<std::string> options; // after --mix 1 --tail 0 --float --quiet
    // An entry reads as channel, time in milliseconds, level: {1, 200, 1.0f} is a full-scale peak
    // 200 ms into the right channel.
    std::vector<Echo> expected;       // every peak above -40 dBFS in the output
};

// GoogleTest finds this overload by the argument's namespace and prints the case's name in failure
// messages, where it would otherwise dump the struct's bytes.
void PrintTo(const EchoCase& c, std::ostream* os)
{
    *os << c.name;
}

class EchoTest : public ::testing::TestWithParam<EchoCase> {};

TEST_P(EchoTest, PeaksWhereAndAsLoudAsExpected)
{
    const EchoCase& c = GetParam();
    ScratchFolder folder;
    // As many frames as the sample rate makes one second of input. With --tail 0 the output ends
    // there too, so expected echoes must fall before 1000 ms; the feedback case's fourth echo
    // would land just past the last frame.
    writeAudio(folder / "in.wav", impulse(c.rate, c.channels, c.rate));
    writeText(folder / "out.wav", "an older file, replaced on success");

    // The case's options follow the shared ones, so an option given twice must take its later
    // value. MixIsALinearCrossfade relies on this: its --mix 0.25 has to win over --mix 1.
    const RunResult run = runRenderer(concat(concat({"--mix", "1", "--tail", "0", "--float", "--quiet"}, c.options),
                                             {folder / "in.wav", folder / "out.wav"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(folder.list(), (std::vector<std::string>{"in.wav", "out.wav"})) << "no temporary file left";

    const Audio out = readAudio(folder / "out.wav");
    ASSERT_EQ(out.channels, c.channels) << "mono in, mono out; stereo in, stereo out";
    EXPECT_EQ(out.sampleRate, c.rate);
    EXPECT_EQ(out.frames(), c.rate) << "--tail 0 keeps the input's length";
    expectEchoes(out, c.rate, c.expected);
}

// The note values work out as follows: at 120 BPM a quarter is 500 ms, an eighth 250 ms and a
// dotted eighth 375 ms; at 100 BPM a quarter is 600 ms and its triplet two thirds of that, 400 ms.
// At mix 1 the dry impulse is absent, so the first peak is the first echo. At mix 0.25 the dry
// impulse remains at 0.75 and the echo drops to 0.25.
INSTANTIATE_TEST_SUITE_P(Renderer, EchoTest,
                         ::testing::Values(EchoCase{"Clean250msFeedbackHalf",
                                                    48000,
                                                    1,
                                                    {"--model", "clean", "--time", "250", "--feedback", "0.5"},
                                                    {{0, 250, 1.0f}, {0, 500, 0.5f}, {0, 750, 0.25f}}},
                                           EchoCase{"DottedEighthAt120Bpm",
                                                    48000,
                                                    1,
                                                    {"--time", "1/8d", "--bpm", "120", "--feedback", "0"},
                                                    {{0, 375, 1.0f}}},
                                           EchoCase{"QuarterTripletAt100Bpm",
                                                    48000,
                                                    1,
                                                    {"--time", "1/4t", "--bpm", "100", "--feedback", "0"},
                                                    {{0, 400, 1.0f}}},
                                           EchoCase{"StereoTimesPerChannel",
                                                    44100,
                                                    2,
                                                    {"--time", "100,200", "--feedback", "0"},
                                                    {{0, 100, 1.0f}, {1, 200, 1.0f}}},
                                           EchoCase{"MixIsALinearCrossfade",
                                                    48000,
                                                    1,
                                                    {"--time", "100", "--feedback", "0", "--mix", "0.25"},
                                                    {{0, 0, 0.75f}, {0, 100, 0.25f}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every model and processor renders ------------------------------------------------------

struct RenderCase {
    const char* name;
    std::vector<std::string> options;
    bool processor; // also compared with the same render without processors
};

void PrintTo(const RenderCase& c, std::ostream* os)
{
    *os << c.name;
}

class EveryModelAndProcessorTest : public ::testing::TestWithParam<RenderCase> {};

// Shared by the model, processor and seed tests. The 100 ms delay equals the length of the burst
// in toneBurst(), so the first echo begins as the burst ends, and --tail 0.25 adds 12000 frames at
// 48 kHz.
const std::vector<std::string> kRenderOptions = {"--time", "100", "--feedback", "0.5",  "--drive", "0.5",
                                                 "--mix",  "1",   "--tail",     "0.25", "--float", "--quiet"};

// 0.3 s of stereo at 48 kHz: a 0.1 s tone burst (440 Hz left, 660 Hz right), then silence.
Audio toneBurst()
{
    Audio audio = silence(48000, 2, 14400);
    // 4800 frames are 0.1 s. Samples are interleaved, so frame k has its left sample at 2k and its
    // right one at 2k + 1; the different pitches make the channels distinct.
    for (long k = 0; k < 4800; ++k) {
        audio.samples[static_cast<size_t>(2 * k)] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * k / 48000));
        audio.samples[static_cast<size_t>(2 * k + 1)] =
            0.5f * static_cast<float>(std::sin(2.0 * M_PI * 660.0 * k / 48000));
    }
    return audio;
}

TEST_P(EveryModelAndProcessorTest, FiniteAudibleEchoesOfTheExpectedLength)
{
    const RenderCase& c = GetParam();
    ScratchFolder folder;
    writeAudio(folder / "in.wav", toneBurst());
    const RunResult run =
        runRenderer(concat(concat(kRenderOptions, c.options), {folder / "in.wav", folder / "out.wav"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "the engine reported a failed check";

    const Audio out = readAudio(folder / "out.wav");
    ASSERT_EQ(out.channels, 2);
    EXPECT_EQ(out.frames(), 14400 + 12000) << "input plus the 0.25 s tail";
    // This comes before the comparison below because std::max(largest, NaN) returns `largest`,
    // which would hide a NaN there.
    for (float x : out.samples)
        ASSERT_TRUE(std::isfinite(x));
    // Frame 4800 is the 100 ms delay at 48 kHz. At mix 1 the first echo can't sound much before
    // it, so the measurement starts where the echoes do.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_GT(rms(out.channel(ch), 4800), kSilentRms)
            << "channel " << ch << ": the echoes (the output at mix 1) are silent; a kernel that is still a "
            << "no-op writes nothing";

    if (!c.processor)
        return;
    // The reference leaves out all of c.options, not just the processor's. A processor case that
    // also named a model would differ by the model alone and so prove nothing about the processor.
    const RunResult plain = runRenderer(concat(kRenderOptions, {folder / "in.wav", folder / "plain.wav"}));
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const Audio reference = readAudio(folder / "plain.wav");
    // The loop below indexes both renders with one counter, so unequal lengths have to stop the
    // test here.
    ASSERT_EQ(reference.samples.size(), out.samples.size());
    double largest = 0.0;
    for (size_t i = 0; i < out.samples.size(); ++i)
        largest = std::max(largest, static_cast<double>(std::fabs(out.samples[i] - reference.samples[i])));
    EXPECT_GT(largest, kDifferentPeak) << "the processor left the render unchanged";
}

// The processor cases name no model, so they and their reference both run on the renderer's
// default one. ChorusInTheLoop is the one case that sets --placement.
INSTANTIATE_TEST_SUITE_P(
    Renderer, EveryModelAndProcessorTest,
    ::testing::Values(RenderCase{"Clean", {"--model", "clean"}, false},
                      RenderCase{"DigitalColourState2", {"--model", "digital", "--colour", "2"}, false},
                      RenderCase{"Echorec", {"--model", "echorec"}, false},
                      RenderCase{"Bbd", {"--model", "bbd"}, false}, RenderCase{"Lofi", {"--model", "lofi"}, false},
                      RenderCase{"Tape", {"--model", "tape"}, false}, RenderCase{"Chorus", {"--chorus", "3"}, true},
                      RenderCase{"PitchShift", {"--pitch", "7"}, true}, RenderCase{"Detune", {"--detune", "20"}, true},
                      RenderCase{"Flanger", {"--flanger", "1,0.5,0.5"}, true},
                      RenderCase{"ChorusInTheLoop", {"--chorus", "1", "--placement", "loop"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Repeatable renders: --seed ---------------------------------------------------------------

// Echorec and Tape draw their wow, wobble and flutter from noise generators; the other
// models have none.
bool isNoisy(const std::string& model)
{
    // SeedDependenceTest holds each model to this answer in both directions, so a model that gains
    // or loses a noise source has to be changed here as well.
    return model == "echorec" || model == "tape";
}

// Parameters are the model name and the colour state. SetUp() writes the tone burst once per test,
// and each render() call runs the executable on it and writes under the name given, so renders to
// be compared need different names.
class SeededRenderTest : public ::testing::TestWithParam<std::tuple<const char*, int>> {
protected:
    void SetUp() override { writeAudio(folder / "in.wav", toneBurst()); }

    // The tone burst through this case's model and colour state, with extra options.
    Audio render(const std::string& name, const std::vector<std::string>& options)
    {
        const auto [model, colour] = GetParam();
        const RunResult run = runRenderer(concat(concat(kRenderOptions, {"--model", model, "--colour",
                                                                         std::to_string(colour)}),
                                                 concat(options, {folder / "in.wav", folder / name})));
        // These are EXPECTs because render() returns a value, which ASSERT doesn't allow. After a
        // failed run the function goes on to readAudio(), which records its own failure if there
        // is no file and returns empty audio.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        return readAudio(folder / name);
    }
    bool noisy() const { return isNoisy(std::get<0>(GetParam())); }

    // runProgram() passes on this process's environment, so a seed set in the tester's shell would
    // reach the renderer and make the runs without --seed repeat.
    testing_support::ScopedEnvironment noSeed{"ONDREL_NOISE_SEED", nullptr};
    ScratchFolder folder;
};

TEST_P(SeededRenderTest, TheSameSeedRendersTheSameSamples)
{
    const Audio a = render("a.wav", {"--seed", "42"});
    const Audio b = render("b.wav", {"--seed", "42"});
    // Two empty renders would compare equal, so the comparison means something only once there are
    // samples.
    ASSERT_FALSE(a.samples.empty());
    EXPECT_TRUE(a.samples == b.samples); // bit for bit (the files' PEAK chunks carry a time stamp)
}

// Six models by three colour states give 18 cases, named like cleanColour0. The name is built from
// letters and digits because GoogleTest accepts no spaces or dashes in it.
INSTANTIATE_TEST_SUITE_P(Renderer, SeededRenderTest,
                         ::testing::Combine(::testing::Values("clean", "digital", "echorec", "bbd", "lofi", "tape"),
                                            ::testing::Values(0, 1, 2)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + "Colour" +
                                    std::to_string(std::get<1>(info.param));
                         });

// What the seed changes, per model (colour state 0).
class SeedDependenceTest : public SeededRenderTest {};

TEST_P(SeedDependenceTest, OnlyTheNoisyModelsDependOnTheSeed)
{
    const Audio a = render("a.wav", {"--seed", "42"});
    const Audio b = render("b.wav", {"--seed", "43"});
    // The equation checks both directions: a noisy model must differ between seeds 42 and 43, and
    // the others must match sample for sample.
    EXPECT_EQ(a.samples != b.samples, noisy());
}

TEST_P(SeedDependenceTest, WithoutASeedEveryRunOfANoisyModelDiffers)
{
    const Audio a = render("a.wav", {});
    const Audio b = render("b.wav", {});
    // Noisy models must draw a fresh seed in each run, while the others must repeat even with no
    // seed given.
    EXPECT_EQ(a.samples != b.samples, noisy());
}

// Both comparisons use the --seed 42 render as their reference. For models without noise they hold
// whatever the seed, so echorec and tape are the cases that really test the precedence.
TEST_P(SeedDependenceTest, TheEnvironmentVariableActsLikeTheOptionWhichWins)
{
    const Audio option = render("option.wav", {"--seed", "42"});
    testing_support::ScopedEnvironment seed{"ONDREL_NOISE_SEED", "42"};
    EXPECT_TRUE(render("environment.wav", {}).samples == option.samples);
    // With 7 in the environment and 42 on the command line, a match with the first render shows
    // that the option won. `other` is destroyed before `seed`, in reverse order of declaration, so
    // the nested changes to the one variable unwind in turn.
    testing_support::ScopedEnvironment other{"ONDREL_NOISE_SEED", "7"};
    EXPECT_TRUE(render("both.wav", {"--seed", "42"}).samples == option.samples);
}

// The derived fixture is a suite of its own and needs its own instantiation.
// TheSameSeedRendersTheSameSamples belongs to the base suite and isn't run again here.
INSTANTIATE_TEST_SUITE_P(Renderer, SeedDependenceTest,
                         ::testing::Combine(::testing::Values("clean", "digital", "echorec", "bbd", "lofi", "tape"),
                                            ::testing::Values(0)),
                         [](const auto& info) { return std::string(std::get<0>(info.param)); });

TEST(RendererDemo, RepeatsWithASeed)
{
    ScratchFolder folder;
    testing_support::ScopedEnvironment noSeed{"ONDREL_NOISE_SEED", nullptr};
    for (const char* name : {"first", "second"}) {
        const RunResult run = runRenderer({"--demo", folder / name, "--quiet", "--seed", "5"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    // A missing file can't pass as two equal empty renders, because readAudio() itself fails the
    // test.
    for (const std::string render : {"echorec.wav", "tape.wav", "chorus.wav"})
        EXPECT_TRUE(readAudio(folder / ("first/" + render)).samples == readAudio(folder / ("second/" + render)).samples)
            << render;
}

// Ring-out ---------------------------------------------------------------------------------

TEST(RendererTail, AutomaticTailEndsAtTheLastSampleAboveMinus90dBFS)
{
    // Echoes every 100 ms halve from 1: the 15th (2^-14, -84 dBFS) at 1.5 s is the last
    // above -90 dBFS; the 16th (2^-15, -90.3 dBFS) is below.
    ScratchFolder folder;
    writeAudio(folder / "in.wav", impulse(48000, 1, 9600));
    const RunResult run = runRenderer({"--time", "100", "--feedback", "0.5", "--mix", "1", "--float", "--quiet",
                                       folder / "in.wav", folder / "out.wav"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Audio out = readAudio(folder / "out.wav");
    // The 15th echo starts at 15 x 4800 = frame 72000, so an output that ends with it has 72001
    // frames. The input is only 9600 frames long, so the rest is automatic tail.
    EXPECT_NEAR(out.frames(), 72000 + 1, 1);
    // The last sample must be that echo itself, 2^-14 = 1/16384, which shows that the tail was cut
    // right at the peak with no silence after it.
    EXPECT_NEAR(out.samples.back(), 1.0 / 16384, 1e-6);
}

TEST(RendererTail, AutomaticTailStopsAfter30Seconds)
{
    // Feedback 1 recirculates the tone forever; 8 kHz keeps the 30 s cheap.
    ScratchFolder folder;
    // 800 frames at 8 kHz last 0.1 s, the same as the delay, and hold exactly 21 cycles of 210 Hz.
    // The repeats therefore join end to end without a gap or a jump, and the tail never falls
    // quiet by itself.
    Audio tone = silence(8000, 1, 800);
    for (long k = 0; k < 800; ++k)
        tone.samples[static_cast<size_t>(k)] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 210.0 * k / 8000));
    writeAudio(folder / "in.wav", tone);
    const RunResult run = runRenderer(
        {"--time", "100", "--feedback", "1", "--mix", "1", "--quiet", folder / "in.wav", folder / "out.wav"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const long frames = readAudio(folder / "out.wav").frames();
    // The input's 800 frames and 30 x 8000 of tail make at most 240800. The lower bound leaves two
    // frames of slack for samples near a zero crossing, which may be too quiet to count as the
    // end.
    EXPECT_LE(frames, 800 + 30 * 8000);
    EXPECT_GE(frames, 800 + 30 * 8000 - 2) << "ends at its last sample above -90 dBFS";
}

// Errors: one line, a non-zero exit, and the folder exactly as it was ---------------------

struct ErrorCase {
    const char* name;
    // The marker is needed because the scratch folder's path is known only when the test runs,
    // long after this table is built.
    std::vector<std::string> args; // "@name" is the file `name` in the scratch folder
    int exitCode;                  // 2 for the command line, 1 for files
    const char* message;           // part of the error line
};

void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class ErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorTest, OneLineNonZeroExitAndNoFileTouched)
{
    const ErrorCase& c = GetParam();
    ScratchFolder folder;
    // Every case gets the same set of files, whichever it uses, so a new case can name any of
    // them. Those with odd rates or channel counts are kept short to save time.
    writeAudio(folder / "in.wav", impulse(48000, 1, 4800));
    writeAudio(folder / "hires.wav", impulse(192000, 1, 1920));
    writeAudio(folder / "three.wav", impulse(48000, 3, 480));
    writeAudio(folder / "fast.wav", impulse(384000, 1, 3840));
    writeText(folder / "notaudio.wav", "plain text, not a sound\n");
    // A folder with an audio extension serves as input in one case and as output in another, so
    // the extension alone can't give the expected error.
    std::filesystem::create_directory(folder / "folder.wav");
    {
        // A FLAC file cut in half: the decoder fails midway, after the output was started.
        Audio noise = silence(48000, 1, 48000);
        // The fixed start value makes the same noise in every run. Unsigned arithmetic wraps at
        // 2^32; the top 24 bits divided by 2^24 give 0 up to but not including 1, and the shift by
        // 0.5 centres them. The first state, 1015568748, gives about -0.264. Noise compresses
        // poorly, so the FLAC file stays large and its half still holds plenty of sound.
        uint32_t state = 1;
        for (float& x : noise.samples) {
            state = state * 1664525u + 1013904223u;
            x = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
        }
        writeAudio(folder / "whole.flac", noise, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
        const std::string bytes = readText(folder / "whole.flac");
        writeText(folder / "truncated.flac", bytes.substr(0, bytes.size() / 2));
    }
    writeText(folder / "out.wav", "keep");
    // Taken after all the files are written, out.wav included, and before the run, so any name
    // added or removed by the renderer shows up as a difference.
    const std::vector<std::string> before = folder.list();

    std::vector<std::string> args;
    // Only a leading @ is replaced: "@nowhere/out.wav" becomes a path in a subfolder that doesn't
    // exist, while "--mix" and "-0.1" pass through as they are.
    for (const std::string& arg : c.args)
        args.push_back(arg[0] == '@' ? folder / arg.substr(1) : arg);
    const RunResult run = runRenderer(args);

    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // rfind() with position 0 can match only at the start, so this checks the prefix without
    // searching the rest of the text.
    EXPECT_EQ(run.err.rfind("ondrel-render: error: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(folder.list(), before) << "no output and no temporary file";
    // The listing compares names only, so an overwritten out.wav would go unnoticed without
    // reading it back.
    EXPECT_EQ(readText(folder / "out.wav"), "keep") << "the existing output stays";
}

// hires.wav is at 192 kHz, the highest rate accepted, so the flanger case has to fail for its
// sweep with exit code 2; fast.wav, at 384 kHz, draws the rate error with exit code 1. The
// messages are fragments, so the wording around them is free to change.
INSTANTIATE_TEST_SUITE_P(
    Renderer, ErrorTest,
    ::testing::Values(ErrorCase{"MissingInput", {"@missing.wav", "@out.wav"}, 1, "No such file"},
                      ErrorCase{"InputIsAFolder", {"@folder.wav", "@out.wav"}, 1, "is a folder"},
                      ErrorCase{"InputNotAudio", {"@notaudio.wav", "@out.wav"}, 1, "not in an audio format"},
                      ErrorCase{"InputBrokenMidway", {"@truncated.flac", "@out.wav"}, 1, "cannot read"},
                      ErrorCase{"ThreeChannels", {"@three.wav", "@out.wav"}, 1, "has 3 channels"},
                      ErrorCase{"RateAbove192kHz", {"@fast.wav", "@out.wav"}, 1, "384000 Hz"},
                      ErrorCase{"UnknownOutputFormat", {"@in.wav", "@out.xyz"}, 1, "unknown output format"},
                      ErrorCase{"FloatIntoFlac", {"--float", "@in.wav", "@out.flac"}, 1, "float"},
                      ErrorCase{"OutputFolderMissing", {"@in.wav", "@nowhere/out.wav"}, 1, "cannot write"},
                      ErrorCase{"OutputIsAFolder", {"@in.wav", "@folder.wav"}, 1, "is a folder"},
                      ErrorCase{"UnknownModel", {"--model", "spring", "@in.wav", "@out.wav"}, 2, "unknown model"},
                      ErrorCase{"FeedbackAboveOne", {"--feedback", "1.5", "@in.wav", "@out.wav"}, 2, "out of range"},
                      ErrorCase{"MixBelowZero", {"--mix", "-0.1", "@in.wav", "@out.wav"}, 2, "out of range"},
                      ErrorCase{"ColourThree", {"--colour", "3", "@in.wav", "@out.wav"}, 2, "out of range"},
                      ErrorCase{"TimeZero", {"--time", "0", "@in.wav", "@out.wav"}, 2, "out of range"},
                      ErrorCase{"TimeNotANumber", {"--time", "soon", "@in.wav", "@out.wav"}, 2, "not a number"},
                      ErrorCase{"NoteValueWithoutBpm", {"--time", "1/4", "@in.wav", "@out.wav"}, 2, "needs --bpm"},
                      ErrorCase{"ChorusPresetSix", {"--chorus", "6", "@in.wav", "@out.wav"}, 2, "out of range"},
                      ErrorCase{"PitchAboveAnOctave", {"--pitch", "13", "@in.wav", "@out.wav"}, 2, "out of range"},
                      ErrorCase{"FlangerSweepBeyondItsLine",
                                {"--flanger", "0.05,1,0.5", "@hires.wav", "@out.wav"},
                                2,
                                "sweeps beyond"},
                      ErrorCase{"UnknownOption", {"--frobnicate", "@in.wav", "@out.wav"}, 2, "unknown option"},
                      ErrorCase{"MissingOutput", {"@in.wav"}, 2, "missing OUTPUT"}),
    [](const auto& info) { return std::string(info.param.name); });

// Demo, help and summary ------------------------------------------------------------------

TEST(RendererDemo, WritesTheDrySignalAndEveryRender)
{
    ScratchFolder folder;
    // The demo folder doesn't exist yet, so the renderer has to create it.
    const RunResult run = runRenderer({"--demo", folder / "demo", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const std::vector<std::string> renders = {"clean", "digital", "echorec", "bbd",    "lofi",
                                              "tape",  "chorus",  "pitch",   "detune", "flanger"};
    // The folder must hold exactly these files, so a render added to the demo has to be added to
    // `renders` too, or this comparison fails.
    std::vector<std::string> expected = {"demo.txt", "dry.wav"};
    for (const std::string& name : renders)
        expected.push_back(name + ".wav");
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "demo"))
        written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, expected);

    const Audio dry = readAudio(folder / "demo/dry.wav");
    EXPECT_EQ(dry.channels, 2);
    EXPECT_EQ(dry.sampleRate, 48000);
    EXPECT_GT(rms(dry.channel(0), 0), kSilentRms);
    const std::string manifest = readText(folder / "demo/demo.txt");
    for (const std::string& name : renders) {
        const Audio render = readAudio(folder / ("demo/" + name + ".wav"));
        EXPECT_EQ(render.channels, 2) << name;
        EXPECT_EQ(render.frames(), dry.frames() + 3 * 48000) << name << ": the dry signal plus a 3 s tail";
        // The newline before and the tab after make the name a whole first column, so "clean"
        // inside some other description doesn't count.
        EXPECT_NE(manifest.find("\n" + name + "\t"), std::string::npos) << name << " is described in demo.txt";
    }
}

TEST(RendererHelp, NamesEveryOptionTheMixAndThePlacementDefault)
{
    const RunResult run = runRenderer({"--help"});
    ASSERT_EQ(run.exitCode, 0);
    for (const char* option :
         {"--model", "--time", "--bpm", "--feedback", "--drive", "--mix", "--colour", "--chorus", "--pitch", "--detune",
          "--flanger", "--placement", "--tail", "--float", "--quiet", "--seed", "ONDREL_NOISE_SEED", "--demo", "--help",
          "Example"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    // These two checks pin the help text word for word. The formula is the one the
    // MixIsALinearCrossfade case measures: M = 0.25 leaves 0.75 of the input.
    EXPECT_NE(run.out.find("output = (1 - M) x input + M x echoes"), std::string::npos);
    EXPECT_NE(run.out.find("(default wet)"), std::string::npos);
}

TEST(RendererSummary, OneLineWithTheSpeed)
{
    ScratchFolder folder;
    writeAudio(folder / "in.wav", impulse(48000, 2, 4800));
    const RunResult run = runRenderer({"--model", "lofi", "--tail", "0.1", folder / "in.wav", folder / "out.flac"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // runProgram() sends standard error to a file, so the renderer never sees a terminal here,
    // even when the tests are started from one.
    EXPECT_EQ(run.err, "") << "no progress bar when standard error is not a terminal";
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    EXPECT_NE(run.out.find("Lofi"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("x real time"), std::string::npos) << run.out;
    const Audio out = readAudio(folder / "out.flac");
    // The 0.1 s tail at 48 kHz adds 4800 frames to the 4800 of the input.
    EXPECT_EQ(out.frames(), 4800 + 4800) << "FLAC output, by its extension";
}

} // namespace
