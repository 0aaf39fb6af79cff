// The bundle through the LV2 tools, as a user meets it: lv2_validate on its Turtle, lv2ls
// and lv2info through LV2_PATH, and lv2apply rendering generated files (lv2apply offers
// no host features and runs the plugin one frame at a time). The last table compares
// lv2apply's output with ondrel-render's for the same file and settings.
#include "EchoCheck.h"
#include "RenderTestSupport.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace render_testing;

constexpr const char* kBundle = ONDREL_LV2_BUNDLE;
constexpr const char* kStereo = "urn:ondrel:delay-stereo";
constexpr const char* kMono = "urn:ondrel:delay-mono";

constexpr double kSilentRms = 1e-3;           // -60 dBFS
constexpr double kDifferentPeak = 1e-3;       // -60 dBFS: a processor changed the render

#define SKIP_WITHOUT(tool)                                                                                             \
    if (std::string(tool).empty())                                                                                     \
    GTEST_SKIP() << "LV2 tool not installed (Debian: lilv-utils, lv2-dev, sordi; scripts/install-packages.sh), "       \
                    "or unable to load a plugin cross-built for another architecture"

using Controls = std::vector<std::pair<std::string, std::string>>;

// lv2apply -i IN -o OUT -c SYMBOL VALUE ... URI
RunResult lv2apply(const std::string& uri, const std::string& in, const std::string& out, const Controls& controls)
{
    // Each symbol and value is an argument of its own. The values stay text up to the tool, so a
    // case table shows exactly what is passed, and the plugin's URI comes last.
    std::vector<std::string> args = {"-i", in, "-o", out};
    for (const auto& [symbol, value] : controls) {
        args.push_back("-c");
        args.push_back(symbol);
        args.push_back(value);
    }
    args.push_back(uri);
    return runProgram(ONDREL_LV2APPLY, args);
}

// Empty lines are dropped, so a trailing newline in a tool's output does not count as an entry.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        if (!line.empty())
            result.push_back(line);
    return result;
}

// Level of one channel from the given frame to its end. A signal that ends before that frame gives
// 0 and not a division by zero, so an output that is too short fails the loudness checks.
double rms(const std::vector<float>& x, long from)
{
    double sum = 0.0;
    for (size_t k = static_cast<size_t>(from); k < x.size(); ++k)
        sum += static_cast<double>(x[k]) * x[k];
    return x.size() > static_cast<size_t>(from) ? std::sqrt(sum / static_cast<double>(x.size() - from)) : 0.0;
}

// The bundle ------------------------------------------------------------------------------

TEST(Lv2Bundle, TurtleValidatesWithoutErrors)
{
    SKIP_WITHOUT(ONDREL_LV2_VALIDATE);
    const RunResult run =
        runProgram(ONDREL_LV2_VALIDATE, {std::string(kBundle) + "/manifest.ttl", std::string(kBundle) + "/ondrel.ttl",
                                         std::string(kBundle) + "/presets.ttl"});
    // The two streams are joined so that the checks hold whichever one the tool writes its summary
    // to.
    const std::string said = run.out + run.err;
    EXPECT_EQ(run.exitCode, 0) << said;
    EXPECT_NE(said.find("Found 0 errors"), std::string::npos) << said;
    // Stricter than the test's name: a warning fails it as well, even when the tool counts no
    // errors and exits with 0.
    EXPECT_EQ(said.find("warning"), std::string::npos) << said;
}

// The comparison is exact, so it holds only while LV2_PATH leads to this bundle and no other
// plugins.
TEST(Lv2Bundle, LvlsListsBothPluginsAndNothingElse)
{
    SKIP_WITHOUT(ONDREL_LV2LS);
    const RunResult run = runProgram(ONDREL_LV2LS, {});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> listed = lines(run.out);
    // Sorted because the order of the listing is not what is tested. The expected list has to be
    // in sorted order too: mono before stereo.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{kMono, kStereo}));
}

