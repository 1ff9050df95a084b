/*
 * The device view's reset button: a press resets the test selected inside the selected page's own
 * tab control, and the idle tick turns a continued hold into one short-hold and one long-hold
 * action. Initialize builds on the tab view, subscribes to the button's mouse-down and mouse-up,
 * shows the "diagnostic" tab button and calls RequestIdle. The press handler clears both reported
 * flags and stamps the press time. Release only clears the held flag, so a hold ended before a
 * threshold never reaches that threshold's action.
 */
#include "Panel/UI/TestAppCommon/TestAppDeviceView.h"

#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/Controls/Button.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/Utilities/DebugTracer.h"

namespace Vx
{
namespace
{
// Compared with ">", so exactly 1000 ms does not count yet: pressed at 5000, an idle tick at 6000
// gives elapsed 1000 and nothing, one at 6001 runs the short-hold action.
constexpr std::uint32_t kShortHoldMilliseconds = 1000;
constexpr std::uint32_t kLongHoldMilliseconds = 3000;
} // namespace

LTestAppDeviceView::LTestAppDeviceView(const RCPtr<LControl>& parent, const Text& name)
    : LTabControlTestModuleView(parent, name)
{
}

LTestAppDeviceView::~LTestAppDeviceView() = default;

VxRESULT LTestAppDeviceView::Initialize()
{
    const VxRESULT result = LTabControlTestModuleView::Initialize();
    if (result < 0)
        return result;
    // This table is the device view's own, apart from the base views' handlers.
    mHandler = PageSupport::MakePageHandlerTable(*this);
    mStatusView = new (std::nothrow) LStatusView();
    if (mStatusView.IsNull())
        ThrowNullPointer("Failed to create dummy status view", __FILE__, __LINE__);
    mResetButton = PageSupport::RequiredChild<LButton>(*this, "resetButton");
    PageSupport::Listen(*mHandler, &LTestAppDeviceView::OnResetButtonPressed, mResetButton, Nid::kMouseDown);
    PageSupport::Listen(*mHandler, &LTestAppDeviceView::OnResetButtonReleased, mResetButton, Nid::kMouseUp);
    if (const RCPtr<LTabControl>& tabs = GetTabControl(); !tabs.IsNull())
    {
        if (const RCPtr<LControl> diagnostic = tabs->GetTabButton(Text("diagnostic")); !diagnostic.IsNull())
            diagnostic->SetVisible(true);
    }
    RequestIdle();
    return result;
}

VX_NOTIFICATION_HANDLER_CHAIN(LTestAppDeviceView, LTabControlTestModuleView, mHandler, IsCreated())

NotificationHandlerResultCode LTestAppDeviceView::OnResetButtonPressed(const RCPtr<LNotificationDistributor>&,
                                                                       const ConstRCPtr<LNotification>&)
{
    DebugTracer::Get().Trace(-1, "LTestAppDeviceView::OnResetButtonPressed");
    // The press action runs at once, before the hold timing starts.
    ProcessResetPressed();
    mShortHoldReported = false;
    mLongHoldReported = false;
    // The press time is stored before the held flag, so the first idle tick after the press sees
    // this press's time.
    mPressTime = PageSupport::NowMs();
    mResetHeld = true;
    return 1;
}

NotificationHandlerResultCode LTestAppDeviceView::OnResetButtonReleased(const RCPtr<LNotificationDistributor>&,
                                                                        const ConstRCPtr<LNotification>&)
{
    DebugTracer::Get().Trace(-1, "LTestAppDeviceView::OnResetButtonReleased");
    mResetHeld = false;
    return 1;
}

VxRESULT LTestAppDeviceView::ProcessIdle()
{
    // Once released, no later hold action runs for this press.
    if (!mResetHeld)
        return VXR_OK;
    // NowMs carries the tick count on across its wrap: a plain difference.
    const std::int64_t elapsed = PageSupport::NowMs() - mPressTime;
    // Each action runs at most once per press. Pressed at 0, idle ticks at 1200 and 3100 run short
    // then long; a first tick at 3500 runs both in that tick, short first.
    if (!mShortHoldReported && elapsed > kShortHoldMilliseconds)
    {
        ProcessResetHoldShort();
        mShortHoldReported = true;
    }
    if (!mLongHoldReported && elapsed > kLongHoldMilliseconds)
    {
        ProcessResetHoldLong();
        mLongHoldReported = true;
    }
    return VXR_OK;
}

void LTestAppDeviceView::ProcessResetPressed()
{
    const RCPtr<LTabControl>& tabs = GetTabControl();
    const RCPtr<LControl> page = tabs.IsNull() ? RCPtr<LControl>() : tabs->GetSelectedPage();
    if (page.IsNull())
    {
        VX_ASSERT_FALSE();
        return;
    }
    // Each page must hold its own "tabControl"; without one there is an assertion and nothing is
    // reset.
    const RCPtr<LTabControl> inner = PageSupport::OptionalChild<LTabControl>(*page, "tabControl");
    if (inner.IsNull())
    {
        VX_ASSERT_FALSE();
        return;
    }
    // A selected inner page that is no test module is left alone without an assertion.
    if (auto* module = dynamic_cast<ITestModule*>(inner->GetSelectedPage().Get()); module != nullptr)
        module->ResetTest();
}

void LTestAppDeviceView::ProcessResetHoldLong()
{
    // Called qualified, so any override of ResetTest in a derived view is bypassed: every child
    // module is reset, then the view posts once.
    LTestModuleView::ResetTest();
}
} // namespace Vx
