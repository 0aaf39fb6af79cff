// The throughput floor of each benchmarked case: a synthetic block that does the case's
// count of arithmetic operations per stereo frame with no recurrence at all, so that its
// time is what the core needs to issue that much arithmetic. A case's time beside its
// floor tells how much of it is recurrence latency, memory traffic, per-block overhead or
// library calls rather than operations that have to be done.
#pragma once

namespace bench {

// Operations per stereo frame, both channels counted (a pair instruction on two channels
// is two), control and audio calls together.
struct FloorCounts {
    const char* name; // the block case it stands for
    int multiplies;   // float and double multiplies; integer multiplies of the noise generators too
    int adds;         // adds, subtracts, conversions between int, float and double
    int divides;      // float divides
    int selects;      // compares with their select, min, max
    int expCalls;     // std::exp (expf) per block
    int powCalls;     // std::pow (powf) per block
};

inline constexpr int kNumFloorCases = 10;
extern const FloorCounts kFloorCounts[kNumFloorCases];

// One block of case inCase, four frames at a time (inFrames a multiple of four, the
// signals aligned to 16 bytes): both channels' inputs and returns loaded, the case's
// operations four lanes per instruction, as SSE2 can issue them, on eight independent
// streams, both outputs stored; the library calls once per block on values that change
// from block to block (inBlockValue). Returns a value of the block's results,
// for the caller to keep.
using FloorKernel = float (*)(const float* const* inInputs, const float* const* inReturns, float* const* outOutputs,
                              int inFrames, float inBlockValue);
extern const FloorKernel kFloorKernels[kNumFloorCases];

} // namespace bench
