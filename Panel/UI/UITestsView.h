#pragma once

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/UI/TestAppCommon/TabControlTestModuleView.h"

namespace Vx
{
// The device view's page "ui": the tests of the control surface, each a page
// of its own tab control, given out as the children of the UI module.
class LUITestsView : public LTabControlTestModuleView, public IUITests
{
public:
    LUITestsView(const RCPtr<LControl>& parent, const Text& name) : LTabControlTestModuleView(parent, name) {}
    ~LUITestsView() override = default;

    using LControl::GetValue;
    using LControl::SetValue;
    using LParameterizedModule::GetValue;
    using LParameterizedModule::SetValue;

    RCPtr<ISwitchesTest> GetSwitchesTest() override { return GetChild<ISwitchesTest>(Text("switchTest")); }
    RCPtr<IEncodersTest> GetEncodersTest() override { return GetChild<IEncodersTest>(Text("encoderTest")); }
    RCPtr<IPotsTest> GetPotsTest() override { return GetChild<IPotsTest>(Text("potTest")); }
    RCPtr<ILEDTest> GetLEDTest() override { return GetChild<ILEDTest>(Text("ledTest")); }
    RCPtr<IDisplayTest> GetDisplayTest() override { return GetChild<IDisplayTest>(Text("displayTest")); }
    RCPtr<ICTPTest> GetCTPTest() override { return GetChild<ICTPTest>(Text("ctpTest")); }
    RCPtr<IPlatterTest> GetPlatterTest() override { return GetChild<IPlatterTest>(Text("platterTest")); }
};
} // namespace Vx
