// The chip pipeline against the chain it stands for, frame by frame: compressor, the two
// anti-aliasing sections, what the kernel runs between the halves, the two reconstruction
// sections and the expander. The pipeline steps the way out two frames behind the way in
// and keeps one half's states at each end of a block, so every block length from 0 to a
// full block is run, mono and stereo: the outputs and every state the records keep must
// match bit for bit, and the kernel's three steps must see each frame once and in order.
#include "dsp/ChipChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using dsp::ChannelPair;
using dsp::CompanderNan;

constexpr int kMaxFrames = 32;

// The records of one chain: non-trivial states everywhere, so that a state taken from the
// wrong half or the wrong frame shows.
struct ChainRecords {
    dsp::EnvelopeFollower compressors[2];
    float gains[2];
    dsp::StereoBiquadFilter antiAlias[2];
    dsp::SoftClipper clipper;
    dsp::StereoBiquadFilter reconstruction[2];
    dsp::EnvelopeFollower expanders[2];
};

void setSection(dsp::StereoBiquadFilter& outSection, float inScale, float inState)
{
    // A stable low-pass-like section; the two channels start from different states.
    outSection.b0 = 0.2f * inScale;
    outSection.b1 = 0.4f * inScale;
    outSection.b2 = 0.2f * inScale;
    outSection.a0 = 1.0f;
    outSection.a1 = -0.6f;
    outSection.a2 = 0.2f;
    outSection.state[0] = {inState, -0.5f * inState};
    outSection.state[1] = {-inState, 0.25f * inState};
}

ChainRecords makeRecords()
{
    ChainRecords r{};
    r.compressors[0] = {0.01f, 0.3f};
    r.compressors[1] = {0.01f, 0.05f};
    r.gains[0] = 1.0f / 0.3f;
    r.gains[1] = 1.0f / 0.05f;
    setSection(r.antiAlias[0], 1.0f, 0.1f);
    setSection(r.antiAlias[1], 0.9f, -0.2f);
    setSection(r.reconstruction[0], 1.1f, 0.3f);
    setSection(r.reconstruction[1], 0.8f, -0.05f);
    r.clipper = {1.0f / 9.0f, 3.0f, 3.0f, 1.0f}; // drive 1, 0 dB: ceiling 1
    r.expanders[0] = {0.02f, 0.2f};
    r.expanders[1] = {0.02f, 0.7f};
    return r;
}

bool sameBytes(const ChainRecords& a, const ChainRecords& b)
{
    return std::memcmp(&a, &b, sizeof(ChainRecords)) == 0;
}

// Loud enough to reach the clipper's ceiling, different on the two channels.
float inputAt(int inChannel, int k)
{
    return (inChannel == 0 ? 2.5f : 0.7f) * std::sin(0.37f * static_cast<float>(k + 1) + inChannel);
}

// What runs between the halves: the clipper, then a gain, as a kernel might.
ChannelPair between(const dsp::SoftClipper& inClipper, ChannelPair inLimited)
{
    return dsp::softClip(inClipper, inLimited) * dsp::splat(0.75f);
}

