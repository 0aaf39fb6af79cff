#include "processors/ShifterCore.h"

#include "dsp/GainConversions.h"

#include <cmath>
#include <cstring>

namespace ondrel {

namespace {
constexpr float kOneTwelfth = 0.083333336f; // semitones to octaves

// Limits x to [0, inHigh]; written so that a NaN takes the first branch.
inline float limitSpan(float x, float inHigh)
{
    return !(x > 0.0f) ? 0.0f : (x < inHigh ? x : inHigh);
}

// Linear interpolation between the samples inDelay and inDelay + 1 frames old.
inline float readTap(const float* inRing, int inMask, int inWriteIndex, float inDelay, float inMaxDelay)
{
    const float t = limitSpan(inDelay, inMaxDelay);
    const int i = static_cast<int>(t);
    const float f = t - static_cast<float>(i);
    const int p = (inWriteIndex + i) & inMask;
    return (1.0f - f) * inRing[p] + f * inRing[(p + 1) & inMask];
}
} // namespace

void resetShifter(float* ioRing, int inRingLength, ShifterTaps& ioTaps)
{
    std::memset(ioRing, 0, sizeof(float) * static_cast<size_t>(inRingLength));
    ioTaps.writeIndex = 0;
    ioTaps.phase = 0.0f;
    ioTaps.span = 0.0f;
    ioTaps.spanSnap = true;
}

void feedShifter(const float* in, int inNumFrames, float* ioRing, int inRingLength, ShifterTaps& ioTaps)
{
    const int mask = inRingLength - 1;
    int index = ioTaps.writeIndex & mask;
    for (int k = 0; k < inNumFrames; ++k) {
        index = (index - 1) & mask;
        ioRing[index] = in[k];
    }
    ioTaps.writeIndex = index;
}

void processShifter(const float* in, float* out, int inNumFrames, float* ioRing, int inRingLength, ShifterTaps& ioTaps,
                    float inSpanTarget, float inPhaseIncrement, float inGlide)
{
    const int mask = inRingLength - 1;
    const float maxSpan = shifterMaxSpan(inRingLength);
    const float target = limitSpan(inSpanTarget, maxSpan);
    if (ioTaps.spanSnap) {
        ioTaps.span = target;
        ioTaps.spanSnap = false;
    }
    int index = ioTaps.writeIndex & mask;
    float phase = ioTaps.phase;
    float span = ioTaps.span;
    for (int k = 0; k < inNumFrames; ++k) {
        index = (index - 1) & mask;
        ioRing[index] = in[k];

        phase = phase + inPhaseIncrement;
        phase = phase - std::floor(phase);
        float second = phase + 0.5f;
        second = second - std::floor(second);

        const float y1 = readTap(ioRing, mask, index, span * phase, maxSpan);
        const float y2 = readTap(ioRing, mask, index, second * span, maxSpan);
        const float twice = 2.0f * phase;
        const float w = twice < 1.0f ? twice : 2.0f - twice;
        out[k] = w * y1 + (1.0f - w) * y2;

        span = span + (target - span) * inGlide;
    }
    ioTaps.writeIndex = index;
    ioTaps.phase = phase;
    ioTaps.span = span;
}

ShifterMotion shifterMotion(float inSemitones, float inWindow)
{
    const float u = inSemitones * kOneTwelfth;
    const float step = inWindow > 0.0f ? 1.0f / inWindow : 0.0f;
    if (inSemitones > 0.0f)
        return ShifterMotion{(dsp::powerOfTwo(u) - 1.0f) * inWindow, -step};
    return ShifterMotion{(1.0f - dsp::powerOfTwo(u)) * inWindow, step};
}

} // namespace ondrel
