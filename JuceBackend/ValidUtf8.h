#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace Vx
{

/** The text as whole UTF-8: every byte that starts no whole, valid character
    (a stray continuation byte, a cut or overlong sequence, a surrogate, a
    value beyond U+10FFFF) becomes U+FFFD.  Valid text comes back unchanged. */
std::string ToValidUtf8 (const char* text);

/** A JUCE string of zero-terminated UTF-8 text from outside (a device's or
    another program's name, a path, a skin, a paste).  JUCE sizes malformed
    UTF-8 by decoding it and then copies every byte, writing past its buffer,
    so the text is made valid first (ToValidUtf8).  Every text from outside
    enters JUCE here: the backend's listings and the framework alike. */
juce::String ToJuceString (const char* text);

} // namespace Vx
