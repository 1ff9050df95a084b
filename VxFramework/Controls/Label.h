#pragma once

#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/ControlBase/ToolTip.h"
#include "VxFramework/ObjectBase/Result.h"

#include <cstdint>

namespace Vx
{
// A text shown in the control's looks; it never takes the focus.  Created
// for "Framework.Label"; the base of the application's multi-look labels.
class LLabel : public LControl
{
public:
    LLabel(const RCPtr<LControl>& parent, const Text& name);
    ~LLabel() override;

    // Not focusable, whatever the skin says.
    VxRESULT OnCreated() override;
    // The label's own text when its look cuts it off, else the "TOOLTIP"
    // text.
    Text GetToolTipText(std::int32_t argument) override;
};

// The pop-up with a control's tool-tip text near the pointer.  The control
// base makes it from the skin's "toolTip" descriptor as a child of the
// control and starts it; it shows after 500 ms of waiting (at once when
// another tip went less than 50 ms before), hides itself after 5 s or when
// asked, and its parent removes it at the next idle pass.  Times are the
// application's millisecond ticks, compared as unsigned differences so that
// the wrap of the tick counter changes nothing.  Created for
// "Framework.ToolTip".
class LToolTip : public LControl, public IToolTip
{
public:
    // 0 hidden, 1 waiting to show, 2 shown.
    static constexpr std::int32_t kHidden = 0;
    static constexpr std::int32_t kWaiting = 1;
    static constexpr std::int32_t kShown = 2;

    LToolTip(const RCPtr<LControl>& parent, const Text& name);
    ~LToolTip() override;

    // Opaque everywhere: the pointer never reaches what lies below it.
    bool IsTransparentAt(const PointT<std::int32_t>& point) override;
    VxRESULT ProcessIdle() override;
    // Only makes the tip not focusable: no skin parameter applies to it.
    VxRESULT ApplyCreateParams() override;
    // Hidden until started.
    VxRESULT OnCreated() override;

    // At most the root window's client width less 8 wide; waits, or shows at
    // once below the pointer when another tip was hidden within 49 ms.
    void Start() override;
    void Hide() override;

    std::int32_t GetState() const noexcept { return mState; }

    // When a visible tip was last hidden, shared by all tips (main thread
    // only); no tip was hidden yet after Forget.
    static void ForgetLastHideTime() noexcept;

private:
    // Below the pointer (root-window coordinates, 20 pixels down), pushed
    // back inside the client area, as the tip's position in its parent.
    void PlaceAtPointer();

    std::int32_t mState = kHidden;
    std::uint32_t mStateTime = 0;
    bool mIdleRequested = false;
};
} // namespace Vx
