/*
 * Reads and writes audio through libsndfile, turning failures into FileError messages that name
 * the file. An input is checked once on opening and then read in blocks until a read returns 0
 * frames. An output goes to a temporary file in the same folder, and commit() closes it and
 * renames it over the real path; on other ways out the destructor deletes it. The temporary path
 * is also kept in a global buffer for the signal handler, which has room for one path, so only one
 * output should be open at a time.
 */
#include "AudioFile.h"

#include "Quote.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrel::render {

namespace {

constexpr int kMaxSampleRate = 192000; // the engine's highest rate

// The longest file name (one path component) the usual file systems take (NAME_MAX).
constexpr size_t kMaxNameBytes = 255;

// The temporary file being written, for the signal handler (which may only call
// async-signal-safe functions, so a fixed buffer rather than a std::string).
char gTemporaryPath[4096];

// With no output open the path is empty and nothing is unlinked. Restoring the default action and
// raising the signal again makes the process end by that signal, so its parent sees the true
// cause.
void removeTemporaryFileAndReraise(int signalNumber)
{
    if (gTemporaryPath[0] != '\0')
        unlink(gTemporaryPath);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

struct FormatEntry {
    const char* extension;
    int major;
    bool floatAllowed;
};

constexpr FormatEntry kFormats[] = {
    {"wav", SF_FORMAT_WAV, true},    {"aif", SF_FORMAT_AIFF, true}, {"aiff", SF_FORMAT_AIFF, true},
    {"flac", SF_FORMAT_FLAC, false}, {"ogg", SF_FORMAT_OGG, false}, {"oga", SF_FORMAT_OGG, false},
    {"caf", SF_FORMAT_CAF, true},    {"au", SF_FORMAT_AU, true},    {"w64", SF_FORMAT_W64, true},
    {"rf64", SF_FORMAT_RF64, true},
};

std::string lowerExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "mix.v2/take" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = path.substr(dot + 1);
    // tolower() needs a value in the range of unsigned char, so the lambda takes the byte as
    // unsigned; a negative char from a non-ASCII name would be undefined behaviour.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

} // namespace

InputFile::InputFile(const std::string& path) : mPath(path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        throw FileError("cannot read " + quoted(path) + ": " + std::strerror(errno));
    if (S_ISDIR(status.st_mode))
        throw FileError("cannot read " + quoted(path) + ": it is a folder");
    // Only a regular file is judged by its size, because a pipe can report 0 and still deliver
    // data.
    if (S_ISREG(status.st_mode) && status.st_size == 0)
        throw FileError(quoted(path) + " is empty");

    SF_INFO info{};
    mFile = sf_open(path.c_str(), SFM_READ, &info);
    if (mFile == nullptr) {
        if (sf_error(nullptr) == SF_ERR_UNRECOGNISED_FORMAT)
            throw FileError(quoted(path) + " is not in an audio format libsndfile reads");
        throw FileError("cannot read " + quoted(path) + ": " + sf_strerror(nullptr));
    }
    mSampleRate = info.samplerate;
    mChannels = info.channels;
    // libsndfile reports SF_COUNT_MAX when the length is unknown; it becomes -1 here so that
    // callers can test the sign.
    mFrames = info.frames == SF_COUNT_MAX ? -1 : static_cast<int64_t>(info.frames);
    if (mChannels < 1 || mChannels > 2) {
        // A constructor that throws does not run the destructor, so the handle must be closed by
        // hand here and in the rate check below.
        sf_close(mFile);
        mFile = nullptr;
        throw FileError(quoted(path) + " has " + std::to_string(mChannels) +
                        " channels: ondrel-render renders mono and stereo files");
    }
    if (mSampleRate < 1 || mSampleRate > kMaxSampleRate) {
        sf_close(mFile);
        mFile = nullptr;
        throw FileError(quoted(path) + " is sampled at " + std::to_string(mSampleRate) +
                        " Hz: the engine runs at 1 to 192000 Hz");
    }
}

InputFile::~InputFile()
{
    if (mFile != nullptr)
        sf_close(mFile);
}

int InputFile::read(float* out, int inMaxFrames)
{
    const sf_count_t got = sf_readf_float(mFile, out, inMaxFrames);
    // A short count alone means the end of the file. It is a failure only when libsndfile also
    // reports an error.
    if (got < 0 || (got < inMaxFrames && sf_error(mFile) != SF_ERR_NO_ERROR))
        throw FileError("cannot read " + quoted(mPath) + ": " + sf_strerror(mFile));
    return static_cast<int>(got);
}

int outputFormatFor(const std::string& path, bool inFloatSamples)
{
    const std::string extension = lowerExtension(path);
    for (const FormatEntry& entry : kFormats) {
        if (extension != entry.extension)
            continue;
        // The float check comes before the Ogg branch, so --float with .ogg is refused and not
        // silently ignored.
        if (inFloatSamples && !entry.floatAllowed)
            throw FileError("cannot write " + quoted(path) + ": ." + extension +
                            " files do not hold float samples (drop --float)");
        if (entry.major == SF_FORMAT_OGG)
            return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        return entry.major | (inFloatSamples ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_24);
    }
    throw FileError("cannot write " + quoted(path) + ": unknown output format " +
                    (extension.empty() ? std::string("(no extension)") : quoted("." + extension)) +
                    " (use .wav, .flac, .aif, .aiff, .ogg, .caf, .au, .w64 or .rf64)");
}

OutputFile::OutputFile(const std::string& path, int inSampleRate, int inChannels, bool inFloatSamples) : mPath(path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        throw FileError("cannot write " + quoted(path) + ": it is a folder");

    SF_INFO info{};
    info.samplerate = inSampleRate;
    info.channels = inChannels;
    info.format = outputFormatFor(path, inFloatSamples);
    if (!sf_format_check(&info))
        throw FileError("cannot write " + quoted(path) + ": its format cannot hold " + std::to_string(inChannels) +
                        " channel(s) at " + std::to_string(inSampleRate) + " Hz");

    // The temporary file shares the output's folder so that the later rename stays within one file
    // system. A path without a slash gives an empty folder, meaning the current directory.
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The temporary name is longer than the output's: cut it so that any name the folder
    // takes for the output also fits its temporary file.
    const std::string suffix = ".part-XXXXXX";
    // The name is cut to 255 - 1 - 12 = 242 bytes, so the leading dot, the name and the 12-byte
    // suffix add up to at most 255.
    std::string pattern = folder + "." + name.substr(0, kMaxNameBytes - 1 - suffix.size()) + suffix;
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw FileError("cannot write " + quoted(path) + ": " + std::strerror(errno));
    // mkstemp() has replaced the X letters in pattern, so the path can be recorded only now.
    mTempPath = pattern;
    if (mTempPath.size() < sizeof(gTemporaryPath))
        std::memcpy(gTemporaryPath, mTempPath.c_str(), mTempPath.size() + 1);

    // mkstemp makes the file private; the output gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    mFile = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (mFile == nullptr) {
        const std::string reason = sf_strerror(nullptr); // libsndfile has closed fd
        // The destructor will not run after this throw, so the temporary file is removed here.
        discard();
        throw FileError("cannot write " + quoted(path) + ": " + reason);
    }
    // Without clipping, samples beyond full scale could wrap around when converted to integers.
    sf_command(mFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

OutputFile::~OutputFile()
{
    if (!mCommitted)
        discard();
}

void OutputFile::write(const float* in, int inNumFrames)
{
    if (sf_writef_float(mFile, in, inNumFrames) != inNumFrames)
        throw FileError("cannot write " + quoted(mPath) + ": " + sf_strerror(mFile));
}

void OutputFile::commit()
{
    // Closing writes out what is still pending, so its result is checked before the rename. mFile
    // is cleared first, which keeps discard() from closing it twice, and mCommitted is set last,
    // so a throw on the way still lets the destructor delete the temporary file.
    const int closed = sf_close(mFile);
    mFile = nullptr;
    if (closed != 0)
        throw FileError("cannot write " + quoted(mPath) + ": " + sf_error_number(closed));
    if (std::rename(mTempPath.c_str(), mPath.c_str()) != 0)
        throw FileError("cannot write " + quoted(mPath) + ": " + std::strerror(errno));
    gTemporaryPath[0] = '\0';
    mCommitted = true;
}

void OutputFile::discard()
{
    if (mFile != nullptr) {
        sf_close(mFile);
        mFile = nullptr;
    }
    if (!mTempPath.empty())
        unlink(mTempPath.c_str());
    // Cleared after the unlink, so a signal arriving in between still finds the path.
    gTemporaryPath[0] = '\0';
}

void installTemporaryFileCleanup()
{
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signalNumber, removeTemporaryFileAndReraise);
}

} // namespace ondrel::render
