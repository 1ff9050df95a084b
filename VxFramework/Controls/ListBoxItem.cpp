/*
 * Turns a list row's selection value, emphasis, separator flag, enabled state and pointer
 * conditions into one of the looks listed in its header, and turns finger drags over the row into
 * scrolls of its parent list box. The list box writes state through SetEmphasized, SetSeparator
 * and the value setter (which reaches OnValueChanged). Each of these ends in UpdateLook, which
 * picks an index with GetLookIndex and shows it when the skin has it. OnActivate records the press
 * when the left button goes down, and OnDragMove measures the finger's travel from that point.
 * BeginCapture can hand a press to the parent instead.
 */
#include "VxFramework/Controls/ListBoxItem.h"

#include "VxFramework/Controls/Listbox.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/Computation/MathUtils.h"

#include <algorithm>

namespace Vx
{
namespace
{
// Looks by state (normal, hover, pressed) and by selected and emphasized.
constexpr std::int32_t kLookTable[3][4] = {
    {0, 3, 7, 10},
    {1, 4, 8, 11},
    {2, 5, 9, 12},
};
} // namespace

LListBoxItem::LListBoxItem(const RCPtr<LControl>& parent, const Text& name) : LControl(parent, name) {}

LListBoxItem::~LListBoxItem() = default;

std::int32_t LListBoxItem::GetLookIndex()
{
    // The same 0.5 threshold as the list box's IsSelectedValue, so a row looks selected exactly
    // when its item counts as selected.
    const bool selected = m_value >= 0.5;
    // A separator is checked first, so it ignores enabled, hover and press state.
    if (mSeparator)
        return kSeparatorLook;
    if (!IsEnabled(true))
        return selected ? kSeparatorLook : kDisabledLook;
    // A row counts as hovered either by its own hover flag or by hover-or-highlight conditions, so
    // a highlight set from outside shows as hover.
    const bool hover = m_hover != 0 || (ComputeConditions() & kHoverOrHighlight) != 0;
    const bool captured = m_capture != 0;
    const bool leftDrag = m_leftDragging != 0;
    // Pressed (2) needs a left-drag capture with the pointer over the row; a left-drag capture off
    // the row shows hover (1); another capture shows normal. For example, a selected, not
    // emphasized row under the pointer with no capture gives state 1, column 2 and look 8.
    int state = 0;
    if (captured)
        state = leftDrag ? (hover ? 2 : 1) : 0;
    else
        state = hover ? 1 : 0;
    return kLookTable[state][(selected ? 2 : 0) + (mEmphasized ? 1 : 0)];
}

void LListBoxItem::UpdateLook()
{
    const std::int32_t index = GetLookIndex();
    // A skin may give a row fewer looks: the others keep what they show.
    if (HasLook(index) && GetFirstVisibleLookIndex() != index)
        SetLook(index);
    Invalidate();
}

void LListBoxItem::SetForwardCapture(bool forward)
{
    // Without a parent the flag is still stored; BeginCapture asserts when it later tries to
    // forward.
    if (m_parent.IsNull())
        VX_ASSERT_FALSE();
    mForwardCapture = forward;
}

void LListBoxItem::SetSeparator(bool separator)
{
    // The list box writes this on every row refresh, so an unchanged value skips the look update
    // and the invalidation.
    if (mSeparator == separator)
        return;
    mSeparator = separator;
    // The text is cleared only on the way in; when the flag goes off, UpdateItemControl has
    // already written the item's text just before.
    if (separator)
        SetText(Text());
    UpdateLook();
}

void LListBoxItem::SetEmphasized(bool emphasized)
{
    if (mEmphasized == emphasized)
        return;
    mEmphasized = emphasized;
    UpdateLook();
}

VxRESULT LListBoxItem::SetVerticalOffset(std::int32_t pixels)
{
    LLayoutDescriptor::PositionSpec position;
    LLayoutDescriptor::SizeSpec size;
    // The current Y placement is read first so that only the absolute term changes; a failing read
    // is returned and nothing is written.
    const VxRESULT read = GetAxisPlacement(1, position, size);
    if (read < 0)
        return read;
    position.abs = static_cast<double>(pixels);
    return SetAxisPlacement(1, position, size);
}

VxRESULT LListBoxItem::OnCreated()
{
    SetNotFocusable(true);
    return VXR_OK;
}

VxRESULT LListBoxItem::OnValueChanged()
{
    UpdateLook();
    return VXR_OK;
}

VxRESULT LListBoxItem::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    // Only the transition into left-pressed counts, so activations while the button is held keep
    // the first press point.
    if (!conditions.IsNull() && (conditions->previous & kLeftPressed) == 0 && (conditions->current & kLeftPressed) != 0)
    {
        // A drag that may follow scrolls from here.  The row's own frame
        // stays put on the screen while its list scrolls; its bounds in the
        // list's content do not.
        mPressY = m_pressPoint.y - m_bounds.y;
        // Zeroing the scrolled amounts makes the first drag step measure from the press itself.
        mDragScrolled = 0.0;
        // X is kept in the list's view: the press minus the list's horizontal scroll, the same
        // measure OnDragMove subtracts.
        mPressX = m_pressPoint.x - (m_parent.IsNull() ? 0.0 : m_parent->GetScrollOffset().x);
        mDragScrolledX = 0.0;
    }
    UpdateLook();
    return VXR_OK;
}

