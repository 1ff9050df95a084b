#pragma once

// How the memory page labels its rows: the size of the memory a row tests
// beside its status.  The sequence page of the memory tests
// (LTestSequenceView<IMemoryTest>) takes its label text from here, through
// its label-text hook defined in MemoryTestView.cpp.

#include "Panel/Engine/TestAppCommon/TestModule.h"
#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/Utilities/Storage/StringT.h"

#include <cstdint>

namespace Vx::VB05
{
// The size in whole gibibytes, rounded up as the single-precision value the
// page has always shown: "%.0f GB".
StringT<char, unsigned short> FormatMemorySize(std::uint64_t bytes);

// The row's status label text (MakeTestStatusLabelText, the page's text for
// the status in the label's format): the RAM row (result index 1) and the
// eMMC row (2) get (size, status), the size "UNKNOWN" (after an assertion)
// when it cannot be read; any other row the status alone.
StringT<char, unsigned short> MemoryTestLabelText(LControl& page, LControl& label, std::int32_t resultIndex,
                                                  ITestModule::TestResult status);
} // namespace Vx::VB05
