/*
 * Drives a knob whose picture is one of a leading run of looks, called frames, chosen from the
 * value. The two looks after the run, when present, are focus and disabled overlays, and their
 * bitmap is laid over every frame. Initialize reads and checks the skin's gesture parameters and
 * fixes the scaled range at 0..127. OnCreated counts the frames and derives the pixel travel and
 * the pivot. A left drag moves the value radially, when start or end angles are given, or linearly
 * with an optional fine mode. A value set from outside during a drag is held until the drag ends.
 * Arrow keys and wheels step the scaled value.
 */
#include "VxFramework/Controls/Knob.h"

#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/ControlBase/Look.h"
#include "VxFramework/ControlBase/VisualPart.h"
#include "VxFramework/Notification/Holder.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/System/KeyUtils.h"
#include "VxFramework/System/VirtualKeys.h"
#include "VxFramework/Utilities/Computation/MathUtils.h"
#include "VxFramework/Utilities/Graphics/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Vx
{
namespace
{
// An angle in degrees into [0, 360).  One that is no finite number cannot
// name a direction: an assertion and 0.
double NormalizeAngle(double degrees)
{
    if (!std::isfinite(degrees))
    {
        VX_ASSERT_FALSE();
        return 0.0;
    }
    // fmod keeps the sign, so -90 becomes 270 and 720 becomes 0.
    double angle = std::fmod(degrees, 360.0);
    if (angle < 0.0)
        angle += 360.0;
    // A tiny negative angle that rounds up to exactly 360 after the addition is folded back to 0.
    return angle >= 360.0 ? 0.0 : angle;
}

} // namespace

LKnob::LKnob(const RCPtr<LControl>& parent, const Text& name) : LControl(parent, name) {}

LKnob::~LKnob() = default;

VxRESULT LKnob::Initialize()
{
    const VxRESULT result = LControl::Initialize();
    if (result < 0)
    {
        VX_ASSERT_FALSE();
        return result;
    }
    // The skin's parameters of this knob (its descriptor's).
    const CreateParamReader params(m_descriptor.IsNull() ? RCPtr<LStringTable>() : m_descriptor->GetCreateParams());
    params.ReadInteger(kLinearFullRangeParam, mLinearFullRange);
    params.ReadNumber(kRadialStartAngleParam, mRadialStartAngle);
    params.ReadNumber(kRadialEndAngleParam, mRadialEndAngle);
    params.ReadNumber(kFineAdjustMultiplierParam, mFineAdjustMultiplier);

    // Decided from the raw angles, before they are normalized: a start of 360 still makes the
    // gesture radial, although it normalizes to 0.
    mRadialGesture = mRadialStartAngle != 0.0 || mRadialEndAngle != 0.0 ? 1 : 0;
    mRadialStartAngle = NormalizeAngle(mRadialStartAngle);
    mRadialEndAngle = NormalizeAngle(mRadialEndAngle);
    // 0 (or none) is the default; a multiplier at or below 0 (or no number)
    // would stop or reverse the fine gesture and divide by 0.
    if (mFineAdjustMultiplier != 0.0 && !(mFineAdjustMultiplier > 0.0 && std::isfinite(mFineAdjustMultiplier)))
    {
        VX_ASSERT_FALSE();
        mFineAdjustMultiplier = 0.0;
    }
    if (mFineAdjustMultiplier == 0.0)
        mFineAdjustMultiplier = kDefaultFineAdjustMultiplier;
    // 0 is computed from the frames once they are known; a travel of one
    // pixel or less leaves the gesture nothing to divide by.
    if (mLinearFullRange != 0 && mLinearFullRange < kMinimumLinearFullRange)
    {
        VX_ASSERT_FALSE();
        mLinearFullRange = kMinimumLinearFullRange;
    }
    // The scaled value runs from 0 to 127 on a linear scale; the key and wheel steps are in these
    // units.
    SetValueRange(0, 0.0, 127.0);
    return result;
}

VxRESULT LKnob::OnCreated()
{
    const VxRESULT result = LControl::OnCreated();
    if (result < 0)
    {
        VX_ASSERT_FALSE();
        return result;
    }
    // The frames are the run of looks present from index 0. With looks 0 to 9 present and 10
    // absent there are 10 frames, and the overlays are looked for at 11 and 12.
    mFrameCount = GetLookCount();
    for (std::uint32_t i = 0; i < GetLookCount(); ++i)
    {
        if (!HasLook(static_cast<std::int32_t>(i)))
        {
            mFrameCount = i;
            break;
        }
    }
    const std::int32_t frames = static_cast<std::int32_t>(mFrameCount);
    if (HasLook(frames + 1))
    {
        mFocusLookIndex = frames + 1;
        // An overlay whose state already holds at creation is applied now, because OnActivate only
        // reacts to changes.
        if (HasOwnFocus())
            SetFrameOverlay(mFocusLookIndex, true);
    }
    if (HasLook(frames + 2))
    {
        mDisabledLookIndex = frames + 2;
        if (!IsEnabled(true))
            SetFrameOverlay(mDisabledLookIndex, true);
    }

    if (mLinearFullRange == 0 && mRadialGesture == 0)
    {
        // A whole number of pixels per frame, about 128 in all; without
        // frames simply 128.
        mLinearFullRange = frames > 0 ? static_cast<std::int32_t>(RoundHalfAwayFromZero(128.0 / frames) * frames) : 128;
    }
    // Many frames round to 0 pixels each.
    if (mLinearFullRange < kMinimumLinearFullRange)
        mLinearFullRange = kMinimumLinearFullRange;

    const RectT<double> look = GetLookBounds(-1);
    // The pivot for the radial gesture is the centre of GetLookBounds(-1), truncated to whole
    // pixels.
    mPivot = PointT<std::int32_t>{static_cast<std::int32_t>(look.x + look.width * 0.5),
                                  static_cast<std::int32_t>(look.y + look.height * 0.5)};
    // A value given before the frames were known shows now.
    OnValueChanged();
    return VXR_OK;
}

double LKnob::SetValue(double normalized)
{
    if (m_leftDragging != 0)
    {
        // Held for the drag's end, clamped as it would be now: a value
        // outside 0..1 is still applied then, at the nearer end.
        if (!(normalized >= 0.0 && normalized <= 1.0))
        {
            VX_ASSERT_FALSE();
            // NaN is not above 1, so it is held as 0.
            normalized = normalized > 1.0 ? 1.0 : 0.0;
        }
        mPendingValue = normalized;
        // The current value is answered unchanged while the new one waits.
        return m_value;
    }
    // Outside a drag the value goes straight to the base.
    return LControl::SetValue(normalized);
}

VxRESULT LKnob::OnValueChanged()
{
    // Without frames there is no picture to choose.
    if (mFrameCount == 0)
        return VXR_OK;
    const std::int32_t last = static_cast<std::int32_t>(mFrameCount) - 1;
    // Example: with 10 frames and a value of 0.55, last × value = 4.95, which gives frame 5.
    std::int32_t index = RoundHalfAwayFromZero(last * m_value);
    if (index < 0 || index > last)
    {
        VX_ASSERT_FALSE();
        index = std::clamp(index, 0, last);
    }
    SetLook(index);
    return VXR_OK;
}

void LKnob::SetFrameOverlay(std::int32_t lookIndex, bool show)
{
    RCPtr<LBitmap> bitmap;
    // Hiding an overlay writes a null bitmap with the stretch type onto every frame.
    std::int32_t resizeType = LVisualPart::kStretch;
    if (show)
    {
        // The picture of the overlay look's first visual part.
        const RCPtr<LLook> look = HasLook(lookIndex) ? GetLook(lookIndex) : RCPtr<LLook>();
        // When the look, its client part or its bitmap is missing, the frames are left as they
        // are.
        if (look.IsNull() || look->GetClientPart().IsNull())
            return;
        bitmap = look->GetClientPart()->GetBitmap();
        resizeType = look->GetClientPart()->GetResizeType();
        if (bitmap.IsNull())
            return;
    }
    for (std::int32_t frame = static_cast<std::int32_t>(mFrameCount) - 1; frame >= 0; --frame)
        SetLookClientBitmap(bitmap, resizeType, frame, false);
}

VxRESULT LKnob::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    const VxRESULT result = LControl::OnActivate(conditions);
    if (conditions.IsNull())
        return result;
    const RCPtr<LControl> self(this);
    const std::uint32_t previous = conditions->previous;
    const std::uint32_t current = conditions->current;
    const auto gained = [&](std::uint32_t bit) { return (previous & bit) == 0 && (current & bit) != 0; };
    const auto lost = [&](std::uint32_t bit) { return (previous & bit) != 0 && (current & bit) == 0; };

    if (gained(kLeftDragging))
    {
        // The pressed point in the knob's own frame.
        const PointT<std::int32_t> anchor{RoundToInt(conditions->point.x - m_bounds.x),
                                          RoundToInt(conditions->point.y - m_bounds.y)};
        mLastPoint = anchor;
        mPreviousPoint = anchor;
        if (mRadialGesture == 1)
            ApplyRadialGesture(anchor);
        // -1 lies outside 0..1 and marks that no outside value is held.
        mPendingValue = -1.0;
        Send(Nid::kValueChangeCapture, RCPtr<LRefCountedObject>(new LHolder<bool>(true)));
    }
    else if (lost(kLeftDragging))
    {
        const double pending = mPendingValue;
        mPendingValue = -1.0;
        // Applied through the base because the drag flag has already been cleared by the time this
        // runs.
        if (pending >= 0.0 && pending <= 1.0)
            LControl::SetValue(pending);
        Send(Nid::kValueChangeCapture, RCPtr<LRefCountedObject>(new LHolder<bool>(false)));
    }
    else if (lost(kHasFocus))
    {
        // Losing the focus ends any held arrow key, with its notifications sent from this knob.
        mArrowKeys.EndHold([this](const char* id, const RCPtr<LRefCountedObject>& parameter) { Send(id, parameter); });
    }

    // An index of 0 means no overlay look was found, since a found one is at least frames + 1.
    if (((previous ^ current) & kHasFocus) != 0 && mFocusLookIndex > 0)
        SetFrameOverlay(mFocusLookIndex, gained(kHasFocus));
    if (((previous ^ current) & kEnabled) != 0 && mDisabledLookIndex > 0)
        SetFrameOverlay(mDisabledLookIndex, lost(kEnabled));
    return result;
}

