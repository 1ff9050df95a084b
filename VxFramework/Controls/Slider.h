#pragma once

#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/Controls/Panel.h"
#include "VxFramework/Controls/ValueStepping.h"
#include "VxFramework/Notification/NotificationHandler.h"
#include "VxFramework/ObjectBase/Result.h"

#include <cstdint>

namespace Vx
{
// A value 0..1 shown as a thumb on a straight track between the skin's two
// marker parts "thumbStart" (value 0) and "thumbEnd" (value 1): horizontal,
// vertical or diagonal, as the markers lie.  The slider makes the thumb
// itself ("thumb", from thumbStart's descriptor) and hides the markers.  The
// thumb is dragged; a press on the track steps toward the press (repeated
// while held); the arrow keys that reach it from the focused thumb and the
// wheel step by one unit of the range (linear 0..127).  While the thumb is
// dragged, values set from outside wait for the drag's end.  Created for
// "Framework.Slider".
class LSlider : public LPanel
{
public:
    static constexpr const char* kThumbPart = "thumb";
    static constexpr const char* kThumbStartPart = "thumbStart";
    static constexpr const char* kThumbEndPart = "thumbEnd";
    // Looks: normal, a child has the focus, disabled.
    static constexpr std::int32_t kNormalLook = 0;
    static constexpr std::int32_t kFocusWithinLook = 1;
    static constexpr std::int32_t kDisabledLook = 2;
    LSlider(const RCPtr<LControl>& parent, const Text& name);
    ~LSlider() override;

    // While the thumb is dragged the value only waits (the last one wins);
    // otherwise ApplyValue.  The normalized value now in effect.
    double SetValue(double normalized) override;
    // Places the thumb (the scroll view's own reaction does not apply: the
    // slider has no bars).
    VxRESULT OnBoundsChanged() override;
    // The track hold, the looks and the end of a key hold on focus loss.
    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    // Up (horizontal: direction 3) adds one range unit, the rest subtract
    // one; 0.
    VxRESULT ProcessMouseWheel(const RCPtr<LMouseWheelParam>& param) override;
    VxRESULT ProcessHorizontalMouseWheel(const RCPtr<LMouseWheelParam>& param) override;
    // A click on the track: StepTowardPoint.
    VxRESULT LeftClicked(const RCPtr<LMouseButtonParam>& param) override;
    // The arrow keys the thumb left unused.
    VxRESULT OnUnhandledChildKey(const RCPtr<LKeyParam>& key) override;
    // The held track's repeat while the pointer is over the slider.
    VxRESULT ProcessIdle() override;
    VxRESULT Initialize() override;
    // A "thumb" without descriptor gets one made from thumbStart.
    VxRESULT AttachChild(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor) override;
    VxRESULT OnCreated() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;

    // Stores the value (no drag hold) and places the thumb; GetValue.
    virtual double ApplyValue(double normalized);
    // The value of the thumb's position, applied.
    virtual double UpdateValueFromThumb();
    // The thumb to the value's place on the track (not while dragged).
    virtual void UpdateThumbPosition();
    // The thumb position for a pointer point (own frame): on the track line,
    // between the markers.
    virtual PointT<std::int32_t> ConstrainThumbPosition(const PointT<std::int32_t>& point);
    // The distance of the thumb position from thumbStart over the track's
    // length, unclamped; 0 for a track of no length.
    virtual double PointToValue(const PointT<std::int32_t>& position);
    // The normalized value.
    virtual double GetValue() const;

    // One trackStep toward the point (own frame), never past it.
    void StepTowardPoint(const PointT<std::int32_t>& point);

    const RCPtr<LControl>& GetThumb() const noexcept { return mThumb; }
    const RCPtr<LControl>& GetThumbStart() const noexcept { return mThumbStart; }
    const RCPtr<LControl>& GetThumbEnd() const noexcept { return mThumbEnd; }
    bool IsDragging() const noexcept { return mDragging; }
    bool IsTrackRepeatActive() const noexcept { return mTrackRepeat.IsRunning(); }
    bool IsKeyHeld() const noexcept { return mArrowKeys.IsHeld(); }
    double GetPendingValue() const noexcept { return mPendingValue; }
    double GetTrackStep() const noexcept { return mTrackStep; }
    const PointT<std::int32_t>& GetHotSpot() const noexcept { return mHotSpot; }

private:
    // thumbStart's descriptor with a layout that the slider positions
    // freely: tab stop 0, undocked, placed by absolute offsets only.
    RCPtr<LControlDescriptor> MakeThumbDescriptor() const;
    // Moves the thumb to the position; false when it was there already.
    bool MoveThumb(const PointT<std::int32_t>& position);
    // Scaled value plus delta, through the SetValue slot.
    void StepScaled(double delta);

    NotificationHandlerResultCode OnThumbMove(const RCPtr<LNotificationDistributor>& from,
                                              const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnThumbLeftDrag(const RCPtr<LNotificationDistributor>& from,
                                                  const ConstRCPtr<LNotification>& notification);

    RCPtr<LNotificationHandler<LSlider>> mSliderHandler;
    RCPtr<LControl> mThumb;
    RCPtr<LControl> mThumbStart;
    RCPtr<LControl> mThumbEnd;
    bool mDragging = false;
    PointT<std::int32_t> mGrabOffset{0, 0};
    double mTrackStep = 0.1;
    // A held track press steps at an auto-repeat button's pace.  Time with
    // the pointer away counts: back over the slider, a step that fell due
    // meanwhile comes at once.
    AutoRepeatTimer mTrackRepeat{kButtonRepeat};
    double mPendingValue = -1.0;
    ArrowKeyStepping mArrowKeys;
    PointT<std::int32_t> mHotSpot{0, 0};
};
} // namespace Vx
