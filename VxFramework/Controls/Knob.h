#pragma once

#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/Controls/ValueStepping.h"
#include "VxFramework/ObjectBase/Result.h"

#include <cstdint>

namespace Vx
{
class LBitmap;

// A rotary control drawn as a strip of frames: looks 0 .. frameCount-1 are
// the knob's pictures from value 0 to value 1, and the control shows the
// frame of its value.  After the frames (and one absent look) may come a
// focus look and a disabled look, whose pictures are laid over every frame
// while the knob has the focus or is disabled.  Turned by dragging, linearly
// (right or up increases; Ctrl for fine steps) or, with a start or an end
// angle, radially around its centre; by the arrow keys while focused and by
// the wheel, one unit of the range (linear 0..127) a step.  While dragged,
// values set from outside wait for the drag's end.  Created for
// "Framework.Knob".
class LKnob : public LControl
{
public:
    // Create parameters.
    static constexpr const char* kLinearFullRangeParam = "LINEAR_GESTURE_FULL_RANGE";
    static constexpr const char* kRadialStartAngleParam = "RADIAL_GESTURE_START_ANGLE";
    static constexpr const char* kRadialEndAngleParam = "RADIAL_GESTURE_END_ANGLE";
    static constexpr const char* kFineAdjustMultiplierParam = "FINE_ADJUST_MULTIPLIER";
    static constexpr double kDefaultFineAdjustMultiplier = 0.25;
    // The shortest pointer travel the linear gesture divides by.
    static constexpr std::int32_t kMinimumLinearFullRange = 2;

    LKnob(const RCPtr<LControl>& parent, const Text& name);
    ~LKnob() override;

    // While dragged the value only waits (the last one wins); otherwise the
    // control's SetValue.  The normalized value now in effect.
    double SetValue(double normalized) override;
    // Shows the value's frame; nothing without frames.
    VxRESULT OnValueChanged() override;
    // Drag start and end, the end of a key hold on focus loss, and the
    // focus and disabled overlays.
    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    // The gestures, while the left drag lasts.
    VxRESULT OnPointerMoved(const RCPtr<LPointWithModifiersParam>& param) override;
    // Up (horizontal: direction 3) adds one range unit, the rest subtract
    // one; 0.
    VxRESULT ProcessMouseWheel(const RCPtr<LMouseWheelParam>& param) override;
    VxRESULT ProcessHorizontalMouseWheel(const RCPtr<LMouseWheelParam>& param) override;
    // The arrow keys (0); 1 for any other key.
    VxRESULT ProcessKey(const RCPtr<LKeyParam>& key) override;
    VxRESULT Initialize() override;
    VxRESULT OnCreated() override;

    bool IsRadial() const noexcept { return mRadialGesture != 0; }
    std::int32_t GetLinearFullRange() const noexcept { return mLinearFullRange; }
    double GetRadialStartAngle() const noexcept { return mRadialStartAngle; }
    double GetRadialEndAngle() const noexcept { return mRadialEndAngle; }
    double GetFineAdjustMultiplier() const noexcept { return mFineAdjustMultiplier; }
    std::uint32_t GetFrameCount() const noexcept { return mFrameCount; }
    const PointT<std::int32_t>& GetPivot() const noexcept { return mPivot; }
    std::int32_t GetFocusLookIndex() const noexcept { return mFocusLookIndex; }
    std::int32_t GetDisabledLookIndex() const noexcept { return mDisabledLookIndex; }
    double GetPendingValue() const noexcept { return mPendingValue; }
    bool IsKeyHeld() const noexcept { return mArrowKeys.IsHeld(); }

private:
    void ApplyRadialGesture(const PointT<std::int32_t>& point);
    void ApplyLinearGesture(const PointT<std::int32_t>& point);
    // The picture of the look's client part over every frame, last first;
    // null takes the pictures away.
    void SetFrameOverlay(std::int32_t lookIndex, bool show);
    void StepScaled(double delta);

    std::int32_t mRadialGesture = 0;
    std::int32_t mLinearFullRange = 0;
    double mRadialStartAngle = 0.0;
    double mRadialEndAngle = 0.0;
    double mFineAdjustMultiplier = 0.0;
    std::uint32_t mFrameCount = 0;
    PointT<std::int32_t> mLastPoint{0, 0};
    PointT<std::int32_t> mPreviousPoint{0, 0};
    PointT<std::int32_t> mPivot{0, 0};
    double mPendingValue = -1.0;
    std::int32_t mFocusLookIndex = -1;
    std::int32_t mDisabledLookIndex = -1;
    ArrowKeyStepping mArrowKeys;
};
} // namespace Vx
