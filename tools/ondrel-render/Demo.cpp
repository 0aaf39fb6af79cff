/*
 * Synthesises a fixed test signal and renders it once per delay model and once per processor into
 * a folder. demoSignal() mixes plucks, a kick and a noise hit in double precision, then scales the
 * sum to a known peak. demoRenders() lists the settings, and runDemo() feeds the same samples to
 * each one through a new MemorySource, committing each file before it opens the next. The
 * description of each render is collected in memory and written to demo.txt after the last one.
 */
#include "Demo.h"

#include "AudioFile.h"
#include "Quote.h"
#include "Render.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ondrel::render {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDemoSeconds = 2.5;
constexpr double kDemoTailSeconds = 3.0;

// Reproducible noise in [-1, 1).
class Noise {
  public:
    double next()
    {
        // A linear congruential generator: the unsigned product wraps modulo 2^32 by definition,
        // so the sequence is the same on every platform.
        mState = mState * 1664525u + 1013904223u;
        // The low 8 bits are dropped because they repeat soonest in such a generator. The
        // remaining 24 bits run from 0, giving -1, to 16777215, giving just under 1.
        return static_cast<double>(mState >> 8) / 8388608.0 - 1.0;
    }

  private:
    uint32_t mState = 0x2545F491u;
};

// Equal-power pan: -1 left .. 1 right.
void addPanned(std::vector<double>& stereo, size_t frame, double value, double pan)
{
    // Pan -1 gives angle 0, left alone; pan 0 gives π/4, or 0.707 in each channel. The squares of
    // the two gains add up to 1, which keeps the power constant.
    const double angle = (pan + 1.0) * 0.25 * kPi;
    stereo[2 * frame] += value * std::cos(angle);
    stereo[2 * frame + 1] += value * std::sin(angle);
}

// A string plucked at a fifth of its length: harmonic h starts at sin(pi h / 5) / h^2 and
// the upper harmonics die faster.
void addPluck(std::vector<double>& stereo, double start, double frequency, double pan)
{
    const auto first = static_cast<size_t>(start * kDemoSampleRate);
    const size_t frames = stereo.size() / 2;
    // The string rings to the end of the buffer, so later notes overlap earlier ones. A start
    // beyond the end adds nothing.
    for (size_t i = first; i < frames; ++i) {
        const double t = static_cast<double>(i - first) / kDemoSampleRate;
        double value = 0.0;
        // The limit of 0.45 times the rate, 21600 Hz, keeps harmonics below half the sample rate,
        // where they would alias. The highest demo note reaches only 16 x 440 = 7040 Hz, so all 16
        // harmonics are computed.
        for (int h = 1; h <= 16 && h * frequency < 0.45 * kDemoSampleRate; ++h) {
            const double decay = std::exp(-t * 1.5 * std::pow(h, 0.8));
            // Harmonics 5, 10 and 15 have a node at the plucking point, so their sine factor is
            // practically zero.
            value += std::sin(kPi * h / 5.0) / (h * h) * decay * std::sin(2.0 * kPi * h * frequency * t);
        }
        addPanned(stereo, i, value, pan);
    }
}

// A kick: a sine gliding from 150 to 50 Hz under a 250 ms decay, with a 5 ms noise click.
void addKick(std::vector<double>& stereo, double start, Noise& noise)
{
    const auto first = static_cast<size_t>(start * kDemoSampleRate);
    // At most one second is written, and less when the buffer ends sooner: the demo's kick at 1.55
    // s is cut at 2.5 s, where its envelope has fallen to about 0.02.
    const size_t frames = std::min(stereo.size() / 2, first + static_cast<size_t>(kDemoSampleRate));
    double phase = 0.0;
    for (size_t i = first; i < frames; ++i) {
        const double t = static_cast<double>(i - first) / kDemoSampleRate;
        // The phase is accumulated sample by sample because the frequency changes; multiplying the
        // current frequency by t would give the wrong glide.
        phase += 2.0 * kPi * (50.0 + 100.0 * std::exp(-t / 0.04)) / kDemoSampleRate;
        // Noise is drawn only during the click, about 240 values at 48000 Hz. The generator is
        // shared, so changing the click length also changes the noise hit that follows.
        const double click = t < 0.005 ? 0.3 * noise.next() * (1.0 - t / 0.005) : 0.0;
        addPanned(stereo, i, 1.2 * std::exp(-t / 0.25) * std::sin(phase) + click, 0.0);
    }
}

