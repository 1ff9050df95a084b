#pragma once

#include "VxFramework/ControlBase/ControlFactory.h"

namespace Vx
{
// Start-up's registrations of the application's control types, made after
// the framework's own: one per class name, each result left unexamined (a
// name registered before keeps its first creator).  Also what a test of the
// application's views builds its factory with.
void RegisterApplicationControlTypes(LControlFactory& factory);
} // namespace Vx
