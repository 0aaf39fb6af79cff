// The element-wise vector layer: each operation's result, in-place use and the count rule.
#include "dsp/VectorOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Runs the dsp::vec functions over short fixed inputs and compares the results exactly, with no
// tolerance, against plain scalar expressions or hand-written values. The float arrays below are
// shared, read-only inputs; each test owns its output buffers, so the tests can run in any order.
// Separate tests cover rounding, the sign of zero, range limits, writing over an input, and counts
// of zero or less.
const std::vector<float> kA = {1.5f, -2.0f, 0.0f, -0.0f, 3.25f, -7.5f, 1e-3f};
const std::vector<float> kB = {2.0f, 0.5f, -4.0f, 1.0f, -1.0f, 2.0f, 1e3f};
const std::vector<float> kC = {0.25f, 1.0f, 2.0f, -3.0f, 0.5f, -0.5f, 1.0f};
// Must equal the length of kA, kB and kC, because the functions get bare pointers and cannot check
// it. Seven is odd, so a loop taking two or four elements at a time would leave a remainder to
// handle.
const int kCount = 7;

TEST(VectorOps, ScalarMultiplyWidenAndElementWise)
{
    std::vector<float> out(kCount);
    dsp::vec::scalarMultiply(kA.data(), -2.0f, out.data(), kCount);
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(out[i], kA[i] * -2.0f);

    // The double overload needs its own check: 0.1 has no exact binary form, so a factor narrowed
    // to float on the way would give different products.
    std::vector<double> wide(kCount), scaled(kCount);
    dsp::vec::widen(kA.data(), wide.data(), kCount);
    dsp::vec::scalarMultiply(wide.data(), 0.1, scaled.data(), kCount);
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(wide[i], static_cast<double>(kA[i]));
        EXPECT_EQ(scaled[i], static_cast<double>(kA[i]) * 0.1);
    }

    dsp::vec::multiply(kA.data(), kB.data(), out.data(), kCount);
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(out[i], kA[i] * kB[i]);

    dsp::vec::multiplyAdd(kA.data(), kB.data(), kC.data(), out.data(), kCount);
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(out[i], kA[i] * kB[i] + kC[i]);
}

TEST(VectorOps, MultiplyAddRoundsTheProductFirst)
{
    // (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24 rounds to 1 + 2^-11 in float, so subtracting that
    // gives exactly 0; a fused multiply-add would keep 2^-24.
    const float a = 1.0f + std::ldexp(1.0f, -12);
    const float c = -(1.0f + std::ldexp(1.0f, -11));
    // Starts away from the expected 0, so a call that wrote nothing would fail.
    float out = 1.0f;
    dsp::vec::multiplyAdd(&a, &a, &c, &out, 1);
    EXPECT_EQ(out, 0.0f);
}

TEST(VectorOps, SubtractTakesTheSecondFromTheFirst)
{
    std::vector<float> out(kCount);
    dsp::vec::subtract(kA.data(), kB.data(), out.data(), kCount);
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(out[i], kA[i] - kB[i]);
    // Swapped operands would give -7 here.
    const float ten = 10.0f, three = 3.0f;
    float difference = 0.0f;
    dsp::vec::subtract(&ten, &three, &difference, 1);
    EXPECT_EQ(difference, 7.0f);
}

TEST(VectorOps, AbsoluteClearsTheSign)
{
    std::vector<float> out(kCount);
    dsp::vec::absolute(kA.data(), out.data(), kCount);
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(out[i], std::fabs(kA[i]));
        // Needed besides the equality above: -0.0f == 0.0f holds, so a negative zero left over
        // from kA[3] would pass that comparison.
        EXPECT_FALSE(std::signbit(out[i])) << i;
    }
}

