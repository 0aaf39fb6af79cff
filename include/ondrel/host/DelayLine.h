// The host's delay line: a ring of past samples, read at a fractional delay with 4-point
// cubic (Hermite) interpolation. The engine never holds the delayed signal; a host owns
// one of these per channel.
#pragma once

#include <cstddef>
#include <vector>

namespace ondrel::host {

struct DelayLine {
    std::vector<float> samples; // ring; the length is a power of two
    size_t mask = 0;            // length - 1
    size_t writeIndex = 0;      // where the next written sample goes
};

// Shortest delay the 4-point read accepts: it needs the sample one step newer than the
// pair it interpolates between, and that one must already be written.
inline constexpr double kMinReadDelay = 2.0;

// Allocates a silent ring holding at least inMinimumLength samples (rounded up to a power
// of two). The only call that allocates.
void prepareDelayLine(DelayLine& line, size_t inMinimumLength);

// Silence, write position 0.
void resetDelayLine(DelayLine& line);

// Longest delay read() serves without wrapping into samples about to be overwritten.
double maxReadDelay(const DelayLine& line);

// The signal inDelay samples before the next sample to be written: inDelay 1 is the newest
// sample. Integer delays return the stored sample exactly; fractional ones use the Hermite
// cubic through the four neighbours (exact for polynomials up to degree 2). inDelay is
// limited to [kMinReadDelay, maxReadDelay(line)]; NaN reads at kMinReadDelay.
float readDelayLine(const DelayLine& line, double inDelay);

// The read of one block before any of its frames is written: out[k] = readDelayLine(line,
// inPositions[k] + inModulations[k] - k), since frame k lies k frames past the line's end.
// Returns false when a position or modulation was NaN or infinite (a NaN reads at
// kMinReadDelay, an infinity at its limit).
bool readDelayLineBlock(const DelayLine& line, const double* inPositions, const double* inModulations, float* out,
                        int inNumFrames);

// Appends inNumFrames samples.
void writeDelayLine(DelayLine& line, const float* in, int inNumFrames);

} // namespace ondrel::host
