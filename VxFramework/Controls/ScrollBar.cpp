/*
 * LScrollbar keeps a normalized value from 0 to 1 and mirrors it as the thumb's position along the
 * channel. Initialize finds the parts and registers the handlers. OnCreated and OnBoundsChanged
 * measure the channel, and from those measurements UpdateThumbLength and UpdateThumbPosition place
 * the thumb. While the thumb is dragged, OnThumbMove sets the value straight from the thumb's
 * position, and SetValue only holds a pending value that is applied when the drag ends. A press in
 * the channel pages once, then ProcessIdle repeats the paging on mChannelRepeat while the pointer
 * stays on the pressed side; ShowPressedLook marks that side. Step buttons and sibling keys all
 * end in LineStep, PageStep or SetValue.
 */
#include "VxFramework/Controls/ScrollBar.h"

#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ControlBase/RootWindow.h"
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
LScrollbar::LScrollbar(const RCPtr<LControl>& parent, const Text& name) : LControl(parent, name)
{
    // Qualified with LControl. During construction neither the thumb nor the channel exists, so
    // the override's rescaling and thumb update would have nothing to act on.
    LControl::SetValueRange(0, 0.0, 100.0);
}

LScrollbar::~LScrollbar()
{
    mThumb = nullptr;
    mBarHandler = nullptr;
}

double LScrollbar::SetValue(double normalized)
{
    // During a drag the latest request wins. For example, calls with 0.3 and then 0.6 leave 0.6
    // pending, and the value stays where the pointer put it until the drag ends.
    if (mDragging)
    {
        mPendingValue = normalized;
        return m_value;
    }
    return SetValueNow(normalized);
}

double LScrollbar::SetValueNow(double normalized)
{
    // A step that is no number would lose the position: refused.
    if (std::isnan(normalized))
    {
        VX_ASSERT_FALSE();
        return m_value;
    }
    // Example: 1.3 is stored as 1.0 and -0.2 as 0.0, so line and page steps stop at the ends.
    const double clamped = std::max(0.0, std::min(normalized, 1.0));
    // The caller gets what the base stored, not the clamped input.
    const double stored = LControl::SetValue(clamped);
    UpdateThumbPosition();
    return stored;
}

VxRESULT LScrollbar::SetValueRange(std::int32_t scale, double minimum, double maximum)
{
    // The scaled value is read in the old range before the range changes, then converted back to a
    // normalized value in the new one. For a linear range, 0.5 of 0..100 is 50, which becomes 0.25
    // of 0..200.
    const double scaled = NormalizedToValue(m_value);
    const VxRESULT result = LControl::SetValueRange(scale, minimum, maximum);
    // This goes through SetValue, so it clamps a scaled value the new range no longer holds, and
    // during a drag it only becomes pending.
    SetValue(ValueToNormalized(scaled));
    UpdateThumbPosition();
    return result;
}

VxRESULT LScrollbar::Initialize()
{
    // If the base fails, no parts are looked up and no handlers are registered.
    if (LControl::Initialize() < 0)
        return VXR_E_FAIL;
    // The handler table must exist before any registration below and before the SetKeyMask call at
    // the end.
    mBarHandler = MakeHandlerTable(this);

    // A null part skips only the registrations that need it; the thumb is looked up inside the
    // channel.
    mChannel = FindRequiredPart(*this, kChannelPart);
    if (!mChannel.IsNull())
    {
        RegisterHandlerOrAssert(mBarHandler, &LScrollbar::OnChannelLeftDrag, mChannel, Nid::kLeftDragConditionChange);
        RegisterHandlerOrAssert(mBarHandler, &LScrollbar::OnChannelHover, mChannel, Nid::kHoverConditionChange);
        mThumb = FindRequiredPart<LButton>(*mChannel, kThumbPart);
        if (!mThumb.IsNull())
        {
            RegisterHandlerOrAssert(mBarHandler, &LScrollbar::OnThumbMove, mThumb, Nid::kMouseMove);
            RegisterHandlerOrAssert(mBarHandler, &LScrollbar::OnThumbLeftDrag, mThumb, Nid::kLeftDragConditionChange);
            // Pressed for the whole drag, also where the pointer leaves it.
            mThumb->SetHoldPressedLook(true);
        }
    }

    mDec = FindRequiredPart<LButton>(*this, kDecreasePart);
    mInc = FindRequiredPart<LButton>(*this, kIncreasePart);
    // Both buttons go to the same handler, and OnStepButton tells them apart by their names.
    for (const RCPtr<LButton>& step : {mDec, mInc})
    {
        if (step.IsNull())
            continue;
        RegisterHandlerOrAssert(mBarHandler, &LScrollbar::OnStepButton, step, Nid::kButtonAutoRepeat);
        // One step at the press, then repeated while held.
        step->SetAutoRepeat(true);
        step->SetRepeatActive(false);
    }

    if (!mDec.IsNull() && !mInc.IsNull())
    {
        const RectT<double>& dec = mDec->GetBounds();
        const RectT<double>& inc = mInc->GetBounds();
        // The orientation comes from how the step buttons are offset. With dec at (0,0) and inc at
        // (80,0), 80 > 0 gives 0, horizontal. With inc at (0,80), 0 > 80 fails, giving 1,
        // vertical. Without both buttons the default of 1 stays.
        mOrientation = inc.x - dec.x > inc.y - dec.y ? 0 : 1;
    }

    // Measures the channel now that the parts are known.
    OnBoundsChanged();
    // 255 enables all eight keys. Because mKeyMask is still 0 and the handler table now exists,
    // this call also registers the key handlers.
    SetKeyMask(255);
    return VXR_OK;
}

