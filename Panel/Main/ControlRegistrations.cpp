#include "Panel/Main/ControlRegistrations.h"

#include "VxFramework/Application/FrameworkApp.h"

#include <array>

namespace Vx
{
namespace
{
// The application's class names and what creates each; the views join as
// they are written.
constexpr std::array<LFrameworkApp::ControlTypeRegistration, 0> kApplicationControlTypes{};
} // namespace

void RegisterApplicationControlTypes(LControlFactory& factory)
{
    for (const LFrameworkApp::ControlTypeRegistration& type : kApplicationControlTypes)
        static_cast<void>(factory.RegisterControlType(LControlFactory::Text(type.name), type.creator));
}
} // namespace Vx
