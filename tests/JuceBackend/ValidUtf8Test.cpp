// Text from outside handed to JUCE: malformed UTF-8 made whole first, as JUCE
// writes past its buffer on it.

#include "JuceBackend/ValidUtf8.h"

#include "tests/support/MalformedText.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The UTF-8 bytes of U+FFFD, the replacement character.
const std::string kReplacement = "\xEF\xBF\xBD";

TEST(ValidUtf8, MalformedBytesBecomeReplacementCharactersAndValidTextStays)
{
    // Each case pairs input bytes with the exact output expected. The cases show that every byte
    // of a rejected sequence is replaced on its own: "x\xE2\x82" gives two replacements, the
    // overlong "\xC0\xAF" two, the surrogate three and the four bytes beyond U+10FFFF four.
    const struct
    {
        const char* name;
        std::string text;
        std::string valid;
    } cases[] = {
        {"ASCII", "plain text", "plain text"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a stray continuation byte", "a\x80z", "a" + kReplacement + "z"},
        {"bytes that start nothing", "\xFF\xFE", kReplacement + kReplacement},
        {"a sequence cut by the end", "x\xE2\x82", "x" + kReplacement + kReplacement},
        {"a sequence cut by ASCII", "\xC3(", kReplacement + "("},
        {"three- and four-byte leads cut by ASCII", "\xE0x\xF0y", kReplacement + "x" + kReplacement + "y"},
        {"an overlong NUL before a long name", VxTest::kMalformedName, VxTest::kMalformedNameMadeValid},
        {"overlong", "\xC0\xAF", kReplacement + kReplacement},
        {"a surrogate", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both conversions are checked against the same bytes, so the std::string route and the
        // juce::String route must agree.
        EXPECT_EQ(Vx::ToValidUtf8(c.text.c_str()), c.valid);
        const juce::String converted = Vx::ToJuceString(c.text.c_str());
        EXPECT_EQ(std::string(converted.toRawUTF8()), c.valid);
    }
    // A null pointer gives an empty string.
    EXPECT_EQ(Vx::ToValidUtf8(nullptr), "");
}
} // namespace
