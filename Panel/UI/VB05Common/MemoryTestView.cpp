/*
 * Builds the memory sequence page's row labels. The RAM row and the eMMC row show the memory's
 * size next to their status, and other rows show only the status. The size is read from the
 * platform and shown in whole gibibytes, rounded up. The IMemoryTest specialization of
 * SequenceLabelText at the end hands every row to MemoryTestLabelText.
 */
#include "Panel/UI/VB05Common/MemoryTestView.h"

#include "Panel/Engine/VB05Common/Platform/VB05Memory.h"
#include "Panel/UI/TestAppCommon/TestSequenceView.h"
#include "Panel/UI/TestAppCommon/TestStatusMultiLookLabel.h"
#include "VxFramework/ObjectBase/Exception.h"

#include <cmath>
#include <cstdio>

namespace Vx::VB05
{
namespace
{
using String = StringT<char, unsigned short>;

String SizeText(MemoryKind kind)
{
    std::uint64_t size = 0;
    if (!GetMemorySize(kind, size))
    {
        VX_ASSERT_FALSE();
        return String("UNKNOWN");
    }
    return FormatMemorySize(size);
}
} // namespace

String FormatMemorySize(std::uint64_t bytes)
{
    // 0x1p-30f is 2^-30. For example, 1,500,000,000 bytes gives about 1.40, which shows as "2 GB".
    // The count is converted to float first, so 2^31+1 bytes becomes exactly 2^31 and shows "2
    // GB", not "3 GB".
    const float gibibytes = std::ceil(static_cast<float>(bytes) * 0x1p-30f);
    char text[64];
    std::snprintf(text, sizeof text, "%.0f GB", static_cast<double>(gibibytes));
    return String(text);
}

String MemoryTestLabelText(LControl& page, LControl& label, std::int32_t resultIndex, ITestModule::TestResult status)
{
    // The result index picks the row. Only 1 and 2 get a size argument for the label's format.
    switch (resultIndex)
    {
    case 1:
        return MakeTestStatusLabelText(page, label, status, {SizeText(MEMORY_KIND_RAM)});
    case 2:
        return MakeTestStatusLabelText(page, label, status, {SizeText(MEMORY_KIND_EMMC)});
    default:
        return MakeTestStatusLabelText(page, label, status);
    }
}
} // namespace Vx::VB05

namespace Vx
{
template <>
StringT<char, unsigned short> SequenceLabelText<IMemoryTest>(LControl& page, LControl& label, std::int32_t resultIndex,
                                                             ITestModule::TestResult status)
{
    return VB05::MemoryTestLabelText(page, label, resultIndex, status);
}
} // namespace Vx
