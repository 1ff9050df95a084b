// What the family looks like, painted through the root window: a button in
// looks 0, 1, 2, 3, 7 and 13, a multi-state button in three states, a label,
// a shown tool tip and a status bar.

#include "tests/VxFramework/Controls/ButtonsSupport.h"

#include "VxFramework/Controls/Label.h"
#include "VxFramework/Controls/MultiStateButton.h"
#include "VxFramework/Controls/StatusBar.h"

#include <gtest/gtest.h>

using namespace VxTest;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;

namespace
{
TEST(ButtonPictures, LooksStatesLabelToolTipAndStatusBar)
{
    // Clears the tool tip's remembered hide time, so tool tip state left by an earlier test in the
    // same process cannot change what this picture shows.
    Vx::LToolTip::ForgetLastHideTime();
    ButtonsHarness h;
    // The multi-state button type must be registered under this name before DescribeWithLooks and
    // CreatePage can build controls of it.
    h.factory->RegisterControlType("Test.MultiStateButton", &Vx::CreateControl<Vx::LMultiStateButton>);
    const int looks[] = {0, 1, 2, 3, 7, 13};
    const char* buttons[] = {"b0", "b1", "b2", "b3", "b7", "b13"};
    // Buttons are 60 wide and placed 70 apart: b0 starts at x 20 and b13 at x 370, each with a
    // 10-pixel gap.
    for (int i = 0; i < 6; ++i)
        h.DescribeButton(buttons[i], Rect{20.0 + 70 * i, 20, 60, 30});
    const char* states[] = {"m0", "m1", "m2"};
    for (int i = 0; i < 3; ++i)
    {
        h.DescribeWithLooks(states[i], "Test.MultiStateButton", Rect{20.0 + 70 * i, 70, 60, 30}, 21);
        h.InstanceParam(states[i], "NUMBER_OF_STATES", "3");
    }
    DescribeAt(h.page, "Framework.Label", "label", Rect{20, 120, 200, 30}, {TextLook(0xFFE0E0E0u, 0xFF000000u)});
    h.InstanceParam("label", "LABEL", "A label");
    h.Describe("owner", h.page, Rect{300, 120, 100, 60}, ButtonsHarness::kPlain, 0xFF40A040u);
    h.InstanceParam("owner", "TOOLTIP", "A tool tip");
    const auto tip =
        DescribeAt(h.skin, "Framework.ToolTip", "toolTip", Rect{0, 0, 110, 24}, {TextLook(0xFFFFFFC0u, 0xFF202020u)});
    // The tip is described on the skin, not on the page. It is left unclipped and given a high Z
    // order so that, once shown, it can draw over the page's controls.
    tip->GetLayout()->ClipToParent = false;
    tip->GetLayout()->Z_Order = 1000;
    const auto status = DescribeAt(h.page, "Framework.StatusBar", "status", Rect{0, 440, 800, 40},
                                   {TextLook(0xFF303030u, 0xFF303030u)});
    DescribeAt(status, "Framework.Label", "label1", Rect{4, 4, 400, 32}, {TextLook(0xFF303030u, 0xFFFFFFFFu)});
    // The status bar's label text comes from a factory string keyed by the status bar type and the
    // label name, not from an instance parameter.
    h.factory->SetString("Framework.StatusBar|label1", "LABEL", "Ready");
    h.CreatePage();

    for (int i = 0; i < 6; ++i)
        h.Get<Vx::LButton>({buttons[i]})->SetLook(looks[i]);
    for (int i = 0; i < 3; ++i)
        h.Get<Vx::LMultiStateButton>({states[i]})->SetState(i);
    // The point (320, 140) lies inside "owner" (300..400 by 120..180). Hovering there for 510 ms
    // of idle time lets the tool tip appear. The ASSERT below stops the test before a picture
    // without the tip can be compared.
    h.osWindow.mPointer = IntPoint{320, 140};
    h.window->PointerMove(IntPoint{320, 140}, 0, 0);
    h.RunIdle(510);
    ASSERT_TRUE(h.Get<Vx::LControl>({"owner", "toolTip"})->IsVisible(true));
    h.ExpectPicture("buttons-family");
}
} // namespace
