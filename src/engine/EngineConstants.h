// Limits of the host interface, shared by the engine front and every kernel.
#pragma once

#include <cstdint>
#include <limits>

namespace ondrel {

constexpr const char* kOndrelVersion = "1.0.1";
constexpr int kOndrelMaxSampleRate = 192000; // Hz, highest accepted rate
constexpr int kNumColorStates = 3;           // copies of each delay model, chosen per call
constexpr int kMaxBlockFrames = 32;          // frames per processing call; kernels' scratch size
constexpr int kMaxChannels = 2;              // every per-channel record has room for two
constexpr int kNumAuxInstances = 2;          // instances of each auxiliary processor

// lastPosition of the chorus and flanger when the host's timeline position is unknown.
constexpr int64_t kNoPosition = std::numeric_limits<int64_t>::min();

} // namespace ondrel
