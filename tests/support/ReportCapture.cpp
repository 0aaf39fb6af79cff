/*
 * Receives message box requests through a hook and either stores them or fails the running test. A
 * depth count, raised and lowered by the lifetime of ReportCapture objects, decides which. The
 * count and the stored reports are shared by all captures, and one mutex guards both.
 */
#include "support/ReportCapture.h"

#include <gtest/gtest.h>

#include <mutex>

namespace testing_support {

namespace {
std::mutex gMutex;
int gCaptureDepth = 0;
std::vector<CapturedReport> gReports;

core::MessageBoxResult captureHook(const core::MessageBoxRequest& inRequest)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gCaptureDepth > 0)
        gReports.push_back({inRequest.title, inRequest.text});
    else
        ADD_FAILURE() << "Unexpected report: " << inRequest.title << "\n" << inRequest.text;
    return core::kOk;
}
} // namespace

ReportCapture::ReportCapture()
{
    std::lock_guard<std::mutex> lock(gMutex);
    // Only the outermost capture starts with an empty list. A nested one also sees the reports
    // collected before it, and its clear() discards them for both.
    if (gCaptureDepth++ == 0)
        gReports.clear();
}

ReportCapture::~ReportCapture()
{
    std::lock_guard<std::mutex> lock(gMutex);
    --gCaptureDepth;
}

std::vector<CapturedReport> ReportCapture::reports() const
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gReports;
}

size_t ReportCapture::count() const
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gReports.size();
}

std::string ReportCapture::onlyText() const
{
    std::lock_guard<std::mutex> lock(gMutex);
    // Reads the list directly, since count() would lock the non-recursive mutex again. EXPECT_EQ
    // does not stop the function, so the empty case still needs a return value.
    EXPECT_EQ(gReports.size(), 1u);
    return gReports.empty() ? std::string() : gReports.back().text;
}

void ReportCapture::clear()
{
    std::lock_guard<std::mutex> lock(gMutex);
    gReports.clear();
}

void installReportHook() { core::setMessageBoxHook(&captureHook); }

} // namespace testing_support
