#include "FloorKernels.h"

#include "dsp/FourLanes.h"

#include <array>
#include <cmath>
#include <utility>

namespace bench {

// How the counts were made: from each kernel's source, per channel and frame, every
// arithmetic operation the code writes (a one-pole step v + (t - v) c is one multiply and
// two adds; a biquad section five multiplies and four adds; a first-order section three
// and two; a gain ramp's step one multiply and its use another; the soft-knee curve eight
// multiplies, four adds and four selects with its sign; the soft clipper four multiplies,
// two adds, one divide and two selects; one value of the 32-bit noise an integer multiply
// and add, a conversion, a multiply and an add), doubled for the two channels, plus the
// work done once per frame for both (a shared wobble or wow). The control call's delay
// smoother counts a conversion, two multiplies and two adds per channel. Loads, stores
// and the per-block set-up are left out: they are what the floor is compared against.
// A gain ramp counts its multiply even where a block that landed writes its target
// instead (as it does while a knob rests or moves slowly): the count is what a moving
// ramp needs.
const FloorCounts kFloorCounts[kNumFloorCases] = {
    // Clean: smoother 1 mul 2 add, return x gain 1 mul, + input 1 add, clip to +-1 two
    // selects; delay smoother 2 mul 3 add. Per channel 4 / 6 / 0 / 2.
    {"Clean", 8, 12, 0, 4, 0, 0},
    // Digital: smoother and sum 2 mul 3 add, two ramps 4 mul, soft clipper 4 / 2 / 1 / 2,
    // delay smoother 2 / 3. Per channel 12 / 8 / 1 / 2; one expf per channel (make-up gain).
    {"Digital", 24, 16, 2, 4, 2, 0},
    // Lofi: smoother 1 / 2, two ramps 2 mul, hold clock 2 add 2 selects, mix 1 / 1, drive
    // 1 mul, soft knee 8 / 4 / 4 with the extra below-knee product counted in, make-up
    // 1 mul, the held-sample gather 1 select, moving average 2 / 3. Per channel
    // 16 / 12 / 0 / 7; one expf per channel.
    {"Lofi", 32, 24, 0, 14, 2, 0},
    // Tape: smoother 1 / 2, sum 1 / 1, emphasis 3 / 2, two ramps 2 mul, three gliding
    // coefficients 3 / 6, flutter noise 2 / 3, its biquad 5 / 4, + 1 add, drive 1 mul,
    // soft clipper 4 / 2 / 1 / 2, make-up 1 mul, gliding tone section 3 / 2, flutter 1 mul,
    // delay smoother 2 / 3: per channel 29 / 26 / 1 / 2. Once per frame the wow: 64-bit
    // noise 3 / 5 and a double biquad 5 / 4. Three expf per channel (drive, make-up, pole).
    {"Tape", 66, 61, 2, 4, 6, 0},
    // BBD, per channel: the chip chain (compressor 2 / 2 / 1 / 2, two anti-aliasing and two
    // reconstruction biquads 20 / 16, clipper 4 / 2 / 1 / 2, sample-and-hold 0 / 2 / 0 / 3,
    // expander 2 / 2 / 0 / 2), feedback smoother 1 / 2, input sum 1 / 1, high-pass 3 / 2, four
    // gains around the clipper 4 mul; the delay smoother two double multiplies and adds and a
    // conversion. Per channel 39 / 31 / 2 / 9; two expf per channel (drive, output gain).
    {"Bbd", 78, 62, 4, 18, 4, 0},
    // Echorec: four ramps 4 mul; return x gain and its negative-half shaper 9 / 6 / 5;
    // modulation noise 2 / 3 and its first-order filter 3 / 2, depth smoother and the
    // modulation 2 / 3, feedback and output smoothers 2 / 4, feedback DC blocker 3 / 2;
    // feedback shaper and its two gains 10 / 4 / 4; input x gain, its shaper and the sum
    // 9 / 7 / 5; DC blocker and de-emphasis 6 / 4; sum shaper 8 / 4 / 4; DC blocker,
    // three gain products, re-emphasis, four biquads and the output gain 30 / 20; delay
    // smoother 2 / 3: per channel 90 / 62 / 0 / 18. Once per frame the wobble (noise,
    // biquad, depth and offset: 8 / 8) and the wow (8 / 9). Per channel two expf and one
    // powf.
    {"Echorec", 196, 141, 0, 36, 4, 2},
    // Chorus: per channel the chip chain without its sample-and-hold (as BBD's, 28 / 20 / 2 / 6),
    // the high-pass 3 / 2, the ring read 2 / 3 / 0 / 2 with two conversions, the mix 2 / 1;
    // once per frame the sweep and the mix glide 6 / 11 / 0 / 1. The per-block targets (two
    // square roots, a divide) are left out as set-up.
    {"Chorus", 76, 71, 4, 17, 0, 0},
    // Pitch shifter: per voice (two: one per channel) the tap planner 4 / 11 / 0 / 13 with
    // four conversions and seven integer operations (counted as adds) and the taps 6 / 6;
    // the mix glide 2 / 2 and per channel the mix 2 / 1. One expf per block for the motion.
    {"PitchShift", 26, 60, 0, 26, 1, 0},
    // Detuner: six voices as the pitch shifter's, per channel a three-add voice sum, the mix
    // glide and the mix. The voices' motions (six expf) are kept while the amount and the
    // rate stay, as they do in the benchmark.
    {"Detune", 66, 178, 0, 78, 0, 0},
    // Flanger: per channel the whole chip chain as BBD's (30 / 26 / 2 / 9 with its
    // sample-and-hold), the ring read 2 / 3 / 0 / 2 with two conversions, the loop input
    // 1 / 1, the dip 5 / 4, the mix 2 / 1; once per frame the sweep and the glides
    // 6 / 10 / 0 / 3. One powf per block (the feedback curve).
    {"Flanger", 82, 80, 4, 21, 0, 1},
};

namespace {

enum Operation { kMultiply, kAdd, kDivide, kSelect };
constexpr int kStreams = 8; // independent chains per step: far more than the latencies need
constexpr int kMaxOperations = 512;

struct Schedule {
    int count = 0;                        // four-lane operations per step, the reduction's adds left out
    int streams = 2;                      // streams in use, even ones channel 0, odd ones channel 1
    std::array<int, kMaxOperations> op{}; // Operation per step, the kinds spread evenly
};

// One step is four frames of both channels, eight lanes' worth, as two four-lane values
// per signal: a count per stereo frame is then the count of four-lane operations per step.
// The kinds are spread over the sequence (the kind whose share so far lags most goes
// next); the adds that fold the streams into the two outputs come out of the add count.
constexpr Schedule makeSchedule(const FloorCounts& c)
{
    Schedule s{};
    int left[4] = {c.multiplies, c.adds, c.divides, c.selects};
    s.streams = left[kAdd] + 2 < kStreams ? (left[kAdd] + 2) / 2 * 2 : kStreams;
    left[kAdd] -= s.streams - 2;
    const int all = left[0] + left[1] + left[2] + left[3];
    int used[4] = {0, 0, 0, 0};
    for (int i = 0; i < all && i < kMaxOperations; ++i) {
        int best = -1;
        for (int t = 0; t < 4; ++t) {
            if (used[t] == left[t])
                continue;
            // used / left smallest first, compared without division
            if (best < 0 || used[t] * left[best] < used[best] * left[t])
                best = t;
        }
        s.op[static_cast<size_t>(i)] = best;
        ++used[best];
        ++s.count;
    }
    return s;
}

template <int kCase> struct CaseSchedule {
    static constexpr Schedule value = makeSchedule(kFloorCounts[kCase]);
};

struct Constants {
    dsp::FourFloats m, a, d, low;
};

template <int kCase, size_t... kSteps>
inline void runStep(const dsp::FourFloats* inValues, const Constants& c, dsp::FourFloats* outSums,
                    std::index_sequence<kSteps...>)
{
    constexpr const Schedule& s = CaseSchedule<kCase>::value;
    dsp::FourFloats v[kStreams];
    for (int i = 0; i < kStreams; ++i)
        v[i] = inValues[i % 4];
    const auto step = [&](auto inStep) {
        constexpr size_t i = decltype(inStep)::value;
        constexpr int op = s.op[i];
        dsp::FourFloats& value = v[i % static_cast<size_t>(s.streams)];
        if constexpr (op == kMultiply)
            value = value * c.m;
        else if constexpr (op == kAdd)
            value = value + c.a;
        else if constexpr (op == kDivide)
            value = value / c.d;
        else
            value = dsp::greaterOf(value, c.low);
    };
    (step(std::integral_constant<size_t, kSteps>{}), ...);
    outSums[0] = v[0];
    outSums[1] = v[1];
    for (int i = 2; i < s.streams; ++i)
        outSums[i % 2] = outSums[i % 2] + v[i];
}

template <int kCase>
float floorBlock(const float* const* inInputs, const float* const* inReturns, float* const* outOutputs, int inFrames,
                 float inBlockValue)
{
    constexpr const FloorCounts& counts = kFloorCounts[kCase];
    float g = 1.0f;
    for (int i = 0; i < counts.expCalls; ++i)
        g += std::exp(inBlockValue * (0.001f * static_cast<float>(i + 1)));
    for (int i = 0; i < counts.powCalls; ++i)
        g += std::pow(inBlockValue + 1.5f, 0.15f * static_cast<float>(i + 1));
    // Near 1, so that nothing overflows or turns subnormal.
    const Constants c = {dsp::splatFloats(1.0f - 1e-7f * g), dsp::splatFloats(1e-3f), dsp::splatFloats(1.0001f),
                         dsp::splatFloats(-4.0f)};
    constexpr int count = CaseSchedule<kCase>::value.count;
    for (int k = 0; k + 4 <= inFrames; k += 4) {
        const dsp::FourFloats values[4] = {dsp::loadFour(inInputs[0] + k), dsp::loadFour(inInputs[1] + k),
                                           dsp::loadFour(inReturns[0] + k), dsp::loadFour(inReturns[1] + k)};
        dsp::FourFloats sums[2];
        runStep<kCase>(values, c, sums, std::make_index_sequence<static_cast<size_t>(count)>{});
        dsp::storeFour(sums[0], outOutputs[0] + k);
        dsp::storeFour(sums[1], outOutputs[1] + k);
    }
    return g;
}

} // namespace

const FloorKernel kFloorKernels[kNumFloorCases] = {
    &floorBlock<0>, &floorBlock<1>, &floorBlock<2>, &floorBlock<3>, &floorBlock<4>,
    &floorBlock<5>, &floorBlock<6>, &floorBlock<7>, &floorBlock<8>, &floorBlock<9>,
};

} // namespace bench
