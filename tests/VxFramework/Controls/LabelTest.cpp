// A label never takes the focus, and a label's or a button's tool tip is its
// own text when its look clips that text, otherwise the "TOOLTIP" text.

#include "tests/VxFramework/Controls/ButtonsSupport.h"

#include "VxFramework/Controls/Label.h"

#include <gtest/gtest.h>

using namespace VxTest;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;

namespace
{
TEST(Label, NeverTakesTheFocusWhateverItsParametersSay)
{
    ButtonsHarness h;
    h.DescribeWithLooks("label", "Framework.Label", Rect{10, 10, 200, 30}, 1);
    // The parameter says the label may be focusable, yet the test expects it to refuse focus
    // anyway.
    h.InstanceParam("label", "NOT_FOCUSABLE", "false");
    h.DescribeButton("button", Rect{10, 60, 100, 30});
    h.CreatePage();
    const RCPtr<Vx::LControl> label = h.Get<Vx::LControl>({"label"});
    ASSERT_NE(dynamic_cast<Vx::LLabel*>(label.Get()), nullptr);
    EXPECT_FALSE(label->IsFocusable());
    // Asking for focus directly must still leave the label without its own focus.
    label->SetFocus(true);
    EXPECT_FALSE(label->HasOwnFocus());
    // The button shows that the page can hold focus, so the label's refusal comes from the label
    // itself.
    EXPECT_TRUE(h.Get<Vx::LControl>({"button"})->IsFocusable()) << "the page has something that can";
}

TEST(Label, ALabelsOrAButtonsToolTipIsItsTextWhenClippedElseItsToolTipParameter)
{
    struct Case
    {
        const char* className;
        double width;
        const char* text;
        const char* expected;
    };
    // At 300 wide "Fits" is not clipped, so the TOOLTIP parameter "Tip" is expected; at 30 wide
    // the long text is clipped, so the text itself is expected.
    const Case cases[] = {
        {"Framework.Label", 300, "Fits", "Tip"},
        {"Framework.Label", 30, "A text far too long for thirty pixels", "A text far too long for thirty pixels"},
        {"Framework.Button", 300, "Fits", "Tip"},
        {"Framework.Button", 30, "A text far too long for thirty pixels", "A text far too long for thirty pixels"},
    };
    for (const Case& c : cases)
    {
        ButtonsHarness h;
        // A button gets fourteen copies of the same text look and a label gets one, so only the
        // class and the width vary.
        const int looks = std::string(c.className) == "Framework.Button" ? 14 : 1;
        std::vector<RCPtr<Vx::LLookDescriptor>> list(static_cast<std::size_t>(looks),
                                                     TextLook(0xFFE0E0E0u, 0xFF000000u));
        DescribeAt(h.page, c.className, "control", Rect{10, 10, c.width, 30}, list);
        h.InstanceParam("control", "TOOLTIP", "Tip");
        h.CreatePage();
        const RCPtr<Vx::LControl> control = h.Get<Vx::LControl>({"control"});
        // The text is set after creation, and the tool tip is read only after that.
        control->SetText(c.text);
        EXPECT_STREQ(control->GetToolTipText(0).GetCString(), c.expected) << c.className << " " << c.width;
    }
}
} // namespace
