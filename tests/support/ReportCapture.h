// Captures "Serious error" requests instead of printing them. The test main installs
// the hook for the whole run: a report raised outside a ReportCapture scope fails the
// running test, so no test can trigger a report unnoticed.
#pragma once

#include "core/MessageBox.h"

#include <string>
#include <vector>

namespace testing_support {

struct CapturedReport {
    std::string title;
    std::string text;
};

// While alive, reports are collected (from any thread) instead of failing the test.
class ReportCapture {
public:
    ReportCapture();
    ~ReportCapture();
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    std::vector<CapturedReport> reports() const;
    size_t count() const;
    // The text of the only report; fails the test if there is not exactly one.
    std::string onlyText() const;
    void clear();
};

// Installs the failing hook; called once by the test main.
void installReportHook();

} // namespace testing_support
