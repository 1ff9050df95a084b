#pragma once

#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/ObjectBase/Result.h"

#include <cstdint>

namespace Vx
{
// The arrow keys of a control that steps its value a unit of its range at a
// time (the slider, the knob): Right and Up step up, Left and Down down.  A
// held arrow sends one key-down notification for the whole hold; its
// release, or the focus going, one key-up.
class ArrowKeyStepping
{
public:
    bool IsHeld() const noexcept { return mHeld; }

    // Steps for an arrow key and answers true; any other key is left to the
    // caller (false).  notify(id, parameter) sends the control's
    // notification, step(delta) moves its value by delta units.
    template <class Notify, class Step>
    bool Process(const RCPtr<LKeyParam>& key, Notify&& notify, Step&& step)
    {
        const std::uint32_t code = key->key.code;
        if (IsArrowRelease(code))
        {
            mHeld = false;
            notify(Nid::kValueChangeKeyUp, RCPtr<LRefCountedObject>(key));
            return true;
        }
        const double delta = ArrowStep(code);
        if (delta == 0.0)
            return false;
        // One key-down per hold, however often the key repeats.
        if (!mHeld)
        {
            mHeld = true;
            notify(Nid::kValueChangeKeyDown, RCPtr<LRefCountedObject>(key));
        }
        step(delta);
        return true;
    }

    // The focus went during a hold: its key-up, without a key.
    template <class Notify>
    void EndHold(Notify&& notify)
    {
        if (!mHeld)
            return;
        mHeld = false;
        notify(Nid::kValueChangeKeyUp, RCPtr<LRefCountedObject>());
    }

    // The release of an arrow key: its pressed flag is clear.
    static bool IsArrowRelease(std::uint32_t code);
    // +1 for Right and Up, -1 for Left and Down, 0 for any other key.
    static double ArrowStep(std::uint32_t code);

private:
    bool mHeld = false;
};

// A wheel turn steps the value a unit: up for the turn in upDirection, down
// for the other.  A null parameter: an assertion and VXR_E_INVALIDARG.
template <class Step>
VxRESULT StepByWheel(const RCPtr<LMouseWheelParam>& param, std::int32_t upDirection, Step&& step)
{
    if (param.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    step(param->direction == upDirection ? 1.0 : -1.0);
    return VXR_OK;
}
} // namespace Vx
