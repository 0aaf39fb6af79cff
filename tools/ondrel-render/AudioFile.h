// Audio files through libsndfile: a reader for any format it knows, and a writer that
// fills a temporary file beside the output and renames it over the output only on commit.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

typedef struct sf_private_tag SNDFILE;

namespace ondrel::render {

// A file that cannot be read or written: the message names the file and the reason.
struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Interleaved frames from somewhere: a file, or a signal in memory.
class FrameSource {
  public:
    virtual ~FrameSource() = default;
    // Up to inMaxFrames frames into out (inMaxFrames x channels floats); 0 at the end.
    virtual int read(float* out, int inMaxFrames) = 0;
};

class InputFile : public FrameSource {
  public:
    // Opens and checks the file: an audio format libsndfile reads, 1 or 2 channels,
    // 1 to 192000 Hz. Throws FileError otherwise.
    explicit InputFile(const std::string& path);
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int read(float* out, int inMaxFrames) override;
    int sampleRate() const { return mSampleRate; }
    int channels() const { return mChannels; }
    int64_t frames() const { return mFrames; } // negative when the format does not say

  private:
    std::string mPath;
    SNDFILE* mFile = nullptr;
    int mSampleRate = 0;
    int mChannels = 0;
    int64_t mFrames = -1;
};

// Checks that the extension names a format that can hold these samples; throws FileError
// otherwise. Returns the libsndfile format code.
int outputFormatFor(const std::string& path, bool inFloatSamples);

class OutputFile {
  public:
    // Creates the temporary file in the output's folder. Throws FileError when the folder
    // cannot take it or the format cannot hold this rate and channel count.
    OutputFile(const std::string& path, int inSampleRate, int inChannels, bool inFloatSamples);
    // Removes the temporary file unless commit() succeeded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // inNumFrames interleaved frames. Integer formats clip at full scale.
    void write(const float* in, int inNumFrames);
    // Finishes the file and renames it over the output path.
    void commit();

  private:
    void discard();

    std::string mPath;
    std::string mTempPath;
    SNDFILE* mFile = nullptr;
    bool mCommitted = false;
};

// SIGINT, SIGTERM and SIGHUP remove the temporary file of the OutputFile being written
// before the process ends.
void installTemporaryFileCleanup();

} // namespace ondrel::render
