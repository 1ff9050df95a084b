/*
 * A slider whose thumb is a control created at run time from the descriptor of the thumbStart
 * part. The thumb moves on the straight track between the thumbStart and thumbEnd marker parts,
 * which are hidden once created. The value is a 0..1 fraction: setting it places the thumb by
 * linear interpolation between the markers. Dragging the thumb projects the pointer onto the track
 * and takes the value from the distance to the start. While a drag runs, outside SetValue calls
 * are held and applied when it ends. Holding the track steps the value toward the pointer on each
 * poll of mTrackRepeat from ProcessIdle; arrow keys and the wheel step the scaled value.
 */
#include "VxFramework/Controls/Slider.h"

#include "VxFramework/ControlBase/ControlFactory.h"
#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/Controls/Button.h"
#include "VxFramework/Notification/Holder.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/System/KeyUtils.h"
#include "VxFramework/System/VirtualKeys.h"
#include "VxFramework/Utilities/Computation/MathUtils.h"

#include <algorithm>
#include <cmath>

namespace Vx
{
namespace
{
// The control's top-left corner rounded to whole pixels, the unit every thumb position uses.
PointT<std::int32_t> RoundedPosition(const LControl& control)
{
    const RectT<double>& bounds = control.GetBounds();
    return PointT<std::int32_t>{RoundHalfAwayFromZero(bounds.x), RoundHalfAwayFromZero(bounds.y)};
}

double Distance(double x0, double y0, double x1, double y1)
{
    return std::hypot(x1 - x0, y1 - y0);
}

// A key code with the virtual key of an arrow but without the pressed
// (virtual-key) bit: the key was let go.
} // namespace

LSlider::LSlider(const RCPtr<LControl>& parent, const Text& name) : LPanel(parent, name) {}

LSlider::~LSlider()
{
    mThumbEnd = nullptr;
    mThumbStart = nullptr;
    mThumb = nullptr;
    mSliderHandler = nullptr;
}

// ---- Value ----------------------------------------------------------------------

double LSlider::SetValue(double normalized)
{
    // The thumb follows the pointer during a drag, so the value is not applied now; the unchanged
    // current value is returned.
    if (mDragging)
    {
        // Held for the drag's end, clamped as it would be now: a value
        // outside 0..1 is still applied then, at the nearer end.
        if (!(normalized >= 0.0 && normalized <= 1.0))
        {
            VX_ASSERT_FALSE();
            // NaN also lands here and becomes 0, since the test above fails for it.
            normalized = normalized > 1.0 ? 1.0 : 0.0;
        }
        mPendingValue = normalized;
        return GetValue();
    }
    ApplyValue(normalized);
    return GetValue();
}

// Applies at once, bypassing the drag hold; used for drag ends, thumb moves and track steps.
double LSlider::ApplyValue(double normalized)
{
    LControl::SetValue(normalized);
    UpdateThumbPosition();
    return GetValue();
}

double LSlider::GetValue() const
{
    return m_value;
}

double LSlider::UpdateValueFromThumb()
{
    if (mThumb.IsNull())
        return GetValue();
    // The value comes from where the thumb actually lies after rounding.
    return ApplyValue(PointToValue(RoundedPosition(*mThumb)));
}

void LSlider::StepScaled(double delta)
{
    // Moves by delta in the units of GetScaledValue.
    SetScaledValue(GetScaledValue() + delta);
}

// ---- Geometry -------------------------------------------------------------------

void LSlider::UpdateThumbPosition()
{
    // During a drag the pointer places the thumb. UpdateValueFromThumb's ApplyValue therefore does
    // not snap the dragged thumb back.
    if (mDragging)
        return;
    if (mThumbStart.IsNull() || mThumbEnd.IsNull())
    {
        VX_ASSERT_FALSE();
        return;
    }
    if (mThumb.IsNull())
        return;
    const double value = GetValue();
    const PointT<std::int32_t> start = RoundedPosition(*mThumbStart);
    const PointT<std::int32_t> end = RoundedPosition(*mThumbEnd);
    // Example: start (10, 20), end (110, 20) and value 0.25 place the thumb at (35, 20).
    MoveThumb(PointT<std::int32_t>{start.x + RoundHalfAwayFromZero((end.x - start.x) * value),
                                   start.y + RoundHalfAwayFromZero((end.y - start.y) * value)});
}

// Returns false when there is no thumb or it is already there. Otherwise only the absolute offsets
// change: MakeThumbDescriptor zeroed the anchors and relative positions, so these offsets alone
// place the thumb.
bool LSlider::MoveThumb(const PointT<std::int32_t>& position)
{
    if (mThumb.IsNull())
        return false;
    const PointT<std::int32_t> now = RoundedPosition(*mThumb);
    if (now.x == position.x && now.y == position.y)
        return false;
    for (int axis = 0; axis < 2; ++axis)
    {
        LLayoutDescriptor::PositionSpec spec;
        LLayoutDescriptor::SizeSpec size;
        if (mThumb->GetAxisPlacement(axis, spec, size) < 0)
            continue;
        spec.abs = position.OnAxis(axis);
        mThumb->SetAxisPlacement(axis, spec, size);
    }
    return true;
}

// The straight distance from thumbStart over the track length, not a projection. Example: start
// (10, 20), end (110, 20) and point (60, 20) give 0.5. A point off the line or past the end can
// exceed the true fraction, so callers pass constrained points or clamp.
double LSlider::PointToValue(const PointT<std::int32_t>& position)
{
    if (mThumbStart.IsNull() || mThumbEnd.IsNull())
    {
        VX_ASSERT_FALSE();
        return 0.0;
    }
    const RectT<double>& start = mThumbStart->GetBounds();
    const RectT<double>& end = mThumbEnd->GetBounds();
    const double length = Distance(start.x, start.y, end.x, end.y);
    // Markers on one spot make a track of no length: every point is its
    // start (rather than a value that is no number).
    if (!(length > 0.0))
        return 0.0;
    return Distance(start.x, start.y, position.x, position.y) / length;
}

PointT<std::int32_t> LSlider::ConstrainThumbPosition(const PointT<std::int32_t>& point)
{
    if (mThumbStart.IsNull() || mThumbEnd.IsNull())
    {
        VX_ASSERT_FALSE();
        return point;
    }
    // The grab offset is removed so the thumb's corner keeps the distance from the pointer it had
    // at the press.
    const PointT<std::int32_t> p{point.x - mGrabOffset.x, point.y - mGrabOffset.y};
    const PointT<std::int32_t> start = RoundedPosition(*mThumbStart);
    const PointT<std::int32_t> end = RoundedPosition(*mThumbEnd);
    const RectT<double> thumb = mThumb.IsNull() ? RectT<double>{0.0, 0.0, 0.0, 0.0} : mThumb->GetBounds();
    PointT<std::int32_t> result{p.x, p.y};
    // A vertical track keeps the thumb's x and takes the pointer's y; a horizontal one keeps the
    // thumb's y.
    if (end.x - start.x == 0)
    {
        result = PointT<std::int32_t>{static_cast<std::int32_t>(thumb.x), p.y};
    }
    else if (end.y - start.y == 0)
    {
        result = PointT<std::int32_t>{p.x, static_cast<std::int32_t>(thumb.y)};
    }
    else
    {
        // The foot of the perpendicular from the point to the track's line,
        // in single precision.
        const float m = static_cast<float>(end.y - start.y) / static_cast<float>(end.x - start.x);
        const float k = 1.0f / m;
        const float b = static_cast<float>(start.y) - static_cast<float>(start.x) * m;
        // With the line y = m x + b and k = 1/m, the perpendicular through p meets it at x = (p.x
        // k + p.y - b) / (k + m). Example: start (0, 0), end (100, 100) and p (60, 40) give u =
        // 50, so the result is (50, 50).
        const float u = (static_cast<float>(p.x) * k + static_cast<float>(p.y) - b) / (k + m);
        result.x = RoundHalfAwayFromZero(u);
        result.y = RoundHalfAwayFromZero(static_cast<float>(result.x) * m + b);
    }
    // The result is kept within the box spanned by the two markers.
    result.x = std::clamp(result.x, std::min(start.x, end.x), std::max(start.x, end.x));
    result.y = std::clamp(result.y, std::min(start.y, end.y), std::max(start.y, end.y));
    return result;
}

// ---- Creation ---------------------------------------------------------------------

RCPtr<LControlDescriptor> LSlider::MakeThumbDescriptor() const
{
    if (mThumbStart.IsNull() || mThumbStart->GetDescriptor().IsNull() || mThumbStart->GetLayout().IsNull())
        return nullptr;
    RCPtr<LLayoutDescriptor> layout;
    mThumbStart->GetLayout()->Clone(layout);
    if (layout.IsNull())
        return nullptr;
    // Sizes and absolute offsets stay thumbStart's; the slider moves the
    // thumb by the absolute offsets alone.
    layout->TabStop = 0;
    layout->XIsDocked = false;
    layout->YIsDocked = false;
    layout->XPlacementAnchor = 0.0f;
    layout->YPlacementAnchor = 0.0f;
    layout->XPositionRel = 0.0f;
    layout->YPositionRel = 0.0f;
    layout->IsVisible = true;
    return LControlDescriptor::Create(mThumbStart->GetDescriptor(), Text(kThumbPart), layout);
}

// Base failure returns VXR_E_FAIL. The thumb is created through the control host's factory with
// this slider as parent, then subscribed for mouse moves and left-drag changes. It is positioned,
// and the range is set to 0..127 on index 0.
VxRESULT LSlider::Initialize()
{
    if (LPanel::Initialize() < 0)
        return VXR_E_FAIL;
    mSliderHandler = MakeHandlerTable(this);

    mThumbEnd = FindRequiredPart(*this, kThumbEndPart);
    mThumbStart = FindRequiredPart(*this, kThumbStartPart);
    if (!mThumbStart.IsNull())
    {
        const RCPtr<LControlDescriptor> descriptor = MakeThumbDescriptor();
        IControlHost* const host = GetControlHost();
        RCPtr<LControl> thumb;
        if (descriptor.IsNull())
            VX_ASSERT_FALSE();
        else if (host == nullptr || host->GetControlFactory().IsNull())
            VX_ASSERT_FALSE();
        else
            thumb = host->GetControlFactory()->CreateControl(descriptor, RCPtr<LControl>(this));
        // A descriptor that was made but yielded no control is asserted as well.
        if (!descriptor.IsNull() && thumb.IsNull())
            VX_ASSERT_FALSE();
        if (!thumb.IsNull())
        {
            mThumb = thumb;
            mThumb->SetVisible(true);
            RegisterHandlerOrAssert(mSliderHandler, &LSlider::OnThumbMove, mThumb, Nid::kMouseMove);
            RegisterHandlerOrAssert(mSliderHandler, &LSlider::OnThumbLeftDrag, mThumb, Nid::kLeftDragConditionChange);
            // Pressed for the whole drag, also where the pointer leaves it.
            // A thumb of another class has no such look to keep.
            if (LButton* const button = dynamic_cast<LButton*>(mThumb.Get()))
                button->SetHoldPressedLook(true);
            // The factory is expected to have attached the thumb to this slider.
            VX_ASSERT(mThumb->GetParent().Get() == this);
        }
    }

    OnBoundsChanged();
    SetValueRange(0, 0.0, 127.0);
    // A press on the track starts the hold at once.
    SetDragThreshold(0);
    return VXR_OK;
}

// The markers only serve as positions, so they are hidden once created; their bounds are still
// read for the track.
VxRESULT LSlider::OnCreated()
{
    const VxRESULT result = LPanel::OnCreated();
    if (result < 0)
    {
        VX_ASSERT_FALSE();
        return result;
    }
    if (!mThumbStart.IsNull())
        mThumbStart->SetVisible(false);
    if (!mThumbEnd.IsNull())
        mThumbEnd->SetVisible(false);
    if (!mThumbStart.IsNull())
    {
        // The point of the thumb that track presses bring to the pointer:
        // its centre, or where thumbStart's anchors put its reference point.
        const RectT<double>& start = mThumbStart->GetBounds();
        // Example: thumbStart 20 by 12 gives a hot spot of (10, 6). An X anchor of 0.25 on width
        // 20 changes x to 5; a zero anchor keeps the centre.
        mHotSpot = PointT<std::int32_t>{RoundToInt(start.width * 0.5), RoundToInt(start.height * 0.5)};
        const RCPtr<LLayoutDescriptor>& layout = mThumbStart->GetLayout();
        if (!layout.IsNull())
        {
            if (layout->XPlacementAnchor != 0.0f)
                mHotSpot.x = RoundHalfAwayFromZero(layout->XPlacementAnchor * start.width);
            if (layout->YPlacementAnchor != 0.0f)
                mHotSpot.y = RoundHalfAwayFromZero(layout->YPlacementAnchor * start.height);
        }
    }
    OnBoundsChanged();
    return VXR_OK;
}

// With no thumb yet, a child named kThumbPart is looked for, such as one added through
// AttachChild. The thumb is then placed for the current value.
VxRESULT LSlider::OnBoundsChanged()
{
    const VxRESULT result = LControl::OnBoundsChanged();
    if (mThumb.IsNull())
    {
        mThumb = FindPart(*this, kThumbPart);
        if (mThumb.IsNull())
            return result;
    }
    UpdateThumbPosition();
    return result;
}

// A child with its own descriptor, or a null child, goes to the panel as usual. A child without
// one must be named kThumbPart and gets the made thumb descriptor. Otherwise the result is
// VXR_E_FAIL.
VxRESULT LSlider::AttachChild(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor)
{
    if (child.IsNull() || !descriptor.IsNull())
        return LPanel::AttachChild(child, descriptor);
    if (child->GetName() != Text(kThumbPart))
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const RCPtr<LControlDescriptor> made = MakeThumbDescriptor();
    if (made.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const VxRESULT result = LPanel::AttachChild(child, made);
    child->SetVisible(true);
    return result;
}

// ---- Notifications ------------------------------------------------------------------

NotificationHandlerResultCode LSlider::OnThumbLeftDrag(const RCPtr<LNotificationDistributor>& /*from*/,
                                                       const ConstRCPtr<LNotification>& notification)
{
    const RCPtr<LConditionsParam> conditions = NotificationParam<LConditionsParam>(notification);
    if (conditions.IsNull() || mThumb.IsNull())
        return 1;
    const RCPtr<LControl> self(this);
    // Only the edges of the left-drag bit matter; repeats of the same state do nothing.
    const bool was = (conditions->previous & kLeftDragging) != 0;
    const bool is = (conditions->current & kLeftDragging) != 0;
    if (!was && is)
    {
        // The press point is in the slider's content, where the thumb lies.
        const RectT<double>& thumb = mThumb->GetBounds();
        mDragging = true;
        // Example: thumb at (35, 20) and press at (40, 26) give a grab offset of (5, 6).
        mGrabOffset = PointT<std::int32_t>{RoundHalfAwayFromZero(conditions->point.x - thumb.x),
                                           RoundHalfAwayFromZero(conditions->point.y - thumb.y)};
        // -1 lies outside 0..1 and means no value is held.
        mPendingValue = -1.0;
        Send(Nid::kValueChangeCapture, RCPtr<LRefCountedObject>(new LHolder<bool>(true)));
    }
    else if (was && !is)
    {
        mDragging = false;
        const double pending = mPendingValue;
        mPendingValue = -1.0;
        // The held value is applied before the capture end is sent, so receivers of the capture
        // end see the final value.
        if (pending >= 0.0 && pending <= 1.0)
            ApplyValue(pending);
        Send(Nid::kValueChangeCapture, RCPtr<LRefCountedObject>(new LHolder<bool>(false)));
    }
    return 1;
}

NotificationHandlerResultCode LSlider::OnThumbMove(const RCPtr<LNotificationDistributor>& from,
                                                   const ConstRCPtr<LNotification>& notification)
{
    VX_ASSERT(from.Get() == static_cast<LNotificationDistributor*>(mThumb.Get()));
    if (!mDragging || mThumb.IsNull())
        return 1;
    const RCPtr<LPointWithModifiersParam> move = NotificationParam<LPointWithModifiersParam>(notification);
    if (move.IsNull())
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    // From the thumb's frame into the slider's.
    const RectT<double>& thumb = mThumb->GetBounds();
    const RectT<double> look = GetLookBounds(-1);
    // The pointer is relative to the thumb. Adding the thumb's position and the look origin and
    // removing the scroll offset gives slider coordinates.
    const PointT<std::int32_t> point{RoundHalfAwayFromZero(move->point.x + thumb.x - m_scrollOffset.x + look.x),
                                     RoundHalfAwayFromZero(move->point.y + thumb.y - m_scrollOffset.y + look.y)};
    const RCPtr<LControl> self(this);
    if (MoveThumb(ConstrainThumbPosition(point)))
        UpdateValueFromThumb();
    return 1;
}

// Defines Receive and Unregister through mSliderHandler, chaining to LPanel's, depending on
// IsCreated().
VX_NOTIFICATION_HANDLER_CHAIN(LSlider, LPanel, mSliderHandler, IsCreated())

// ---- The track ------------------------------------------------------------------------

void LSlider::StepTowardPoint(const PointT<std::int32_t>& point)
{
    if (mThumbStart.IsNull() || mThumb.IsNull())
        return;
    // The thumb corner that would put the hot spot under the pointer.
    const PointT<std::int32_t> target{point.x - mHotSpot.x, point.y - mHotSpot.y};
    const PointT<std::int32_t> start = RoundedPosition(*mThumbStart);
    const PointT<std::int32_t> thumb = RoundedPosition(*mThumb);
    const double toThumb = Distance(start.x, start.y, thumb.x, thumb.y);
    const double toPoint = Distance(start.x, start.y, target.x, target.y);
    const double atPoint = PointToValue(target);
    const double value = GetValue();
    // The direction comes from comparing the distances of the thumb and the target from
    // thumbStart.
    double next = toThumb > toPoint ? std::max(value - mTrackStep, atPoint) : std::min(value + mTrackStep, atPoint);
    // A press beyond thumbEnd lies past value 1: the step stops at the end.
    next = std::clamp(next, 0.0, 1.0);
    ApplyValue(next);
}

VxRESULT LSlider::LeftClicked(const RCPtr<LMouseButtonParam>& param)
{
    if (param.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    // One click gives one step; holding repeats through ProcessIdle.
    StepTowardPoint(param->point);
    return VXR_OK;
}

// Starts and stops the track repeat with the left-drag bit. Focus and enable changes switch the
// look, but only to looks the skin has.
VxRESULT LSlider::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    const VxRESULT result = LPanel::OnActivate(conditions);
    if (conditions.IsNull())
        return result;
    const std::uint32_t previous = conditions->previous;
    const std::uint32_t current = conditions->current;
    const auto gained = [&](std::uint32_t bit) { return (previous & bit) == 0 && (current & bit) != 0; };
    const auto lost = [&](std::uint32_t bit) { return (previous & bit) != 0 && (current & bit) == 0; };
    const auto show = [this](std::int32_t look) {
        if (HasLook(look))
            SetLook(look);
    };

    if (gained(kLeftDragging))
    {
        if (IsEnabled(true) && !mTrackRepeat.IsRunning())
        {
            // Idle is requested only while the repeat runs and released when it stops; IsRunning
            // keeps the two paired.
            RequestIdle();
            mTrackRepeat.Start();
        }
        // A drag edge returns here, so focus or enable changes in the same update are not handled.
        return result;
    }
    if (lost(kLeftDragging))
    {
        if (mTrackRepeat.IsRunning())
        {
            mTrackRepeat.Stop();
            ReleaseIdle();
        }
        return result;
    }
    if (gained(kContainsFocus))
    {
        if (!IsEnabled(true))
            VX_ASSERT_FALSE();
        show(kFocusWithinLook);
    }
    else if (lost(kContainsFocus))
    {
        // Losing focus ends any arrow-key hold, sending its notifications.
        mArrowKeys.EndHold([this](const char* id, const RCPtr<LRefCountedObject>& parameter) { Send(id, parameter); });
        show(IsEnabled(true) ? kNormalLook : kDisabledLook);
    }
    else if (((previous ^ current) & kEnabled) != 0)
    {
        if ((current & kEnabled) != 0)
            show((current & kContainsFocus) != 0 ? kFocusWithinLook : kNormalLook);
        else
            show(kDisabledLook);
    }
    return result;
}

VxRESULT LSlider::ProcessIdle()
{
    const VxRESULT result = LPanel::ProcessIdle();
    // Steps only while the repeat runs, the slider is enabled, the pointer hovers and the repeat's
    // Poll allows one.
    if (!mTrackRepeat.IsRunning() || !IsEnabled(true))
        return result;
    // The steps pause while the pointer is elsewhere.
    if ((ComputeConditions() & (kHover | kHoverOrHighlight)) == 0)
        return result;
    if (!mTrackRepeat.Poll())
        return result;
    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    if (rootWindow.IsNull())
        return result;
    // The pointer is converted to slider coordinates by subtracting the slider's rectangle in the
    // root window.
    const PointT<int> pointer = rootWindow->GetPointerPosition();
    const RectT<double> inRoot = GetRectInRootWindow();
    const RCPtr<LControl> self(this);
    StepTowardPoint(
        PointT<std::int32_t>{RoundHalfAwayFromZero(pointer.x - inRoot.x), RoundHalfAwayFromZero(pointer.y - inRoot.y)});
    return result;
}

// ---- Keys and wheel ---------------------------------------------------------------------

VxRESULT LSlider::OnUnhandledChildKey(const RCPtr<LKeyParam>& key)
{
    if (key.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    const RCPtr<LControl> self(this);
    const auto notify = [this](const char* id, const RCPtr<LRefCountedObject>& parameter) { Send(id, parameter); };
    // Keys mArrowKeys does not take go to the panel.
    if (!mArrowKeys.Process(key, notify, [this](double delta) { StepScaled(delta); }))
        return LPanel::OnUnhandledChildKey(key);
    return VXR_OK;
}

VxRESULT LSlider::ProcessMouseWheel(const RCPtr<LMouseWheelParam>& param)
{
    // Wheel steps reach StepScaled through StepByWheel.
    return StepByWheel(param, 1, [this](double delta) { StepScaled(delta); });
}

VxRESULT LSlider::ProcessHorizontalMouseWheel(const RCPtr<LMouseWheelParam>& param)
{
    return StepByWheel(param, 3, [this](double delta) { StepScaled(delta); });
}
} // namespace Vx
