#pragma once

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/UI/TestAppCommon/TabControlTestModuleView.h"

namespace Vx
{
// The device view's page "device": inputs and outputs, remote start, media,
// audio output and the platter motor.  Once its children exist it points the
// remote start test's MIDI monitor at the input port of MIDI function 0.
class LDeviceTestsView : public LTabControlTestModuleView, public IDeviceTests
{
public:
    LDeviceTestsView(const RCPtr<LControl>& parent, const Text& name) : LTabControlTestModuleView(parent, name) {}
    ~LDeviceTestsView() override = default;

    using LControl::GetValue;
    using LControl::SetValue;
    using LParameterizedModule::GetValue;
    using LParameterizedModule::SetValue;

    // The tab view's, then the monitor's input; an empty port name is
    // asserted and still handed on.
    VxRESULT Initialize() override;

    RCPtr<IIOTests> GetIOTests() override { return GetChild<IIOTests>(Text("ioTest")); }
    RCPtr<IRemoteControlTest> GetRemoteControlTest() override
    {
        return GetChild<IRemoteControlTest>(Text("remoteStartTest"));
    }
    RCPtr<IMediaTests> GetMediaTests() override { return GetChild<IMediaTests>(Text("mediaTest")); }
    RCPtr<IAudioOutTest> GetAudioOutTest() override { return GetChild<IAudioOutTest>(Text("audioOutTest")); }
    RCPtr<IMotorTest> GetMotorTest() override { return GetChild<IMotorTest>(Text("motorTest")); }
};
} // namespace Vx