VxRESULT LKnob::OnPointerMoved(const RCPtr<LPointWithModifiersParam>& param)
{
    const VxRESULT result = LControl::OnPointerMoved(param);
    // Only moves made while dragging change the value.
    if (param.IsNull() || m_leftDragging == 0)
        return result;
    const RCPtr<LControl> self(this);
    if (mRadialGesture == 1)
        ApplyRadialGesture(param->point);
    else
        ApplyLinearGesture(param->point);
    return result;
}

void LKnob::ApplyRadialGesture(const PointT<std::int32_t>& point)
{
    const double dx = point.x - mPivot.x;
    const double dy = point.y - mPivot.y;
    if (dx == 0.0 && dy == 0.0)
        return;
    // 0 degrees straight up, growing clockwise (y grows downwards).
    double angle = NormalizeAngle((std::atan2(dy, dx) + std::numbers::pi / 2.0) * 180.0 / std::numbers::pi);
    const double start = mRadialStartAngle;
    double end = mRadialEndAngle;
    // With a start of 225 and an end of 135, the end becomes 495. An angle of 90 becomes 450,
    // inside the sweep, so the value is (450 − 225) / 270 ≈ 0.83.
    if (end <= start)
        end += 360.0;
    if (angle <= start)
        angle += 360.0;
    if (start <= angle && angle <= end)
    {
        const double value = (angle - start) / (end - start);
        if (!(value >= 0.0 && value <= 1.0))
        {
            VX_ASSERT_FALSE();
            return;
        }
        LControl::SetValue(value);
        return;
    }
    // The dead zone between the end and the start: the nearer end.
    const double middle = end + ((start + 360.0) - end) * 0.5;
    LControl::SetValue(angle > middle ? 0.0 : 1.0);
}

