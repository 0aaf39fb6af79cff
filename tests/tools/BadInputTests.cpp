// ondrel-render facing what it takes from outside: malformed command lines, damaged and
// implausible files, paths it cannot read or write. Every mistake must end the same way:
// one line on standard error, exit 2 (command line) or 1 (files), and the folder exactly
// as it was. Unusual but valid files must render.
#include "EchoCheck.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace render_testing;
namespace fs = std::filesystem;

// Absolute tolerance on an echo's peak. It is finer than one 8-bit step, 1/128 or about 0.0078, so
// a case expecting 127/128 cannot pass with 1.0; a 16-bit step, about 0.00003, lies well inside
// it, so 32767/32768 and 1.0 are not told apart.
constexpr float kAmplitudeTolerance = 0.001f; // covers 24-bit output

// Every file and folder under `root`, as paths relative to it, sorted: a temporary file
// left in a subfolder shows up too.
std::vector<std::string> listTree(const std::string& root)
{
    // Holds names and not contents, so a file overwritten in place looks unchanged here;
    // expectCleanFailure() therefore reads the existing output as well. The iterator throws if a
    // folder cannot be opened, which is why the fixture's write-protected folder has to stay
    // readable.
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        names.push_back(fs::relative(entry.path(), root).string());
    // Directory iteration has no specified order, so without the sort two listings of the same
    // tree could compare unequal.
    std::sort(names.begin(), names.end());
    return names;
}

