#pragma once

// A name from outside that is no valid UTF-8, as a device, another program or
// a file system may hand one over: an overlong NUL (C0 80) ends JUCE's count
// of the characters early, and the 200 bytes after it ran past the buffer
// JUCE sized by that count.

#include <string>

namespace VxTest
{
inline const std::string kMalformedName = "Bad\xC0\x80" + std::string(200, 'x');

// The same name as it reaches JUCE: a U+FFFD for each byte that starts no
// valid character, everything else intact.
inline const std::string kMalformedNameMadeValid = "Bad\xEF\xBF\xBD\xEF\xBF\xBD" + std::string(200, 'x');
} // namespace VxTest
