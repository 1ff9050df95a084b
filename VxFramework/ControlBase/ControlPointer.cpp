/*
 * Handles a control's pointer input: the hover flag, presses with focus and capture, the change
 * from a press to a drag once the pointer passes a threshold, drags that move, resize or scroll,
 * and clicks and flings on release. Drags and flings hand speeds to per-axis inertial scrolls.
 * StartInertialScroll arms these with an idle request, and StepInertialScrolls advances them by
 * elapsed time. BeginCapture, OnPointerMove, OnDragMove and OnPointerUp share the press point,
 * drag offset, move times and fling velocity, so capture must begin before the moves that read
 * them. Wheel and drop targets are found by walking parents, and through non-clipping controls by
 * hit tests that skip what was already visited.
 */
#include "VxFramework/ControlBase/Control.h"

#include "VxFramework/ControlBase/ContextMenuPopup.h"
#include "VxFramework/ControlBase/ControlFactory.h"
#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/Computation/MathUtils.h"

#include <algorithm>
#include <cmath>

namespace Vx
{
// Pointer, click and drag handling, and the inertial scrolling that drags
// and flings start.

namespace
{
// Content pixels a second of auto-scroll per pixel the pointer is inside the
// edge margin (plus one, so the edge itself already scrolls).
constexpr double kAutoScrollSpeed = 15.0;
// A pointer this many pixels or fewer from an edge of the drag bounds, or of a drop target's
// visible content, auto-scrolls.
constexpr double kAutoScrollMargin = 30.0;
// A release later than this after the last move does not fling.
constexpr std::uint32_t kFlingMaxPauseMs = 99;
// Fling speed floor in content pixels a second, checked per axis: a release at 800 on x and 1200
// on y flings only y.
constexpr double kFlingMinSpeed = 1000.0;
// A flung content coasts this long before it slows down.
constexpr std::uint32_t kFlingCoastMs = 1000;

// Only a single button passes; a combined value such as 3 is rejected.
bool IsButton(std::int32_t button)
{
    return button == 1 || button == 2 || button == 4;
}

std::uint32_t Now()
{
    // Without a host the clock reads 0, so any times taken then are equal.
    IControlHost* const host = GetControlHost();
    return host == nullptr ? 0 : host->GetTickCount();
}

// The depth of the coordinate inside the margin of the far edge (positive)
// or of the near edge (negative) of [start, start + extent); 0 outside both.
// The far edge counts when the coordinate lies beyond the middle.
double EdgeOvershoot(double coordinate, double start, double extent, double nearMargin, double farMargin)
{
    // Example: start 0, extent 200, margins 30. Coordinate 190 lies past the middle and gives 20;
    // coordinate 10 gives -20; coordinate 100 gives 0.
    if (coordinate > start + extent / 2.0)
    {
        const double inner = start + extent - farMargin;
        return coordinate > inner ? coordinate - inner : 0.0;
    }
    const double inner = start + nearMargin;
    return coordinate < inner ? -(inner - coordinate) : 0.0;
}

} // namespace

// ---- Hover -------------------------------------------------------------------------

VxRESULT LControl::OnPointerEnter()
{
    if (m_hover != 0)
        VX_ASSERT_FALSE();
    const RCPtr<LControl> self(this);
    m_hover = 1;
    // Conditions are recomputed from the new hover flag, which OnPointerUp also reads to decide on
    // a click.
    UpdateConditions();
    return VXR_OK;
}

VxRESULT LControl::OnPointerLeave()
{
    if (m_hover == 0)
        VX_ASSERT_FALSE();
    const RCPtr<LControl> self(this);
    m_hover = 0;
    UpdateConditions();
    return VXR_OK;
}

// ---- Buttons and capture -------------------------------------------------------------

VxRESULT LControl::OnPointerDown(const RCPtr<LMouseButtonParam>& param)
{
    if (param.IsNull() || !IsButton(param->button))
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    const RCPtr<LControl> self(this);
    // Focus moves only on the first press of a capture; pressing a second button while one is held
    // leaves focus as it is.
    if (m_capture == 0)
    {
        if (!CanReceiveInput())
            return VXR_NOTHING_DONE;
        // A control that cannot take focus passes the request to its parent's RequestFocus.
        if (IsNotFocusable(true))
        {
            if (m_parent.IsNull())
                VX_ASSERT_FALSE();
            else
                m_parent->RequestFocus(self);
        }
        else
        {
            SetFocus(true);
        }
    }
    switch (param->button)
    {
    case 2:
        OnMiddleButtonDown(param);
        break;
    case 4:
        OnRightButtonDown(param);
        break;
    default:
        // Only the left press's parameters are kept.
        m_pressParam = param;
        OnLeftButtonDown(param);
        break;
    }
    Send(Nid::kMouseDown, param);
    // A button hook or listener may already have begun capture, and capture is never begun twice.
    if (m_capture != 0)
        return VXR_OK;
    // Capture begins after the notification, so listeners see the press first.
    BeginCapture(param->button, param->point);
    return VXR_OK;
}

VxRESULT LControl::BeginCapture(std::int32_t button, const PointT<int>& point)
{
    if (!CanReceiveInput() || m_capture != 0)
        return VXR_NOTHING_DONE;
    const RCPtr<LControl> self(this);
    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    // Button 0 captures without a press: no press point and no pressed flag are set, so no drag
    // can start from it.
    if (button != 0)
    {
        if (!IsButton(button))
        {
            VX_ASSERT_FALSE();
            return VXR_NOTHING_DONE;
        }
        // The button must still be held; a press already released starts no capture.
        const int held = rootWindow.IsNull() ? 0 : rootWindow->GetHeldButtons();
        if ((held & button) == 0)
            return VXR_NOTHING_DONE;
    }
    for (const std::uint8_t flag :
         {m_leftPressed, m_middlePressed, m_rightPressed, m_leftDragging, m_middleDragging, m_rightDragging})
    {
        if (flag != 0)
            VX_ASSERT_FALSE();
    }
    if (button != 0)
    {
        // The press point is kept in the parent's coordinates: bounds x 50 and pointer x 10 give
        // 60, which stays valid if the control moves during the drag.
        m_pressPoint = PointT<double>{m_bounds.x + point.x, m_bounds.y + point.y};
        m_dragOffset = PointT<double>::Zero;
    }
    // A press catches a flung content.
    for (int axis = 0; axis < 2; ++axis)
    {
        if (m_decelerating[axis] != 0)
            StopInertialScroll(axis);
    }
    m_capture = 1;
    // Both move times start at the press, so the first drag speed is measured from it.
    m_previousMoveTimeMs = m_pressTimeMs = Now();
    m_flingVelocity = PointT<double>::Zero;
    if (!rootWindow.IsNull())
        rootWindow->SetCapture(self);
    switch (button)
    {
    case 1:
        m_leftPressed = 1;
        m_dragMode = 0;
        break;
    case 2:
        m_middlePressed = 1;
        break;
    case 4:
        m_rightPressed = 1;
        break;
    default:
        break;
    }
    UpdateConditions();
    // A zero threshold turns the press into a drag at once; m_capture is checked again because
    // UpdateConditions ran in between.
    if (m_dragThreshold == 0 && button != 0 && m_capture != 0)
    {
        m_leftDragging = std::exchange(m_leftPressed, 0);
        m_middleDragging = std::exchange(m_middlePressed, 0);
        m_rightDragging = std::exchange(m_rightPressed, 0);
        UpdateConditions();
        if (m_leftDragging != 0 && m_dragMode != 0)
        {
            const std::uint32_t modifiers =
                rootWindow.IsNull() ? 0 : static_cast<std::uint32_t>(rootWindow->GetModifierKeys());
            // The first drag move is sent at the press point itself.
            OnDragMove(LPointWithModifiersParam::Create(point, modifiers, 0));
        }
    }
    return VXR_OK;
}

VxRESULT LControl::OnPointerMove(const RCPtr<LPointWithModifiersParam>& param)
{
    if (param.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    const RCPtr<LControl> self(this);
    // m_previousMoveTimeMs keeps the earlier move's time until the end of this call, so OnDragMove
    // sees the interval between the two moves.
    m_lastMoveTimeMs = Now();
    if (m_leftPressed != 0 || m_middlePressed != 0 || m_rightPressed != 0)
    {
        const PointT<std::int32_t> press =
            PointT<double>{m_pressPoint.x - m_bounds.x, m_pressPoint.y - m_bounds.y}.Round();
        // Distance is the larger of the two axis distances: press (10, 10) and pointer (13, 15)
        // give 5, which passes a threshold of 4.
        const std::int64_t distance = std::max(std::llabs(std::int64_t{param->point.x} - press.x),
                                               std::llabs(std::int64_t{param->point.y} - press.y));
        if (distance >= m_dragThreshold)
        {
            // Listeners see the pointer at the press first, so that a drag
            // starts from where the button went down.
            OnPointerMove(LPointWithModifiersParam::Create(press, param->modifiers, param->source));
            // Only one button becomes a drag, checked left, then middle, then right; all pressed
            // flags are cleared afterwards.
            if (m_leftPressed != 0)
                m_leftDragging = 1;
            else if (m_middlePressed != 0)
                m_middleDragging = 1;
            else if (m_rightPressed != 0)
                m_rightDragging = 1;
            m_leftPressed = m_middlePressed = m_rightPressed = 0;
            UpdateConditions();
        }
    }
    OnPointerMoved(param);
    Send(Nid::kMouseMove, param);
    // The drag is followed only for the left button with a drag mode set.
    if (m_leftDragging != 0 && m_dragMode != 0)
        OnDragMove(param);
    m_previousMoveTimeMs = m_lastMoveTimeMs;
    return VXR_OK;
}

VxRESULT LControl::OnPointerUp(const RCPtr<LMouseButtonParam>& param)
{
    if (param.IsNull() || !IsButton(param->button))
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    // A control that no longer takes input still handles the release while it holds capture, so
    // capture can end.
    if (!CanReceiveInput() && m_capture == 0)
        return VXR_NOTHING_DONE;
    const RCPtr<LControl> self(this);
    bool pressed = false;
    bool dragging = false;
    switch (param->button)
    {
    case 2:
        OnMiddleButtonUp(param);
        pressed = m_middlePressed != 0;
        dragging = m_middleDragging != 0;
        break;
    case 4:
        OnRightButtonUp(param);
        pressed = m_rightPressed != 0;
        dragging = m_rightDragging != 0;
        break;
    default:
        OnLeftButtonUp(param);
        pressed = m_leftPressed != 0;
        dragging = m_leftDragging != 0;
        break;
    }
    // A click needs the pointer over the control, plus either a press that never passed the
    // threshold or a drag with no drag mode. The flags are read here, before capture ends below.
    const bool click = m_hover != 0 && (pressed || (dragging && m_dragMode == 0));

    if (param->button == 1 && m_leftDragging != 0 && m_dragMode == 6)
    {
        m_releaseTimeMs = Now();
        // A pause longer than kFlingMaxPauseMs between the last move and the release stops the
        // content instead of flinging it.
        if (m_releaseTimeMs - m_previousMoveTimeMs <= kFlingMaxPauseMs)
        {
            const RectT<double> bounds = GetScrollBounds();
            if ((m_dragAxes & 0x1) != 0 && std::fabs(m_flingVelocity.x) >= kFlingMinSpeed)
            {
                // The fling runs between 0 and the scroll bounds' extent; m_decelerating lets
                // StepInertialScrolls slow it once kFlingCoastMs has passed.
                StartInertialScroll(0, nullptr, m_flingVelocity.x, bounds.width, 0.0);
                m_decelerating[0] = 1;
            }
            if ((m_dragAxes & 0x2) != 0 && std::fabs(m_flingVelocity.y) >= kFlingMinSpeed)
            {
                StartInertialScroll(1, nullptr, m_flingVelocity.y, bounds.height, 0.0);
                m_decelerating[1] = 1;
            }
        }
    }
    Send(Nid::kMouseUp, param);
    // Capture ends only when no button is held any more.
    if (m_capture != 0 && param->heldButtons == 0)
        OnCaptureLost();
    // The click fires after capture has ended, and only on an enabled control.
    if (click && IsEnabled(true))
        OnClick(param);
    return VXR_OK;
}

// ---- Clicks ----------------------------------------------------------------------------

VxRESULT LControl::OnClick(const RCPtr<LMouseButtonParam>& param)
{
    if (param.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    switch (param->button)
    {
    case 1:
        return OnLeftClick(param);
    case 2:
        return OnMiddleClick(param);
    case 4:
        return OnRightClick(param);
    default:
        // Any other button value is rejected.
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
}

VxRESULT LControl::OnLeftClick(const RCPtr<LMouseButtonParam>& param)
{
    if (param.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    const RCPtr<LControl> self(this);
    LeftClicked(param);
    Send(Nid::kLeftClick, param);
    return VXR_OK;
}

VxRESULT LControl::OnMiddleClick(const RCPtr<LMouseButtonParam>& param)
{
    if (param.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    const RCPtr<LControl> self(this);
    MiddleClicked(param);
    Send(Nid::kMiddleClick, param);
    return VXR_OK;
}

VxRESULT LControl::OnRightClick(const RCPtr<LMouseButtonParam>& param)
{
    if (param.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    const RCPtr<LControl> self(this);
    RightClicked(param);
    Send(Nid::kRightClick, param);
    // The context menu opens after the listeners have seen the right click.
    const RCPtr<LMenuDescriptor> menu = GetContextMenu();
    if (!menu.IsNull())
        ShowContextMenu(menu);
    return VXR_OK;
}

// ---- Dragging ---------------------------------------------------------------------------

VxRESULT LControl::SetDragMode(std::int32_t mode, std::uint32_t axes)
{
    m_dragMode = mode;
    m_dragAxes = axes;
    return VXR_OK;
}

VxRESULT LControl::SetDragThreshold(std::int32_t pixels)
{
    // A threshold of 0 is allowed and makes BeginCapture start the drag at the press.
    if (pixels < 0)
        return VXR_E_INVALIDARG;
    m_dragThreshold = pixels;
    return VXR_OK;
}

VxRESULT LControl::SaveDragStartState()
{
    // Slots 0 and 1 hold the position on each axis and slots 2 and 3 the size; an axis whose
    // placement cannot be read keeps its earlier values.
    m_dragStartSize = PointT<double>{m_bounds.width, m_bounds.height};
    m_dragStartParentScroll = m_parent.IsNull() ? PointT<double>::Zero : m_parent->GetScrollOffset();
    for (int axis = 0; axis < 2; ++axis)
    {
        LLayoutDescriptor::PositionSpec position;
        LLayoutDescriptor::SizeSpec size;
        if (Succeeded(GetAxisPlacement(axis, position, size)))
        {
            m_dragStartPlacement[axis] = position.abs;
            m_dragStartPlacement[2 + axis] = size.abs;
        }
    }
    return VXR_OK;
}

VxRESULT LControl::OnDragStart()
{
    if (m_leftDragging == 0)
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const RCPtr<LControl> self(this);
    // Only mode 1 with a layout unclips and docks the control; every mode records the start state.
    if (m_dragMode == 1 && !m_layout.IsNull())
    {
        m_dropTarget = nullptr;
        // Records whether clipping was already off, so OnDragEnd turns it back on only if this
        // drag turned it off.
        m_dragWasUnclipped = m_layout->ClipToParent ? 0 : 1;
        SetClipToParent(false);
        // Docked while dragged, so that a parent scrolling under the pointer
        // does not carry the control away.
        const PointT<double> parentScroll = m_parent.IsNull() ? PointT<double>::Zero : m_parent->GetScrollOffset();
        for (int axis = 0; axis < 2; ++axis)
        {
            const bool docked = IsDocked(axis);
            DragWasDockedOn(axis) = docked ? 1 : 0;
            if (docked)
                continue;
            LLayoutDescriptor::PositionSpec position;
            LLayoutDescriptor::SizeSpec size;
            if (Failed(GetAxisPlacement(axis, position, size)))
                continue;
            position.docked = true;
            // Docked positions leave out the parent's scroll: content x 300 with the parent
            // scrolled 100 becomes 200, the same place on screen.
            position.abs = m_bounds.PositionOnAxis(axis) - parentScroll.OnAxis(axis);
            SetAxisPlacement(axis, position, size);
        }
    }
    // Saved after docking, so the start placement that OnDragMove adds to is the docked one.
    return SaveDragStartState();
}

RectT<double> LControl::GetDragBounds(const RCPtr<LControl>& /*child*/)
{
    // Every child gets this control's whole look bounds.
    return GetLookBounds(-1);
}

VxRESULT LControl::OnDragMove(const RCPtr<LPointWithModifiersParam>& param)
{
    if (param.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    if (m_leftDragging == 0 || m_dragMode == 0)
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const RCPtr<LControl> self(this);
    const RCPtr<LControl> parent = m_parent;
    // m_inDragMove stays set until OnDragMoved has run.
    m_inDragMove = 1;
    const std::int32_t mode = m_dragMode;
    const std::uint32_t axes = m_dragAxes;

    const PointT<double> rootPointer =
        GetRectInRootWindow().GetOrigin() + PointT<double>{double(param->point.x), double(param->point.y)};
    // d is the pointer's travel since the press, in the parent's coordinates.
    PointT<double> d{m_bounds.x + param->point.x - m_pressPoint.x, m_bounds.y + param->point.y - m_pressPoint.y};
    // Signed depth into an edge margin per axis; 0 none.
    double overshoot[2] = {0.0, 0.0};

    if (mode >= 2 && mode <= 5 && !parent.IsNull())
    {
        // The drag bounds in the parent's content coordinates.
        const RectT<double> a = parent->LocalRectToContent(parent->GetDragBounds(self));
        RectT<double> c = a;
        ConstrainDrag(c);
        // Limits on d that keep the press point inside the constrained rectangle: c at x 0, 500
        // wide, with press x 60 allows d from -60 to 440.
        PointT<double> low{c.x - m_pressPoint.x, c.y - m_pressPoint.y};
        PointT<double> high{c.x + c.width - m_pressPoint.x, c.y + c.height - m_pressPoint.y};
        // Modes 4 and 5 resize, so no dragged edge may cross the opposite one. A near edge can
        // move by at most the size less one, and a far edge can shrink by the same.
        if (mode >= 4)
        {
            // The control keeps at least one pixel.
            if ((axes & 0x8) != 0)
                high.x = std::min(high.x, m_dragStartSize.x - 1.0);
            if ((axes & 0x4) != 0)
                low.x = std::max(low.x, 1.0 - m_dragStartSize.x);
            if ((axes & 0x10) != 0)
                high.y = std::min(high.y, m_dragStartSize.y - 1.0);
            if ((axes & 0x20) != 0)
                low.y = std::max(low.y, 1.0 - m_dragStartSize.y);
        }
        if (mode == 3 || mode == 5)
        {
            const PointT<double> inParent = rootPointer - parent->GetContentOriginInRoot();
            const bool scrolls[2] = {(axes & (0x1 | 0x4 | 0x8)) != 0, (axes & (0x2 | 0x10 | 0x20)) != 0};
            for (int axis = 0; axis < 2; ++axis)
            {
                if (!scrolls[axis])
                    continue;
                const double start = a.PositionOnAxis(axis);
                const double extent = a.ExtentOnAxis(axis);
                const double cStart = c.PositionOnAxis(axis);
                const double cExtent = c.ExtentOnAxis(axis);
                // Where the constraint reaches beyond the bounds, the margin
                // shrinks by as much.
                const double nearMargin = std::max(0.0, kAutoScrollMargin - std::max(0.0, start - cStart));
                // Example: a constraint starting 10 before the bounds leaves a near margin of 20.
                const double farMargin =
                    std::max(0.0, kAutoScrollMargin - std::max(0.0, (cStart + cExtent) - (start + extent)));
                // Measured from the pointer's place in the parent's content against the
                // unconstrained bounds a.
                overshoot[axis] = EdgeOvershoot(inParent.OnAxis(axis), start, extent, nearMargin, farMargin);
            }
        }
        for (int axis = 0; axis < 2; ++axis)
        {
            double& value = d.OnAxis(axis);
            const double clamped = std::min(std::max(value, low.OnAxis(axis)), high.OnAxis(axis));
            // A clamped axis is at its limit, so it does not auto-scroll as well.
            if (clamped != value)
            {
                value = clamped;
                overshoot[axis] = 0.0;
            }
        }
        // Stored for modes 2 to 5 here; the scroll modes store it below, once time has passed.
        m_dragOffset = d;
    }

    // Modes 1 to 3 move the control by d from its start position, on the axes enabled by bits 0x1
    // and 0x2.
    if (mode >= 1 && mode <= 3)
    {
        const PointT<double> parentScroll = parent.IsNull() ? PointT<double>::Zero : parent->GetScrollOffset();
        for (int axis = 0; axis < 2; ++axis)
        {
            if ((axes & (1u << axis)) == 0)
                continue;
            LLayoutDescriptor::PositionSpec position;
            LLayoutDescriptor::SizeSpec size;
            if (Failed(GetAxisPlacement(axis, position, size)))
                continue;
            position.abs = m_dragStartPlacement[axis] + d.OnAxis(axis);
            // A docked axis also subtracts the parent's scroll change since the drag began: 30
            // more scroll takes 30 off the position.
            if (IsDocked(axis))
                position.abs -= parentScroll.OnAxis(axis) - m_dragStartParentScroll.OnAxis(axis);
            SetAxisPlacement(axis, position, size);
        }
    }
    else if (mode == 4 || mode == 5)
    {
        // Far-edge bits change only the size. Near-edge bits move the position and change the size
        // by the opposite amount, so the far edge stays in place.
        static constexpr std::uint32_t kFarEdge[2] = {0x4, 0x20};
        static constexpr std::uint32_t kNearEdge[2] = {0x8, 0x10};
        for (int axis = 0; axis < 2; ++axis)
        {
            if ((axes & (kFarEdge[axis] | kNearEdge[axis])) == 0)
                continue;
            LLayoutDescriptor::PositionSpec position;
            LLayoutDescriptor::SizeSpec size;
            if (Failed(GetAxisPlacement(axis, position, size)))
                continue;
            if ((axes & kFarEdge[axis]) != 0)
                size.abs = m_dragStartPlacement[2 + axis] + d.OnAxis(axis);
            if ((axes & kNearEdge[axis]) != 0)
            {
                position.abs = m_dragStartPlacement[axis] + d.OnAxis(axis);
                size.abs = m_dragStartPlacement[2 + axis] - d.OnAxis(axis);
            }
            if (size.abs <= 0.0)
                VX_ASSERT_FALSE();
            SetAxisPlacement(axis, position, size);
        }
    }
    else if (mode >= 6)
    {
        // Modes 6 and up scroll the content against the pointer and track the velocity used for a
        // fling.
        const double seconds = static_cast<double>(m_lastMoveTimeMs - m_previousMoveTimeMs) / 1000.0;
        // Two moves in the same tick skip the update and leave m_dragOffset unchanged, so their
        // travel is counted at the next move.
        if (seconds > 0.0)
        {
            const RectT<double> bounds = GetScrollBounds();
            for (int axis = 0; axis < 2; ++axis)
            {
                const double delta = m_dragOffset.OnAxis(axis) - d.OnAxis(axis);
                // Example: 30 pixels in 0.02 s give 1500 a second; with an earlier 1000 and a gap
                // under 0.2 s, the average is 1250.
                double velocity = delta / seconds;
                const double old = m_flingVelocity.OnAxis(axis);
                if (old != 0.0 && seconds < 0.2)
                    velocity = 0.5 * velocity + 0.5 * old;
                m_flingVelocity.OnAxis(axis) = velocity;
                if ((axes & (1u << axis)) != 0 && delta != 0.0)
                {
                    const double start = bounds.PositionOnAxis(axis);
                    const double extent = bounds.ExtentOnAxis(axis);
                    // The offset stays inside the scroll bounds, from start to start plus extent.
                    const double offset =
                        std::min(std::max(m_scrollOffset.OnAxis(axis) + delta, start), start + extent);
                    SetScrollOffsetAxis(axis, offset);
                }
            }
            m_dragOffset = d;
        }
    }

    if (mode == 1)
    {
        const RCPtr<LRootWindow> rootWindow = FindRootWindow();
        const PointT<int> pointer = rootPointer.Round();
        RCPtr<LControl> target;
        if (!rootWindow.IsNull())
        {
            RCPtr<LControl> found;
            PointT<int> inFound{0, 0};
            // The dragged control is hidden from the hit test, so the hit test finds what lies
            // under it.
            m_hitTestExcluded = 1;
            rootWindow->HitTest(found, pointer, inFound, false);
            m_hitTestExcluded = 0;
            if (!found.IsNull())
                target = found->FindDropTarget(self, pointer);
        }
        // When the target changes, the old one stops auto-scrolling and gets OnDragLeave before
        // the new one gets OnDragEnter.
        if (target != m_dropTarget)
        {
            const RCPtr<LControl> old = m_dropTarget;
            if (!old.IsNull())
            {
                old->StopInertialScroll(0);
                old->StopInertialScroll(1);
                old->OnDragLeave(self);
            }
            m_dropTarget = target;
            if (!target.IsNull())
            {
                ShowNamedCursor("UI_CURSOR_DROP_MOVE");
                target->OnDragEnter(self);
            }
        }
        if (target.IsNull())
        {
            ShowNamedCursor("UI_CURSOR_NO_DROP");
        }
        else
        {
            const PointT<double> inTarget = rootPointer - target->GetRectInRootWindow().GetOrigin();
            target->OnDragOver(self, inTarget.Round());
            // The target chooses per edge whether to auto-scroll, using the same bits as the
            // resize edges; a hit replaces any overshoot found earlier.
            const std::uint32_t flags = target->WantsDragAutoScroll(self);
            const RectT<double> visible = target->GetVisibleContentRect();
            const PointT<double> inContent = rootPointer - target->GetContentOriginInRoot();
            static constexpr std::uint32_t kFarFlag[2] = {0x4, 0x20};
            static constexpr std::uint32_t kNearFlag[2] = {0x8, 0x10};
            for (int axis = 0; axis < 2; ++axis)
            {
                const double start = visible.PositionOnAxis(axis);
                const double extent = visible.ExtentOnAxis(axis);
                const double coordinate = inContent.OnAxis(axis);
                if ((flags & kFarFlag[axis]) != 0 && coordinate > start + extent - kAutoScrollMargin)
                    overshoot[axis] = coordinate - (start + extent - kAutoScrollMargin);
                else if ((flags & kNearFlag[axis]) != 0 && coordinate < start + kAutoScrollMargin)
                    overshoot[axis] = -(start + kAutoScrollMargin - coordinate);
            }
        }
    }

    if (mode == 1 || mode == 3 || mode == 5)
    {
        // Mode 1 scrolls the drop target; modes 3 and 5 scroll the parent.
        const RCPtr<LControl> scroller = mode == 1 ? m_dropTarget : parent;
        if (!scroller.IsNull())
        {
            const RectT<double> bounds = scroller->GetScrollBounds();
            for (int axis = 0; axis < 2; ++axis)
            {
                const double o = overshoot[axis];
                if (o == 0.0)
                {
                    // Leaving the margins stops the auto-scroll on that axis.
                    scroller->StopInertialScroll(axis);
                    continue;
                }
                const double start = bounds.PositionOnAxis(axis);
                const double extent = bounds.ExtentOnAxis(axis);
                // Speed grows with depth into the margin: 9 pixels deep gives 150 pixels a second,
                // made negative toward the near edge.
                const double speed = (std::fabs(o) + 1.0) * kAutoScrollSpeed;
                // With self as feedback, each scroll step calls OnDragMove again.
                scroller->StartInertialScroll(axis, self, o > 0.0 ? speed : -speed, start + extent, start);
            }
        }
    }

    OnDragMoved(param);
    m_inDragMove = 0;
    return VXR_OK;
}

VxRESULT LControl::OnDragEnd()
{
    const RCPtr<LControl> self(this);
    if (m_dragMode == 1)
    {
        ShowNamedCursor("UI_CURSOR_ARROW");
        // Clipping is restored only if OnDragStart turned it off.
        if (m_dragWasUnclipped == 0)
            SetClipToParent(true);
        const PointT<double> parentScroll = m_parent.IsNull() ? PointT<double>::Zero : m_parent->GetScrollOffset();
        for (int axis = 0; axis < 2; ++axis)
        {
            // Axes docked before the drag stay docked. The others are undocked and get the
            // parent's scroll added back, which reverses OnDragStart.
            if (DragWasDockedOn(axis) != 0)
                continue;
            LLayoutDescriptor::PositionSpec position;
            LLayoutDescriptor::SizeSpec size;
            if (Failed(GetAxisPlacement(axis, position, size)))
                continue;
            position.docked = false;
            position.abs += parentScroll.OnAxis(axis);
            SetAxisPlacement(axis, position, size);
        }
        const RCPtr<LControl> target = m_dropTarget;
        if (!target.IsNull())
        {
            target->StopInertialScroll(0);
            target->StopInertialScroll(1);
            // OnDrop comes before OnDragLeave, and the target is released afterwards.
            target->OnDrop(self);
            target->OnDragLeave(self);
            m_dropTarget = nullptr;
        }
    }
    else if (!m_parent.IsNull())
    {
        const RCPtr<LControl> parent = m_parent;
        // Other modes may have left the parent auto-scrolling.
        parent->StopInertialScroll(0);
        parent->StopInertialScroll(1);
    }
    return VXR_OK;
}

VxRESULT LControl::OnDrop(const RCPtr<LControl>& /*dragged*/)
{
    // The base version accepts no drop and reports failure.
    VX_ASSERT_FALSE();
    return VXR_E_FAIL;
}

RCPtr<LControl> LControl::FindDropTarget(const RCPtr<LControl>& dragged, const PointT<int>& point)
{
    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    // Controls already looked through. The list only grows, so each hit test also skips every
    // control met before.
    RCPtrArray<LControl> excluded;
    if (!dragged.IsNull())
        excluded.Add(dragged);
    RCPtr<LControl> control(this);
    while (!control.IsNull())
    {
        if (control->AcceptsDrop(dragged))
            return control;
        // A clipping control hands the search to its parent, which lies under it.
        if (control->m_layout.IsNull() || control->m_layout->ClipToParent)
        {
            control = control->m_parent;
            continue;
        }
        // A control that does not clip may lie over anything: look through it
        // and what it holds at the point.
        if (rootWindow.IsNull())
            return nullptr;
        // The non-clipping control and all its descendants are hidden from the hit test, then made
        // hittable again.
        excluded.Add(control);
        control->CollectDescendants(excluded);
        for (std::uint32_t i = 0; i < excluded.GetCount(); ++i)
            excluded[i]->m_hitTestExcluded = 1;
        RCPtr<LControl> found;
        PointT<int> inFound{0, 0};
        rootWindow->HitTest(found, point, inFound, false);
        for (std::uint32_t i = 0; i < excluded.GetCount(); ++i)
            excluded[i]->m_hitTestExcluded = 0;
        for (std::uint32_t i = 0; !found.IsNull() && i < excluded.GetCount(); ++i)
        {
            // A hit on an excluded control would repeat the same step, so the search gives up.
            if (excluded[i] == found)
            {
                VX_ASSERT_FALSE();
                return nullptr;
            }
        }
        control = found;
    }
    // Reached when the walk passes the top, or the hit test finds nothing, without a control
    // accepting the drop.
    return nullptr;
}

// ---- Inertial scrolling ----------------------------------------------------------------

VxRESULT LControl::StartInertialScroll(int axis, const RCPtr<LControl>& feedback, double velocity, double maximum,
                                       double minimum)
{
    if (axis < 0 || axis > 1)
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    InertialAxis& state = m_inertial[axis];
    state.velocity = velocity;
    state.maximum = maximum;
    state.minimum = minimum;
    state.feedback = feedback;
    // A scroll already running only takes the new speed, range and feedback; its clock and its
    // idle request stay, so each start pairs with one ReleaseIdle in StopInertialScroll.
    if (state.running == 0)
    {
        state.running = 1;
        state.lastTick = ElapsedSeconds();
        RequestIdle();
    }
    return VXR_OK;
}

VxRESULT LControl::StopInertialScroll(int axis)
{
    if (axis < 0 || axis > 1)
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    InertialAxis& state = m_inertial[axis];
    // The feedback is cleared even when no scroll is running.
    state.feedback = nullptr;
    if (state.running == 0)
        return VXR_NOTHING_DONE;
    state.running = 0;
    m_decelerating[axis] = 0;
    ReleaseIdle();
    return VXR_OK;
}

bool LControl::IsInertialScrolling(int axis) const noexcept
{
    return axis >= 0 && axis <= 1 && m_inertial[axis].running != 0;
}

double LControl::GetInertialVelocity(int axis) const noexcept
{
    return axis >= 0 && axis <= 1 ? m_inertial[axis].velocity : 0.0;
}

void LControl::StepInertialScrolls()
{
    const RCPtr<LControl> self(this);
    for (int axis = 0; axis < 2; ++axis)
    {
        InertialAxis& state = m_inertial[axis];
        if (state.running == 0)
            continue;
        const double now = ElapsedSeconds();
        const double seconds = now - state.lastTick;
        // Whole pixels per step: 0.05 s at 150 a second gives 7.5, which rounds to 8. The clock
        // advances whether or not the content moves.
        const std::int32_t step = RoundHalfAwayFromZero(seconds * state.velocity);
        state.lastTick = now;
        if (step != 0)
        {
            // The offset stays between the minimum and maximum given at start.
            const double offset = std::min(std::max(m_scrollOffset.OnAxis(axis) + step, state.minimum), state.maximum);
            SetScrollOffsetAxis(axis, offset);
            const RCPtr<LControl> feedback = state.feedback;
            const RCPtr<LRootWindow> rootWindow = FindRootWindow();
            if (!feedback.IsNull() && !rootWindow.IsNull())
            {
                // The dragged control keeps following the pointer over the
                // content that moves under it.
                const PointT<int> pointer = rootWindow->GetPointerPosition();
                const PointT<double> inFeedback =
                    PointT<double>{double(pointer.x), double(pointer.y)} - feedback->GetRectInRootWindow().GetOrigin();
                feedback->OnDragMove(LPointWithModifiersParam::Create(
                    inFeedback.Round(), static_cast<std::uint32_t>(rootWindow->GetModifierKeys()), 0));
            }
        }
        // OnDragMove above may have stopped this axis, hence the running check. Only a fling
        // decelerates, and only once kFlingCoastMs has passed since the release.
        if (state.running != 0 && m_decelerating[axis] != 0 && Now() - m_releaseTimeMs > kFlingCoastMs)
        {
            // Example: m_deceleration 2000 over 0.016 s takes off 32, so 1500 becomes 1468 with
            // its sign kept; reaching zero stops the axis.
            const double reduction = RoundHalfAwayFromZero(seconds * m_deceleration);
            const double speed = std::fabs(state.velocity) - reduction;
            if (speed <= 0.0)
                StopInertialScroll(axis);
            else
                state.velocity = state.velocity < 0.0 ? -speed : speed;
        }
    }
}

// ---- Wheel -----------------------------------------------------------------------------

RCPtr<LControl> LControl::NextWheelTarget(const PointT<int>& rootPoint, RCPtrArray<LControl>& excluded)
{
    // When this control and every ancestor clip, the parent lies under it and receives the wheel
    // next.
    bool allClip = true;
    for (const LControl* control = this; control != nullptr && allClip; control = control->m_parent.Get())
        allClip = control->m_layout.IsNull() || control->m_layout->ClipToParent;
    if (allClip)
        return m_parent;
    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    if (rootWindow.IsNull())
        return nullptr;
    // A control met a second time would send the wheel round for ever.
    for (std::uint32_t i = 0; i < excluded.GetCount(); ++i)
    {
        if (excluded[i].Get() == this)
            return nullptr;
    }
    // The list is shared across the whole walk, so every control passed so far is hidden from the
    // hit test.
    excluded.Add(RCPtr<LControl>(this));
    for (std::uint32_t i = 0; i < excluded.GetCount(); ++i)
        excluded[i]->m_hitTestExcluded = 1;
    RCPtr<LControl> found;
    PointT<int> inFound{0, 0};
    rootWindow->HitTest(found, rootPoint, inFound, false);
    for (std::uint32_t i = 0; i < excluded.GetCount(); ++i)
        excluded[i]->m_hitTestExcluded = 0;
    return found;
}

namespace
{
VxRESULT WalkWheel(const RCPtr<LControl>& start, const RCPtr<LMouseWheelParam>& param, bool vertical,
                   const PointT<int>& rootPoint,
                   RCPtr<LControl> (LControl::*next)(const PointT<int>&, RCPtrArray<LControl>&))
{
    RCPtrArray<LControl> excluded;
    for (RCPtr<LControl> control = start; !control.IsNull();)
    {
        const VxRESULT result =
            vertical ? control->ProcessMouseWheel(param) : control->ProcessHorizontalMouseWheel(param);
        // Each control in turn is offered the wheel; the first result other than VXR_NOTHING_DONE
        // ends the walk and is returned.
        if (result != VXR_NOTHING_DONE)
            return result;
        control = (control.Get()->*next)(rootPoint, excluded);
    }
    return VXR_NOTHING_DONE;
}
} // namespace

VxRESULT LControl::OnMouseWheel(const RCPtr<LMouseWheelParam>& param)
{
    if (param.IsNull())
    {
        VX_ASSERT_FALSE();
        return -1;
    }
    // The pointer is converted to root coordinates once, since the walk may reach controls
    // anywhere in the tree.
    const PointT<int> rootPoint =
        (GetRectInRootWindow().GetOrigin() + PointT<double>{double(param->point.x), double(param->point.y)}).Round();
    return WalkWheel(RCPtr<LControl>(this), param, true, rootPoint, &LControl::NextWheelTarget);
}

VxRESULT LControl::OnMouseWheelHorizontal(const RCPtr<LMouseWheelParam>& param)
{
    if (param.IsNull())
    {
        VX_ASSERT_FALSE();
        return -1;
    }
    const PointT<int> rootPoint =
        (GetRectInRootWindow().GetOrigin() + PointT<double>{double(param->point.x), double(param->point.y)}).Round();
    return WalkWheel(RCPtr<LControl>(this), param, false, rootPoint, &LControl::NextWheelTarget);
}

// ---- Cursor and context menu -------------------------------------------------------------

void LControl::ShowNamedCursor(const char* name)
{
    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    IControlHost* const host = GetControlHost();
    // Without a root window or a host, the cursor stays as it is.
    if (rootWindow.IsNull() || host == nullptr)
        return;
    rootWindow->SetCursor(host->LoadCursor(Text(name)));
}

VxRESULT LControl::ShowContextMenu(const RCPtr<LMenuDescriptor>& menu)
{
    static const char* const kPopupName = "contextMenu";
    if (menu.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    IControlHost* const host = GetControlHost();
    if (host == nullptr || host->GetControlFactory().IsNull())
        return VXR_E_FAIL;
    const RCPtr<LControlFactory> factory = host->GetControlFactory();
    // The pop-up comes from the factory's descriptor named contextMenu and is created with this
    // control passed in.
    const RCPtr<LControlDescriptor> descriptor = factory->FindControlDescriptor(Text(kPopupName));
    if (descriptor.IsNull())
        return VXR_E_FAIL;
    // One menu at a time: an existing child named contextMenu makes the call fail.
    if (!FindChild(Text(kPopupName)).IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const RCPtr<LControl> self(this);
    const RCPtr<LControl> popup = factory->CreateControl(descriptor, self);
    if (popup.IsNull())
        return VXR_E_FAIL;
    IContextMenuPopup* const menuPopup = dynamic_cast<IContextMenuPopup*>(popup.Get());
    if (menuPopup == nullptr)
    {
        // Not a pop-up menu: it goes again, so that the name stays free.
        VX_ASSERT_FALSE();
        RemoveChildDeferred(popup);
        return VXR_E_FAIL;
    }
    // Kept hidden until Open, after the menu is set and OnContextMenuOpening has run.
    popup->SetVisible(false);
    menuPopup->SetMenu(menu);
    OnContextMenuOpening(popup);
    return menuPopup->Open();
}
} // namespace Vx
