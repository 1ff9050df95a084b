#pragma once

#include "VxFramework/Controls/Button.h"
#include "VxFramework/ObjectBase/Result.h"

#include <cstdint>

namespace Vx
{
// A button whose value is a state 0 .. n - 1 ("NUMBER_OF_STATES", one state
// without it): the scaled value rounded half away from zero.  State s shows
// looks 7s to 7s + 6 (normal, hover, pressed, the three with the focus,
// disabled), so the skin supplies 7n looks; with "AUTO_VALUE_SET" a click
// moves to the next state and wraps to 0.  It is never a radio button.  No
// framework type name creates it: applications register their own.
class LMultiStateButton : public LButton
{
public:
    static constexpr std::int32_t kLooksPerState = 7;
    static constexpr const char* kNumberOfStatesParam = "NUMBER_OF_STATES";

    // One state until Initialize reads the count.
    LMultiStateButton(const RCPtr<LControl>& parent, const Text& name);
    ~LMultiStateButton() override;

    // Only the look follows: states have no radio behaviour.
    VxRESULT OnValueChanged() override;
    // With AUTO_VALUE_SET: the next state, after the last state 0.
    VxRESULT LeftClicked(const RCPtr<LMouseButtonParam>& param) override;
    // The value range becomes 0 .. n - 1.  A count below 1 (or no number) is
    // an assertion and leaves one state.
    VxRESULT Initialize() override;
    // true: an assertion and VXR_E_FAIL; false: 0.
    VxRESULT SetRadio(bool on) override;
    VxRESULT UpdateLook() override;

    std::int32_t GetState() const;
    std::int32_t GetStateCount() const;
    // The value of the state (clamped into the range).
    void SetState(std::int32_t state);

protected:
    // The pressed look of the current state.
    void ShowPressLook() override;

private:
    // The look of the state for the conditions; pressLook as while a
    // programmatic press shows its look.
    void ShowStateLook(bool pressLook);
};
} // namespace Vx
