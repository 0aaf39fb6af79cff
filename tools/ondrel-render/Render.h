// One render: a source of frames through a freshly prepared host into an output file,
// then the ring-out after the input ends.
#pragma once

#include "AudioFile.h"

#include "ondrel/host/OndrelHost.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ondrel::render {

// Automatic ring-out: it stops once the output has stayed below -90 dBFS for the longest
// delay plus this margin, or after kMaxAutoTailSeconds.
inline constexpr double kAutoTailLevelDb = -90.0;
inline constexpr double kAutoTailMarginSeconds = 0.1;
inline constexpr double kMaxAutoTailSeconds = 30.0;

struct RenderJob {
    host::HostSettings settings;
    std::optional<double> tailSeconds; // empty: the automatic ring-out
    bool showProgress = false;         // draw a progress bar (the caller checked the terminal)
    int64_t knownFrames = -1;          // input length for the progress bar; negative if unknown
};

struct RenderResult {
    int64_t inputFrames = 0;    // frames read from the source
    int64_t tailFrames = 0;     // frames written after them
    int64_t replacedInputs = 0; // NaN or infinite input samples rendered as 0 (host::Host)
    int64_t recoveries = 0;     // times the engine and the delay lines started over (host::Host)
};

// Prepares a host on `engine` (which resets it), renders every frame of `source` and the
// tail into `sink`. The automatic tail ends the file at its last sample at or above
// -90 dBFS. `source` is read and `sink` written on threads of their own while this thread
// renders; a failure of either is rethrown here. Does not commit `sink`.
RenderResult render(IOndrelEngine& engine, FrameSource& source, int inSampleRate, int inChannels, OutputFile& sink,
                    const RenderJob& job);

// "Clean", or "Tape + chorus + flanger (in the loop)".
std::string describeChain(const host::HostSettings& settings);

} // namespace ondrel::render
