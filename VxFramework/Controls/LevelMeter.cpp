/*
 * Shows a level, a peak marker and a clip light, all pushed in by the caller through SetLevel. The
 * level is written as the control's own value. A flag stops the value-change callback from feeding
 * that value back into SetLevel. The level sizes the overlay part along the orientation axis
 * chosen in OnCreated. The peak moves the low marker a share of its distance to the high mark's
 * recorded position. A changed clip count lights the clip part. While latched, a click on the clip
 * part, handled by a notification handler registered in SetClipLatch, turns it off and sends a
 * notification.
 */
#include "VxFramework/Controls/LevelMeter.h"

#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/ControlBase/LayoutDescriptor.h"
#include "VxFramework/Controls/PartNames.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/Computation/MathUtils.h"

#include <cmath>

namespace Vx
{
namespace
{
// Levels and peaks arrive from metering code: a value out of range must not
// draw past the meter, and one that is not a number shows nothing.
double ToUnitRange(double value) noexcept
{
    if (std::isnan(value) || value < 0.0)
        return 0.0;
    return value > 1.0 ? 1.0 : value;
}
} // namespace

LLevelMeter::LLevelMeter(const RCPtr<LControl>& parent, const Text& name) : LControl(parent, name) {}

// Drops the parts and the handler table.
LLevelMeter::~LLevelMeter()
{
    mClipButton = nullptr;
    mActiveOverlay = nullptr;
    mPeakLo = nullptr;
    mHandler = nullptr;
}

VxRESULT LLevelMeter::Initialize()
{
    const VxRESULT result = LControl::Initialize();
    // The handler table exists from Initialize on, which SetClipLatch needs when it registers with
    // it.
    mHandler = MakeHandlerTable(this);
    mPeakLo = FindPart<LPanel>(*this, kPeakLoPart);
    if (!mPeakLo.IsNull())
        mPeakLo->SetUseParentToolTip(true);
    mActiveOverlay = FindRequiredPart<LPanel>(*this, PartName::kActiveOverlay);
    if (!mActiveOverlay.IsNull())
        mActiveOverlay->SetUseParentToolTip(true);
    mClipButton = FindRequiredPart<LControl>(*this, kClipButtonPart);
    return result;
}

VxRESULT LLevelMeter::OnCreated()
{
    const VxRESULT result = LControl::OnCreated();
    if (Failed(result))
    {
        VX_ASSERT_FALSE();
        return result;
    }
    const RectT<double>& bounds = GetBounds();
    // Decided once from the bounds at creation; a square meter counts as horizontal.
    mOrientation = bounds.height > bounds.width ? 1 : 0;
    if (!mPeakLo.IsNull())
    {
        mPeakLo->SetVisible(false);
        mPeakLo->SetNotFocusable(true);
        // The marker's position at creation is kept as the low end of its travel.
        mPeakLoPosition = PointT<double>{mPeakLo->GetBounds().x, mPeakLo->GetBounds().y};
        const RCPtr<LControl> peakHi = FindPart(*this, kPeakHiPart);
        if (!peakHi.IsNull())
        {
            peakHi->SetVisible(false);
            peakHi->SetNotFocusable(true);
            mPeakHiPosition = PointT<double>{peakHi->GetBounds().x, peakHi->GetBounds().y};
        }
        else
        {
            // Without the far mark the marker has nowhere to go.
            VX_ASSERT_FALSE();
            // Dropping mPeakLo turns off all peak handling in SetLevel.
            mPeakLo = nullptr;
        }
    }
    if (!mActiveOverlay.IsNull())
    {
        mActiveOverlay->SetVisible(false);
        mActiveOverlay->SetNotFocusable(true);
    }
    if (!mClipButton.IsNull())
        mClipButton->SetNotFocusable(true);
    SetNotFocusable(true);
    OnValueChanged();
    return VXR_OK;
}

VxRESULT LLevelMeter::OnValueChanged()
{
    // SetLevel calls SetValue, which can come back here; without the flag the peak passed in would
    // be replaced by 0.
    if (mUpdatingLevel)
        return VXR_OK;
    return SetLevel(mClipCount, GetValue(), 0.0);
}

VxRESULT LLevelMeter::SetLevel(std::int32_t clipCount, double level, double peak)
{
    const RCPtr<LControl> self(this);
    if (!mClipButton.IsNull())
    {
        // With a last count of 3, a count of 4 lights the light; a following 4 turns it off unless
        // latched.
        if (clipCount != mClipCount)
            mClipButton->SetValue(1.0);
        else if (!mClipLatch)
            mClipButton->SetValue(0.0);
    }
    mClipCount = clipCount;

    mUpdatingLevel = true;
    SetValue(level);
    mUpdatingLevel = false;

    const int axis = mOrientation == 1 ? 1 : 0;
    const double shownLevel = ToUnitRange(level);
    if (!mActiveOverlay.IsNull())
    {
        // The overlay covers what is not lit: the top of a vertical meter.
        const double extent = GetBounds().ExtentOnAxis(axis);
        const bool fromTheTop = axis == 1;
        // A vertical extent of 200 at level 0.25 gives a fill of 150, covering the top; a
        // horizontal one gives 50. A fill of 0 hides the overlay.
        const std::int32_t fill = RoundHalfAwayFromZero((fromTheTop ? 1.0 - shownLevel : shownLevel) * extent);
        if (fill > 0)
        {
            mActiveOverlay->SetVisible(true);
            LLayoutDescriptor::PositionSpec position;
            LLayoutDescriptor::SizeSpec size;
            if (mActiveOverlay->GetAxisPlacement(axis, position, size) >= 0)
            {
                // The length is set in the overlay's own pixels, whatever reference the skin gave
                // it.
                size.reference = SizeReference::Self;
                size.abs = fill;
                mActiveOverlay->SetAxisPlacement(axis, position, size);
            }
        }
        else
        {
            mActiveOverlay->SetVisible(false);
        }
    }

    if (!mPeakLo.IsNull())
    {
        // With low y 100 and high y 20 the span is -80; peak 0.5 gives -40, and peak 0.01 gives
        // -0.8, which rounds to -1.
        const double span = mPeakHiPosition.OnAxis(axis) - mPeakLoPosition.OnAxis(axis);
        const std::int32_t travel = RoundHalfAwayFromZero(span * ToUnitRange(peak));
        if (travel != 0)
        {
            mPeakLo->SetVisible(true);
            LLayoutDescriptor::PositionSpec position;
            LLayoutDescriptor::SizeSpec size;
            if (mPeakLo->GetAxisPlacement(axis, position, size) >= 0)
            {
                // The travel alone is written as the marker's absolute position on that axis.
                position.abs = travel;
                mPeakLo->SetAxisPlacement(axis, position, size);
            }
        }
        else
        {
            mPeakLo->SetVisible(false);
        }
    }
    return VXR_OK;
}

VxRESULT LLevelMeter::UpdateLevel(double level, double peak)
{
    return SetLevel(mClipCount, level, peak);
}

VxRESULT LLevelMeter::SetClipLatch(bool latch)
{
    if (mClipButton.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const RCPtr<LControl> self(this);
    // The light goes off on every call, even when the latch does not change.
    mClipButton->SetValue(0.0);
    // Registering only on a change keeps the click handler from being added twice.
    if (latch == mClipLatch)
        return VXR_OK;
    mClipLatch = latch;
    const RCPtr<LNotificationDistributor> button(mClipButton);
    if (latch)
        RegisterHandlerOrAssert(mHandler, &LLevelMeter::OnClipButtonClick, button, Nid::kLeftClick);
    else if (!UnregisterHandler(mHandler, button, Nid::kLeftClick))
        VX_ASSERT_FALSE();
    return VXR_OK;
}

bool LLevelMeter::IsClipLit()
{
    // Counts as lit from a value of 0.5 up.
    return !mClipButton.IsNull() && mClipButton->GetValue() >= 0.5;
}

std::int32_t LLevelMeter::GetClipCount()
{
    return mClipCount;
}

void LLevelMeter::SetClipCount(std::int32_t clipCount)
{
    mClipCount = clipCount;
}

NotificationHandlerResultCode LLevelMeter::OnClipButtonClick(const RCPtr<LNotificationDistributor>& /*from*/,
                                                             const ConstRCPtr<LNotification>& /*notification*/)
{
    // A click on an unlit light does nothing; either way the handler returns 1.
    if (!mClipButton.IsNull() && mClipButton->GetValue() >= 0.5)
    {
        const RCPtr<LControl> self(this);
        mClipButton->SetValue(0.0);
        Send(Nid::kClipLightUnlatched);
    }
    return 1;
}

VX_NOTIFICATION_HANDLER_CHAIN(LLevelMeter, LControl, mHandler, IsCreated())
} // namespace Vx
