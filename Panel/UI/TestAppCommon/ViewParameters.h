#pragma once

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/Utilities/Storage/Variant.h"

#include <cstdint>

namespace Vx
{
class LMainControl;

// How a view keeps its test state in the parameter model: it writes through
// the main control at the top of its tree and reads the engine's current
// value.  The written value comes back later through the module's SetValue.
namespace ViewParameters
{
// The view's top-level control as the main control; null when the top is
// something else (the caller reports it, under its own source position).
LMainControl* FindMainControl(const LControl& view);
// Writes through the main control; false when there is none.
bool Write(const LControl& view, std::int32_t paramID, const Variant& value);
// A test status, as the 8-bit signed value every status parameter holds.
bool WriteStatus(const LControl& view, std::int32_t paramID, std::int32_t status);
// The engine's current value; false (value cleared) without an engine or
// when the read fails.
bool Read(std::int32_t paramID, Variant& value);
// The id at the offset from the module's first id.
inline std::int32_t IdAt(const LParameterizedModule& module, std::uint32_t offset)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(module.GetFirstParamID()) + offset);
}
} // namespace ViewParameters
} // namespace Vx
