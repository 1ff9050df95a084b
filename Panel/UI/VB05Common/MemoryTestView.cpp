#include "Panel/UI/VB05Common/MemoryTestView.h"

#include "Panel/Engine/VB05Common/Platform/VB05Memory.h"
#include "Panel/UI/TestAppCommon/TestSequenceView.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/Storage/TextSubstitution.h"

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
    const float gibibytes = std::ceil(static_cast<float>(bytes) * 0x1p-30f);
    char text[64];
    std::snprintf(text, sizeof text, "%.0f GB", static_cast<double>(gibibytes));
    return String(text);
}

String MemoryTestLabelText(std::int32_t resultIndex, const String& format, const String& statusText)
{
    switch (resultIndex)
    {
    case 1:
        return SubstituteStrings(format, {SizeText(MEMORY_KIND_RAM), statusText});
    case 2:
        return SubstituteStrings(format, {SizeText(MEMORY_KIND_EMMC), statusText});
    default:
        return SubstituteStrings(format, {statusText});
    }
}
} // namespace Vx::VB05

namespace Vx
{
template <>
StringT<char, unsigned short> SequenceLabelText<IMemoryTest>(std::int32_t resultIndex,
                                                             const StringT<char, unsigned short>& format,
                                                             const StringT<char, unsigned short>& statusText)
{
    return VB05::MemoryTestLabelText(resultIndex, format, statusText);
}
} // namespace Vx
