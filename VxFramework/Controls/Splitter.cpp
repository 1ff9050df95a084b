#include "VxFramework/Controls/Splitter.h"

#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ControlBase/LayoutDescriptor.h"
#include "VxFramework/ObjectBase/Exception.h"

#include <algorithm>
#include <cmath>

namespace Vx
{
namespace
{
// Sizes the layout computes that differ by less than this are the same size.
constexpr double kSizeEpsilon = 2.220446049250313e-15;

bool SameSize(double a, double b)
{
    return std::fabs(a - b) <= kSizeEpsilon * std::max(1.0, std::fabs(b));
}

// The control's maximum size on the axis; 0 for none.  A maximum measured on
// another control has no fixed size: an assertion, and no limit.
double MaximumSize(const LControl& control, int axis)
{
    LLayoutDescriptor::LimitSpec minimum;
    LLayoutDescriptor::LimitSpec maximum;
    if (Failed(control.GetAxisSizeLimits(axis, minimum, maximum)))
        return 0.0;
    if (maximum.reference != LimitReference::Self)
    {
        VX_ASSERT_FALSE();
        return 0.0;
    }
    return maximum.abs;
}

// The rectangle the control's layout asks for before its size limits, and
// the size it asks for on the axis.  A far edge before the position point
// gives the layout an empty size; the size is then minus the distance
// between the two (from the same layout anchored at its far end), so that a
// pane the window squeezed shows how much it lacks.
VxRESULT AskedRectangle(const LControl& control, const RCPtr<LControl>& parent, int axis, RectT<double>& asked,
                        double& size)
{
    const VxRESULT result = CalcRectangle(control.GetLayout(), parent, RectT<double>::Empty, PointT<double>::Zero,
                                          PointT<double>::Zero, asked);
    if (Failed(result))
        return result;
    size = asked.ExtentOnAxis(axis);
    if (size > 0.0)
        return result;
    RCPtr<LLayoutDescriptor> flipped;
    control.GetLayout()->Clone(flipped);
    flipped->OnAxis(axis).anchor = 1.0f;
    RectT<double> back = RectT<double>::Empty;
    if (Succeeded(
            CalcRectangle(flipped, parent, RectT<double>::Empty, PointT<double>::Zero, PointT<double>::Zero, back)))
        size = -back.ExtentOnAxis(axis);
    return result;
}
} // namespace

LSplitterBase::LSplitterBase(const RCPtr<LControl>& parent, const Text& name, std::int32_t orientation)
    : LControl(parent, name), mOrientation(orientation)
{
}

LSplitterBase::~LSplitterBase()
{
    mTarget = nullptr;
}

VxRESULT LSplitterBase::Initialize()
{
    const VxRESULT result = LControl::Initialize();
    if (IControlHost* const host = GetControlHost())
        SetCursor(host->LoadCursor(Text(mOrientation == kVertical ? "UI_CURSOR_SIZE_WE" : "UI_CURSOR_SIZE_NS")));
    return result;
}

// ---- Target and range -----------------------------------------------------------------

RCPtr<LControl> LSplitterBase::FindTarget(bool& bad) const
{
    bad = false;
    LLayoutDescriptor::PositionSpec position;
    LLayoutDescriptor::SizeSpec size;
    if (Failed(GetAxisPlacement(Axis(), position, size)) || position.reference != PositionReference::NamedControl)
        return nullptr;
    const RCPtr<LControl> target = m_parent.IsNull() ? RCPtr<LControl>() : m_parent->FindChild(position.controlName);
    // The splitter must sit at the target's end for a drag to move that end.
    if (target.IsNull() || target.Get() == this || target->GetLayout().IsNull() || position.anchor != 0.0f ||
        position.rel != 1.0f)
    {
        VX_ASSERT_FALSE();
        bad = true;
        return nullptr;
    }
    return target;
}

void LSplitterBase::LimitByTarget(Range& range, double position, const RCPtr<LControl>& target, double size)
{
    const int axis = Axis();
    const double automatic = target->GetAutoSize().OnAxis(axis);
    const double limit = MaximumSize(*target, axis);
    range.min = std::max(range.min, position - (size - automatic));
    if (limit > 0.0)
        range.max = std::min(range.max, limit - size + position);
}

void LSplitterBase::LimitByDependents(Range& range, double position, bool fromLayout)
{
    if (m_parent.IsNull() || m_layout.IsNull())
        return;
    const RCPtr<LControl> self(this);
    const RCPtr<LControl> parent = m_parent;
    const int axis = Axis();
    const std::int32_t order = m_layout->LayoutOrder;
    const ChildControlList& siblings = parent->GetChildren();
    for (std::uint32_t i = 0; i < siblings.GetCount(); ++i)
    {
        const RCPtr<LControl> sibling = siblings.GetAt(i, ChildControlList::kInsertionOrder);
        if (sibling.Get() == this || sibling->GetLayout().IsNull() || sibling->GetLayout()->LayoutOrder <= order)
            continue;
        LLayoutDescriptor::PositionSpec place;
        LLayoutDescriptor::SizeSpec extent;
        if (Failed(sibling->GetAxisPlacement(axis, place, extent)))
            continue;
        const bool sizedBySplitter = extent.reference == SizeReference::NamedControl && extent.controlName == m_name;
        // One placed after the splitter with a size of its own only moves.
        const bool placedBySplitter = place.reference == PositionReference::NamedControl &&
                                      place.controlName == m_name && extent.reference != SizeReference::Self;
        if (!sizedBySplitter && !placedBySplitter)
            continue;
        const double rel = sizedBySplitter ? extent.rel : place.rel;

        double size = sibling->GetBounds().ExtentOnAxis(axis);
        if (fromLayout)
        {
            RectT<double> asked = RectT<double>::Empty;
            if (Failed(AskedRectangle(*sibling, parent, axis, asked, size)))
                continue;
            PointT<double> limitedPosition{asked.x, asked.y};
            PointT<double> limitedSize{asked.width, asked.height};
            sibling->ApplyMinimumSize(limitedPosition, limitedSize);
            sibling->ApplyMaximumSize(limitedPosition, limitedSize);
            // Its limits did not hold it: it fits wherever the splitter is.
            if (SameSize(size, limitedSize.OnAxis(axis)))
                continue;
        }
        const double automatic = sibling->GetAutoSize().OnAxis(axis);
        const double limit = MaximumSize(*sibling, axis);
        if (rel == 0.0f)
        {
            range.min = std::max(range.min, position - (size - automatic));
            if (limit > 0.0)
                range.max = std::min(range.max, position + (limit - size));
        }
        else
        {
            range.max = std::min(range.max, position + (size - automatic));
            if (limit > 0.0)
                range.min = std::max(range.min, position - (limit - size));
        }
    }
}

// ---- Dragging -------------------------------------------------------------------------

VxRESULT LSplitterBase::OnDragStart()
{
    const RCPtr<LControl> self(this);
    const int axis = Axis();
    Range range{0.0, kUnlimited};
    const double position = m_bounds.PositionOnAxis(axis);
    bool bad = false;
    mTarget = FindTarget(bad);
    if (!mTarget.IsNull())
    {
        LLayoutDescriptor::PositionSpec place;
        LLayoutDescriptor::SizeSpec extent;
        GetAxisPlacement(axis, place, extent);
        mSavedPositionAbs = place.abs;
        mSavedPositionRel = place.rel;
        // Held where it is while the target changes under it.
        place.reference = PositionReference::Client;
        place.controlName = Text();
        place.rel = 0.0f;
        place.abs = position;
        SetAxisPlacement(axis, place, extent);

        LLayoutDescriptor::PositionSpec targetPlace;
        LLayoutDescriptor::SizeSpec targetExtent;
        mTarget->GetAxisPlacement(axis, targetPlace, targetExtent);
        mTargetStartSize = targetExtent.abs;
        // The range measures the size the target has, which is the Abs term
        // only for a size of its own.
        LimitByTarget(range, position, mTarget, mTarget->GetBounds().ExtentOnAxis(axis));
    }
    LimitByDependents(range, position, false);
    if (bad)
    {
        // Without the target it is attached to, moving the splitter would
        // resize the panes after it and leave the target where it is.
        range.min = range.max = position;
    }
    // The range of the splitter's position becomes one of the pointer's.
    const double shift = m_pressPoint.OnAxis(axis) - position;
    mRangeMin = range.min + shift;
    mRangeMax = range.max + shift;
    return LControl::OnDragStart();
}

VxRESULT LSplitterBase::ConstrainDrag(RectT<double>& rectangle)
{
    // Both ends on the axis the splitter moves along (X for a vertical one,
    // Y for a horizontal one).
    const int axis = Axis();
    rectangle.SetOnAxis(axis, mRangeMin, mRangeMax - mRangeMin);
    return VXR_OK;
}

VxRESULT LSplitterBase::OnDragMoved(const RCPtr<LPointWithModifiersParam>& /*param*/)
{
    if (mTarget.IsNull())
        return VXR_OK;
    const int axis = Axis();
    const RCPtr<LControl> target = mTarget;
    LLayoutDescriptor::PositionSpec place;
    LLayoutDescriptor::SizeSpec extent;
    if (Failed(target->GetAxisPlacement(axis, place, extent)))
        return VXR_OK;
    extent.abs = mTargetStartSize + m_dragOffset.OnAxis(axis);
    target->SetAxisPlacement(axis, place, extent);
    return VXR_OK;
}

VxRESULT LSplitterBase::OnDragEnd()
{
    const RCPtr<LControl> self(this);
    if (!mTarget.IsNull())
    {
        const int axis = Axis();
        LLayoutDescriptor::PositionSpec place;
        LLayoutDescriptor::SizeSpec extent;
        if (Succeeded(GetAxisPlacement(axis, place, extent)))
        {
            place.reference = PositionReference::NamedControl;
            place.controlName = mTarget->GetName();
            place.rel = mSavedPositionRel;
            place.abs = mSavedPositionAbs;
            SetAxisPlacement(axis, place, extent);
        }
    }
    return LControl::OnDragEnd();
}

VxRESULT LSplitterBase::OnWindowResized()
{
    const VxRESULT result = LControl::OnWindowResized();
    // Only a built tree is kept in range; during a drag the drag's range
    // holds.
    if (!IsCreated() || !mTarget.IsNull())
        return result;
    const RCPtr<LControl> self(this);
    bool bad = false;
    const RCPtr<LControl> target = FindTarget(bad);
    if (target.IsNull())
        return result;
    const int axis = Axis();
    const double position = m_bounds.PositionOnAxis(axis);
    Range range{0.0, kUnlimited};
    LimitByTarget(range, position, target, target->GetBounds().ExtentOnAxis(axis));
    LimitByDependents(range, position, true);
    double change = 0.0;
    if (position < range.min)
        change = range.min - position;
    else if (position > range.max)
        change = range.max - position;
    if (change == 0.0)
        return result;
    LLayoutDescriptor::PositionSpec place;
    LLayoutDescriptor::SizeSpec extent;
    if (Succeeded(target->GetAxisPlacement(axis, place, extent)))
    {
        extent.abs += change;
        target->SetAxisPlacement(axis, place, extent);
    }
    return result;
}

// ---- Conditions and looks -------------------------------------------------------------

VxRESULT LSplitterBase::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    if (!conditions.IsNull())
    {
        const std::uint32_t previous = conditions->previous;
        const std::uint32_t current = conditions->current;
        if ((previous & kLeftDragging) == 0 && (current & kLeftDragging) != 0)
            SetDragMode(3, mOrientation == kVertical ? 0x1u : 0x2u);
        else if ((previous & kLeftDragging) != 0 && (current & kLeftDragging) == 0)
            mTarget = nullptr;
    }
    UpdateLook();
    return VXR_OK;
}

void LSplitterBase::UpdateLook()
{
    std::int32_t index = kDisabled;
    if (IsEnabled(true))
    {
        const bool over = m_hover != 0;
        const bool leftDown = m_leftPressed != 0 || m_leftDragging != 0;
        index = kNormal;
        if (m_capture != 0 && leftDown)
            index = over ? kPressed : kHover;
        else if (m_capture == 0 && over)
            index = kHover;
        if (HasFocus())
            index += kFocusColumns;
    }
    // A skin may give fewer looks; those keep what they show.
    if (HasLook(index))
        SetLook(index);
}

// ---- The two orientations -------------------------------------------------------------

LSplitterH::LSplitterH(const RCPtr<LControl>& parent, const Text& name) : LSplitterBase(parent, name, kHorizontal) {}

LSplitterH::~LSplitterH() = default;

LSplitterV::LSplitterV(const RCPtr<LControl>& parent, const Text& name) : LSplitterBase(parent, name, kVertical) {}

LSplitterV::~LSplitterV() = default;
} // namespace Vx
