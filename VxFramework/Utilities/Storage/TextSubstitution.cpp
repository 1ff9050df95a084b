#include "VxFramework/Utilities/Storage/TextSubstitution.h"

#include <string>

namespace Vx
{
namespace
{
template <class Argument, class Text>
StringT<char, unsigned short> Substitute(const char* format, std::initializer_list<Argument> arguments, Text text)
{
    if (format == nullptr)
        return StringT<char, unsigned short>();
    std::string out;
    auto next = arguments.begin();
    for (const char* p = format; *p != 0; ++p)
    {
        if (p[0] == '%' && p[1] == '%')
        {
            out += '%';
            ++p;
        }
        else if (p[0] == '%' && p[1] == 's' && next != arguments.end())
        {
            const char* argument = text(*next++);
            if (argument != nullptr)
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
} // namespace

StringT<char, unsigned short> SubstituteStrings(const char* format, std::initializer_list<const char*> arguments)
{
    return Substitute(format, arguments, [](const char* argument) { return argument; });
}

StringT<char, unsigned short> SubstituteStrings(const StringT<char, unsigned short>& format,
                                                std::initializer_list<StringT<char, unsigned short>> arguments)
{
    return Substitute(format.GetCString(), arguments,
                      [](const StringT<char, unsigned short>& argument) { return argument.GetCString(); });
}
} // namespace Vx
