/*
 * Turns per-channel vectors into the pointer arrays an engine's control and audio methods take,
 * and returns what the call wrote as vectors of the same shape. Both calls read the channel count
 * from the outer vector and the frame count from its first channel, so the other channels must
 * hold at least as many frames. The free functions build constant inputs and compare or check
 * outputs, bit by bit or value by value.
 */
#include "support/EngineHarness.h"

#include <cmath>
#include <cstring>

namespace testing_support {

EngineHarness::EngineHarness(int inSampleRate) : mEngine(createOndrelEngine())
{
    if (inSampleRate != 0)
        mEngine->setSampleRate(inSampleRate);
}

ControlResult EngineHarness::control(ControlMethod inMethod, const Channels& inTimesMs, bool inResetSmoothing,
                                     int inStateIndex)
{
    const int channels = static_cast<int>(inTimesMs.size());
    const int frames = channels ? static_cast<int>(inTimesMs[0].size()) : 0;
    // Starts as zeros in the input's shape; with no channels, frames is 0 and the engine still
    // gets its call.
    ControlResult result{ChannelsD(channels, std::vector<double>(frames)),
                         ChannelsD(channels, std::vector<double>(frames))};
    std::vector<const float*> times;
    std::vector<double*> samples, modulations;
    // The pointers stay valid for the call because no vector of samples is resized after data() is
    // taken.
    for (int c = 0; c < channels; ++c) {
        times.push_back(inTimesMs[c].data());
        samples.push_back(result.samples[c].data());
        modulations.push_back(result.modulations[c].data());
    }
    (mEngine.get()->*inMethod)(times.data(), samples.data(), modulations.data(), nullptr, inResetSmoothing, channels,
                               frames, inStateIndex);
    return result;
}

Channels EngineHarness::audio(AudioMethod inMethod, const Channels& inInput, const Channels& inReturn,
                              const std::vector<float>& inFeedback, const std::vector<float>& inDrive,
                              int inStateIndex)
{
    const int channels = static_cast<int>(inInput.size());
    const int frames = channels ? static_cast<int>(inInput[0].size()) : 0;
    Channels out(channels, std::vector<float>(frames));
    std::vector<const float*> in, ret;
    std::vector<float*> outPtr;
    for (int c = 0; c < channels; ++c) {
        in.push_back(inInput[c].data());
        // inReturn is indexed by the input's channel count, so it needs at least that many
        // channels.
        ret.push_back(inReturn[c].data());
        outPtr.push_back(out[c].data());
    }
    (mEngine.get()->*inMethod)(in.data(), ret.data(), inFeedback.data(), inDrive.data(), outPtr.data(), channels,
                               frames, inStateIndex);
    return out;
}

Channels constant(int inNumChannels, int inNumFrames, float inValue)
{
    return Channels(inNumChannels, std::vector<float>(inNumFrames, inValue));
}

bool identical(const Channels& a, const Channels& b)
{
    if (a.size() != b.size())
        return false;
    // Comparing bytes makes 0.0f and -0.0f differ.
    for (size_t c = 0; c < a.size(); ++c)
        if (a[c].size() != b[c].size() || std::memcmp(a[c].data(), b[c].data(), a[c].size() * sizeof(float)) != 0)
            return false;
    return true;
}

bool identicalAndWritten(const Channels& a, const Channels& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t c = 0; c < a.size(); ++c) {
        if (a[c].size() != b[c].size())
            return false;
        // A NaN fails == even against itself, while 0.0f and -0.0f pass, unlike in identical().
        for (size_t k = 0; k < a[c].size(); ++k)
            if (!(a[c][k] == b[c][k]))
                return false;
    }
    return true;
}

bool allFinite(const Channels& x)
{
    for (const auto& channel : x)
        for (float v : channel)
            if (!std::isfinite(v))
                return false;
    return true;
}

} // namespace testing_support