// Takes the low byte first: 48000 is 0xBB80 and becomes 80 BB 00 00 with size 4. Bits above `size`
// bytes are dropped without notice, and size must not exceed 4, because shifting a 32-bit value by
// 32 or more is undefined.
void appendLittleEndian(std::string& bytes, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A canonical 44-byte WAV header with every field as given, however implausible (the
// kind of file libsndfile itself refuses to write), then `payload`.
std::string wavBytes(int formatTag, uint32_t channels, uint32_t rate, int bits, uint32_t claimedDataBytes,
                     const std::string& payload)
{
    // Bytes per frame, in whole bytes: 3 channels of 16 bits give 6, 1 channel of 12 bits gives 1,
    // and 0 bits give 0. For 65535 channels of 16 bits it is 131070, of which the 2-byte field
    // further down keeps the low 16 bits, 65534.
    const uint32_t blockAlign = channels * static_cast<uint32_t>(bits) / 8;
    std::string bytes = "RIFF";
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of the format chunk with its
    // header and 8 of the data chunk's header make 36, plus the data. A claim of 0xffffffff wraps
    // round to 35 in unsigned arithmetic.
    appendLittleEndian(bytes, 36 + claimedDataBytes, 4);
    bytes += "WAVEfmt ";
    appendLittleEndian(bytes, 16, 4);
    appendLittleEndian(bytes, static_cast<uint32_t>(formatTag), 2);
    appendLittleEndian(bytes, channels, 2);
    appendLittleEndian(bytes, rate, 4);
    appendLittleEndian(bytes, rate * blockAlign, 4);
    appendLittleEndian(bytes, blockAlign, 2);
    appendLittleEndian(bytes, static_cast<uint32_t>(bits), 2);
    bytes += "data";
    appendLittleEndian(bytes, claimedDataBytes, 4);
    return bytes + payload;
}

// 16-bit PCM: `frames` frames of `channels` channels, the first frame at full scale.
std::string pcm16Payload(int channels, long frames)
{
    std::string payload(static_cast<size_t>(frames * channels * 2), '\0');
    for (int c = 0; c < channels && frames > 0; ++c) {
        // FF 7F is 0x7FFF in little-endian order, 32767, the largest 16-bit sample; it reads back
        // as 32767/32768, the echo value expected by the cases that check an echo of this payload.
        payload[static_cast<size_t>(2 * c)] = static_cast<char>(0xff);
        payload[static_cast<size_t>(2 * c + 1)] = static_cast<char>(0x7f);
    }
    return payload;
}

// A PCM file (format tag 1) whose header agrees with its payload. With 0 channels the payload is
// empty whatever the frame count, so the header claims 0 data bytes.
std::string pcm16Wav(int channels, uint32_t rate, long frames)
{
    const std::string payload = pcm16Payload(channels, frames);
    return wavBytes(1, static_cast<uint32_t>(channels), rate, 16, static_cast<uint32_t>(payload.size()), payload);
}

// Replaces `path` by a Unix socket: a directory entry no one can open for reading, not even
// the superuser.
void makeSocket(const std::string& path)
{
    // bind() creates the directory entry itself and fails if the path already exists, so the
    // regular file has to go first.
    fs::remove(path);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array. The strict comparison leaves room for a terminating null,
    // which the zero-initialised address already holds, and a longer path ends the helper here
    // before the copy could overrun the array.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    // Closing the descriptor leaves the entry in the folder, where opening it as a file still
    // fails.
    close(fd);
}

// The fixture every failing case runs in: a valid input, an existing output that must stay
// as it is, and for the file cases one file or folder per kind of damage. "@name" in a
// case's arguments is the file `name` in the scratch folder.
class Fixture {
  public:
    explicit Fixture(bool inDamagedFiles)
    {
        writeAudio(folder / "in.wav", impulse(48000, 1, 4800));
        // Plain text rather than audio: expectCleanFailure() looks for exactly these four letters,
        // so a renderer that had truncated or replaced the file would show.
        writeText(folder / "out.wav", "keep");
        if (inDamagedFiles)
            writeDamagedFiles();
        // Taken last, after the fixture's own files exist; taken earlier, it would make them look
        // like files the renderer left behind.
        before = listTree(folder.path());
    }

    ~Fixture()
    {
        // The destructor's body runs before the members are destroyed, so both entries have
        // ordinary permissions again by the time the scratch folder goes. Without the damaged
        // files neither path exists, and the failing chmod() calls have no effect.
        chmod((folder / "read-only").c_str(), 0755);
        chmod((folder / "unreadable.wav").c_str(), 0644);
    }

    // Resolves a case's patterns at run time, since the scratch folder's path is not known when
    // the case table is written. Arguments without a leading @ pass through as they are, the empty
    // string included, which cases use for empty paths and values.
    std::vector<std::string> args(const std::vector<std::string>& pattern) const
    {
        std::vector<std::string> resolved;
        for (const std::string& arg : pattern) {
            // Has to come before the general rule, which would look inside the scratch folder even
            // when readOnlyFolder is /proc. Position 10 is the slash, so "@read-only/out.wav"
            // becomes readOnlyFolder followed by "/out.wav".
            if (arg.rfind("@read-only/", 0) == 0)
                resolved.push_back(readOnlyFolder + arg.substr(10));
            else
                resolved.push_back(arg.size() > 1 && arg[0] == '@' ? folder / arg.substr(1) : arg);
        }
        return resolved;
    }

    // The run failed cleanly: `exitCode`, one error line holding `message`, nothing on
    // standard output, the folder as it was and the existing output untouched.
    void expectCleanFailure(const RunResult& run, int exitCode, const std::string& message) const
    {
        EXPECT_EQ(run.exitCode, exitCode) << run.err;
        // rfind() with start position 0 can match at the very beginning and nowhere else, which
        // makes this a test for the prefix.
        EXPECT_EQ(run.err.rfind("ondrel-render: error: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(message), std::string::npos) << "expected: " << message << "\nwritten:  " << run.err;
        // One newline here and a newline as the last character in the next check together mean a
        // single, completed line; a message that let a typed newline through would count two.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(!run.err.empty() && run.err.back() == '\n') << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(listTree(folder.path()), before) << "no output and no temporary file";
        EXPECT_EQ(readText(folder / "out.wav"), "keep") << "the existing output stays";
    }

    ScratchFolder folder;
    // Set by writeDamagedFiles() and empty otherwise, so "@read-only/" is for cases whose fixture
    // has the damaged files.
    std::string readOnlyFolder;
    std::vector<std::string> before;

  private:
    void writeDamagedFiles()
    {
        writeText(folder / "empty.wav", "");
        writeText(folder / "riff-only.wav", "RIFF");
        std::string junk(4096, '\0');
        // A linear congruential generator with a fixed start gives the same bytes in each run, so
        // a failure can be repeated. The arithmetic wraps at 32 bits, which is well defined for
        // unsigned values.
        uint32_t state = 7;
        for (char& byte : junk) {
            state = state * 1664525u + 1013904223u;
            // The top byte is used because the low bits of such a generator repeat after short
            // periods.
            byte = static_cast<char>(state >> 24);
        }
        writeText(folder / "junk.wav", junk);
        // Keeps 30 of the 44 header bytes: the format chunk's fields begin at byte 20, so the file
        // ends two bytes into the 4-byte byte rate.
        writeText(folder / "cut-in-header.wav", pcm16Wav(1, 48000, 100).substr(0, 30));
        writeText(folder / "three-channels.wav", pcm16Wav(3, 48000, 100));
        writeText(folder / "no-channels.wav", pcm16Wav(0, 48000, 100));
        writeText(folder / "65535-channels.wav", wavBytes(1, 65535, 48000, 16, 0, ""));
        writeText(folder / "rate-0.wav", pcm16Wav(1, 0, 100));
        // One above 192000 Hz, the rate that the UnusualFileTest case TheEnginesTopRate renders,
        // so the two cases pin the limit from both sides.
        writeText(folder / "rate-192001.wav", pcm16Wav(1, 192001, 100));
        // The largest signed 32-bit value is still expected to be reported as a sample rate, while
        // 4294967295 in the next file does not fit a signed 32-bit int and is expected to end as
        // an unreadable file.
        writeText(folder / "rate-2147483647.wav", pcm16Wav(1, 2147483647u, 100));
        writeText(folder / "rate-4294967295.wav", pcm16Wav(1, 4294967295u, 100));
        writeText(folder / "bits-0.wav", wavBytes(1, 1, 48000, 0, 100, std::string(100, '\0')));
        // Format tag 3 is IEEE float, which has no 12-bit form in WAV files; the block size rounds
        // down to 1 byte.
        writeText(folder / "bits-12.wav", wavBytes(3, 1, 48000, 12, 100, std::string(100, '\0')));
        {
            // A FLAC file cut in half: the decoder fails midway, after the output was started.
            Audio noise = silence(48000, 2, 12000);
            // Noise compresses poorly, so half of the file's bytes reach well beyond the header
            // and into the audio frames, which is where the cut has to fall.
            uint32_t seed = 1;
            for (float& x : noise.samples) {
                seed = seed * 1664525u + 1013904223u;
                // The shift leaves a 24-bit integer, which a float holds exactly; divided by 2^24
                // it lies between 0 and just below 1, and the subtraction centres it: -0.5 up to
                // just below 0.5, with no clipping in the 16-bit file.
                x = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
            }
            writeAudio(folder / "whole.flac", noise, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
            const std::string bytes = readText(folder / "whole.flac");
            writeText(folder / "cut-in-data.flac", bytes.substr(0, bytes.size() / 2));
            // A FLAC file opens with a 4-byte marker, a 4-byte block header and 34 bytes of stream
            // information, 42 in all, so 20 bytes end inside the stream information.
            writeText(folder / "cut-in-header.flac", bytes.substr(0, 20));
        }

        // Unreadable input: no permissions, or (for the superuser, whom permissions do not
        // stop) a socket.
        writeAudio(folder / "unreadable.wav", impulse(48000, 1, 480));
        chmod((folder / "unreadable.wav").c_str(), 0);
        if (access((folder / "unreadable.wav").c_str(), R_OK) == 0)
            makeSocket(folder / "unreadable.wav");

        // An output folder nobody may write in; the superuser may write anywhere but /proc.
        fs::create_directory(folder / "read-only");
        // Read and search permission remain, so listTree() can still walk the folder while
        // creating entries in it is denied.
        chmod((folder / "read-only").c_str(), 0555);
        readOnlyFolder = access((folder / "read-only").c_str(), W_OK) == 0 ? "/proc" : folder / "read-only";
    }
};

// One run that has to fail, shared by the command line and the file suites; the suite decides the
// exit code, the case supplies the arguments and part of the message.
struct FailureCase {
    // Becomes the last part of the test's name, so it must be unique within its suite and consist
    // of letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::vector<std::string> args;
    const char* message; // part of the error line
};

// GoogleTest finds this overload through argument-dependent lookup and prints the case's name
// where it would otherwise dump the struct's bytes.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

// Command lines --------------------------------------------------------------------------

class CommandLineErrorTest : public ::testing::TestWithParam<FailureCase> {};

// Runs one bad command line against a fresh fixture, so no case sees what another left behind. The
// damaged files are left out: the input and output the fixture provides are usable, which leaves
// the command line as the reason for the failure.
TEST_P(CommandLineErrorTest, OneLineExitTwoAndNoFileTouched)
{
    const FailureCase& c = GetParam();
    const Fixture fixture(false);
    fixture.expectCleanFailure(runRenderer(fixture.args(c.args)), 2, c.message);
}

// The value under test, then a valid input and output.
std::vector<std::string> with(std::vector<std::string> options)
{
    // The options stand before the files, so with({"--mix", "-0.5"}) becomes --mix -0.5 @in.wav
    // @out.wav. An option without its value at the end of the list would be followed by "@in.wav";
    // the cases for a value missing at the end of the line therefore spell out their arguments
    // with the option last.
    options.push_back("@in.wav");
    options.push_back("@out.wav");
    return options;
}

// Each message is a fragment searched for in the error line, so a case may quote just the telling
// part. Text that gives no finite number is refused before the range is looked at: 1e999 overflows
// a double and is not a number, while 1e300 is one and is out of range. A note value is a share of
// a whole note, four beats: at 20 bpm that is 4 * 3000 = 12000 ms, times 9999 is 1.19988e+08 ms;
// at 400 bpm it is 600 ms, divided by 9999 about 0.060006 ms.
INSTANTIATE_TEST_SUITE_P(
    Renderer, CommandLineErrorTest,
    ::testing::Values(
        // Numbers: strtod's whole text, finite, then the range.
        FailureCase{"FeedbackEmpty", with({"--feedback", ""}), "--feedback: '' is not a number"},
        FailureCase{"FeedbackTrailingGarbage", with({"--feedback", "0.5x"}), "'0.5x' is not a number"},
        FailureCase{"FeedbackLeadingSpace", with({"--feedback", " 0.5"}), "' 0.5' is not a number"},
        FailureCase{"FeedbackTrailingSpace", with({"--feedback", "0.5 "}), "'0.5 ' is not a number"},
        FailureCase{"FeedbackDecimalComma", with({"--feedback", "0,5"}), "'0,5' is not a number"},
        FailureCase{"FeedbackNaN", with({"--feedback", "nan"}), "'nan' is not a number"},
        FailureCase{"FeedbackNaNWithPayload", with({"--feedback", "nan(0x1)"}), "'nan(0x1)' is not a number"},
        FailureCase{"DriveInfinity", with({"--drive", "inf"}), "--drive: 'inf' is not a number"},
        FailureCase{"DriveMinusInfinity", with({"--drive", "-infinity"}), "'-infinity' is not a number"},
        FailureCase{"MixBeyondDouble", with({"--mix", "1e999"}), "--mix: '1e999' is not a number"},
        FailureCase{"FeedbackJustAboveOne", with({"--feedback", "1.0000001"}),
                    "--feedback: '1.0000001' is out of range (0 to 1)"},
        FailureCase{"FeedbackBeyondFloat", with({"--feedback", "1e300"}), "--feedback: '1e300' is out of range"},
        FailureCase{"MixNegative", with({"--mix", "-0.5"}), "--mix: '-0.5' is out of range (0 to 1)"},
        FailureCase{"ColourBeyondInt", with({"--colour", "99999999999"}),
                    "--colour: '99999999999' is out of range (0 to 2)"},
        FailureCase{"ColourBelowInt", with({"--colour", "-2147483649"}), "'-2147483649' is out of range (0 to 2)"},
        FailureCase{"ColourFraction", with({"--colour", "1.5"}), "--colour: '1.5' is not a whole number"},
        FailureCase{"ColourWord", with({"--colour", "two"}), "--colour: 'two' is not a number"},
        FailureCase{"ColorSpellingOutOfRange", with({"--color", "-1"}), "--color: '-1' is out of range (0 to 2)"},
        FailureCase{"BpmZero", with({"--time", "1/4", "--bpm", "0"}), "--bpm: '0' is out of range (20 to 400)"},
        FailureCase{"BpmNaN", with({"--time", "1/4", "--bpm", "NaN"}), "--bpm: 'NaN' is not a number"},
        FailureCase{"BpmEmpty", with({"--time", "1/4", "--bpm", ""}), "--bpm: '' is not a number"},

        // --time: one value or L,R, each in ms or a note value.
        FailureCase{"TimeEmpty", with({"--time", ""}), "--time: '' is not a number"},
        FailureCase{"TimeRightMissing", with({"--time", "100,"}), "--time R: '' is not a number"},
        FailureCase{"TimeLeftMissing", with({"--time", ",100"}), "--time L: '' is not a number"},
        FailureCase{"TimeOnlyAComma", with({"--time", ","}), "--time L: '' is not a number"},
        FailureCase{"TimeThreeValues", with({"--time", "100,200,300"}), "--time takes one value or L,R"},
        FailureCase{"TimeBelowOneMs", with({"--time", "0.5"}), "--time: '0.5' is out of range (1 to 10000 ms)"},
        FailureCase{"TimeJustAboveTenSeconds", with({"--time", "10000.001"}),
                    "--time: '10000.001' is out of range (1 to 10000 ms)"},
        FailureCase{"TimeNegative", with({"--time", "-250"}), "'-250' is out of range"},
        FailureCase{"TimeRightOutOfRange", with({"--time", "100,20000"}),
                    "--time R: '20000' is out of range (1 to 10000 ms)"},
        FailureCase{"TimeInfinity", with({"--time", "inf,100"}), "--time L: 'inf' is not a number"},
        FailureCase{"NoteZeroDenominator", with({"--time", "1/0", "--bpm", "120"}), "'1/0' is not a note value"},
        FailureCase{"NoteZeroNumerator", with({"--time", "0/4", "--bpm", "120"}), "'0/4' is not a note value"},
        FailureCase{"NoteNoNumerator", with({"--time", "/4", "--bpm", "120"}), "'/4' is not a note value"},
        FailureCase{"NoteNoDenominator", with({"--time", "1/", "--bpm", "120"}), "'1/' is not a note value"},
        FailureCase{"NoteNegativeDenominator", with({"--time", "1/-4", "--bpm", "120"}), "'1/-4' is not a note value"},
        FailureCase{"NoteTwoSuffixes", with({"--time", "1/4dd", "--bpm", "120"}), "'1/4dd' is not a note value"},
        FailureCase{"NoteUnknownSuffix", with({"--time", "1/4x", "--bpm", "120"}), "'1/4x' is not a note value"},
        FailureCase{"NoteFiveDigitCount", with({"--time", "99999/1", "--bpm", "120"}), "'99999/1' is not a note value"},
        FailureCase{"NoteTooLongAt20Bpm", with({"--time", "9999/1", "--bpm", "20"}),
                    "--time: '9999/1' at 20 bpm is a delay of 1.19988e+08 ms, out of range (1 to 10000 ms)"},
        FailureCase{"NoteTooShortAt400Bpm", with({"--time", "1/9999", "--bpm", "400"}),
                    "--time: '1/9999' at 400 bpm is a delay of 0.060006 ms, out of range (1 to 10000 ms)"},
        FailureCase{"NoteOnTheRightWithoutBpm", with({"--time", "100,1/4"}),
                    "--time R: the note value '1/4' needs --bpm"},

        // The processors: VALUE[:MIX], and the flanger's three values.
        FailureCase{"ChorusPresetBeyondInt", with({"--chorus", "4294967297"}),
                    "--chorus preset: '4294967297' is out of range (0 to 5)"},
        FailureCase{"ChorusPresetFraction", with({"--chorus", "2.5"}), "--chorus preset: '2.5' is not a whole number"},
        FailureCase{"ChorusPresetMissing", with({"--chorus", ":0.5"}), "--chorus preset: '' is not a number"},
        FailureCase{"ChorusMixEmpty", with({"--chorus", "3:"}), "--chorus mix: '' is not a number"},
        FailureCase{"ChorusTwoMixes", with({"--chorus", "3:0.5:0.2"}), "--chorus mix: '0.5:0.2' is not a number"},
        FailureCase{"ChorusMixNaN", with({"--chorus", "3:nan"}), "--chorus mix: 'nan' is not a number"},
        FailureCase{"ChorusMixAboveOne", with({"--chorus", "3:1.5"}), "--chorus mix: '1.5' is out of range (0 to 1)"},
        FailureCase{"ChorusMixNegative", with({"--chorus", "3:-0.1"}), "--chorus mix: '-0.1' is out of range"},
        FailureCase{"PitchEmpty", with({"--pitch", ""}), "--pitch: '' is not a number"},
        FailureCase{"PitchMixEmpty", with({"--pitch", "7:"}), "--pitch mix: '' is not a number"},
        FailureCase{"PitchBelowTwoOctaves", with({"--pitch", "-25"}),
                    "--pitch: '-25' is out of range (-24 to 12 semitones)"},
        FailureCase{"PitchInfinityWithMix", with({"--pitch", "inf:0.5"}), "--pitch: 'inf' is not a number"},
        FailureCase{"PitchMixTrailingGarbage", with({"--pitch", "7:0.5x"}), "--pitch mix: '0.5x' is not a number"},
        FailureCase{"DetuneBeyondHundredCents", with({"--detune", "101"}),
                    "--detune: '101' is out of range (-100 to 100 cents)"},
        FailureCase{"DetuneMixNegative", with({"--detune", "20:-0.1"}), "--detune mix: '-0.1' is out of range"},
        FailureCase{"DetuneCentsMissing", with({"--detune", ":0.5"}), "--detune: '' is not a number"},
        FailureCase{"FlangerTwoValues", with({"--flanger", "1,0.5"}), "--flanger needs RATE,DEPTH,FEEDBACK[:MIX]"},
        FailureCase{"FlangerFourValues", with({"--flanger", "1,0.5,0.5,0.5"}),
                    "--flanger needs RATE,DEPTH,FEEDBACK[:MIX]"},
        FailureCase{"FlangerTrailingComma", with({"--flanger", "1,0.5,0.5,"}),
                    "--flanger needs RATE,DEPTH,FEEDBACK[:MIX]"},
        FailureCase{"FlangerDepthMissing", with({"--flanger", "1,,0.5"}), "--flanger depth: '' is not a number"},
        FailureCase{"FlangerOnlyCommas", with({"--flanger", ",,"}), "--flanger rate: '' is not a number"},
        FailureCase{"FlangerMixEmpty", with({"--flanger", "1,0.5,0.5:"}), "--flanger mix: '' is not a number"},
        FailureCase{"FlangerMixAmongTheValues", with({"--flanger", "1:0.5,0.5,0.5"}),
                    "--flanger mix: '0.5,0.5,0.5' is not a number"},
        FailureCase{"FlangerMixAboveOne", with({"--flanger", "1,0.5,0.5:2"}),
                    "--flanger mix: '2' is out of range (0 to 1)"},
        FailureCase{"FlangerRateTooSlow", with({"--flanger", "0.01,0.5,0.5"}),
                    "--flanger rate: '0.01' is out of range (0.05 to 10 Hz)"},
        FailureCase{"FlangerFeedbackNaN", with({"--flanger", "1,0.5,nan"}),
                    "--flanger feedback: 'nan' is not a number"},
        FailureCase{"FlangerDepthAboveOne", with({"--flanger", "1,1.5,0.5"}),
                    "--flanger depth: '1.5' is out of range (0 to 1)"},

        // --tail.
        FailureCase{"TailNegative", with({"--tail", "-1"}), "--tail: '-1' is out of range (0 to 600 s)"},
        FailureCase{"TailHuge", with({"--tail", "1e9"}), "--tail: '1e9' is out of range (0 to 600 s)"},
        FailureCase{"TailBeyondInt", with({"--tail", "99999999999"}), "--tail: '99999999999' is out of range"},
        FailureCase{"TailNaN", with({"--tail", "nan"}), "--tail: 'nan' is not a number"},
        FailureCase{"TailInfinity", with({"--tail", "inf"}), "--tail: 'inf' is not a number"},
        FailureCase{"TailEmpty", with({"--tail", ""}), "--tail: '' is not a number"},
        // A seed is decimal digits, as the engine reads them from ONDREL_NOISE_SEED.
        FailureCase{"SeedNegative", with({"--seed", "-1"}),
                    "--seed: '-1' is not a whole number from 0 to 18446744073709551615"},
        FailureCase{"SeedOneBeyondTheLargest", with({"--seed", "18446744073709551616"}),
                    "--seed: '18446744073709551616' is out of range (0 to 18446744073709551615)"},
        FailureCase{"SeedFarBeyond", with({"--seed=99999999999999999999999"}), "is out of range"},
        FailureCase{"SeedFraction", with({"--seed", "1.5"}), "--seed: '1.5' is not a whole number"},
        FailureCase{"SeedExponent", with({"--seed", "1e3"}), "--seed: '1e3' is not a whole number"},
        FailureCase{"SeedHexadecimal", with({"--seed", "0x10"}), "--seed: '0x10' is not a whole number"},
        FailureCase{"SeedPlusSign", with({"--seed", "+1"}), "--seed: '+1' is not a whole number"},
        FailureCase{"SeedLeadingSpace", with({"--seed", " 1"}), "--seed: ' 1' is not a whole number"},
        FailureCase{"SeedEmpty", with({"--seed", ""}), "--seed: '' is not a whole number"},
        FailureCase{"SeedControlCharacter", with({"--seed", "1\n"}), "--seed: '1\\n' is not a whole number"},

        // Names.
        FailureCase{"ModelEmpty", with({"--model", ""}), "--model: unknown model ''"},
        FailureCase{"ModelCapitalised", with({"--model", "Tape"}), "--model: unknown model 'Tape'"},
        FailureCase{"ModelAttachedEmpty", with({"--model="}), "--model: unknown model ''"},
        FailureCase{"PlacementEmpty", with({"--placement", ""}), "--placement: '' is neither 'wet' nor 'loop'"},
        FailureCase{"PlacementUnknown", with({"--placement", "middle"}), "'middle' is neither 'wet' nor 'loop'"},

        // A missing value: at the end of the line, or another option where the value should be.
        FailureCase{"TailAtTheEnd", {"@in.wav", "@out.wav", "--tail"}, "--tail needs a value"},
        FailureCase{"FlangerAtTheEnd", {"@in.wav", "@out.wav", "--flanger"}, "--flanger needs a value"},
        FailureCase{"SeedAtTheEnd", {"@in.wav", "@out.wav", "--seed"}, "--seed needs a value"},
        FailureCase{"ModelFollowedByAnOption", with({"--model", "--time", "100"}), "--model needs a value"},
        FailureCase{"DemoFollowedByAnOption", {"--demo", "--quiet"}, "--demo needs a value"},

        // Flags with values, unknown options.
        FailureCase{"QuietWithAValue", with({"--quiet=1"}), "--quiet takes no value"},
        FailureCase{"FloatWithAValue", with({"--float=yes"}), "--float takes no value"},
        FailureCase{"HelpWithAValue", {"--help=1"}, "--help takes no value"},
        FailureCase{"UnknownShortOption", with({"-x"}), "unknown option '-x'"},
        FailureCase{"ShortOptionWithAValue", with({"-q=1"}), "unknown option '-q=1'"},
        FailureCase{"ThreeDashes", with({"---model", "tape"}), "unknown option '---model'"},
        FailureCase{"CapitalisedOption", with({"--Model", "tape"}), "unknown option '--Model'"},
        FailureCase{"AbbreviatedOption", with({"--tim", "100"}), "unknown option '--tim'"},

        // Files on the command line.
        FailureCase{"NoFiles", {}, "missing INPUT and OUTPUT"},
        FailureCase{"OnlyInputAfterDoubleDash", {"--", "@in.wav"}, "missing OUTPUT"},
        FailureCase{"ThreeFiles", {"@in.wav", "@out.wav", "@in.wav"}, "too many file arguments"},
        FailureCase{"DemoWithFiles", {"--demo", "@demo", "@in.wav"}, "--demo takes a folder and no INPUT or OUTPUT"},
        FailureCase{"DemoWithSoundOptions", {"--demo", "@demo", "--model", "tape"}, "--demo renders a fixed set"},
        FailureCase{"DemoEmptyFolder", {"--demo", ""}, "--demo needs a folder"},

        // Control characters in what the user typed stay on the error's one line.
        FailureCase{"NewlineInAModelName", with({"--model", "tape\nclean"}), "unknown model 'tape\\nclean'"},
        FailureCase{"EscapeSequenceInANumber", with({"--mix", "\x1b[2J0.5"}), "--mix: '\\x1b[2J0.5' is not a number"},
        FailureCase{"CarriageReturnInAnOption", with({"--quiet\r"}), "unknown option '--quiet\\r'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Files ----------------------------------------------------------------------------------

class FileErrorTest : public ::testing::TestWithParam<FailureCase> {};

// The same check as for command lines, but with the damaged files written first and exit code 1
// expected. The fixture's listing includes those files, so a renderer that deleted or renamed its
// bad input would fail as well.
TEST_P(FileErrorTest, OneLineExitOneAndNoFileTouched)
{
    const FailureCase& c = GetParam();
    const Fixture fixture(true);
    fixture.expectCleanFailure(runRenderer(fixture.args(c.args)), 1, c.message);
}

// "@in.wav/out.wav" uses a regular file as if it were a folder. 300 letters plus ".wav" make a
// name of 304 bytes, above the 255 that common file systems allow, and the system's own error text
// is expected for it. A newline in a name has to appear as a backslash and an n, or the error
// would take two lines.
INSTANTIATE_TEST_SUITE_P(
    Renderer, FileErrorTest,
    ::testing::Values(
        FailureCase{"EmptyFile", {"@empty.wav", "@out.wav"}, "empty.wav' is empty"},
        FailureCase{"FourBytes", {"@riff-only.wav", "@out.wav"}, "riff-only.wav' is not in an audio format"},
        FailureCase{"RandomBytes", {"@junk.wav", "@out.wav"}, "junk.wav' is not in an audio format"},
        FailureCase{"WavCutInItsHeader", {"@cut-in-header.wav", "@out.wav"}, "cannot read"},
        FailureCase{"FlacCutInItsHeader", {"@cut-in-header.flac", "@out.wav"}, "cannot read"},
        FailureCase{"FlacCutInItsData", {"@cut-in-data.flac", "@out.wav"}, "cannot read"},
        FailureCase{"ThreeChannelHeader", {"@three-channels.wav", "@out.wav"}, "has 3 channels"},
        FailureCase{"ZeroChannelHeader", {"@no-channels.wav", "@out.wav"}, "cannot read"},
        FailureCase{"MaximumChannelHeader", {"@65535-channels.wav", "@out.wav"}, "cannot read"},
        FailureCase{"RateZero", {"@rate-0.wav", "@out.wav"}, "cannot read"},
        FailureCase{"RateJustAboveTheEngine", {"@rate-192001.wav", "@out.wav"}, "is sampled at 192001 Hz"},
        FailureCase{"RateLargestInt", {"@rate-2147483647.wav", "@out.wav"}, "is sampled at 2147483647 Hz"},
        FailureCase{"RateAllBitsSet", {"@rate-4294967295.wav", "@out.wav"}, "cannot read"},
        FailureCase{"ZeroBitsPerSample", {"@bits-0.wav", "@out.wav"}, "cannot read"},
        FailureCase{"TwelveBitFloat", {"@bits-12.wav", "@out.wav"}, "cannot read"},
        FailureCase{"InputUnreadable", {"@unreadable.wav", "@out.wav"}, "cannot read"},
        FailureCase{"InputMissingWithNewlineInItsName", {"@miss\ning.wav", "@out.wav"}, "miss\\ning.wav"},
        FailureCase{"DemoFolderUnderAFileWithNewlineInItsName", {"--demo", "@in.wav/de\nmo"}, "in.wav/de\\nmo': "},
        FailureCase{"InputPathEmpty", {"", "@out.wav"}, "cannot read ''"},
        FailureCase{"OutputFolderUnwritable", {"@in.wav", "@read-only/out.wav"}, "cannot write"},
        FailureCase{"OutputFolderIsAFile", {"@in.wav", "@in.wav/out.wav"}, "cannot write"},
        FailureCase{"OutputPathEmpty", {"@in.wav", ""}, "cannot write ''"},
        FailureCase{"OutputNameTooLongForAnyFileSystem",
                    {"@in.wav", "@" + std::string(300, 'n') + ".wav"},
                    "File name too long"},
        FailureCase{"OutputWithoutExtension", {"@in.wav", "@out"}, "unknown output format (no extension)"},
        FailureCase{"OutputExtensionUnknown", {"@in.wav", "@out.mp4"}, "unknown output format '.mp4'"},
        FailureCase{"FloatIntoOgg", {"--float", "@in.wav", "@out.ogg"}, ".ogg files do not hold float samples"}),
    [](const auto& info) { return std::string(info.param.name); });

// Unusual files that are valid: they render -------------------------------------------------

struct UnusualCase {
    const char* name;
    // Creates the input when the test runs. The path it gets, "in", has no extension, so the
    // format has to be recognised from the content.
    std::function<void(const std::string& path)> writeInput;
    std::vector<std::string> options; // after --quiet --mix 1 --feedback 0
    std::string output;               // file name
    int rate;
    int channels;
    // Input frames plus the tail: 10 frames at 1 Hz with --tail 5 make 15, and no frames at 8000
    // Hz with --tail 0.5 make 4000.
    long frames;
    // The left delay in frames, counted from an impulse at frame 0: 100 ms at 44100 Hz is frame
    // 4410, and 500 ms at 22050 Hz is frame 11025.
    long echoFrame;  // where channel 0 of the output peaks; -1: not checked
    // Full scale as the input's format stores it: 127/128 for 8 bits, 32767/32768 for 16 bits, 1.0
    // for float.
    float echoValue; // and with what value
};

void PrintTo(const UnusualCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnusualFileTest : public ::testing::TestWithParam<UnusualCase> {};

TEST_P(UnusualFileTest, RendersWithTheInputsRateAndChannels)
{
    const UnusualCase& c = GetParam();
    ScratchFolder folder;
    c.writeInput(folder / "in");
    // Mix 1 leaves the echoes without the dry signal and feedback 0 leaves a single echo per
    // channel, so the loudest sample of the output is that echo.
    std::vector<std::string> args = {"--quiet", "--mix", "1", "--feedback", "0"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(folder / "in");
    args.push_back(folder / c.output);
    const RunResult run = runRenderer(args);
    // An ASSERT, because without a successful run there may be no output file for readAudio() to
    // open.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Sorted because the output's name may fall on either side of "in": "OUT.FLAC" comes before it
    // in byte order, "out.wav" after it.
    std::vector<std::string> expected = {"in", c.output};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder.list(), expected) << "no temporary file left";

    const Audio out = readAudio(folder / c.output);
    EXPECT_EQ(out.sampleRate, c.rate);
    EXPECT_EQ(out.channels, c.channels);
    EXPECT_EQ(out.frames(), c.frames);
    // Stops at the first bad sample instead of reporting thousands. It also protects the search
    // for the peak below, since a NaN breaks the ordering std::max_element relies on.
    for (float x : out.samples)
        ASSERT_TRUE(std::isfinite(x));
    // Nothing to look for when the case expects no echo. The length test also keeps an empty or
    // too short output, already reported by the frame count above, from reaching the dereference
    // of the peak.
    if (c.echoFrame < 0 || out.frames() <= c.echoFrame)
        return;
    const std::vector<float> left = out.channel(0);
    // Compares absolute values, so an echo with its sign flipped is still found as the peak and
    // then fails the value check, which looks at the signed sample.
    const auto peak =
        std::max_element(left.begin(), left.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    // The position has no tolerance: in these cases the delay is a whole number of frames.
    EXPECT_EQ(peak - left.begin(), c.echoFrame);
    EXPECT_NEAR(*peak, c.echoValue, kAmplitudeTolerance);
}

// Returns a function that holds its own copy of the audio, because the case outlives the
// temporaries it is built from. The format value combines libsndfile's container and sample type,
// and the file is written once the test supplies a path.
std::function<void(const std::string&)> audioFile(Audio audio, int format)
{
    return [audio, format](const std::string& path) { writeAudio(path, audio, format); };
}

// For files without frames or with a header that disagrees with their data: the bytes are handed
// over as given, without passing through libsndfile's writer. The std::string keeps the null bytes
// among them.
std::function<void(const std::string&)> rawFile(std::string bytes)
{
    return [bytes](const std::string& path) { writeText(path, bytes); };
}

// Echo frames are delay times rate: 10 ms at 8000 Hz is 80, 1 ms at 192000 Hz is 192. A claim of
// 96000 bytes stands for 48000 mono 16-bit frames where 500 are present. In WavCutWithinAFrame,
// 500 stereo frames are 2000 bytes and the extra "x" is a quarter of a frame, which must not count
// as one. The longest output name, 251 letters plus ".wav", has 255 bytes. EightBitUnsigned sets
// no --time, so its echo at frame 2000 rests on a default delay of 250 ms.
INSTANTIATE_TEST_SUITE_P(
    Renderer, UnusualFileTest,
    ::testing::Values(
        // Full scale in unsigned 8-bit is 255, read back as 127/128.
        UnusualCase{"EightBitUnsigned",
                    audioFile(impulse(8000, 1, 8000), SF_FORMAT_WAV | SF_FORMAT_PCM_U8),
                    {"--tail", "0"},
                    "out.wav",
                    8000,
                    1,
                    8000,
                    2000,
                    127.0f / 128.0f},
        UnusualCase{"SixtyFourBitFloatStereo",
                    audioFile(impulse(44100, 2, 44100), SF_FORMAT_WAV | SF_FORMAT_DOUBLE),
                    {"--tail", "0", "--time", "100,200"},
                    "out.wav",
                    44100,
                    2,
                    44100,
                    4410,
                    1.0f},
        // At 1 Hz a 3 s delay is three frames, and every engine block is one frame long.
        UnusualCase{"OneHertz",
                    audioFile(impulse(1, 1, 10), SF_FORMAT_WAV | SF_FORMAT_FLOAT),
                    {"--time", "3000", "--tail", "5", "--float"},
                    "out.wav",
                    1,
                    1,
                    15,
                    3,
                    1.0f},
        UnusualCase{"OneHertzIntoFlac",
                    audioFile(impulse(1, 1, 10), SF_FORMAT_WAV | SF_FORMAT_FLOAT),
                    {"--time", "3000", "--tail", "0"},
                    "out.flac",
                    1,
                    1,
                    10,
                    3,
                    1.0f},
        UnusualCase{"TheEnginesTopRate",
                    audioFile(impulse(192000, 2, 1920), SF_FORMAT_WAV | SF_FORMAT_FLOAT),
                    {"--time", "1", "--tail", "0"},
                    "out.wav",
                    192000,
                    2,
                    1920,
                    192,
                    1.0f},
        UnusualCase{"MonoAiff",
                    audioFile(impulse(22050, 1, 22050), SF_FORMAT_AIFF | SF_FORMAT_PCM_16),
                    {"--tail", "0", "--time", "500"},
                    "out.aiff",
                    22050,
                    1,
                    22050,
                    11025,
                    32767.0f / 32768.0f},
        // A valid file without frames: the fixed tail alone, or nothing to ring out.
        UnusualCase{"NoFramesWithAFixedTail",
                    rawFile(pcm16Wav(1, 8000, 0)),
                    {"--tail", "0.5"},
                    "out.wav",
                    8000,
                    1,
                    4000,
                    -1,
                    0.0f},
        UnusualCase{"NoFramesRingingOut", rawFile(pcm16Wav(2, 8000, 0)), {}, "out.wav", 8000, 2, 0, -1, 0.0f},
        // libsndfile reads the frames a WAV holds when its header claims more (a cut file)
        // or says nothing (a recorder that never went back to fill in the length).
        UnusualCase{"WavShorterThanItsHeader",
                    rawFile(wavBytes(1, 1, 8000, 16, 96000, pcm16Payload(1, 500))),
                    {"--tail", "0", "--time", "10"},
                    "out.wav",
                    8000,
                    1,
                    500,
                    80,
                    32767.0f / 32768.0f},
        UnusualCase{"WavWithAnUnknownLength",
                    rawFile(wavBytes(1, 2, 8000, 16, 0xffffffffu, pcm16Payload(2, 500))),
                    {"--tail", "0", "--time", "10"},
                    "out.wav",
                    8000,
                    2,
                    500,
                    80,
                    32767.0f / 32768.0f},
        UnusualCase{"WavCutWithinAFrame",
                    rawFile(wavBytes(1, 2, 8000, 16, 96000, pcm16Payload(2, 500) + "x")),
                    {"--tail", "0", "--time", "10"},
                    "out.wav",
                    8000,
                    2,
                    500,
                    80,
                    32767.0f / 32768.0f},
        UnusualCase{"UpperCaseExtension",
                    audioFile(impulse(8000, 1, 800), SF_FORMAT_WAV | SF_FORMAT_FLOAT),
                    {"--tail", "0", "--time", "10"},
                    "OUT.FLAC",
                    8000,
                    1,
                    800,
                    80,
                    1.0f},
        // The temporary file's name is longer than the output's: it must still fit.
        UnusualCase{"OutputNameOfTheLongestLength",
                    audioFile(impulse(8000, 1, 800), SF_FORMAT_WAV | SF_FORMAT_FLOAT),
                    {"--tail", "0", "--time", "10"},
                    std::string(251, 'n') + ".wav",
                    8000,
                    1,
                    800,
                    80,
                    1.0f},
        // --tail at its limit: ten minutes at 1 Hz.
        UnusualCase{"LongestTail",
                    audioFile(impulse(1, 1, 10), SF_FORMAT_WAV | SF_FORMAT_FLOAT),
                    {"--time", "3000", "--tail", "600"},
                    "out.wav",
                    1,
                    1,
                    610,
                    3,
                    1.0f}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