TEST(Lv2Bundle, LvInfoSeesThePortsTheModelsAndNoLatency)
{
    SKIP_WITHOUT(ONDREL_LV2INFO);
    // The numbers are port counts. Ports are numbered from 0 without gaps, so for 31 ports "Port
    // 30:" must be there and "Port 31:" must not.
    for (const auto& [uri, ports] : {std::pair<const char*, int>{kStereo, 31}, {kMono, 27}}) {
        const RunResult run = runProgram(ONDREL_LV2INFO, {uri});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string& info = run.out;
        EXPECT_NE(info.find("Port " + std::to_string(ports - 1) + ":"), std::string::npos) << uri;
        EXPECT_EQ(info.find("Port " + std::to_string(ports) + ":"), std::string::npos) << uri;
        EXPECT_NE(info.find("Has latency:       no"), std::string::npos) << uri;
        EXPECT_NE(info.find("lv2core#connectionOptional"), std::string::npos) << uri << ": the atom port";
        // The order matters: a name's position is the value of the model control, so the third one
        // is looked for as 2 = "Echorec".
        const char* const models[] = {"Clean", "Digital", "Echorec", "BBD", "Lofi", "Tape"};
        for (int m = 0; m < 6; ++m)
            EXPECT_NE(info.find(std::to_string(m) + " = \"" + models[m] + "\""), std::string::npos)
                << uri << ": scale point " << models[m];
    }
}

// Echo timing and level through lv2apply ----------------------------------------------

struct EchoCase {
    const char* name;
    const char* uri;
    int rate;
    int inChannels; // lv2apply feeds a mono file to every input of the stereo plugin
    int outChannels;
    Controls controls;
    std::vector<Echo> expected; // every peak above -40 dBFS in the output
};

// GoogleTest finds this overload through the type's namespace and prints the case's name in
// messages instead of its raw bytes. It has to stay in the same namespace as EchoCase.
void PrintTo(const EchoCase& c, std::ostream* os)
{
    *os << c.name;
}

class Lv2ApplyEchoes : public ::testing::TestWithParam<EchoCase> {};

TEST_P(Lv2ApplyEchoes, PeaksWhereAndAsLoudAsExpected)
{
    SKIP_WITHOUT(ONDREL_LV2APPLY);
    const EchoCase& c = GetParam();
    ScratchFolder folder;
    writeAudio(folder / "in.wav", impulse(c.rate, c.inChannels, c.rate));

    const RunResult run = lv2apply(c.uri, folder / "in.wav", folder / "out.wav", c.controls);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Audio out = readAudio(folder / "out.wav");
    ASSERT_EQ(out.channels, c.outChannels);
    EXPECT_EQ(out.sampleRate, c.rate);
    EXPECT_EQ(out.frames(), c.rate);
    expectEchoes(out, c.rate, c.expected);
}

