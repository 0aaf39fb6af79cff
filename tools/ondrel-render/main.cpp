// ondrel-render: renders audio files through the engine with the reference host, or a
// built-in demo through every model and processor.
#include "AudioFile.h"
#include "Demo.h"
#include "Options.h"
#include "Render.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace ondrel;

// Inputs shorter than this render too fast to need a progress bar.
constexpr double kProgressMinSeconds = 5.0;

// Lets unique_ptr release the engine through deleteOndrelEngine() instead of a plain delete, on
// every return from main().
struct EngineDeleter {
    void operator()(IOndrelEngine* engine) const { deleteOndrelEngine(engine); }
};

// Returns `code` unchanged so that main() can report and exit in one statement: 2 for a usage
// error, 1 for other failures.
int fail(const std::string& message, int code)
{
    std::fprintf(stderr, "ondrel-render: error: %s\n", message.c_str());
    return code;
}

std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void renderFile(IOndrelEngine& engine, const render::Options& options)
{
    const auto start = std::chrono::steady_clock::now();
    render::InputFile input(options.input);
    const int rate = input.sampleRate();
    // This check depends on the sample rate, which is known only once the input is open, so it
    // cannot be made on the options alone. It comes before the output is constructed, and main()
    // turns the exception into exit code 2, as for a parsing error.
    if (options.settings.flanger.enabled && !host::flangerFits(options.settings.flanger, rate))
        throw render::UsageError("--flanger: at " + std::to_string(rate) + " Hz a rate of " +
                                 fixed(options.settings.flanger.rate, 2) + " Hz with depth " +
                                 fixed(options.settings.flanger.depth, 2) +
                                 " sweeps beyond the flanger's delay line: raise RATE or lower DEPTH");

    render::OutputFile output(options.output, rate, input.channels(), options.floatSamples);
    render::RenderJob job;
    job.settings = options.settings;
    job.tailSeconds = options.tailSeconds;
    job.knownFrames = input.frames();
    // The comparison is strict: at 48000 Hz the limit is 240000 frames, and an input of exactly
    // that length gets no bar. Nor does one of unknown, negative length.
    job.showProgress = !options.quiet && isatty(STDERR_FILENO) && input.frames() > kProgressMinSeconds * rate;
    const render::RenderResult result = render::render(engine, input, rate, input.channels(), output, job);
    // render() leaves the commit to its caller. A read or write failure is rethrown from render()
    // and skips this line, so a partial result is not committed.
    output.commit();

    // Not chatter: the file holds something else than what the user asked for.
    if (result.replacedInputs > 0)
        std::fprintf(stderr, "ondrel-render: warning: %lld input samples were NaN or infinite and were rendered as 0\n",
                     static_cast<long long>(result.replacedInputs));
    if (result.recoveries > 0)
        std::fprintf(stderr,
                     "ondrel-render: warning: the echoes turned non-finite %lld times; each time they were "
                     "silenced and the engine started over\n",
                     static_cast<long long>(result.recoveries));

    // Returns after the warnings, so --quiet drops the summary but not them.
    if (options.quiet)
        return;
    // Wall time since before the input was opened, so it covers file access and the commit as well
    // as rendering.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double inputSeconds = static_cast<double>(result.inputFrames) / rate;
    const double tailSeconds = static_cast<double>(result.tailFrames) / rate;
    const double total = inputSeconds + tailSeconds;
    // The speed counts the tail as well: 60 s of output in 0.5 s prints 120. A dash replaces it if
    // the clock has not advanced, which avoids a division by zero.
    std::printf("%s: %s s (%s s + %s s tail), %s, %d Hz, %s, %s x real time\n", options.output.c_str(),
                fixed(total, 2).c_str(), fixed(inputSeconds, 2).c_str(), fixed(tailSeconds, 2).c_str(),
                input.channels() == 1 ? "mono" : "stereo", rate, render::describeChain(options.settings).c_str(),
                elapsed > 0.0 ? fixed(total / elapsed, 0).c_str() : "-");
}

} // namespace

int main(int argc, char** argv)
{
    render::Options options;
    try {
        options = render::parseOptions(argc, argv);
    } catch (const render::UsageError& error) {
        return fail(error.what(), 2);
    }
    // Answered before the engine exists, so help works even where creating one would fail; it also
    // wins over --version.
    if (options.help) {
        std::fputs(render::helpText().c_str(), stdout);
        return 0;
    }

    render::installTemporaryFileCleanup();
    // The engine reads its noise seed from the environment when it is created.
    if (options.seed && setenv("ONDREL_NOISE_SEED", std::to_string(*options.seed).c_str(), 1) != 0)
        return fail("cannot set ONDREL_NOISE_SEED for --seed", 1);
    std::unique_ptr<IOndrelEngine, EngineDeleter> engine(createOndrelEngine());
    if (!engine)
        return fail("cannot create the engine", 1);
    // The version string comes from the engine itself, so this has to wait until one is created.
    if (options.version) {
        std::printf("ondrel-render with the Ondrel engine %s\n", engine->getVersion());
        return 0;
    }

    try {
        if (!options.demoDir.empty())
            render::runDemo(*engine, options.demoDir, options.floatSamples, options.quiet);
        else
            renderFile(*engine, options);
    } catch (const render::UsageError& error) {
        // UsageError is itself a std::exception, so this handler must stay first; after the
        // general one it would never run and the exit code would be 1.
        return fail(error.what(), 2);
    } catch (const std::exception& error) {
        return fail(error.what(), 1);
    }
    return 0;
}
