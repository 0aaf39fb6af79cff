// Collects the reports raised while it is alive, with the details switched on, so a
// test can assert on the failed conditions by their text.
#pragma once

#include "support/ReportCapture.h"
#include "support/ScopedEnvironment.h"

#include <string>
#include <vector>

namespace testing_support {

class DesignReports {
  public:
    // The condition of every report so far ("" for a report without one), in order.
    std::vector<std::string> conditions() const
    {
        std::vector<std::string> out;
        const std::string prefix = "Assertion failed: ";
        for (const CapturedReport& report : mCapture.reports()) {
            const size_t start = report.text.rfind(prefix, 0) == 0 ? prefix.size() : std::string::npos;
            out.push_back(start == std::string::npos ? std::string()
                                                     : report.text.substr(start, report.text.find('\n') - start));
        }
        return out;
    }
    size_t count() const { return mCapture.count(); }
    // All report texts, one after another, for failure messages.
    std::string dump() const
    {
        std::string out;
        for (const CapturedReport& report : mCapture.reports())
            out += report.text + "\n---\n";
        return out;
    }

  private:
    ScopedEnvironment mDetails{"ZINTAR_AUDIO_LOGS", "ON"};
    ReportCapture mCapture;
};

} // namespace testing_support
