#pragma once

#include "VxFramework/Application/FrameworkApp.h"
#include "VxFramework/ControlBase/ControlFactory.h"

#include <span>

namespace Vx
{
// Start-up's registrations of the application's control types, made after
// the framework's own: one per class name, each result left unexamined (a
// name registered before keeps its first creator).  Also what a test of the
// application's views builds its factory with.
void RegisterApplicationControlTypes(LControlFactory& factory);
// The table those registrations come from, in order.
std::span<const LFrameworkApp::ControlTypeRegistration> GetApplicationControlTypes() noexcept;
// Hands the device view its ways into the remote player control test, the
// MIDI monitors and the serial test (Panel/UI/DeviceViewPeers.h).  Part of
// the registrations above.
void RegisterDeviceViewPeers();
} // namespace Vx
