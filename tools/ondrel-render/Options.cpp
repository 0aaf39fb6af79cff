/*
 * Turns the command line into an Options value or throws UsageError with a message for the user.
 * parseOptions() walks the arguments once, checking most values as it meets them, but keeps --time
 * as text, because a note value depends on --bpm, which may come later. After the loop it settles
 * the mode in a fixed order: help or version, then the demo, then a render with its delay times
 * and two files. Numbers pass through parseNumber() and a range check before they are narrowed to
 * float or int; the seed has its own integer parser. A repeated option simply overwrites the
 * earlier value.
 */
#include "Options.h"

#include "Quote.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <vector>

namespace ondrel::render {

namespace {

constexpr double kMaxTailSeconds = 600.0;

// Shortest text for a range bound: 1, 0.05, 10000.
std::string number(double value)
{
    // The stream's default of six significant digits hides the rounding of single-precision
    // limits: 0.05f widened to double still prints as 0.05.
    std::ostringstream s;
    s << value;
    return s.str();
}

// The unit brings its own leading space, as in " ms", so that an empty one leaves no gap before
// the bracket.
std::string outOfRange(const std::string& what, const std::string& text, double low, double high, const char* unit)
{
    return what + ": " + quoted(text) + " is out of range (" + number(low) + " to " + number(high) + unit + ")";
}

// The whole text as strtod reads it, finite. A value too small for a double is the zero
// (or denormal) strtod returns for it.
double parseNumber(const std::string& text, const std::string& what)
{
    // strtod() would skip leading blanks, so they are refused here first. Empty text is refused as
    // well.
    if (!text.empty() && !std::isspace(static_cast<unsigned char>(text[0]))) {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // Requiring the end pointer to reach the end of the text rejects "12ms", where strtod()
        // stops after the 2. "inf", "nan" and overflowing values such as 1e999 are parsed but fail
        // isfinite().
        if (end == text.c_str() + text.size() && std::isfinite(value))
            return value;
    }
    throw UsageError(what + ": " + quoted(text) + " is not a number");
}

// Compared in single precision, as the engine receives the values: 0.05 passes a lower
// bound of 0.05f. A value beyond float's range is out of range before it is narrowed.
bool inSingleRange(double value, double low, double high)
{
    // Written as a negated comparison so that NaN also fails. The check must come before the cast,
    // because converting a double beyond float's range is undefined behaviour.
    if (!(std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max())))
        return false;
    // 0.05f is slightly more than the double 0.05, about 0.0500000007, so comparing in double
    // would refuse the lower limit as the user types it.
    const auto v = static_cast<float>(value);
    return v >= static_cast<float>(low) && v <= static_cast<float>(high);
}

double parseInRange(const std::string& text, const std::string& what, double low, double high, const char* unit = "")
{
    const double value = parseNumber(text, what);
    if (!inSingleRange(value, low, high))
        throw UsageError(outOfRange(what, text, low, high, unit));
    // Returns the double as parsed; callers that store a float narrow it themselves, while the
    // tempo and the tail keep full precision.
    return value;
}

// Checked against the range before the conversion to int, so that no value overflows it.
int parseWholeInRange(const std::string& text, const std::string& what, int low, int high)
{
    const double value = parseNumber(text, what);
    // The test is on the value and not on its spelling, so "3.0" passes as 3 and "2.5" is refused.
    if (value != std::floor(value))
        throw UsageError(what + ": " + quoted(text) + " is not a whole number");
    if (value < low || value > high)
        throw UsageError(outOfRange(what, text, low, high, ""));
    return static_cast<int>(value);
}

// --seed N: decimal digits only, 0 to 2^64 - 1, the form the engine accepts in
// ONDREL_NOISE_SEED (a sign, a fraction or an exponent would not reach it as written).
uint64_t parseSeed(const std::string& text, const std::string& what)
{
    // Built once, on the first call, and used in both messages.
    static const std::string kRange = "0 to " + std::to_string(UINT64_MAX);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError(what + ": " + quoted(text) + " is not a whole number from " + kRange);
    uint64_t value = 0;
    for (const char c : text) {
        const auto digit = static_cast<uint64_t>(c - '0');
        // Tests for overflow before it happens. With 1844674407370955161 read so far, a final 5
        // gives a limit of the same number and passes as 2^64 - 1; a final 6 lowers the limit by
        // one and is refused.
        if (value > (UINT64_MAX - digit) / 10)
            throw UsageError(what + ": " + quoted(text) + " is out of range (" + kRange + ")");
        value = value * 10 + digit;
    }
    return value;
}

// Returns at least one part, even for empty text, and keeps empty parts: "250," gives "250" and
// "". The empty part then fails in parseNumber() and is not silently dropped.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// "VALUE[:MIX]": the value text, and the mix (0 .. 1) when given.
std::string splitMix(const std::string& text, const std::string& option, float& ioMix)
{
    // Without a colon ioMix is left alone, so the caller's default stands. "3:0.5" sets it to 0.5
    // and returns "3", while "3:" fails because its mix is empty text.
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return text;
    ioMix = static_cast<float>(parseInRange(text.substr(colon + 1), option + " mix", 0.0, 1.0));
    return text.substr(0, colon);
}

// A note value as a fraction of a whole note: "1/4", "3/16", "1/8d" (dotted, 1.5 times),
// "1/8t" (triplet, 2/3). Empty when the text is not a note value.
std::optional<double> noteFraction(std::string text)
{
    double factor = 1.0;
    // The suffix is removed before the split so that the denominator is left with digits alone.
    // "1/8d" gives 1.5 x 1/8 = 0.1875 and "1/8t" about 0.0833.
    if (!text.empty() && (text.back() == 'd' || text.back() == 't')) {
        factor = text.back() == 'd' ? 1.5 : 2.0 / 3.0;
        text.pop_back();
    }
    const size_t slash = text.find('/');
    if (slash == std::string::npos)
        return std::nullopt;
    const std::string numerator = text.substr(0, slash);
    const std::string denominator = text.substr(slash + 1);
    // Four digits at most keep atoi() well within int, and the test for more than 0 rules out a
    // division by zero. A second slash, as in "1/4/2", ends up in the denominator and fails the
    // digit test.
    auto isCount = [](const std::string& s) {
        return !s.empty() && s.size() <= 4 && s.find_first_not_of("0123456789") == std::string::npos &&
               std::atoi(s.c_str()) > 0;
    };
    if (!isCount(numerator) || !isCount(denominator))
        return std::nullopt;
    // factor is a double and comes first, so the whole expression is computed in floating point;
    // the two integers alone would divide 1/4 to 0.
    return factor * std::atoi(numerator.c_str()) / std::atoi(denominator.c_str());
}

// One channel's --time: milliseconds, or a note value at `bpm`. `what` names the channel
// when there are two ("--time L").
float delayTimeMs(const std::string& text, std::optional<double> bpm, const std::string& what)
{
    // The slash alone decides how the text is read. Plain milliseconds ignore the tempo, so --bpm
    // without a note value is accepted and has no effect.
    if (text.find('/') == std::string::npos)
        return static_cast<float>(parseInRange(text, what, host::kMinDelayMs, host::kMaxDelayMs, " ms"));
    const std::optional<double> fraction = noteFraction(text);
    if (!fraction)
        throw UsageError(what + ": " + quoted(text) + " is not a note value (1/4, 1/8d, 1/8t, 3/16, ...)");
    if (!bpm)
        throw UsageError(what + ": the note value " + quoted(text) + " needs --bpm");
    const double ms = host::noteDelayMs(*fraction, *bpm);
    // The range is checked again because a valid note value at a valid tempo can still give a
    // delay outside the limits. The message shows the computed milliseconds, which the user did
    // not type.
    if (!inSingleRange(ms, host::kMinDelayMs, host::kMaxDelayMs))
        throw UsageError(what + ": " + quoted(text) + " at " + number(*bpm) + " bpm is a delay of " + number(ms) +
                         " ms, out of range (" + number(host::kMinDelayMs) + " to " + number(host::kMaxDelayMs) +
                         " ms)");
    return static_cast<float>(ms);
}

// A separate argument that is itself an option ("--model --time 100"): the value is
// missing. A value that starts with two dashes can still be attached (--demo=--renders).
bool looksLikeOption(const char* arg)
{
    // A single dash is not enough, so negative numbers work as separate values: "--pitch -12". The
    // tests run left to right and stop at the terminator of a short string. A bare "--" does not
    // count as an option here.
    return arg[0] == '-' && arg[1] == '-' && arg[2] != '\0';
}

} // namespace

