/*
 * Implements the substitution described in the header with a single left-to-right scan of the
 * format. The two initializer-list overloads only gather their arguments as C strings and forward
 * them to the span version, so all the parsing lives there.
 */
#include "VxFramework/Utilities/Storage/TextSubstitution.h"

#include <string>
#include <vector>

namespace Vx
{
StringT<char, unsigned short> SubstituteStrings(const char* format, std::span<const char* const> arguments)
{
    if (format == nullptr)
        return StringT<char, unsigned short>();
    std::string out;
    std::size_t next = 0;
    for (const char* p = format; *p != 0; ++p)
    {
        // p[1] is read only after p[0] is a nonzero '%', so at worst it is the terminating zero;
        // the ++p below skips the second character of the pair.
        if (p[0] == '%' && p[1] == '%')
        {
            out += '%';
            ++p;
        }
        else if (p[0] == '%' && p[1] == 's' && next < arguments.size())
        {
            // next advances even for a null argument, so a null one uses up its "%s" and adds
            // nothing.
            if (const char* argument = arguments[next++]; argument != nullptr)
                out += argument;
            ++p;
        }
        else
        {
            out += *p;
        }
    }
    return StringT<char, unsigned short>(out.c_str());
}

StringT<char, unsigned short> SubstituteStrings(const char* format, std::initializer_list<const char*> arguments)
{
    return SubstituteStrings(format, std::span<const char* const>(arguments.begin(), arguments.size()));
}

StringT<char, unsigned short> SubstituteStrings(const StringT<char, unsigned short>& format,
                                                std::initializer_list<StringT<char, unsigned short>> arguments)
{
    // The pointers stay valid for the forwarded call, because the list's strings live until the
    // caller's full expression ends.
    std::vector<const char*> texts;
    texts.reserve(arguments.size());
    for (const StringT<char, unsigned short>& argument : arguments)
        texts.push_back(argument.GetCString());
    return SubstituteStrings(format.GetCString(), std::span<const char* const>(texts));
}
} // namespace Vx
