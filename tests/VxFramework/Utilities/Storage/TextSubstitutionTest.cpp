/*
 * Checks that SubstituteStrings fills each plain %s conversion with the next argument, in order,
 * and leaves everything else as text. Surplus %s conversions and other conversions stay as
 * written, %% becomes one %, a null argument adds nothing and a null format gives an empty result.
 * The second test passes StringT values and checks that long output is not cut short.
 */
#include "VxFramework/Utilities/Storage/TextSubstitution.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using Text = Vx::StringT<char, unsigned short>;

TEST(TextSubstitution, FillsOnlyTheStringArgumentsItHas)
{
    // Each case holds a format, its arguments and the exact text expected; for example "%s%s" with
    // only "PASSED" uses the argument for the first conversion and keeps the second as the literal
    // "%s".
    const struct
    {
        const char* format;
        std::initializer_list<const char*> arguments;
        const char* expected;
    } cases[] = {
        {"USB: %s", {"PASSED"}, "USB: PASSED"},
        {"%s %s", {"2 GB", "PASSED"}, "2 GB PASSED"},
        // More conversions than arguments: the rest is text.
        {"%s%s", {"PASSED"}, "PASSED%s"},
        {"%s%s", {}, "%s%s"},
        // Other conversions read nothing.
        {"%d of %s", {"PASSED"}, "%d of PASSED"},
        {"%n%x%p%-8s", {"X"}, "%n%x%p%-8s"},
        {"100%% %s", {"done"}, "100% done"},
        {"%%s", {"X"}, "%s"},
        {"ends in %", {"X"}, "ends in %"},
        {"%s ends in %", {"X"}, "X ends in %"},
        {"no conversion", {"X", "Y"}, "no conversion"},
        {"%s|%s", {nullptr, "B"}, "|B"},
        {"", {"X"}, ""},
    };
    // Streaming the format labels a failure with the case that produced it.
    for (const auto& c : cases)
        EXPECT_STREQ(Vx::SubstituteStrings(c.format, c.arguments).GetCString(), c.expected) << c.format;
    // The cast picks the const char* overload; with a null format the argument is never read and
    // the result is empty.
    EXPECT_TRUE(Vx::SubstituteStrings(static_cast<const char*>(nullptr), {"X"}).IsEmpty());
}

TEST(TextSubstitution, TakesStringsAndKeepsLongTextWhole)
{
    EXPECT_STREQ(Vx::SubstituteStrings(Text("%s: %s%s"), {Text("RAM"), Text("PASSED")}).GetCString(), "RAM: PASSED%s");
    // Unlike the fixed buffer of Format, nothing is cut.
    const std::string longText(40000, 'a');
    // The 40000 characters plus '<' and '>' give 40002, so the whole argument arrives in the
    // result.
    EXPECT_EQ(Vx::SubstituteStrings(Text("<%s>"), {Text(longText.c_str())}).GetLength(), 40002);
}
} // namespace
