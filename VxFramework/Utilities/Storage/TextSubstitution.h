#pragma once

#include "VxFramework/Utilities/Storage/StringT.h"

#include <initializer_list>
#include <span>

namespace Vx
{
// Fills a text that comes from outside the program (a skin's label format,
// say) with string arguments, the way printf would fill its "%s"
// conversions, without ever letting the text decide what is read: each "%s"
// takes the next argument in order (a null one counts as empty), "%%" is one
// "%", and everything else - a "%s" beyond the last argument, any other
// conversion such as "%d" or "%-8s", a "%" at the end - is shown as it
// stands.  Arguments left over are ignored.
StringT<char, unsigned short> SubstituteStrings(const char* format, std::span<const char* const> arguments);
StringT<char, unsigned short> SubstituteStrings(const char* format, std::initializer_list<const char*> arguments);
StringT<char, unsigned short> SubstituteStrings(const StringT<char, unsigned short>& format,
                                                std::initializer_list<StringT<char, unsigned short>> arguments);
} // namespace Vx
