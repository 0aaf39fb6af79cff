// ondrel-render on a 32-bit float file holding NaN and infinite samples: every model and
// processor renders finite audio that echoes again right after each bad sample, and the
// renderer says how many samples it replaced.
#include "BadAudioSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace render_testing;

struct BadFileCase {
    const char* name;
    std::vector<std::string> options;
};

// gtest finds this overload by argument-dependent lookup and prints the case's name in its
// messages instead of the bytes of the struct.
void PrintTo(const BadFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class RendererBadAudio : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(RendererBadAudio, FiniteOutputAndEchoesWithinASecond)
{
    const BadFileCase& c = GetParam();
    ScratchFolder folder;
    const BadAudio bad = badAudio();
    writeAudio(folder / "in.wav", bad.audio);
    // Counts the bad samples as read back from disk. If writing had altered a NaN or an infinity,
    // the renderer would have less to replace and the warning count checked below would not match.
    long inFile = 0;
    for (float x : readAudio(folder / "in.wav").samples)
        inFile += std::isfinite(x) ? 0 : 1;
    ASSERT_EQ(inFile, bad.badSamples) << "the file holds the bad samples";

    // With --mix 1 the output holds only the echoes, and --tail 0 keeps it as long as the input,
    // which the frame count check relies on. The case's own options follow these, and the two file
    // names come last.
    std::vector<std::string> args = {"--time",     std::to_string(kBadAudioDelayMs),
                                     "--feedback", std::to_string(kBadAudioFeedback),
                                     "--drive",    std::to_string(kBadAudioDrive),
                                     "--mix",      "1",
                                     "--tail",     "0",
                                     "--float",    "--quiet"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {folder / "in.wav", folder / "out.wav"});
    const RunResult run = runRenderer(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Compares the whole of standard error, so a second warning or a progress line would fail the
    // test too.
    EXPECT_EQ(run.err, "ondrel-render: warning: " + std::to_string(bad.badSamples) +
                           " input samples were NaN or infinite and were rendered as 0\n");

    const Audio out = readAudio(folder / "out.wav");
    ASSERT_EQ(out.frames(), bad.audio.frames());
    expectFiniteEchoesAfterEachBadSample(out, bad.times);
}

// The names become part of the gtest test names, so they must be unique and hold only letters and
// digits. The last case puts all four processors in the feedback loop at once.
INSTANTIATE_TEST_SUITE_P(
    Renderer, RendererBadAudio,
    ::testing::Values(BadFileCase{"Clean", {"--model", "clean"}}, BadFileCase{"Digital", {"--model", "digital"}},
                      BadFileCase{"Echorec", {"--model", "echorec"}}, BadFileCase{"Bbd", {"--model", "bbd"}},
                      BadFileCase{"Lofi", {"--model", "lofi"}}, BadFileCase{"Tape", {"--model", "tape"}},
                      BadFileCase{"Chorus", {"--chorus", "3"}}, BadFileCase{"PitchShift", {"--pitch", "7"}},
                      BadFileCase{"Detune", {"--detune", "20"}}, BadFileCase{"Flanger", {"--flanger", "1,0.5,0.5"}},
                      BadFileCase{"EveryProcessorInTheLoopOnTape",
                                  {"--model", "tape", "--placement", "loop", "--chorus", "1", "--pitch", "-5",
                                   "--detune", "10", "--flanger", "2,0.3,0.3"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
