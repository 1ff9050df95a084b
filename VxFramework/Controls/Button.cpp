#include "VxFramework/Controls/Button.h"

#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/System/KeyUtils.h"
#include "VxFramework/System/VirtualKeys.h"

namespace Vx
{
namespace
{
// The clock counts whole milliseconds; a remainder below this is float
// residue of the subtraction, not time still to wait.
constexpr double kTimeEpsilon = 1e-9;
} // namespace

LButton::LButton(const RCPtr<LControl>& parent, const Text& name) : LControl(parent, name) {}

LButton::~LButton()
{
    mButtonHandler = nullptr;
}

VxRESULT LButton::Initialize()
{
    const VxRESULT result = LControl::Initialize();
    if (result < 0)
        return result;
    mButtonHandler = MakeHandlerTable(this);
    // Handed to the button directly (hot keys, owners), so without a
    // distributor.
    if (Failed(mButtonHandler->RegisterLocal(&LButton::OnSimulateClick, Nid::kSimulateClick)))
    {
        VX_ASSERT_FALSE();
        return result;
    }
    // "true" once lower-cased and untrimmed: " true" is off.
    const CreateParamReader parameters(GetCreateParams());
    bool flag = false;
    if (parameters.ReadFlag("AUTO_VALUE_SET", flag) != ParamRead::kMissing)
        SetAutoValueSet(flag);
    if (parameters.ReadFlag("IS_RADIO", flag) != ParamRead::kMissing)
        SetRadio(flag);
    return VXR_OK;
}

VxRESULT LButton::Detach()
{
    const RCPtr<LControl> self(this);
    mPressPending = false;
    mRepeat.Stop();
    UpdateIdleRequest();
    return LControl::Detach();
}

void LButton::SetAutoValueSet(bool on)
{
    mAutoValueSet = on;
}

VxRESULT LButton::SetRadio(bool on)
{
    mIsRadio = on;
    return VXR_OK;
}

bool LButton::SetChecked(bool on)
{
    SetValue(on ? 1.0 : 0.0);
    return IsOn();
}

void LButton::SetRepeatActive(bool active)
{
    if (!active)
        mRepeat.Stop();
    else if (!mRepeat.IsRunning())
        mRepeat.Start();
    UpdateIdleRequest();
}

void LButton::UpdateIdleRequest()
{
    const bool wanted = mPressPending || mRepeat.IsRunning();
    if (wanted == mHoldsIdle)
        return;
    mHoldsIdle = wanted;
    if (wanted)
        RequestIdle();
    else if (GetIdleRequestCount() > 0)
        ReleaseIdle();
}

// ---- Looks --------------------------------------------------------------------

std::int32_t LButton::GetLookColumn(bool forcePressed) const
{
    const bool over = m_hover != 0;
    const bool leftDown = m_leftPressed != 0 || m_leftDragging != 0;
    std::int32_t column = kNormal;
    if ((m_capture != 0 && leftDown) || forcePressed)
        column = over || mHoldPressedLook || forcePressed ? kPressed : kHover;
    else if (m_capture == 0 && over)
        column = kHover;
    if (HasFocus())
        column += kFocusColumns;
    return column;
}

void LButton::ShowLook(std::int32_t index)
{
    // Skins may give a button fewer looks than it has states (a plain
    // thumb); those keep what they show.
    if (HasLook(index))
        SetLook(index);
}

VxRESULT LButton::UpdateLook()
{
    if (mOwnerManaged || mPressPending)
        return VXR_OK;
    const std::int32_t row = IsOn() ? kOnRow : 0;
    ShowLook(row + (IsEnabled(true) ? GetLookColumn(false) : kDisabled));
    return VXR_OK;
}

void LButton::ShowPressLook()
{
    ShowLook((IsOn() ? kOnRow : 0) + kPressed);
}

// ---- Value, clicks and conditions ---------------------------------------------------

VxRESULT LButton::OnValueChanged()
{
    if (mIsRadio && IsOn())
    {
        if (m_parent.IsNull())
        {
            VX_ASSERT_FALSE();
        }
        else
        {
            const RCPtr<LControl> self(this);
            const RCPtr<LControl> parent = m_parent;
            const ChildControlList& siblings = parent->GetChildren();
            for (std::uint32_t i = siblings.GetCount(); i-- > 0;)
            {
                if (i >= siblings.GetCount())
                    continue;
                const RCPtr<LControl> sibling = siblings.GetAt(i, ChildControlList::kInsertionOrder);
                LButton* const button = dynamic_cast<LButton*>(sibling.Get());
                if (button != nullptr && button != this && button->mIsRadio)
                    button->SetValue(0.0);
            }
        }
    }
    return UpdateLook();
}

VxRESULT LButton::LeftClicked(const RCPtr<LMouseButtonParam>& /*param*/)
{
    if (!mAutoValueSet)
        return VXR_OK;
    SetValue(mIsRadio || !IsOn() ? 1.0 : 0.0);
    return VXR_OK;
}

VxRESULT LButton::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    if (conditions.IsNull())
        return UpdateLook();
    const std::uint32_t previous = conditions->previous;
    const std::uint32_t current = conditions->current;
    const auto became = [&](std::uint32_t bit) { return (previous & bit) == 0 && (current & bit) != 0; };
    const auto ended = [&](std::uint32_t bit) { return (previous & bit) != 0 && (current & bit) == 0; };

