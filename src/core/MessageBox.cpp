/*
 * Routes each request to the installed hook, or to the platform box when there is none.
 */
#include "core/MessageBox.h"

#include <atomic>

namespace core {

namespace {
std::atomic<MessageBoxHook> gHook{nullptr};
}

void setMessageBoxHook(MessageBoxHook inHook) { gHook.store(inHook, std::memory_order_release); }

MessageBoxResult showMessageBox(const MessageBoxRequest& inRequest)
{
    // Loaded once for both test and call, so a concurrent reset to nullptr cannot fall between
    // them.
    if (MessageBoxHook hook = gHook.load(std::memory_order_acquire))
        return hook(inRequest);
    return detail::showPlatformMessageBox(inRequest);
}

} // namespace core