Options parseOptions(int argc, const char* const* argv)
{
    Options options;
    host::HostSettings& s = options.settings;
    std::vector<std::string> files;
    // Stays as text until the loop is over, so --time and --bpm may come in either order.
    std::string timeText = "250";
    std::optional<double> bpm;
    std::string soundOption; // the first option given that --demo does not take

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Empty text, a lone "-" and words without a leading dash count as files. After "--" the
        // inner loop takes all that remains, so file names may begin with a dash.
        if (arg.size() < 2 || arg[0] != '-' || arg == "--") {
            if (arg == "--")
                for (++i; i < argc; ++i)
                    files.push_back(argv[i]);
            else
                files.push_back(arg);
            continue;
        }
        std::optional<std::string> attached; // --option=value
        // Only long options can carry a value this way. The split is at the first '=', so the
        // value may contain more of them, and it is copied out before arg is cut down to the name.
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            attached = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        // Called by options that take no value, so that "--quiet=no" is an error and does not
        // switch quiet on.
        auto flag = [&]() {
            if (attached)
                throw UsageError(arg + " takes no value");
        };
        // Takes the attached text or else the next argument, moving i past it. Each option must
        // therefore call it just once, since a second call would consume another argument.
        auto value = [&]() -> std::string {
            if (attached)
                return *attached;
            if (i + 1 >= argc || looksLikeOption(argv[i + 1]))
                throw UsageError(arg + " needs a value (see --help)");
            return argv[++i];
        };

        if (arg == "--help" || arg == "-h") {
            flag();
            options.help = true;
            continue;
        }
        if (arg == "--version") {
            flag();
            options.version = true;
            continue;
        }
        if (arg == "--quiet" || arg == "-q") {
            flag();
            options.quiet = true;
            continue;
        }
        if (arg == "--float") {
            flag();
            options.floatSamples = true;
            continue;
        }
        if (arg == "--demo") {
            options.demoDir = value();
            // value() can return empty text, as for "--demo=". An empty demoDir means that no demo
            // was asked for, so it must be refused here.
            if (options.demoDir.empty())
                throw UsageError("--demo needs a folder");
            continue;
        }
        if (arg == "--seed") { // not a sound option: a demo can be made repeatable too
            options.seed = parseSeed(value(), arg);
            continue;
        }

        // Every option handled above this point has already left the loop body, so only those that
        // shape a single render are recorded. A new option that a demo should accept must be
        // handled above.
        if (soundOption.empty())
            soundOption = arg;
        if (arg == "--model") {
            const std::string name = value();
            if (!host::parseModelName(name.c_str(), s.model))
                throw UsageError("--model: unknown model " + quoted(name) +
                                 " (clean, digital, echorec, bbd, lofi or tape)");
        } else if (arg == "--time") {
            timeText = value();
        } else if (arg == "--bpm") {
            bpm = parseInRange(value(), arg, host::kMinBpm, host::kMaxBpm);
        } else if (arg == "--feedback") {
            s.feedback = static_cast<float>(parseInRange(value(), arg, 0.0, 1.0));
        } else if (arg == "--drive") {
            s.drive = static_cast<float>(parseInRange(value(), arg, 0.0, 1.0));
        } else if (arg == "--mix") {
            s.mix = static_cast<float>(parseInRange(value(), arg, 0.0, 1.0));
        } else if (arg == "--colour" || arg == "--color") {
            s.colour = parseWholeInRange(value(), arg, 0, 2);
        } else if (arg == "--placement") {
            const std::string where = value();
            if (where == "wet")
                s.placement = host::Placement::WetOutput;
            else if (where == "loop")
                s.placement = host::Placement::FeedbackLoop;
            else
                throw UsageError("--placement: " + quoted(where) + " is neither 'wet' nor 'loop'");
        } else if (arg == "--chorus") {
            // Given again, a processor option replaces the earlier one whole: a MIX left
            // out takes the default, not the earlier MIX.
            s.chorus = {};
            // splitMix() writes the mix straight into the settings, so the reset above has to come
            // first. For "3:0.5" the preset text is "3" and the mix 0.5.
            const std::string preset = splitMix(value(), arg, s.chorus.mix);
            s.chorus.preset = parseWholeInRange(preset, arg + " preset", 0, host::kNumChorusPresets - 1);
            s.chorus.enabled = true;
        } else if (arg == "--pitch") {
            s.pitch = {};
            const std::string semitones = splitMix(value(), arg, s.pitch.mix);
            s.pitch.semitones = static_cast<float>(
                parseInRange(semitones, arg, host::kMinPitchSemitones, host::kMaxPitchSemitones, " semitones"));
            s.pitch.enabled = true;
        } else if (arg == "--detune") {
            // The same order as for the chorus: reset, split off the mix, check the value, then
            // enable. The range is symmetric, so negative cents are allowed.
            s.detune = {};
            const std::string cents = splitMix(value(), arg, s.detune.mix);
            s.detune.cents =
                static_cast<float>(parseInRange(cents, arg, -host::kMaxDetuneCents, host::kMaxDetuneCents, " cents"));
            s.detune.enabled = true;
        } else if (arg == "--flanger") {
            s.flanger = {};
            // The mix is cut off before the split at commas, so "0.3,0.5,0.5:0.8" gives three
            // parts and a mix of 0.8.
            const std::vector<std::string> parts = split(splitMix(value(), arg, s.flanger.mix), ',');
            if (parts.size() != 3)
                throw UsageError(arg + " needs RATE,DEPTH,FEEDBACK[:MIX], for example 0.3,0.5,0.5");
            s.flanger.rate = static_cast<float>(
                parseInRange(parts[0], arg + " rate", host::kMinFlangerRateHz, host::kMaxFlangerRateHz, " Hz"));
            s.flanger.depth = static_cast<float>(parseInRange(parts[1], arg + " depth", 0.0, 1.0));
            s.flanger.feedback = static_cast<float>(parseInRange(parts[2], arg + " feedback", 0.0, 1.0));
            s.flanger.enabled = true;
        } else if (arg == "--tail") {
            options.tailSeconds = parseInRange(value(), arg, 0.0, kMaxTailSeconds, " s");
        } else {
            throw UsageError("unknown option " + quoted(arg) + " (see --help)");
        }
    }

    // Help and version return before the checks for files, so they work without INPUT and OUTPUT.
    // A bad option elsewhere on the line has already thrown by now.
    if (options.help || options.version)
        return options;
    if (!options.demoDir.empty()) {
        if (!files.empty())
            throw UsageError("--demo takes a folder and no INPUT or OUTPUT");
        // The message names the first offending option. --float, --quiet and --seed do not set
        // soundOption, so a demo accepts them.
        if (!soundOption.empty())
            throw UsageError("--demo renders a fixed set of settings: " + soundOption +
                             " applies to a render of INPUT to OUTPUT");
        return options;
    }

    // split() returns at least one part, so after this check the size is 1 or 2. A single value
    // sets both channels; with two, the label tells the user which side was wrong.
    const std::vector<std::string> times = split(timeText, ',');
    if (times.size() > 2)
        throw UsageError("--time takes one value or L,R");
    if (times.size() == 1) {
        s.delayMs[0] = s.delayMs[1] = delayTimeMs(times[0], bpm, "--time");
    } else {
        s.delayMs[0] = delayTimeMs(times[0], bpm, "--time L");
        s.delayMs[1] = delayTimeMs(times[1], bpm, "--time R");
    }

    // Checked after the delay times, so a wrong --time is reported before a missing file.
    if (files.size() != 2)
        throw UsageError(files.empty()       ? "missing INPUT and OUTPUT (see --help)"
                         : files.size() == 1 ? "missing OUTPUT (see --help)"
                                             : "too many file arguments: expected INPUT OUTPUT");
    options.input = files[0];
    options.output = files[1];
    return options;
}