VxRESULT LScrollbar::OnCreated()
{
    const VxRESULT result = LControl::OnCreated();
    if (result < 0)
    {
        VX_ASSERT_FALSE();
        return result;
    }
    const RCPtr<LControl> self(this);
    // Each part is made non-focusable. A missing part is an assertion here rather than an error
    // return.
    for (const RCPtr<LControl>& part :
         {self, RCPtr<LControl>(mDec), RCPtr<LControl>(mInc), mChannel, RCPtr<LControl>(mThumb)})
    {
        if (part.IsNull())
            VX_ASSERT_FALSE();
        else
            part->SetNotFocusable(true);
    }
    if (!mThumb.IsNull())
        mMinThumbLength = mThumb->GetBounds().ExtentOnAxis(1 - Axis());
    // Measures again, now that the minimum thumb length is known.
    OnBoundsChanged();
    return VXR_OK;
}

VxRESULT LScrollbar::OnBoundsChanged()
{
    const VxRESULT result = LControl::OnBoundsChanged();
    if (mThumb.IsNull() || mChannel.IsNull())
        return result;
    const int axis = Axis();
    const RectT<double> look = mChannel->GetLookBounds(-1);
    mChannelStart = 0.0;
    // The origin is the channel's position in the bar plus its look's offset; OnThumbMove
    // subtracts it to turn pointer positions into travel positions.
    mChannelOrigin = mChannel->GetBounds().PositionOnAxis(axis) + look.PositionOnAxis(axis);
    mChannelLength = look.ExtentOnAxis(axis);
    UpdateThumbLength();
    return result;
}

void LScrollbar::SetThumbSize(double fraction)
{
    // The negated test also catches NaN. NaN > 1.0 is false, so NaN becomes 0.0.
    if (!(fraction >= 0.0 && fraction <= 1.0))
    {
        VX_ASSERT_FALSE();
        fraction = fraction > 1.0 ? 1.0 : 0.0;
    }
    mThumbSize = fraction;
    UpdateThumbLength();
}

void LScrollbar::UpdateThumbLength()
{
    if (mThumb.IsNull() || mChannel.IsNull())
        return;
    const int axis = Axis();
    // Rounded half up. Example: a channel of 200 with size 0.1 gives 20. A channel of 100 gives
    // 10, which is raised to a minimum of 16.
    mThumbLength = std::floor(std::max(mMinThumbLength, (mChannelLength - mChannelStart) * mThumbSize) + 0.5);
    // The length is read in place: copying the placement out copies its
    // control names, and a bar moved by a scroll keeps its length.
    const RCPtr<LLayoutDescriptor>& layout = mThumb->GetLayout();
    // If the layout already holds this length, the thumb is only repositioned.
    if (!layout.IsNull() && layout->OnAxis(axis).sizeAbs == mThumbLength)
    {
        UpdateThumbPosition();
        return;
    }
    LLayoutDescriptor::PositionSpec position;
    LLayoutDescriptor::SizeSpec size;
    // The placement is written only when it can be read and differs, so an unchanged length causes
    // no layout change.
    if (mThumb->GetAxisPlacement(axis, position, size) >= 0 && size.abs != mThumbLength)
    {
        size.abs = mThumbLength;
        mThumb->SetAxisPlacement(axis, position, size);
    }
    UpdateThumbPosition();
}

