#pragma once

// How the memory page labels its rows: the size of the memory a row tests
// beside its status.  The sequence page of the memory tests
// (LTestSequenceView<IMemoryTest>) takes its label text from here, through
// its label-text hook defined in MemoryTestView.cpp.

#include "VxFramework/Utilities/Storage/StringT.h"

#include <cstdint>

namespace Vx::VB05
{
// The size in whole gibibytes, rounded up as the single-precision value the
// page has always shown: "%.0f GB".
StringT<char, unsigned short> FormatMemorySize(std::uint64_t bytes);

// The row's text from the label's format: the RAM row (result index 1) and the
// eMMC row (2) get (size, status), the size "UNKNOWN" (after an assertion)
// when it cannot be read; any other row the status alone.  The format is the
// skin's: only its "%s" are filled.
StringT<char, unsigned short> MemoryTestLabelText(std::int32_t resultIndex, const StringT<char, unsigned short>& format,
                                                  const StringT<char, unsigned short>& statusText);
} // namespace Vx::VB05
