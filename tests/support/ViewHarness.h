#pragma once

// The harness of the application's views (Panel/UI/): the control harness's
// window (ControlHarness.h: the same skin, clock, input and picture calls)
// the size of the device's screen, 1280 x 800, over the application's
// factory: its skin read from a resource folder (the application's own,
// Resources/, unless told), the framework's registrations and then the
// application's (Vx::RegisterApplicationControlTypes), as its start-up makes
// them.  Its golden pictures lie in tests/Panel/UI/golden.
//
// A view test:
//
//     VxTest::ViewHarness h; // Resources/, 1280 x 800
//     const auto main = h.CreateTop("mainControl");
//     h.Replay("0 down 1 640 400\n"
//              "10 up 1 640 400\n");
//     h.ExpectPicture("main-control-pressed");

#include "tests/support/ControlHarness.h"

#include <string>

namespace VxTest
{
class ViewHarness : public WindowHarness
{
public:
    // The application's skin.
    ViewHarness() : ViewHarness(Application()) {}
    explicit ViewHarness(const HarnessSetup& setup) : WindowHarness(setup) {}

    // The resource folder (the application's own when empty) with the
    // application's registrations and the views' goldens, 1280 x 800.
    static HarnessSetup Application(const std::string& resources = std::string());
    static std::string ApplicationResources();
};
} // namespace VxTest
