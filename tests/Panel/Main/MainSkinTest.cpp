// The application's own skin in the view harness: what start-up's skin makes
// of the device's screen.

#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/ViewHarness.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using Rect = Vx::RectT<double>;

TEST(MainSkin, TheMainControlFillsTheScreenAndTheWindowPaintsIt)
{
    VxTest::ViewHarness h;
    const Vx::RCPtr<Vx::LControl> main = h.CreateTop("mainControl");
    ASSERT_FALSE(main.IsNull());
    EXPECT_EQ(main->GetBounds(), (Rect{0, 0, 1280, 800}));
    const Vx::RCPtr<Vx::LControl> device = h.Find({"viewDevice"});
    ASSERT_FALSE(device.IsNull());
    EXPECT_EQ(device->GetBounds(), (Rect{0, 0, 1280, 800})) << "the main control's whole client area";

    VxTest::CaptureStderr capture;
    const juce::Image picture = h.Picture();
    const std::string err = capture.Finish();
    EXPECT_EQ(VxTest::AssertionsIn(err), 0) << err;
    h.ExpectPicture(picture, "main-skin", 2);
}
} // namespace
