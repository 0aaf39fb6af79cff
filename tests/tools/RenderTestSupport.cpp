/*
 * Gives the renderer's tests their scratch folders, audio and text files, program launches and a
 * peak finder. A test typically writes its input into a ScratchFolder, starts the executable
 * through runRenderer, which goes through runProgram, and reads the result back as Audio.
 * runProgram keeps the child's two output streams in a scratch folder of its own, so the listing
 * of the caller's folder doesn't show them. Trouble with audio files or with starting a program is
 * reported through GoogleTest, so those helpers belong inside a running test.
 */
#include "RenderTestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

extern char** environ;

namespace render_testing {

ScratchFolder::ScratchFolder()
{
    // mkdtemp overwrites the six X's in place to make the name unique, so the pattern must be a
    // writable string, and mPath is taken from it only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "ondrel-render-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    mPath = pattern;
}

ScratchFolder::~ScratchFolder()
{
    // The error_code overload reports a failed removal without throwing, which matters in a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
}

std::vector<std::string> ScratchFolder::list() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(mPath))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order; sorting lets tests compare whole listings.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<float> Audio::channel(int c) const
{
    std::vector<float> x(static_cast<size_t>(frames()));
    for (long k = 0; k < frames(); ++k)
        x[static_cast<size_t>(k)] = at(k, c);
    return x;
}

void writeAudio(const std::string& path, const Audio& audio, int format)
{
    SF_INFO info{};
    info.samplerate = audio.sampleRate;
    info.channels = audio.channels;
    info.format = format != 0 ? format : SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // ASSERT leaves only this function; the calling test carries on.
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    EXPECT_EQ(sf_writef_float(file, audio.samples.data(), audio.frames()), audio.frames());
    EXPECT_EQ(sf_close(file), 0);
}

Audio readAudio(const std::string& path)
{
    Audio audio;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    // ASSERT needs a void function, so the check above only records the failure and the early
    // return is written out.
    if (file == nullptr)
        return audio;
    audio.sampleRate = info.samplerate;
    audio.channels = info.channels;
    audio.samples.resize(static_cast<size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_float(file, audio.samples.data(), info.frames), info.frames);
    sf_close(file);
    return audio;
}

Audio silence(int rate, int channels, long frames)
{
    Audio audio;
    audio.sampleRate = rate;
    audio.channels = channels;
    audio.samples.assign(static_cast<size_t>(frames * channels), 0.0f);
    return audio;
}

std::string readText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
}

RunResult runProgram(const std::string& path, const std::vector<std::string>& args)
{
    const ScratchFolder streams;
    // With files instead of pipes the child can't block on a full pipe while waitpid() waits for
    // it.
    const std::string outPath = streams / "stdout";
    const std::string errPath = streams / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<std::string> all = {path};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of `all`, so `all` must be complete before this loop and
    // outlive the spawn.
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    RunResult result;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot run " << path;
        return result;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gets 128 plus its number, as in a shell: SIGABRT, 6, gives 134.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readText(outPath);
    result.err = readText(errPath);
    return result;
}

RunResult runRenderer(const std::vector<std::string>& args)
{
    // A cross build's tests run under the build's emulator, and so must the renderer they
    // start: the kernel runs only its own machine's programs. ONDREL_RENDER_EMULATOR is
    // the emulator's command line, words apart by spaces, or empty.
    std::istringstream words(ONDREL_RENDER_EMULATOR);
    std::vector<std::string> command(std::istream_iterator<std::string>(words), {});
    if (command.empty())
        return runProgram(ONDREL_RENDER_PATH, args);
    const std::string emulator = command.front();
    command.erase(command.begin());
    command.push_back(ONDREL_RENDER_PATH);
    command.insert(command.end(), args.begin(), args.end());
    return runProgram(emulator, command);
}

std::vector<Peak> findPeaks(const std::vector<float>& x, float threshold, long spacing)
{
    std::vector<Peak> peaks;
    const long n = static_cast<long>(x.size());
    for (long k = 0; k < n; ++k) {
        const float a = std::fabs(x[static_cast<size_t>(k)]);
        if (a < threshold)
            continue;
        // The distance is measured from the peak kept last, and a louder one moves it. With
        // spacing 10, peaks of 0.5 at 5, 0.8 at 12 and 0.6 at 20 leave just the one at 12.
        if (!peaks.empty() && k - peaks.back().frame < spacing) {
            if (a > std::fabs(peaks.back().value))
                peaks.back() = {k, x[static_cast<size_t>(k)]};
            continue;
        }
        peaks.push_back({k, x[static_cast<size_t>(k)]});
    }
    return peaks;
}

} // namespace render_testing
