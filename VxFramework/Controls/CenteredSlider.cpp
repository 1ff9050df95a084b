/*
 * Keeps the starts of two range-bounds panels on the centre of the thumb, along the track's axis.
 * Initialize finds both panels and lets presses pass through them and their fills. It also
 * registers OnThumbMove for the thumb's mouse-move and places the panels once. After that, every
 * ApplyValue and every thumb mouse-move places them again through UpdateRangeBounds.
 * UpdateRangeBounds takes the axis from the thumbStart and thumbEnd parts and changes only the
 * panels' position on that axis.
 */
#include "VxFramework/Controls/CenteredSlider.h"

#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"

namespace Vx
{
LCenteredSlider::LCenteredSlider(const RCPtr<LControl>& parent, const Text& name) : LSlider(parent, name) {}

LCenteredSlider::~LCenteredSlider()
{
    mHighRangeBounds = nullptr;
    mLowRangeBounds = nullptr;
    mCenteredHandler = nullptr;
}

VxRESULT LCenteredSlider::Initialize()
{
    // A failing base initialisation returns before any handler table is made or any part is looked
    // up.
    if (LSlider::Initialize() < 0)
        return VXR_E_FAIL;
    mCenteredHandler = MakeHandlerTable(this);

    // A missing panel is left null; the loop below and UpdateRangeBounds skip null panels.
    mLowRangeBounds = FindRequiredPart(*this, kLowRangeBoundsPart);
    mHighRangeBounds = FindRequiredPart(*this, kHighRangeBoundsPart);
    for (const RCPtr<LControl>& bounds : {mLowRangeBounds, mHighRangeBounds})
    {
        if (bounds.IsNull())
            continue;
        // Presses reach the track and the thumb beneath them.
        bounds->SetHitTestExcluded(true);
        // The fill is optional for each panel.
        const RCPtr<LControl> fill = FindPart(*bounds, kFillPart);
        if (!fill.IsNull())
            fill->SetHitTestExcluded(true);
    }

    // Without a thumb, no mouse-move handler is registered, so the panels follow only ApplyValue.
    const RCPtr<LControl>& thumb = GetThumb();
    if (thumb.IsNull())
        VX_ASSERT_FALSE();
    else
        RegisterHandlerOrAssert(mCenteredHandler, &LCenteredSlider::OnThumbMove, thumb, Nid::kMouseMove);

    // Places the panels once for the initial value.
    UpdateRangeBounds();
    return VXR_OK;
}

double LCenteredSlider::ApplyValue(double normalized)
{
    // The base applies the value first, so the panels read the thumb's new placement; its result
    // is returned unchanged.
    const double result = LSlider::ApplyValue(normalized);
    UpdateRangeBounds();
    return result;
}

void LCenteredSlider::UpdateRangeBounds()
{
    const RCPtr<LControl>& thumb = GetThumb();
    // A skin slip (no thumbStart, so no thumb) must not end the start-up:
    // the panels simply stay where the skin put them.
    if (thumb.IsNull())
    {
        VX_ASSERT_FALSE();
        return;
    }
    const RCPtr<LControl>& start = GetThumbStart();
    const RCPtr<LControl>& end = GetThumbEnd();
    if (start.IsNull() || end.IsNull())
    {
        VX_ASSERT_FALSE();
        return;
    }
    // Axis 0 when the start and end share y (start (10,40), end (200,40)); axis 1 when they share
    // x. If both differ, the track is diagonal and nothing moves.
    int axis = 0;
    if (end->GetBounds().y == start->GetBounds().y)
        axis = 0;
    else if (end->GetBounds().x == start->GetBounds().x)
        axis = 1;
    else
        return;
    LLayoutDescriptor::PositionSpec thumbPosition;
    LLayoutDescriptor::SizeSpec thumbSize;
    if (thumb->GetAxisPlacement(axis, thumbPosition, thumbSize) < 0)
        return;
    // Example: thumb position 100 and size 20 give a centre of 110.
    const double centre = thumbPosition.abs + thumbSize.abs * 0.5;
    for (const RCPtr<LControl>& bounds : {mLowRangeBounds, mHighRangeBounds})
    {
        if (bounds.IsNull())
            continue;
        LLayoutDescriptor::PositionSpec position;
        LLayoutDescriptor::SizeSpec size;
        // A panel whose placement can't be read is skipped; the other is still moved.
        if (bounds->GetAxisPlacement(axis, position, size) < 0)
            continue;
        // Only the position is changed and the size is written back as read, so each panel's reach
        // stays the skin's.
        position.abs = centre;
        bounds->SetAxisPlacement(axis, position, size);
    }
}

// Registered in Initialize for the thumb's kMouseMove.
NotificationHandlerResultCode LCenteredSlider::OnThumbMove(const RCPtr<LNotificationDistributor>& /*from*/,
                                                           const ConstRCPtr<LNotification>& /*notification*/)
{
    UpdateRangeBounds();
    // The slider's own handler moves the thumb next.
    return 0;
}

// Receive and Unregister, declared in the header, are not written out here; this chain of
// mCenteredHandler over LSlider stands for them.
VX_NOTIFICATION_HANDLER_CHAIN(LCenteredSlider, LSlider, mCenteredHandler, IsCreated())
} // namespace Vx
