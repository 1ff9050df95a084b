#pragma once

#include "VxFramework/Controls/DropDownControl.h"
#include "VxFramework/Controls/Listbox.h"
#include "VxFramework/Controls/TextBox.h"

#include <cstdint>

namespace Vx
{
// The standard combo box: its drop-down is the list box part "listBox"
// (required, drawn outside the combo box), optionally with an editable text
// box part "textBox".  It keeps a selected index, shows the selected item's
// text as its own, opens the list below itself when the list fits there and
// otherwise on the side with more room, and passes the text box's
// validation and text notifications on.  Looks: 0 normal, 1 focused, 2
// pointer over, 3 pointer over and focused, 4 dropped down, 5 dropped down
// with the pointer over, 6 disabled.  Created for "Framework.ComboBox" and
// "Framework.ComboTextBox".
class LComboBox : public LDropDownControl
{
public:
    static constexpr const char* kListBoxPart = "listBox";
    static constexpr const char* kTextBoxPart = "textBox";
    static constexpr const char* kInitialSelectedIndexParam = "INITIAL_SELECTED_INDEX";
    // Rooms above and below the list keep this far from the window's edges.
    static constexpr double kWindowMargin = 5.0;

    LComboBox(const RCPtr<LControl>& parent, const Text& name);
    ~LComboBox() override;

    // The list's own count; without a list box VXR_E_FAIL after an assertion.
    virtual std::int32_t SetItemCount(std::uint32_t count);
    // The new selected index: -1 for a negative index (the text stays) or one
    // past the end; the item's text is shown, and NID_SELECTION_CHANGE sent
    // when the index changed.
    virtual std::int32_t SetSelectedIndex(std::int32_t index);
    // 0.
    virtual VxRESULT UpdateLook();

    RCPtr<LListBox> GetListBox() const;
    RCPtr<LTextBox> GetTextBox() const;
    bool HasTextBox() const { return !GetTextBox().IsNull(); }
    std::int32_t GetSelectedIndex() const noexcept { return mSelectedIndex; }
    // 0 without a list box (after an assertion).
    std::uint32_t GetItemCount() const;
    // Past the end or without a list box: a static null.
    const RCPtr<LRefCountedObject>& GetItemData(std::uint32_t index);
    // The selected item's data; null when nothing is selected, or without a
    // list box (after an assertion).
    RCPtr<LRefCountedObject> GetSelectedItemData();
    // The index; VXR_E_INVALIDARG for null data, VXR_E_FAIL without a list box
    // (both after an assertion), or the list's own failure.
    std::int32_t InsertItem(std::uint32_t index, const RCPtr<LRefCountedObject>& data);
    std::int32_t AddString(const Text& text);
    std::int32_t AddItem(const RCPtr<LRefCountedObject>& data);
    // Selects the first item of exactly that text; no match selects nothing.
    // The new selected index.
    std::int32_t SelectString(const Text& text);
    // The pointer's place at the last left press, in the list box's
    // coordinates as the list lies after opening.
    const PointT<double>& GetPressPoint() const noexcept { return mPressPoint; }
    // The list's width and one row as its minimum size where the skin gives
    // none.  VXR_E_FAIL without a list box.
    VxRESULT FitListBoxToControl();

    // Whether the list box is shown (its own flag and a non-empty size).
    bool IsDroppedDown() override;
    VxRESULT ShowDropDown(bool show) override;
    // 1 unchanged; otherwise the item of that text (the highest index) is
    // selected, or nothing when none has it.
    VxRESULT SetText(const Text& text) override;
    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    VxRESULT ProcessKey(const RCPtr<LKeyParam>& key) override;
    VxRESULT OnUnhandledChildKey(const RCPtr<LKeyParam>& key) override;
    VxRESULT Initialize() override;
    VxRESULT ApplyCreateParams() override;
    VxRESULT OnCreated() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;
    Text GetToolTipText(std::int32_t argument) override;

protected:
    // The look of the combo box's rule (0-6).
    std::int32_t ComputeLook();

    RCPtr<LListBox> mListBox;

private:
    NotificationHandlerResultCode OnListVisibility(const RCPtr<LNotificationDistributor>& from,
                                                   const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnListItemActivated(const RCPtr<LNotificationDistributor>& from,
                                                      const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnTextBoxForward(const RCPtr<LNotificationDistributor>& from,
                                                   const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnTextBoxValidated(const RCPtr<LNotificationDistributor>& from,
                                                     const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnTextBoxFocus(const RCPtr<LNotificationDistributor>& from,
                                                 const ConstRCPtr<LNotification>& notification);
    // Size limits and placement of the list for opening.
    void PlaceListBox(const RCPtr<LListBox>& list);

    RCPtr<LNotificationHandler<LComboBox>> mComboHandler;
    std::int32_t mSelectedIndex = -1;
    std::int32_t mInitialSelectedIndex = 0;
    // The pointer at the last left press, in the combo box's coordinates;
    // taken before the press opens the list, so that the list's capture
    // starts where this press was.
    PointT<double> mPressInControl{0.0, 0.0};
    PointT<double> mPressPoint{0.0, 0.0};
    bool mAddOnValidate = false;
    bool mCaseSensitive = false;
};
} // namespace Vx
