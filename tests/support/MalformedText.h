#pragma once

// A name from outside that is no valid UTF-8, as a device, another program or
// a file system may hand one over: an overlong NUL (C0 80) ends JUCE's count
// of the characters early, and the 200 bytes after it ran past the buffer
// JUCE sized by that count.

#include <cstddef>
#include <string>

namespace VxTest
{
inline const std::string kMalformedName = "Bad\xC0\x80" + std::string(200, 'x');

// The same name as it reaches JUCE: a U+FFFD for each byte that starts no
// valid character, everything else intact.
inline const std::string kMalformedNameMadeValid = "Bad\xEF\xBF\xBD\xEF\xBF\xBD" + std::string(200, 'x');

// Each character a lead byte and as many continuation bytes as it says.
inline bool IsWholeUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
        {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0u) != 0x80u)
                return false;
        }
        i += length;
    }
    return true;
}
} // namespace VxTest
