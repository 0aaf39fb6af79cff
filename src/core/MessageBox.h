// The modal "Serious error" box, one implementation per platform behind showMessageBox.
#pragma once

#include <string>

namespace core {

struct MessageBoxRequest {
    MessageBoxRequest(const char* inTitle, const char* inText) : title(inTitle), text(inText) {}
    std::string title;
    std::string text;
};

enum MessageBoxResult : int { kOk = 1 };

// Blocks until the box is closed (on Linux there is no box: the request is written to
// standard error and answered at once). Safe from any thread.
MessageBoxResult showMessageBox(const MessageBoxRequest& inRequest);

// Test seam: while a hook is installed, every request goes to it instead of the
// platform box. Pass nullptr to restore the platform box. Thread-safe.
using MessageBoxHook = MessageBoxResult (*)(const MessageBoxRequest&);
void setMessageBoxHook(MessageBoxHook inHook);

namespace detail {
// The platform's own box; one definition per platform file.
MessageBoxResult showPlatformMessageBox(const MessageBoxRequest& inRequest);
} // namespace detail

} // namespace core
