/*
 * Makes a menu button out of LDropDownControl whose drop-down is the pop-up menu part "popupMenu".
 * The menu calls go to that part, which is looked up again on every call rather than cached.
 * Initialize registers for the pop-up's visibility and item notifications. OnCreated records the
 * pop-up's designed x offset, and ShowDropDown starts from that offset each time it opens.
 * OnActivate records the press point relative to the pop-up before the base opens the menu, so
 * ShowDropDown can hand that point to the pop-up's capture. UpdateLook picks one of four looks by
 * priority, and both opening and the notifications call it.
 */
#include "VxFramework/Controls/ComboMenu.h"

#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/ControlBase/LayoutDescriptor.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/Computation/MathUtils.h"

#include <algorithm>

namespace Vx
{
LComboMenu::LComboMenu(const RCPtr<LControl>& parent, const Text& name) : LDropDownControl(parent, name) {}

LComboMenu::~LComboMenu()
{
    mHandler = nullptr;
}

RCPtr<LPopupMenu> LComboMenu::GetPopupMenu() const
{
    // Uses the required lookup, unlike IsDroppedDown, so a missing part is reported on each call
    // that reaches here.
    return FindRequiredPart<LPopupMenu>(*this, kPopupPart);
}

VxRESULT LComboMenu::SetMenu(const RCPtr<LMenuDescriptor>& menu)
{
    const RCPtr<LPopupMenu> popup = GetPopupMenu();
    // Answers the pop-up's own result, or VXR_E_FAIL when the part is absent.
    return popup.IsNull() ? VXR_E_FAIL : popup->SetMenu(menu);
}

RCPtr<LMenuDescriptor> LComboMenu::GetMenu() const
{
    const RCPtr<LPopupMenu> popup = GetPopupMenu();
    return popup.IsNull() ? nullptr : popup->GetMenu();
}

void LComboMenu::SetMenuItemUpdater(const RCPtr<LMenuItemUpdater>& updater)
{
    const RCPtr<LPopupMenu> popup = GetPopupMenu();
    if (!popup.IsNull())
        popup->SetMenuItemUpdater(updater);
}

VxRESULT LComboMenu::SetActivationTarget(const RCPtr<LNotificationQueue>& queue)
{
    const RCPtr<LPopupMenu> popup = GetPopupMenu();
    return popup.IsNull() ? VXR_E_FAIL : popup->SetActivationTarget(queue);
}

bool LComboMenu::IsDroppedDown()
{
    // Uses the plain lookup, so a button without the part simply reads as closed.
    const RCPtr<LPopupMenu> popup = FindPart<LPopupMenu>(*this, kPopupPart);
    return !popup.IsNull() && popup->IsVisible(false);
}

void LComboMenu::UpdateLook()
{
    // Priority runs disabled (3), then open (2), then pointer over (1), then 0. An enabled button
    // whose menu is open and that has the pointer over it gets 2.
    std::int32_t look = 0;
    if (!IsEnabled(true))
        look = 3;
    else if (IsDroppedDown())
        look = 2;
    else if (IsPointerOver())
        look = 1;
    // A skin that lacks the chosen look keeps whatever look it shows, and a look already in front
    // is not set again.
    if (HasLook(look) && GetFirstVisibleLookIndex() != look)
        SetLook(look);
}

VxRESULT LComboMenu::ShowDropDown(bool show)
{
    const RCPtr<LPopupMenu> popup = GetPopupMenu();
    if (popup.IsNull())
        return VXR_E_FAIL;
    // Holds a counted reference for the rest of the call and serves as the control the coordinates
    // are converted from.
    const RCPtr<LControl> self(this);
    if (show)
    {
        // At the designed offset, pushed left to end inside the top control.
        const RCPtr<LControl> top = GetTopLevelControl();
        // Starts from the offset recorded in OnCreated, so a push left done by an earlier opening
        // does not accumulate.
        double x = mPopupDefaultX;
        if (!top.IsNull() && top.Get() != this)
        {
            // Example: the top control is 800 wide, the pop-up is 300, and the designed offset
            // lands at top x 600. Since 600 + 300 > 800, the left edge moves to top x 500,
            // converted back into this control's coordinates. A pop-up wider than the top control
            // starts at the top control's left edge because of the max with 0.
            const double topX = top->ConvertPointFromControl(self, PointT<double>{x, 0.0}).x;
            const double topWidth = top->GetBounds().width;
            const double popupWidth = popup->GetBounds().width;
            if (topWidth < popupWidth + topX)
                x = ConvertPointFromControl(top, PointT<double>{std::max(0.0, topWidth - popupWidth), 0.0}).x;
        }
        LLayoutDescriptor::PositionSpec position;
        LLayoutDescriptor::SizeSpec size;
        // Only the absolute position of axis 0 is rewritten, with the size spec kept as read;
        // nothing is written when the read fails or the value is already right.
        if (popup->GetAxisPlacement(0, position, size) >= 0 && position.abs != x)
        {
            position.abs = x;
            popup->SetAxisPlacement(0, position, size);
        }
    }
    // Visibility changes before UpdateLook because look 2 depends on IsDroppedDown reading the
    // pop-up's visible flag.
    popup->SetVisible(show);
    if (show)
        popup->SetFocus(true);
    UpdateLook();
    // Only when the menu opens during a press that is still held. mPressPoint was set by
    // OnActivate just before the base called this method, and it is rounded half away from zero,
    // so 12.5 becomes 13.
    if (show && m_leftPressed != 0)
    {
        // A press on the button, a drag into the menu and a release there
        // choose an item.
        popup->BeginCapture(1, PointT<int>{RoundHalfAwayFromZero(mPressPoint.x), RoundHalfAwayFromZero(mPressPoint.y)});
    }
    return VXR_OK;
}

// A null conditions argument goes straight to the base, with no look update, sibling switch or
// press point.
VxRESULT LComboMenu::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    if (conditions.IsNull())
        return LDropDownControl::OnActivate(conditions);
    const RCPtr<LControl> self(this);
    // The bits that flipped in this change; together with current they tell a hover that was just
    // gained from one that is continuing.
    const std::uint32_t changed = conditions->previous ^ conditions->current;
    if (IsEnabled(true))
    {
        UpdateLook();
        if ((changed & kHover) != 0 && (conditions->current & kHover) != 0)
        {
            // With a sibling's menu open, the pointer takes the open menu
            // along the row.
            if (m_parent.IsNull())
                VX_ASSERT_FALSE();
            else
            {
                const LControl::ChildControlList& siblings = m_parent->GetChildren();
                // Walks the parent's children from the last in insertion order and stops at the
                // first open menu button found; when that button is this one, nothing changes.
                for (std::uint32_t i = siblings.GetCount(); i-- > 0;)
                {
                    LComboMenu* const other =
                        dynamic_cast<LComboMenu*>(siblings.GetAt(i, ChildControlList::kInsertionOrder).Get());
                    if (other == nullptr || !other->IsDroppedDown())
                        continue;
                    if (other != this)
                    {
                        // Keeps the sibling referenced while it closes.
                        const RCPtr<LControl> keep(other);
                        // Closes the sibling before opening this one, so the row ends with only
                        // this menu open.
                        other->ShowDropDown(false);
                        ShowDropDown(true);
                    }
                    break;
                }
            }
        }
    }
    else if (HasLook(3))
    {
        // Sets look 3 directly, without UpdateLook's check against the look already showing.
        SetLook(3);
    }
    // On a new left press, stores the press point minus the pop-up's origin, or minus (0, 0)
    // without the part. For a press at (40, 10) and a pop-up at (0, 24), that gives (40, -14).
    if ((conditions->current & kLeftPressed) != 0 && (conditions->previous & kLeftPressed) == 0)
    {
        const RCPtr<LPopupMenu> popup = FindPart<LPopupMenu>(*this, kPopupPart);
        const PointT<double> origin =
            popup.IsNull() ? PointT<double>{0.0, 0.0} : PointT<double>{popup->GetBounds().x, popup->GetBounds().y};
        mPressPoint = PointT<double>{conditions->point.x - origin.x, conditions->point.y - origin.y};
    }
    // Runs after mPressPoint is stored, because this base call is the one that opens the drop-down
    // on a new press.
    return LDropDownControl::OnActivate(conditions);
}