// A snare-like hit: high-passed noise under a 60 ms decay.
void addNoiseHit(std::vector<double>& stereo, double start, Noise& noise)
{
    const auto first = static_cast<size_t>(start * kDemoSampleRate);
    const size_t frames = std::min(stereo.size() / 2, first + static_cast<size_t>(kDemoSampleRate / 2));
    double previous = 0.0;
    for (size_t i = first; i < frames; ++i) {
        const double t = static_cast<double>(i - first) / kDemoSampleRate;
        const double x = noise.next();
        // Subtracting 0.7 of the previous sample leaves a gain of 0.3 at 0 Hz and 1.7 at half the
        // sample rate.
        const double highPassed = x - 0.7 * previous;
        previous = x;
        addPanned(stereo, i, 0.5 * std::exp(-t / 0.06) * highPassed, 0.15);
    }
}

// Keeps a reference to the samples, so the vector must outlive the source. There is no rewind:
// each render needs a new object.
class MemorySource : public FrameSource {
  public:
    MemorySource(const std::vector<float>& interleaved, int channels) : mData(interleaved), mChannels(channels) {}
    int read(float* out, int inMaxFrames) override
    {
        const size_t frames = mData.size() / static_cast<size_t>(mChannels);
        // mFrame does not pass frames, so the unsigned subtraction cannot wrap. At the end it
        // gives 0, which is how the reader learns that the signal is over.
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(inMaxFrames), frames - mFrame));
        std::copy_n(mData.begin() + static_cast<std::ptrdiff_t>(mFrame * mChannels), n * mChannels, out);
        mFrame += static_cast<size_t>(n);
        return n;
    }

  private:
    const std::vector<float>& mData;
    int mChannels;
    size_t mFrame = 0;
};

struct DemoRender {
    std::string name;
    std::string description;
    host::HostSettings settings;
};

std::string fixed(double value, int decimals)
{
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(decimals);
    s << value;
    return s.str();
}

std::vector<DemoRender> demoRenders()
{
    host::HostSettings base;
    base.delayMs[0] = 375.0f; // a dotted eighth at 120 BPM
    base.delayMs[1] = 500.0f; // a quarter
    base.feedback = 0.45f;
    base.drive = 0.5f;
    base.mix = 0.5f;
    // Typed by hand to match the values in base above; change both together, since this text goes
    // into demo.txt.
    const std::string common = "375/500 ms, feedback 0.45, drive 0.5, mix 0.5";

    std::vector<DemoRender> renders;
    for (int m = 0; m < host::kNumModels; ++m) {
        host::HostSettings s = base;
        s.model = static_cast<host::Model>(m);
        renders.push_back({host::modelName(s.model), std::string(host::modelTitle(s.model)) + ", " + common, s});
    }
    // Each processor starts again from base, so every one of these renders has a single processor
    // switched on.
    host::HostSettings s = base;
    s.chorus = {true, 3, 1.0f};
    renders.push_back({"chorus", "Clean + chorus preset 3, mix 1 (on the echoes), " + common, s});
    s = base;
    s.pitch = {true, 12.0f, 0.5f};
    renders.push_back({"pitch", "Clean + pitch +12 semitones, mix 0.5 (on the echoes), " + common, s});
    s = base;
    s.detune = {true, 20.0f, 0.5f};
    renders.push_back({"detune", "Clean + detune 20 cents, mix 0.5 (on the echoes), " + common, s});
    s = base;
    s.flanger = {true, 0.25f, 0.8f, 0.5f, 1.0f};
    renders.push_back(
        {"flanger", "Clean + flanger 0.25 Hz, depth 0.8, feedback 0.5, mix 1 (on the echoes), " + common, s});
    return renders;
}

} // namespace

