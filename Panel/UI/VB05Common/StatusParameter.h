#pragma once

// The one status parameter of a system page: written through the main
// control, read back from the root module engine's cache.  Main thread only.

#include "Panel/Engine/TestAppCommon/TestModule.h"
#include "VxFramework/ControlBase/Control.h"

#include <cstdint>

namespace Vx
{
// Writes the status as an 8-bit integer through the page's top-level control;
// false (after an assertion) when that is no main control.
bool WriteStatusParam(const LControl& page, std::int32_t paramID, ITestModule::TestResult status);
// The parameter's cached value as an 8-bit status; without an engine an
// assertion and 5, which no status uses.
ITestModule::TestResult ReadStatusParam(std::int32_t paramID);
} // namespace Vx