void LScrollbar::UpdateThumbPosition()
{
    // During a drag the thumb follows the pointer, not the value, so nothing is moved here.
    if (mDragging || mThumb.IsNull() || mChannel.IsNull())
        return;
    const int axis = Axis();
    const double travel = mChannelLength - mChannelStart - mThumbLength;
    // Example: channel 200, thumb 20 and value 0.25 give a travel of 180 and a position of 45.
    // Value 1 puts the thumb's end at the channel's end.
    const double position = RoundHalfAwayFromZero<double>(mChannelStart + travel * m_value);
    // An unchanged position is left alone, so no placement is written.
    if (position == mThumb->GetBounds().PositionOnAxis(axis))
        return;
    LLayoutDescriptor::PositionSpec spec;
    LLayoutDescriptor::SizeSpec size;
    if (mThumb->GetAxisPlacement(axis, spec, size) < 0)
        return;
    spec.abs = position;
    mThumb->SetAxisPlacement(axis, spec, size);
}

namespace
{
VxRESULT SetStep(double& stored, double step)
{
    // The negated test rejects NaN as well as negative steps.
    if (!(step >= 0.0))
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    stored = step;
    return VXR_OK;
}
} // namespace

VxRESULT LScrollbar::SetLineStep(double step)
{
    return SetStep(mLineStep, step);
}

VxRESULT LScrollbar::SetPageStep(double step)
{
    return SetStep(mPageStep, step);
}

VxRESULT LScrollbar::LineStep(bool forward)
{
    // Goes through SetValue, so the result is clamped at the ends and only pending during a drag.
    SetValue(m_value + (forward ? mLineStep : -mLineStep));
    return VXR_OK;
}

VxRESULT LScrollbar::PageStep(bool forward)
{
    SetValue(m_value + (forward ? mPageStep : -mPageStep));
    return VXR_OK;
}

VxRESULT LScrollbar::SetKeyMask(std::int32_t mask)
{
    // An invalid mask is still applied through its low byte: 0x1FF stores 0xFF and returns
    // VXR_E_INVALIDARG.
    const bool valid = mask >= 0 && mask <= 255;
    if (!valid)
        VX_ASSERT_FALSE();
    const std::int32_t bits = mask & 0xFF;
    // Registration happens only when the mask first goes from 0 to nonzero. A mask set before the
    // handler table exists is stored without registering, and later calls do not register because
    // the mask is no longer 0. Going back to 0 leaves the handlers registered, and OnSiblingKey
    // then ignores every key.
    if (bits != 0 && mKeyMask == 0 && !m_parent.IsNull() && !mBarHandler.IsNull())
    {
        RegisterHandlerOrAssert(mBarHandler, &LScrollbar::OnSiblingKey, m_parent, Nid::kSiblingKey);
        // The keys the bar is handed itself come without a distributor.
        RegisterLocalHandlerOrAssert(mBarHandler, &LScrollbar::OnSiblingKey, Nid::kSiblingKey);
    }
    mKeyMask = bits;
    return valid ? VXR_OK : VXR_E_INVALIDARG;
}

// ---- The thumb ------------------------------------------------------------------

NotificationHandlerResultCode LScrollbar::OnThumbLeftDrag(const RCPtr<LNotificationDistributor>& /*from*/,
                                                          const ConstRCPtr<LNotification>& notification)
{
    const RCPtr<LConditionsParam> conditions = NotificationParam<LConditionsParam>(notification);
    if (conditions.IsNull() || mThumb.IsNull())
        return 1;
    // Only a change in the dragging bit starts or ends a drag; other condition changes pass
    // through.
    const bool was = (conditions->previous & kLeftDragging) != 0;
    const bool is = (conditions->current & kLeftDragging) != 0;
    if (!was && is)
    {
        // The press point is in the channel's content, where the thumb lies.
        const RectT<double>& thumb = mThumb->GetBounds();
        mDragging = true;
        // The grab offset is the press point minus the thumb's origin, rounded, so the thumb keeps
        // the same spot under the pointer.
        mGrabOffset = PointT<std::int32_t>{RoundHalfAwayFromZero(conditions->point.x - thumb.x),
                                           RoundHalfAwayFromZero(conditions->point.y - thumb.y)};
        // Clears any old pending value so that only requests made during this drag are applied at
        // its end.
        mPendingValue = -1.0;
    }
    else if (was && !is)
    {
        // mDragging is cleared before SetValue so the pending value goes through SetValueNow
        // instead of being held again.
        mDragging = false;
        const double pending = mPendingValue;
        mPendingValue = -1.0;
        // -1 marks that nothing is pending. In-range values are applied, anything else is dropped.
        if (pending >= 0.0 && pending <= 1.0)
            SetValue(pending);
    }
    return 1;
}

