#pragma once

// The manual verification panel of the page tests, under a class name of its
// own ("Test.ManualVerificationDouble" in a fixture skin): it answers what it
// was told, counts its resets and posts each change, so a page's test sees
// what the page does with its manual panel without the panel's buttons and
// parameter.

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/Engine/TestAppCommon/TestModule.h"
#include "VxFramework/ControlBase/ControlFactory.h"
#include "VxFramework/Controls/Panel.h"

namespace VxTest
{
class ManualDouble : public Vx::LPanel, public Vx::IManualVerificationTest, public virtual Vx::ITestModule
{
public:
    using Vx::LControl::GetParent;
    using Vx::LControl::GetValue;
    using Vx::LControl::SetValue;

    ManualDouble(const Vx::RCPtr<Vx::LControl>& parent, const Text& name) : LPanel(parent, name) {}

    TestResult GetTestResult() override { return result; }
    void ResetTest() override
    {
        ++resets;
        Press(kUntested);
    }
    // The operator's answer, posted.
    void Press(TestResult pressed)
    {
        result = pressed;
        PostTestResult(Vx::Variant());
    }

    TestResult result = kUntested;
    int resets = 0;
};

inline void RegisterManualDouble(Vx::LControlFactory& factory)
{
    factory.RegisterControlType(Vx::StringT<char, unsigned short>("Test.ManualVerificationDouble"),
                                &Vx::CreateControl<ManualDouble>);
}
} // namespace VxTest