std::vector<float> demoSignal()
{
    const auto frames = static_cast<size_t>(kDemoSeconds * kDemoSampleRate);
    std::vector<double> stereo(2 * frames, 0.0);
    // One generator serves both drums in a fixed order. Swapping the two calls below would change
    // the samples.
    Noise noise;
    const double notes[4] = {220.0, 277.18, 329.63, 440.0}; // A3, C#4, E4, A4
    for (int i = 0; i < 4; ++i)
        addPluck(stereo, 0.35 * i, notes[i], -0.6 + 0.4 * i);
    addKick(stereo, 1.55, noise);
    addNoiseHit(stereo, 1.95, noise);

    // The peak is taken over both channels and one gain is applied to all samples, which keeps the
    // stereo balance.
    double peak = 0.0;
    for (double x : stereo)
        peak = std::max(peak, std::fabs(x));
    const double gain = 0.5 / peak; // -6 dBFS
    std::vector<float> out(stereo.size());
    for (size_t i = 0; i < stereo.size(); ++i)
        out[i] = static_cast<float>(stereo[i] * gain);
    return out;
}

void runDemo(IOndrelEngine& engine, const std::string& dir, bool inFloatSamples, bool inQuiet)
{
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error)
        throw FileError("cannot create the folder " + quoted(dir) + ": " + error.message());

    const std::vector<float> signal = demoSignal();
    const int channels = 2;
    // back() needs a non-empty dir; parseOptions() refuses an empty folder for --demo.
    const std::string folder = dir.back() == '/' ? dir : dir + "/";
    const double signalSeconds = static_cast<double>(signal.size() / channels) / kDemoSampleRate;

    {
        // The inner block ends the dry file's life before the first render opens its own output,
        // as the signal handler tracks a single temporary file.
        OutputFile dry(folder + "dry.wav", kDemoSampleRate, channels, inFloatSamples);
        dry.write(signal.data(), static_cast<int>(signal.size() / channels));
        dry.commit();
    }
    std::ostringstream manifest;
    manifest << "dry\tthe test signal: four plucked notes, a kick and a noise hit\n";

    for (const DemoRender& demo : demoRenders()) {
        const auto start = std::chrono::steady_clock::now();
        const std::string path = folder + demo.name + ".wav";
        MemorySource source(signal, channels);
        OutputFile output(path, kDemoSampleRate, channels, inFloatSamples);
        RenderJob job;
        job.settings = demo.settings;
        job.tailSeconds = kDemoTailSeconds;
        // If the render throws, the output's destructor removes its temporary file, while the
        // files committed earlier stay in the folder.
        const RenderResult result = render(engine, source, kDemoSampleRate, channels, output, job);
        output.commit();
        // The time includes creating and committing the file, not just the engine's work.
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        manifest << demo.name << '\t' << demo.description << '\n';
        if (!inQuiet) {
            const double seconds = static_cast<double>(result.inputFrames + result.tailFrames) / kDemoSampleRate;
            // The strings built in the arguments live until the whole printf() call is over, so
            // their c_str() pointers stay valid. For 5.5 s of audio made in 0.05 s the last value
            // is 110.
            std::printf("%-12s %-28s %.1f s, %s x real time\n", (demo.name + ".wav").c_str(),
                        describeChain(demo.settings).c_str(), seconds,
                        elapsed > 0.0 ? fixed(seconds / elapsed, 0).c_str() : "-");
        }
    }

    const std::string manifestPath = folder + "demo.txt";
    std::ofstream file(manifestPath);
    file << manifest.str();
    // Closing before the test brings out write errors that the stream's buffer would otherwise
    // hide.
    file.close();
    if (!file)
        throw FileError("cannot write " + quoted(manifestPath));
    if (!inQuiet)
        std::printf("Wrote dry.wav and %zu renders (%.1f s of signal + %.1f s tail each) to %s\n", demoRenders().size(),
                    signalSeconds, kDemoTailSeconds, dir.c_str());
}

} // namespace ondrel::render
