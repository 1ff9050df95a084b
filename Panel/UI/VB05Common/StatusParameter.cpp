/*
 * Carries a page's single test status to and from a parameter. A write goes up to the page's
 * top-level control, which must be the main control, as an 8-bit integer. A read takes the root
 * module engine's value and casts its 8 bits back to a status.
 */
#include "Panel/UI/VB05Common/StatusParameter.h"

#include "Panel/Engine/TestAppCommon/RootModuleEngine.h"
#include "Panel/UI/DriverCommon/MainControl.h"
#include "VxFramework/ObjectBase/Exception.h"

namespace Vx
{
bool WriteStatusParam(const LControl& page, std::int32_t paramID, ITestModule::TestResult status)
{
    const RCPtr<LControl> top = page.GetTopLevelControl();
    auto* const main = dynamic_cast<LMainControl*>(top.Get());
    if (main == nullptr)
    {
        VX_ASSERT_FALSE();
        return false;
    }
    main->OnValueChangedInternal(ParamDescriptor(paramID), Variant(static_cast<std::int8_t>(status)));
    return true;
}

ITestModule::TestResult ReadStatusParam(std::int32_t paramID)
{
    const RCPtr<LRootModuleEngine> engine = LRootModuleEngine::GetInstance();
    if (engine.IsNull())
    {
        VX_ASSERT_FALSE();
        return static_cast<ITestModule::TestResult>(5);
    }
    Variant value;
    engine->GetParamValue(ParamDescriptor(paramID), value);
    return static_cast<ITestModule::TestResult>(value.GetInt8());
}
} // namespace Vx
