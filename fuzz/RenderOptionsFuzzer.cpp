// libFuzzer target over ondrel-render's option parser. Each input is a command line: its
// bytes split at every zero byte into arguments. The parser must either
//   - refuse with a UsageError whose message is one printable line (no control characters,
//     whatever the arguments held), or
//   - accept, and then hand on only values the host takes: every delay time, level, index
//     and processor parameter inside its range and finite, a tail inside 0 to 600 s,
//     exactly INPUT and OUTPUT in render mode and a folder in demo mode;
// and nothing else may escape it (another exception type, a sanitizer finding). A broken
// promise aborts with a message naming it, which libFuzzer records as a crash.
#include "Options.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace ondrel;

constexpr size_t kMaxArguments = 64;

[[noreturn]] void fail(const char* inWhat, const std::string& inDetail)
{
    std::fprintf(stderr, "ondrel-fuzz-render-options: %s: %s\n", inWhat, inDetail.c_str());
    std::abort();
}

// Within [low, high] in the single precision the parser compares in.
bool within(double value, double low, double high)
{
    const auto v = static_cast<float>(value);
    return std::isfinite(value) && v >= static_cast<float>(low) && v <= static_cast<float>(high);
}

void check(bool inHolds, const char* inWhat)
{
    if (!inHolds)
        fail("accepted a value out of range", inWhat);
}

void checkAccepted(const render::Options& o)
{
    if (o.help || o.version)
        return;
    if (!o.demoDir.empty()) {
        check(o.input.empty() && o.output.empty(), "files with --demo");
        return;
    }
    const host::HostSettings& s = o.settings;
    for (float ms : s.delayMs)
        check(within(ms, host::kMinDelayMs, host::kMaxDelayMs), "delay time");
    check(within(s.feedback, 0.0, 1.0), "feedback");
    check(within(s.drive, 0.0, 1.0), "drive");
    check(within(s.mix, 0.0, 1.0), "mix");
    check(s.colour >= 0 && s.colour <= 2, "colour");
    check(s.placement == host::Placement::WetOutput || s.placement == host::Placement::FeedbackLoop, "placement");
    check(static_cast<int>(s.model) >= 0 && static_cast<int>(s.model) < host::kNumModels, "model");
    check(s.chorus.preset >= 0 && s.chorus.preset < host::kNumChorusPresets, "chorus preset");
    check(within(s.chorus.mix, 0.0, 1.0), "chorus mix");
    check(within(s.pitch.semitones, host::kMinPitchSemitones, host::kMaxPitchSemitones), "pitch");
    check(within(s.pitch.mix, 0.0, 1.0), "pitch mix");
    check(within(s.detune.cents, -host::kMaxDetuneCents, host::kMaxDetuneCents), "detune");
    check(within(s.detune.mix, 0.0, 1.0), "detune mix");
    check(within(s.flanger.rate, host::kMinFlangerRateHz, host::kMaxFlangerRateHz), "flanger rate");
    check(within(s.flanger.depth, 0.0, 1.0), "flanger depth");
    check(within(s.flanger.feedback, 0.0, 1.0), "flanger feedback");
    check(within(s.flanger.mix, 0.0, 1.0), "flanger mix");
    if (o.tailSeconds)
        check(within(*o.tailSeconds, 0.0, 600.0), "tail");
}

void checkMessage(const char* inMessage)
{
    const std::string message = inMessage;
    if (message.empty())
        fail("empty message", "");
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            fail("control character in the message", message);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> args = {"ondrel-render"};
    if (size > 0)
        args.emplace_back();
    for (size_t k = 0; k < size && args.size() < kMaxArguments; ++k) {
        if (data[k] == 0)
            args.emplace_back();
        else
            args.back().push_back(static_cast<char>(data[k]));
    }
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr); // as the C runtime passes it

    try {
        checkAccepted(render::parseOptions(static_cast<int>(args.size()), argv.data()));
    } catch (const render::UsageError& error) {
        checkMessage(error.what());
    }
    return 0;
}
