#include "JuceBackend/ValidUtf8.h"

#include <cstdint>
#include <cstring>

namespace Vx
{

namespace
{

    // The length of the valid character at text (1 to 4), or 0.
    std::size_t validCharacterLength (const unsigned char* text)
    {
        const unsigned char lead = text[0];

        if (lead < 0x80)
            return 1;

        std::size_t length = 0;
        std::uint32_t value = 0;
        std::uint32_t least = 0;

        if ((lead & 0xE0) == 0xC0)
        {
            length = 2;
            value = lead & 0x1F;
            least = 0x80;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            length = 3;
            value = lead & 0x0F;
            least = 0x800;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            length = 4;
            value = lead & 0x07;
            least = 0x10000;
        }
        else
        {
            return 0;
        }

        // The terminator is no continuation byte, so this never reads past it.
        for (std::size_t i = 1; i < length; ++i)
        {
            if ((text[i] & 0xC0) != 0x80)
                return 0;

            value = (value << 6) | (text[i] & 0x3F);
        }

        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return 0;

        return length;
    }

} // namespace

std::string ToValidUtf8 (const char* text)
{
    std::string valid;

    if (text == nullptr)
        return valid;

    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    valid.reserve (std::strlen (text));

    while (*bytes != 0)
    {
        const std::size_t length = validCharacterLength (bytes);

        if (length == 0)
        {
            valid += "\xEF\xBF\xBD";
            ++bytes;
            continue;
        }

        valid.append (reinterpret_cast<const char*> (bytes), length);
        bytes += length;
    }

    return valid;
}

juce::String ToJuceString (const char* text)
{
    // The one place that hands UTF-8 to JUCE's decoder: the bytes are whole by now.
    return juce::String::fromUTF8 (ToValidUtf8 (text).c_str());
}

} // namespace Vx