// With a time of 250 ms and feedback 0.5 the echoes are 1, 0.5 and 0.25 at 250, 500 and 750 ms.
// The next would fall on frame 48000, one past the end of the file, so it is not expected. At 120
// bpm a quarter note lasts 500 ms, an eighth 250 and a dotted eighth 375. A mix of 0.25 leaves
// 0.75 of the impulse at time 0 and puts 0.25 into the echo.
INSTANTIATE_TEST_SUITE_P(
    Lv2Apply, Lv2ApplyEchoes,
    ::testing::Values(EchoCase{"MonoClean250msFeedbackHalf",
                               kMono,
                               48000,
                               1,
                               1,
                               {{"model", "0"}, {"time", "250"}, {"feedback", "0.5"}, {"mix", "1"}},
                               {{0, 250, 1.0f}, {0, 500, 0.5f}, {0, 750, 0.25f}}},
                      EchoCase{"StereoTimesPerChannel",
                               kStereo,
                               44100,
                               2,
                               2,
                               {{"time_l", "100"}, {"time_r", "200"}, {"feedback", "0"}, {"mix", "1"}},
                               {{0, 100, 1.0f}, {1, 200, 1.0f}}},
                      EchoCase{"MonoFileThroughTheStereoPlugin",
                               kStereo,
                               48000,
                               1,
                               2,
                               {{"time_l", "100"}, {"time_r", "150"}, {"feedback", "0"}, {"mix", "1"}},
                               {{0, 100, 1.0f}, {1, 150, 1.0f}}},
                      EchoCase{"DottedEighthAtTheBpmControl",
                               kMono,
                               48000,
                               1,
                               1,
                               {{"sync", "1"}, {"note", "8"}, {"bpm", "120"}, {"feedback", "0"}, {"mix", "1"}},
                               {{0, 375, 1.0f}}},
                      EchoCase{"MixIsALinearCrossfade",
                               kMono,
                               48000,
                               1,
                               1,
                               {{"time", "100"}, {"feedback", "0"}, {"mix", "0.25"}},
                               {{0, 0, 0.75f}, {0, 100, 0.25f}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every model and processor ---------------------------------------------------------------

// 0.3 s of stereo at 48 kHz: a 0.1 s tone burst (440 Hz left, 660 Hz right) with a little
// noise, then silence for the echoes (lv2apply writes as many frames as it reads).
Audio toneBurst()
{
    // 14400 frames in two channels. The burst ends at frame 4800, which is also where an echo 100
    // ms later begins, so the tests measure their levels from there.
    Audio audio = silence(48000, 2, 14400);
    // A fixed start value: each call returns the same samples, so renders made from separate calls
    // can be compared.
    uint32_t state = 1;
    for (long k = 0; k < 4800; ++k) {
        state = state * 1664525u + 1013904223u;
        // The bracket lies in [-0.5, 0.5), so the hiss stays within 0.005. It is added on the left
        // and subtracted on the right, which together with the two pitches keeps the channels
        // different.
        const float hiss = 0.01f * (static_cast<float>(state >> 8) / 16777216.0f - 0.5f);
        audio.samples[static_cast<size_t>(2 * k)] =
            0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * k / 48000)) + hiss;
        audio.samples[static_cast<size_t>(2 * k + 1)] =
            0.5f * static_cast<float>(std::sin(2.0 * M_PI * 660.0 * k / 48000)) - hiss;
    }
    return audio;
}

// With mix at 1 the output holds the delayed signal alone, so the dry burst can't hide a silent
// echo. Both times are 100 ms, or 4800 frames, so the first repeat falls into the measured part.
const Controls kRenderControls = {
    {"time_l", "100"}, {"time_r", "100"}, {"feedback", "0.5"}, {"drive", "0.5"}, {"mix", "1"}};

// Takes the first list by value and extends that copy, so the shared constants stay as they are.
// The case tables repeat no symbol from the common lists, so no test depends on which of two
// values for one control would win.
Controls concat(Controls a, const Controls& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One setting of the stereo plugin on top of kRenderControls. The flag is set for the cases that
// switch on a processor.
struct RenderCase {
    const char* name;
    Controls controls;
    bool processor; // also compared with the same render without processors
};

void PrintTo(const RenderCase& c, std::ostream* os)
{
    *os << c.name;
}

class Lv2ApplyEveryModelAndProcessor : public ::testing::TestWithParam<RenderCase> {};

TEST_P(Lv2ApplyEveryModelAndProcessor, FiniteAudibleEchoes)
{
    SKIP_WITHOUT(ONDREL_LV2APPLY);
    const RenderCase& c = GetParam();
    ScratchFolder folder;
    writeAudio(folder / "in.wav", toneBurst());
    // The case's controls follow the common ones, so a case lists just what sets it apart.
    const RunResult run = lv2apply(kStereo, folder / "in.wav", folder / "out.wav", concat(kRenderControls, c.controls));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "the engine reported a failed check";

    const Audio out = readAudio(folder / "out.wav");
    ASSERT_EQ(out.channels, 2);
    ASSERT_EQ(out.frames(), 14400);
    // Goes through the interleaved samples of both channels before the levels are taken, as one
    // NaN would make the RMS useless.
    for (float x : out.samples)
        ASSERT_TRUE(std::isfinite(x));
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_GT(rms(out.channel(ch), 4800), kSilentRms)
            << "channel " << ch << ": the echoes (the output at mix 1) are silent; a kernel that is still a "
            << "no-op writes nothing";

    // The model cases end here. Their echoes need only be finite and audible; a comparison with
    // the plain render is meant for processors.
    if (!c.processor)
        return;
    // The same burst and the same common controls without the case's own, so a difference between
    // the files comes from what the case added.
    const RunResult plain = lv2apply(kStereo, folder / "in.wav", folder / "plain.wav", kRenderControls);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const Audio reference = readAudio(folder / "plain.wav");
    // The loop below reads both files with one index, so their sizes must agree first.
    ASSERT_EQ(reference.samples.size(), out.samples.size());
    double largest = 0.0;
    for (size_t i = 0; i < out.samples.size(); ++i)
        largest = std::max(largest, static_cast<double>(std::fabs(out.samples[i] - reference.samples[i])));
    // Audible echoes alone would not show that a processor ran, since the delay produces them
    // without it. At least one sample has to move by more than 0.001.
    EXPECT_GT(largest, kDifferentPeak) << "the processor left the render unchanged";
}

// The model cases name their model by number, while the processor cases leave it at its default,
// as the plain render does. The names become part of the test names, so they have to be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Lv2Apply, Lv2ApplyEveryModelAndProcessor,
    ::testing::Values(
        RenderCase{"Clean", {{"model", "0"}}, false},
        RenderCase{"DigitalColourState2", {{"model", "1"}, {"colour", "2"}}, false},
        RenderCase{"Echorec", {{"model", "2"}}, false}, RenderCase{"Bbd", {{"model", "3"}}, false},
        RenderCase{"Lofi", {{"model", "4"}}, false}, RenderCase{"Tape", {{"model", "5"}}, false},
        RenderCase{"Chorus", {{"chorus", "1"}, {"chorus_preset", "3"}}, true},
        RenderCase{"PitchShift", {{"pitch", "1"}, {"pitch_semitones", "7"}}, true},
        RenderCase{"Detune", {{"detune", "1"}, {"detune_cents", "20"}}, true},
        RenderCase{"Flanger",
                   {{"flanger", "1"}, {"flanger_rate", "1"}, {"flanger_depth", "0.5"}, {"flanger_feedback", "0.5"}},
                   true},
        RenderCase{"ChorusInTheLoop", {{"chorus", "1"}, {"chorus_preset", "1"}, {"placement", "1"}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The same output as ondrel-render ------------------------------------------------------

struct SameAsRendererCase {
    const char* name;
    // The same settings are written twice, here as port symbols and values and below as command
    // line options. Change one and the other has to follow, or the test compares two different
    // sounds.
    Controls controls;                // after kCommonControls
    // In the tempo case note 8 goes with "1/8d" and note 6 with "1/8". At 180 bpm an eighth lasts
    // 166.67 ms, or 8000 frames, and a dotted eighth 250 ms, or 12000 frames, so both echoes start
    // within the 14400 frames of the file.
    std::vector<std::string> options; // after kCommonOptions
    // The default lets a case leave the field out and so ask for equality. The flanger case is the
    // one that sets it.
    double tolerance = 0.0;           // absolute; 0: equal sample for sample
};

void PrintTo(const SameAsRendererCase& c, std::ostream* os)
{
    *os << c.name;
}

// The two times differ, so swapped channels would show up in the comparison.
const Controls kCommonControls = {
    {"time_l", "100"}, {"time_r", "170"}, {"feedback", "0.6"}, {"drive", "0.5"}, {"mix", "0.7"}};
// Has to state the same values as kCommonControls. The tail of 0 matters for the length:
// lv2apply's file is as long as its input, and the size check in the test needs the renderer's to
// match.
const std::vector<std::string> kCommonOptions = {"--time", "100,170", "--feedback", "0.6", "--drive", "0.5",
                                                 "--mix",  "0.7",     "--tail",     "0",   "--float", "--quiet"};

class Lv2ApplySameAsRenderer : public ::testing::TestWithParam<SameAsRendererCase> {};

TEST_P(Lv2ApplySameAsRenderer, SampleForSample)
{
    SKIP_WITHOUT(ONDREL_LV2APPLY);
    const SameAsRendererCase& c = GetParam();
    ScratchFolder folder;
    writeAudio(folder / "in.wav", toneBurst());

    const RunResult plugin =
        lv2apply(kStereo, folder / "in.wav", folder / "plugin.wav", concat(kCommonControls, c.controls));
    ASSERT_EQ(plugin.exitCode, 0) << plugin.err;
    std::vector<std::string> options = kCommonOptions;
    options.insert(options.end(), c.options.begin(), c.options.end());
    // The two file names follow the options, input before output.
    options.push_back(folder / "in.wav");
    options.push_back(folder / "renderer.wav");
    const RunResult renderer = runRenderer(options);
    ASSERT_EQ(renderer.exitCode, 0) << renderer.err;

    const Audio a = readAudio(folder / "plugin.wav");
    const Audio b = readAudio(folder / "renderer.wav");
    ASSERT_EQ(a.channels, b.channels);
    // Checked before the loop, which reads both files with one index.
    ASSERT_EQ(a.samples.size(), b.samples.size());
    size_t differing = 0;
    // Starts one past the last sample, so the first difference found replaces it through std::min.
    size_t first = a.samples.size();
    double largest = 0.0;
    for (size_t i = 0; i < a.samples.size(); ++i) {
        // Widened to double before subtracting, so the subtraction adds no float rounding to a
        // difference held against a tolerance as small as 1e-5.
        const double difference = std::fabs(static_cast<double>(a.samples[i]) - b.samples[i]);
        largest = std::max(largest, difference);
        // Strictly greater, so with a tolerance of 0 equal samples pass and the smallest
        // difference counts.
        if (difference > c.tolerance) {
            first = std::min(first, i);
            ++differing;
        }
    }
    // Two interleaved channels: sample index 9601 is frame 4800, channel 1. The loop runs to the
    // end before this check, so the message gives the largest difference as well as the first.
    EXPECT_EQ(differing, 0u) << "largest difference " << largest << "; the first beyond " << c.tolerance << " at frame "
                             << first / 2 << ", channel " << first % 2;
    // Two silent files would agree perfectly. The left echo starts at 100 ms, frame 4800, so the
    // level is taken from there.
    EXPECT_GT(rms(a.channel(0), 4800), kSilentRms) << "a comparison of silence proves nothing";
}

// The deterministic models (Echorec and Tape seed their noise from the clock).
INSTANTIATE_TEST_SUITE_P(
    Lv2Apply, Lv2ApplySameAsRenderer,
    ::testing::Values(
        SameAsRendererCase{"Clean", {}, {}}, SameAsRendererCase{"Digital", {{"model", "1"}}, {"--model", "digital"}},
        SameAsRendererCase{"BbdColourState1", {{"model", "3"}, {"colour", "1"}}, {"--model", "bbd", "--colour", "1"}},
        SameAsRendererCase{"Lofi", {{"model", "4"}}, {"--model", "lofi"}},
        SameAsRendererCase{"TempoSync",
                           {{"sync", "1"}, {"note_l", "8"}, {"note_r", "6"}, {"bpm", "180"}},
                           {"--time", "1/8d,1/8", "--bpm", "180"}},
        SameAsRendererCase{
            "PitchShift", {{"pitch", "1"}, {"pitch_semitones", "7"}, {"pitch_mix", "0.8"}}, {"--pitch", "7:0.8"}},
        SameAsRendererCase{"DetuneInTheLoop",
                           {{"detune", "1"}, {"detune_cents", "-20"}, {"placement", "1"}},
                           {"--detune", "-20", "--placement", "loop"}},
        SameAsRendererCase{"Chorus", {{"chorus", "1"}, {"chorus_preset", "3"}}, {"--chorus", "3"}},
        SameAsRendererCase{"Flanger",
                           {{"flanger", "1"},
                            {"flanger_rate", "1"},
                            {"flanger_depth", "0.5"},
                            {"flanger_feedback", "0.5"},
                            {"flanger_mix", "0.8"}},
                           {"--flanger", "1,0.5,0.5:0.8"},
                           // The flanger's read offset, (32 - n) + |phase| x depth, rounds differently in
                           // lv2apply's one-frame blocks than in the renderer's 32-frame blocks.
                           1e-5}),
    [](const auto& info) { return std::string(info.param.name); });

// Repeatable renders: ONDREL_NOISE_SEED -------------------------------------------------

// The plugin's engine reads the variable from the host's environment when the plugin is
// instantiated: with it, the noisy models render the same file every time.
class Lv2ApplySeeded : public ::testing::TestWithParam<std::tuple<const char*, const char*>> {
protected:
    // Renders the fixture's in.wav, which the test has to write first, into a file of the given
    // name. The seed is not a parameter: it comes from the environment at the time of the call.
    Audio render(const std::string& name)
    {
        // Model and colour are kept as text because they go straight into lv2apply's arguments.
        const auto [model, colour] = GetParam();
        const RunResult run = lv2apply(kStereo, folder / "in.wav", folder / name,
                                       {{"model", model}, {"colour", colour}, {"feedback", "0.6"}, {"mix", "1"}});
        // Not fatal, since GoogleTest's ASSERT macros work only in functions that return void and
        // this one returns the audio.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return readAudio(folder / name);
    }
    // One folder for the whole test, so the three renders share an input and differ in their
    // output names.
    ScratchFolder folder;
};

TEST_P(Lv2ApplySeeded, TheSameSeedRendersTheSameSamples)
{
    SKIP_WITHOUT(ONDREL_LV2APPLY);
    // Written once, so a difference between renders can't come from the input.
    writeAudio(folder / "in.wav", toneBurst());
    Audio a, b, other;
    {
        // A named object, because the variable has to stay set through both renders; a temporary
        // would be gone by the end of this line. The block ends its life before the next seed is
        // set.
        testing_support::ScopedEnvironment seed{"ONDREL_NOISE_SEED", "42"};
        a = render("a.wav");
        b = render("b.wav");
    }
    {
        testing_support::ScopedEnvironment seed{"ONDREL_NOISE_SEED", "43"};
        other = render("other.wav");
    }
    // Two empty vectors are equal, so without this check the comparison below could pass on files
    // that hold no samples.
    ASSERT_FALSE(a.samples.empty());
    EXPECT_TRUE(a.samples == b.samples);
    // The counterpart to the check above: a model that ignored the seed and made no noise would
    // pass that one, but it would give the same samples here.
    EXPECT_FALSE(a.samples == other.samples) << "the seed reaches the plugin's engine";
    EXPECT_GT(rms(a.channel(0), 4800), kSilentRms) << "a comparison of silence proves nothing";
}

// The model numbers 2 and 5 are Echorec and Tape, the two whose noise otherwise starts from the
// clock. Tape is tried with two colours.
INSTANTIATE_TEST_SUITE_P(Lv2Apply, Lv2ApplySeeded,
                         ::testing::Values(std::make_tuple("2", "0"), std::make_tuple("5", "0"),
                                           std::make_tuple("5", "2")),
                         [](const auto& info) {
                             // The first character of the model number picks the name, and the
                             // colour keeps the two Tape cases apart: ("5", "2") becomes
                             // TapeColour2. Another model added above would be called Tape until
                             // this line knows it.
                             return std::string(std::get<0>(info.param)[0] == '2' ? "Echorec" : "Tape") + "Colour" +
                                    std::get<1>(info.param);
                         });

} // namespace
