// Time of one designer call, with filter sets the models use, at 48000 Hz.
#include "dsp/design/FirstOrderDesigners.h"
#include "dsp/design/PeakDesigner.h"
#include "dsp/design/SecondOrderDesigners.h"

#include <benchmark/benchmark.h>

namespace {

// PeakNearNyquist depends on this rate: half of it is 24000, just 10 above that case's 23990, so a
// lower rate would push the case past Nyquist.
constexpr double kSampleRate = 48000.;

// Times any designer with the signature (params, coefficients out, sample rate). The function
// arrives as a pointer, so one loop serves every parameter and coefficient type, and the cases
// share the same loop overhead.
template <typename Params, typename Coefficients>
void runDesigner(benchmark::State& ioState, void (*inDesign)(const Params&, Coefficients&, double),
                 const Params& inParams)
{
    // Built once outside the loop, so its zeroing is not timed; each iteration writes its result
    // into the same object.
    Coefficients coefficients{};
    for (auto _ : ioState) {
        inDesign(inParams, coefficients, kSampleRate);
        // Without these two barriers the compiler could treat the result as unused and drop the
        // design work: the first makes the coefficients count as read, the second forces pending
        // writes out to memory.
        benchmark::DoNotOptimize(coefficients);
        benchmark::ClobberMemory();
    }
}

void FirstOrderHighPass(benchmark::State& ioState)
{
    runDesigner<dsp::FirstOrderPassParams, dsp::FirstOrderCoefficients>(ioState, dsp::designFirstOrderHighPass,
                                                                        {80., 0., 0.});
}

void FirstOrderLowPass(benchmark::State& ioState)
{
    runDesigner<dsp::FirstOrderPassParams, dsp::FirstOrderCoefficients>(ioState, dsp::designFirstOrderLowPass,
                                                                        {200., 0., -12.});
}

void FirstOrderHighShelf(benchmark::State& ioState)
{
    runDesigner<dsp::ShelfParams, dsp::FirstOrderCoefficients>(ioState, dsp::designFirstOrderHighShelf,
                                                               {3300., 20., 0, 0.});
}

void FirstOrderLowShelf(benchmark::State& ioState)
{
    runDesigner<dsp::ShelfParams, dsp::FirstOrderCoefficients>(ioState, dsp::designFirstOrderLowShelf,
                                                               {160., -6., 2, 0.});
}

void PeakCentreMatch(benchmark::State& ioState)
{
    runDesigner<dsp::PeakParams, dsp::SecondOrderCoefficients>(ioState, dsp::designPeak, {900., 1.70331, 1., 17.5});
}

void PeakNearNyquist(benchmark::State& ioState)
{
    runDesigner<dsp::PeakParams, dsp::SecondOrderCoefficients>(ioState, dsp::designPeak, {23990., 2., 6., 0.});
}

void HighPassFourPoint(benchmark::State& ioState)
{
    runDesigner<dsp::SecondOrderPassParams, dsp::SecondOrderCoefficients>(ioState, dsp::designHighPass,
                                                                          {190., 0.707, 0., 0.});
}

void HighPassPeak(benchmark::State& ioState)
{
    // Differs from HighPassFourPoint only in the second value, 2 instead of 0.707, so a gap
    // between the two times comes from that value alone.
    runDesigner<dsp::SecondOrderPassParams, dsp::SecondOrderCoefficients>(ioState, dsp::designHighPass,
                                                                          {190., 2., 0., 0.});
}

void LowPassFourPoint(benchmark::State& ioState)
{
    runDesigner<dsp::SecondOrderPassParams, dsp::SecondOrderCoefficients>(ioState, dsp::designLowPass,
                                                                          {10000., 0.5, 0., 0.});
}

void LowPassResonant(benchmark::State& ioState)
{
    // Pairs with LowPassFourPoint in the same way: 10000 stays, and only the second value moves,
    // from 0.5 to 1.707.
    runDesigner<dsp::SecondOrderPassParams, dsp::SecondOrderCoefficients>(ioState, dsp::designLowPass,
                                                                          {10000., 1.707, 0., 0.});
}

void PrewarpedHighPass(benchmark::State& ioState)
{
    // This designer takes loose numbers instead of a params struct, so it does not fit
    // runDesigner's pointer type and the loop is repeated here. Keep its barriers the same as
    // there, or the time stops being comparable with HighPassFourPoint, which uses the same 190
    // and 0.707.
    dsp::SecondOrderCoefficients coefficients{};
    for (auto _ : ioState) {
        dsp::designPrewarpedHighPass(190., 0.707, 0., coefficients, kSampleRate);
        benchmark::DoNotOptimize(coefficients);
        benchmark::ClobberMemory();
    }
}

} // namespace

// A case runs only if it is registered here, and the function's name becomes the one that
// --benchmark_filter matches.
BENCHMARK(FirstOrderHighPass);
BENCHMARK(FirstOrderLowPass);
BENCHMARK(FirstOrderHighShelf);
BENCHMARK(FirstOrderLowShelf);
BENCHMARK(PeakCentreMatch);
BENCHMARK(PeakNearNyquist);
BENCHMARK(HighPassFourPoint);
BENCHMARK(HighPassPeak);
BENCHMARK(LowPassFourPoint);
BENCHMARK(LowPassResonant);
BENCHMARK(PrewarpedHighPass);

BENCHMARK_MAIN();