LControl::Text LListBoxItem::GetToolTipText(std::int32_t argument)
{
    // A row with looks whose text is cut off shows its own full text.
    if (GetLookCount() > 0 && IsTextClipped())
        return GetText();
    return LControl::GetToolTipText(argument);
}

VxRESULT LListBoxItem::BeginCapture(std::int32_t button, const PointT<int>& point)
{
    if (mForwardCapture)
    {
        if (!m_parent.IsNull())
        {
            // The point is moved by the row's offset in the list; e.g. a press at (5, 3) on a row
            // at (0, 40) reaches the list as (5, 43).
            const PointT<int> moved{RoundHalfAwayFromZero(point.x + m_bounds.x),
                                    RoundHalfAwayFromZero(point.y + m_bounds.y)};
            return m_parent->BeginCapture(button, moved);
        }
        VX_ASSERT_FALSE();
    }
    return LControl::BeginCapture(button, point);
}

VxRESULT LListBoxItem::OnDragMove(const RCPtr<LPointWithModifiersParam>& param)
{
    LListBox* const list = dynamic_cast<LListBox*>(m_parent.Get());
    // Rows outside a list box, a null parameter and drag modes below 6 use the base drag; the list
    // sets mode 7 when a press starts outside drop-down mode.
    if (list == nullptr || param.IsNull() || m_dragMode < 6)
        return LControl::OnDragMove(param);
    // Holds a counted reference to the list while its scroll offset changes.
    const RCPtr<LControl> keep(list);
    if ((GetDragAxes() & 0x1u) != 0)
    {
        const double travelled = m_bounds.x + param->point.x - list->GetScrollOffset().x - mPressX;
        // Delta is the old travel minus the new one: a finger moving right by 10 lowers the offset
        // by 10, so the content follows the finger.
        const double delta = mDragScrolledX - travelled;
        mDragScrolledX = travelled;
        if (delta != 0.0)
        {
            const RectT<double> bounds = list->GetScrollBounds();
            list->SetScrollOffsetAxis(0,
                                      std::clamp(list->GetScrollOffset().x + delta, bounds.x, bounds.x + bounds.width));
        }
    }
    // Rows are docked on Y: the row stays on the screen while the list
    // scrolls, so the finger's way is measured in the row's own frame.
    const double travelled = static_cast<double>(param->point.y) - mPressY;
    // Same sign rule as across: travel from 20 to 35 gives delta -15, lowering the offset by 15 so
    // the content moves down with the finger.
    const double delta = mDragScrolled - travelled;
    mDragScrolled = travelled;
    if (delta == 0.0)
        return VXR_OK;
    const RectT<double> bounds = list->GetScrollBounds();
    // The new offset is clamped into the list's scroll bounds, so dragging past either end stops
    // there.
    const double offset = std::clamp(list->GetScrollOffset().y + delta, bounds.y, bounds.y + bounds.height);
    list->SetScrollOffsetAxis(1, offset);
    return VXR_OK;
}
} // namespace Vx
