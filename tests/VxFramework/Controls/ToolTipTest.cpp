// The tool tip as the root window and the control base drive it: its delay,
// its follow-on showing, its time on screen, its removal, its place below the
// pointer and the tick counter's wrap.

#include "tests/VxFramework/Controls/ButtonsSupport.h"

#include "tests/support/CaptureStderr.h"

#include "VxFramework/Controls/Label.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace VxTest;
using Vx::LToolTip;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;
using IntPoint = Vx::PointT<int>;

namespace
{
// Controls "a" at (100, 50), 300 x 200, and "b" at (500, 50), 200 x 200,
// with tool-tip texts, and the skin's "toolTip" (120 x 24 unless given,
// above everything, not clipped by its parent).
class ToolTipTest : public ::testing::Test
{
protected:
    void Build(const Rect& tip = Rect{0, 0, 120, 24}, const char* tipClass = "Framework.ToolTip")
    {
        LToolTip::ForgetLastHideTime();
        h.Describe("a", h.page, Rect{100, 50, 300, 200});
        h.Describe("b", h.page, Rect{500, 50, 200, 200});
        h.InstanceParam("a", "TOOLTIP", "Tip A");
        h.InstanceParam("b", "TOOLTIP", "Tip B");
        tipDescriptor = h.Describe("toolTip", nullptr, tip, tipClass, 0xFFFFFFC0u);
        tipDescriptor->GetLayout()->ClipToParent = false;
        tipDescriptor->GetLayout()->Z_Order = 1000;
        h.CreatePage();
        a = h.Get<Vx::LControl>({"a"});
        b = h.Get<Vx::LControl>({"b"});
    }

    // Straight through the window, so that the test clock may wrap; the
    // OS window reports the new place during the move, as JUCE does.
    void Move(int x, int y)
    {
        h.osWindow.mPointer = IntPoint{x, y};
        h.window->PointerMove(IntPoint{x, y}, 0, 0);
    }

    static RCPtr<LToolTip> TipOf(const RCPtr<Vx::LControl>& control)
    {
        return RCPtr<LToolTip>(dynamic_cast<LToolTip*>(control->FindChild("toolTip").Get()));
    }

    static bool Shown(const RCPtr<Vx::LControl>& control)
    {
        const RCPtr<LToolTip> tip = TipOf(control);
        return !tip.IsNull() && tip->IsVisible(false);
    }

