// Block-processing contract of every runner: splitting a signal into blocks of any sizes
// (including empty and negative counts) gives the same output as one block, and running
// in place gives the same output as running into a separate buffer. Each case starts from
// a record with non-trivial coefficients and non-zero states, so a state or coefficient
// that is not carried from block to block shows up as a difference.
#include "dsp/BiquadFilter.h"
#include "dsp/GlidingFirstOrderFilter.h"
#include "dsp/SampleHold.h"
#include "dsp/SoftClipper.h"
#include "dsp/SoftKneeShaper.h"
#include "dsp/StereoBiquadFilter.h"
#include "dsp/StereoFirstOrderFilter.h"
#include "dsp/WhiteNoise.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testing_support::uniformNoise;

// Length of every test signal. The positive sizes in each split must add up to it: {13, 19, 32}
// gives 64, and so does {0, 20, -3, 0, 44}, whose other entries add nothing. A runner case added
// here works on this many frames as well.
constexpr int kTotalFrames = 64;
using Input = std::vector<std::vector<float>>;   // [channel][frame]
using Output = std::vector<std::vector<double>>; // [channel][frame], widened from the runner's type

// Runs `process(inPointers, outPointers, n)` over consecutive blocks of the given sizes.
// A block of n <= 0 frames is passed as it is and advances nothing.
template <typename Sample, typename Process>
Output runInBlocks(const Input& input, const std::vector<int>& blocks, bool inPlace, Process process)
{
    // At most two channels, because the pointer arrays below hold two entries. Every channel must
    // hold at least as many frames as the positive block sizes add up to, since the blocks are
    // addressed without a bounds check.
    const size_t numChannels = input.size();
    std::vector<std::vector<Sample>> in(numChannels), out(numChannels);
    for (size_t c = 0; c < numChannels; ++c) {
        // Float input widens to double without rounding, so float and double runners see the same
        // sample values.
        in[c].assign(input[c].begin(), input[c].end());
        // In place, the output buffer starts as a copy of the input and serves as both source and
        // destination. Otherwise it is filled with -999, a mark that lets the test recognise a
        // frame the runner never wrote.
        out[c] = inPlace ? in[c] : std::vector<Sample>(input[c].size(), Sample(-999));
    }
    int position = 0;
    for (int n : blocks) {
        // In a one-channel case the second entry stays null, so the process call must not use it.
        const Sample* inPointers[2] = {};
        Sample* outPointers[2] = {};
        for (size_t c = 0; c < numChannels; ++c) {
            // A runner counts frames from the start of its block, so the pointers are moved up for
            // each call. All that carries over between calls is what the process callable captured
            // by reference.
            outPointers[c] = out[c].data() + position;
            inPointers[c] = inPlace ? outPointers[c] : in[c].data() + position;
        }
        process(inPointers, outPointers, n);
        // For {0, 20, -3, 0, 44} the position runs 0, 20, 20, 20, 64. Adding -3 as it is would
        // make the next block overwrite three finished frames.
        position += n > 0 ? n : 0;
    }
    // An EXPECT, since the ASSERT macros need a function that returns void. It catches splits that
    // fall short; sizes adding up to more than the signal would already have run past the buffers
    // in the loop.
    EXPECT_EQ(position, kTotalFrames) << "block sizes must cover the signal";
    // Widening float to double is exact, so comparing two results as doubles is as strict as
    // comparing the runner's own samples. The comparison is by value: +0 equals -0, and a NaN
    // anywhere makes two results unequal.
    Output result(numChannels);
    for (size_t c = 0; c < numChannels; ++c)
        result[c].assign(out[c].begin(), out[c].end());
    return result;
}

struct RunnerCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters and
    // digits.
    std::string name;
    // Sets how many input channels the fixture builds. It must agree with the number of channels
    // the case's run function processes.
    int numChannels;
    // Builds a fresh record and runs the blocks through it.
    std::function<Output(const Input&, const std::vector<int>&, bool inPlace)> run;
};

