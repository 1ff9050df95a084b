#pragma once

#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/Controls/Button.h"
#include "VxFramework/Notification/NotificationHandler.h"
#include "VxFramework/ObjectBase/Result.h"

#include <cstdint>

namespace Vx
{
// A value 0..1 shown as a thumb sliding in a channel ("channel" with its
// child "thumb"), moved by dragging the thumb, pressing the channel (one page
// at once, then repeated while held), the step buttons "dec" and "inc" and
// the arrow, page, Home and End keys that reach it from its parent.  Created
// for "Framework.ScrollBar"; scroll views own two as "hBar" and "vBar".
class LScrollbar : public LControl
{
public:
    // Parts: "thumb" is the channel's child.
    static constexpr const char* kChannelPart = "channel";
    static constexpr const char* kThumbPart = "thumb";
    static constexpr const char* kDecreasePart = "dec";
    static constexpr const char* kIncreasePart = "inc";
    // The channel's looks: normal, and the pressed side while a press pages.
    static constexpr std::int32_t kChannelNormalLook = 0;
    static constexpr std::int32_t kChannelPressedLook = 1;

    // Key mask bits.
    static constexpr std::uint32_t kKeyUp = 0x01;
    static constexpr std::uint32_t kKeyDown = 0x02;
    static constexpr std::uint32_t kKeyLeft = 0x04;
    static constexpr std::uint32_t kKeyRight = 0x08;
    static constexpr std::uint32_t kKeyPageUp = 0x10;
    static constexpr std::uint32_t kKeyPageDown = 0x20;
    static constexpr std::uint32_t kKeyHome = 0x40;
    static constexpr std::uint32_t kKeyEnd = 0x80;

    // Value range 0..100, linear.
    LScrollbar(const RCPtr<LControl>& parent, const Text& name);
    ~LScrollbar() override;

    // While the thumb is dragged the value only waits (pendingValue) and the
    // current one is returned; otherwise clamped, stored and shown.
    double SetValue(double normalized) override;
    // Keeps the scaled value where the new range allows.
    VxRESULT SetValueRange(std::int32_t scale, double minimum, double maximum) override;
    VxRESULT OnBoundsChanged() override;
    // The channel's auto-repeat while pressed.
    VxRESULT ProcessIdle() override;
    VxRESULT Initialize() override;
    VxRESULT OnCreated() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;

    // A fraction of the channel outside 0..1 is an assertion (and clamped).
    void SetThumbSize(double fraction);
    double GetThumbSize() const noexcept { return mThumbSize; }
    // Value +/- the step; 0.
    VxRESULT LineStep(bool forward);
    VxRESULT PageStep(bool forward);
    // 0, or VXR_E_INVALIDARG (after an assertion, the step kept) for a negative
    // step or one that is no number.  A step beyond the range is kept: the
    // value stops at the end.
    VxRESULT SetLineStep(double step);
    VxRESULT SetPageStep(double step);
    double GetLineStep() const noexcept { return mLineStep; }
    double GetPageStep() const noexcept { return mPageStep; }
    // 0, or VXR_E_INVALIDARG for a mask outside 0..255 (its low byte is used).
    VxRESULT SetKeyMask(std::int32_t mask);
    std::int32_t GetKeyMask() const noexcept { return mKeyMask; }
    // 1 vertical, 0 horizontal.
    std::int32_t GetOrientation() const noexcept { return mOrientation; }
    double GetThumbLength() const noexcept { return mThumbLength; }
    bool IsDragging() const noexcept { return mDragging; }
    // 0 no channel press, 1 before the thumb, 2 after it.
    std::int32_t GetPressRegion() const noexcept { return mPressRegion; }
    const RCPtr<LButton>& GetThumb() const noexcept { return mThumb; }

private:
    // Stores without the drag's hold and positions the thumb.
    double SetValueNow(double normalized);
    // The axis the thumb travels: 0 horizontal, 1 vertical.
    int Axis() const noexcept { return mOrientation == 1 ? 1 : 0; }
    void UpdateThumbLength();
    void UpdateThumbPosition();
    // Where a point (channel's own frame) lies on the axis: 1 before the
    // thumb, 2 after it, 0 on it or outside the travel.
    std::int32_t ClassifyChannelPoint(double along) const;
    // The pointer in the channel's own frame; false without a root window.
    bool PointerInChannel(PointT<double>& point) const;
    // Look 1 over the pressed side while the pointer (or the point given,
    // channel's own frame) is there; else look 0 alone.
    void ShowPressedLook(const PointT<double>* at = nullptr);

    NotificationHandlerResultCode OnChannelLeftDrag(const RCPtr<LNotificationDistributor>& from,
                                                    const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnChannelHover(const RCPtr<LNotificationDistributor>& from,
                                                 const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnThumbMove(const RCPtr<LNotificationDistributor>& from,
                                              const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnThumbLeftDrag(const RCPtr<LNotificationDistributor>& from,
                                                  const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnStepButton(const RCPtr<LNotificationDistributor>& from,
                                               const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnSiblingKey(const RCPtr<LNotificationDistributor>& from,
                                               const ConstRCPtr<LNotification>& notification);

    RCPtr<LNotificationHandler<LScrollbar>> mBarHandler;
    std::int32_t mOrientation = 1;
    RCPtr<LControl> mChannel;
    RCPtr<LButton> mThumb;
    RCPtr<LButton> mDec;
    RCPtr<LButton> mInc;
    double mLineStep = 0.02;
    double mPageStep = 0.2;
    double mThumbSize = 0.1;
    double mMinThumbLength = 10.0;
    double mThumbLength = 0.0;
    double mChannelStart = 0.0;
    double mChannelLength = 0.0;
    double mChannelOrigin = 0.0;
    bool mDragging = false;
    // The pointer from the thumb's origin when the drag began.
    PointT<std::int32_t> mGrabOffset{0, 0};
    std::int32_t mPressRegion = 0;
    // Runs while a channel press pages.
    AutoRepeatTimer mChannelRepeat{kScrollBarRepeat};
    double mPendingValue = -1.0;
    std::int32_t mKeyMask = 0;
};
} // namespace Vx
