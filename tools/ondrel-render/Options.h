// The renderer's command line: parsing, checking every value against its range, and the
// help text.
#pragma once

#include "ondrel/host/OndrelHost.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace ondrel::render {

// A command-line mistake: the message names the option and the accepted values.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    host::HostSettings settings;       // every sound option, note values already in ms
    std::string input;                 // INPUT (render mode)
    std::string output;                // OUTPUT (render mode)
    std::string demoDir;               // DIR of --demo; empty in render mode
    std::optional<double> tailSeconds; // --tail; empty: ring out to -90 dBFS, at most 30 s
    std::optional<uint64_t> seed;      // --seed: the engine's noise seed; empty: as the environment says
    bool floatSamples = false;         // --float: 32-bit float instead of 24-bit samples
    bool quiet = false;                // --quiet: no progress bar, no summary
    bool help = false;                 // --help
    bool version = false;              // --version
};

// Throws UsageError for an unknown option, a missing or malformed value, a value out of
// range, or a wrong number of file arguments.
Options parseOptions(int argc, const char* const* argv);

std::string helpText();

} // namespace ondrel::render
