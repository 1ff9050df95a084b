/*
 * Carries out the power-off in two steps. PerformSystemShutdown draws the shutdown panel's picture
 * straight to the framebuffer, swaps this view for that panel, notes the time and holds an idle
 * request. ProcessIdle, after the base class's own idle work, runs "poweroff" once the delay has
 * passed, releasing the idle request first. mShutdownRequested and mPowerOffStarted make each step
 * happen once.
 */
#include "Panel/UI/VB05Common/VB05TestAppDeviceView.h"

#include "Panel/Engine/VB05Common/Platform/VB05FrameBuffer.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "Panel/UI/VB05Common/ShutdownPanel.h"
#include "VxFramework/ControlBase/Look.h"
#include "VxFramework/ControlBase/SkinDescriptors.h"
#include "VxFramework/ControlBase/VisualPart.h"
#include "VxFramework/Utilities/DebugTracer.h"
#include "VxFramework/Utilities/Graphics/Bitmap.h"

#include <cstdlib>

namespace Vx
{
namespace
{
// Time for the shutdown picture to be seen before the power goes.
constexpr std::int64_t kPowerOffDelayMilliseconds = 6000;
} // namespace

LVB05TestAppDeviceView::LVB05TestAppDeviceView(const RCPtr<LControl>& parent, const Text& name)
    : LTestAppDeviceView(parent, name)
{
}

LVB05TestAppDeviceView::~LVB05TestAppDeviceView() = default;

RCPtr<LBitmap> LVB05TestAppDeviceView::GetShutdownPicture(const LShutdownPanel& panel)
{
    // Any link from the first look to its client part's visual part may be missing; a missing one
    // gives a null picture, not an assertion.
    const RCPtr<LLook> look = panel.GetLook(0);
    if (look.IsNull() || look->GetDescriptor().IsNull())
        return nullptr;
    const RCPtr<LDockedPart>& docked = look->GetDescriptor()->GetClientPart();
    if (docked.IsNull() || docked->GetPart().IsNull())
        return nullptr;
    const RCPtr<LVisualPart> part = docked->GetPart()->GetVisualPart();
    return part.IsNull() ? RCPtr<LBitmap>() : part->GetBitmap();
}

void LVB05TestAppDeviceView::PerformSystemShutdown()
{
    DebugTracer& tracer = DebugTracer::Get();
    tracer.Trace(-1, "LVB05TestAppDeviceView::PerformSystemShutdown");
    if (mShutdownRequested)
    {
        tracer.Trace(-1, "LVB05TestAppDeviceView::PerformSystemShutdown: Shutdown has been already requested");
        return;
    }
    const RCPtr<LControl> top = GetTopLevelControl();
    if (top.IsNull())
    {
        VX_ASSERT_FALSE();
        return;
    }
    const RCPtr<LShutdownPanel> panel = PageSupport::OptionalChild<LShutdownPanel>(*top, "shutdownPanel");
    if (panel.IsNull())
        return;
    // A panel without a picture is a skin fault: the power still goes off.
    if (const RCPtr<LBitmap> picture = GetShutdownPicture(*panel); !picture.IsNull())
        VB05::DrawBitmapToFrameBuffer(picture);
    else
        VX_ASSERT_FALSE();
    // The flags are set only after the panel is found, so a request that found no panel leaves a
    // later one free to try again.
    SetVisible(false);
    panel->SetVisible(true);
    mShutdownRequestTime = PageSupport::NowMs();
    mShutdownRequested = true;
    mPowerOffStarted = false;
    mShutdownIdle.Hold();
}

VxRESULT LVB05TestAppDeviceView::ProcessIdle()
{
    const VxRESULT result = LTestAppDeviceView::ProcessIdle();
    if (!mShutdownRequested || mPowerOffStarted)
        return result;
    // The wait is strict: with a request at 10000 ms, a pass at 16000 still waits and one at 16001
    // powers off.
    if (PageSupport::NowMs() - mShutdownRequestTime <= kPowerOffDelayMilliseconds)
        return result;
    DebugTracer::Get().Trace(-1, "LVB05TestAppDeviceView::ProcessIdle: Initiating shutdown");
    // The idle request is let go and the flag set before the call, so every later pass returns at
    // the guard above.
    mShutdownIdle.Release();
    mPowerOffStarted = true;
    // Its exit status tells nothing the operator could act on.
    static_cast<void>(std::system("poweroff"));
    return result;
}
} // namespace Vx
