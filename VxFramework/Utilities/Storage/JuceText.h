#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace Vx
{
// The text as whole UTF-8: every byte that starts no whole, valid character
// (a stray continuation byte, a cut or overlong sequence, a surrogate, a
// value beyond U+10FFFF) becomes U+FFFD.  Valid text comes back unchanged.
std::string ToValidUtf8(const char* text);

// A JUCE string of zero-terminated UTF-8 text from outside (a skin, a paste,
// a device).  JUCE sizes and copies malformed UTF-8 inconsistently and writes
// past its buffer, so the text is made valid first (ToValidUtf8).
juce::String ToJuceString(const char* text);
} // namespace Vx
