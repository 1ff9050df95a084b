/*
 * Fills the view harness's setup: the resource folder (the application's own when given an empty
 * string), the views' goldens, a 1280 x 800 window, and the application's control registrations.
 */
#include "tests/support/ViewHarness.h"

#include "Panel/Main/ControlRegistrations.h"

namespace VxTest
{
HarnessSetup ViewHarness::Application(const std::string& resources)
{
    HarnessSetup setup;
    setup.resources = resources.empty() ? ApplicationResources() : resources;
    setup.goldens = VX_VIEWS_GOLDEN_DIR;
    setup.windowSize = IntPoint{1280, 800};
    setup.registerApplicationTypes = &Vx::RegisterApplicationControlTypes;
    return setup;
}

std::string ViewHarness::ApplicationResources()
{
    return VX_APPLICATION_RESOURCES_DIR;
}
} // namespace VxTest
