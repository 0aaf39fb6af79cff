/*
 * Checks how a noise seed is read from text and what a seed source then delivers. parseNoiseSeed
 * turns text into an optional number; a source built with a number walks through the seededReading
 * sequence from index 0, and one built without a number returns clock readings. Each call of
 * next() moves a seeded source on by one, so the tests store a reading before using it twice.
 */
#include "core/MonotonicClock.h"
#include "core/NoiseSeed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>

namespace {

struct SeedTextCase {
    const char* name;
    const char* text;
    std::optional<uint64_t> seed; // empty: no seed, the clock stays
};

// googletest finds this overload by argument lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const SeedTextCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoiseSeedText : public ::testing::TestWithParam<SeedTextCase> {};

// Comparing optionals keeps the seed 0 apart from no seed: "0" must give a value, while "" must
// give none.
TEST_P(NoiseSeedText, ParsesWholeDecimalNumbersOnly)
{
    const SeedTextCase& c = GetParam();
    EXPECT_EQ(core::parseNoiseSeed(c.text), c.seed);
}

// The upper limit is 2^64 - 1. Read digit by digit, the number one above it overflows when its
// last digit 6 is added, while ten times the limit overflows in the multiplication, as its last
// digit is 0. Leading zeros do not count: 23 characters are accepted when the value fits, so a
// limit on length would be wrong.
INSTANTIATE_TEST_SUITE_P(
    NoiseSeed, NoiseSeedText,
    ::testing::Values(
        SeedTextCase{"Zero", "0", 0}, SeedTextCase{"Small", "42", 42}, SeedTextCase{"LeadingZeros", "0007", 7},
        SeedTextCase{"Largest", "18446744073709551615", UINT64_MAX},
        SeedTextCase{"LargestWithLeadingZeros", "00018446744073709551615", UINT64_MAX},
        SeedTextCase{"OneBeyondTheLargest", "18446744073709551616", std::nullopt},
        SeedTextCase{"TenTimesTheLargest", "184467440737095516150", std::nullopt},
        SeedTextCase{"FarBeyond", "99999999999999999999999999", std::nullopt},
        SeedTextCase{"Null", nullptr, std::nullopt}, SeedTextCase{"Empty", "", std::nullopt},
        SeedTextCase{"Negative", "-1", std::nullopt}, SeedTextCase{"PlusSign", "+1", std::nullopt},
        SeedTextCase{"LeadingSpace", " 1", std::nullopt}, SeedTextCase{"TrailingSpace", "1 ", std::nullopt},
        SeedTextCase{"TrailingNewline", "1\n", std::nullopt}, SeedTextCase{"Fraction", "1.0", std::nullopt},
        SeedTextCase{"Exponent", "1e3", std::nullopt}, SeedTextCase{"Hexadecimal", "0x10", std::nullopt},
        SeedTextCase{"Word", "seed", std::nullopt}, SeedTextCase{"On", "ON", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The second argument is an index counted from 0, so a reading can be asked for without drawing
// those before it.
TEST(NoiseSeed, TheSequenceIsSplitMix64StartedAtTheSeed)
{
    // Published outputs of the splitmix64 reference generator.
    EXPECT_EQ(core::seededReading(0, 0), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(core::seededReading(0, 1), 0x6E789E6AA1B965F4ull);
    EXPECT_EQ(core::seededReading(0, 2), 0x06C45D188009454Full);
    EXPECT_EQ(core::seededReading(1234567, 0), 6457827717110365317ull);
    EXPECT_EQ(core::seededReading(1234567, 1), 3203168211198807973ull);
}

// The two sources are drawn alternately, so a position shared between them would show up as a
// skipped reading.
TEST(NoiseSeed, ASeededSourceGivesItsSequenceInOrder)
{
    core::NoiseSeedSource a(99), b(99);
    EXPECT_TRUE(a.seeded());
    for (uint64_t k = 0; k < 50; ++k) {
        const uint64_t value = a.next();
        EXPECT_EQ(value, core::seededReading(99, k)) << k;
        EXPECT_EQ(b.next(), value) << k;
    }
}

TEST(NoiseSeed, ReadingsAreDistinctInTheirLow32BitsAndAcrossNearbySeeds)
{
    // The generators keep 32 bits of a reading: the starts of many resets, for seeds that
    // differ in one step, must not repeat.
    std::set<uint32_t> seen;
    // UINT64_MAX is a neighbour of 0 because seed arithmetic wraps around.
    for (uint64_t seed : {uint64_t{0}, uint64_t{1}, uint64_t{2}, uint64_t{UINT64_MAX}}) {
        core::NoiseSeedSource source(seed);
        // insert reports false for a value already present. The set outlives the seed loop, so the
        // 4000 readings are compared across seeds as well as within each one.
        for (int k = 0; k < 1000; ++k)
            EXPECT_TRUE(seen.insert(static_cast<uint32_t>(source.next())).second) << seed << " " << k;
    }
}

TEST(NoiseSeed, WithoutASeedTheSourceReadsTheClock)
{
    core::NoiseSeedSource clock;
    EXPECT_FALSE(clock.seeded());
    const uint64_t before = core::monotonicNanoseconds();
    const uint64_t first = clock.next();
    const uint64_t second = clock.next();
    const uint64_t after = core::monotonicNanoseconds();
    // Equal readings are allowed, since a clock may not advance between two calls.
    EXPECT_LE(before, first);
    EXPECT_LE(first, second);
    EXPECT_LE(second, after);
}

} // namespace
