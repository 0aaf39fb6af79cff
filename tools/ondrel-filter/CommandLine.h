// The command line of ondrel-filter: which designer to run and with which parameters.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace filtertool {

enum class Designer {
    kHighPass,
    kLowPass,
    kPrewarpedHighPass,
    kPeak,
    kFirstOrderHighPass,
    kFirstOrderLowPass,
    kHighShelf,
    kLowShelf,
};

// Every parameter any designer takes; each designer reads its own (see usage()).
struct Request {
    Designer designer = Designer::kLowPass;
    std::string designerName;
    double sampleRate = 0.;   // --fs, Hz
    double frequency = 0.;    // --freq, Hz
    double q = 0.;            // --q
    double floor = 0.;        // --floor, linear
    double gainDb = 0.;       // --gain-db
    double outputGainDb = 0.; // --output-gain-db
    int shelfMode = 0;        // --shelf-mode
    std::vector<double> at;   // --at, Hz
};

struct ParseResult {
    std::optional<Request> request; // set when the arguments are complete and valid
    bool help = false;              // --help was given
    std::string error;              // one line naming the offending argument, otherwise empty
};

ParseResult parseCommandLine(const std::vector<std::string>& inArguments);

// The usage text printed for --help.
std::string usage();

} // namespace filtertool
