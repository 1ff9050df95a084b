#pragma once

#include "VxFramework/ObjectBase/RefCountedObject.h"
#include "VxFramework/ObjectBase/Result.h"
#include "VxFramework/ObjectBase/TaggableObject.h"
#include "VxFramework/Utilities/Storage/RCPtrArray.h"
#include "VxFramework/Utilities/Storage/StringT.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Vx
{
class LMenuDescriptor;
class LMenuItemDescriptor;
class LMenuItemUpdater;

// What a state query reads and writes of one menu item.
struct LMenuItemState
{
    std::uint8_t enabled = 0;
    std::uint8_t checked = 0;
    StringT<char, unsigned short> text;
};

// The description of a menu, independent of any control: a list of items,
// each itself a descriptor whose own list is its sub-menu.  Lists hold their
// items strongly; an item's link to the list holding it counts as a
// reference contained in that list, so a tree goes when its root's last
// outside reference goes.
class LMenuDescriptor : public virtual LTaggableObject
{
public:
    using Text = StringT<char, unsigned short>;
    // Create parameters as (key, value) pairs.
    using ParamList = std::vector<std::pair<Text, Text>>;

    LMenuDescriptor() = default;
    ~LMenuDescriptor() override;

    // The items and the own parent link go.  0.
    virtual VxRESULT RemoveAllItems();
    VxRESULT RemoveContainedReferences() override;

    std::uint32_t GetItemCount() const noexcept { return mItems.GetCount(); }
    // At or past the count: an assertion and a static null.
    const RCPtr<LMenuItemDescriptor>& GetItem(std::uint32_t index) const;
    // The array's result (the index, or a failure after an assertion); the
    // inserted item's parent becomes this descriptor.
    VxRESULT InsertItem(std::uint32_t index, const RCPtr<LMenuItemDescriptor>& item);
    VxRESULT InsertItem(std::uint32_t index, const Text& text, const Text& notificationName, bool enabled,
                        bool checked);
    VxRESULT AppendItem(const Text& text, const Text& notificationName, bool enabled, bool checked);
    VxRESULT InsertSeparator(std::uint32_t index);
    // VXR_E_INVALIDARG at or past the count.
    VxRESULT RemoveItem(std::uint32_t index);
    void SetParent(const RCPtr<LMenuDescriptor>& parent);
    const RCPtr<LMenuDescriptor>& GetParent() const noexcept { return mParent; }

    // The state is reset first; VXR_E_INVALIDARG at or past the count.
    VxRESULT GetItemState(std::uint32_t index, LMenuItemState& state) const;
    // VXR_E_INVALIDARG at or past the count; 1 when the state is the item's
    // already; else 0 (separators and sub-menu items keep their guarded
    // flags).
    VxRESULT SetItemState(std::uint32_t index, const LMenuItemState& state);
    // The updater's control adjusts every leaf's state; null: VXR_E_INVALIDARG.
    VxRESULT UpdateItemStates(const RCPtr<LMenuItemUpdater>& updater);
    // Every leaf of the tree sending the id; 0 when one matched, else 1.
    VxRESULT SetItemEnabled(const Text& notificationName, bool enabled);
    // The last item of this list with the text, or the id; -1 when none.
    std::int32_t FindItemByText(const Text& text) const;
    std::int32_t FindItemByNotification(const Text& notificationName) const;

    // A deep copy as a new root.
    RCPtr<LMenuDescriptor> Clone() const;
    // Builds a menu from create parameters: "<position>.<name>" for the top
    // list, "<list>.<position>.<name>" for a named list, "-" a separator, a
    // name with a final dot a sub-menu holding the named list; the value is
    // the label, optionally "|" and the status text.  Each list's entries
    // are taken in the order of their positions whatever order they come in
    // (so position 10 follows 9); a gap or a repeated position is reported
    // and that entry dropped.  Without top-level entries the menu is empty.
    // A key whose list name has no position after it is reported and
    // dropped; so is a sub-menu of a list it lies in (a cycle), one nested
    // more than 16 deep, and an item whose sub-menu came out empty.  The
    // whole menu holds at most kMaxMenuItems items, sub-menus' included:
    // the first left out is reported, and the rest go without a word.
    static RCPtr<LMenuDescriptor> CreateFromParams(const ParamList& pairs);

    // The items a menu built from create parameters holds at most, its
    // sub-menus' included: far beyond any menu an operator could use, and a
    // bound on what lists naming lists multiply to.
    static constexpr std::uint32_t kMaxMenuItems = 4096;

protected:
    RCPtrArray<LMenuItemDescriptor> mItems;

private:
    // Copies this list's items under target.
    void CloneItemsInto(LMenuDescriptor& target) const;

    RCPtr<LMenuDescriptor> mParent;
};

// One menu item; its inherited list is its sub-menu.
class LMenuItemDescriptor : public LMenuDescriptor
{
public:
    LMenuItemDescriptor(const Text& text, const Text& notificationName, bool enabled, bool checked, bool separator);
    ~LMenuItemDescriptor() override;

    Text ToString() const override { return mText; }

    bool IsSubMenu() const noexcept { return GetItemCount() > 0; }
    bool IsSeparator() const noexcept { return mSeparator != 0; }
    bool IsEnabled() const noexcept { return mEnabled != 0; }
    bool IsChecked() const noexcept { return mChecked != 0; }
    // Refused (an assertion) on a separator.
    void SetEnabled(bool enabled);
    // Refused (an assertion) on a separator and on a sub-menu item.
    void SetChecked(bool checked);

    const Text& GetText() const noexcept { return mText; }
    void SetText(const Text& text) { mText = text; }
    const Text& GetHotKeyText() const noexcept { return mHotKeyText; }
    void SetHotKeyText(const Text& text) { mHotKeyText = text; }
    const Text& GetStatusText() const noexcept { return mStatusText; }
    void SetStatusText(const Text& text) { mStatusText = text; }
    const Text& GetNotificationName() const noexcept { return mNotificationName; }

private:
    Text mText;
    Text mHotKeyText;
    Text mStatusText;
    Text mNotificationName;
    std::uint8_t mEnabled;
    std::uint8_t mChecked;
    std::uint8_t mSeparator;
};
} // namespace Vx
