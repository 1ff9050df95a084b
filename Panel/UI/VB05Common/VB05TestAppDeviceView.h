#pragma once

#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "Panel/UI/TestAppCommon/TestAppDeviceView.h"

#include <cstdint>

namespace Vx
{
class LBitmap;
class LShutdownPanel;

// The device view of the hardware platform: the power-off sequence.  The
// power key's handler calls PerformSystemShutdown; the shutdown picture goes
// straight into the framebuffer, the view gives way to the "shutdownPanel",
// and on the first idle pass more than 6000 ms later (on the application's
// clock, PageSupport::NowMs) "poweroff" runs, once.
// The application then runs until the system stops it.
//
// Main thread only.
class LVB05TestAppDeviceView : public LTestAppDeviceView
{
public:
    ~LVB05TestAppDeviceView() override;

    // The reset button's timing, then the power-off timing.
    VxRESULT ProcessIdle() override;
    // Without a "shutdownPanel" under the top-level control nothing happens
    // and nothing is remembered; a second request is only logged.
    void PerformSystemShutdown();

    bool IsShutdownRequested() const noexcept { return mShutdownRequested; }
    bool IsPowerOffStarted() const noexcept { return mPowerOffStarted; }

    // The picture of the panel's first look; null when the skin gives none.
    static RCPtr<LBitmap> GetShutdownPicture(const LShutdownPanel& panel);

protected:
    LVB05TestAppDeviceView(const RCPtr<LControl>& parent, const Text& name);

private:
    bool mShutdownRequested = false;
    bool mPowerOffStarted = false;
    // When the shutdown was asked for (PageSupport::NowMs).
    std::int64_t mShutdownRequestTime = 0;
    // The idle tick from the request until "poweroff" runs.
    PageSupport::IdleHolder mShutdownIdle{*this};
};
} // namespace Vx
