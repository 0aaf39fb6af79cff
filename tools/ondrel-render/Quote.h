// User text (option values, paths) inside the renderer's one-line messages.
#pragma once

#include <string>

namespace ondrel::render {

// 'text' in single quotes, with control characters spelled out (\n, \r, \t, \xHH): an error
// stays one line on the terminal whatever was typed, and cannot move the cursor or clear
// the screen.
inline std::string quoted(const std::string& text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string result = "'";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n')
            result += "\\n";
        else if (byte == '\r')
            result += "\\r";
        else if (byte == '\t')
            result += "\\t";
        else if (byte < 0x20 || byte == 0x7f)
            result += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0xf];
        else
            result += c;
    }
    return result + "'";
}

} // namespace ondrel::render
