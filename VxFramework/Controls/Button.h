#pragma once

#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/Notification/NotificationHandler.h"
#include "VxFramework/ObjectBase/Result.h"

#include <cstdint>

namespace Vx
{
// The push button: its value (0 or 1) is its off/on state, shown with one of
// fourteen looks, 0-6 off and 7-13 on: normal, hover, pressed, the same three
// with the focus, disabled.  It may toggle on click ("AUTO_VALUE_SET"), act
// as a radio button among its siblings ("IS_RADIO"), send
// NID_BUTTON_AUTOREPEAT while held, and be pressed by program, by Enter or by
// NID_SIMULATE_CLICK handed to it (a hot key): the pressed look shows for
// 0.15 s, then it clicks.  Created for "Framework.Button"; the scroll bar's
// thumb and step buttons are buttons.
class LButton : public LControl
{
public:
    // Look columns; the on row starts at kOnRow.
    static constexpr std::int32_t kNormal = 0;
    static constexpr std::int32_t kHover = 1;
    static constexpr std::int32_t kPressed = 2;
    static constexpr std::int32_t kFocusColumns = 3;
    static constexpr std::int32_t kDisabled = 6;
    static constexpr std::int32_t kOnRow = 7;

    LButton(const RCPtr<LControl>& parent, const Text& name);
    ~LButton() override;

    // A radio button turned on turns its radio siblings off.
    VxRESULT OnValueChanged() override;
    // Starts, pauses and ends the auto-repeat; the look follows.
    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    VxRESULT SetEnabled(bool enabled) override;
    // With AUTO_VALUE_SET: a radio button turns on, another toggles.
    VxRESULT LeftClicked(const RCPtr<LMouseButtonParam>& param) override;
    // False for an owner-managed button.
    bool ContainsPoint(const PointT<int>& point) override;
    // Enter without modifiers presses the button (0); any other key 1.  An
    // Enter during a press still showing clicks that press at once first,
    // and goes to the new focus when the click moved the focus away.
    VxRESULT ProcessKey(const RCPtr<LKeyParam>& key) override;
    // The programmatic press's click and the auto-repeat.
    VxRESULT ProcessIdle() override;
    // A press or repeat still running ends with the button's place in the
    // tree, without a click.
    VxRESULT Detach() override;
    // Reads "AUTO_VALUE_SET" and "IS_RADIO" (lower-cased, not trimmed, equal
    // to "true").
    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;
    // The button's own text when its look cuts it off, else the "TOOLTIP"
    // text.
    Text GetToolTipText(std::int32_t argument) override;

    virtual void SetAutoValueSet(bool on);
    // 0.
    virtual VxRESULT SetRadio(bool on);
    // Value 1 or 0; whether the button is on now.
    virtual bool SetChecked(bool on);
    // Shows the look of the value and the conditions; nothing while owner
    // managed or while a programmatic press shows its pressed look.  0.
    virtual VxRESULT UpdateLook();
    // Shows the pressed look now and clicks after the press duration; a
    // press still pending clicks at once first.  0.
    virtual VxRESULT Press();

    bool IsAutoValueSet() const noexcept { return mAutoValueSet; }
    bool IsRadio() const noexcept { return mIsRadio; }
    bool IsOn() const noexcept { return m_value >= 0.5; }

    // Set by the controls that use buttons as parts: the scroll bar's step
    // buttons repeat, its thumb keeps the pressed look for the whole drag,
    // check boxes drawn by their rows are owner managed (not hit, their look
    // left to the owner).
    void SetAutoRepeat(bool on) noexcept { mAutoRepeat = on; }
    bool IsAutoRepeat() const noexcept { return mAutoRepeat; }
    // Clearing it ends a running repeat; setting it starts one from now
    // when none runs.
    void SetRepeatActive(bool active);
    bool IsRepeatActive() const noexcept { return mRepeat.IsRunning(); }
    void SetHoldPressedLook(bool hold) noexcept { mHoldPressedLook = hold; }
    bool IsHoldPressedLook() const noexcept { return mHoldPressedLook; }
    void SetOwnerManaged(bool managed) noexcept { mOwnerManaged = managed; }
    bool IsOwnerManaged() const noexcept { return mOwnerManaged; }
    bool IsPressPending() const noexcept { return mPressPending; }

protected:
    // The look column of the conditions: normal, hover or pressed, moved to
    // the focus columns with the focus.  forcePressed chooses the pressed
    // column as a capture with the pointer over the button would.
    std::int32_t GetLookColumn(bool forcePressed) const;
    // Makes the look the only visible one; a look the skin does not supply
    // leaves the looks as they are.
    void ShowLook(std::int32_t index);
    // The pressed look of a programmatic press.
    virtual void ShowPressLook();
    // The end of a programmatic press: the auto-repeat notification when the
    // button repeats, then the click.
    void CompletePress();

private:
    NotificationHandlerResultCode OnSimulateClick(const RCPtr<LNotificationDistributor>& from,
                                                  const ConstRCPtr<LNotification>& notification);
    // One idle request is held while a press is pending or a repeat runs.
    void UpdateIdleRequest();
    // Ends the pending press: the look of the conditions again, then the
    // click.
    void EndPendingPress();

    RCPtr<LNotificationHandler<LButton>> mButtonHandler;
    bool mAutoValueSet = false;
    bool mIsRadio = false;
    bool mAutoRepeat = false;
    bool mOwnerManaged = false;
    bool mHoldPressedLook = false;
    // Runs while the held button repeats.
    AutoRepeatTimer mRepeat{kButtonRepeat};
    double mPressDuration = 0.15;
    double mPressStartTime = 0.0;
    bool mPressPending = false;
    bool mHoldsIdle = false;
};
} // namespace Vx