std::string helpText()
{
    // A raw string: its line breaks, and the backslash in the example at the end, are printed as
    // they stand. The ranges and defaults in it are plain text, so a change to kMaxTailSeconds, to
    // the limits used in parseOptions() or to a default must be repeated here by hand.
    return R"(ondrel-render: renders an audio file through the Ondrel delay engine.

Usage:
  ondrel-render [options] INPUT OUTPUT
  ondrel-render --demo DIR [--float] [--quiet] [--seed N]

INPUT is any mono or stereo file libsndfile reads (WAV, FLAC, AIFF, Ogg, ...) at 1 to
192000 Hz. OUTPUT gets the same rate and channels, in the format its extension names
(.wav .flac .aif/.aiff .ogg .caf .au .w64 .rf64); samples are 24-bit unless --float.
OUTPUT is written to a temporary file beside it and replaced only when the render succeeds.
An option given twice takes its last value (a processor's MIX included).

Delay:
  --model NAME       clean, digital, echorec, bbd, lofi or tape (default clean)
  --time T           delay time per channel, 1 to 10000 ms: MS, or L,R for two channels
                     (mono uses L), or a note value with --bpm: 1/4, 1/8d (dotted),
                     1/8t (triplet), 3/16, ... (default 250)
  --bpm BPM          tempo for note values, 20 to 400
  --feedback F       gain of each repeat, 0 to 1 (default 0.4)
  --drive D          colour amount, 0 to 1; Clean ignores it (default 0.3)
  --mix M            0 to 1 (default 0.5): output = (1 - M) x input + M x echoes;
                     M = 1 gives the echoes alone
  --colour N         colour state 0, 1 or 2: independent copies of the model (default 0)

Processors (off unless given; MIX 0 to 1; chained as pitch, detune, chorus, flanger):
  --chorus PRESET[:MIX]              preset 0 to 5; MIX 1 (default) gives equal dry and wet
  --pitch SEMITONES[:MIX]            -24 to +12; MIX 1 is the shifted signal alone (default 0.5)
  --detune CENTS[:MIX]               -100 to 100, three voices per channel (default MIX 0.5)
  --flanger RATE,DEPTH,FEEDBACK[:MIX]
                                     RATE 0.05 to 10 Hz, DEPTH and FEEDBACK 0 to 1; the sweep
                                     must fit the flanger's line at the file's rate;
                                     MIX 1 (default) gives equal dry and wet
  --placement wet|loop               where the processors sit (default wet):
                                     wet  - on the echoes, before the mix: each echo is
                                            processed once and keeps its exact time;
                                     loop - in the feedback loop, before the delay line:
                                            every repeat is processed once more and delayed
                                            by the processor; high feedback can run away

Render:
  --tail SECONDS     ring-out after the input ends, 0 to 600 s (default: until the output
                     stays below -90 dBFS, at most 30 s; the file then ends at its last
                     sample above -90 dBFS)
  --float            32-bit float samples (WAV, AIFF, CAF, AU, W64, RF64)
  --quiet            no progress bar and no summary line
  --seed N           seed the random wow, wobble and flutter of Echorec and Tape with N,
                     0 to 18446744073709551615: the same command then renders the same
                     file every time (default: the number in the environment variable
                     ONDREL_NOISE_SEED, or without it a different start on every run)
  --demo DIR         synthesise a short test signal and render it through every model
                     and processor into DIR/<name>.wav (dry.wav is the signal itself)
  --version          print the engine version
  --help             this text

Host: one delay line per channel, read with 4-point cubic (Hermite) interpolation at the
model's delay position plus its modulation, in blocks of 32 frames (fewer when a delay is
shorter than a block): control call, read, audio call, write.

Example:
  ondrel-render --model tape --time 1/8d,1/4 --bpm 120 --feedback 0.5 --drive 0.6 \
                --mix 0.4 --chorus 3 guitar.wav guitar-tape.wav
)";
}

} // namespace ondrel::render
