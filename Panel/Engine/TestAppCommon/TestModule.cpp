/*
 * Combines test results. AggregateResults folds an array into failed when any is failed, passed
 * when all are passed, else untested. GetModulesResult feeds it module results,
 * GetChildModulesResult walks a control's child modules recursively, and AggregateParamResults
 * feeds it parameter values read from the root engine. PostTestResult sends a module's current
 * result with extra info as a notification.
 */
#include "Panel/Engine/TestAppCommon/TestModule.h"

#include "Panel/Engine/TestAppCommon/RootModuleEngine.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/ObjectBase/Exception.h"

namespace Vx
{
VxRESULT ITestModule::PostTestResult(const Variant& info)
{
    // The result is read at the time of posting, not when the test ended.
    const TestResult result = GetTestResult();
    RCPtr<LNotification> notification;
    LNotification::Create(notification, Nid::kNewTestModuleTestResult,
                          MakeRCPtr<LTestResultNotificationData>(result, info));
    return Notify(notification);
}

bool AggregateResults(const Array<ITestModule::TestResult>& values, ITestModule::TestResult& result)
{
    const std::uint32_t count = values.GetCount();
    // An empty array leaves result untouched and returns false.
    if (count == 0)
        return false;
    // A mix without a failure stays untested: {passed, inconclusive} gives untested, {passed,
    // failed, untested} gives failed.
    result = ITestModule::kUntested;
    bool anyFailed = false;
    bool allPassed = true;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        ITestModule::TestResult value = *values.GetAtConst(i);
        // An out-of-range value counts as untested: it blocks a pass but does not make a failure.
        if (value < ITestModule::kUntested || value > ITestModule::kInconclusive)
        {
            VX_ASSERT_FALSE();
            value = ITestModule::kUntested;
        }
        anyFailed = anyFailed || value == ITestModule::kFailed;
        allPassed = allPassed && value == ITestModule::kPassed;
    }
    if (anyFailed)
        result = ITestModule::kFailed;
    else if (allPassed)
        result = ITestModule::kPassed;
    return true;
}

ITestModule::TestResult GetModulesResult(const IArray<RCPtr<ITestModule>>& modules)
{
    Array<ITestModule::TestResult> values;
    for (std::uint32_t i = 0; i < modules.GetCount(); ++i)
    {
        const RCPtr<ITestModule>& module = *modules.GetAtConst(i);
        // A null module counts as untested.
        values.Add(module != nullptr ? module->GetTestResult() : ITestModule::kUntested);
    }
    ITestModule::TestResult result = ITestModule::kUntested;
    // An empty list leaves the result untested.
    AggregateResults(values, result);
    return result;
}

ITestModule::TestResult GetChildModulesResult(const RCPtr<LControl>& control)
{
    RCPtrArray<ITestModule, 1, 0> collected;
    if (control == nullptr)
        return ITestModule::kUntested;
    const LControl::ChildControlList& children = control->GetChildren();
    // Children are walked from the last inserted to the first.
    for (std::uint32_t i = children.GetCount(); i-- > 0;)
    {
        const RCPtr<LControl>& child = children.GetAt(i, LControl::ChildControlList::kInsertionOrder);
        auto* module = dynamic_cast<ITestModule*>(child.Get());
        if (module == nullptr)
            continue;
        // A child whose own subtree comes to failed or untested decides the result at once, ahead
        // of any siblings not yet visited.
        const ITestModule::TestResult below = GetChildModulesResult(child);
        if (below == ITestModule::kFailed || below == ITestModule::kUntested)
            return below;
        collected.Add(RCPtr<ITestModule>(module));
    }
    return GetModulesResult(collected);
}

bool AggregateParamResults(const RCPtr<LParameterizedModule>& module, const Array<unsigned int>& offsets,
                           ITestModule::TestResult& result)
{
    // The module must also be an ITestModule; otherwise false, with result untouched.
    if (module == nullptr || dynamic_cast<ITestModule*>(module.Get()) == nullptr)
        return false;
    const RCPtr<LRootModuleEngine> engine = LRootModuleEngine::GetInstance();
    if (engine == nullptr)
    {
        VX_ASSERT_FALSE();
        return false;
    }
    Array<ITestModule::TestResult> values;
    for (std::uint32_t i = 0; i < offsets.GetCount(); ++i)
    {
        // The id is the page's first parameter id plus the offset: a first id of 100 and an offset
        // of 3 read parameter 103.
        const auto paramID =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(module->GetFirstParamID()) + *offsets.GetAtConst(i));
        Variant value;
        if (engine->GetParamValue(ParamDescriptor(paramID), value) < 0)
        {
            VX_ASSERT_FALSE();
            value.Clear();
        }
        // The byte is taken as a result code; AggregateResults counts a value out of range as
        // untested.
        values.Add(static_cast<ITestModule::TestResult>(value.GetInt8()));
    }
    return AggregateResults(values, result);
}
} // namespace Vx
