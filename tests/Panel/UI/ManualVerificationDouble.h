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
// A page whose result the test sets (each change posted); it counts its
// resets, which set it untested.
class ResultPage : public Vx::LPanel, public virtual Vx::ITestModule
{
public:
    ResultPage(const Vx::RCPtr<Vx::LControl>& parent, const Text& name) : LPanel(parent, name) {}

    TestResult GetTestResult() override { return result; }
    void ResetTest() override
    {
        ++resets;
        Set(kUntested);
    }
    void Set(TestResult value)
    {
        result = value;
        PostTestResult(Vx::Variant());
    }

    TestResult result = kUntested;
    int resets = 0;
};

class ManualDouble : public ResultPage, public Vx::IManualVerificationTest
{
public:
    using Vx::LControl::GetParent;
    using Vx::LControl::GetValue;
    using Vx::LControl::SetValue;

    ManualDouble(const Vx::RCPtr<Vx::LControl>& parent, const Text& name) : ResultPage(parent, name) {}

    // The operator's answer, posted.
    void Press(TestResult pressed) { Set(pressed); }
};

inline void RegisterManualDouble(Vx::LControlFactory& factory)
{
    factory.RegisterControlType(Vx::StringT<char, unsigned short>("Test.ManualVerificationDouble"),
                                &Vx::CreateControl<ManualDouble>);
}
} // namespace VxTest
