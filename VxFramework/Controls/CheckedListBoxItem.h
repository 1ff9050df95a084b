#pragma once

#include "VxFramework/Controls/Button.h"
#include "VxFramework/Controls/ListBoxItem.h"
#include "VxFramework/Notification/NotificationHandler.h"

#include <cstdint>

namespace Vx
{
class LBitmap;

// A row of a checked list box: a list row with a button part "checkBox" that
// shows the item's check mark or icon.  The row keeps its hover look while
// the pointer is on the check box, and the check box never takes the focus.
// Created for "Framework.CheckedListBoxItem".
class LCheckedListBoxItem : public LListBoxItem
{
public:
    static constexpr const char* kCheckBoxPart = "checkBox";

    // The item record of a checked list: a list item with a check state and
    // its own icon.
    struct CheckedListItemState : public LListBoxItem::ListItemState
    {
        bool checked = false;
        RCPtr<LBitmap> icon;
    };

    LCheckedListBoxItem(const RCPtr<LControl>& parent, const Text& name);
    ~LCheckedListBoxItem() override;

    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;

    // The row's look, and with follow-row-look the check box's too.  1 when
    // every call succeeded; 0 after an assertion when one failed.
    virtual VxRESULT SetLookWithCheckBox(std::int32_t index, bool exclusive);

    // Null (after an assertion) without a "checkBox" button.
    RCPtr<LButton> GetCheckBox() const;
    void SetCheckBoxValue(bool checked);
    // A click toggles the check box.
    void SetCheckBoxAutoValue(bool automatic);
    // The bitmap (null clears it) shown in every look of the check box; 0.
    VxRESULT SetCheckBoxIcon(const RCPtr<LBitmap>& bitmap);
    void SetCheckBoxVisible(bool visible);
    // 1 before the row is created, else the check box's result.
    VxRESULT SetCheckBoxLook(std::int32_t index, bool exclusive);
    void SetFollowRowLook(bool follow) noexcept { mFollowRowLook = follow; }
    bool IsFollowRowLook() const noexcept { return mFollowRowLook; }

private:
    NotificationHandlerResultCode OnCheckBoxHoverChange(const RCPtr<LNotificationDistributor>& from,
                                                        const ConstRCPtr<LNotification>& notification);
    // SetLook alone, or the look's weight 1 beside the others.
    static VxRESULT ShowLookOf(LControl& control, std::int32_t index, bool exclusive);

    RCPtr<LNotificationHandler<LCheckedListBoxItem>> mHandler;
    bool mFollowRowLook = false;
};
} // namespace Vx