NotificationHandlerResultCode LScrollbar::OnThumbMove(const RCPtr<LNotificationDistributor>& /*from*/,
                                                      const ConstRCPtr<LNotification>& notification)
{
    if (!mDragging || mThumb.IsNull() || mChannel.IsNull())
        return 1;
    const RCPtr<LPointWithModifiersParam> move = NotificationParam<LPointWithModifiersParam>(notification);
    if (move.IsNull())
        return 1;
    const int axis = Axis();
    const PointT<double> inBar = ConvertPointFromControl(
        mThumb, PointT<double>{static_cast<double>(move->point.x), static_cast<double>(move->point.y)});
    const double grab = mGrabOffset.OnAxis(axis);
    const double travelEnd = mChannelLength - mThumbLength;
    // The thumb's position in the channel is the pointer in the bar, minus the rounded channel
    // origin, minus the bar's look offset, minus the grab offset.
    double position = inBar.OnAxis(axis) - RoundHalfAwayFromZero<double>(mChannelOrigin) -
                      GetLookBounds(-1).PositionOnAxis(axis) - grab;
    // Clamped to the travel. Example: channel 200 and thumb 20 allow positions 0 to 180.
    position = std::max(mChannelStart, std::min(position, travelEnd));
    if (position == mThumb->GetBounds().PositionOnAxis(axis))
        return 1;
    LLayoutDescriptor::PositionSpec spec;
    LLayoutDescriptor::SizeSpec size;
    if (mThumb->GetAxisPlacement(axis, spec, size) >= 0)
    {
        spec.abs = position;
        mThumb->SetAxisPlacement(axis, spec, size);
    }
    // A thumb as long as the channel has no travel: the value stays.
    const double travel = mChannelLength - mChannelStart - mThumbLength;
    if (travel > 0.0)
        LControl::SetValue(std::max(0.0, std::min(1.0, (position - mChannelStart) / travel)));
    return 1;
}

// ---- The channel ------------------------------------------------------------------

std::int32_t LScrollbar::ClassifyChannelPoint(double along) const
{
    // Without a thumb every point counts as on it, so a press does not page.
    if (mThumb.IsNull())
        return 0;
    const double thumbStart = mThumb->GetBounds().PositionOnAxis(Axis());
    const double thumbEnd = thumbStart + mThumbLength;
    // The bounds are inclusive. With the thumb at 45, length 20, in a channel of 200: 30 gives 1,
    // 50 gives 0, 70 gives 2 and 210 gives 0.
    if (mChannelStart <= along && along <= thumbStart)
        return 1;
    if (thumbEnd <= along && along <= mChannelLength)
        return 2;
    return 0;
}

bool LScrollbar::PointerInChannel(PointT<double>& point) const
{
    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    if (rootWindow.IsNull() || mChannel.IsNull())
        return false;
    const PointT<int> pointer = rootWindow->GetPointerPosition();
    const RectT<double> inRoot = mChannel->GetRectInRootWindow();
    // The pointer's root-window position minus the channel's root-window rectangle.
    point = PointT<double>{pointer.x - inRoot.x, pointer.y - inRoot.y};
    return true;
}

