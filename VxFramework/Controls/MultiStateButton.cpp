/*
 * Implements a button that cycles through a fixed number of states held in the control's value.
 * The value range 0 to count - 1 comes from the number-of-states create parameter, and the state
 * is the normalized value mapped back and rounded. A click advances the state and wraps to 0; each
 * value change shows the state's look, picked from kLooksPerState looks per state. Radio mode is
 * refused.
 */
#include "VxFramework/Controls/MultiStateButton.h"

#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/Computation/MathUtils.h"

namespace Vx
{
LMultiStateButton::LMultiStateButton(const RCPtr<LControl>& parent, const Text& name) : LButton(parent, name)
{
    // The range 0 to 0 holds until Initialize reads a count, so a button without the parameter has
    // one state.
    LControl::SetValueRange(0, 0.0, 0.0);
}

LMultiStateButton::~LMultiStateButton() = default;

VxRESULT LMultiStateButton::Initialize()
{
    const VxRESULT result = LButton::Initialize();
    if (result < 0)
        return result;
    std::int32_t count = 0;
    // Any read result other than missing sets the range, including a count that needs clamping.
    if (CreateParamReader(GetCreateParams()).ReadInteger(kNumberOfStatesParam, count) != ParamRead::kMissing)
    {
        if (count < 1)
        {
            // A range 0 .. n - 1 below 0 would give negative states and
            // looks before the first: one state instead.
            VX_ASSERT_FALSE();
            count = 1;
        }
        SetValueRange(0, 0.0, static_cast<double>(count - 1));
    }
    return VXR_OK;
}

std::int32_t LMultiStateButton::GetState() const
{
    // With range 0 to 3, a normalized value of 0.67 maps to 2.01 and rounds to state 2.
    return RoundHalfAwayFromZero(NormalizedToValue(m_value));
}

std::int32_t LMultiStateButton::GetStateCount() const
{
    // The top of the range plus one: range 0 to 3 gives 4 states.
    return RoundHalfAwayFromZero(NormalizedToValue(1.0)) + 1;
}

void LMultiStateButton::SetState(std::int32_t state)
{
    SetValue(ValueToNormalized(static_cast<double>(state)));
}

VxRESULT LMultiStateButton::SetRadio(bool on)
{
    if (on)
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    return VXR_OK;
}

VxRESULT LMultiStateButton::OnValueChanged()
{
    return UpdateLook();
}

VxRESULT LMultiStateButton::LeftClicked(const RCPtr<LMouseButtonParam>& /*param*/)
{
    // Without automatic value setting, a click leaves the state to the owner.
    if (!IsAutoValueSet())
        return VXR_OK;
    const std::int32_t state = GetState();
    // With 4 states, state 3 wraps to 0.
    SetState(state < RoundHalfAwayFromZero(NormalizedToValue(1.0)) ? state + 1 : 0);
    return VXR_OK;
}

void LMultiStateButton::ShowStateLook(bool pressLook)
{
    // State s starts at look kLooksPerState * s; the enabled press column or kDisabled picks the
    // look within it.
    const std::int32_t first = kLooksPerState * GetState();
    ShowLook(first + (IsEnabled(true) ? GetLookColumn(pressLook) : kDisabled));
}

VxRESULT LMultiStateButton::UpdateLook()
{
    // The state look waits while the owner manages the looks or a press is pending.
    if (IsOwnerManaged() || IsPressPending())
        return VXR_OK;
    ShowStateLook(false);
    return VXR_OK;
}

void LMultiStateButton::ShowPressLook()
{
    if (!IsOwnerManaged())
        ShowStateLook(true);
}
} // namespace Vx
