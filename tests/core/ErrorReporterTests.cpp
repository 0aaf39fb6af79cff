/*
 * Checks the texts an error report puts in its message box, the scrambling of call-site strings,
 * the Linux box and the exception type. Most report tests set ZINTAR_AUDIO_LOGS for a scope, raise
 * a report through the macro and read the box text back from a ReportCapture; others call
 * composeErrorText directly and need neither environment nor box. The capture has to exist before
 * the report is raised and is read afterwards, and the switch has to be set before the report
 * because it is read at that moment.
 */
#include "core/ErrorReporter.h"
#include "core/Exception.h"
#include "core/MessageBox.h"
#include "support/ReportCapture.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using testing_support::ReportCapture;
using testing_support::ScopedEnvironment;

namespace {

// The text expected at level kAssertMessageBox when the switch does not ask for details. It
// contains no condition, message, file or line.
const char* const kApology = "A serious error occured, and the program is probably going to crash.\n"
                             "We apologize for the inconvenience and encourage you to report this to our tech support.";

// Reports through the real path (scrambled call site, reporter, box hook) and returns the box text.
std::string reportOnce(int inLevel, const std::string& inMessage)
{
    // The capture is created before the report so that the box text lands in it.
    ReportCapture capture;
    // Any level other than kAssertMessageBoxDetailed is reported as kAssertMessageBox. Both
    // branches pass the same condition and the fixed line number 7, so callers can expect "x > 0"
    // and "Line: 7" wherever the file contains this code.
    if (inLevel == core::kAssertMessageBoxDetailed)
        ONDREL_REPORT(core::kAssertMessageBoxDetailed, "x > 0", 7, inMessage);
    else
        ONDREL_REPORT(core::kAssertMessageBox, "x > 0", 7, inMessage);
    const auto reports = capture.reports();
    // EXPECT is used because googletest's ASSERT macros need a function returning void. The check
    // for an empty list below then keeps reports[0] from being read when nothing arrived; the
    // caller gets an empty text.
    EXPECT_EQ(reports.size(), 1u);
    if (reports.empty())
        return {};
    EXPECT_EQ(reports[0].title, "Serious error");
    return reports[0].text;
}

struct SwitchCase {
    // Becomes the suffix of the test's name, so it has to be unique in the suite and made of
    // characters googletest accepts there.
    const char* name;
    const char* value; // null: unset
    bool detailed;
};

class LogsSwitch : public ::testing::TestWithParam<SwitchCase> {};

// The comparison is exact: "on", "ON " and "1" count as off, just like an unset variable.
TEST_P(LogsSwitch, OnlyTheExactTextOnShowsDetails)
{
    ScopedEnvironment env("ZINTAR_AUDIO_LOGS", GetParam().value);
    const std::string text = reportOnce(core::kAssertMessageBox, "Unsupported Tape Index");
    // The file name is not an argument of the report in reportOnce; the expected path is the one
    // the macro supplies for its call site.
    if (GetParam().detailed)
        EXPECT_EQ(text, "Assertion failed: x > 0\nUnsupported Tape Index\n\nFile: tests/core/ErrorReporterTests.cpp\n"
                        "Line: 7");
    else
        EXPECT_EQ(text, kApology);
}

INSTANTIATE_TEST_SUITE_P(ErrorReporter, LogsSwitch,
                         ::testing::Values(SwitchCase{"Unset", nullptr, false}, SwitchCase{"Empty", "", false},
                                           SwitchCase{"LowerCase", "on", false},
                                           SwitchCase{"TrailingBlank", "ON ", false},
                                           SwitchCase{"One", "1", false}, SwitchCase{"On", "ON", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A switch value kept from the first report would make the second one show details too, and the
// last comparison would fail.
TEST(ErrorReporter, SwitchIsReadAnewOnEveryReport)
{
    {
        // The inner block ends this setting before the next ScopedEnvironment for the same
        // variable is made, so the two do not overlap.
        ScopedEnvironment env("ZINTAR_AUDIO_LOGS", "ON");
        EXPECT_NE(reportOnce(core::kAssertMessageBox, "m").find("Line: 7"), std::string::npos);
    }
    ScopedEnvironment env("ZINTAR_AUDIO_LOGS", nullptr);
    EXPECT_EQ(reportOnce(core::kAssertMessageBox, "m"), kApology);
}

struct DetailCase {
    const char* name;
    const char* condition;
    const char* message;
    const char* expected;
};

class DetailText : public ::testing::TestWithParam<DetailCase> {};

// The switch text is the last argument here, so these cases do not depend on the process
// environment.
TEST_P(DetailText, Composition)
{
    const auto& c = GetParam();
    EXPECT_EQ(core::composeErrorText(core::kAssertMessageBox, c.condition, "src/a.cpp", 42, c.message, "ON"),
              c.expected);
}

// The text is built from up to three parts: the condition line, the message followed by a blank
// line, and the file and line without a final newline. With condition "a < b" and an empty message
// the second part vanishes with its blank line, so "File:" follows the condition directly. Only
// the exact conditions "0" and "false" drop the first part.
INSTANTIATE_TEST_SUITE_P(
    ErrorReporter, DetailText,
    ::testing::Values(
        DetailCase{"ConditionAndMessage", "a < b", "msg", "Assertion failed: a < b\nmsg\n\nFile: src/a.cpp\nLine: 42"},
        DetailCase{"EmptyMessage", "a < b", "", "Assertion failed: a < b\nFile: src/a.cpp\nLine: 42"},
        DetailCase{"ZeroIsUnconditional", "0", "msg", "msg\n\nFile: src/a.cpp\nLine: 42"},
        DetailCase{"FalseIsUnconditional", "false", "msg", "msg\n\nFile: src/a.cpp\nLine: 42"},
        DetailCase{"UnconditionalWithoutMessage", "false", "", "File: src/a.cpp\nLine: 42"},
        DetailCase{"FalseWithBlankIsACondition", "false ", "",
                   "Assertion failed: false \nFile: src/a.cpp\nLine: 42"},
        DetailCase{"CapitalFalseIsACondition", "FALSE", "m", "Assertion failed: FALSE\nm\n\nFile: src/a.cpp\nLine: 42"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ErrorReporter, DetailedLevelShowsConditionAndMessageOnly)
{
    ScopedEnvironment env("ZINTAR_AUDIO_LOGS", nullptr);
    EXPECT_EQ(reportOnce(core::kAssertMessageBoxDetailed, "Invalid sample rate: 0"),
              "Assertion 'x > 0' failed.\nInvalid sample rate: 0");
    // The newline after the condition stays even when there is no message to follow it.
    EXPECT_EQ(reportOnce(core::kAssertMessageBoxDetailed, ""), "Assertion 'x > 0' failed.\n");
    // "0" and "false" get no special treatment at this level.
    EXPECT_EQ(core::composeErrorText(core::kAssertMessageBoxDetailed, "false", "f", 1, "m", "ON"),
              "Assertion 'false' failed.\nm");
}

// With the switch at "ON" the detailed level still shows neither file nor line.
TEST(ErrorReporter, DetailedLevelIgnoresTheSwitch)
{
    ScopedEnvironment env("ZINTAR_AUDIO_LOGS", "ON");
    EXPECT_EQ(reportOnce(core::kAssertMessageBoxDetailed, "m"), "Assertion 'x > 0' failed.\nm");
}

TEST(Scramble, CallSiteTextsAreNotStoredPlain)
{
    // Being constexpr, the key and the scrambled text are computed at compile time; the test would
    // not compile if either function needed run time.
    static constexpr core::ScrambleKey key = core::makeScrambleKey("src/engine/OndrelEngine.cpp", 100);
    static constexpr auto scrambled = core::scramble("inStateIndex >= 0", key);
    EXPECT_NE(scrambled.view(), "inStateIndex >= 0");
    EXPECT_EQ(core::unscramble(scrambled.view(), key.data()), "inStateIndex >= 0");
    // strlen stops at the first zero byte, so this shows that the key is terminated and has no
    // zero byte inside, which matters because it is passed on as a plain pointer.
    EXPECT_EQ(std::strlen(key.data()), core::kScrambleKeyLength);
}

TEST(Scramble, TextsLongerThanTheKeyAndZeroBytesRoundTrip)
{
    static constexpr core::ScrambleKey key = core::makeScrambleKey("x", 1);
    // A character equal to its key byte scrambles to 0: the text must keep its length.
    char text[80];
    // Every seventh character, starting with index 0, is set to its own key byte, and the others
    // run through the alphabet: index 1 gives 'b', index 7 gives the key byte at 7 modulo the key
    // length.
    for (size_t i = 0; i + 1 < sizeof(text); ++i)
        text[i] = (i % 7 == 0) ? key[i % core::kScrambleKeyLength] : static_cast<char>('a' + i % 26);
    text[sizeof(text) - 1] = 0;
    // The same function scrambles and restores, so applying it twice has to give the text back.
    // The length is passed explicitly, and the result is a std::string, so zero bytes in the
    // middle do not cut it short.
    std::string scrambled = core::unscramble(std::string_view(text, sizeof(text) - 1), key.data());
    EXPECT_EQ(scrambled[0], '\0');
    EXPECT_EQ(core::unscramble(scrambled, key.data()), std::string(text));
}

TEST(Scramble, EmptyKeyLeavesTextUnchanged)
{
    EXPECT_EQ(core::unscramble("inNumChannels <= 2", ""), "inNumChannels <= 2");
}

TEST(ErrorReporter, ReportsFromManyThreadsAllArrive)
{
    ScopedEnvironment env("ZINTAR_AUDIO_LOGS", "ON");
    ReportCapture capture;
    // Eight threads with 50 reports each must leave exactly 400 entries in the capture.
    constexpr int kThreads = 8;
    constexpr int kReportsPerThread = 50;
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop changes t while earlier threads are
    // still running.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kReportsPerThread; ++i)
                ONDREL_REPORT(core::kAssertMessageBox, "0", 3, "thread " << t);
        });
    // The reports are read only after every thread has been joined, so none can still be on its
    // way.
    for (auto& thread : threads)
        thread.join();
    const auto reports = capture.reports();
    ASSERT_EQ(reports.size(), static_cast<size_t>(kThreads * kReportsPerThread));
    // The condition "0" is unconditional, so with details on the text starts with the message.
    // rfind with position 0 can only match at the start, which makes it a prefix test; a text
    // mixed from two reports at its beginning would fail.
    for (const auto& report : reports)
        EXPECT_EQ(report.text.rfind("thread ", 0), 0u) << report.text;
}

#if !defined(_WIN32) && !defined(__APPLE__)
TEST(MessageBox, LinuxBoxIsOneBlockOnStandardError)
{
    ::testing::internal::CaptureStderr();
    // Calls the platform function directly, without a ReportCapture, so that the real output
    // reaches the redirected standard error. The title, the text and an empty line follow one
    // another, and kOk comes back without any input.
    const auto result = core::detail::showPlatformMessageBox(core::MessageBoxRequest("Serious error", "line 1\nline 2"));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, core::kOk);
    EXPECT_EQ(printed, "Serious error\nline 1\nline 2\n\n");
}
#endif

TEST(Exception, CarriesItsMessage)
{
    try {
        // Catching it as std::exception shows that code knowing only the standard base class still
        // gets the message.
        throw core::Exception("no real solution");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "no real solution");
    }
}

} // namespace
