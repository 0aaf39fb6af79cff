#include "Render.h"

#include "Progress.h"

#include <algorithm>
#include <cmath>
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

    RenderResult result;
    std::vector<float> in(static_cast<size_t>(kChunkFrames * inChannels));
    std::vector<float> out(in.size());
    for (;;) {
        const int n = source.read(in.data(), kChunkFrames);
        if (n <= 0)
            break;
        renderer.run(in.data(), out.data(), n);
        sink.write(out.data(), n);
        result.inputFrames += n;
        progress.update(result.inputFrames);
    }

    if (job.tailSeconds) {
        const auto tailFrames = static_cast<int64_t>(std::llround(*job.tailSeconds * inSampleRate));
        while (result.tailFrames < tailFrames) {
            const int n = static_cast<int>(std::min<int64_t>(kChunkFrames, tailFrames - result.tailFrames));
            renderer.run(nullptr, out.data(), n);
            sink.write(out.data(), n);
            result.tailFrames += n;
            progress.updateTail(result.tailFrames);
        }
        progress.finish();
        return result;
    }

    // Automatic ring-out. Quiet frames wait in `pending` until a louder one follows them,
    // so the file ends at its last loud sample.
    const auto level = static_cast<float>(std::pow(10.0, kAutoTailLevelDb / 20.0));
    const auto quietWindow = static_cast<int64_t>(
        std::ceil((host::longestDelayMs(job.settings) * 0.001 + kAutoTailMarginSeconds) * inSampleRate));
    const auto maxFrames = static_cast<int64_t>(kMaxAutoTailSeconds * inSampleRate);
    std::vector<float> pending;
    int64_t rendered = 0;
    int64_t quietRun = 0;
    while (rendered < maxFrames && quietRun < quietWindow) {
        const int n = static_cast<int>(std::min<int64_t>(kChunkFrames, maxFrames - rendered));
        renderer.run(nullptr, out.data(), n);
        rendered += n;
        const int loud = lastLoudFrame(out.data(), n, inChannels, level);
        if (loud < 0) {
            pending.insert(pending.end(), out.begin(), out.begin() + n * inChannels);
            quietRun += n;
        } else {
            if (!pending.empty())
                sink.write(pending.data(), static_cast<int>(pending.size()) / inChannels);
            sink.write(out.data(), loud + 1);
            result.tailFrames = rendered - (n - loud - 1);
            pending.assign(out.begin() + (loud + 1) * inChannels, out.begin() + n * inChannels);
            quietRun = n - loud - 1;
        }
        progress.updateTail(rendered);
    }
    progress.finish();
    return result;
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