TEST(VectorOps, ClipLimitsToTheClosedRange)
{
    const float low = -1.0f, high = 0.5f;
    const float inf = std::numeric_limits<float>::infinity();
    // The nextafter values are the closest floats outside each bound and must land exactly on it,
    // while -1 and 0.5 themselves pass unchanged.
    const std::vector<float> in = {
        -inf, -2.0f, std::nextafter(-1.0f, -2.0f), -1.0f, 0.0f, 0.5f, std::nextafter(0.5f, 1.0f), 100.0f, inf};
    const std::vector<float> expected = {-1.0f, -1.0f, -1.0f, -1.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f};
    std::vector<float> out(in.size());
    dsp::vec::clip(in.data(), low, high, out.data(), static_cast<int>(in.size()));
    EXPECT_EQ(out, expected);

    // A degenerate range gives the single value.
    dsp::vec::clip(in.data(), 0.25f, 0.25f, out.data(), static_cast<int>(in.size()));
    EXPECT_EQ(out, std::vector<float>(in.size(), 0.25f));
}

TEST(VectorOps, InPlaceEqualsOutOfPlace)
{
    std::vector<float> separate(kCount), inPlace;

    auto check = [&](auto operation, const char* name) {
        // Restored on each call, since the previous operation overwrote it with its result.
        inPlace = kA;
        operation(kA.data(), separate.data());
        operation(inPlace.data(), inPlace.data());
        EXPECT_EQ(inPlace, separate) << name;
    };
    check([](const float* in, float* out) { dsp::vec::scalarMultiply(in, 3.0f, out, kCount); }, "scalarMultiply");
    check([](const float* in, float* out) { dsp::vec::multiply(in, kB.data(), out, kCount); }, "multiply");
    // Here the output overlaps the second operand instead of the first.
    check([](const float* in, float* out) { dsp::vec::multiply(kB.data(), in, out, kCount); }, "multiply b");
    check([](const float* in, float* out) { dsp::vec::multiplyAdd(in, kB.data(), kC.data(), out, kCount); },
          "multiplyAdd a");
    check([](const float* in, float* out) { dsp::vec::multiplyAdd(kB.data(), kC.data(), in, out, kCount); },
          "multiplyAdd c");
    check([](const float* in, float* out) { dsp::vec::subtract(in, kB.data(), out, kCount); }, "subtract first");
    // Operand order matters: the first element must become 2 - 1.5 = 0.5, read before it is
    // overwritten.
    check([](const float* in, float* out) { dsp::vec::subtract(kB.data(), in, out, kCount); }, "subtract second");
    check([](const float* in, float* out) { dsp::vec::absolute(in, out, kCount); }, "absolute");
    check([](const float* in, float* out) { dsp::vec::clip(in, -1.0f, 1.0f, out, kCount); }, "clip");

    std::vector<double> wide(kCount), wideSeparate(kCount);
    dsp::vec::widen(kA.data(), wide.data(), kCount);
    // The separate result has to come first, because the next call destroys the input.
    dsp::vec::scalarMultiply(wide.data(), 0.3, wideSeparate.data(), kCount);
    dsp::vec::scalarMultiply(wide.data(), 0.3, wide.data(), kCount);
    EXPECT_EQ(wide, wideSeparate);
}

TEST(VectorOps, EmptyCountsWriteNothing)
{
    // 42 is a marker that none of the calls below would produce from these inputs: the first
    // product, for instance, would be 3. The buffer is never refilled, so one comparison at the
    // end covers all the calls.
    std::vector<float> out(kCount, 42.0f);
    // A negative count must act like zero; treated as unsigned, -3 would become a huge length.
    for (int count : {0, -3}) {
        dsp::vec::scalarMultiply(kA.data(), 2.0f, out.data(), count);
        dsp::vec::multiply(kA.data(), kB.data(), out.data(), count);
        dsp::vec::multiplyAdd(kA.data(), kB.data(), kC.data(), out.data(), count);
        dsp::vec::subtract(kA.data(), kB.data(), out.data(), count);
        dsp::vec::absolute(kA.data(), out.data(), count);
        dsp::vec::clip(kA.data(), 0.0f, 1.0f, out.data(), count);
    }
    EXPECT_EQ(out, std::vector<float>(kCount, 42.0f));
}

} // namespace
