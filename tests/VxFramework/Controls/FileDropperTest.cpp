// The file dropper: visible from its creation and never focused, dragged
// from the first press on, and removed at the next idle pass after the drag,
// over a drop target or over nothing.

#include "tests/VxFramework/Controls/ButtonsSupport.h"

#include "VxFramework/Controls/FileDropper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VxTest;
using Vx::LFileDropper;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;

namespace
{
constexpr int kTab = 0x09;

// On the page: a focusable "field", the dropper at (40, 40), 40 x 30,
// described hidden and focusable, and "target" at (400, 200), 200 x 150, a
// control that accepts drops and logs the drag protocol.
class FileDropperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        h.factory->RegisterControlType("Test.Input", &Vx::CreateControl<InputControl>);
        h.Describe("field", h.page, Rect{0, 0, 20, 20});
        const auto described =
            h.Describe("dropper", h.page, Rect{40, 40, 40, 30}, "Framework.FileDropper", 0xFF2060C0u);
        WindowHarness::Layout(described).IsVisible = false;
        WindowHarness::Layout(described).TabStop = 1;
        h.Describe("target", h.page, Rect{400, 200, 200, 150}, "Test.Input", 0xFF30A040u);
        h.CreatePage();
        dropper = h.Get<LFileDropper>({"dropper"});
        ASSERT_FALSE(dropper.IsNull());
        target = h.Get<InputControl>({"target"});
        ASSERT_FALSE(target.IsNull());
        target->mAcceptsDrop = true;
        target->mLog = &log;
    }

    ButtonsHarness h;
    RCPtr<LFileDropper> dropper;
    RCPtr<InputControl> target;
    InputLog log;
};

TEST_F(FileDropperTest, IsVisibleFromItsCreationAndNeverTakesTheFocus)
{
    EXPECT_TRUE(dropper->IsVisible(true));
    EXPECT_TRUE(dropper->IsNotFocusable(false));
    EXPECT_FALSE(dropper->IsFocusable());
    // Tab after Tab from the field never lands on it.
    h.Get<Vx::LControl>({"field"})->SetFocus(true);
    for (int i = 0; i < 4; ++i)
    {
        h.Key(kTab);
        EXPECT_NE(h.FocusName(), "dropper") << i;
    }
    // Nor does a press.
    h.ReplayFrom("0 move 60 55\n10 down 1 60 55\n");
    EXPECT_NE(h.FocusName(), "dropper");
    h.ReplayFrom("0 up 1 60 55\n");
}

TEST_F(FileDropperTest, TheFirstPressDragsItAtOnceOnBothAxes)
{
    h.ReplayFrom("0 move 60 55\n10 down 1 60 55\n");
    EXPECT_EQ(dropper->GetDragMode(), 1);
    EXPECT_EQ(dropper->GetDragAxes(), 3u);
    EXPECT_EQ(dropper->GetDragThreshold(), 0);
    EXPECT_NE(dropper->GetConditionsParam()->current & Vx::LControl::kLeftDragging, 0u) << "dragged without a move";
    h.ReplayFrom("0 move 63 59\n10 move 260 155\n");
    EXPECT_EQ(dropper->GetBounds(), (Rect{240, 140, 40, 30})) << "it follows the pointer";
    h.ReplayFrom("0 up 1 260 155\n");
}

TEST_F(FileDropperTest, AfterTheDragItGoesAtTheNextIdlePassWhereverItWasDropped)
{
    struct Case
    {
        const char* what;
        const char* at;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"over nothing", "200 400", {}},
        {"on a drop target", "500 300", {"target: enter dropper", "target: drop dropper", "target: leave dropper"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.clear();
        // A new dropper for each case, as the page made the first.
        if (dropper.IsNull() || dropper->GetParent().IsNull())
        {
            const auto descriptor =
                h.Describe("dropper", nullptr, Rect{40, 40, 40, 30}, "Framework.FileDropper", 0xFF2060C0u);
            dropper =
                RCPtr<LFileDropper>(dynamic_cast<LFileDropper*>(h.factory->CreateControl(descriptor, h.top).Get()));
            ASSERT_FALSE(dropper.IsNull());
        }
        const std::string at(c.at);
        h.ReplayFrom("0 move 60 55\n10 down 1 60 55\n20 move " + at + "\n30 up 1 " + at + "\n");
        EXPECT_EQ(log, c.log);
        EXPECT_FALSE(dropper->IsVisible(false)) << "hidden at once";
        EXPECT_EQ(h.top->FindChild("dropper"), RCPtr<Vx::LControl>(dropper)) << "until the idle pass";
        h.IdleAfter(10);
        EXPECT_TRUE(h.top->FindChild("dropper").IsNull());
        EXPECT_TRUE(dropper->GetParent().IsNull());
    }
}
} // namespace
