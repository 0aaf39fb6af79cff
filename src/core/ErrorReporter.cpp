#include "core/ErrorReporter.h"

#include "core/MessageBox.h"

#include <cstdlib>
#include <cstring>

namespace core {

std::string unscramble(std::string_view inText, const char* inKey)
{
    std::string out(inText);
    const size_t keyLength = inKey ? std::strlen(inKey) : 0;
    if (keyLength == 0)
        return out;
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(out[i] ^ inKey[i % keyLength]);
    return out;
}

std::string composeErrorText(int inLevel, const std::string& inCondition, const std::string& inFile,
                             int inLine, const std::string& inMessage, const char* inLogsSwitch)
{
    if (inLevel == kAssertMessageBoxDetailed)
        return "Assertion '" + inCondition + "' failed.\n" + inMessage;

    // Only the exact text "ON" turns the details on; "on", "ON " and the like do not.
    if (inLogsSwitch == nullptr || std::strcmp(inLogsSwitch, "ON") != 0)
        return "A serious error occured, and the program is probably going to crash.\n"
               "We apologize for the inconvenience and encourage you to report this to our tech support.";

    std::string text;
    // "0" and "false" mark an unconditional failure: there is no condition to show.
    if (inCondition != "0" && inCondition != "false")
        text += "Assertion failed: " + inCondition + "\n";
    if (!inMessage.empty())
        text += inMessage + "\n\n";
    text += "File: " + inFile + "\nLine: " + std::to_string(inLine);
    return text;
}

int reportError(int inLevel, std::string_view inCondition, std::string_view inFile, int inLine,
                const char* inKey, const std::string& inMessage)
{
    const std::string condition = unscramble(inCondition, inKey);
    const std::string file = unscramble(inFile, inKey);
    // Read anew on every report: a host may switch the details on while running.
    const char* logsSwitch = inLevel == kAssertMessageBoxDetailed ? nullptr : std::getenv("ZINTAR_AUDIO_LOGS");
    const std::string text = composeErrorText(inLevel, condition, file, inLine, inMessage, logsSwitch);
    showMessageBox(MessageBoxRequest("Serious error", text.c_str()));
    return 0;
}

} // namespace core