NotificationHandlerResultCode LComboMenu::OnPopupVisibility(const RCPtr<LNotificationDistributor>& /*from*/,
                                                            const ConstRCPtr<LNotification>& /*notification*/)
{
    // Keeps the look in step when the pop-up's visibility changes by any route, not only through
    // ShowDropDown.
    UpdateLook();
    return 0;
}

NotificationHandlerResultCode LComboMenu::OnPopupItemActivated(const RCPtr<LNotificationDistributor>& /*from*/,
                                                               const ConstRCPtr<LNotification>& /*notification*/)
{
    // Choosing an item closes the menu through the same path a second press takes.
    ShowDropDown(false);
    return 1;
}

VxRESULT LComboMenu::Initialize()
{
    // A failed base setup stops here with VXR_E_FAIL, and no handler table is built.
    if (LDropDownControl::Initialize() < 0)
        return VXR_E_FAIL;
    mHandler = MakeHandlerTable(this);
    // The button holds the focus while its menu is closed, whatever its
    // container allows.
    SetFocusBoundary(true);
    const RCPtr<LPopupMenu> popup = GetPopupMenu();
    // Without the part the setup still succeeds, but no notification handlers are registered.
    if (popup.IsNull())
        return VXR_OK;
    const RCPtr<LNotificationDistributor> source(popup);
    RegisterHandlerOrAssert(mHandler, &LComboMenu::OnPopupVisibility, source, Nid::kVisibilityConditionChange);
    RegisterHandlerOrAssert(mHandler, &LComboMenu::OnPopupItemActivated, source, Nid::kItemActivated);
    // The pop-up is marked not closable; closing is driven by this control's ShowDropDown calls.
    popup->SetClosable(false);
    return VXR_OK;
}

VxRESULT LComboMenu::OnCreated()
{
    // The base's result is answered whether or not the pop-up is found.
    const VxRESULT result = LDropDownControl::OnCreated();
    const RCPtr<LPopupMenu> popup = GetPopupMenu();
    if (popup.IsNull())
        return result;
    LLayoutDescriptor::PositionSpec position;
    LLayoutDescriptor::SizeSpec size;
    // Reads the pop-up's designed axis-0 position once; if the read fails, mPopupDefaultX keeps
    // its initial 0.
    if (popup->GetAxisPlacement(0, position, size) >= 0)
        mPopupDefaultX = position.abs;
    UpdateLook();
    return result;
}

VX_NOTIFICATION_HANDLER_CHAIN(LComboMenu, LDropDownControl, mHandler, IsCreated())
} // namespace Vx
