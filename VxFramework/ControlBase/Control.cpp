// The control object: its child list, the creation protocol, attaching and
// detaching, deferred removal, idle requests and teardown.

#include "VxFramework/ControlBase/Control.h"

#include "VxFramework/Application/WindowOSServices.h"
#include "VxFramework/ControlBase/ControlFactory.h"
#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationCenter.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/ObjectBase/NoDestructor.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace Vx
{
// Holds a reference to its control until ClearControl drops it; RemoveContainedReferences does
// that to cut the link between control and updater.
LMenuItemUpdater::LMenuItemUpdater(const RCPtr<LControl>& control) : mControl(control) {}

LMenuItemUpdater::~LMenuItemUpdater() = default;

void LMenuItemUpdater::ClearControl()
{
    mControl = nullptr;
}

namespace
{
// What a child without a layout counts as in the sibling orders.
const LLayoutDescriptor& LayoutOf(const LControl& child)
{
    // One default layout serves every child without its own; it is never destroyed, so it stays
    // valid through static teardown.
    static const NoDestructor<LLayoutDescriptor> defaults;
    const RCPtr<LLayoutDescriptor>& layout = child.GetLayout();
    return layout.IsNull() ? *defaults : *layout;
}

// Null when there is no control host; callers that need a factory assert on that.
RCPtr<LControlFactory> GetFactory()
{
    IControlHost* const host = GetControlHost();
    return host == nullptr ? RCPtr<LControlFactory>() : host->GetControlFactory();
}
} // namespace

// ---- Child list -------------------------------------------------------------

LControl::ChildControlList::~ChildControlList() = default;

// Rebuilds the tab and z permutations, arrays of indexes into mChildren, only when the
// modification counter has moved since the last sort. Example: Z_Order values 5, 1, 5 give the z
// permutation 1, 0, 2, with the two equal keys in insertion order. If an array cannot be resized,
// mSortedAt is left as it was, so the next call tries again.
void LControl::ChildControlList::SortIfChanged() const
{
    if (mSortedAt == mModificationCount)
        return;
    const std::uint32_t count = mChildren.GetCount();
    if (Failed(mTabOrder.SetCount(count)) || Failed(mZOrder.SetCount(count)))
    {
        VX_ASSERT_FALSE();
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i)
    {
        mTabOrder[i] = i;
        mZOrder[i] = i;
    }
    // Stable: siblings with equal keys keep their insertion order.
    std::stable_sort(mTabOrder.GetData(), mTabOrder.GetData() + count, [this](std::uint32_t a, std::uint32_t b) {
        return LLayoutDescriptor::CompareTabOrder(LayoutOf(*mChildren[a]), LayoutOf(*mChildren[b])) < 0;
    });
    std::stable_sort(mZOrder.GetData(), mZOrder.GetData() + count, [this](std::uint32_t a, std::uint32_t b) {
        return LLayoutDescriptor::CompareZOrder(LayoutOf(*mChildren[a]), LayoutOf(*mChildren[b])) < 0;
    });
    mSortedAt = mModificationCount;
}

// Maps an index in the requested order to its child; throws std::runtime_error for an index past
// the end or for an order other than insertion, z or tab.
const RCPtr<LControl>& LControl::ChildControlList::GetAt(std::uint32_t index, int order) const
{
    if (index >= mChildren.GetCount())
        VX_THROW(std::runtime_error, "");
    // The storage is in insertion order: only the other orders need sorting.
    if (order == kInsertionOrder)
        return mChildren[index];
    SortIfChanged();
    switch (order)
    {
    case kZOrder:
        return mChildren[mZOrder[index]];
    case kTabOrder:
        return mChildren[mTabOrder[index]];
    default:
        VX_THROW(std::runtime_error, "");
    }
}

// Linear search through GetAt, so the result is the child's position in that order, or -1 when it
// is not a child; the sort runs at most once per call because the counter cannot change inside.
std::int32_t LControl::ChildControlList::IndexOf(const RCPtr<LControl>& child, int order) const
{
    const std::uint32_t count = mChildren.GetCount();
    for (std::uint32_t i = 0; i < count; ++i)
    {
        if (GetAt(i, order) == child)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

VxRESULT LControl::ChildControlList::Add(const RCPtr<LControl>& child)
{
    return Add(child.Get());
}

VxRESULT LControl::ChildControlList::Add(LControl* child)
{
    if (child == nullptr)
        return VXR_E_INVALIDARG;
    // A child in two lists, or a tree that contains itself, would be walked
    // forever.
    if (!child->m_parent.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    for (const LControl* ancestor = mOwner; ancestor != nullptr; ancestor = ancestor->m_parent.Get())
    {
        if (ancestor == child)
        {
            VX_ASSERT_FALSE();
            return VXR_E_INVALIDARG;
        }
    }
    // Sibling names are unique: a second child with the same name is refused with VXR_E_FAIL.
    for (const RCPtr<LControl>& sibling : mChildren)
    {
        if (sibling->m_name == child->m_name)
        {
            VX_ASSERT_FALSE();
            return VXR_E_FAIL;
        }
    }
    // The slot first: a child under construction has no reference yet, and
    // one taken and dropped on failure would destroy it.
    const std::uint32_t count = mChildren.GetCount();
    const VxRESULT grown = mChildren.SetCount(count + 1);
    if (Failed(grown))
        return grown;
    // Each ancestor counts the non-clipping controls beneath it, so the child brings its own count
    // plus one for itself if it does not clip. Example: a non-clipping child with 2 non-clipping
    // descendants adds 3 to the owner and to every control above it.
    const std::int32_t nonClipping = child->m_nonClippingDescendants + (LayoutOf(*child).ClipToParent ? 0 : 1);
    for (LControl* ancestor = mOwner; ancestor != nullptr; ancestor = ancestor->m_parent.Get())
        ancestor->m_nonClippingDescendants += nonClipping;
    mChildren[count] = child;
    child->m_parent = mOwner;
    // The child's m_parent refers back to the owner; counting that reference as contained on the
    // owner keeps it from acting as an outside one.
    mOwner->AdjustContainedRefCount(1);
    ++mModificationCount;
    return VXR_OK;
}

// Searches from the last child and removes the first match. It undoes the non-clipping counts and
// the contained reference added by Add, and calls OnChildRemoved with the child's old index only
// once the list is consistent. Returns that index, or -1 when the control is not a child.
std::int32_t LControl::ChildControlList::Remove(const RCPtr<LControl>& child)
{
    for (std::uint32_t i = mChildren.GetCount(); i-- > 0;)
    {
        if (mChildren[i] != child)
            continue;
        // The child stays alive through this reference until it is out.
        const RCPtr<LControl> removed = mChildren[i];
        const std::int32_t nonClipping = removed->m_nonClippingDescendants + (LayoutOf(*removed).ClipToParent ? 0 : 1);
        for (LControl* ancestor = mOwner; ancestor != nullptr; ancestor = ancestor->m_parent.Get())
            ancestor->m_nonClippingDescendants -= nonClipping;
        mOwner->AdjustContainedRefCount(-1);
        removed->m_parent = nullptr;
        mChildren.RemoveSpace(i, 1);
        ++mModificationCount;
        mOwner->OnChildRemoved(removed, static_cast<std::int32_t>(i));
        return static_cast<std::int32_t>(i);
    }
    return -1;
}

// Removing from the end means each Remove finds its target on its first comparison, and
// OnChildRemoved sees indexes counting down.
void LControl::ChildControlList::RemoveAll()
{
    while (mChildren.GetCount() > 0)
    {
        const RCPtr<LControl> last = mChildren[mChildren.GetCount() - 1];
        Remove(last);
    }
}

// The caller gets its own references, in insertion order, before the list lets go, so the children
// outlive their removal; each is left without a parent.
void LControl::ChildControlList::TakeAll(RCPtrArray<LControl>& out)
{
    out.RemoveAll();
    for (const RCPtr<LControl>& child : mChildren)
        out.Add(child);
    RemoveAll();
}

// Returns VXR_NOTHING_DONE for the current name and VXR_E_FAIL when a sibling already has the new
// one; otherwise renames the child and updates the references to the old name held by later
// siblings' layouts.
VxRESULT LControl::ChildControlList::RenameChild(const RCPtr<LControl>& child, const Text& name)
{
    const std::int32_t index = IndexOf(child, kInsertionOrder);
    if (index < 0)
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    if (child->m_name == name)
        return VXR_NOTHING_DONE;
    for (const RCPtr<LControl>& sibling : mChildren)
    {
        if (sibling->m_name == name)
        {
            VX_ASSERT_FALSE();
            return VXR_E_FAIL;
        }
    }
    const Text oldName = child->m_name;
    child->m_name = name;
    // Only later siblings can name it: a layout refers to earlier siblings.
    for (std::uint32_t i = static_cast<std::uint32_t>(index) + 1; i < mChildren.GetCount(); ++i)
    {
        if (!mChildren[i]->m_layout.IsNull())
            mChildren[i]->m_layout->RenameControlReferences(oldName, name);
    }
    return VXR_OK;
}

VxRESULT LControl::ChildControlList::SwapChildren(std::int32_t a, std::int32_t b, bool keep)
{
    const std::int64_t count = mChildren.GetCount();
    if (a < 0 || b < 0 || a >= count || b >= count)
        return VXR_E_INVALIDARG;
    if (a == b)
        return VXR_OK;
    const RCPtr<LControl> first = mChildren[static_cast<std::uint32_t>(a)];
    const RCPtr<LControl> second = mChildren[static_cast<std::uint32_t>(b)];
    if (first->m_layout.IsNull() || second->m_layout.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    // The parent's non-clipping count stays right: the two clip flags only
    // change hands.
    LLayoutDescriptor::SwapContents(*first->m_layout, *second->m_layout, keep);
    const Text firstName = first->m_name;
    first->m_name = second->m_name;
    second->m_name = firstName;
    // The names go back to their slots, so each index keeps its name while the two controls change
    // places. Example: with "a" at 0 and "b" at 2, slot 0 afterwards holds the former second
    // control, now named "a". The counter bump makes the sorted orders rebuild.
    mChildren[static_cast<std::uint32_t>(a)] = second;
    mChildren[static_cast<std::uint32_t>(b)] = first;
    ++mModificationCount;
    return VXR_OK;
}

// ---- Construction and teardown -----------------------------------------------

LControl::LControl() : LControl(nullptr, Text()) {}

LControl::LControl(const RCPtr<LControl>& parent, const Text& name) : m_name(name)
{
    m_conditionsParam = new LConditionsParam(0, 0, PointT<double>{0.0, 0.0});
    // No smart pointer holds this control yet: the parent's list takes the
    // first reference.
    if (!parent.IsNull())
    {
        // The parent's pending removals are carried out first, so a queued child of the same name
        // no longer blocks the name check in Add. If Add refuses this control, it stays without a
        // parent and construction goes on. Creation parameters come from the factory for this
        // parent and name, when a host provides one.
        parent->ProcessDeferredRemovals();
        parent->m_children.Add(this);
    }
    const RCPtr<LControlFactory> factory = GetFactory();
    if (!factory.IsNull())
        m_createParams = factory->GetInstanceCreateParams(parent, name);
}

LControl::~LControl() = default;

// Drops each reference listed here that can lead back into this control or into other branches,
// ending with the children before the base class does its part. For the menu item updater, the
// contained count is returned and its link back is cleared.
VxRESULT LControl::RemoveContainedReferences()
{
    RemoveAllClients();
    if (!m_menuItemUpdater.IsNull())
    {
        AdjustContainedRefCount(-1);
        m_menuItemUpdater->ClearControl();
        m_menuItemUpdater = nullptr;
    }
    m_pendingRemovals.RemoveAll();
    // A drag or an auto-scroll may hold controls of other branches.
    m_dropTarget = nullptr;
    for (InertialAxis& axis : m_inertial)
        axis.feedback = nullptr;
    m_children.RemoveAll();
    return LNotificationClient::RemoveContainedReferences();
}

// Runs the four creation steps in a fixed order and marks the control created even when a step
// failed, since failures only assert. Receive passes m_created on to the handler table. A null
// control gives null.
RCPtr<LControl> CompleteControlCreation(const RCPtr<LControl>& control, const RCPtr<LControlDescriptor>& descriptor)
{
    if (control.IsNull())
        return nullptr;
    // Every step runs whatever the one before gave.
    if (Failed(control->ApplyDescriptor(descriptor)))
        VX_ASSERT_FALSE();
    if (Failed(control->CreateChildren(descriptor)))
        VX_ASSERT_FALSE();
    if (Failed(control->Initialize()))
        VX_ASSERT_FALSE();
    if (Failed(control->OnCreated()))
        VX_ASSERT_FALSE();
    control->m_created = 1;
    return control;
}

// ---- Notifications ------------------------------------------------------------

bool LControl::Send(const char* id, const RCPtr<LRefCountedObject>& parameter)
{
    // A notification no client is registered for would reach nobody: it is
    // not built.  (A bad id goes the whole way, to be reported.)
    if (id != nullptr && id[0] != '\0' && !HasReceiversFor(id))
        return true;
    // Returns false only when the notification could not be built; an id with no receivers counts
    // as delivered.
    RCPtr<LNotification> notification;
    LNotification::Create(notification, id, parameter);
    if (notification.IsNull())
    {
        VX_ASSERT_FALSE();
        return false;
    }
    Notify(notification);
    return true;
}

// True only when a client pool exists for the interned id and it has at least one client.
bool LControl::HasReceiversFor(const char* id)
{
    const RCPtr<LNotificationClientPool> pool = FindClientPool(InternNotificationId(id));
    return !pool.IsNull() && pool->GetClientCount() > 0;
}

NotificationHandlerResultCode LControl::Receive(const RCPtr<LNotificationDistributor>& from,
                                                const ConstRCPtr<LNotification>& notification)
{
    return ReceiveThroughTable<LNotificationClient>(*this, m_handler, m_created != 0, from, notification);
}

// When the idle registration with m_idleWindow is removed this way, the pointer is cleared as
// well, so RegisterIdleWith and UnregisterIdle do not act on a registration that no longer exists.
VxRESULT LControl::Unregister(const RCPtr<LNotificationDistributor>& from, const char* id)
{
    if (m_idleWindow != nullptr && from.Get() == static_cast<LNotificationDistributor*>(m_idleWindow) &&
        id != nullptr && std::strcmp(id, Nid::kIdle) == 0)
        m_idleWindow = nullptr;
    return UnregisterThroughTable<LNotificationClient>(*this, m_handler, from, id);
}

// ---- The tree -------------------------------------------------------------------

RCPtr<LControl> LControl::FindChild(const Text& name) const
{
    return RCPtr<LControl>(FindChildUnreferenced(name));
}

// Returns a raw pointer without taking a reference, so it is good only while the child stays in
// the list. Children are searched from the last to the first.
LControl* LControl::FindChildUnreferenced(const Text& name) const
{
    const std::uint32_t count = m_children.GetCount();
    if (count == 0)
        return nullptr;
    // The children lie side by side in insertion order.
    const RCPtr<LControl>* const children = &m_children.GetAt(0, ChildControlList::kInsertionOrder);
    const char* const text = name.GetCString();
    for (std::uint32_t i = count; i-- > 0;)
    {
        LControl* const child = children[i].Get();
        // Equal names are equal C strings too: a name that differs as one is
        // passed over without measuring both strings.
        const char* const childText = child->m_name.GetCString();
        if (childText != text && (childText[0] != text[0] || std::strcmp(childText, text) != 0))
            continue;
        // The Text comparison decides; the C string checks before it only pass over names that
        // cannot match.
        if (child->m_name == name)
            return child;
    }
    return nullptr;
}

std::int32_t LControl::GetChildIndex(const RCPtr<LControl>& child, int order) const
{
    return m_children.IndexOf(child, order);
}

// Follows parent links to the top of the tree; a control without a parent is its own top level.
RCPtr<LControl> LControl::GetTopLevelControl() const
{
    const LControl* top = this;
    while (!top->m_parent.IsNull())
        top = top->m_parent.Get();
    return RCPtr<LControl>(const_cast<LControl*>(top));
}

// Only the topmost control's m_rootWindow counts, so a tree not attached to a window gives null.
RCPtr<LRootWindow> LControl::FindRootWindow() const
{
    const LControl* top = this;
    while (!top->m_parent.IsNull())
        top = top->m_parent.Get();
    return top->m_rootWindow;
}

// A control is not its own descendant, and a null argument gives false.
bool LControl::IsDescendantOf(const RCPtr<LControl>& control) const
{
    for (const LControl* ancestor = m_parent.Get(); ancestor != nullptr; ancestor = ancestor->m_parent.Get())
    {
        if (ancestor == control.Get())
            return true;
    }
    return false;
}

// Appends the whole subtree depth first, each child before its own children, in insertion order,
// and returns the number appended. Example: children B (with child C) and D give B, C, D and 3.
std::uint32_t LControl::CollectDescendants(RCPtrArray<LControl>& out) const
{
    std::uint32_t added = 0;
    for (std::uint32_t i = 0; i < m_children.GetCount(); ++i)
    {
        const RCPtr<LControl> child = m_children.GetAt(i, ChildControlList::kInsertionOrder);
        out.Add(child);
        added += 1 + child->CollectDescendants(out);
    }
    return added;
}

// Walks children from last to first, testing each child before its subtree, and returns the number
// of matches appended. Names are unique only among siblings, so several descendants can match.
std::uint32_t LControl::FindDescendantsByName(const Text& name, RCPtrArray<LControl>& out) const
{
    std::uint32_t added = 0;
    for (std::uint32_t i = m_children.GetCount(); i-- > 0;)
    {
        const RCPtr<LControl> child = m_children.GetAt(i, ChildControlList::kInsertionOrder);
        if (child->m_name == name)
        {
            out.Add(child);
            ++added;
        }
        added += child->FindDescendantsByName(name, out);
    }
    return added;
}

// Rejects a new parent that is this control or one of its descendants. The local reference keeps
// this control alive while the old parent's list drops its own, and the old area is invalidated
// before the move. If the new parent's Add fails, the control ends with no parent and no root
// window.
VxRESULT LControl::SetParent(const RCPtr<LControl>& parent)
{
    if (parent == m_parent)
        return VXR_NOTHING_DONE;
    for (const LControl* ancestor = parent.Get(); ancestor != nullptr; ancestor = ancestor->m_parent.Get())
    {
        if (ancestor == this)
        {
            VX_ASSERT_FALSE();
            return VXR_E_INVALIDARG;
        }
    }
    const RCPtr<LControl> self(this);
    if (!m_parent.IsNull())
    {
        Invalidate();
        const RCPtr<LControl> oldParent = m_parent;
        oldParent->m_children.Remove(self);
        VX_ASSERT(m_parent.IsNull() && m_rootWindow.IsNull());
    }
    else
    {
        // A control that had no parent gives up its root window, because only a top control holds
        // one.
        m_rootWindow = nullptr;
    }
    if (!parent.IsNull())
    {
        // A pending child of the same name leaves first, so the name is free.
        parent->ProcessDeferredRemovals();
        const VxRESULT added = parent->m_children.Add(self);
        if (Failed(added))
            return added;
        // Idle time asked for away from this window is registered now.
        if (!FindRootWindow().IsNull())
            RegisterIdleHandlers();
    }
    VX_ASSERT(m_parent == parent);
    return VXR_OK;
}

// Only a top-level control can hold a root window. Attaching one copies this control's text to the
// window's top control and to the OS title, then registers idle handlers for the whole subtree,
// which may have requested idle time before the tree had a window.
VxRESULT LControl::SetRootWindow(const RCPtr<LRootWindow>& rootWindow)
{
    if (!m_parent.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    m_rootWindow = rootWindow;
    if (rootWindow.IsNull())
        return VXR_OK;
    const RCPtr<LControl> top = rootWindow->GetTopControl();
    if (!top.IsNull())
        top->SetText(m_text);
    if (IWindowOSServices* const window = rootWindow->GetOSWindow())
        window->SetTitle(m_text);
    RegisterIdleHandlers();
    return VXR_OK;
}

// Returns the SetParent result, which is VXR_NOTHING_DONE when the child is already here; the
// result of applying the descriptor is not reported.
VxRESULT LControl::AttachChild(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor)
{
    if (child.IsNull() || descriptor.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const VxRESULT adopted = child->SetParent(RCPtr<LControl>(this));
    if (Failed(adopted))
    {
        VX_ASSERT_FALSE();
        return adopted;
    }
    child->ApplyDescriptor(descriptor);
    return adopted;
}

// After the swap, layout is recalculated from the earlier slot; when that changes nothing, both
// slots are invalidated so the exchanged controls still repaint.
VxRESULT LControl::SwapChildren(std::int32_t a, std::int32_t b, bool keep)
{
    const VxRESULT swapped = m_children.SwapChildren(a, b, keep);
    if (Failed(swapped) || a == b)
        return swapped;
    const RCPtr<LControl> earlier =
        m_children.GetAt(static_cast<std::uint32_t>(std::min(a, b)), ChildControlList::kInsertionOrder);
    if (earlier->RecalcLayout() == VXR_NOTHING_DONE)
    {
        m_children.GetAt(static_cast<std::uint32_t>(a), ChildControlList::kInsertionOrder)->Invalidate();
        m_children.GetAt(static_cast<std::uint32_t>(b), ChildControlList::kInsertionOrder)->Invalidate();
    }
    return swapped;
}

// Returns the flag's value, false when the key is absent, and sets present whenever the key
// exists, so callers can tell "false" from "not given".
bool LControl::IsTrue(const RCPtr<LStringTable>& parameters, const char* key, bool& present)
{
    bool value = false;
    present = CreateParamReader(parameters).ReadFlag(key, value, FlagTrim::kTrimmed) != ParamRead::kMissing;
    return value;
}

// ---- Z-order --------------------------------------------------------------------

VxRESULT LControl::SetZOrder(std::int32_t zOrder)
{
    // Needs a layout. A change marks the parent's child list invalid so its z order is rebuilt,
    // and the control repaints.
    if (m_layout->Z_Order == zOrder)
        return VXR_NOTHING_DONE;
    m_layout->Z_Order = zOrder;
    if (!m_parent.IsNull())
        m_parent->m_children.Invalidate();
    Invalidate();
    return VXR_OK;
}

// Places this control one above the highest Z_Order among its siblings, itself included; siblings
// without a layout count with the default. Example: siblings at 2 and 5, with this one at 3, give
// 6. At the largest int32, siblings with layouts are renumbered 0..n-1 in their current z order
// and this one takes n.
VxRESULT LControl::BringToFront()
{
    if (m_parent.IsNull())
        return VXR_NOTHING_DONE;
    if (m_layout.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const ChildControlList& siblings = m_parent->m_children;
    const std::uint32_t count = siblings.GetCount();
    std::int32_t highest = m_layout->Z_Order;
    for (std::uint32_t i = 0; i < count; ++i)
        highest = std::max(highest, LayoutOf(*siblings.GetAt(i, ChildControlList::kInsertionOrder)).Z_Order);
    if (highest == std::numeric_limits<std::int32_t>::max())
    {
        // No room above: 0..n-1 in the present order, this one on top.
        RCPtrArray<LControl> ordered;
        for (std::uint32_t i = 0; i < count; ++i)
            ordered.Add(siblings.GetAt(i, ChildControlList::kZOrder));
        for (std::uint32_t i = 0; i < count; ++i)
        {
            if (!ordered[i]->m_layout.IsNull())
                ordered[i]->SetZOrder(static_cast<std::int32_t>(i));
        }
        highest = static_cast<std::int32_t>(count) - 1;
    }
    SetZOrder(highest + 1);
    return VXR_OK;
}

// Mirror of BringToFront: siblings at -1 and 4, with this one at 2, give -2. At the smallest
// int32, siblings are renumbered 1..n and this one takes 0.
VxRESULT LControl::SendToBack()
{
    if (m_parent.IsNull())
        return VXR_NOTHING_DONE;
    if (m_layout.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const ChildControlList& siblings = m_parent->m_children;
    const std::uint32_t count = siblings.GetCount();
    std::int32_t lowest = m_layout->Z_Order;
    for (std::uint32_t i = 0; i < count; ++i)
        lowest = std::min(lowest, LayoutOf(*siblings.GetAt(i, ChildControlList::kInsertionOrder)).Z_Order);
    if (lowest == std::numeric_limits<std::int32_t>::min())
    {
        // No room below: 1..n in the present order, this one underneath.
        RCPtrArray<LControl> ordered;
        for (std::uint32_t i = 0; i < count; ++i)
            ordered.Add(siblings.GetAt(i, ChildControlList::kZOrder));
        for (std::uint32_t i = 0; i < count; ++i)
        {
            if (!ordered[i]->m_layout.IsNull())
                ordered[i]->SetZOrder(static_cast<std::int32_t>(i) + 1);
        }
        lowest = 1;
    }
    SetZOrder(lowest - 1);
    return VXR_OK;
}

// ---- Creation protocol --------------------------------------------------------

VxRESULT LControl::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    // Serves first creation and also, once m_created is set, reapplying a new descriptor to a live
    // control; the reapply path keeps visibility, enabled state, look weights, text and matching
    // children.
    if (descriptor.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    // Looks, font and layout all come from these two.
    if (descriptor->GetLayout().IsNull() || descriptor->GetSkin().IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const RCPtr<LControl> self(this);
    const bool reapplying = m_created != 0;
    bool wasVisible = true;
    bool wasEnabled = true;
    if (reapplying)
    {
        if (m_layout.IsNull())
        {
            VX_ASSERT_FALSE();
        }
        else
        {
            wasVisible = m_layout->IsVisible;
            wasEnabled = m_layout->IsEnabled;
        }
        // Takes this control out of its ancestors' non-clipping counts; the
        // new layout puts it back below.
        SetClipToParent(true);
    }

    m_descriptor = descriptor;
    RCPtr<LLayoutDescriptor> layout;
    // The control works on its own clone of the descriptor's layout.
    descriptor->GetLayout()->Clone(layout);
    m_layout = layout;

    if (!m_rootWindow.IsNull())
    {
        // A top control is made visible. On reapply the window may first be resized by
        // AdjustRootWindowRect, then the layout is pinned to the client origin with the current
        // client extent as its absolute size, until the placement that fills the client at the
        // end.
        m_layout->IsVisible = true;
        if (reapplying)
        {
            RectT<int> client = m_rootWindow->GetClientRect();
            if (AdjustRootWindowRect(client))
            {
                m_rootWindow->SetWindowRect(client);
                client = m_rootWindow->GetClientRect();
            }
            // The client area as it is, until the placement below takes over.
            for (int axis = 0; axis < 2; ++axis)
            {
                LLayoutDescriptor::PositionSpec position = m_layout->GetPositionSpec(axis);
                position.anchor = 0.0f;
                position.reference = PositionReference::Client;
                position.rel = 0.0f;
                position.abs = 0.0;
                LLayoutDescriptor::SizeSpec size = m_layout->GetSizeSpec(axis);
                size.reference = SizeReference::Self;
                size.rel = 0.0f;
                size.abs = client.ExtentOnAxis(axis);
                m_layout->SetPositionSpec(axis, position);
                m_layout->SetSizeSpec(axis, size);
            }
        }
    }

    if (reapplying)
    {
        // Visibility is restored through SetVisible and enabled state directly. A NOT_FOCUSABLE
        // parameter decides focusability when given; otherwise a negative TabStop makes the
        // control not focusable.
        if (m_layout->IsVisible != wasVisible)
            SetVisible(wasVisible);
        m_layout->IsEnabled = wasEnabled;
        bool present = false;
        const bool notFocusable = IsTrue(descriptor->GetCreateParams(), "NOT_FOCUSABLE", present);
        SetNotFocusable(present ? notFocusable : m_layout->TabStop < 0);
    }

    const LSkinDescriptor& skin = *descriptor->GetSkin();
    // The old look weights are saved by index before the looks are rebuilt.
    std::vector<float> weights;
    for (std::uint32_t i = 0; i < m_lookWeights.GetCount(); ++i)
        weights.push_back(m_lookWeights[i]);
    m_looks.RemoveAll();
    m_lookWeights.SetCount(0);
    if (!skin.lookList.IsNull())
    {
        const bool wordWrap = m_layout->TextOverflowXType == TextOverflowType::Wrap;
        for (std::uint32_t i = 0; i < skin.lookList->GetCount(); ++i)
        {
            const RCPtr<LLookDescriptor>& entry = (*skin.lookList)[i];
            RCPtr<LLook> look;
            if (!entry.IsNull())
            {
                // A look with a part that cannot be built (a colour over both
                // an image and a mask, a gradient over a picture) is left out
                // as a missing one is: the skin does not stop the creation.
                try
                {
                    LLook::Create(entry, wordWrap, look);
                }
                catch (const std::domain_error&)
                {
                    VX_ASSERT_FALSE();
                    look = nullptr;
                }
            }
            // AddLook runs for missing and failed entries too, so look indexes keep matching the
            // skin's look list.
            AddLook(look);
        }
    }
    if (reapplying)
    {
        // The new looks show what the old ones showed, look by look: looks
        // of weight 0 are never drawn.
        bool shown = false;
        // Example: old weights 0, 0 and 0.5 over three new looks stay 0, 0 and 0.5; if every
        // restored weight is 0, look 0 gets weight 1.
        for (std::uint32_t i = 0; i < m_lookWeights.GetCount() && i < weights.size(); ++i)
        {
            m_lookWeights[i] = weights[i];
            shown = shown || weights[i] > 0.0f;
        }
        if (!shown && m_lookWeights.GetCount() > 0)
            m_lookWeights[0] = 1.0f;
    }

    m_inheritFont = skin.fontInheritsFromParent ? 1 : 0;
    m_fontRelativeFlag = skin.fontSizeIsRelative ? 1 : 0;
    SetFont(skin.fontName, skin.fontStyle, skin.fontSizeIsRelative, skin.fontSize);

    if (reapplying)
    {
        // The stored text must differ for the new looks to be given it.
        const Text previous = m_text;
        // Example: "OK" is stored as "OK~", so SetText("OK") sees a change.
        m_text = previous + Text("~");
        SetText(previous);
    }
    else if (!m_createParams.IsNull())
    {
        // On first creation, a LABEL parameter sets the text and the layout.
        Text label;
        if (m_createParams->Lookup("LABEL", label))
            SetTextAndLayout(label, false);
    }

    // Puts this control back into its ancestors' non-clipping counts, which SetClipToParent(true)
    // took out above.
    if (!m_layout->ClipToParent)
        AdjustAncestorsNonClipping(1);

    RCPtrArray<LControl> children;
    // The children leave the list so the layout is recalculated from empty bounds without them. On
    // reapply, each sub-descriptor in turn reattaches the first old child with its name and
    // applies itself to that child.
    m_children.TakeAll(children);

    m_bounds = RectT<double>::Empty;
    RecalcLayout();

    if (reapplying)
    {
        // m_inLayout is set while the children are reattached and cleared before the single layout
        // pass that follows.
        m_inLayout = 1;
        for (const RCPtr<LControlDescriptor>& sub : descriptor->GetChildren())
        {
            for (std::uint32_t i = 0; i < children.GetCount(); ++i)
            {
                if (children[i]->m_name == sub->GetName())
                {
                    AttachChild(children[i], sub);
                    children.RemoveSpace(i, 1);
                    break;
                }
            }
        }
        // Children the new skin does not describe stay as they are.
        for (const RCPtr<LControl>& child : children)
            child->SetParent(self);
        m_inLayout = 0;
        if (m_children.GetCount() > 0)
            RecalcLayout();
        UpdateConditions();

        // On reapply, OnCreated runs again after the conditions are updated.
        OnCreated();
        m_children.Invalidate();
        if (!m_rootWindow.IsNull())
        {
            // A top control fills its window's client area.
            for (int axis = 0; axis < 2; ++axis)
            {
                LLayoutDescriptor::PositionSpec position = m_layout->GetPositionSpec(axis);
                position.anchor = 0.0f;
                position.reference = PositionReference::Client;
                position.rel = 0.0f;
                position.abs = 0.0;
                LLayoutDescriptor::SizeSpec size = m_layout->GetSizeSpec(axis);
                size.reference = SizeReference::Client;
                size.rel = 1.0f;
                size.abs = 0.0;
                m_layout->SetPositionSpec(axis, position);
                m_layout->SetSizeSpec(axis, size);
            }
            RecalcLayout();
            Invalidate();
        }
        return VXR_OK;
    }

    if (children.GetCount() > 0)
    {
        // A control being created has no children yet; keep any anyway.
        VX_ASSERT_FALSE();
        for (const RCPtr<LControl>& child : children)
            child->SetParent(self);
    }
    // A new control starts showing look 0.
    if (m_looks.GetCount() > 0)
        SetLook(0);
    // The starting conditions, announced to nobody.
    const std::uint32_t conditions = ComputeConditions();
    m_conditionsParam->previous = conditions;
    m_conditionsParam->current = conditions;
    m_conditionsParam->point = m_pressPoint;
    return VXR_OK;
}

// Replaces all children. Each sub-descriptor not marked DEFER_CREATE goes to the factory with this
// control as parent, and the factory is expected to attach the child itself, which the assertion
// checks. Deferred children are made later by FindOrCreateChild. The result is VXR_OK even when a
// child could not be made.
VxRESULT LControl::CreateChildren(const RCPtr<LControlDescriptor>& descriptor)
{
    // Existing children are removed even when the descriptor turns out to be null.
    m_children.RemoveAll();
    if (descriptor.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    const RCPtr<LControlFactory> factory = GetFactory();
    if (factory.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const RCPtr<LControl> self(this);
    for (const RCPtr<LControlDescriptor>& sub : descriptor->GetChildren())
    {
        bool present = false;
        if (IsTrue(sub->GetCreateParams(), "DEFER_CREATE", present))
            continue;
        const RCPtr<LControl> child = factory->CreateControl(sub, self);
        if (child.IsNull() || child->m_parent != self)
            VX_ASSERT_FALSE();
    }
    RecalcLayout();
    return VXR_OK;
}

// Runs after the descriptor and the children are in place: it takes the host's default
// notification center, makes the handler table unless an idle registration already did, applies
// the creation parameters, reads TOOLTIP and loads the hot keys.
VxRESULT LControl::Initialize()
{
    if (IControlHost* const host = GetControlHost())
        m_notificationCenter = host->GetDefaultNotificationCenter();
    // An idle request made earlier may have created the table already.
    if (m_handler.IsNull())
        m_handler = MakeHandlerTable(this);
    if (Failed(ApplyCreateParams()))
        VX_ASSERT_FALSE();
    if (!m_createParams.IsNull())
    {
        Text toolTip;
        if (m_createParams->Lookup("TOOLTIP", toolTip))
            m_toolTipText = toolTip;
    }
    LoadHotKeys();
    return VXR_OK;
}

// NOT_FOCUSABLE decides focusability when present, otherwise a negative TabStop; with no parameter
// table only the TabStop counts. USE_PARENT_TOOLTIP and WANTS_TAB change their flags only when
// given.
VxRESULT LControl::ApplyCreateParams()
{
    const bool tabStopNegative = !m_layout.IsNull() && m_layout->TabStop < 0;
    const RCPtr<LStringTable> parameters =
        m_descriptor.IsNull() ? RCPtr<LStringTable>() : m_descriptor->GetCreateParams();
    if (parameters.IsNull())
    {
        SetNotFocusable(tabStopNegative);
        return VXR_OK;
    }
    double initialValue = 0.0;
    if (CreateParamReader(parameters).ReadNumber("INITIAL_VALUE", initialValue) != ParamRead::kMissing)
        SetValue(initialValue);
    bool present = false;
    const bool notFocusable = IsTrue(parameters, "NOT_FOCUSABLE", present);
    SetNotFocusable(present ? notFocusable : tabStopNegative);
    const bool useParentToolTip = IsTrue(parameters, "USE_PARENT_TOOLTIP", present);
    if (present)
        m_useParentToolTip = useParentToolTip ? 1 : 0;
    const bool wantsTab = IsTrue(parameters, "WANTS_TAB", present);
    if (present)
        m_wantsTab = wantsTab ? 1 : 0;
    return VXR_OK;
}

// ---- Named children -----------------------------------------------------------

RCPtr<LControl> LControl::FindOrCreateChild(const Text& name)
{
    // An existing child is returned; otherwise the child is built from this control's descriptor,
    // which is how DEFER_CREATE children are made. Null when neither a child nor a sub-descriptor
    // has that name.
    const RCPtr<LControl> existing = FindChild(name);
    if (!existing.IsNull() || m_descriptor.IsNull())
        return existing;
    const RCPtr<LControlFactory> factory = GetFactory();
    if (factory.IsNull())
    {
        VX_ASSERT_FALSE();
        return nullptr;
    }
    const RCPtr<LControl> self(this);
    for (const RCPtr<LControlDescriptor>& sub : m_descriptor->GetChildren())
    {
        if (!(sub->GetName() == name))
            continue;
        const RCPtr<LControl> child = factory->CreateControl(sub, self);
        if (!child.IsNull() && child->m_parent != self)
            VX_ASSERT_FALSE();
    }
    return FindChild(name);
}

VxRESULT LControl::ShowChild(const Text& name)
{
    // The child is created on demand when it does not exist yet.
    const RCPtr<LControl> child = FindOrCreateChild(name);
    if (child.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    child->SetVisible(true);
    return VXR_OK;
}

VxRESULT LControl::HideChild(const Text& name)
{
    // Hiding never creates the child. A DEFER_CREATE child is detached instead, so the next
    // ShowChild builds it again from its descriptor.
    const RCPtr<LControl> child = FindChild(name);
    if (child.IsNull())
        return VXR_E_FAIL;
    bool present = false;
    if (!child->m_descriptor.IsNull() && IsTrue(child->m_descriptor->GetCreateParams(), "DEFER_CREATE", present))
    {
        // Made on demand, so given up when hidden.
        child->Detach();
        return VXR_NOTHING_DONE;
    }
    child->SetVisible(false);
    return VXR_OK;
}

// ---- Leaving the tree -------------------------------------------------------------

VxRESULT LControl::Detach()
{
    // The local reference keeps this control alive while its parent's list drops it. It is hidden
    // and taken out of its ancestors' non-clipping counts before it leaves the tree; a top control
    // is cut from its root window instead of its parent.
    const RCPtr<LControl> self(this);
    SetVisible(false);
    SetClipToParent(true);
    if (m_capture != 0)
        OnCaptureLost();
    // What the idle requests were for ends with them: pending removals happen
    // now and animations stop, so that none is left waiting for an idle pass
    // that never comes.
    ProcessDeferredRemovals();
    for (int axis = 0; axis < 2; ++axis)
    {
        m_growing[axis] = 0;
        m_shrinking[axis] = 0;
    }
    m_moving = 0;
    while (m_idleRequests > 0)
        ReleaseIdle();
    if (!m_parent.IsNull())
        SetParent(nullptr);
    else
        SetRootWindow(nullptr);
    return VXR_OK;
}

// The child must belong to this control, and queuing it twice does nothing. It is hidden and loses
// capture at once but stays in the tree until the next idle pass. Only the first queued entry
// requests idle time; ProcessDeferredRemovals releases that request when the queue empties.
VxRESULT LControl::RemoveChildDeferred(const RCPtr<LControl>& child)
{
    if (child.IsNull() || child->m_parent.Get() != this)
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    for (const RCPtr<LControl>& pending : m_pendingRemovals)
    {
        if (pending == child)
            return VXR_OK;
    }
    if (child->m_capture != 0)
        child->OnCaptureLost();
    child->SetVisible(false);
    if (Failed(m_pendingRemovals.Add(child)))
        return VXR_E_INVALIDARG;
    if (m_pendingRemovals.GetCount() == 1)
        RequestIdle();
    return VXR_OK;
}

// Handles at most the entries queued when it is called; the assertion checks after each detach
// that the name is gone. It also runs before a child is added, so the name of a queued child is
// free again.
VxRESULT LControl::ProcessDeferredRemovals()
{
    const std::uint32_t pending = m_pendingRemovals.GetCount();
    if (pending == 0)
        return VXR_NOTHING_DONE;
    const RCPtr<LControl> self(this);
    for (std::uint32_t i = 0; i < pending && m_pendingRemovals.GetCount() > 0; ++i)
    {
        // Out of the list before it is detached, so that a removal started
        // from inside the detach does not meet it again.
        RCPtr<LControl> child;
        m_pendingRemovals.RemoveAt(0, child);
        const Text name = child->m_name;
        child->Detach();
        if (!FindChild(name).IsNull())
            VX_ASSERT_FALSE();
    }
    // The request made by RemoveChildDeferred is released only when the queue is empty after the
    // pass.
    if (m_pendingRemovals.GetCount() == 0)
        ReleaseIdle();
    return VXR_OK;
}

// ---- Idle requests ------------------------------------------------------------------

VxRESULT LControl::RegisterIdleWith(const RCPtr<LRootWindow>& rootWindow)
{
    // Moves the idle registration to the given window, dropping any earlier one; the same window
    // again does nothing. The handler table is made here when needed, since idle time can be
    // requested before Initialize.
    if (m_idleWindow == rootWindow.Get())
        return VXR_OK;
    UnregisterIdle();
    if (m_handler.IsNull())
        m_handler = MakeHandlerTable(this);
    const VxRESULT registered =
        m_handler->Register(&LControl::OnIdle, RCPtr<LNotificationDistributor>(rootWindow), Nid::kIdle, 0);
    if (Succeeded(registered))
        m_idleWindow = rootWindow.Get();
    return registered;
}

VxRESULT LControl::UnregisterIdle()
{
    // The raw window pointer is turned into a held reference for the call and cleared before
    // unregistering.
    if (m_idleWindow == nullptr)
        return VXR_OK;
    // Held for the call: the window may be on its way out.
    const RCPtr<LNotificationDistributor> window{RCPtr<LRootWindow>(m_idleWindow)};
    m_idleWindow = nullptr;
    return m_handler.IsNull() ? VXR_OK : m_handler->Unregister(window, Nid::kIdle);
}

// Requests are counted, and only the first registers with the root window. A control not yet under
// a window only counts, and registers when RegisterIdleHandlers runs on attachment. Example: two
// requests and one release leave the handler registered. A failed registration resets the count to
// 0.
VxRESULT LControl::RequestIdle()
{
    if (m_idleRequests++ != 0)
        return VXR_OK;
    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    if (rootWindow.IsNull())
        return VXR_OK;
    const VxRESULT registered = RegisterIdleWith(rootWindow);
    if (Failed(registered))
    {
        VX_ASSERT_FALSE();
        m_idleRequests = 0;
    }
    return registered;
}

// A release with no request asserts and resets the count to 0. The last release unregisters from
// the window recorded at registration.
VxRESULT LControl::ReleaseIdle()
{
    if (m_idleRequests <= 0)
    {
        VX_ASSERT_FALSE();
        m_idleRequests = 0;
        return VXR_NOTHING_DONE;
    }
    if (--m_idleRequests > 0)
        return VXR_OK;
    // The window the handler went to, even when the tree has left it since.
    const VxRESULT unregistered = UnregisterIdle();
    if (Failed(unregistered))
        VX_ASSERT_FALSE();
    return unregistered;
}

// Registers idle for this control and its whole subtree once the tree has a window; the index is
// checked against the current count on each step.
VxRESULT LControl::RegisterIdleHandlers()
{
    if (m_idleRequests > 0)
    {
        const RCPtr<LRootWindow> rootWindow = FindRootWindow();
        if (!rootWindow.IsNull() && Failed(RegisterIdleWith(rootWindow)))
        {
            VX_ASSERT_FALSE();
            m_idleRequests = 0;
        }
    }
    for (std::uint32_t i = m_children.GetCount(); i-- > 0;)
    {
        if (i < m_children.GetCount())
            m_children.GetAt(i, ChildControlList::kInsertionOrder)->RegisterIdleHandlers();
    }
    return VXR_OK;
}

// Each idle pass advances the size, move and inertial animations, completes deferred removals,
// then calls ProcessIdle. The local reference keeps the control alive if a step detaches it. It
// always returns 0.
NotificationHandlerResultCode LControl::OnIdle(const RCPtr<LNotificationDistributor>& /*from*/,
                                               const ConstRCPtr<LNotification>& /*notification*/)
{
    if (m_idleRequests < 1)
        VX_ASSERT_FALSE();
    const RCPtr<LControl> self(this);
    for (int axis = 0; axis < 2; ++axis)
        StepSizeAnimation(axis);
    StepMoveAnimation();
    StepInertialScrolls();
    ProcessDeferredRemovals();
    ProcessIdle();
    return 0;
}

// ---- Edit targets -----------------------------------------------------------------

RCPtr<LControl> LControl::FindEditTarget(std::int32_t editKind)
{
    // Walks up from this control to the first one that is an edit target for the kind; null when
    // none is.
    if (IsEditTarget(editKind))
        return RCPtr<LControl>(this);
    if (!m_parent.IsNull())
        return m_parent->FindEditTarget(editKind);
    return nullptr;
}

// The base class handles no edits: a control that reports itself as an edit target must override
// this and PerformEdit, which throws std::logic_error here.
bool LControl::CanPerformEdit(std::int32_t /*editKind*/)
{
    VX_ASSERT_FALSE();
    return false;
}

VxRESULT LControl::PerformEdit(std::int32_t /*editKind*/)
{
    VX_THROW(std::logic_error, "LControl::PerformEdit must be overridden");
}

RectT<double> LControl::GetScrollBounds()
{
    // 2^52: from there on every double is whole, so no scroll offset limits it.
    constexpr double kUnbounded = 4503599627370496.0;
    return RectT<double>{0.0, 0.0, kUnbounded, kUnbounded};
}

// Adjusts every ancestor but not this control; a negative count removes.
void LControl::AdjustAncestorsNonClipping(std::int32_t count)
{
    for (LControl* ancestor = m_parent.Get(); ancestor != nullptr; ancestor = ancestor->m_parent.Get())
        ancestor->m_nonClippingDescendants += count;
}
} // namespace Vx
