#include "Render.h"

#include "Progress.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace ondrel::render {

namespace {

constexpr int kChunkFrames = 4096; // frames per file read and write

// Renders through the host with planar scratch, interleaved on both sides.
class ChunkRenderer {
  public:
    ChunkRenderer(host::Host& host, int channels)
        : mHost(host), mChannels(channels), mIn(2 * kChunkFrames, 0.0f), mOut(2 * kChunkFrames, 0.0f)
    {
    }

    // Renders n interleaved frames from `in` (null: silence) into `out`.
    void run(const float* in, float* out, int n)
    {
        float* planarIn[2] = {mIn.data(), mIn.data() + kChunkFrames};
        float* planarOut[2] = {mOut.data(), mOut.data() + kChunkFrames};
        for (int c = 0; c < mChannels; ++c)
            for (int k = 0; k < n; ++k)
                planarIn[c][k] = in != nullptr ? in[k * mChannels + c] : 0.0f;
        host::processHost(mHost, planarIn, planarOut, n);
        for (int c = 0; c < mChannels; ++c)
            for (int k = 0; k < n; ++k)
                out[k * mChannels + c] = planarOut[c][k];
    }

  private:
    host::Host& mHost;
    int mChannels;
    std::vector<float> mIn;
    std::vector<float> mOut;
};

// Interleaved frames on their way between the files and the render.
using Chunk = std::vector<float>;

// A bounded queue between two threads. close() ends it for both sides: pop() then drains
// what is left and returns nothing, push() refuses.
class ChunkQueue {
  public:
    bool push(Chunk&& chunk)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [this] { return mClosed || mChunks.size() < kDepth; });
        if (mClosed)
            return false;
        mChunks.push_back(std::move(chunk));
        mChanged.notify_all();
        return true;
    }

    std::optional<Chunk> pop()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [this] { return mClosed || !mChunks.empty(); });
        if (mChunks.empty())
            return std::nullopt;
        Chunk chunk = std::move(mChunks.front());
        mChunks.pop_front();
        mChanged.notify_all();
        return chunk;
    }

    void close()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mClosed = true;
        mChanged.notify_all();
    }

  private:
    static constexpr size_t kDepth = 8; // chunks in flight: enough to ride out an uneven disk
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<Chunk> mChunks;
    bool mClosed = false;
};

// Reads ahead of the render on one thread and writes behind it on another, so that the
// render thread only renders. A failure on either thread stops both; finish() (or the
// destructor, when the render itself throws) waits for them, and finish() rethrows it.
class FileThreads {
  public:
    FileThreads(FrameSource& source, OutputFile& sink, int channels)
    {
        mReader = std::thread([this, &source, channels] {
            try {
                for (;;) {
                    Chunk chunk(static_cast<size_t>(kChunkFrames * channels));
                    const int n = source.read(chunk.data(), kChunkFrames);
                    if (n <= 0)
                        break;
                    chunk.resize(static_cast<size_t>(n * channels));
                    if (!mInput.push(std::move(chunk)))
                        break;
                }
            } catch (...) {
                fail(std::current_exception());
            }
            mInput.close();
        });
        mWriter = std::thread([this, &sink, channels] {
            try {
                while (std::optional<Chunk> chunk = mOutput.pop())
                    if (!chunk->empty())
                        sink.write(chunk->data(), static_cast<int>(chunk->size()) / channels);
            } catch (...) {
                fail(std::current_exception());
            }
        });
    }

    ~FileThreads() { stop(); }
    FileThreads(const FileThreads&) = delete;
    FileThreads& operator=(const FileThreads&) = delete;

    // The next chunk of input; nothing at its end or after a failure.
    std::optional<Chunk> read() { return mInput.pop(); }
    // Queues a chunk for the file; false after a failure.
    bool write(Chunk&& chunk) { return mOutput.push(std::move(chunk)); }

    // Waits until everything queued is written; rethrows a failure of either thread.
    RenderResult finish(const RenderResult& result)
    {
        stop();
        if (mFailure)
            std::rethrow_exception(mFailure);
        return result;
    }

  private:
    void fail(std::exception_ptr failure)
    {
        {
            std::lock_guard<std::mutex> lock(mFailureMutex);
            if (!mFailure)
                mFailure = failure;
        }
        mInput.close();
        mOutput.close();
    }

    void stop()
    {
        mOutput.close(); // the writer drains what is queued, then ends
        if (mWriter.joinable())
            mWriter.join();
        mInput.close();
        if (mReader.joinable())
            mReader.join();
    }

