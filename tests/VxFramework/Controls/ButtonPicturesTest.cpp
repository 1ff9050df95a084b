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
// A look of one colour with a centred text of another.
RCPtr<Vx::LLookDescriptor> TextLook(std::uint32_t background, std::uint32_t text)
{
    const auto part = [](std::uint32_t argb) {
        const RCPtr<Vx::LColorizer> colour(new Vx::LColorizer("fill", 0, Vx::Color(argb), 0, 0, 0, 0, Vx::Color()));
        return RCPtr<Vx::LVisualPartDescriptor>(
            new Vx::LVisualPartDescriptor("part", Vx::BitmapSource(), {1, 1}, 0, colour, 1.0f, Vx::BitmapSource()));
    };
    const RCPtr<Vx::LLookDescriptor> look = Vx::LLookDescriptor::Create("text");
    look->SetClientPart(RCPtr<Vx::LDockedPart>(new Vx::LDockedPart(part(background), Offsets(0, 0, 0, 0))));
    Vx::LLookDescriptor::TextArea area;
    area.rightRel = 1.0f;
    area.bottomRel = 1.0f;
    area.horizontalAlignment = 0.5f;
    area.verticalAlignment = 0.5f;
    look->SetTextArea(area, part(text));
    return look;
}

TEST(ButtonPictures, LooksStatesLabelToolTipAndStatusBar)
{
    Vx::LToolTip::ForgetLastHideTime();
    ButtonsHarness h;
    h.factory->RegisterControlType("Test.MultiStateButton", &Vx::CreateControl<Vx::LMultiStateButton>);
    const int looks[] = {0, 1, 2, 3, 7, 13};
    const char* buttons[] = {"b0", "b1", "b2", "b3", "b7", "b13"};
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
    tip->GetLayout()->ClipToParent = false;
    tip->GetLayout()->Z_Order = 1000;
    const auto status = DescribeAt(h.page, "Framework.StatusBar", "status", Rect{0, 440, 800, 40},
                                   {TextLook(0xFF303030u, 0xFF303030u)});
    DescribeAt(status, "Framework.Label", "label1", Rect{4, 4, 400, 32}, {TextLook(0xFF303030u, 0xFFFFFFFFu)});
    h.factory->SetString("Framework.StatusBar|label1", "LABEL", "Ready");
    h.CreatePage();

    for (int i = 0; i < 6; ++i)
        h.Get<Vx::LButton>({buttons[i]})->SetLook(looks[i]);
    for (int i = 0; i < 3; ++i)
        h.Get<Vx::LMultiStateButton>({states[i]})->SetState(i);
    h.osWindow.mPointer = IntPoint{320, 140};
    h.window->PointerMove(IntPoint{320, 140}, 0, 0);
    h.RunIdle(510);
    ASSERT_TRUE(h.Get<Vx::LControl>({"owner", "toolTip"})->IsVisible(true));
    h.ExpectPicture("buttons-family");
}
} // namespace
