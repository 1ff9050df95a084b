// The power-off sequence on the application's skin, over the simulated
// device (an RN12: its framebuffer and the simulated tools on PATH, so that
// "poweroff" is the stand-in's): the shutdown picture in the framebuffer, the
// panel in the device view's place, "poweroff" once after 6000 ms.

#include "Panel/UI/VB05Common/VB05TestAppDeviceView.h"

#include "Panel/UI/DeviceView.h"
#include "Panel/UI/VB05Common/ShutdownPanel.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/Utilities/Graphics/Bitmap.h"
#include "tests/Panel/Engine/VB05Common/Platform/PlatformTestSupport.h"
#include "tests/Panel/Main/ApplicationTestFactories.h"
#include "tests/Panel/UI/DeviceViewSupport.h"
#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
using namespace DeviceViewTest;

int PowerOffs(const VxTest::ScopedSimTools& tools)
{
    const auto calls = tools.Calls();
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [](const std::vector<std::string>& call) {
        return !call.empty() && call[0] == "poweroff";
    }));
}

class Shutdown : public VxTest::PlatformTest
{
protected:
    // Selects the RN12 by its compatible string, then fills the framebuffer with 0x5A so that
    // untouched memory can be told from written memory; the test without a shutdown panel checks
    // that every byte is still 0x5A.
    Shutdown()
    {
        mDevice.setCompatible({"korvatek,rn12"});
        std::fill(Memory().begin(), Memory().end(), std::uint8_t{0x5A});
    }

    // Builds the skin's "mainControl" with stderr captured so creation output stays out of the
    // test log, then finds the device view and the shutdown panel by name; both must exist.
    void Build()
    {
        VxTest::CaptureStderr quiet;
        ASSERT_FALSE(h.CreateTop("mainControl").IsNull());
        quiet.Finish();
        view = h.Find<Vx::LDeviceView>({"viewDevice"});
        panel = h.Find<Vx::LShutdownPanel>({"shutdownPanel"});
        ASSERT_FALSE(view.IsNull());
        ASSERT_FALSE(panel.IsNull());
    }

    // Returns a reference, so fills and reads act on the simulated device's framebuffer itself.
    std::vector<std::uint8_t>& Memory() { return mDevice.deviceCalls.frameBufferMemory; }

    VxTest::ScopedApplicationTestFactories factories;
    VxTest::ViewHarness h;
    RCPtr<Vx::LDeviceView> view;
    RCPtr<Vx::LShutdownPanel> panel;
};

TEST_F(Shutdown, ThePictureGoesToTheFramebufferThePanelShowsAndPoweroffRunsOnceAfterSixSeconds)
{
    Build();
    EXPECT_FALSE(panel->IsVisible(false));
    // The capture covers only the shutdown call; Finish returns everything written to stderr
    // meanwhile.
    const std::string err = [&] {
        VxTest::CaptureStderr capture;
        view->PerformSystemShutdown();
        return capture.Finish();
    }();
    EXPECT_EQ(VxTest::AssertionsIn(err), 0) << err;
    EXPECT_TRUE(view->IsShutdownRequested());
    EXPECT_FALSE(view->IsVisible(false));
    EXPECT_TRUE(panel->IsVisible(false));

    // The framebuffer holds what the window shows, turned for the RN12's
    // portrait panel: picture pixel (x, y) at line 1279 - x, column y.
    const juce::Image shown = h.Picture();
    // 1280 × 800 pixels at 4 bytes each gives 4,096,000 bytes.
    ASSERT_EQ(Memory().size(), 1280u * 800u * 4u);
    int differing = 0;
    for (int x = 0; x < 1280; ++x)
    {
        for (int y = 0; y < 800; ++y)
        {
            const juce::Colour colour = shown.getPixelAt(x, y);
            const std::uint8_t* slot = Memory().data() + (static_cast<std::size_t>(1279 - x) * 800 + y) * 4;
            // Bytes are red, green, blue, then a zero. Mismatches are counted, so a wrong picture
            // gives one failing expectation instead of one per pixel.
            differing += slot[0] != colour.getRed() || slot[1] != colour.getGreen() || slot[2] != colour.getBlue() ||
                                 slot[3] != 0
                             ? 1
                             : 0;
        }
    }
    EXPECT_EQ(differing, 0);
    // The picture is the project's own, not a blank one.
    EXPECT_NE(shown.getPixelAt(640, 200), shown.getPixelAt(10, 10));

    // A second press a second later is only logged.
    h.IdleAfter(1000);
    {
        VxTest::CaptureStderr capture;
        view->PerformSystemShutdown();
        EXPECT_NE(
            capture.Finish().find("LVB05TestAppDeviceView::PerformSystemShutdown: Shutdown has been already requested"),
            std::string::npos);
    }
    // 1000 + 5000 ms puts the clock exactly 6000 ms after the request.
    h.IdleAfter(5000);
    EXPECT_EQ(PowerOffs(mTools), 0) << "6000 ms after the request still waits";
    EXPECT_FALSE(view->IsPowerOffStarted());
    // At 6001 ms the power-off runs, and the next 10000 ms add no second call.
    h.IdleAfter(1);
    EXPECT_EQ(PowerOffs(mTools), 1);
    EXPECT_TRUE(view->IsPowerOffStarted());
    h.IdleAfter(10000);
    EXPECT_EQ(PowerOffs(mTools), 1);
}