// googletest finds this through the argument's type and prints the name in place of the object's
// raw bytes.
void PrintTo(const RunnerCase& runnerCase, std::ostream* os)
{
    *os << runnerCase.name;
}

// Designed sets at 48 kHz: a resonant low-pass (2 kHz, Q 2) and a first-order high-pass (1 kHz).
constexpr double kBiquadSet[6] = {0.01600170063582095, 0.0320034012716419, 0.01600170063582095, 1.0,
                                  -1.8144482140415825, 0.8784550165848662};
// Numerator first, then denominator, with the leading 1.0 in between. The first two values cancel,
// so the gain at 0 Hz is zero; at half the sample rate it is (0.93849 + 0.93849) / (1 + 0.87698) =
// 1.
constexpr double kFirstOrderSet[4] = {0.9384882314963784, -0.9384882314963784, 1.0, -0.8769764629927569};

// reset and setCoefficients are picked by the record's type, so one template serves the float,
// double and stereo biquads. The cases write their non-zero states into the returned record.
template <typename Record> Record biquadRecord()
{
    Record filter{};
    // Comes before setCoefficients, so nothing it clears can undo the coefficients.
    reset(filter);
    setCoefficients(filter, kBiquadSet);
    return filter;
}

// Each run function creates its record as a local and lets the inner lambda capture it by
// reference. State therefore carries from block to block within a run, while the next run starts
// again from the same values. A record created inside the inner lambda would restart at every
// block; one shared between runs would make the reference and the splits start differently.
std::vector<RunnerCase> runnerCases()
{
    std::vector<RunnerCase> cases;

    cases.push_back({"FirstOrderMono", 1, [](const Input& in, const std::vector<int>& blocks, bool inPlace) {
                         dsp::StereoFirstOrderFilter filter{};
                         setCoefficients(filter, kFirstOrderSet);
                         filter.state0 = 0.25f;
                         filter.state1 = -0.5f;
                         return runInBlocks<float>(in, blocks, inPlace, [&](auto inP, auto outP, int n) {
                             dsp::processFirstOrder(inP, outP, n, 1, filter);
                         });
                     }});
    cases.push_back({"FirstOrderStereo", 2, [](const Input& in, const std::vector<int>& blocks, bool inPlace) {
                         dsp::StereoFirstOrderFilter filter{};
                         setCoefficients(filter, kFirstOrderSet);
                         // The two states differ, so storing one in the other's place at the end
                         // of a block changes the output.
                         filter.state0 = 0.25f;
                         filter.state1 = -0.5f;
                         return runInBlocks<float>(in, blocks, inPlace, [&](auto inP, auto outP, int n) {
                             dsp::processFirstOrder(inP, outP, n, 2, filter);
                         });
                     }});
    // Coefficients far from the target: the glide is under way during the whole signal.
    cases.push_back({"GlidingFirstOrder", 1, [](const Input& in, const std::vector<int>& blocks, bool inPlace) {
                         dsp::GlidingFirstOrderFilter filter{};
                         reset(filter);
                         // Set after reset, so that the reset cannot override it.
                         // GlidingFirstOrderSnap leaves the flag as reset sets it.
                         filter.snap = false;
                         filter.state = 0.1f;
                         const float target[4] = {0.35f, 0.0f, 1.0f, -0.65f};
                         return runInBlocks<float>(in, blocks, inPlace, [&](auto inP, auto outP, int n) {
                             dsp::processGlidingFirstOrder(inP[0], outP[0], n, filter, target, 0.05f);
                         });
                     }});
    cases.push_back({"GlidingFirstOrderSnap", 1, [](const Input& in, const std::vector<int>& blocks, bool inPlace) {
                         dsp::GlidingFirstOrderFilter filter{};
                         reset(filter);
                         const float target[4] = {0.35f, 0.0f, 1.0f, -0.65f};
                         return runInBlocks<float>(in, blocks, inPlace, [&](auto inP, auto outP, int n) {
                             dsp::processGlidingFirstOrder(inP[0], outP[0], n, filter, target, 0.05f);
                         });
                     }});
    cases.push_back({"Biquad", 1, [](const Input& in, const std::vector<int>& blocks, bool inPlace) {
                         auto filter = biquadRecord<dsp::BiquadFilter>();
                         filter.s1 = 0.3f;
                         filter.s2 = -0.1f;
                         return runInBlocks<float>(in, blocks, inPlace, [&](auto inP, auto outP, int n) {
                             dsp::processBiquad(inP[0], outP[0], n, filter);
                         });
                     }});
    cases.push_back({"BiquadDouble", 1, [](const Input& in, const std::vector<int>& blocks, bool inPlace) {
                         auto filter = biquadRecord<dsp::BiquadFilterDouble>();
                         filter.s1 = 0.3;
                         filter.s2 = -0.1;
                         // The sample type is chosen here and must suit the record: it decides the
                         // buffers and the pointer types that the inner lambda deduces.
                         return runInBlocks<double>(in, blocks, inPlace, [&](auto inP, auto outP, int n) {
                             dsp::processBiquad(inP[0], outP[0], n, filter);
                         });
                     }});
    cases.push_back({"BiquadMono", 1, [](const Input& in, const std::vector<int>& blocks, bool inPlace) {
                         auto filter = biquadRecord<dsp::StereoBiquadFilter>();
                         // This runner takes the two-channel record but a single signal, so only
                         // the first state gets non-zero values.
                         filter.state[0] = {0.3f, -0.1f};
                         return runInBlocks<float>(in, blocks, inPlace, [&](auto inP, auto outP, int n) {
                             dsp::processBiquadMono(inP[0], outP[0], n, filter);
                         });
                     }});
    cases.push_back({"BiquadStereo", 2, [](const Input& in, const std::vector<int>& blocks, bool inPlace) {
                         auto filter = biquadRecord<dsp::StereoBiquadFilter>();
                         filter.state[0] = {0.3f, -0.1f};
                         filter.state[1] = {-0.2f, 0.05f};
                         return runInBlocks<float>(in, blocks, inPlace, [&](auto inP, auto outP, int n) {
                             dsp::processBiquadStereo(inP, outP, n, filter);
                         });
                     }});
    cases.push_back({"SoftClipper", 1, [](const Input& in, const std::vector<int>& blocks, bool inPlace) {
                         dsp::SoftClipper clipper{};
                         dsp::setSoftClipper(clipper, 0.8f, 3.0f, -2.0f);
                         return runInBlocks<float>(in, blocks, inPlace, [&](auto inP, auto outP, int n) {
                             dsp::processSoftClipper(inP[0], outP[0], n, clipper);
                         });
                     }});
    cases.push_back({"SoftClipperChannels", 2, [](const Input& in, const std::vector<int>& blocks, bool inPlace) {
                         dsp::SoftClipper clipper{};
                         dsp::setSoftClipper(clipper, 1.0f, 0.0f, 0.0f);
                         return runInBlocks<float>(in, blocks, inPlace, [&](auto inP, auto outP, int n) {
                             dsp::processSoftClipperChannels(inP, outP, n, 2, clipper);
                         });
                     }});
    cases.push_back({"SoftKneeShaper", 1, [](const Input& in, const std::vector<int>& blocks, bool inPlace) {
                         dsp::SoftKneeShaper shaper{};
                         dsp::setSoftKneeShaper(shaper, -3.0f, 0.2f, 0.3f, 2.0f, -1.0f);
                         return runInBlocks<float>(in, blocks, inPlace, [&](auto inP, auto outP, int n) {
                             dsp::processSoftKneeShaper(inP[0], outP[0], n, shaper);
                         });
                     }});
    cases.push_back({"SampleHold", 1, [](const Input& in, const std::vector<int>& blocks, bool inPlace) {
                         // Both fields start non-zero, so a runner that restarted them at each
                         // block would give different output for different splits.
                         dsp::SampleHold hold{0.7f, 0.3f};
                         return runInBlocks<float>(in, blocks, inPlace, [&](auto inP, auto outP, int n) {
                             dsp::processSampleHold(inP[0], outP[0], n, hold, 1.6f);
                         });
                     }});
    // The generators ignore the input; the state must carry over.
    cases.push_back({"WhiteNoiseDouble", 1, [](const Input& in, const std::vector<int>& blocks, bool inPlace) {
                         // The type of the state goes with the sample type: 64 bits for double
                         // here, 32 bits for float in the next case. In place, the buffer holds
                         // the input signal beforehand, so those runs also show that the old
                         // contents do not leak into the noise.
                         uint64_t state = 12345;
                         return runInBlocks<double>(in, blocks, inPlace, [&](auto, auto outP, int n) {
                             dsp::fillWhiteNoise(outP[0], n, state);
                         });
                     }});
    cases.push_back({"WhiteNoiseFloat", 1, [](const Input& in, const std::vector<int>& blocks, bool inPlace) {
                         uint32_t state = 12345;
                         return runInBlocks<float>(in, blocks, inPlace, [&](auto, auto outP, int n) {
                             dsp::fillWhiteNoise(outP[0], n, state);
                         });
                     }});
    return cases;
}

