/*
 * Recognises arrow-key codes for ArrowKeyStepping: whether a code is an arrow release, and the
 * unit step an arrow gives.
 */
#include "VxFramework/Controls/ValueStepping.h"

#include "VxFramework/System/KeyUtils.h"
#include "VxFramework/System/VirtualKeys.h"

namespace Vx
{
bool ArrowKeyStepping::IsArrowRelease(std::uint32_t code)
{
    // The virtual key sits in the bits above 16 of the code.
    const int virtualKey = static_cast<int>((code & KeyCode::kVirtualKeyMask) >> 16);
    return (code & KeyCode::kNoKey) == 0 && virtualKey >= Vk::kLeft && virtualKey <= Vk::kDown &&
           (code & KeyCode::kVirtualKeyFlag) == 0;
}

double ArrowKeyStepping::ArrowStep(std::uint32_t code)
{
    // Only exact matches with KeyCode(key, 0u) count, so a code with any other bit set gives 0.
    if (code == KeyCode(Vk::kRight, 0u).code || code == KeyCode(Vk::kUp, 0u).code)
        return 1.0;
    if (code == KeyCode(Vk::kLeft, 0u).code || code == KeyCode(Vk::kDown, 0u).code)
        return -1.0;
    return 0.0;
}
} // namespace Vx
