#pragma once

#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/Notification/NotificationHandler.h"

namespace Vx
{
// The base of the controls that open a drop-down part when pressed (combo
// boxes, combo sliders, menu buttons).  A press on the closed control opens
// the drop-down; a press while it is open only closes it (taking the focus
// closes it, and that press opens nothing); losing the focus closes it.  It
// has no type name of its own.
class LDropDownControl : public LControl
{
public:
    LDropDownControl(const RCPtr<LControl>& parent, const Text& name);
    ~LDropDownControl() override;

    // Whether the drop-down part is open.
    virtual bool IsDroppedDown() = 0;
    // Opens (true) or closes (false) the drop-down part.
    virtual VxRESULT ShowDropDown(bool show) = 0;

    // The base's; then an open drop-down closes, and the press that gave the
    // focus will not open it again.
    VxRESULT SetFocus(bool forward) override;
    VxRESULT OnFocusLost() override;
    // A new left press opens the drop-down unless it just closed it.
    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    VxRESULT OnLeftButtonDown(const RCPtr<LMouseButtonParam>& param) override;
    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;

protected:
    RCPtr<LNotificationHandler<LDropDownControl>> mDropDownHandler;
    bool mClosedByFocus = false;
    bool mSuppressNextOpen = false;
};
} // namespace Vx