TEST_F(Shutdown, WithoutAShutdownPanelNothingHappensAndNothingIsRemembered)
{
    // Describes a layout by hand with a device view, one tab and a reset button, but no control
    // named "shutdownPanel".
    const Rect full{0, 0, 1280, 800};
    const auto top = h.Describe("top", nullptr, full, "Framework.Panel");
    const auto deviceView = h.Describe("viewDevice", top, full, "TestApp.DeviceView");
    DescribeTabs(h, deviceView, full, {{"plain", "Framework.Panel"}});
    h.Describe("resetButton", deviceView, Rect{1100, 740, 160, 50}, "Framework.Button", 0xFF808080u, 7);
    VxTest::CaptureStderr quiet;
    ASSERT_FALSE(h.CreateTop("top").IsNull());
    quiet.Finish();
    view = h.Find<Vx::LDeviceView>({"viewDevice"});
    ASSERT_FALSE(view.IsNull());
    // With no panel found, the request is dropped: the view stays shown, nothing is marked as
    // requested, no power-off follows after 7000 ms, and no framebuffer byte changes.
    view->PerformSystemShutdown();
    EXPECT_FALSE(view->IsShutdownRequested());
    EXPECT_TRUE(view->IsVisible(false));
    h.IdleAfter(7000);
    EXPECT_EQ(PowerOffs(mTools), 0);
    EXPECT_TRUE(std::all_of(Memory().begin(), Memory().end(), [](std::uint8_t byte) { return byte == 0x5A; }));
}

TEST_F(Shutdown, TheResetButtonKeepsItsTimingWhileThePanelShows)
{
    Build();
    // The reset button is pressed while the shutdown panel shows.
    view->PerformSystemShutdown();
    const auto button = h.Find<Vx::LControl>({"viewDevice", "resetButton"});
    VxTest::SendFrom(button, Vx::Nid::kMouseDown);
    EXPECT_TRUE(view->IsResetHeld());
    VxTest::CaptureStderr capture;
    // Within 3500 ms of holding, both the short-hold handler and the long-hold handler report on
    // stderr.
    h.IdleAfter(3500);
    const std::string err = capture.Finish();
    EXPECT_NE(err.find("LDeviceView::ProcessResetHoldShort"), std::string::npos) << err;
    EXPECT_NE(err.find("LDeviceView::ProcessResetHoldLong"), std::string::npos) << err;
    // Releases the button so the hold does not outlast the test.
    VxTest::SendFrom(button, Vx::Nid::kMouseUp);
}
} // namespace
