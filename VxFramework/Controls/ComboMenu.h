#pragma once

#include "VxFramework/Controls/DropDownControl.h"
#include "VxFramework/Controls/PopupMenu.h"

namespace Vx
{
// A menu button: a drop-down control whose drop-down is its pop-up menu part
// "popupMenu".  A press opens the menu under the button (pushed left to stay
// inside the top control), a second press closes it, choosing an item closes
// it; while one button of a row has its menu open, the pointer moving onto a
// sibling button switches the open menu to it.  Looks: 0 normal, 1 pointer
// over, 2 dropped down, 3 disabled.  Created for "Framework.ComboMenu".
class LComboMenu : public LDropDownControl
{
public:
    static constexpr const char* kPopupPart = "popupMenu";

    LComboMenu(const RCPtr<LControl>& parent, const Text& name);
    ~LComboMenu() override;

    // Null (after an assertion) without the part.
    RCPtr<LPopupMenu> GetPopupMenu() const;
    // The pop-up's copy of the menu.  Without the part VXR_E_FAIL.
    VxRESULT SetMenu(const RCPtr<LMenuDescriptor>& menu);
    RCPtr<LMenuDescriptor> GetMenu() const;
    void SetMenuItemUpdater(const RCPtr<LMenuItemUpdater>& updater);
    VxRESULT SetActivationTarget(const RCPtr<LNotificationQueue>& queue);

    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    VxRESULT Initialize() override;
    VxRESULT OnCreated() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;
    // The pop-up's own visible flag.
    bool IsDroppedDown() override;
    VxRESULT ShowDropDown(bool show) override;

private:
    NotificationHandlerResultCode OnPopupVisibility(const RCPtr<LNotificationDistributor>& from,
                                                    const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnPopupItemActivated(const RCPtr<LNotificationDistributor>& from,
                                                       const ConstRCPtr<LNotification>& notification);
    void UpdateLook();
    bool IsPointerOver() const { return m_hover != 0; }

    RCPtr<LNotificationHandler<LComboMenu>> mHandler;
    double mPopupDefaultX = 0.0;
    PointT<double> mPressPoint{0.0, 0.0};
};
} // namespace Vx
