#pragma once

#include "VxFramework/Controls/Slider.h"
#include "VxFramework/Notification/NotificationHandler.h"
#include "VxFramework/ObjectBase/Result.h"

namespace Vx
{
// A slider with two range-bounds panels ("lowRangeBounds" and
// "highRangeBounds", each showing a "fill"), kept with their start at the
// thumb's centre on a horizontal or vertical track; how far each reaches from
// there is the skin's.  Presses go through the panels and their fills to the
// slider and its thumb.  Created for "Framework.CenteredSlider"; the panels
// are "Framework.CenteredSliderBounds".
class LCenteredSlider : public LSlider
{
public:
    static constexpr const char* kLowRangeBoundsPart = "lowRangeBounds";
    static constexpr const char* kHighRangeBoundsPart = "highRangeBounds";
    static constexpr const char* kFillPart = "fill";

    LCenteredSlider(const RCPtr<LControl>& parent, const Text& name);
    ~LCenteredSlider() override;

    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;
    // The slider's, then UpdateRangeBounds.
    double ApplyValue(double normalized) override;

    // Both panels to the thumb's centre on the track's axis; a diagonal track
    // moves neither.  Without a thumb (a skin without thumbStart) an
    // assertion and nothing.
    virtual void UpdateRangeBounds();

    const RCPtr<LControl>& GetLowRangeBounds() const noexcept { return mLowRangeBounds; }
    const RCPtr<LControl>& GetHighRangeBounds() const noexcept { return mHighRangeBounds; }

private:
    NotificationHandlerResultCode OnThumbMove(const RCPtr<LNotificationDistributor>& from,
                                              const ConstRCPtr<LNotification>& notification);

    RCPtr<LNotificationHandler<LCenteredSlider>> mCenteredHandler;
    RCPtr<LControl> mLowRangeBounds;
    RCPtr<LControl> mHighRangeBounds;
};
} // namespace Vx
