/*
 * Checks the aligned allocator and the flush-to-zero mode. Allocation is tested for its 16-byte
 * alignment and for its failure path, which returns null and raises one report that a
 * ReportCapture picks up.
 */
#include "core/AlignedMemory.h"
#include "core/FloatingPointMode.h"
#include "support/ReportCapture.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <thread>

namespace {

TEST(AlignedMemory, BlocksAreSixteenByteAligned)
{
    for (size_t count : {1u, 3u, 1000u}) {
        char* block = core::allocateAligned<char>(count);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        core::freeAligned(block);
    }
}

TEST(AlignedMemory, FailureIsReportedWithTheRequestedSize)
{
    testing_support::ScopedEnvironment env("ZINTAR_AUDIO_LOGS", "ON");
    testing_support::ReportCapture capture;
    const size_t huge = std::numeric_limits<size_t>::max() - 64;
    EXPECT_EQ(core::allocateAligned<char>(huge), nullptr);
    const std::string text = capture.onlyText();
    EXPECT_NE(text.find("Memory allocation of " + std::to_string(huge) + " bytes failed.\n\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Line: 12"), std::string::npos) << text;
}

TEST(AlignedMemory, ByteCountOverflowIsAFailure)
{
    struct Big {
        char bytes[1 << 20];
    };
    testing_support::ReportCapture capture;
    // About 2^54 elements of 2^20 bytes would need about 2^74 bytes, more than a 64-bit size_t
    // holds. The product must be recognised as too large, not wrapped.
    EXPECT_EQ(core::allocateAligned<Big>(std::numeric_limits<size_t>::max() / 1024), nullptr);
    EXPECT_EQ(capture.count(), 1u);
}

// Runs on a thread of its own: the mode belongs to the thread that sets it.
TEST(FloatingPointMode, FlushesDenormalResults)
{
    bool enabled = false;
    float product = 1.0f;
    // join() comes before the results are read, so both writes made by the thread are complete and
    // visible here.
    std::thread([&] {
        core::enableFlushToZero();
        enabled = core::isFlushToZeroEnabled();
        // volatile keeps the compiler from working out the product in advance; the multiplication
        // has to run after the mode is set.
        volatile float tiny = 1.0e-30f;
        volatile float factor = 1.0e-10f;
        product = tiny * factor; // 1e-40 is denormal in single precision
    }).join();
    EXPECT_TRUE(enabled);
    EXPECT_EQ(product, 0.0f);
}

} // namespace