void LScrollbar::ShowPressedLook(const PointT<double>* at)
{
    if (mChannel.IsNull() || mThumb.IsNull())
        return;
    const int axis = Axis();
    const RectT<double> look = mChannel->GetLookBounds(-1);
    PointT<double> pointer = at != nullptr ? *at : PointT<double>{0.0, 0.0};
    bool onPressedSide = false;
    // With no press, or with no point given and no root window, the normal look is shown.
    if (mPressRegion != 0 && (at != nullptr || PointerInChannel(pointer)))
    {
        // The channel's whole rectangle in its own frame. A pointer outside it never counts as on
        // the pressed side.
        const RectT<double> whole{0.0, 0.0, mChannel->GetBounds().width, mChannel->GetBounds().height};
        onPressedSide = whole.Contains(pointer) &&
                        ClassifyChannelPoint(pointer.OnAxis(axis) - look.PositionOnAxis(axis)) == mPressRegion;
    }
    // The normal look alone is shown when the pointer is off the pressed side or either look is
    // missing.
    if (!onPressedSide || !mChannel->HasLook(kChannelPressedLook) || !mChannel->HasLook(kChannelNormalLook))
    {
        mChannel->ClearLookRegions();
        if (mChannel->HasLook(kChannelNormalLook))
            mChannel->SetLook(kChannelNormalLook);
        return;
    }
    // The pressed look between the thumb and the channel's end on the
    // pressed side, the normal look on the rest.
    const double thumbStart = mThumb->GetBounds().PositionOnAxis(axis) + look.PositionOnAxis(axis);
    const double thumbEnd = thumbStart + mThumbLength;
    // Region 1 spans from the look's start to the thumb; region 2 spans from the thumb's end to
    // the look's end.
    const double from = mPressRegion == 1 ? look.PositionOnAxis(axis) : thumbEnd;
    const double to = mPressRegion == 1 ? thumbStart : look.PositionOnAxis(axis) + look.ExtentOnAxis(axis);
    RectT<double> pressed = look;
    // A negative extent is clamped to 0, giving an empty pressed area.
    pressed.SetOnAxis(axis, from, std::max(0.0, to - from));
    RgnLight region;
    region.AddRect(pressed.Round());
    mChannel->SetLookWeight(kChannelNormalLook, false, 1.0f);
    mChannel->SetLookWeight(kChannelPressedLook, false, 1.0f);
    mChannel->SetLookRegion(kChannelPressedLook, region);
    // The normal look covers everything outside the pressed region.
    mChannel->SetLookRegionExcluding(kChannelNormalLook, kChannelPressedLook);
}

NotificationHandlerResultCode LScrollbar::OnChannelLeftDrag(const RCPtr<LNotificationDistributor>& /*from*/,
                                                            const ConstRCPtr<LNotification>& notification)
{
    const RCPtr<LConditionsParam> conditions = NotificationParam<LConditionsParam>(notification);
    if (conditions.IsNull() || mChannel.IsNull())
        return 1;
    const std::uint32_t previous = conditions->previous;
    const std::uint32_t current = conditions->current;
    // Only a fresh press starts paging, and only while no channel press is already active.
    if ((previous & kLeftPressed) == 0 && (current & kLeftPressed) != 0 && mPressRegion == 0)
    {
        const int axis = Axis();
        // The press point is in the bar's content, where the channel lies;
        // the pointer the window reports may not have reached it yet.
        const PointT<double> press{conditions->point.x - mChannel->GetBounds().x,
                                   conditions->point.y - mChannel->GetBounds().y};
        // Measured in the look's frame, like ClassifyChannelPoint's input. A press on the thumb
        // gives 0 and is ignored.
        mPressRegion = ClassifyChannelPoint(press.OnAxis(axis) - mChannel->GetLookBounds(-1).PositionOnAxis(axis));
        if (mPressRegion == 0)
            return 1;
        // One page at once: forward after the thumb, backward before it.
        PageStep(mPressRegion == 2);
        ShowPressedLook(&press);
        // The timer and idle processing drive the repeated paging in ProcessIdle.
        mChannelRepeat.Start();
        RequestIdle();
        return 1;
    }
    // The press ends with the capture (or with the button, should the
    // capture go with it in the same change).
    const bool captureLost = (previous & kCapture) != 0 && (current & kCapture) == 0;
    // A press ends when the capture is lost, or when neither pressed nor dragging is set anymore.
    const bool released = (current & (kLeftPressed | kLeftDragging)) == 0;
    if (mPressRegion != 0 && (captureLost || released))
    {
        mPressRegion = 0;
        mChannelRepeat.Stop();
        ShowPressedLook();
        // Balances the RequestIdle made when the press started.
        ReleaseIdle();
    }
    return 1;
}