class RunnerBlocks : public ::testing::TestWithParam<RunnerCase> {
  protected:
    // The test calls this once and hands the same signal to every run, so a difference in output
    // cannot come from the input.
    Input input() const
    {
        // Amplitude 3: reaches the clipper's ceiling and the shaper's line, not only their
        // small-signal parts.
        Input in;
        // The second argument is 17 for the first channel and 18 for the second, so that the
        // channels carry different signals.
        for (int c = 0; c < GetParam().numChannels; ++c)
            in.push_back(uniformNoise(kTotalFrames, 17u + static_cast<uint32_t>(c), 3.0f));
        return in;
    }
};

// The reference is one block into a separate buffer. Six splits, each with separate buffers and in
// place, make twelve runs compared with it. The first of them repeats the reference exactly, which
// shows that a run is repeatable before blocking comes into play.
TEST_P(RunnerBlocks, SplitAndInPlaceMatchOneBlock)
{
    const Input in = input();
    const Output reference = GetParam().run(in, {kTotalFrames}, false);
    // Checking the reference for the -999 mark is enough: a later run into a separate buffer that
    // leaves a frame unwritten then differs from it. The ASSERT stops here because comparing with
    // an incomplete reference would mean nothing.
    for (const auto& channel : reference)
        for (double value : channel)
            ASSERT_NE(value, -999.0) << "one block of " << kTotalFrames << " frames left output unwritten";

    // The parentheses in the second entry matter: they make 64 blocks of one frame, where braces
    // would make two blocks of 64 and 1. Sizes such as 1, 13 and 31 leave a remainder for a runner
    // that works in groups of frames, and start the next block at an odd offset. The last entry
    // puts empty and negative counts before and between real blocks, while state is already under
    // way.
    const std::vector<std::vector<int>> splits = {
        {kTotalFrames}, std::vector<int>(kTotalFrames, 1), {1, 63}, {13, 19, 32}, {31, 33}, {0, 20, -3, 0, 44},
    };
    for (const auto& blocks : splits) {
        for (bool inPlace : {false, true}) {
            // Names the failing combination, for example "in place, blocks 1 63". The comparison
            // is an EXPECT, so the remaining combinations still run and show which splits fail.
            std::string description = inPlace ? "in place, blocks" : "separate buffers, blocks";
            for (int n : blocks)
                description += " " + std::to_string(n);
            // Exact: the runners promise the sample-by-sample recurrence whatever the blocking.
            EXPECT_EQ(GetParam().run(in, blocks, inPlace), reference) << description;
        }
    }
}

// ValuesIn copies the cases, so the temporary vector may go away. A single runner can be selected
// by its full name, such as AllRunners/RunnerBlocks.SplitAndInPlaceMatchOneBlock/BiquadStereo.
INSTANTIATE_TEST_SUITE_P(AllRunners, RunnerBlocks, ::testing::ValuesIn(runnerCases()),
                         [](const ::testing::TestParamInfo<RunnerCase>& info) { return info.param.name; });

} // namespace
