// Helpers for the renderer's tests: scratch folders, audio files through libsndfile, and
// running the ondrel-render executable.
#pragma once

#include <string>
#include <vector>

namespace render_testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return mPath; }
    std::string operator/(const std::string& name) const { return mPath + "/" + name; }
    // Names of the entries, sorted.
    std::vector<std::string> list() const;

  private:
    std::string mPath;
};

struct Audio {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved

    long frames() const { return channels > 0 ? static_cast<long>(samples.size()) / channels : 0; }
    float at(long frame, int channel) const { return samples[static_cast<size_t>(frame * channels + channel)]; }
    std::vector<float> channel(int c) const;
};

// Writes `audio`; the libsndfile format defaults to 32-bit float WAV, which keeps every
// sample value exactly.
void writeAudio(const std::string& path, const Audio& audio, int format = 0);
// Reads any file libsndfile reads; fails the test (and returns empty audio) otherwise.
Audio readAudio(const std::string& path);

// `frames` frames of silence with `channels` channels at `rate`.
Audio silence(int rate, int channels, long frames);

struct RunResult {
    int exitCode = -1;
    std::string out; // standard output
    std::string err; // standard error
};

// Runs the program at `path` with these arguments (no shell) in this process's environment,
// waiting for it to end.
RunResult runProgram(const std::string& path, const std::vector<std::string>& args);
// runProgram() on ondrel-render.
RunResult runRenderer(const std::vector<std::string>& args);

std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& text);

struct Peak {
    long frame;
    float value;
};
// Local maxima of |x| at or above `threshold`, at least `spacing` frames apart, in order.
std::vector<Peak> findPeaks(const std::vector<float>& x, float threshold, long spacing);

} // namespace render_testing
