/*
 * Routes a key from the focused control up its tree, and lets controls declare hot keys that their
 * siblings' keys can reach. OnKey offers the key first to the control's own hot keys, then to
 * ProcessKey. After that it hands Tab to the parent's traversal and other keys to the parent,
 * which offers them to the children that registered hot keys with it, then to the root window's
 * and the application's hot keys. Each control that passes a key on adds itself to the key's
 * visited list, whose last entry tells the next stop which child the key came from. For a
 * control's hot keys to reach its siblings, LoadHotKeys must run once m_parent is set.
 */
#include "VxFramework/ControlBase/Control.h"

#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/System/VirtualKeys.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace Vx
{
// Key handling: a key goes from the focused control to its own hot keys, its
// ProcessKey, Tab traversal or the parent, the parent's other children that
// declared hot keys, the root window's hot keys and the application's.

namespace
{
// Prefix of the create parameters that declare hot keys.
constexpr const char* kHotKeyPrefix = "LHK";

// Tab with any modifiers, as a virtual key.
bool IsTab(const KeyCode& key)
{
    // Modifier bits are not checked, so Shift+Tab and Ctrl+Tab count as Tab too.
    return (key.code & KeyCode::kNoKey) == 0 && (key.code & KeyCode::kVirtualKeyFlag) != 0 &&
           key.GetVirtualKey() == Vk::kTab;
}

// The control the key came from last; null when none passed it on yet.
RCPtr<LControl> SourceOf(const LKeyParam& key)
{
    const std::uint32_t count = key.visited.GetCount();
    return count == 0 ? RCPtr<LControl>() : key.visited[count - 1];
}

LControl* AsControl(const RCPtr<LNotificationReceiver>& receiver)
{
    // Null for receivers that are not controls.
    return dynamic_cast<LControl*>(receiver.Get());
}
} // namespace

VxRESULT LControl::OnKey(const RCPtr<LKeyParam>& key)
{
    if (key.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    if (!CanReceiveInput())
        return VXR_NOTHING_DONE;
    const RCPtr<LControl> self(this);

    // The control's own hot keys, through the same handler its siblings'
    // keys reach it by.
    const RCPtr<LSiblingKeyParam> own = LSiblingKeyParam::Create(key->key, self);
    RCPtr<LNotification> notification;
    LNotification::Create(notification, Nid::kSiblingKey, own);
    if (!notification.IsNull())
        Receive(nullptr, notification);
    // OnSiblingKey, registered locally by LoadHotKeys, clears unhandled when one of this control's
    // hot keys matches; a cleared flag means the key is taken.
    if (own->unhandled == 0)
        return VXR_OK;

    if (ProcessKey(key) != VXR_NOTHING_DONE)
        return VXR_OK;
    // Added only after the control's own handling, so the parent's SourceOf sees this control as
    // the child the key came from.
    key->visited.Add(self);
    if (IsTab(key->key))
    {
        // A control that wants Tab keeps it as taken even when ProcessKey left it.
        if (m_wantsTab != 0)
            return VXR_OK;
        return m_parent.IsNull() ? PassTabUp(key) : m_parent->OnTabKey(key);
    }
    if (!m_parent.IsNull())
        return m_parent->OnUnhandledChildKey(key);
    return OfferToGlobalHotKeys(key);
}

VxRESULT LControl::OnUnhandledChildKey(const RCPtr<LKeyParam>& key)
{
    if (key.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    const RCPtr<LControl> self(this);
    // The key goes to the siblings that registered hot keys here; if none takes it, it goes to the
    // root window's and the application's hot keys rather than to this control's parent.
    if (DispatchSiblingKey(key) != VXR_NOTHING_DONE)
        return VXR_OK;
    return OfferToGlobalHotKeys(key);
}

VxRESULT LControl::OfferToGlobalHotKeys(const RCPtr<LKeyParam>& key)
{
    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    if (!rootWindow.IsNull())
    {
        // Any answer from the root window other than VXR_NOTHING_DONE stands, errors included.
        const VxRESULT result = rootWindow->ProcessHotKey(key->key);
        if (result != VXR_NOTHING_DONE)
            return result;
    }
    IControlHost* const host = GetControlHost();
    return host == nullptr ? VXR_NOTHING_DONE : host->ProcessGlobalHotKey(key->key);
}

VxRESULT LControl::PassTabUp(const RCPtr<LKeyParam>& key)
{
    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    if (rootWindow.IsNull())
        return VXR_NOTHING_DONE;
    rootWindow->MoveFocusToNextWindow(key);
    return VXR_OK;
}

// ---- Sibling keys -----------------------------------------------------------------

VxRESULT LControl::DispatchSiblingKey(const RCPtr<LKeyParam>& key)
{
    if (key.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    const RCPtr<LNotificationClientPool> pool = FindClientPool(InternNotificationId(Nid::kSiblingKey));
    if (pool.IsNull() || pool->GetClientCount() == 0)
        return VXR_NOTHING_DONE;
    const RCPtr<LControl> self(this);
    ArrayBuffer<std::int32_t> order;
    if (SortSiblingKeyClients(key, pool, order) < 0)
    {
        // The key is dropped.
        VX_ASSERT_FALSE();
        // A failed sort answers VXR_OK, so no later handler gets the key.
        return VXR_OK;
    }
    const RCPtr<LControl> source = SourceOf(*key);
    const RCPtr<LSiblingKeyParam> parameter = LSiblingKeyParam::Create(key->key, source);
    RCPtr<LNotification> notification;
    LNotification::Create(notification, Nid::kSiblingKey, parameter);
    if (notification.IsNull())
        return VXR_NOTHING_DONE;
    for (std::uint32_t i = order.GetCount(); i-- > 0;)
    {
        const std::int32_t index = order[i];
        RCPtr<LNotificationReceiver> client;
        {
            // The client is read by index under the pool's lock, since the pool may change while
            // earlier clients handle the key; an index now out of range is skipped.
            const ScopedLock lock(pool->GetLock());
            if (index >= 0 && static_cast<std::uint32_t>(index) < pool->GetClients().GetCount())
                client = pool->GetClients()[static_cast<std::uint32_t>(index)]->mReceiver;
        }
        if (client.IsNull())
        {
            VX_ASSERT_FALSE();
            continue;
        }
        // The source already tried its own hot keys in OnKey.
        if (!source.IsNull() && AsControl(client) == source.Get())
            continue;
        if (pool->NotifyClientAt(self, index, notification) != index)
            VX_ASSERT_FALSE();
        // All clients share one parameter, so the first client that clears unhandled stops the
        // walk.
        if (parameter->unhandled == 0)
            return VXR_OK;
    }
    return VXR_NOTHING_DONE;
}

VxRESULT LControl::SortSiblingKeyClients(const RCPtr<LKeyParam>& key, const RCPtr<LNotificationClientPool>& pool,
                                         ArrayBuffer<std::int32_t>& order)
{
    if (key.IsNull() || pool.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    struct Entry
    {
        std::int32_t index;
        std::int32_t tabKey;
        bool focusable;
    };
    std::vector<Entry> entries;
    {
        const ScopedLock lock(pool->GetLock());
        const RCPtrArray<LNotificationRegisteredClientInfo>& clients = pool->GetClients();
        // Clients that are not children of this control get rising keys from INT_MIN. After the
        // stable sort they lead in registration order, followed by the children in tab order.
        std::int32_t outsider = std::numeric_limits<std::int32_t>::min();
        for (std::uint32_t i = 0; i < clients.GetCount(); ++i)
        {
            const LControl* const control = AsControl(clients[i]->mReceiver);
            const std::int32_t tab =
                control != nullptr && control->m_parent.Get() == this
                    ? m_children.IndexOf(RCPtr<LControl>(const_cast<LControl*>(control)), ChildControlList::kTabOrder)
                    : -1;
            if (tab >= 0)
                entries.push_back(Entry{static_cast<std::int32_t>(i), tab, control->m_notFocusable == 0});
            else
                entries.push_back(Entry{static_cast<std::int32_t>(i), outsider++, false});
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.tabKey < b.tabKey; });

    // The clients that cannot hold the focus come first, so the walk from
    // the end offers them the key last.
    std::size_t first = 0;
    // Only the leading run of entries that cannot take focus goes first; a non-focusable child
    // after a focusable one stays in the rotated part.
    while (first < entries.size() && !entries[first].focusable)
        order.Add(entries[first++].index);
    // The rest rotated so that the source comes last: the walk from the end
    // then starts with the source's neighbours in tab order.
    const RCPtr<LControl> source = SourceOf(*key);
    const std::int32_t sourceTab = source.IsNull() ? -1 : m_children.IndexOf(source, ChildControlList::kTabOrder);
    std::size_t split = first;
    if (sourceTab >= 0)
    {
        // Example: children at tab indices 0 to 3, all focusable, with the source at 2 give the
        // order 3, 0, 1, 2. Walked from the end, that is 2 (the source, which the dispatch skips),
        // then 1, 0 and finally 3.
        while (split < entries.size() && entries[split].tabKey <= sourceTab)
            ++split;
    }
    for (std::size_t i = split; i < entries.size(); ++i)
        order.Add(entries[i].index);
    for (std::size_t i = first; i < split; ++i)
        order.Add(entries[i].index);

    if (order.GetCount() != entries.size())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    return VXR_OK;
}

// ---- Hot keys ---------------------------------------------------------------------

void LControl::LoadHotKeys()
{
    m_hotKeys.RemoveAll();
    if (m_createParams.IsNull())
        return;
    m_hotKeys.LoadFromCreateParams(m_createParams, kHotKeyPrefix);
    if (m_hotKeys.IsEmpty() || m_handler.IsNull())
        return;
    // The local registration lets OnKey reach OnSiblingKey for the control's own keys. The one on
    // the parent puts it in the pool that the parent's DispatchSiblingKey walks.
    m_handler->RegisterLocal(&LControl::OnSiblingKey, Nid::kSiblingKey);
    if (!m_parent.IsNull() && Failed(m_handler->Register(&LControl::OnSiblingKey, m_parent, Nid::kSiblingKey, 0)))
        VX_ASSERT_FALSE();
}

// Returns 1 on every path; whether the key was taken is told only by clearing unhandled on the
// parameter.
NotificationHandlerResultCode LControl::OnSiblingKey(const RCPtr<LNotificationDistributor>& /*from*/,
                                                     const ConstRCPtr<LNotification>& notification)
{
    LSiblingKeyParam* const parameter =
        notification.IsNull() ? nullptr : dynamic_cast<LSiblingKeyParam*>(notification->GetParam().Get());
    if (parameter == nullptr)
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    if (!CanReceiveInput())
        return 1;
    const HotKeyManager::String id = m_hotKeys.FindNotificationForKey(parameter->key);
    if (id.IsEmpty())
        return 1;
    const RCPtr<LControl> self(this);
    // Cleared before firing, so the key counts as taken whatever the handler of the fired
    // notification does.
    parameter->unhandled = 0;
    RCPtr<LNotification> fired;
    LNotification::Create(fired, id.GetCString(), RCPtr<LRefCountedObject>(parameter));
    if (!fired.IsNull())
        Receive(nullptr, fired);
    return 1;
}

bool LControl::HasHotKey(const char* id) const
{
    return id != nullptr && m_hotKeys.HasHotKey(HotKeyManager::String(id));
}

ArrayBuffer<KeyCode> LControl::GetHotKeys(const char* id) const
{
    ArrayBuffer<KeyCode> keys;
    if (id == nullptr)
        return keys;
    const Array<KeyCode> bound = m_hotKeys.GetHotKeys(HotKeyManager::String(id));
    for (std::uint32_t i = 0; i < bound.GetCount(); ++i)
        keys.Add(bound[i]);
    return keys;
}

KeyCode LControl::GetFirstHotKey(const char* id) const
{
    const ArrayBuffer<KeyCode> keys = GetHotKeys(id);
    // A default KeyCode when id is null or no key is bound to it.
    return keys.GetCount() == 0 ? KeyCode() : keys[0];
}

// ---- Tab traversal ----------------------------------------------------------------

VxRESULT LControl::OnTabKey(const RCPtr<LKeyParam>& key)
{
    if (key.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    const RCPtr<LControl> self(this);
    // Adds this container to the trail, so the next level sees it as the source.
    const auto passUp = [&](const RCPtr<LKeyParam>& up) {
        up->visited.Add(self);
        return m_parent.IsNull() ? PassTabUp(up) : m_parent->OnTabKey(up);
    };

    const bool backward = (key->key.code & KeyCode::kShift) != 0;
    if ((key->key.code & KeyCode::kCtrl) != 0)
    {
        // Ctrl+Tab leaves this container as a plain Tab (Shift kept).
        return passUp(LKeyParam::Create(KeyCode(Vk::kTab, backward ? kModifierShift : 0u), 0));
    }

    RCPtr<LControl> from = SourceOf(*key);
    const std::int32_t fromIndex = m_children.IndexOf(from, ChildControlList::kTabOrder);
    // The key must come from a child of this container that is in the tab order.
    if (fromIndex < 0)
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    RCPtr<LControl> next = GetNextTabChild(from, backward);
    // Every child is met at most once a round; the bound only guards against
    // a tree that changes under the walk.
    for (std::uint32_t steps = 0; steps <= 2 * m_children.GetCount(); ++steps)
    {
        if (next.IsNull() || next == from)
        {
            // A nonzero value keeps the focus inside the container when no other child takes it;
            // with value 0 the key leaves the container.
            if (key->value != 0)
                return VXR_OK;
            return passUp(key);
        }
        if (key->value == 0)
        {
            const std::int32_t at = m_children.IndexOf(from, ChildControlList::kTabOrder);
            const std::int32_t nextAt = m_children.IndexOf(next, ChildControlList::kTabOrder);
            // With value 0, a step that wraps past the last child (or past the first, going
            // backward) leaves the container instead. Example: going forward from tab index 3 to
            // index 0 passes the key up.
            if (backward ? nextAt >= at : nextAt <= at)
                return passUp(key);
        }
        if (next->CanTakeFocus())
        {
            next->SetFocus(!backward);
            return VXR_OK;
        }
        // A source that can no longer take input is moved along, so the wrap test and the check
        // for a return to from measure against the walk's current position.
        if (!from->CanReceiveInput())
        {
            VX_ASSERT_FALSE();
            from = next;
        }
        next = GetNextTabChild(next, backward);
    }
    return VXR_OK;
}
} // namespace Vx