NotificationHandlerResultCode LScrollbar::OnChannelHover(const RCPtr<LNotificationDistributor>& /*from*/,
                                                         const ConstRCPtr<LNotification>& notification)
{
    const RCPtr<LConditionsParam> conditions = NotificationParam<LConditionsParam>(notification);
    if (conditions.IsNull())
        return 1;
    if ((conditions->previous & kHoverOrHighlight) == 0 && (conditions->current & kHoverOrHighlight) != 0)
    {
        // Time spent off the channel does not count towards the repeat.
        mChannelRepeat.Resume();
        if (mPressRegion != 0)
            ShowPressedLook();
    }
    return 1;
}

VxRESULT LScrollbar::ProcessIdle()
{
    const VxRESULT result = LControl::ProcessIdle();
    if (mPressRegion == 0 || mChannel.IsNull())
        return result;
    PointT<double> pointer{0.0, 0.0};
    if (!PointerInChannel(pointer))
        return result;
    const int axis = Axis();
    const RectT<double> whole{0.0, 0.0, mChannel->GetBounds().width, mChannel->GetBounds().height};
    const double along = pointer.OnAxis(axis) - mChannel->GetLookBounds(-1).PositionOnAxis(axis);
    // Paging waits while the pointer is off the channel or on the other side. Once the thumb
    // passes the pointer, the classification changes and the repeat stops.
    if (!whole.Contains(pointer) || ClassifyChannelPoint(along) != mPressRegion)
        return result;
    // Poll tells whether the next repeat is due.
    if (mChannelRepeat.Poll())
    {
        PageStep(mPressRegion == 2);
        ShowPressedLook();
    }
    return result;
}

// ---- Step buttons and keys ------------------------------------------------------------

NotificationHandlerResultCode LScrollbar::OnStepButton(const RCPtr<LNotificationDistributor>& from,
                                                       const ConstRCPtr<LNotification>& /*notification*/)
{
    // The sender is the step button that sent the notification.
    const LControl* const sender = dynamic_cast<const LControl*>(from.Get());
    if (sender == nullptr)
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    if (sender->GetName() == kDecreasePart)
        LineStep(false);
    else if (sender->GetName() == kIncreasePart)
        LineStep(true);
    return 1;
}

NotificationHandlerResultCode LScrollbar::OnSiblingKey(const RCPtr<LNotificationDistributor>& /*from*/,
                                                       const ConstRCPtr<LNotification>& notification)
{
    const RCPtr<LSiblingKeyParam> sibling = NotificationParam<LSiblingKeyParam>(notification);
    // The handler returns 0 in every case; a handled key is marked only by clearing unhandled.
    if (sibling.IsNull() || !IsVisible(true))
        return 0;
    struct Binding
    {
        int virtualKey;
        std::uint32_t bit;
        int orientation; // -1 both
        int action;      // 0 line back, 1 line forward, 2 page back, 3 page forward, 4 start, 5 end
    };
    // Arrows act only in their own orientation, page keys act only on a vertical bar, and Home and
    // End act on both.
    static constexpr Binding kBindings[] = {
        {Vk::kUp, kKeyUp, 1, 0},       {Vk::kDown, kKeyDown, 1, 1},     {Vk::kLeft, kKeyLeft, 0, 0},
        {Vk::kRight, kKeyRight, 0, 1}, {Vk::kPageUp, kKeyPageUp, 1, 2}, {Vk::kPageDown, kKeyPageDown, 1, 3},
        {Vk::kHome, kKeyHome, -1, 4},  {Vk::kEnd, kKeyEnd, -1, 5},
    };
    for (const Binding& binding : kBindings)
    {
        if (sibling->key.code != KeyCode(binding.virtualKey, 0u).code)
            continue;
        // A matching key that is masked off, or meant for the other orientation, ends the search
        // and leaves the key unhandled.
        if ((static_cast<std::uint32_t>(mKeyMask) & binding.bit) == 0 ||
            (binding.orientation >= 0 && binding.orientation != mOrientation))
            return 0;
        switch (binding.action)
        {
        case 0:
        case 1:
            LineStep(binding.action == 1);
            break;
        case 2:
            // The page keys step by mPageStep through SetValue, the same as PageStep.
            SetValue(m_value - mPageStep);
            break;
        case 3:
            SetValue(m_value + mPageStep);
            break;
        case 4:
            SetValue(0.0);
            break;
        default:
            SetValue(1.0);
            break;
        }
        // Marks the key as handled.
        sibling->unhandled = 0;
        return 0;
    }
    return 0;
}

VX_NOTIFICATION_HANDLER_CHAIN(LScrollbar, LControl, mBarHandler, IsCreated())
} // namespace Vx
