#pragma once

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/UI/TestAppCommon/TabControlTestModuleView.h"

namespace Vx
{
// The device view's page "system": memory, clock, super-capacitor, fan,
// versions, MAC address and serial number.  Its result without the serial
// test decides whether the serial number may be scanned.
class LSystemTestsView : public LTabControlTestModuleView, public ISystemTests
{
public:
    LSystemTestsView(const RCPtr<LControl>& parent, const Text& name) : LTabControlTestModuleView(parent, name) {}
    ~LSystemTestsView() override = default;

    using LControl::GetValue;
    using LControl::SetValue;
    using LParameterizedModule::GetValue;
    using LParameterizedModule::SetValue;

    // The children's results combined without the serial test.
    virtual TestResult GetTestResultExceptSerialTest();

    RCPtr<IMemoryTest> GetMemoryTest() override { return GetChild<IMemoryTest>(Text("memoryTest")); }
    RCPtr<IRTCTest> GetRTCTest() override { return GetChild<IRTCTest>(Text("rtcTest")); }
    RCPtr<ISuperCapTest> GetSuperCapTest() override { return GetChild<ISuperCapTest>(Text("supercapTest")); }
    RCPtr<IFanTest> GetFanTest() override { return GetChild<IFanTest>(Text("fanTest")); }
    RCPtr<IVersionTest> GetVersionTest() override { return GetChild<IVersionTest>(Text("versionTest")); }
    RCPtr<IMACTest> GetMACTest() override { return GetChild<IMACTest>(Text("macTest")); }
    RCPtr<ISerialTest> GetSerialTest() override { return GetChild<ISerialTest>(Text("serialTest")); }
};
} // namespace Vx
