#pragma once

#include "VxFramework/Controls/Button.h"
#include "VxFramework/Controls/CheckedListBox.h"
#include "VxFramework/Controls/ComboBox.h"

namespace Vx
{
// A combo box whose list is a checked list box: items carry check marks and
// may carry icons.  The optional button part "checkBox" shows the selected
// item's icon and check; while at least one item is checked the combo box
// shows the second family of looks (7 normal ... 13 disabled, in the combo
// box's order), and the list's check changes are passed on.  Created for
// "Framework.CheckedComboBox" and "Framework.ComboBoxWithIcons".
class LCheckedComboBox : public LComboBox
{
public:
    static constexpr const char* kCheckBoxPart = "checkBox";
    // More icons than this: the check box's looks are left to the owner.
    static constexpr std::uint32_t kSelfManagedIconLimit = 3;

    LCheckedComboBox(const RCPtr<LControl>& parent, const Text& name);
    ~LCheckedComboBox() override;

    RCPtr<LCheckedListBox> GetCheckedList() const noexcept { return mCheckedList; }
    RCPtr<LButton> GetCheckBox() const;
    bool IsCheckBoxOwnerManaged() const noexcept { return mOwnerManagedCheckBox; }

    VxRESULT Initialize() override;
    VxRESULT OnCreated() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;
    std::int32_t SetItemCount(std::uint32_t count) override;
    // The check box shows the item's check and icon (no icon for an index
    // outside the items), then the combo box's selection.
    std::int32_t SetSelectedIndex(std::int32_t index) override;
    VxRESULT UpdateLook() override;

private:
    NotificationHandlerResultCode OnItemCheckChange(const RCPtr<LNotificationDistributor>& from,
                                                    const ConstRCPtr<LNotification>& notification);
    // Part 0 of every look of the check box, last to first.
    void ShowIcon(const RCPtr<LButton>& checkBox, const RCPtr<LBitmap>& icon);

    RCPtr<LNotificationHandler<LCheckedComboBox>> mCheckedHandler;
    RCPtr<LCheckedListBox> mCheckedList;
    bool mMirrorLook = false;
    bool mOwnerManagedCheckBox = false;
};
} // namespace Vx
