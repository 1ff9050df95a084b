#pragma once

#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/Controls/Panel.h"
#include "VxFramework/Notification/NotificationHandler.h"
#include "VxFramework/ObjectBase/Result.h"
#include "VxFramework/Utilities/Graphics/CTTypes.h"

#include <cstdint>

namespace Vx
{
// A level, a peak marker and a clip light, as the caller works them out: the
// meter keeps no ballistics.  The level is the control's own value and sets
// the length of the "activeOverlay" part (along the meter's long axis; on a
// vertical meter it covers the unlit top); the peak moves the "peakLo" marker
// toward the "peakHi" mark; a clip count that changed lights the
// "clipButton" part (value 1), which goes off at the next update with the
// same count, or, latched, at a click on it.  Created for
// "Framework.LevelMeter".
//
// activeOverlay and clipButton are required: a missing one is an assertion
// when the meter is initialized, and only what needs it stays off.  peakLo is
// optional; without peakHi there is no peak marker.
class LLevelMeter : public LControl
{
public:
    static constexpr const char* kPeakLoPart = "peakLo";
    static constexpr const char* kPeakHiPart = "peakHi";
    static constexpr const char* kClipButtonPart = "clipButton";

    LLevelMeter(const RCPtr<LControl>& parent, const Text& name);
    ~LLevelMeter() override;

    // A value set from outside is a level with peak 0 and the last count.
    VxRESULT OnValueChanged() override;
    VxRESULT Initialize() override;
    // Orientation (vertical when taller than wide), the parts hidden and
    // not focusable, then the present value shown.
    VxRESULT OnCreated() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;

    // A count other than the last lights the clip light; the same count
    // turns it off unless it is latched.  The level becomes the value (an
    // assertion outside 0..1); level and peak are taken into 0..1 before the
    // parts are placed, a level or peak that is not a number as 0.  0.
    virtual VxRESULT SetLevel(std::int32_t clipCount, double level, double peak);
    // SetLevel with the last clip count.
    virtual VxRESULT UpdateLevel(double level, double peak);
    // Turns the light off; latched, it stays lit after a clip until clicked.
    // 0, or VXR_E_FAIL (an assertion) without clipButton.
    virtual VxRESULT SetClipLatch(bool latch);
    virtual bool IsClipLit();
    virtual std::int32_t GetClipCount();
    // Stores the count and changes nothing else.
    virtual void SetClipCount(std::int32_t clipCount);

    // 0 horizontal, 1 vertical.
    std::int32_t GetOrientation() const noexcept { return mOrientation; }
    bool IsClipLatched() const noexcept { return mClipLatch; }

private:
    NotificationHandlerResultCode OnClipButtonClick(const RCPtr<LNotificationDistributor>& from,
                                                    const ConstRCPtr<LNotification>& notification);

    RCPtr<LNotificationHandler<LLevelMeter>> mHandler;
    std::int32_t mClipCount = 0;
    bool mClipLatch = false;
    PointT<double> mPeakLoPosition{0.0, 0.0};
    PointT<double> mPeakHiPosition{0.0, 0.0};
    RCPtr<LPanel> mPeakLo;
    RCPtr<LPanel> mActiveOverlay;
    RCPtr<LControl> mClipButton;
    bool mUpdatingLevel = false;
    std::int32_t mOrientation = 0;
};
} // namespace Vx