    ButtonsHarness h;
    RCPtr<Vx::LControlDescriptor> tipDescriptor;
    RCPtr<Vx::LControl> a;
    RCPtr<Vx::LControl> b;
};

TEST_F(ToolTipTest, ShowsAfterFiveHundredMillisecondsHidesAfterFiveSecondsAndIsRemovedAtTheNextIdlePass)
{
    Build();
    Move(150, 120);
    const RCPtr<LToolTip> tip = TipOf(a);
    ASSERT_FALSE(tip.IsNull());
    EXPECT_STREQ(tip->GetText().GetCString(), "Tip A");
    EXPECT_EQ(tip->GetState(), LToolTip::kWaiting);
    h.RunIdle(500);
    EXPECT_FALSE(tip->IsVisible(false)) << "500 ms";
    h.IdleAfter(1);
    EXPECT_TRUE(tip->IsVisible(false)) << "501 ms";
    EXPECT_EQ(tip->GetState(), LToolTip::kShown);
    EXPECT_EQ(tip->GetRectInRootWindow(), (Rect{150, 140, 120, 24})) << "20 pixels below the pointer";
    EXPECT_TRUE(tip->IsNotFocusable(false));

    h.RunIdle(5000);
    EXPECT_TRUE(tip->IsVisible(false)) << "5000 ms shown";
    h.IdleAfter(1);
    EXPECT_FALSE(tip->IsVisible(false)) << "5001 ms shown";
    EXPECT_EQ(tip->GetState(), LToolTip::kHidden);
    h.IdleAfter(10);
    EXPECT_TRUE(a->FindChild("toolTip").IsNull()) << "removed by the next idle pass";
    EXPECT_EQ(tip->GetIdleRequestCount(), 0);
    EXPECT_EQ(a->GetIdleRequestCount(), 0);
}

TEST_F(ToolTipTest, LeavingTheControlHidesItsTipAndTheNextIdlePassRemovesIt)
{
    Build();
    Move(150, 120);
    h.RunIdle(600);
    ASSERT_TRUE(Shown(a));
    Move(450, 400);
    EXPECT_FALSE(Shown(a));
    h.IdleAfter(10);
    EXPECT_TRUE(a->FindChild("toolTip").IsNull());
    // Back on it: a new tip, waiting again.
    h.IdleAfter(100);
    Move(150, 120);
    ASSERT_FALSE(TipOf(a).IsNull());
    EXPECT_EQ(TipOf(a)->GetState(), LToolTip::kWaiting);
}

TEST_F(ToolTipTest, ATipStartedWithin49MillisecondsOfAnotherTipsHidingShowsAtOnce)
{
    struct Case
    {
        std::uint32_t gap;
        bool atOnce;
    };
    // One window for all the gaps: each round shows a's tip, leaves it for
    // empty space and reaches b after the gap.
    Build();
    for (const Case c : {Case{0, true}, Case{49, true}, Case{50, false}, Case{200, false}})
    {
        Move(150, 120);
        h.RunIdle(600);
        ASSERT_TRUE(Shown(a));
        Move(450, 400);
        if (c.gap > 0)
            h.IdleAfter(c.gap);
        Move(550, 120);
        EXPECT_EQ(Shown(b), c.atOnce) << "gap " << c.gap;
        if (c.atOnce)
        {
            EXPECT_EQ(TipOf(b)->GetRectInRootWindow().GetOrigin(), (Vx::PointT<double>{550, 140}));
        }
        Move(450, 400);
        h.RunIdle(100);
    }
}

TEST_F(ToolTipTest, ATipHiddenBeforeItShowedDoesNotLetTheNextShowAtOnce)
{
    Build();
    Move(150, 120);
    h.RunIdle(100);
    Move(550, 120);
    EXPECT_FALSE(Shown(b));
    EXPECT_EQ(TipOf(b)->GetState(), LToolTip::kWaiting);
}

TEST_F(ToolTipTest, TimesAreUnsignedDifferencesAcrossTheTickCountersWrap)
{
    Build();
    h.app->mTickCount = std::numeric_limits<std::uint32_t>::max() - 250;
    Move(150, 120);
    h.RunIdle(500);
    EXPECT_FALSE(Shown(a));
    h.IdleAfter(1);
    EXPECT_TRUE(Shown(a)) << "501 ms across the wrap";
    h.RunIdle(5000);
    EXPECT_TRUE(Shown(a));
    h.IdleAfter(1);
    EXPECT_FALSE(Shown(a));

    // A tip hidden just before the wrap lets the next show at once after it.
    Move(450, 400);
    h.RunIdle(100);
    h.app->mTickCount = std::numeric_limits<std::uint32_t>::max() - 600;
    Move(150, 120);
    h.RunIdle(600);
    ASSERT_TRUE(Shown(a));
    Move(450, 400);
    h.IdleAfter(40);
    EXPECT_LT(h.app->mTickCount, 100u) << "the clock has wrapped";
    Move(550, 120);
    EXPECT_TRUE(Shown(b));
}

TEST(ToolTipPlacement, ATipNearTheEdgesIsPushedInsideAndNoWiderThanTheWindowLessEight)
{
    struct Case
    {
        const char* what;
        double tipWidth;
        IntPoint pointer;
        Rect expected;
    };
    const Case cases[] = {
        {"inside", 120, {150, 120}, {150, 140, 120, 24}},
        {"right edge", 120, {750, 120}, {680, 140, 120, 24}},
        {"bottom edge", 120, {150, 470}, {150, 456, 120, 24}},
        {"corner", 120, {790, 475}, {680, 456, 120, 24}},
        {"wider than the window", 1000, {150, 120}, {8, 140, 792, 24}},
    };
    for (const Case& c : cases)
    {
        LToolTip::ForgetLastHideTime();
        ButtonsHarness h;
        // The owner fills the page away from its origin, so that the tip's
        // place is converted into its parent's coordinates.
        h.Describe("a", h.page, Rect{20, 10, 780, 470});
        h.InstanceParam("a", "TOOLTIP", "Tip");
        const auto tip = h.Describe("toolTip", nullptr, Rect{0, 0, c.tipWidth, 24}, "Framework.ToolTip");
        tip->GetLayout()->ClipToParent = false;
        h.CreatePage();
        h.osWindow.mPointer = c.pointer;
        h.window->PointerMove(c.pointer, 0, 0);
        h.RunIdle(510);
        const RCPtr<Vx::LControl> shown = h.Get<Vx::LControl>({"a", "toolTip"});
        ASSERT_FALSE(shown.IsNull()) << c.what;
        EXPECT_TRUE(shown->IsVisible(false)) << c.what;
        EXPECT_EQ(shown->GetRectInRootWindow(), c.expected) << c.what;
    }
}

TEST(ToolTipFocus, ATipIsNeverFocusableWhateverItsParametersSay)
{
    LToolTip::ForgetLastHideTime();
    ButtonsHarness h;
    h.Describe("a", h.page, Rect{100, 50, 300, 200});
    h.InstanceParam("a", "TOOLTIP", "Tip");
    const auto tip = h.Describe("toolTip", nullptr, Rect{0, 0, 120, 24}, "Framework.ToolTip");
    WindowHarness::Param(tip, "NOT_FOCUSABLE", "false");
    tip->GetLayout()->TabStop = 1;
    h.CreatePage();
    h.window->PointerMove(IntPoint{150, 120}, 0, 0);
    const RCPtr<Vx::LControl> shown = h.Get<Vx::LControl>({"a", "toolTip"});
    ASSERT_FALSE(shown.IsNull());
    EXPECT_TRUE(shown->IsNotFocusable(false));
    EXPECT_FALSE(shown->CanTakeFocus());
}

TEST_F(ToolTipTest, ADescriptorOfAnotherClassIsAssertedAndShowsNothing)
{
    CaptureStderr capture;
    Build(Rect{0, 0, 120, 24}, "Framework.Label");
    Move(150, 120);
    h.RunIdle(600);
    EXPECT_EQ(AssertionsIn(capture.Finish()), 1);
    EXPECT_TRUE(a->FindChild("toolTip").IsNull());
}
} // namespace