template <CompanderNan kNan>
void runReference(ChainRecords& io, const float* const* in, float* const* out, int n, int channels)
{
    const int last = channels - 1;
    const ChannelPair floor = dsp::splat(dsp::kCompanderFloor);
    dsp::FollowerPair compressor = dsp::loadFollowerPair(io.compressors[0], io.compressors[last]);
    ChannelPair gain = dsp::makePair(io.gains[0], io.gains[last]);
    dsp::BiquadPair sections[4] = {dsp::loadBiquadPair(io.antiAlias[0]), dsp::loadBiquadPair(io.antiAlias[1]),
                                   dsp::loadBiquadPair(io.reconstruction[0]),
                                   dsp::loadBiquadPair(io.reconstruction[1])};
    dsp::FollowerPair expander = dsp::loadFollowerPair(io.expanders[0], io.expanders[last]);
    for (int k = 0; k < n; ++k) {
        ChannelPair x = dsp::stepCompressor<kNan>(dsp::loadPair(in, k), floor, compressor, gain);
        x = dsp::stepBiquad(sections[1], dsp::stepBiquad(sections[0], x));
        x = between(io.clipper, x);
        x = dsp::stepBiquad(sections[3], dsp::stepBiquad(sections[2], x));
        dsp::storePair(dsp::stepExpander<kNan>(x, floor, expander), out, k, channels);
    }
    dsp::storeFollowerPair(compressor, channels, io.compressors);
    dsp::storeLanes(gain, channels, io.gains[0], io.gains[last]);
    dsp::storeBiquadPair(sections[0], channels, io.antiAlias[0]);
    dsp::storeBiquadPair(sections[1], channels, io.antiAlias[1]);
    dsp::storeBiquadPair(sections[2], channels, io.reconstruction[0]);
    dsp::storeBiquadPair(sections[3], channels, io.reconstruction[1]);
    dsp::storeFollowerPair(expander, channels, io.expanders);
}

// The pipeline; each step records the frames it saw.
struct Seen {
    std::vector<int> wayIn, between, wayOut;
};

template <CompanderNan kNan>
void runPipeline(ChainRecords& io, const float* const* in, float* const* out, int n, int channels, Seen& outSeen)
{
    dsp::ChipPipeline chip = dsp::loadChipPipeline(io.compressors, io.gains, io.antiAlias, io.clipper,
                                                   io.reconstruction, io.expanders, channels);
    dsp::runChipPipeline<kNan>(
        chip, n,
        [&](int k) {
            outSeen.wayIn.push_back(k);
            return dsp::loadPair(in, k);
        },
        [&](int k, ChannelPair limited) {
            outSeen.between.push_back(k);
            return between(chip.clipper, limited);
        },
        [&](int k, ChannelPair y) {
            outSeen.wayOut.push_back(k);
            dsp::storePair(y, out, k, channels);
        });
    dsp::storeChipPipeline(chip, channels, io.compressors, io.gains, io.antiAlias, io.reconstruction, io.expanders);
}

template <CompanderNan kNan> void expectPipelineMatchesChain()
{
    float input[2][kMaxFrames];
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < kMaxFrames; ++k)
            input[c][k] = inputAt(c, k);
    const float* const in[2] = {input[0], input[1]};
    for (int channels = 1; channels <= 2; ++channels)
        for (int n = 0; n <= kMaxFrames; ++n) {
            SCOPED_TRACE(::testing::Message() << channels << " channels, " << n << " frames");
            const float* const inLanes[2] = {in[0], in[channels - 1]};
            float wantOut[2][kMaxFrames] = {};
            float gotOut[2][kMaxFrames] = {};
            float* const want[2] = {wantOut[0], wantOut[1]};
            float* const got[2] = {gotOut[0], gotOut[1]};
            ChainRecords wantRecords = makeRecords();
            ChainRecords gotRecords = makeRecords();
            runReference<kNan>(wantRecords, inLanes, want, n, channels);
            Seen seen;
            runPipeline<kNan>(gotRecords, inLanes, got, n, channels, seen);

            EXPECT_EQ(std::memcmp(wantOut, gotOut, sizeof(wantOut)), 0);
            EXPECT_TRUE(sameBytes(wantRecords, gotRecords));
            std::vector<int> frames;
            for (int k = 0; k < n; ++k)
                frames.push_back(k);
            EXPECT_EQ(seen.wayIn, frames);
            EXPECT_EQ(seen.between, frames);
            EXPECT_EQ(seen.wayOut, frames);
        }
}

TEST(ChipPipeline, EveryBlockLengthMatchesTheChainFrameByFrame)
{
    expectPipelineMatchesChain<CompanderNan::passes>();
    expectPipelineMatchesChain<CompanderNan::becomesFloor>();
}

} // namespace
