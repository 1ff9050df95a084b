#pragma once

#include "Panel/UI/TestAppCommon/TabControlTestModuleView.h"

#include <cstdint>

namespace Vx
{
class LButton;

// The status view the main control asks the device view for: nothing of its
// own.
class LStatusView : public virtual LRefCountedObject
{
public:
    ~LStatusView() override = default;
};

// The tab view of a whole device, each page with a tab control of its own,
// and its reset button "resetButton": a press acts at once, holding it more
// than 1000 ms and more than 3000 ms acts once more each.  This class decides
// when; the derived device view decides what.  It also answers the main
// control's hooks for the device's pseudo-parameters and the root window's
// rectangle.
//
// Main thread only.  The hold timing runs at the idle tick, on the
// application's 32-bit millisecond tick count, across its wrap.
class LTestAppDeviceView : public LTabControlTestModuleView
{
public:
    ~LTestAppDeviceView() override;

    // Throws "Null Pointer : " errors without a handler, a status view or
    // the "resetButton"; failed-result exceptions for refused registrations.
    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    using LTabControlTestModuleView::Unregister;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;
    // The reset button's hold timing.
    VxRESULT ProcessIdle() override;

    virtual RCPtr<LStatusView> GetStatusView() { return mStatusView; }
    // Resets the test selected inside the selected page.
    virtual void ProcessResetPressed();
    virtual void ProcessResetHoldShort() {}
    // Resets every page.
    virtual void ProcessResetHoldLong();

    // The main control's hooks: the connection and the device's text are
    // not shown; the root window keeps its rectangle (false).
    void SetConnected(bool /*connected*/) {}
    void SetDeviceString(const Text& /*text*/) {}
    bool OnRootWindowRect(RectT<int>& /*rectangle*/) { return false; }

    bool IsResetHeld() const noexcept { return mResetHeld; }

protected:
    LTestAppDeviceView(const RCPtr<LControl>& parent, const Text& name);

private:
    NotificationHandlerResultCode OnResetButtonPressed(const RCPtr<LNotificationDistributor>& from,
                                                       const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnResetButtonReleased(const RCPtr<LNotificationDistributor>& from,
                                                        const ConstRCPtr<LNotification>& notification);

    RCPtr<LNotificationHandler<LTestAppDeviceView>> mHandler;
    RCPtr<LStatusView> mStatusView;
    RCPtr<LButton> mResetButton;
    // Every value of the tick count is a real press time, so whether the
    // button is held is kept apart from it.
    std::int64_t mPressTime = 0;
    bool mResetHeld = false;
    bool mShortHoldReported = false;
    bool mLongHoldReported = false;
};
} // namespace Vx