    if (mAutoRepeat && became(kHoverOrHighlight))
    {
        // Time spent off the button does not count towards the next repeat.
        mRepeat.Resume();
    }
    else if (!became(kLeftPressed))
    {
        if (ended(kCapture) && mAutoRepeat && mRepeat.IsRunning())
        {
            mRepeat.Stop();
            UpdateIdleRequest();
        }
    }
    else if (mAutoRepeat && IsEnabled(true))
    {
        // A second start (another control started one) is asserted by the
        // timer and ignored.
        if (mRepeat.Start())
        {
            UpdateIdleRequest();
            Send(Nid::kButtonAutoRepeat);
        }
    }
    return UpdateLook();
}

VxRESULT LButton::SetEnabled(bool enabled)
{
    const VxRESULT result = LControl::SetEnabled(enabled);
    UpdateLook();
    return result;
}

bool LButton::ContainsPoint(const PointT<int>& point)
{
    return !mOwnerManaged && LControl::ContainsPoint(point);
}

VxRESULT LButton::ProcessKey(const RCPtr<LKeyParam>& key)
{
    if (key.IsNull() || key->key.code != KeyCode(Vk::kReturn, 0u).code)
        return VXR_NOTHING_DONE;
    const RCPtr<LControl> self(this);
    if (mPressPending && HasOwnFocus())
    {
        // Keys keep their order: the press still showing clicks first, and a
        // click that moved the focus on (a tab button focusing its page)
        // leaves this key to the new holder rather than pressing again here
        // and pulling the focus back.
        EndPendingPress();
        if (!HasOwnFocus())
        {
            const RCPtr<LRootWindow> rootWindow = FindRootWindow();
            if (!rootWindow.IsNull())
                rootWindow->DispatchKey(LKeyParam::Create(key->key, key->value));
            return VXR_OK;
        }
    }
    Press();
    return VXR_OK;
}

LControl::Text LButton::GetToolTipText(std::int32_t argument)
{
    // Without looks nothing can cut the text off.
    if (GetLookCount() > 0 && IsTextClipped())
        return GetText();
    return LControl::GetToolTipText(argument);
}

// ---- Programmatic presses and the idle pass ------------------------------------------

VxRESULT LButton::Press()
{
    const RCPtr<LControl> self(this);
    if (mPressPending)
        CompletePress();
    mPressPending = true;
    SetFocus(true);
    UpdateIdleRequest();
    mPressStartTime = ElapsedSeconds();
    ShowPressLook();
    Invalidate();
    return VXR_OK;
}

void LButton::CompletePress()
{
    const RCPtr<LControl> self(this);
    if (mAutoRepeat)
        Send(Nid::kButtonAutoRepeat);
    IControlHost* const host = GetControlHost();
    const std::uint32_t held = host == nullptr ? 0u : static_cast<std::uint32_t>(host->GetMouseButtons());
    OnLeftClick(RCPtr<LMouseButtonParam>(new LMouseButtonParam(1, PointT<std::int32_t>{0, 0}, 0u, false, held, 0)));
}

void LButton::EndPendingPress()
{
    const RCPtr<LControl> self(this);
    mPressPending = false;
    mPressStartTime = 0.0;
    UpdateIdleRequest();
    UpdateLook();
    CompletePress();
}

VxRESULT LButton::ProcessIdle()
{
    const VxRESULT result = LControl::ProcessIdle();
    const RCPtr<LControl> self(this);
    if (mPressPending && ElapsedSeconds() - mPressStartTime >= mPressDuration - kTimeEpsilon)
        EndPendingPress();
    // Polled only while the pointer is on the button: time away is dropped
    // by the Resume when it comes back.
    if (mRepeat.IsRunning() && m_hover != 0 && IsEnabled(true) && mRepeat.Poll())
        Send(Nid::kButtonAutoRepeat);
    return result;
}

// ---- Notifications -------------------------------------------------------------------

NotificationHandlerResultCode LButton::OnSimulateClick(const RCPtr<LNotificationDistributor>& /*from*/,
                                                       const ConstRCPtr<LNotification>& /*notification*/)
{
    if (IsEnabled(true))
        Press();
    return 1;
}

VX_NOTIFICATION_HANDLER_CHAIN(LButton, LControl, mButtonHandler, IsCreated())
} // namespace Vx
