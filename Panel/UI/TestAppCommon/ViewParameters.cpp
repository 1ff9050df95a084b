/*
 * Writes view parameters through the main control at the top of the view's tree and reads them
 * back from the root module engine; each call reports failure as false.
 */
#include "Panel/UI/TestAppCommon/ViewParameters.h"

#include "Panel/Engine/TestAppCommon/RootModuleEngine.h"
#include "Panel/UI/DriverCommon/MainControl.h"

namespace Vx::ViewParameters
{
LMainControl* FindMainControl(const LControl& view)
{
    const RCPtr<LControl> top = view.GetTopLevelControl();
    return dynamic_cast<LMainControl*>(top.Get());
}

bool Write(const LControl& view, std::int32_t paramID, const Variant& value)
{
    LMainControl* const main = FindMainControl(view);
    if (main == nullptr)
        return false;
    // Held across the call: the write may deliver values synchronously.
    const RCPtr<LControl> hold(main);
    main->OnValueChangedInternal(ParamDescriptor(paramID), value);
    return true;
}

bool WriteStatus(const LControl& view, std::int32_t paramID, std::int32_t status)
{
    // The status is narrowed to 8 bits; for example, a status of 2 is written as the int8 value 2.
    return Write(view, paramID, Variant(static_cast<std::int8_t>(status)));
}

bool Read(std::int32_t paramID, Variant& value)
{
    value.Clear();
    const RCPtr<LRootModuleEngine> engine = LRootModuleEngine::GetInstance();
    if (engine == nullptr)
        return false;
    // On a failed read the value is cleared again, so callers never see what a partial read left
    // behind.
    if (engine->GetParamValue(ParamDescriptor(paramID), value) < 0)
    {
        value.Clear();
        return false;
    }
    return true;
}
} // namespace Vx::ViewParameters
