#pragma once

#include "VxFramework/ControlBase/ContextMenuPopup.h"
#include "VxFramework/Controls/CheckedListBox.h"
#include "VxFramework/Controls/MenuDescriptor.h"
#include "VxFramework/Notification/NotificationCenter.h"
#include "VxFramework/Notification/NotificationHandler.h"

#include <cstdint>

namespace Vx
{
class LMenuItemUpdater;

// A menu shown as a checked list of LMenuListBoxItem rows (text, check mark,
// hot key).  It opens sub-menus as child pop-ups (after a hover of more than
// 250 ms, on Right or on choosing the item), follows the pointer and the
// arrow keys, and sends a chosen item's notification, with an
// LMenuActivationParam of (menu, index), to its activation target: a queue's
// posting receiver when one is set, else the control it belongs to.  The
// control base opens it as a context menu; the combo menu drops it down.
// Created for "Framework.PopupMenu".
class LPopupMenu : public LCheckedListBox, public IContextMenuPopup
{
public:
    // More than this many milliseconds of hover open a sub-menu.
    static constexpr std::uint32_t kSubMenuDelayMs = 250;

    LPopupMenu(const RCPtr<LControl>& parent, const Text& name);
    ~LPopupMenu() override;

    // ---- The menu --------------------------------------------------------------

    // Shows a private copy of the menu.  Null: VXR_E_INVALIDARG; an empty menu is
    // reported and shown.  RebuildItems' result.
    VxRESULT SetMenu(const RCPtr<LMenuDescriptor>& menu) override;
    const RCPtr<LMenuDescriptor>& GetMenu() const noexcept { return mMenu; }
    // Shows the pop-up at the pointer, inside the window, with the focus.
    VxRESULT Open() override;
    // Closes the whole chain from its top pop-up, which leaves its parent.
    VxRESULT Close();
    // VXR_E_INVALIDARG for an item without sub-items.
    VxRESULT OpenSubMenu(std::int32_t index);
    VxRESULT CloseSubMenu();
    const RCPtr<LPopupMenu>& GetSubMenu() const noexcept { return mSubMenu; }
    // Activations go to the queue, delivered at its next processing.  Null:
    // VXR_E_INVALIDARG; a second target: VXR_E_FAIL.
    VxRESULT SetActivationTarget(const RCPtr<LNotificationQueue>& queue);
    const RCPtr<LNotificationReceiver>& GetActivationTarget() const noexcept { return mActivationTarget; }
    void SetMenuItemUpdater(const RCPtr<LMenuItemUpdater>& updater) { mMenuItemUpdater = updater; }
    // The combo menu decides a drop-down's visibility: not closable.
    void SetClosable(bool closable) noexcept { mClosable = closable; }
    bool IsClosable() const noexcept { return mClosable; }
    VxRESULT GetItemState(std::uint32_t index, LMenuItemState& state) const;
    // VXR_E_INVALIDARG past the list; 1 unchanged; else 0 and the row refreshed.
    VxRESULT SetItemState(std::uint32_t index, const LMenuItemState& state);
    // The row's width for the item: margin, text and hot key; 0 past the menu.
    virtual std::int32_t MeasureItemWidth(std::uint32_t index);
    bool IsSubMenuTimerActive() const noexcept { return mSubMenuTimerActive; }
    std::int32_t GetSeparatorHeight() const noexcept { return mSeparatorHeight; }

    // ---- Overrides -------------------------------------------------------------------

    VxRESULT SetFocus(bool forward) override;
    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    VxRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor) override;
    VxRESULT RequestFocus(const RCPtr<LControl>& requester) override;
    VxRESULT OnPointerMoved(const RCPtr<LPointWithModifiersParam>& param) override;
    VxRESULT ProcessKey(const RCPtr<LKeyParam>& key) override;
    VxRESULT ProcessIdle() override;
    VxRESULT Initialize() override;
    VxRESULT OnCreated() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;
    void OnSelectionChanged() override;
    // A leaf is announced here, before it is handed on.
    void OnItemActivated() override;
    VxRESULT CreateItemControl() override;
    VxRESULT UpdateItemControl(std::int32_t index, std::int32_t& position) override;
    using LCheckedListBox::UpdateItemControl;
    std::int32_t GetContentHeight() override;
    std::int32_t MeasureItemText(std::uint32_t index) override;
    bool IsItemSelectable(std::int32_t index) override;
    // Not supported: VXR_E_NOTIMPL.
    VxRESULT SwapItems(std::uint32_t a, std::uint32_t b) override;

private:
    NotificationHandlerResultCode OnRowHover(const RCPtr<LNotificationDistributor>& from,
                                             const ConstRCPtr<LNotification>& notification);
    VxRESULT RebuildItems();
    VxRESULT ResolveHotKeyTexts();
    void ResolveHotKeyTexts(LMenuDescriptor& menu, const LControl* owner, const LGlobalHotKeyManager* window,
                            const LGlobalHotKeyManager* global);
    // A sub-menu pop-up shows its parent's item at the index itself.
    VxRESULT ShowParentItem(std::int32_t index);
    // Whether NID_ITEM_ACTIVATED was sent.
    bool ActivateMenuItem(std::int32_t index);
    void UpdateItemStates();
    void StartSubMenuTimer();
    void StopSubMenuTimer();
    void ApplySizeLimits();
    // The first ancestor that is not a pop-up menu.
    RCPtr<LControl> FindOwner() const;
    LPopupMenu* ParentPopup() const;
    // Whether the pop-up belongs to this one's chain of sub-menus and parents.
    bool IsInChain(const LPopupMenu* popup) const;
    // The item at the index; null past the menu.
    RCPtr<LMenuItemDescriptor> ItemAt(std::int32_t index) const;

    RCPtr<LNotificationHandler<LPopupMenu>> mHandler;
    RCPtr<LMenuDescriptor> mMenu;
    RCPtr<LPopupMenu> mSubMenu;
    RCPtr<LMenuItemDescriptor> mSubMenuItem;
    RCPtr<LNotificationReceiver> mActivationTarget;
    RCPtr<LMenuItemUpdater> mMenuItemUpdater;
    bool mSubMenuTimerActive = false;
    std::uint32_t mHoverStartMs = 0;
    bool mSuppressCloseOnFocus = false;
    bool mClosable = true;
    bool mClosing = false;
    // Set once the pop-up was shown: hiding it afterwards ends it.
    bool mShown = false;
    std::int32_t mSeparatorHeight = 0;
    std::int32_t mSeparatorCount = 0;
    std::int32_t mMenuTextMargin = -1;
};
} // namespace Vx
