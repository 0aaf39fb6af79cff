/*
 * Turns the argument list into a validated Request, a help flag or a one-line error. The first
 * argument picks a row in the designer table; that row decides which later options are accepted
 * and which must be there. The options are then read once, left to right, and the first problem
 * ends the parse, so missing required options are reported only when everything given was good.
 * Numbers are checked for syntax and finiteness, and --at frequencies also for sign; other ranges
 * are left to whoever uses the Request.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

namespace filtertool {

namespace {

// --at is in neither list, because the parser accepts it for every designer.
struct DesignerOptions {
    Designer designer;
    std::vector<std::string> required; // in the order a missing one is named
    std::set<std::string> optional;
};

// Built on the first call and alive until the program ends, so references into it stay valid. A
// new row also needs its name in designerList() and its line in usage(), which are written by
// hand.
const std::map<std::string, DesignerOptions>& designers()
{
    static const std::map<std::string, DesignerOptions> table = {
        {"highpass", {Designer::kHighPass, {"--fs", "--freq", "--q"}, {"--floor", "--output-gain-db"}}},
        {"lowpass", {Designer::kLowPass, {"--fs", "--freq", "--q"}, {"--floor", "--output-gain-db"}}},
        {"prewarped-highpass", {Designer::kPrewarpedHighPass, {"--fs", "--freq", "--q"}, {"--output-gain-db"}}},
        {"peak", {Designer::kPeak, {"--fs", "--freq", "--q", "--gain-db"}, {"--output-gain-db"}}},
        {"fo-highpass", {Designer::kFirstOrderHighPass, {"--fs", "--freq"}, {"--floor", "--gain-db"}}},
        {"fo-lowpass", {Designer::kFirstOrderLowPass, {"--fs", "--freq"}, {"--floor", "--gain-db"}}},
        {"high-shelf", {Designer::kHighShelf, {"--fs", "--freq", "--gain-db"}, {"--shelf-mode", "--output-gain-db"}}},
        {"low-shelf", {Designer::kLowShelf, {"--fs", "--freq", "--gain-db"}, {"--shelf-mode", "--output-gain-db"}}},
    };
    return table;
}

// Lets the parser tell a misspelt option from a real one that the chosen designer doesn't take. It
// is consulted before the designer's row, so an option added only to the table would still be
// rejected as unknown.
const std::set<std::string> kAllOptions = {"--fs",      "--freq",           "--q",          "--floor",
                                           "--gain-db", "--output-gain-db", "--shelf-mode", "--at"};

// Accepts what strtod reads, such as "1e3" or "-6", but only if it uses up the whole text: "48k"
// fails because reading stops at the k. "nan", "inf" and "1e999" fail too. outValue is untouched
// on failure.
bool parseNumber(const std::string& inText, double& outValue)
{
    if (inText.empty())
        return false;
    const char* begin = inText.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but doesn't clear it on success, so a stale ERANGE would
    // reject a good number.
    errno = 0;
    const double value = std::strtod(begin, &end);
    if (end != begin + inText.size() || errno == ERANGE || !std::isfinite(value))
        return false;
    outValue = value;
    return true;
}

// Base 10 only: "010" is ten, while "0x1" and "1.0" fail because characters are left over.
bool parseInteger(const std::string& inText, int& outValue)
{
    if (inText.empty())
        return false;
    const char* begin = inText.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    // long has 64 bits on some platforms, so ERANGE alone would let values through that the cast
    // to int can't hold. The lower bound is written as a subtraction because 2147483648 doesn't
    // fit a 32-bit long.
    if (end != begin + inText.size() || errno == ERANGE || value < -2147483647L - 1 || value > 2147483647L)
        return false;
    outValue = static_cast<int>(value);
    return true;
}

// Leaves request empty and help false, so a non-empty error marks this outcome.
ParseResult failure(const std::string& inMessage)
{
    ParseResult result;
    result.error = "ondrel-filter: " + inMessage;
    return result;
}

std::string designerList()
{
    std::string out;
    for (const char* name :
         {"highpass", "lowpass", "prewarped-highpass", "peak", "fo-highpass", "fo-lowpass", "high-shelf", "low-shelf"})
        out += (out.empty() ? "" : ", ") + std::string(name);
    return out;
}

} // namespace

ParseResult parseCommandLine(const std::vector<std::string>& inArguments)
{
    // Help wins over any error and is found at any position, even where an option's value would
    // stand, as in "lowpass --q --help".
    for (const std::string& argument : inArguments)
        if (argument == "--help" || argument == "-h") {
            ParseResult result;
            result.help = true;
            return result;
        }
    if (inArguments.empty())
        return failure("missing designer (one of " + designerList() + "); see --help");
    const std::string& name = inArguments[0];
    const auto found = designers().find(name);
    if (found == designers().end())
        return failure(name.rfind("--", 0) == 0 ? "missing designer before '" + name + "'; see --help"
                                                : "unknown designer '" + name + "' (one of " + designerList() + ")");
    const DesignerOptions& options = found->second;

    Request request;
    request.designer = options.designer;
    request.designerName = name;
    // Records names as they appear, since a field still at 0 can't show whether its option was
    // given as 0 or left out.
    std::set<std::string> given;
    for (size_t i = 1; i < inArguments.size(); ++i) {
        std::string option = inArguments[i];
        std::string value;
        bool hasValue = false;
        // --name=value or --name value
        if (const size_t equals = option.find('='); option.rfind("--", 0) == 0 && equals != std::string::npos) {
            // The value is taken before the option is cut short, as both come from the same
            // string. For "--q=0.5", equals is 3, giving "0.5" and then "--q". With "--q=" the
            // value is empty and hasValue still true, so the next argument isn't consumed and the
            // number check fails.
            value = option.substr(equals + 1);
            option = option.substr(0, equals);
            hasValue = true;
        }
        if (kAllOptions.count(option) == 0)
            return failure(option.rfind("-", 0) == 0 ? "unknown option '" + option + "'"
                                                     : "unexpected argument '" + option + "'");
        const bool required =
            std::find(options.required.begin(), options.required.end(), option) != options.required.end();
        if (option != "--at" && !required && options.optional.count(option) == 0)
            return failure(option + " does not apply to " + name);
        if (!given.insert(option).second)
            return failure(option + " given twice");
        if (!hasValue) {
            if (i + 1 >= inArguments.size())
                return failure(option + " needs a value");
            // The next argument is taken whatever it looks like, which lets "--gain-db -6" work;
            // the increment keeps the loop from reading it again as an option.
            value = inArguments[++i];
        }

        if (option == "--at") {
            size_t start = 0;
            // For "2500,5000" the first comma is at 4, so the item is "2500" and start becomes 5;
            // the second search finds none, and the rest is the last item. Doubled or trailing
            // commas produce an empty item, which parseNumber rejects.
            while (true) {
                const size_t comma = value.find(',', start);
                const std::string item =
                    value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                double frequency = 0.;
                if (!parseNumber(item, frequency) || frequency < 0.)
                    return failure("--at: '" + item + "' is not a frequency in Hz");
                request.at.push_back(frequency);
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        } else if (option == "--shelf-mode") {
            if (!parseInteger(value, request.shelfMode))
                return failure("--shelf-mode: '" + value + "' is not an integer");
        } else {
            double number = 0.;
            if (!parseNumber(value, number))
                return failure(option + ": '" + value + "' is not a number");
            // The last branch stands for --output-gain-db, the one name left after the checks
            // above. A new numeric option needs its own branch, or its value would land there.
            if (option == "--fs")
                request.sampleRate = number;
            else if (option == "--freq")
                request.frequency = number;
            else if (option == "--q")
                request.q = number;
            else if (option == "--floor")
                request.floor = number;
            else if (option == "--gain-db")
                request.gainDb = number;
            else
                request.outputGainDb = number;
        }
    }
    // Follows the row's order: "lowpass --q 0.5" lacks two options and reports --fs.
    for (const std::string& option : options.required)
        if (given.count(option) == 0)
            return failure(name + " needs " + option);

    ParseResult result;
    result.request = request;
    return result;
}

// A raw string, printed exactly as laid out here; a closing parenthesis followed directly by a
// double quote inside the text would end it early.
std::string usage()
{
    return R"(Usage: ondrel-filter <designer> [options]

Runs one filter designer of the Ondrel toolkit and prints, as JSON, the parameters,
the digital coefficient set {b, a} and the analog prototype {n, d} (highest power of
s first, rad/s), every number with 17 significant digits.

Designers and their options (required first, [optional] with default 0):
  highpass            --fs --freq --q [--floor] [--output-gain-db]
  lowpass             --fs --freq --q [--floor] [--output-gain-db]
  prewarped-highpass  --fs --freq --q [--output-gain-db]
  peak                --fs --freq --q --gain-db [--output-gain-db]
  fo-highpass         --fs --freq [--floor] [--gain-db]
  fo-lowpass          --fs --freq [--floor] [--gain-db]
  high-shelf          --fs --freq --gain-db [--shelf-mode] [--output-gain-db]
  low-shelf           --fs --freq --gain-db [--shelf-mode] [--output-gain-db]

Options:
  --fs HZ               sample rate
  --freq HZ             corner, centre or shelf frequency
  --q Q                 quality factor
  --floor LEVEL         stop-band floor, linear (0: none)
  --gain-db DB          peak or shelf gain; overall gain of the first-order pass filters
  --output-gain-db DB   overall gain
  --shelf-mode MODE     0: --freq is the lower end of the transition, 1: its middle, 2: its upper end
  --at F1,F2,...        also print the magnitude (dB) of the digital section and of the
                        analog prototype at these frequencies (Hz)
  --help                this text

Reports raised by the design go to standard error (set ZINTAR_AUDIO_LOGS=ON for the
details). Bad or missing arguments: one line on standard error, exit status 2.

Example:
  ondrel-filter lowpass --fs 48000 --freq 10000 --q 0.5 --at 2500,5000,10000,21768
)";
}

} // namespace filtertool
