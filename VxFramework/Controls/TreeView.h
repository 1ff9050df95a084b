#pragma once

#include "VxFramework/Controls/CheckedListBox.h"
#include "VxFramework/Controls/CheckedListBoxItem.h"
#include "VxFramework/Notification/NotificationHandler.h"

#include <cstdint>
#include <vector>

namespace Vx
{
// A row of a tree view: a checked row whose check box is the item's expander
// and which is indented by the item's depth.  Created for
// "Framework.TreeViewItem".
class LTreeViewItem : public LCheckedListBoxItem
{
public:
    // A checked list record with the index of its parent item (-1 for a
    // root).  Checked means expanded.
    struct TreeViewItemState : public LCheckedListBoxItem::CheckedListItemState
    {
        std::int32_t parent = -1;
    };

    LTreeViewItem(const RCPtr<LControl>& parent, const Text& name);
    ~LTreeViewItem() override;

    // The X offset becomes level check-box widths.
    VxRESULT SetIndentLevel(std::int32_t level);
    // One level's indent: the check box's width (0 without one).
    double GetIndentStep() const;
};

// A tree shown as a checked list whose items are kept in pre-order: each item
// stores its parent's index, which is always smaller than its own, and its
// descendants follow it directly.  Collapsing an item (its check box) hides
// its descendants.  Items are added as roots through the list and attached
// with SetItemParent.  Created for "Framework.TreeView".
class LTreeView : public LCheckedListBox
{
public:
    using TreeViewItemState = LTreeViewItem::TreeViewItemState;

    LTreeView(const RCPtr<LControl>& parent, const Text& name);
    ~LTreeView() override;

    VxRESULT ProcessIdle() override;
    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;
    std::uint32_t GetItemCount() const override;
    // The item goes with its whole subtree, each record through the list so
    // that selection and hidden counts follow.  The new count.
    VxRESULT RemoveItem(std::uint32_t index) override;
    // Not supported: VXR_E_NOTIMPL.
    VxRESULT SortAllItems() override;
    VxRESULT CreateItemControl() override;
    VxRESULT UpdateItemControl(std::int32_t index, std::int32_t& position) override;
    using LCheckedListBox::UpdateItemControl;
    // The two records whole, parent indices included.  0.
    VxRESULT SwapItems(std::uint32_t a, std::uint32_t b) override;
    ListItemState& GetItem(std::uint32_t index) override;
    void InsertItemRecord(std::uint32_t index) override;
    // The record and its subtree; later parent indices follow.  VXR_E_INVALIDARG
    // past the items.
    VxRESULT EraseItemRecord(std::uint32_t index) override;
    CheckedListItemState& GetCheckedItem(std::uint32_t index) override;
    // The text's width and the item's indent: the width its row needs.
    std::int32_t MeasureItemText(std::uint32_t index) override;

    // Attaches the item, with its subtree, as the parent's last child (it
    // stays in place when it already follows the parent's subtree) and
    // expands the parent.  The item's new index; unchanged for index 0, an
    // index past the items, a parent that is not before the item (an
    // assertion) or -1 (roots stay roots).
    virtual std::int32_t SetItemParent(std::int32_t index, std::int32_t parent);
    // -1 past the end.
    virtual std::int32_t GetParentIndex(std::int32_t index);
    // The number of ancestors; 0 past the end.
    virtual std::int32_t GetItemLevel(std::int32_t index);
    virtual std::int32_t GetDescendantCount(std::int32_t index);
    virtual TreeViewItemState& GetTreeItem(std::uint32_t index);
    // Shows each descendant whose ancestors are all expanded, hides the
    // others.  0 when it stopped at an item outside the subtree, else the
    // item count.
    virtual VxRESULT UpdateSubtreeVisibility(std::int32_t index);

    bool IsAncestor(std::int32_t ancestor, std::int32_t index);
    void ExpandItem(std::int32_t index);
    // The texts from the root down to the item, joined by the separator.
    Text GetItemPath(std::int32_t index, const Text& separator);

protected:
    double GetRowIndent(std::uint32_t position) override;

private:
    NotificationHandlerResultCode OnExpanderValueChange(const RCPtr<LNotificationDistributor>& from,
                                                        const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnExpanderClicked(const RCPtr<LNotificationDistributor>& from,
                                                    const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnExpander(const RCPtr<LNotificationDistributor>& from, bool toggle);
    bool IsValid(std::int32_t index) const { return index >= 0 && static_cast<std::size_t>(index) < mItems.size(); }

    RCPtr<LNotificationHandler<LTreeView>> mTreeHandler;
    std::vector<TreeViewItemState> mItems;
    bool mUpdating = false;
};
} // namespace Vx
