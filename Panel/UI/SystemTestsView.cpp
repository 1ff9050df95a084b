/*
 * Combines the page's child results without the serial test. Only the first child that is the
 * serial test object is dropped from the local list, and with no serial test every child counts.
 */
#include "Panel/UI/SystemTestsView.h"

namespace Vx
{
ITestModule::TestResult LSystemTestsView::GetTestResultExceptSerialTest()
{
    RCPtrArray<ITestModule> modules = GetChildTestModules();
    const RCPtr<ISerialTest> serial = GetSerialTest();
    const ITestModule* const serialModule = dynamic_cast<ITestModule*>(serial.Get());
    for (std::uint32_t i = 0; serialModule != nullptr && i < modules.GetCount(); ++i)
    {
        if (modules.GetAtConst(i)->Get() == serialModule)
        {
            RCPtr<ITestModule> removed;
            modules.RemoveAt(i, removed);
            break;
        }
    }
    return GetModulesResult(modules);
}
} // namespace Vx
