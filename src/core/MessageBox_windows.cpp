// The "Serious error" box on Windows: a modal dialog on the reporting thread.
#include "core/MessageBox.h"

#include <windows.h>

#include <string>

namespace core::detail {

namespace {
std::wstring widen(const std::string& inText)
{
    std::wstring out;
    out.reserve(inText.size());
    for (unsigned char c : inText)
        out.push_back(static_cast<wchar_t>(c));
    return out;
}
} // namespace

MessageBoxResult showPlatformMessageBox(const MessageBoxRequest& inRequest)
{
    MessageBoxW(nullptr, widen(inRequest.text).c_str(), widen(inRequest.title).c_str(),
                MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
    return kOk;
}

} // namespace core::detail