void LKnob::ApplyLinearGesture(const PointT<std::int32_t>& point)
{
    bool fine = false;
    // Fine mode holds while the Control key is down; without a host the gesture is coarse.
    if (IControlHost* const host = GetControlHost())
        host->GetKeyState(Vk::kControl, fine);
    double dx = point.x - mLastPoint.x;
    double dy = point.y - mLastPoint.y;
    const double tx = point.x - mPreviousPoint.x;
    const double ty = point.y - mPreviousPoint.y;
    // Rightward and upward motion raise the value, because y grows downwards; tx − ty measures
    // that over the last two steps.
    const double dominant = tx - ty;
    // A step whose components disagree about the value keeps only the one
    // that agrees with the last two steps' dominant direction.
    if (dx > 0.0 && dy > 0.0)
    {
        if (dominant > 0.0 && dx < dy)
            dy = 0.0;
        else if (dominant < 0.0 && dx > dy)
            dx = 0.0;
    }
    else if (dx < 0.0 && dy < 0.0)
    {
        if (dominant > 0.0 && dx < dy)
            dx = 0.0;
        else if (dominant < 0.0 && dx > dy)
            dy = 0.0;
    }
    const double range = mLinearFullRange;
    // Example: with a range of 130, dx = 3 and dy = −2, delta = 5 / 129 ≈ 0.0388.
    double delta = (dx - dy) / (range - 1.0);
    if (fine)
        delta *= mFineAdjustMultiplier;
    double value = std::clamp(m_value + delta, 0.0, 1.0);
    // In fine mode there are more steps. For instance, a multiplier of 0.25 with a range of 130
    // gives 130 / 0.25 − 1 = 519.
    double steps = fine ? range / mFineAdjustMultiplier - 1.0 : range - 1.0;
    // A fine multiplier above 1 can leave less than one step.
    if (!(steps >= 1.0))
        steps = 1.0;
    // The value snaps to the step grid: 0.5388 × 129 ≈ 69.5, which rounds to 70 and gives 70 / 129
    // ≈ 0.5426.
    value = static_cast<double>(RoundHalfAwayFromZero(value * steps)) / steps;
    LControl::SetValue(value);
    // Shifts the history so the next step compares against the last two points.
    mPreviousPoint = mLastPoint;
    mLastPoint = point;
}

void LKnob::StepScaled(double delta)
{
    // The delta is in the scaled 0..127 units set in Initialize.
    SetScaledValue(GetScaledValue() + delta);
}

VxRESULT LKnob::ProcessKey(const RCPtr<LKeyParam>& key)
{
    if (key.IsNull())
        return VXR_NOTHING_DONE;
    const RCPtr<LControl> self(this);
    const auto notify = [this](const char* id, const RCPtr<LRefCountedObject>& parameter) { Send(id, parameter); };
    // A key the arrow-key helper does not take answers VXR_NOTHING_DONE.
    if (!mArrowKeys.Process(key, notify, [this](double delta) { StepScaled(delta); }))
        return VXR_NOTHING_DONE;
    return VXR_OK;
}

VxRESULT LKnob::ProcessMouseWheel(const RCPtr<LMouseWheelParam>& param)
{
    // Both wheels step the scaled value through StepByWheel; only the second argument differs.
    return StepByWheel(param, 1, [this](double delta) { StepScaled(delta); });
}

VxRESULT LKnob::ProcessHorizontalMouseWheel(const RCPtr<LMouseWheelParam>& param)
{
    return StepByWheel(param, 3, [this](double delta) { StepScaled(delta); });
}
} // namespace Vx