    ChunkQueue mInput;
    ChunkQueue mOutput;
    std::mutex mFailureMutex;
    std::exception_ptr mFailure;
    std::thread mReader;
    std::thread mWriter;
};

// Index of the last frame with a sample at or above `level`, or -1.
int lastLoudFrame(const float* interleaved, int frames, int channels, float level)
{
    for (int k = frames - 1; k >= 0; --k)
        for (int c = 0; c < channels; ++c)
            if (std::fabs(interleaved[k * channels + c]) >= level)
                return k;
    return -1;
}

} // namespace

RenderResult render(IOndrelEngine& engine, FrameSource& source, int inSampleRate, int inChannels, OutputFile& sink,
                    const RenderJob& job)
{
    host::Host host;
    const double longestMs = std::max(job.settings.delayMs[0], job.settings.delayMs[1]);
    host::prepareHost(host, engine, inSampleRate, inChannels, longestMs, job.settings);
    ChunkRenderer renderer(host, inChannels);
    ProgressBar progress(job.showProgress, job.knownFrames, inSampleRate);
    FileThreads files(source, sink, inChannels);

    RenderResult result;
    // What the host did about bad audio travels with the result.
    auto finish = [&] {
        result.replacedInputs = host.replacedInputs;
        result.recoveries = host.recoveries;
        return files.finish(result);
    };
    const size_t chunkSamples = static_cast<size_t>(kChunkFrames * inChannels);
    while (std::optional<Chunk> in = files.read()) {
        const int n = static_cast<int>(in->size()) / inChannels;
        Chunk out(in->size());
        renderer.run(in->data(), out.data(), n);
        if (!files.write(std::move(out)))
            return finish();
        result.inputFrames += n;
        progress.update(result.inputFrames);
    }

    if (job.tailSeconds) {
        const auto tailFrames = static_cast<int64_t>(std::llround(*job.tailSeconds * inSampleRate));
        while (result.tailFrames < tailFrames) {
            const int n = static_cast<int>(std::min<int64_t>(kChunkFrames, tailFrames - result.tailFrames));
            Chunk out(static_cast<size_t>(n * inChannels));
            renderer.run(nullptr, out.data(), n);
            if (!files.write(std::move(out)))
                break;
            result.tailFrames += n;
            progress.updateTail(result.tailFrames);
        }
        progress.finish();
        return finish();
    }

    // Automatic ring-out. Quiet frames wait in `pending` until a louder one follows them,
    // so the file ends at its last loud sample.
    const auto level = static_cast<float>(std::pow(10.0, kAutoTailLevelDb / 20.0));
    const auto quietWindow = static_cast<int64_t>(
        std::ceil((host::longestDelayMs(job.settings) * 0.001 + kAutoTailMarginSeconds) * inSampleRate));
    const auto maxFrames = static_cast<int64_t>(kMaxAutoTailSeconds * inSampleRate);
    Chunk pending;
    Chunk out(chunkSamples);
    int64_t rendered = 0;
    int64_t quietRun = 0;
    while (rendered < maxFrames && quietRun < quietWindow) {
        const int n = static_cast<int>(std::min<int64_t>(kChunkFrames, maxFrames - rendered));
        renderer.run(nullptr, out.data(), n);
        rendered += n;
        const int loud = lastLoudFrame(out.data(), n, inChannels, level);
        const auto split = out.begin() + (loud + 1) * inChannels;
        if (loud >= 0) {
            pending.insert(pending.end(), out.begin(), split);
            if (!files.write(std::move(pending)))
                break;
            result.tailFrames = rendered - (n - loud - 1);
            quietRun = 0;
            pending.clear();
        }
        pending.insert(pending.end(), split, out.begin() + n * inChannels);
        quietRun += n - loud - 1;
        progress.updateTail(rendered);
    }
    progress.finish();
    return finish();
}

std::string describeChain(const host::HostSettings& settings)
{
    std::string text = host::modelTitle(settings.model);
    int processors = 0;
    auto add = [&](bool enabled, const char* name) {
        if (enabled) {
            text += std::string(" + ") + name;
            ++processors;
        }
    };
    add(settings.pitch.enabled, "pitch");
    add(settings.detune.enabled, "detune");
    add(settings.chorus.enabled, "chorus");
    add(settings.flanger.enabled, "flanger");
    if (processors > 0 && settings.placement == host::Placement::FeedbackLoop)
        text += " (in the loop)";
    return text;
}

} // namespace ondrel::render
