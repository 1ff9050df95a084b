/*
 * Runs the top view of the device under test. Its pages are found by child name, and registering
 * idle handlers configures the remote player test and the MIDI monitors through the
 * DeviceViewPeers operations. Two start-up Returns are sent over the first eleven idle passes; the
 * passes are counted in namespace-scope state that every LDeviceView shares, while mStartUpIdle
 * keeps the tick coming. Each child test result recomputes the serial scan gate, and reset button
 * events reach the test view selected within the selected page.
 */
#include "Panel/UI/DeviceView.h"

#include "Panel/Engine/TestAppCommon/MidiManager.h"
#include "Panel/UI/DeviceTestsView.h"
#include "Panel/UI/DeviceViewPeers.h"
#include "Panel/UI/SystemTestsView.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "Panel/UI/UITestsView.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/System/KeyUtils.h"
#include "VxFramework/System/VirtualKeys.h"
#include "VxFramework/Utilities/DebugTracer.h"

namespace Vx
{
namespace
{
// Start-up keys: once per run of the application, whichever device view
// sends them.
std::int32_t gStartUpIdlePasses = 0;
// Once set, no instance enters the start-up branch of ProcessIdle again, so the pass counter above
// stops at kSecondKeyPass + 1.
bool gStartUpKeysSent = false;

// The maxMessages given to each monitor SetUpMidiMonitors configures; the device page's own
// Initialize leaves it at 0.
constexpr std::uint32_t kMidiMonitorMessages = 16;

// Only the four UI control tests count. The remote start test has a monitor but is not one of
// them, so the reset handlers treat it like any other test.
bool IsMidiControlTest(LControl* view)
{
    return dynamic_cast<LTestModuleView*>(view) != nullptr &&
           (dynamic_cast<ISwitchesTest*>(view) != nullptr || dynamic_cast<IEncodersTest*>(view) != nullptr ||
            dynamic_cast<IPotsTest*>(view) != nullptr || dynamic_cast<IPlatterTest*>(view) != nullptr);
}

// A module that is no LControl becomes null here, which the peer call then asserts on and refuses.
template <class T>
RCPtr<LControl> AsControl(const RCPtr<T>& module)
{
    return RCPtr<LControl>(dynamic_cast<LControl*>(module.Get()));
}
} // namespace

LDeviceView::LDeviceView(const RCPtr<LControl>& parent, const Text& name) : LVB05TestAppDeviceView(parent, name) {}

LDeviceView::~LDeviceView() = default;

RCPtr<IUITests> LDeviceView::GetUITests()
{
    return GetChild<IUITests>(Text("ui"));
}

RCPtr<IDeviceTests> LDeviceView::GetDeviceTests()
{
    return GetChild<IDeviceTests>(Text("device"));
}

RCPtr<ISystemTests> LDeviceView::GetSystemTests()
{
    return GetChild<ISystemTests>(Text("system"));
}

// Filled in the order ui, device, system; a page the skin lacks is skipped.
void LDeviceView::CollectChildTestModules(RCPtrArray<ITestModule>& out)
{
    out.RemoveAll();
    for (const char* name : {"ui", "device", "system"})
    {
        if (const RCPtr<ITestModule> page = GetChild<ITestModule>(Text(name)); !page.IsNull())
            out.Append(page);
    }
}

// Set-up runs whatever the base returned and never changes the returned code; the hold taken here
// is released by ProcessIdle after the second Return.
VxRESULT LDeviceView::RegisterIdleHandlers()
{
    const VxRESULT result = LVB05TestAppDeviceView::RegisterIdleHandlers();
    SetUpRemotePlayer();
    SetUpMidiMonitors();
    mStartUpIdle.Hold();
    return result;
}

void LDeviceView::SetUpRemotePlayer()
{
    const RCPtr<IDeviceTests> device = GetDeviceTests();
    if (device.IsNull())
        return;
    const RCPtr<IRemoteControlTest> remote = device->GetRemoteControlTest();
    if (remote.IsNull())
        return;
    RemotePlayerConfiguration configuration;
    // Both are note-on messages (status 0x90) at velocity 0x7F: start uses note 0x33, stop uses
    // note 0x32.
    configuration.remoteStartMessage = MidiMessage::Make3(0x90, 0x33, 0x7F);
    configuration.remoteStopMessage = MidiMessage::Make3(0x90, 0x32, 0x7F);
    configuration.useAudioDevice = true;
    configuration.audioDeviceNamePattern = kRemotePlayerAudioDevicePattern;
    configuration.reserved = 6;
    configuration.sampleRate = 44100.0;
    ConfigureRemotePlayer(AsControl(remote), configuration);
}

// One set-up serves all five monitors; an empty input port name is passed on unchecked here.
void LDeviceView::SetUpMidiMonitors()
{
    MidiMonitorSetup setup;
    setup.inputPortName = GetMidiInputPortNameByFunction(0, 0);
    setup.listenWhileVisible = true;
    setup.maxMessages = kMidiMonitorMessages;
    // A page laid out without a monitor has nothing to set up; only a
    // monitor that is there but cannot take its set-up is a fault.
    const auto configure = [&setup](const auto& test) {
        if (test.IsNull())
            return;
        if (const RCPtr<IMidiMonitor> monitor = test->GetMidiMonitor(); !monitor.IsNull())
            ConfigureMidiMonitor(AsControl(monitor), setup);
    };
    if (const RCPtr<IUITests> ui = GetUITests(); !ui.IsNull())
    {
        configure(ui->GetSwitchesTest());
        configure(ui->GetEncodersTest());
        configure(ui->GetPotsTest());
        configure(ui->GetPlatterTest());
    }
    if (const RCPtr<IDeviceTests> device = GetDeviceTests(); !device.IsNull())
        configure(device->GetRemoteControlTest());
}

// Without a root window the key is dropped after an assertion, yet ProcessIdle still counts the
// pass and may mark the keys sent.
void LDeviceView::SendStartUpKey()
{
    const RCPtr<LKeyParam> key = LKeyParam::Create(KeyCode(Vk::kReturn, 0u), 1);
    // The key's name as the operator reads it: "Return".
    DebugTracer::Get().Trace(-1, "LDeviceView::ProcessIdle Sending Key: %s",
                             KeyCodeToDisplayText(key->key).GetCString());
    const RCPtr<LControl> top = GetTopLevelControl();
    const RCPtr<LRootWindow> rootWindow = top.IsNull() ? RCPtr<LRootWindow>() : top->GetRootWindow();
    if (rootWindow.IsNull())
    {
        VX_ASSERT_FALSE();
        return;
    }
    rootWindow->DispatchKey(key);
}

// Pass 0 takes focus and sends a Return. Pass kSecondKeyPass (10), the eleventh call in the
// process, sends the second Return, sets the flag and releases the hold. The base's ProcessIdle
// runs on every call.
VxRESULT LDeviceView::ProcessIdle()
{
    if (!gStartUpKeysSent)
    {
        if (gStartUpIdlePasses == 0)
        {
            SetFocus(true);
            SendStartUpKey();
        }
        else if (gStartUpIdlePasses == kSecondKeyPass)
        {
            SendStartUpKey();
            gStartUpKeysSent = true;
            mStartUpIdle.Release();
        }
        ++gStartUpIdlePasses;
    }
    return LVB05TestAppDeviceView::ProcessIdle();
}

// Missing pages leave the gate as it was. The serial test is left out of the system page's result,
// so its own state never feeds its gate. The gate opens only when the combined result, aggregated
// from kUntested, is kPassed.
void LDeviceView::UpdateSerialScanGate()
{
    const RCPtr<ITestModule> ui = GetChild<ITestModule>(Text("ui"));
    const RCPtr<ITestModule> device = GetChild<ITestModule>(Text("device"));
    const RCPtr<LSystemTestsView> system = GetChild<LSystemTestsView>(Text("system"));
    if (ui.IsNull() || device.IsNull() || system.IsNull())
        return;
    Array<ITestModule::TestResult> results;
    results.Append(ui->GetTestResult());
    results.Append(device->GetTestResult());
    results.Append(system->GetTestResultExceptSerialTest());
    ITestModule::TestResult combined = kUntested;
    AggregateResults(results, combined);
    SetSerialReadyForScan(AsControl(system->GetSerialTest()), combined == kPassed);
}

void LDeviceView::OnChildTestResult(const RCPtr<ITestModule>& child)
{
    UpdateSerialScanGate();
    LVB05TestAppDeviceView::OnChildTestResult(child);
}

// The path goes from this view's tab control to the selected page, then to that page's child
// "tabControl" and its selected page.
RCPtr<LControl> LDeviceView::FindSelectedTestView()
{
    const RCPtr<LTabControl>& tabs = GetTabControl();
    const RCPtr<LControl> page = tabs.IsNull() ? RCPtr<LControl>() : tabs->GetSelectedPage();
    if (page.IsNull())
    {
        VX_ASSERT_FALSE();
        return nullptr;
    }
    const RCPtr<LTabControl> inner = PageSupport::OptionalChild<LTabControl>(*page, "tabControl");
    if (inner.IsNull())
    {
        VX_ASSERT_FALSE();
        return nullptr;
    }
    const RCPtr<LControl> view = inner->GetSelectedPage();
    if (view.IsNull())
    {
        VX_ASSERT_FALSE();
        return nullptr;
    }
    return view;
}

void LDeviceView::ProcessResetPressed()
{
    DebugTracer& tracer = DebugTracer::Get();
    tracer.Trace(-1, "LDeviceView::ProcessResetPressed");
    const RCPtr<LControl> view = FindSelectedTestView();
    if (view.IsNull())
        return;
    auto* const module = dynamic_cast<ITestModule*>(view.Get());
    if (module == nullptr)
    {
        VX_ASSERT_FALSE();
        return;
    }
    // The cast in the next branch cannot be null, because IsMidiControlTest already required
    // LTestModuleView.
    if (IsMidiControlTest(view.Get()))
    {
        tracer.Trace(-1, "LDeviceView::ProcessResetPressed calling ResetFailedSubtests()");
        dynamic_cast<LTestModuleView*>(view.Get())->ResetFailedSubtests();
    }
    else
    {
        tracer.Trace(-1, "LDeviceView::ProcessResetPressed calling ResetTest()");
        module->ResetTest();
    }
}

void LDeviceView::ProcessResetHoldShort()
{
    DebugTracer::Get().Trace(-1, "LDeviceView::ProcessResetHoldShort");
    const RCPtr<LControl> view = FindSelectedTestView();
    if (view.IsNull())
        return;
    auto* const testView = dynamic_cast<LTestModuleView*>(view.Get());
    if (testView == nullptr)
    {
        VX_ASSERT_FALSE();
        return;
    }
    // Only MIDI control tests react to a short hold; any other test view does nothing.
    if (IsMidiControlTest(view.Get()))
        testView->ResetTest();
}

void LDeviceView::ProcessResetHoldLong()
{
    DebugTracer::Get().Trace(-1, "LDeviceView::ProcessResetHoldLong");
    LVB05TestAppDeviceView::ProcessResetHoldLong();
}
} // namespace Vx
