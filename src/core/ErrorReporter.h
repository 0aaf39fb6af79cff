// The one place every failed check goes. reportError composes the box text and shows
// the modal "Serious error" box, then returns; the caller decides what happens next.
// Nothing here runs unless a check has already failed.
#pragma once

#include "core/Scramble.h"

#include <sstream>
#include <string>
#include <string_view>

namespace core {

enum ErrorLevel : int {
    kAssertMessageBox = 3,         // apology text, or the details with ZINTAR_AUDIO_LOGS=ON
    kAssertMessageBoxDetailed = 4, // always the condition and the message
};

// inCondition and inFile are scrambled with inKey (a 32-byte key, 0-terminated).
// Safe from any thread; keeps no state. Always returns 0.
int reportError(int inLevel, std::string_view inCondition, std::string_view inFile, int inLine,
                const char* inKey, const std::string& inMessage);

// The box text for a report, given the unscrambled texts and the current value of the
// environment switch (null when unset). Split out so the composition can be checked.
std::string composeErrorText(int inLevel, const std::string& inCondition, const std::string& inFile,
                             int inLine, const std::string& inMessage, const char* inLogsSwitch);

} // namespace core

// Reports a failed check: `level`, the condition as text (a string literal), the line
// number the check carries, and a message built with stream insertions, e.g.
//   ONDREL_REPORT(core::kAssertMessageBox, "inNumChannels <= 2", 302,
//                 "Unsupported channel count: " << inNumChannels);
// The condition and the source path are scrambled at compile time with a per-site key.
// Call it only once the check has failed: it formats and allocates.
#define ONDREL_REPORT(level, conditionText, line, message)                                             \
    do {                                                                                                \
        static constexpr ::core::ScrambleKey ondrelKey_ = ::core::makeScrambleKey(__FILE__, (line));    \
        static constexpr auto ondrelCondition_ = ::core::scramble(conditionText, ondrelKey_);          \
        static constexpr auto ondrelFile_ = ::core::scramble(__FILE__, ondrelKey_);                    \
        std::ostringstream ondrelMessage_;                                                              \
        ondrelMessage_ << message;                                                                      \
        ::core::reportError((level), ondrelCondition_.view(), ondrelFile_.view(), (line),              \
                            ondrelKey_.data(), ondrelMessage_.str());                                   \
    } while (false)
