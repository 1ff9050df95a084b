#pragma once

#include "VxFramework/Controls/Panel.h"

namespace Vx
{
// The panel shown while the device powers off, a direct child "shutdownPanel"
// of the top-level control.  Its first look's picture (1280 x 800) is also
// drawn straight into the framebuffer when the power key is pressed.
class LShutdownPanel : public LPanel
{
public:
    LShutdownPanel(const RCPtr<LControl>& parent, const Text& name) : LPanel(parent, name) {}
    ~LShutdownPanel() override = default;
};
} // namespace Vx
