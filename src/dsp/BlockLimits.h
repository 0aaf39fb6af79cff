// The shape of every processing block: the limits the engine front checks once, so that
// kernels size their records and stack scratch by them and assume valid shapes.
#pragma once

namespace ondrel {

constexpr int kMaxBlockFrames = 32; // frames per processing call; kernels' scratch size
constexpr int kMaxChannels = 2;     // every per-channel record has room for two

} // namespace ondrel
