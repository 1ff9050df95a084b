#pragma once

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/UI/VB05Common/VB05TestAppDeviceView.h"

#include <cstdint>

namespace Vx
{
class LSystemTestsView;

// The view of the whole device under test and its device module: the pages
// "ui", "device" and "system" are its children in both trees.  On top of its
// bases it sets up the remote player test and the five MIDI monitors when it
// is attached, sends Return twice at start-up (once per process), lets the
// serial number be scanned exactly while every other test has passed, and
// decides what the reset button does: a press resets the selected test (only
// its failed controls on a MIDI control test), a short hold the whole MIDI
// control test, a long hold every test.
//
// Main thread only.
class LDeviceView : public LVB05TestAppDeviceView, public IDevice
{
public:
    LDeviceView(const RCPtr<LControl>& parent, const Text& name);
    ~LDeviceView() override;

    using LControl::GetValue;
    using LControl::SetValue;
    using LParameterizedModule::GetValue;
    using LParameterizedModule::SetValue;

    RCPtr<IUITests> GetUITests() override;
    RCPtr<IDeviceTests> GetDeviceTests() override;
    RCPtr<ISystemTests> GetSystemTests() override;

    VxRESULT RegisterIdleHandlers() override;
    VxRESULT ProcessIdle() override;
    // Exactly the three pages.
    void CollectChildTestModules(RCPtrArray<ITestModule>& out) override;
    // The serial-scan gate, then the tab view's.
    void OnChildTestResult(const RCPtr<ITestModule>& child) override;
    void ProcessResetPressed() override;
    void ProcessResetHoldShort() override;
    void ProcessResetHoldLong() override;

    // The audio device the remote player test looks for.
    static constexpr const char* kRemotePlayerAudioDevicePattern =
        "RN12.*Direct hardware device without any conversions";
    // The idle pass of the second start-up Return.
    static constexpr std::int32_t kSecondKeyPass = 10;

private:
    // The test view selected inside the selected page; null after an
    // assertion when a step finds nothing.
    RCPtr<LControl> FindSelectedTestView();
    void SetUpRemotePlayer();
    void SetUpMidiMonitors();
    void UpdateSerialScanGate();
    void SendStartUpKey();

    // The idle tick until the start-up keys are sent.
    PageSupport::IdleHolder mStartUpIdle{*this};
};
} // namespace Vx
