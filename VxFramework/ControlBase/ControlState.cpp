// A control's state as the tree and its layout need it: conditions, the
// enabled and visible flags, the keyboard focus, looks, text, font and value.

#include "VxFramework/Application/WindowOSServices.h"
#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vx
{
// ---- Conditions -------------------------------------------------------------------

std::uint32_t LControl::ComputeConditions() const
{
    // Each nonzero focus, pointer or button flag sets its own bit. Enabled and visible are taken
    // with ancestors, so a disabled or hidden parent clears kEnabled or kVisible here even when
    // this control's own layout flag is set.
    std::uint32_t mask = 0;
    const std::pair<std::uint8_t, std::uint32_t> flags[] = {{m_hasFocus, kHasFocus},
                                                            {m_containsFocus, kContainsFocus},
                                                            {m_hover, kHover},
                                                            {m_capture, kCapture},
                                                            {m_leftPressed, kLeftPressed},
                                                            {m_middlePressed, kMiddlePressed},
                                                            {m_rightPressed, kRightPressed},
                                                            {m_leftDragging, kLeftDragging},
                                                            {m_middleDragging, kMiddleDragging},
                                                            {m_rightDragging, kRightDragging}};
    for (const auto& [flag, bit] : flags)
    {
        if (flag != 0)
            mask |= bit;
    }
    if (IsEnabled(true))
        mask |= kEnabled;
    if (IsVisible(true))
        mask |= kVisible;
    // Either real hover or the highlight set by SetHoverHighlight is enough for this bit. So
    // clearing hover while the highlight stays on leaves it unchanged.
    if (m_hover != 0 || m_hoverHighlight != 0)
        mask |= kHoverOrHighlight;
    return mask;
}

void LControl::UpdateConditions()
{
    // Nothing below runs when no bit changed. Receivers therefore only hear about real changes,
    // and a repeated call is cheap.
    const std::uint32_t next = ComputeConditions();
    const std::uint32_t old = m_conditionsParam->current;
    if (next == old)
        return;
    // Holds a counted reference to this control until the method returns, while the cursor calls,
    // notifications and child updates below run.
    const RCPtr<LControl> self(this);
    // The same shared parameter object carries the previous mask, the new mask and the press point
    // to every receiver of this update.
    m_conditionsParam->previous = old;
    m_conditionsParam->current = next;
    m_conditionsParam->point = m_pressPoint;
    // A bit set in changed is one that flipped, either way. For example, old with hover and focus
    // and next with focus only leave just the hover bit in changed.
    const std::uint32_t changed = old ^ next;

    // The control's cursor while the pointer is over it; the capture keeps
    // it until the capture ends.
    if (m_cursor != nullptr)
    {
        // The capture pins the cursor. When hover is gained the cursor is swapped only if nothing
        // holds the capture. It is restored either when hover is lost without capture or when the
        // capture ends after the pointer has already left.
        const bool hoverGained = (changed & kHover) != 0 && (next & kHover) != 0;
        const bool hoverLost = (changed & kHover) != 0 && (next & kHover) == 0;
        const bool captureLost = (changed & kCapture) != 0 && (next & kCapture) == 0;
        const bool captured = (next & kCapture) != 0;
        const bool hovered = (next & kHover) != 0;
        const RCPtr<LRootWindow> rootWindow = FindRootWindow();
        if (!rootWindow.IsNull())
        {
            if (hoverGained && !captured)
                m_previousCursor = rootWindow->SetCursor(m_cursor);
            else if ((hoverLost && !captured) || (captureLost && !hovered))
                rootWindow->SetCursor(m_previousCursor);
        }
    }

    // Drag end runs before any receiver hears of the change, while drag start at the bottom runs
    // only after all notifications have gone out.
    if (m_dragMode != 0 && (old & kLeftDragging) != 0 && (next & kLeftDragging) == 0)
        OnDragEnd();

    // OnActivate sees the new masks first, then the general condition change goes out, then the
    // specific kinds below.
    OnActivate(m_conditionsParam);
    Send(Nid::kConditionChange, m_conditionsParam);

    // One notification per kind of change, in this order; hover alone has
    // none of its own.
    static constexpr std::pair<std::uint32_t, const char*> kKinds[] = {
        {kHasFocus, Nid::kHasFocusConditionChange},
        {kContainsFocus, Nid::kContainsFocusConditionChange},
        {kHoverOrHighlight, Nid::kHoverConditionChange},
        {kCapture, Nid::kCaptureConditionChange},
        {kLeftPressed | kLeftDragging, Nid::kLeftDragConditionChange},
        {kMiddlePressed | kMiddleDragging, Nid::kMiddleDragConditionChange},
        {kRightPressed | kRightDragging, Nid::kRightDragConditionChange},
        {kEnabled, Nid::kEnabledConditionChange},
        {kVisible, Nid::kVisibilityConditionChange},
    };
    // Each entry fires at most once per update when any of its bits flipped. For example, left
    // pressed and left dragging changing together give a single kLeftDragConditionChange.
    for (const auto& [bits, id] : kKinds)
    {
        if ((changed & bits) != 0)
            Send(id, m_conditionsParam);
    }

    if (m_dragMode != 0 && (old & kLeftDragging) == 0 && (next & kLeftDragging) != 0)
        OnDragStart();

    // The pointer may now be over another control.
    const bool hiddenUnderPointer =
        m_hover != 0 && (changed & kVisible) != 0 && (next & kVisible) == 0 && m_capture == 0;
    // Capture ended while the pointer was outside this control, so the control now under the
    // pointer has not yet been told.
    const bool captureGoneElsewhere = (changed & kCapture) != 0 && (next & kCapture) == 0 && m_hover == 0;
    if (hiddenUnderPointer || captureGoneElsewhere)
    {
        const RCPtr<LRootWindow> rootWindow = FindRootWindow();
        if (!rootWindow.IsNull())
        {
            RCPtr<LControl> found;
            PointT<int> inControl{0, 0};
            // The found control and point are not read here; the call is made for the root
            // window's own handling of the hit test at the current pointer position.
            rootWindow->HitTest(found, rootWindow->GetPointerPosition(), inControl, true);
        }
    }

    // Children compute enabled and visible through their ancestors, so a flip here can change
    // their masks too.
    if ((changed & (kEnabled | kVisible)) != 0)
    {
        // Walks from last to first and checks the count again at each step. A child's update runs
        // receivers that can shrink the list, and an index past the end is then skipped instead of
        // read.
        for (std::uint32_t i = m_children.GetCount(); i-- > 0;)
        {
            if (i < m_children.GetCount())
                m_children.GetAt(i, ChildControlList::kInsertionOrder)->UpdateConditions();
        }
    }
}

// A repeated call with the same value does nothing; otherwise the new highlight feeds
// kHoverOrHighlight through UpdateConditions.
void LControl::SetHoverHighlight(bool highlight)
{
    const std::uint8_t flag = highlight ? 1 : 0;
    if (m_hoverHighlight == flag)
        return;
    const RCPtr<LControl> self(this);
    m_hoverHighlight = flag;
    UpdateConditions();
}

VxRESULT LControl::OnCaptureLost()
{
    // Losing a capture that was never held is a caller error; nothing is changed.
    if (m_capture == 0)
    {
        VX_ASSERT_FALSE();
        return VXR_NOTHING_DONE;
    }
    const RCPtr<LControl> self(this);
    m_capture = 0;
    // All press and drag flags go with the capture, so the update below can report drag end and
    // button release together with the capture loss.
    m_leftPressed = m_middlePressed = m_rightPressed = 0;
    m_leftDragging = m_middleDragging = m_rightDragging = 0;
    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    if (!rootWindow.IsNull())
        rootWindow->ReleaseCapture(self);
    UpdateConditions();
    // The press parameter is dropped only after the notifications, so receivers of this update can
    // still reach it.
    m_pressParam = nullptr;
    return VXR_OK;
}

// ---- Enabled and visible ----------------------------------------------------------

bool LControl::IsEnabled(bool withAncestors) const
{
    // A control without a layout counts as enabled. With withAncestors false only this control is
    // checked; otherwise the first disabled ancestor decides.
    for (const LControl* control = this; control != nullptr; control = control->m_parent.Get())
    {
        if (!control->m_layout.IsNull() && !control->m_layout->IsEnabled)
            return false;
        if (!withAncestors)
            break;
    }
    return true;
}

bool LControl::IsVisible(bool withAncestors) const
{
    for (const LControl* control = this; control != nullptr; control = control->m_parent.Get())
    {
        if (!control->m_layout.IsNull() && !control->m_layout->IsVisible)
            return false;
        // A zero-sized control counts as invisible even with its flag set. Writing the test as !(x
        // > 0) also treats a NaN size as zero.
        if (!(control->m_bounds.width > 0.0) || !(control->m_bounds.height > 0.0))
            return false;
        if (!withAncestors)
            break;
    }
    return true;
}

bool LControl::CanReceiveInput() const
{
    // Input needs both the visible and the enabled state up the whole parent chain.
    return IsVisible(true) && IsEnabled(true);
}

// Returns the effective visibility, which can stay false because of an ancestor or a zero size. A
// layout is required.
bool LControl::SetVisible(bool visible)
{
    if (m_layout.IsNull())
    {
        VX_ASSERT_FALSE();
        return false;
    }
    // Unchanged flag: nothing is repainted and no focus moves, but the effective state is still
    // reported.
    if (m_layout->IsVisible == visible)
        return IsVisible(true);
    const RCPtr<LControl> self(this);
    if (!visible)
    {
        // Hiding repaints while the control still counts as visible, so the area it covered gets
        // redrawn.
        Invalidate();
        InvalidateNonClipping();
    }
    m_layout->IsVisible = visible;
    if (visible)
    {
        // A newly shown control takes the focus when its parent holds the focus itself; SetFocus
        // then may hand it on to a child of this control.
        if (!m_parent.IsNull() && m_parent->m_hasFocus != 0 && CanTakeFocus())
            SetFocus(true);
        Invalidate();
        InvalidateNonClipping();
    }
    else if (HasFocus())
    {
        PassFocusUp();
    }
    // Conditions are updated after the focus work, so the visibility change and any focus change
    // reach receivers in one mask.
    UpdateConditions();
    return IsVisible(true);
}

// Returns VXR_NOTHING_DONE for an unchanged flag and VXR_E_FAIL without a layout.
VxRESULT LControl::SetEnabled(bool enabled)
{
    if (m_layout.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    if (m_layout->IsEnabled == enabled)
        return VXR_NOTHING_DONE;
    const RCPtr<LControl> self(this);
    m_layout->IsEnabled = enabled;
    // A control losing its enabled state gives away the focus first, so the focus never rests on a
    // control that cannot receive input.
    if (!enabled && HasFocus())
        PassFocusUp();
    // When the parent holds the focus itself, this control now takes it if it can. When it was
    // just disabled, CanTakeFocus fails through CanReceiveInput and nothing moves.
    if (!m_parent.IsNull() && m_parent->m_hasFocus != 0 && CanTakeFocus())
        SetFocus(true);
    UpdateConditions();
    Invalidate();
    InvalidateNonClipping();
    return VXR_OK;
}

// ---- Focus --------------------------------------------------------------------------

void LControl::PassFocusUp()
{
    // The parent's SetFocus decides the new holder. That may be the parent itself or another of
    // its children.
    if (!m_parent.IsNull())
    {
        m_parent->SetFocus(true);
        return;
    }
    // A top control has nobody to hand the focus to: it is dropped.
    OnFocusLost();
}

// The inherited test walks up through the parents until it reaches a focus boundary. The
// boundary's own flag is still checked, but controls above it are not.
bool LControl::IsNotFocusable(bool inherited) const
{
    if (!inherited)
        return m_notFocusable != 0;
    for (const LControl* control = this; control != nullptr; control = control->m_parent.Get())
    {
        if (control->m_notFocusable != 0)
            return true;
        if (control->m_focusBoundary != 0)
            break;
    }
    return false;
}

// Moves no focus. It returns true only when this control can receive input, is not itself marked
// not focusable, and at least one child can take the focus. The check recurses through
// CanTakeFocus into the children.
bool LControl::FocusFirstFocusable()
{
    if (!CanReceiveInput() || m_notFocusable != 0)
        return false;
    for (std::uint32_t i = m_children.GetCount(); i-- > 0;)
    {
        if (m_children.GetAt(i, ChildControlList::kInsertionOrder)->CanTakeFocus())
            return true;
    }
    return false;
}

bool LControl::IsFocusable()
{
    // A control counts as focusable itself only when none of its children would take the focus
    // instead.
    return CanReceiveInput() && !FocusFirstFocusable() && !IsNotFocusable(true);
}

bool LControl::CanTakeFocus()
{
    // IsFocusable() || FocusFirstFocusable(), asking the children once.
    if (FocusFirstFocusable())
        return true;
    // Reached only when no child can take the focus, which is the remaining half of IsFocusable.
    return CanReceiveInput() && !IsNotFocusable(true);
}

// Keeps the flag and the sign of TabStop in step, a negative tab stop matching not focusable. It
// returns VXR_NOTHING_DONE only when both already agree.
VxRESULT LControl::SetNotFocusable(bool notFocusable)
{
    const bool tabStopNegative = !m_layout.IsNull() && m_layout->TabStop < 0;
    if ((m_notFocusable != 0) == notFocusable && (m_layout.IsNull() || tabStopNegative == notFocusable))
        return VXR_NOTHING_DONE;
    const RCPtr<LControl> self(this);
    m_notFocusable = notFocusable ? 1 : 0;
    if (!m_layout.IsNull() && tabStopNegative != notFocusable)
    {
        std::int32_t& tabStop = m_layout->TabStop;
        // Flips the sign: 0 becomes -1, 5 becomes -5 and -5 becomes 5. INT_MIN becomes INT_MAX
        // because negating it would overflow. A tab stop of -1 comes back as 1, not 0.
        if (tabStop == 0)
            tabStop = -1;
        else if (tabStop == std::numeric_limits<std::int32_t>::min())
            tabStop = std::numeric_limits<std::int32_t>::max();
        else
            tabStop = -tabStop;
    }
    if (!m_parent.IsNull())
    {
        // The parent's child list is invalidated after TabStop may have changed, since that list
        // also keeps a tab order.
        m_parent->m_children.Invalidate();
        if (m_parent->m_hasFocus != 0 && CanTakeFocus())
            SetFocus(true);
    }
    // A control that just became not focusable while holding the focus gives it to its parent.
    if (m_notFocusable != 0 && m_hasFocus != 0)
        PassFocusUp();
    return VXR_OK;
}

VxRESULT LControl::RequestFocus(const RCPtr<LControl>& /*requester*/)
{
    const RCPtr<LControl> self(this);
    // The requester is not used. A control that cannot hold the focus passes the request to its
    // parent, and so on up, so the nearest focusable ancestor ends up with it. The result is
    // always VXR_OK.
    if (IsNotFocusable(true))
    {
        if (!m_parent.IsNull())
            m_parent->RequestFocus(self);
        return VXR_OK;
    }
    SetFocus(true);
    return VXR_OK;
}

bool LControl::Validate(bool /*forward*/)
{
    // The default always lets the focus go. SetFocus asks the current holder before moving the
    // focus, and a false result stops the move.
    return true;
}

VxRESULT LControl::SetFocus(bool forward)
{
    const RCPtr<LControl> self(this);
    // Already holding the focus and still focusable itself: nothing to do. A holder that has
    // become unfit falls through and is re-examined.
    if (m_hasFocus != 0 && IsFocusable())
        return VXR_OK;
    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    // The current holder is only asked when the focus arrives from outside this control.
    if (m_hasFocus == 0)
    {
        if (rootWindow.IsNull())
        {
            VX_ASSERT_FALSE();
        }
        else
        {
            const RCPtr<LControl> focused = rootWindow->GetFocusControl();
            if (!focused.IsNull() && !focused->Validate(forward))
                return VXR_E_FAIL;
        }
    }

    // A child that can take the focus wins over this control. The child that already holds the
    // focus somewhere below keeps it; otherwise the first or last tab child is chosen by
    // direction.
    if (FocusFirstFocusable())
    {
        if (m_containsFocus != 0)
        {
            const RCPtr<LControl> child = FindFocusedChild();
            if (child.IsNull())
            {
                VX_ASSERT_FALSE();
                return VXR_E_FAIL;
            }
            if (child->CanTakeFocus())
                return child->SetFocus(forward);
        }
        const RCPtr<LControl> target = forward ? GetFirstFocusableTabChild() : GetLastFocusableTabChild();
        if (target.IsNull())
        {
            VX_ASSERT_FALSE();
            return VXR_E_FAIL;
        }
        return target->SetFocus(forward);
    }

    if (IsFocusable())
    {
        VxRESULT result = VXR_OK;
        // The focus moves up from a descendant to this control: the own flag is set first, then
        // the chain below lets go.
        if (m_containsFocus != 0)
        {
            m_hasFocus = 1;
            m_containsFocus = 0;
            const RCPtr<LControl> child = FindFocusedChild();
            if (child.IsNull())
            {
                VX_ASSERT_FALSE();
                result = VXR_E_FAIL;
            }
            else
            {
                child->OnFocusLost();
            }
        }
        else
        {
            // The focus arrives fresh. Telling the parent chain makes the previous holder
            // elsewhere in the tree let go through SetFocusWithin.
            m_hasFocus = 1;
            if (!m_parent.IsNull())
                m_parent->SetFocusWithin(self);
        }
        if (!rootWindow.IsNull())
            rootWindow->SetFocusControl(self);
        UpdateConditions();
        return result;
    }

    // Holding the focus while neither this control nor a child can take it is a broken state, and
    // it is reported.
    if (m_hasFocus != 0)
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    // Otherwise the top-level control is asked to place the focus again, but only when it
    // currently holds the focus itself.
    const RCPtr<LControl> top = GetTopLevelControl();
    // A top control that cannot take the focus would only ask itself again.
    if (top == self)
        return VXR_NOTHING_DONE;
    if (top->HasFocus())
        return top->SetFocus(true);
    return VXR_NOTHING_DONE;
}

// Called on a parent when a child now has or contains the focus. If this control already contained
// it, only the other child that held it is told to let go, and the walk stops there.
void LControl::SetFocusWithin(const RCPtr<LControl>& child)
{
    const RCPtr<LControl> self(this);
    if (m_containsFocus != 0)
    {
        // The focus moves between two children: the one that had it lets go.
        for (std::uint32_t i = m_children.GetCount(); i-- > 0;)
        {
            const RCPtr<LControl> other = m_children.GetAt(i, ChildControlList::kInsertionOrder);
            if (other != child && other->HasFocus())
            {
                other->OnFocusLost();
                return;
            }
        }
        VX_ASSERT_FALSE();
        return;
    }
    m_containsFocus = 1;
    // This control held the focus itself: the flag is cleared directly and the chain above already
    // contains it. Otherwise the news passes up until it reaches an ancestor that contained or
    // held the focus.
    if (m_hasFocus != 0)
        m_hasFocus = 0;
    else if (!m_parent.IsNull())
        m_parent->SetFocusWithin(self);
    UpdateConditions();
}

// Clears this control's own focus and tells the root window. When the focus is instead held below
// this control, it clears that flag and passes the call down to the child holding it, so the whole
// chain is cleared. The result is VXR_NOTHING_DONE in each case.
VxRESULT LControl::OnFocusLost()
{
    const RCPtr<LControl> self(this);
    if (m_hasFocus != 0)
    {
        m_hasFocus = 0;
        UpdateConditions();
        const RCPtr<LRootWindow> rootWindow = FindRootWindow();
        if (!rootWindow.IsNull())
            rootWindow->OnControlUnfocused(self);
        return VXR_NOTHING_DONE;
    }
    if (m_containsFocus == 0)
    {
        VX_ASSERT_FALSE();
        return VXR_NOTHING_DONE;
    }
    m_containsFocus = 0;
    const RCPtr<LControl> child = FindFocusedChild();
    if (child.IsNull())
        VX_ASSERT_FALSE();
    else if (Failed(child->OnFocusLost()))
        VX_ASSERT_FALSE();
    UpdateConditions();
    return VXR_NOTHING_DONE;
}

RCPtr<LControl> LControl::FindFocusedChild() const
{
    // Searches from last to first and returns the first child whose HasFocus is true, or null when
    // none is.
    for (std::uint32_t i = m_children.GetCount(); i-- > 0;)
    {
        const RCPtr<LControl>& child = m_children.GetAt(i, ChildControlList::kInsertionOrder);
        if (child->HasFocus())
            return child;
    }
    return nullptr;
}

// Searches the tab order in a circle, starting after the from control. The control from itself is
// only returned when it is the only child. For example, with count 4 and start 1, step 1 goes to
// index 2 forward and to (1+3)%4 = 0 backward.
RCPtr<LControl> LControl::GetNextTabChild(const RCPtr<LControl>& from, bool backward)
{
    const std::int32_t start = m_children.IndexOf(from, ChildControlList::kTabOrder);
    if (start < 0)
    {
        VX_ASSERT_FALSE();
        return nullptr;
    }
    const std::uint32_t count = m_children.GetCount();
    // With a single child the loop below would not run, so that child is checked directly.
    if (count == 1)
        return from->CanReceiveInput() ? from : RCPtr<LControl>();
    for (std::uint32_t step = 1; step < count; ++step)
    {
        const std::uint32_t index = (static_cast<std::uint32_t>(start) + (backward ? count - step : step)) % count;
        const RCPtr<LControl>& child = m_children.GetAt(index, ChildControlList::kTabOrder);
        // Only input readiness is checked here; whether the child can take the focus is left to
        // the callers.
        if (child->CanReceiveInput())
            return child;
    }
    return nullptr;
}

RCPtr<LControl> LControl::GetFirstFocusableTabChild()
{
    const std::uint32_t count = m_children.GetCount();
    if (count == 0)
        return nullptr;
    // The first child is tested for focus separately, because GetNextTabChild only skips children
    // that cannot receive input.
    const RCPtr<LControl> first = m_children.GetAt(0, ChildControlList::kTabOrder);
    if (first->CanTakeFocus())
        return first;
    // At most one round: a first child that cannot receive input is never
    // met again, so the walk would otherwise go round for ever.
    RCPtr<LControl> next = GetNextTabChild(first, false);
    // The step count bounds the walk to one round, even if the returned children never come back
    // to the first one.
    for (std::uint32_t steps = 1; steps < count && !next.IsNull() && next != first; ++steps)
    {
        if (next->CanTakeFocus())
            return next;
        next = GetNextTabChild(next, false);
    }
    return nullptr;
}

RCPtr<LControl> LControl::GetLastFocusableTabChild()
{
    const std::uint32_t count = m_children.GetCount();
    if (count == 0)
        return nullptr;
    const RCPtr<LControl> last = m_children.GetAt(count - 1, ChildControlList::kTabOrder);
    if (last->CanTakeFocus())
        return last;
    // Same walk as the first-child search, but backward from the last child in tab order.
    RCPtr<LControl> previous = GetNextTabChild(last, true);
    for (std::uint32_t steps = 1; steps < count && !previous.IsNull() && previous != last; ++steps)
    {
        if (previous->CanTakeFocus())
            return previous;
        previous = GetNextTabChild(previous, true);
    }
    return nullptr;
}

// ---- Looks ------------------------------------------------------------------------------

RCPtr<LLook> LControl::FindCurrentLook() const
{
    return RCPtr<LLook>(FindCurrentLookPointer());
}

// Returns the first non-null look with a positive weight, checking only indices that have both a
// look and a weight. If none qualifies, it takes the first non-null look. For example, looks
// [null, A, B] with weights [1, 0, 0.5] give B, and with weights [1, 0] give A through the
// fallback.
LLook* LControl::FindCurrentLookPointer() const
{
    const std::uint32_t count = m_looks.GetCount();
    if (count == 0)
        return nullptr;
    // Read through one pointer each: indexing asks the array for its storage
    // every time, and layout asks for the current look at every step.
    const RCPtr<LLook>* const looks = &m_looks[0];
    const std::uint32_t weighted = std::min(count, m_lookWeights.GetCount());
    const float* const weights = weighted != 0 ? &m_lookWeights[0] : nullptr;
    for (std::uint32_t i = 0; i < weighted; ++i)
    {
        if (!looks[i].IsNull() && weights[i] > 0.0f)
            return looks[i].Get();
    }
    for (std::uint32_t i = 0; i < count; ++i)
    {
        if (!looks[i].IsNull())
            return looks[i].Get();
    }
    return nullptr;
}

// An index out of range, such as -1, returns the current look instead of failing. Only an empty
// look array is an error.
RCPtr<LLook> LControl::GetLook(std::int32_t index) const
{
    const std::uint32_t count = m_looks.GetCount();
    if (count == 0)
    {
        VX_ASSERT_FALSE();
        return nullptr;
    }
    if (index < 0 || static_cast<std::uint32_t>(index) >= count)
        return FindCurrentLook();
    return m_looks[static_cast<std::uint32_t>(index)];
}

float LControl::GetLookWeight(std::int32_t index) const
{
    // Reading a weight that does not exist asserts and gives 0.
    if (index < 0 || static_cast<std::uint32_t>(index) >= m_lookWeights.GetCount())
    {
        VX_ASSERT_FALSE();
        return 0.0f;
    }
    return m_lookWeights[static_cast<std::uint32_t>(index)];
}

// A weight outside 0 to 1, or NaN, is not stored, but the exclusive clearing still runs. The call
// returns VXR_OK even then.
VxRESULT LControl::SetLookWeight(std::int32_t index, bool exclusive, float weight)
{
    const std::uint32_t count = std::min(m_looks.GetCount(), m_lookWeights.GetCount());
    if (index < 0 || static_cast<std::uint32_t>(index) >= count)
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    bool changed = false;
    float& own = m_lookWeights[static_cast<std::uint32_t>(index)];
    if (weight >= 0.0f && weight <= 1.0f)
    {
        changed = own != weight;
        own = weight;
    }
    else
    {
        VX_ASSERT_FALSE();
    }
    // Exclusive sets every other weight to zero, so only this look stays weighted.
    if (exclusive)
    {
        for (std::uint32_t i = count; i-- > 0;)
        {
            if (i != static_cast<std::uint32_t>(index) && m_lookWeights[i] != 0.0f)
            {
                m_lookWeights[i] = 0.0f;
                changed = true;
            }
        }
    }
    if (changed)
        Invalidate();
    // Leaving no look with a positive weight is reported. FindCurrentLookPointer would then fall
    // back to the first non-null look.
    bool anyShown = false;
    for (std::uint32_t i = 0; i < count; ++i)
        anyShown = anyShown || m_lookWeights[i] > 0.0f;
    if (!anyShown)
        VX_ASSERT_FALSE();
    return VXR_OK;
}

bool LControl::HasLook(std::int32_t index) const
{
    return index >= 0 && static_cast<std::uint32_t>(index) < m_looks.GetCount() &&
           !m_looks[static_cast<std::uint32_t>(index)].IsNull();
}

// Same test as the first pass of FindCurrentLookPointer, so -1 means only its fallback would pick
// a look.
std::int32_t LControl::GetFirstVisibleLookIndex() const
{
    const std::uint32_t count = std::min(m_looks.GetCount(), m_lookWeights.GetCount());
    for (std::uint32_t i = 0; i < count; ++i)
    {
        if (!m_looks[i].IsNull() && m_lookWeights[i] > 0.0f)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

// Only looks that are both present and weighted are tested. The first one whose pixel at the point
// is at least 0x1000000 makes the point not transparent.
bool LControl::IsTransparentAt(const PointT<std::int32_t>& point)
{
    const std::uint32_t count = std::min(m_looks.GetCount(), m_lookWeights.GetCount());
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const float weight = m_lookWeights[i];
        if (m_looks[i].IsNull() || !(weight > 0.0f))
            continue;
        if (GetLookPixel(point, static_cast<std::int32_t>(i), weight) >= 0x1000000u)
            return false;
    }
    return true;
}

// The weight is not used. An empty look array returns kNothing before GetLook, which would
// otherwise assert.
std::uint32_t LControl::GetLookPixel(const PointT<std::int32_t>& point, std::int32_t index, float /*weight*/)
{
    const RCPtr<LLook> look = m_looks.GetCount() == 0 ? RCPtr<LLook>() : GetLook(index);
    if (look.IsNull())
        return LVisualPart::kNothing;
    return look->GetPixel(point);
}

bool LControl::IsTextClipped()
{
    const RCPtr<LLook> look = FindCurrentLook();
    if (look.IsNull() || look->GetDescriptor().IsNull())
    {
        VX_ASSERT_FALSE();
        return false;
    }
    const LLookDescriptor::TextArea& area = look->GetDescriptor()->GetTextArea();
    const double width = m_bounds.width;
    // The text area's edges are each a fraction of the width plus an offset. For example, width
    // 200 with a left edge of 0·200+10 and a right edge of 1·200−10 gives an area width of 180.
    const double areaWidth = (width * area.rightRel + area.rightAbs) - (width * area.leftRel + area.leftAbs);
    const RCPtr<LFontText>& text = look->GetText();
    if (text.IsNull())
        return !m_text.IsEmpty() || areaWidth < 0.0;
    if (text->GetLineCount() == 0)
        return false;
    // Only the first line's width is compared with the area.
    return areaWidth < static_cast<double>(text->GetLineRect(0).width);
}

VxRESULT LControl::SetLookClientBitmap(const RCPtr<LBitmap>& bitmap, std::int32_t resizeType, std::int32_t index,
                                       bool replacesClientPart)
{
    if (!HasLook(index))
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const VxRESULT result =
        m_looks[static_cast<std::uint32_t>(index)]->SetClientBitmap(bitmap, resizeType, replacesClientPart);
    // Repainting is only needed when something changed and the changed look is the one on screen.
    if (result != VXR_NOTHING_DONE && index == GetFirstVisibleLookIndex())
        Invalidate();
    return result;
}

// Walks from last to first and stops at the first failure, returning it. Otherwise it returns the
// result from the last look handled, which has the lowest index.
VxRESULT LControl::SetAllLookClientBitmaps(const RCPtr<LBitmap>& bitmap, std::int32_t resizeType,
                                           bool replacesClientPart)
{
    const std::int32_t shown = GetFirstVisibleLookIndex();
    bool shownChanged = false;
    VxRESULT result = VXR_NOTHING_DONE;
    for (std::uint32_t i = m_looks.GetCount(); i-- > 0;)
    {
        if (m_looks[i].IsNull())
            continue;
        result = m_looks[i]->SetClientBitmap(bitmap, resizeType, replacesClientPart);
        if (Failed(result))
            break;
        // The repaint waits until the loop ends, and happens only if the shown look was reached
        // and changed.
        if (result != VXR_NOTHING_DONE && static_cast<std::int32_t>(i) == shown)
            shownChanged = true;
    }
    if (shownChanged)
        Invalidate();
    return result;
}

VxRESULT LControl::SetLookTextForegroundPart(const RCPtr<LVisualPart>& part, std::int32_t index)
{
    if (part.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    if (!HasLook(index))
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const VxRESULT result = m_looks[static_cast<std::uint32_t>(index)]->SetTextForegroundPart(part);
    // The text shows in the new colour at once.
    if (Succeeded(result) && index == GetFirstVisibleLookIndex())
        Invalidate();
    return result;
}

VxRESULT LControl::SetLookRegion(std::int32_t index, const RgnLight& region)
{
    if (!HasLook(index))
        return VXR_E_INVALIDARG;
    // The look's region is replaced in place, and the control is repainted even if the new region
    // equals the old one.
    RgnLight& lookRegion = m_looks[static_cast<std::uint32_t>(index)]->GetRegion();
    lookRegion.Clear();
    lookRegion.Append(region);
    Invalidate();
    return VXR_OK;
}

VxRESULT LControl::SetLookRegionExcluding(std::int32_t index, std::int32_t otherIndex)
{
    if (!HasLook(index) || !HasLook(otherIndex))
        return VXR_E_INVALIDARG;
    RgnLight region;
    // Starts from the full control rectangle, with the sizes rounded, and removes the other look's
    // region. The result covers what the other look does not.
    region.AddRect(RgnLight::Rect{0, 0, RoundHalfAwayFromZero(m_bounds.width), RoundHalfAwayFromZero(m_bounds.height)});
    region.Subtract(m_looks[static_cast<std::uint32_t>(otherIndex)]->GetRegion(), nullptr);
    return SetLookRegion(index, region);
}

VxRESULT LControl::ClearLookRegions()
{
    bool cleared = false;
    for (std::uint32_t i = 0; i < m_looks.GetCount(); ++i)
    {
        // Looks with empty regions are skipped, so the repaint only happens when something was
        // actually cleared.
        if (m_looks[i].IsNull() || m_looks[i]->GetRegion().IsEmpty())
            continue;
        m_looks[i]->GetRegion().Clear();
        cleared = true;
    }
    if (cleared)
        Invalidate();
    return VXR_OK;
}

VxRESULT LControl::SetLook(std::int32_t index)
{
    // Makes this look the only weighted one, at full weight.
    return SetLookWeight(index, true, 1.0f);
}

LControl::Text LControl::GetCreateParam(const char* name)
{
    // A missing table or a missing key both assert and give an empty text.
    const RCPtr<LStringTable> table = GetCreateParams();
    Text value;
    if (table.IsNull())
        VX_ASSERT_FALSE();
    else if (!table->Lookup(Text(name), value))
    {
        VX_ASSERT_FALSE();
        value.Empty();
    }
    return value;
}

std::int32_t LControl::AddLook(const RCPtr<LLook>& look)
{
    // Laid out for the size the control has now; later sizes reach it from
    // the bounds.
    if (!look.IsNull())
        look->SetSize(
            PointT<std::int32_t>{RoundHalfAwayFromZero(m_bounds.width), RoundHalfAwayFromZero(m_bounds.height)});
    // The look is sized even if adding it fails afterwards. The result of Add doubles as the new
    // index when it succeeds.
    const VxRESULT index = m_looks.Add(look);
    if (Failed(index))
        return index;
    // The two arrays stay the same length: if the weight cannot be added, the look is removed
    // again. A new look starts at weight 0, so it is not shown until it gets a weight.
    if (Failed(m_lookWeights.Add(0.0f)))
    {
        RCPtr<LLook> removed;
        m_looks.RemoveLast(removed);
        return VXR_E_OUTOFMEMORY;
    }
    return index;
}

// ---- Text and font -------------------------------------------------------------------

VxRESULT LControl::SetTextAndLayout(const Text& text, bool relayout)
{
    if (m_text == text)
        return 0;
    // A top control attached to a root window also sets the text as the title of the OS window.
    if (m_parent.IsNull() && !m_rootWindow.IsNull())
    {
        if (IWindowOSServices* const window = m_rootWindow->GetOSWindow())
            window->SetTitle(text);
    }
    m_text = text;
    const std::uint32_t lookCount = m_looks.GetCount();
    RCPtr<LLook>* const looks = lookCount != 0 ? &m_looks[0] : nullptr;
    for (std::uint32_t i = lookCount; i-- > 0;)
    {
        if (!looks[i].IsNull())
            looks[i]->SetText(text);
    }
    if (relayout && !m_layout.IsNull())
    {
        const LLayoutDescriptor& layout = *m_layout;
        // Layout is recalculated only on an axis whose minimum size refers to the control itself
        // and whose text is not clipped on overflow.
        const bool fitsWidth =
            layout.XMinSizeReference == LimitReference::Self && layout.TextOverflowXType != TextOverflowType::Clip;
        const bool fitsHeight =
            layout.YMinSizeReference == LimitReference::Self && layout.TextOverflowYType != TextOverflowType::Clip;
        if (fitsWidth || fitsHeight)
            RecalcLayout();
    }
    Invalidate();
    return 1;
}

VxRESULT LControl::SetText(const Text& text)
{
    return SetTextAndLayout(text, true) != 0 ? VXR_OK : VXR_NOTHING_DONE;
}

RCPtr<LFont> LControl::GetBaseFont() const
{
    // An inheriting control takes its parent's font when the parent has one. Otherwise it uses the
    // host's default font, and null when there is no host or the host fails.
    if (m_inheritFont != 0 && !m_parent.IsNull() && !m_parent->m_font.IsNull())
        return m_parent->m_font;
    IControlHost* const host = GetControlHost();
    if (host == nullptr)
        return nullptr;
    Text name;
    float size = 0.0f;
    int style = 0;
    if (Failed(host->GetDefaultFont(name, size, style)))
        return nullptr;
    return LFont::GetFont(name, style, size);
}

VxRESULT LControl::SetFontObject(const RCPtr<LFont>& font)
{
    if (font.IsNull())
        return VXR_E_INVALIDARG;
    // Every look gets the font even when it equals the current one, because the pushing happens
    // before the equality check.
    for (std::uint32_t i = m_looks.GetCount(); i-- > 0;)
    {
        if (!m_looks[i].IsNull())
            m_looks[i]->SetFont(font);
    }
    // Fonts count as equal by name, size and style, not by object. An equal font returns
    // VXR_NOTHING_DONE and leaves the inheritance flags alone.
    if (!m_font.IsNull() && m_font->GetName() == font->GetName() && m_font->GetSize() == font->GetSize() &&
        m_font->GetStyle() == font->GetStyle())
        return VXR_NOTHING_DONE;
    const RCPtr<LControl> self(this);
    m_font = font;
    // The inheritance flags are cleared here. SetFont sets them again after a successful call.
    m_fontNameInherited = m_fontSizeRelative = m_fontStyleInherited = 0;
    OnFontChanged();
    // Children may inherit from this font, so each one rebuilds its own from the new base.
    for (std::uint32_t i = 0; i < m_children.GetCount(); ++i)
        m_children.GetAt(i, ChildControlList::kInsertionOrder)->UpdateFont();
    if (!m_layout.IsNull())
        RecalcLayout();
    Invalidate();
    return VXR_OK;
}

// An empty name and style -1 mean those parts come from the base font. A size of zero or less, or
// NaN, makes the size relative to the base, and so does the relative flag stored by the previous
// successful call.
VxRESULT LControl::SetFont(const Text& name, std::int32_t style, bool relative, float size)
{
    const RCPtr<LFont> base = GetBaseFont();
    const Text baseName = base.IsNull() ? Text() : base->GetName();
    const float baseSize = base.IsNull() ? 0.0f : base->GetSize();
    const std::int32_t baseStyle = base.IsNull() ? 0 : base->GetStyle();

    const bool nameInherited = name.IsEmpty();
    const Text fontName = nameInherited ? baseName : name;
    bool sizeRelative = false;
    float factor = 1.0f;
    float fontSize = size;
    if (!(size > 0.0f) || m_fontRelativeFlag != 0)
    {
        sizeRelative = true;
        // The size counts as a factor only when relative is true and the size is positive. For
        // example, base 12 with relative true and size 1.5 gives 18, while relative false with
        // size 0 gives 12.
        factor = relative && size > 0.0f ? size : 1.0f;
        fontSize = factor * baseSize;
    }
    const bool styleInherited = style == -1;
    const std::int32_t fontStyle = styleInherited ? baseStyle : style;

    RCPtr<LFont> font;
    // Reuses the base font object itself when nothing differs from it.
    if (!base.IsNull() && fontName == baseName && fontStyle == baseStyle && fontSize == baseSize)
        font = base;
    else
        font = LFont::GetFont(fontName, fontStyle, fontSize);
    if (font.IsNull())
        return VXR_E_FAIL;
    const VxRESULT result = SetFontObject(font);
    if (Succeeded(result))
    {
        m_fontNameInherited = nameInherited ? 1 : 0;
        m_fontSizeRelative = sizeRelative ? 1 : 0;
        m_fontStyleInherited = styleInherited ? 1 : 0;
        m_fontRelativeFlag = relative ? 1 : 0;
        m_fontSizeFactor = factor;
    }
    return result;
}

VxRESULT LControl::UpdateFont()
{
    // Only an inheriting control with at least one inherited part follows its base font.
    if (m_inheritFont == 0 || (m_fontNameInherited == 0 && m_fontSizeRelative == 0 && m_fontStyleInherited == 0))
        return VXR_NOTHING_DONE;
    // Rebuilds the arguments of the original SetFont call: inherited parts go back to an empty
    // name, style -1, or the stored factor or 0 for the size. SetFont then reads the new base
    // font.
    const Text name = m_fontNameInherited != 0 || m_font.IsNull() ? Text() : m_font->GetName();
    const std::int32_t style = m_fontStyleInherited != 0 || m_font.IsNull() ? -1 : m_font->GetStyle();
    float size = 0.0f;
    if (m_fontSizeRelative != 0)
        size = m_fontRelativeFlag != 0 ? m_fontSizeFactor : 0.0f;
    else if (!m_font.IsNull())
        size = m_font->GetSize();
    return SetFont(name, style, m_fontRelativeFlag != 0, size);
}

// ---- Value --------------------------------------------------------------------------------

double LControl::SetValue(double normalized)
{
    // Out-of-range input is clamped. NaN lands on 0, because NaN > 1 is false. For example, 1.7
    // becomes 1 and -0.2 becomes 0.
    if (!(normalized >= 0.0 && normalized <= 1.0))
    {
        VX_ASSERT_FALSE();
        normalized = normalized > 1.0 ? 1.0 : 0.0;
    }
    if (normalized != m_value)
    {
        const RCPtr<LControl> self(this);
        m_value = normalized;
        OnValueChanged();
        // The value notification is only built when someone receives it. It carries both the
        // normalized and the scaled value.
        if (HasReceiversFor(Nid::kValueChange))
            Send(Nid::kValueChange, RCPtr<LValueParam>(new LValueParam(m_value, NormalizedToValue(m_value))));
    }
    return m_value;
}

double LControl::SetScaledValue(double value)
{
    // The scaled value is clamped into the range first, and the value read back is what was
    // actually stored.
    SetValue(ValueToNormalized(value));
    return GetScaledValue();
}

VxRESULT LControl::SetValueRange(std::int32_t scale, double minimum, double maximum)
{
    // Ends that are not numbers would turn every value into one.
    const bool finite = std::isfinite(minimum) && std::isfinite(maximum);
    // Scale 0 is linear and accepts any finite ends, even reversed or equal ones. Scale 1 is
    // logarithmic and needs both ends positive for the logarithms to exist.
    if (finite && (scale == 0 || (scale == 1 && minimum > 0.0 && maximum > 0.0)))
    {
        m_valueScale = scale;
        m_rangeMin = minimum;
        m_rangeMax = maximum;
        return VXR_OK;
    }
    VX_ASSERT_FALSE();
    return VXR_E_INVALIDARG;
}

double LControl::NormalizedToValue(double normalized) const
{
    // Logarithmic: with ends 10 and 1000, a normalized 0.5 gives 10·(100^0.5) = 100.
    if (m_valueScale == 1)
        return m_rangeMin * std::pow(m_rangeMax / m_rangeMin, normalized);
    if (m_valueScale != 0)
        VX_ASSERT_FALSE();
    // Linear: with ends 0 and 200, a normalized 0.25 gives 200·0.25 + 0 = 50. An unknown scale
    // asserts and is treated as linear.
    return std::fma(m_rangeMax - m_rangeMin, normalized, m_rangeMin);
}

double LControl::ValueToNormalized(double value) const
{
    // The clamp uses the lower and higher end whichever order they were given in.
    const double low = std::min(m_rangeMin, m_rangeMax);
    const double high = std::max(m_rangeMin, m_rangeMax);
    // Written so that a value that is no number lands on the low end.
    if (!(value >= low))
        value = low;
    else if (value > high)
        value = high;
    // Equal ends would divide by zero, so every value maps to 0.
    if (m_rangeMin == m_rangeMax)
        return 0.0;
    if (m_valueScale == 1)
        return std::log(value / m_rangeMin) / std::log(m_rangeMax / m_rangeMin);
    if (m_valueScale != 0)
        VX_ASSERT_FALSE();
    return (value - m_rangeMin) / (m_rangeMax - m_rangeMin);
}

VxRESULT LControl::BindValue(const RCPtr<LNotificationDistributor>& distributor, const char* id)
{
    if (distributor.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    // Binding needs an existing handler table; unlike BindMenuHotKeys, this method does not create
    // one.
    if (m_handler.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const VxRESULT result = m_handler->Register(&LControl::OnBoundValue, distributor, id, 0);
    if (Failed(result))
        VX_ASSERT_FALSE();
    return result;
}

VxRESULT LControl::UnbindValue(const RCPtr<LNotificationDistributor>& distributor, const char* id)
{
    if (distributor.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    if (m_handler.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const VxRESULT result = m_handler->Unregister(distributor, id);
    if (Failed(result))
        VX_ASSERT_FALSE();
    return result;
}

NotificationHandlerResultCode LControl::OnBoundValue(const RCPtr<LNotificationDistributor>& /*from*/,
                                                     const ConstRCPtr<LNotification>& notification)
{
    // The notification's parameter must be a value parameter. Only its normalized part is applied,
    // so the sender's own range does not matter. Both outcomes return 1.
    const RCPtr<LValueParam> value(notification.IsNull() ? RCPtr<LRefCountedObject>() : notification->GetParam());
    if (value.IsNull())
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    SetValue(value->normalized);
    return 1;
}

// ---- Cursor and menus ------------------------------------------------------------------

void LControl::SetCursor(juce::MouseCursor* cursor)
{
    // Cursors are compared by pointer. Only while hovered is the root window's cursor changed at
    // once.
    if (cursor == m_cursor)
        return;
    juce::MouseCursor* const before = m_cursor;
    m_cursor = cursor;
    if (m_hover == 0)
        return;
    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    if (rootWindow.IsNull())
        return;
    // The root window's old cursor is saved only when this control had no cursor before. Swapping
    // one own cursor for another keeps the cursor that the restore in UpdateConditions puts back.
    if (before != nullptr)
        rootWindow->SetCursor(cursor);
    else
        m_previousCursor = rootWindow->SetCursor(cursor);
}

const RCPtr<LMenuItemUpdater>& LControl::GetMenuItemUpdater()
{
    // Created on first use with a reference to this control, and the contained reference count is
    // adjusted once, at creation.
    if (m_menuItemUpdater.IsNull())
    {
        m_menuItemUpdater = new LMenuItemUpdater(RCPtr<LControl>(this));
        AdjustContainedRefCount(1);
    }
    return m_menuItemUpdater;
}

// ---- Context menus -------------------------------------------------------------------

namespace
{
// The hot-key table that knows the id: the root window's first, then the
// application's; null when neither does.
RCPtr<LGlobalHotKeyManager> FindHotKeyTable(const LControl& control, const LControl::Text& id)
{
    // The root window's table wins over the application's when both know the id.
    const RCPtr<LRootWindow> rootWindow = control.FindRootWindow();
    if (!rootWindow.IsNull() && !rootWindow->GetHotKeys().IsNull() && rootWindow->GetHotKeys()->HasHotKey(id))
        return rootWindow->GetHotKeys();
    IControlHost* const host = GetControlHost();
    if (host != nullptr && !host->GetHotKeys().IsNull() && host->GetHotKeys()->HasHotKey(id))
        return host->GetHotKeys();
    return nullptr;
}
} // namespace

// Walks submenus recursively. Items without a notification name are skipped, and a null item
// asserts and is skipped.
void LControl::BindMenuHotKeys(const RCPtr<LMenuDescriptor>& menu, bool bind)
{
    if (menu.IsNull())
        return;
    for (std::uint32_t i = 0; i < menu->GetItemCount(); ++i)
    {
        const RCPtr<LMenuItemDescriptor>& item = menu->GetItem(i);
        if (item.IsNull())
        {
            VX_ASSERT_FALSE();
            continue;
        }
        if (item->IsSubMenu())
        {
            BindMenuHotKeys(RCPtr<LMenuDescriptor>(item), bind);
            continue;
        }
        const Text& id = item->GetNotificationName();
        if (id.IsEmpty())
            continue;
        // Unbinding unregisters each id whether or not it was bound, and only when a handler table
        // exists.
        if (!bind)
        {
            if (!m_handler.IsNull())
                m_handler->Unregister(nullptr, id.GetCString());
            continue;
        }
        // Binding skips ids that no hot-key table knows and creates the handler table on first
        // need.
        if (FindHotKeyTable(*this, id).IsNull())
            continue;
        if (m_handler.IsNull())
            m_handler = MakeHandlerTable(this);
        if (Failed(m_handler->RegisterLocal(&LControl::OnMenuHotKeyItem, id.GetCString())))
            VX_ASSERT_FALSE();
    }
}

VxRESULT LControl::SetContextMenu(const RCPtr<LMenuDescriptor>& menu)
{
    // The old menu's hot keys are released before anything else, so even a rejected null menu
    // leaves nothing bound and no menu set.
    BindMenuHotKeys(m_contextMenu, false);
    if (menu.IsNull())
    {
        VX_ASSERT_FALSE();
        m_contextMenu = nullptr;
        return VXR_E_INVALIDARG;
    }
    m_contextMenu = menu;
    BindMenuHotKeys(m_contextMenu, true);
    return VXR_OK;
}

NotificationHandlerResultCode LControl::OnMenuHotKeyItem(const RCPtr<LNotificationDistributor>& /*from*/,
                                                         const ConstRCPtr<LNotification>& notification)
{
    if (notification.IsNull())
        return 0;
    const Text id(notification->GetId());
    // The table is looked up again when the item fires. The hot key then goes out as a fresh
    // notification with the same id and no parameter, sent to that table's target.
    const RCPtr<LGlobalHotKeyManager> table = FindHotKeyTable(*this, id);
    if (table.IsNull() || table->GetTarget().IsNull())
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    RCPtr<LNotification> fired;
    LNotification::Create(fired, id.GetCString(), nullptr);
    if (!fired.IsNull())
        table->GetTarget()->Receive(nullptr, fired);
    return 1;
}

// Collects menus from create parameters whose keys start with the prefix and have a dot after it.
// The result is always VXR_NOTHING_DONE, whether or not menus were added.
VxRESULT LControl::GetContextMenuDescriptors(RCPtrArray<LMenuDescriptor>& out)
{
    static const Text kPrefix("CONTEXT_MENU");
    const RCPtr<LStringTable> parameters = CollectCreateParams(*this);
    if (parameters.IsNull())
        return VXR_NOTHING_DONE;
    // The table is ordered by key, so each group's keys arrive together and
    // the groups in ascending order.
    LMenuDescriptor::ParamList single;
    std::vector<std::pair<Text, LMenuDescriptor::ParamList>> groups;
    for (const auto& [key, value] : parameters->GetEntries())
    {
        // A key must be longer than the prefix and start with it, so the bare prefix is skipped.
        if (key.GetLength() <= kPrefix.GetLength() || key.Mid(0, kPrefix.GetLength()) != kPrefix)
            continue;
        // The dot is searched for from the end of the prefix. For example, "CONTEXT_MENU2.Item"
        // gives group "CONTEXT_MENU2" and entry "Item", while "CONTEXT_MENU.Item" has a dot right
        // at the end of the prefix and joins the single menu.
        const std::int32_t dot = key.Find('.', kPrefix.GetLength());
        if (dot < 0)
            continue;
        const Text group = key.Mid(0, dot);
        const Text entry = key.Mid(dot + 1);
        if (group == kPrefix)
        {
            single.emplace_back(entry, value);
            continue;
        }
        // A new group starts whenever the key's group differs from the last one seen, which relies
        // on the table's key order.
        if (groups.empty() || groups.back().first != group)
            groups.emplace_back(group, LMenuDescriptor::ParamList());
        groups.back().second.emplace_back(entry, value);
    }
    // A single menu, when present, is the only one produced; the numbered groups are ignored.
    if (!single.empty())
    {
        const RCPtr<LMenuDescriptor> menu = LMenuDescriptor::CreateFromParams(single);
        if (!menu.IsNull())
            out.Add(menu);
        return VXR_NOTHING_DONE;
    }
    for (const auto& group : groups)
    {
        const RCPtr<LMenuDescriptor> menu = LMenuDescriptor::CreateFromParams(group.second);
        if (!menu.IsNull())
            out.Add(menu);
    }
    return VXR_NOTHING_DONE;
}
} // namespace Vx
