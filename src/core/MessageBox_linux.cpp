// No windowing system is assumed on Linux: the box becomes one write to standard error,
// so concurrent reports from several threads never interleave within a report.
#include "core/MessageBox.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace core::detail {

MessageBoxResult showPlatformMessageBox(const MessageBoxRequest& inRequest)
{
    const std::string out = inRequest.title + "\n" + inRequest.text + "\n\n";
    const char* data = out.data();
    size_t left = out.size();
    // One write normally takes it all; only an interrupted or partial write loops.
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return kOk;
}

} // namespace core::detail
