/*
 * Implements menu descriptor trees and a builder that makes one from create parameters. A list
 * holds its items strongly, and each item's parent link is counted as a reference contained in the
 * list holding it. CreateFromParams splits each key into a list, a position and a name, and
 * collects the entries into the top list or a named list. OrderEntries sorts each list, and Build
 * walks the top list, recursing into named lists for sub-menus while a BuildState tracks the item
 * budget and the chain of lists being built. UpdateItemStates pairs GetItemState and SetItemState
 * so an updater's control can edit each leaf's state before it is written back.
 */
#include "VxFramework/Controls/MenuDescriptor.h"

#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/ObjectBase/NoDestructor.h"
#include "VxFramework/Utilities/Storage/VxArray.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

namespace Vx
{
namespace
{
using Text = LMenuDescriptor::Text;

// One accepted entry of a list: the item's name (its notification, "-", or a
// list name with a final dot) and the parameter's value.
using Entries = std::vector<std::pair<Text, Text>>;

// Sub-menus inside sub-menus, at most.
constexpr std::size_t kMaxMenuDepth = 16;

// A function-local static, so the reference that GetItem returns for a bad index stays valid after
// the call.
const RCPtr<LMenuItemDescriptor>& NullItem()
{
    static const NoDestructor<RCPtr<LMenuItemDescriptor>> none;
    return *none;
}

// A position field: decimal digits only, small enough to count items.  Any
// other text gives -1, which never fits a list.
std::int32_t ParsePosition(const Text& field)
{
    const char* const text = field.GetCString();
    const std::int32_t length = field.GetLength();
    // At most nine digits, so the atoi result (at most 999999999) fits an int32. For example,
    // "010" passes and gives 10, while "1a" gives -1.
    if (length == 0 || length > 9)
        return -1;
    for (std::int32_t i = 0; i < length; ++i)
    {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return -1;
    }
    return std::atoi(text);
}

struct Positioned
{
    std::int32_t position;
    Text name;
    Text value;
};

// The entries in the order of their positions (the key text's order among
// equal ones), kept while they count 0, 1, 2 ...; a gap or a repeat is
// reported and dropped.
Entries OrderEntries(std::vector<Positioned>& list)
{
    // A stable sort, so entries with equal positions keep the order in which they were pushed.
    std::stable_sort(list.begin(), list.end(),
                     [](const Positioned& a, const Positioned& b) { return a.position < b.position; });
    Entries entries;
    for (const Positioned& entry : list)
    {
        // Entries are kept only while their positions count up from zero. Positions 0,1,1,2 keep
        // 0, the first 1 and the 2, and drop the second 1. Positions 0,2,3 keep only 0, because
        // after a gap the size stops growing and nothing later can match; a -1 never matches.
        if (entry.position != static_cast<std::int32_t>(entries.size()))
        {
            VX_ASSERT_FALSE();
            continue;
        }
        entries.emplace_back(entry.name, entry.value);
    }
    return entries;
}

// What one build may still make, and the lists it is inside of.
struct BuildState
{
    // Items left before the menu is full.
    std::uint32_t itemsLeft = LMenuDescriptor::kMaxMenuItems;
    // Reported once, however many entries are left out after it.
    bool full = false;
    // The named lists from the top down to the one being built.
    std::vector<Text> chain;
};

// Whether one more item fits; the first that does not is reported.
bool TakeItem(BuildState& state)
{
    // Once the budget reaches zero, every later call returns false, but only the first asserts.
    if (state.itemsLeft == 0)
    {
        if (!state.full)
            VX_ASSERT_FALSE();
        state.full = true;
        return false;
    }
    --state.itemsLeft;
    return true;
}

// Fills target (a new root when null) from the list; sub-menus from the
// dictionary.  A list that holds itself, directly or through the lists it
// holds, is refused; the depth and the whole menu's item count bound what
// lists nested without a cycle can multiply to.
RCPtr<LMenuDescriptor> Build(const Entries& list, const std::map<Text, Entries>& dictionary,
                             const RCPtr<LMenuDescriptor>& target, BuildState& state)
{
    // When a sub-menu item is passed as the target, its list is rebuilt in place. RemoveAllItems
    // also drops the item's parent link, which is restored after the recursion.
    RCPtr<LMenuDescriptor> menu = target;
    if (menu.IsNull())
        menu = new LMenuDescriptor();
    else
        menu->RemoveAllItems();
    for (const auto& [name, value] : list)
    {
        // A nested Build that ran out of budget leaves full set, so each enclosing loop stops as
        // well.
        if (state.full)
            break;
        // The value is split at the first bar. "Open|Opens a file" gives the label "Open" and the
        // status "Opens a file"; without a bar, the whole value is the label and the status is
        // empty.
        const std::int32_t bar = value.Find('|', 0);
        const Text label = bar < 0 ? value : value.Mid(0, bar);
        const Text status = bar < 0 ? Text() : value.Mid(bar + 1);
        if (name.GetLength() > 0 && name.GetCString()[name.GetLength() - 1] == '.')
        {
            const Text listName = name.TrimRight(".");
            const auto found = dictionary.find(listName);
            // The reference is refused for an unknown or empty list, at the depth limit, or when
            // the list is already in the chain of its ancestors. Only ancestors are checked, so
            // two sibling items may name the same list.
            if (found == dictionary.end() || found->second.empty() || state.chain.size() >= kMaxMenuDepth ||
                std::find(state.chain.begin(), state.chain.end(), listName) != state.chain.end())
            {
                VX_ASSERT_FALSE();
                continue;
            }
            // The sub-menu item itself uses one unit of the budget before any of its children.
            if (!TakeItem(state))
                break;
            // A sub-menu item has no notification name of its own.
            const VxRESULT index = menu->AppendItem(label, Text(), true, false);
            if (index < 0)
                continue;
            const RCPtr<LMenuItemDescriptor> item = menu->GetItem(static_cast<std::uint32_t>(index));
            if (!status.IsEmpty())
                item->SetStatusText(status);
            // The item is itself a descriptor, so it is passed as the target and its own list
            // becomes the sub-menu.
            const RCPtr<LMenuDescriptor> sub(item);
            // Pushed before the recursion and popped after it, so the chain holds exactly the path
            // from the top list to the list being built.
            state.chain.push_back(listName);
            Build(found->second, dictionary, sub, state);
            state.chain.pop_back();
            // The rebuild cleared the item's parent link.
            item->SetParent(menu);
            // Everything the list named was refused: no sub-menu to open.
            if (!item->IsSubMenu())
                menu->RemoveItem(static_cast<std::uint32_t>(index));
        }
        else if (!TakeItem(state))
        {
            break;
        }
        else if (name == "-")
        {
            // Separators are appended at the end, like the other items.
            menu->InsertSeparator(menu->GetItemCount());
        }
        else
        {
            // A leaf's notification name is its key's name field.
            const VxRESULT index = menu->AppendItem(label, name, true, false);
            if (index >= 0 && !status.IsEmpty())
                menu->GetItem(static_cast<std::uint32_t>(index))->SetStatusText(status);
        }
    }
    return menu;
}
} // namespace

// ---- LMenuDescriptor ----------------------------------------------------------------

LMenuDescriptor::~LMenuDescriptor()
{
    // Releases the items and this descriptor's own parent link, so the parent's contained count
    // drops.
    RemoveAllItems();
}

VxRESULT LMenuDescriptor::RemoveContainedReferences()
{
    return RemoveAllItems();
}

VxRESULT LMenuDescriptor::RemoveAllItems()
{
    // Counts down from the last index, so each removal leaves the indices still to visit
    // unchanged. With no items, the loop does not run.
    for (std::uint32_t i = GetItemCount(); i-- > 0;)
        RemoveItem(i);
    // Leaves this descriptor as a root. Build relies on this when it rebuilds a sub-menu item in
    // place.
    SetParent(nullptr);
    return VXR_OK;
}

const RCPtr<LMenuItemDescriptor>& LMenuDescriptor::GetItem(std::uint32_t index) const
{
    if (index >= GetItemCount())
    {
        VX_ASSERT_FALSE();
        return NullItem();
    }
    return mItems[index];
}

VxRESULT LMenuDescriptor::InsertItem(std::uint32_t index, const RCPtr<LMenuItemDescriptor>& item)
{
    // An index equal to the count is accepted and appends the item.
    if (item.IsNull() || index > GetItemCount())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    const VxRESULT result = mItems.Insert(index, item);
    if (result < 0)
    {
        VX_ASSERT_FALSE();
        return result;
    }
    // The parent link is set only after a successful insert, so a failed insert adds no contained
    // reference.
    item->SetParent(RCPtr<LMenuDescriptor>(this));
    return result;
}

VxRESULT LMenuDescriptor::InsertItem(std::uint32_t index, const Text& text, const Text& notificationName, bool enabled,
                                     bool checked)
{
    const RCPtr<LMenuItemDescriptor> item(new LMenuItemDescriptor(text, notificationName, enabled, checked, false));
    return InsertItem(index, item);
}

VxRESULT LMenuDescriptor::AppendItem(const Text& text, const Text& notificationName, bool enabled, bool checked)
{
    return InsertItem(GetItemCount(), text, notificationName, enabled, checked);
}

VxRESULT LMenuDescriptor::InsertSeparator(std::uint32_t index)
{
    const RCPtr<LMenuItemDescriptor> item(new LMenuItemDescriptor(Text(), Text(), true, false, true));
    return InsertItem(index, item);
}

VxRESULT LMenuDescriptor::RemoveItem(std::uint32_t index)
{
    if (index >= GetItemCount())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    // The local reference holds the item through RemoveAt. Its parent link is cleared first, so
    // this list's contained count falls before the array drops the item.
    const RCPtr<LMenuItemDescriptor> item = mItems[index];
    if (!item.IsNull())
        item->SetParent(nullptr);
    else
        VX_ASSERT_FALSE();
    RCPtr<LMenuItemDescriptor> removed;
    return mItems.RemoveAt(index, removed);
}

void LMenuDescriptor::SetParent(const RCPtr<LMenuDescriptor>& parent)
{
    // Setting the same parent again returns early, so the contained count is not raised a second
    // time.
    if (parent.Get() == mParent.Get())
        return;
    // The new link is counted before the old one is let go, so the old
    // parent's count never runs ahead of its references.
    if (!parent.IsNull())
        parent->AdjustContainedRefCount(1);
    // The old link is moved into a local, keeping the old parent alive until its count has been
    // lowered.
    RCPtr<LMenuDescriptor> old = std::move(mParent);
    mParent = parent;
    if (!old.IsNull())
        old->AdjustContainedRefCount(-1);
}

VxRESULT LMenuDescriptor::GetItemState(std::uint32_t index, LMenuItemState& state) const
{
    // The state is reset first, so a failure leaves zeros and empty text rather than stale values.
    state = LMenuItemState();
    if (index >= GetItemCount())
        return VXR_E_INVALIDARG;
    const RCPtr<LMenuItemDescriptor>& item = mItems[index];
    if (item.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    state.enabled = item->IsEnabled() ? 1 : 0;
    state.checked = item->IsChecked() ? 1 : 0;
    state.text = item->GetText();
    return VXR_OK;
}

VxRESULT LMenuDescriptor::SetItemState(std::uint32_t index, const LMenuItemState& state)
{
    if (index >= GetItemCount())
        return VXR_E_INVALIDARG;
    const RCPtr<LMenuItemDescriptor>& item = mItems[index];
    if (item.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    if (item->IsEnabled() == (state.enabled != 0) && item->IsChecked() == (state.checked != 0) &&
        item->GetText() == state.text)
        return VXR_NOTHING_DONE;
    // Only flags that differ are set, so an unchanged flag on a separator or a sub-menu item does
    // not reach a setter that asserts. The text is always written.
    if (item->IsEnabled() != (state.enabled != 0))
        item->SetEnabled(state.enabled != 0);
    if (item->IsChecked() != (state.checked != 0))
        item->SetChecked(state.checked != 0);
    item->SetText(state.text);
    return VXR_OK;
}

VxRESULT LMenuDescriptor::UpdateItemStates(const RCPtr<LMenuItemUpdater>& updater)
{
    if (updater.IsNull())
        return VXR_E_INVALIDARG;
    // Only this list's own leaves are updated. Sub-menu items and separators are skipped, not
    // descended into.
    const RCPtr<LMenuDescriptor> self(this);
    for (std::uint32_t i = GetItemCount(); i-- > 0;)
    {
        const RCPtr<LMenuItemDescriptor> item = mItems[i];
        if (item.IsNull() || item->IsSubMenu() || item->IsSeparator())
            continue;
        LMenuItemState state;
        GetItemState(i, state);
        const RCPtr<LControl>& control = updater->GetControl();
        // With no control, the state read back is written unchanged, and SetItemState returns
        // VXR_NOTHING_DONE.
        if (!control.IsNull())
            control->HandleEditRequest(self, static_cast<std::int32_t>(i), item->GetNotificationName(), state);
        SetItemState(i, state);
    }
    return VXR_OK;
}

VxRESULT LMenuDescriptor::SetItemEnabled(const Text& notificationName, bool enabled)
{
    bool matched = false;
    for (std::uint32_t i = GetItemCount(); i-- > 0;)
    {
        const RCPtr<LMenuItemDescriptor>& item = mItems[i];
        if (item.IsNull())
            continue;
        if (item->IsSubMenu())
        {
            // Descends into sub-menus. A sub-menu item's own notification name is never compared,
            // only those of its leaves.
            if (item->SetItemEnabled(notificationName, enabled) == VXR_OK)
                matched = true;
        }
        else if (item->GetNotificationName() == notificationName)
        {
            item->SetEnabled(enabled);
            matched = true;
        }
    }
    return matched ? VXR_OK : VXR_NOTHING_DONE;
}

std::int32_t LMenuDescriptor::FindItemByText(const Text& text) const
{
    // Scanning from the end makes the last matching item the result.
    for (std::uint32_t i = GetItemCount(); i-- > 0;)
    {
        if (!mItems[i].IsNull() && mItems[i]->GetText() == text)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::int32_t LMenuDescriptor::FindItemByNotification(const Text& notificationName) const
{
    for (std::uint32_t i = GetItemCount(); i-- > 0;)
    {
        if (!mItems[i].IsNull() && mItems[i]->GetNotificationName() == notificationName)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

void LMenuDescriptor::CloneItemsInto(LMenuDescriptor& target) const
{
    for (std::uint32_t i = 0; i < GetItemCount(); ++i)
    {
        const RCPtr<LMenuItemDescriptor>& item = mItems[i];
        if (item.IsNull())
        {
            VX_ASSERT_FALSE();
            continue;
        }
        // Copies the text, notification name, flags, status and hot key, then the copy's own
        // sub-menu through recursion. InsertItem makes target the copy's parent.
        const RCPtr<LMenuItemDescriptor> copy(new LMenuItemDescriptor(
            item->GetText(), item->GetNotificationName(), item->IsEnabled(), item->IsChecked(), item->IsSeparator()));
        copy->SetStatusText(item->GetStatusText());
        copy->SetHotKeyText(item->GetHotKeyText());
        item->CloneItemsInto(*copy);
        target.InsertItem(target.GetItemCount(), copy);
    }
}

RCPtr<LMenuDescriptor> LMenuDescriptor::Clone() const
{
    // The copy is given no parent, so it starts a new tree.
    const RCPtr<LMenuDescriptor> copy(new LMenuDescriptor());
    CloneItemsInto(*copy);
    return copy;
}

RCPtr<LMenuDescriptor> LMenuDescriptor::CreateFromParams(const ParamList& pairs)
{
    std::vector<Positioned> top;
    std::map<Text, std::vector<Positioned>> named;
    for (const auto& [key, value] : pairs)
    {
        Array<Text> fields;
        // "3.Open" gives "3" and "Open", and "File.2.Save" gives "File", "2" and "Save". "1.File."
        // gives only "1" and "File", so the trailing dot is counted separately below.
        key.Split(fields, ".");
        // A key ending with a dot gives no field after it.
        const bool subMenu = key.GetLength() > 0 && key.GetCString()[key.GetLength() - 1] == '.';
        const std::uint32_t count = fields.GetCount() + (subMenu ? 1 : 0);
        if (count < 2)
        {
            // A control-base parameter ("TOOLTIP") among the menu's.
            VX_ASSERT_FALSE();
            continue;
        }
        const Text& first = fields[0];
        std::int32_t position = -1;
        std::uint32_t nameField = 1;
        std::vector<Positioned>* list = &top;
        // A key starting with a dot is kept with position -1, and OrderEntries drops it later.
        if (first.IsEmpty())
        {
            VX_ASSERT_FALSE();
        }
        else if (std::isdigit(static_cast<unsigned char>(first.GetCString()[0])))
        {
            position = ParsePosition(first);
        }
        else if (fields.GetCount() < 2)
        {
            // "List." names a list but no position in it.
            VX_ASSERT_FALSE();
            continue;
        }
        else
        {
            position = ParsePosition(fields[1]);
            nameField = 2;
            // The named list is created the first time any of its keys is seen.
            list = &named[first];
        }
        Text name;
        if (nameField >= fields.GetCount())
        {
            // The key has no name field. "File.3" is reported here and kept with an empty name. A
            // key whose missing field is made up by its trailing dot is not reported.
            if (!subMenu || nameField >= count)
                VX_ASSERT_FALSE();
        }
        else
        {
            name = fields[nameField];
        }
        if (subMenu)
            name.Append(Text("."));
        list->push_back(Positioned{position, name, value});
    }
    std::map<Text, Entries> dictionary;
    for (auto& [listName, entries] : named)
        dictionary[listName] = OrderEntries(entries);
    BuildState state;
    // A null target makes Build create a new root. The state starts with the full item budget and
    // an empty chain.
    const RCPtr<LMenuDescriptor> built = Build(OrderEntries(top), dictionary, nullptr, state);
    if (built.IsNull())
        VX_ASSERT_FALSE();
    return built;
}

// ---- LMenuItemDescriptor ------------------------------------------------------------------

LMenuItemDescriptor::LMenuItemDescriptor(const Text& text, const Text& notificationName, bool enabled, bool checked,
                                         bool separator)
    : mText(text), mNotificationName(notificationName), mEnabled(enabled ? 1 : 0), mChecked(checked ? 1 : 0),
      mSeparator(separator ? 1 : 0)
{
}

LMenuItemDescriptor::~LMenuItemDescriptor() = default;

void LMenuItemDescriptor::SetEnabled(bool enabled)
{
    if (IsSeparator())
    {
        VX_ASSERT_FALSE();
        return;
    }
    mEnabled = enabled ? 1 : 0;
}

void LMenuItemDescriptor::SetChecked(bool checked)
{
    if (IsSeparator() || IsSubMenu())
    {
        VX_ASSERT_FALSE();
        return;
    }
    mChecked = checked ? 1 : 0;
}
} // namespace Vx
