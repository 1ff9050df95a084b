#pragma once

#include "VxFramework/ObjectBase/Result.h"

#include <cstdint>

namespace Vx
{
// What the root window asks of a dialog that is its top control: its close
// button ends the dialog with Cancel (kCloseButtonResult) instead of closing
// the window, so the dialog's clients hear of it and may keep it open.  The
// stock dialog implements it one layer up.  Main thread only.
class IModalDialog
{
public:
    // The result of a dialog closed with its window's close button.
    static constexpr std::int32_t kCloseButtonResult = 2;

    // Closes the dialog with the result unless a client vetoes it.
    virtual VxRESULT EndDialog(std::int32_t result) = 0;

protected:
    // The dialog is a control and is released as one, never through this.
    ~IModalDialog() = default;
};
} // namespace Vx
