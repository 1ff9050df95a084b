/*
 * Focus traversal and key routing in nested panels. A page holds a panel of three controls between
 * two others, plus a panel outside the tab order that holds a scroll bar. Tab and Shift+Tab leave
 * the nested panel at its ends, only the top panel wraps, and Ctrl skips the nested panel's own
 * search. A key that nothing uses is offered to each panel on the way up and ends at the
 * application's hot keys, and a key left by one subtree can reach the scroll bar in a sibling
 * panel. A class with no registered creator becomes a panel that still routes Tab.
 */
#include "VxFramework/Controls/Panel.h"
#include "VxFramework/Controls/ScrollBar.h"
#include "tests/support/ControlHarness.h"

#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <string>

using namespace VxTest;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;

namespace
{
// Plain key codes for Tab and Down, passed to h.Key and to LKeyParam.
constexpr int kTab = 9;
constexpr int kDown = 40;

// page: other (tab stop -1, a panel holding the vertical bar "sbar"),
// before (0), inner (1, a panel of a, b, c) and after (2).
class PanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto page = h.Describe("page", nullptr, Rect{0, 0, 800, 480}, "Framework.Panel");
        const auto other = h.Describe("other", page, Rect{400, 0, 100, 300}, "Framework.Panel");
        // A tab stop of -1 keeps "other" out of the tab order; no case lands on it.
        ControlHarness::Layout(other).TabStop = -1;
        h.DescribeScrollBar("sbar", other, true, 0, 0, 200);
        ControlHarness::Layout(h.Describe("before", page, Rect{0, 0, 50, 20})).TabStop = 0;
        const auto inner = h.Describe("inner", page, Rect{0, 30, 200, 100}, "Framework.Panel");
        ControlHarness::Layout(inner).TabStop = 1;
        for (int i = 0; i < 3; ++i)
        {
            const char* names[] = {"a", "b", "c"};
            // Tab stops 0..2 inside inner order a, b, c, placed 60 units apart.
            ControlHarness::Layout(h.Describe(names[i], inner, Rect{i * 60.0, 0, 50, 20})).TabStop = i;
        }
        ControlHarness::Layout(h.Describe("after", page, Rect{0, 140, 50, 20})).TabStop = 2;
        top = h.CreateTop("page");
        ASSERT_FALSE(top.IsNull());
    }

    // a, b and c are children of inner, not of the page, so a name missing at the top level is
    // looked up in inner.
    RCPtr<Vx::LControl> Find(const char* name) const
    {
        RCPtr<Vx::LControl> found = top->FindChild(name);
        if (found.IsNull())
            found = top->FindChild("inner")->FindChild(name);
        return found;
    }

    std::string Focused() const
    {
        const RCPtr<Vx::LControl> focus = h.window->GetFocusControl();
        // "none" when nothing has the focus, so a failed move prints readably.
        return focus.IsNull() ? std::string("none") : std::string(focus->GetName().GetCString());
    }

    ControlHarness h;
    RCPtr<Vx::LControl> top;
};

TEST_F(PanelTest, TabLeavesANestedPanelAtItsEndsAndOnlyTheTopPanelWraps)
{
    struct Case
    {
        const char* from;
        std::uint32_t modifiers;
        const char* to;
    };
    const Case cases[] = {
        {"b", 0, "c"},
        {"c", 0, "after"},
        {"b", Vx::kModifierShift, "a"},
        {"a", Vx::kModifierShift, "before"},
        {"before", 0, "a"},
        {"after", Vx::kModifierShift, "c"},
        {"after", 0, "before"},
        {"before", Vx::kModifierShift, "after"},
        // Ctrl skips the panel's own search.
        {"a", Vx::kModifierCtrl, "after"},
        {"b", Vx::kModifierCtrl | Vx::kModifierShift, "before"},
    };
    for (const Case& c : cases)
    {
        // Each case sets its own starting focus, so the cases are independent of one another.
        ASSERT_EQ(Find(c.from)->SetFocus(true), Vx::VXR_OK) << c.from;
        ASSERT_EQ(Focused(), c.from);
        CaptureStderr capture;
        h.Key(kTab, c.modifiers);
        EXPECT_EQ(AssertionsIn(capture.Finish()), 0);
        EXPECT_EQ(Focused(), c.to) << "from " << c.from << " mods " << c.modifiers;
    }
    // Tab traversal never asks the window to close.
    EXPECT_TRUE(h.osWindow.mCloses.empty());
}

TEST_F(PanelTest, AKeyNobodyUsesIsOfferedOnTheWayUpAndEndsAtTheHotKeysOnce)
{
    const auto inner = top->FindChild("inner");
    const auto innerRecorder = Vx::MakeRCPtr<Recorder>();
    innerRecorder->Listen(RCPtr<Vx::LNotificationDistributor>(inner), {"NID_SIBLING_KEY"});
    const auto pageRecorder = Vx::MakeRCPtr<Recorder>();
    pageRecorder->Listen(RCPtr<Vx::LNotificationDistributor>(top), {"NID_SIBLING_KEY"});

    ASSERT_EQ(Find("c")->SetFocus(true), Vx::VXR_OK);
    // With the focus on c, X is offered once to inner and once to the page before it ends at the
    // application.
    h.Key('X');
    EXPECT_EQ(innerRecorder->mIds.size(), 1u);
    EXPECT_EQ(pageRecorder->mIds.size(), 1u);
    // The window binds no hot keys here: the key ends at the application's.
    EXPECT_EQ(h.app->mHotKeys, (InputLog{"application VKEY_X"}));
    innerRecorder->UnregisterAll();
    pageRecorder->UnregisterAll();

    // Every key, Tab too, is left for the tree to route.
    for (const int key : {kTab, kDown, static_cast<int>('X')})
        EXPECT_EQ(top->ProcessKey(Vx::LKeyParam::Create(Vx::KeyCode(key, 0u), 1)), Vx::VXR_NOTHING_DONE);
}

TEST_F(PanelTest, AKeyOneSubtreeLeftReachesTheBarsOfASiblingPanel)
{
    const auto bar = Part<Vx::LScrollbar>(top, {"other", "sbar"});
    ASSERT_FALSE(bar.IsNull());
    // From 0.5, one Down reaching the bar steps it to 0.52.
    bar->SetValue(0.5);
    ASSERT_EQ(Find("a")->SetFocus(true), Vx::VXR_OK);
    h.Key(kDown);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.52);
    EXPECT_TRUE(h.app->mHotKeys.empty()) << "the bar used it";
    EXPECT_EQ(Focused(), "a");
}

TEST(PanelFallback, AnUnregisteredClassBecomesAPanelThatKeepsItsChildrenAndRoutesTab)
{
    CaptureStderr loading;
    // Loading the "fallback" fixture raises no assertion.
    ControlHarness h(ControlHarness::Fixture("fallback"));
    const std::string loaded = loading.Finish();
    ASSERT_EQ(AssertionsIn(loaded), 0) << loaded;
    // The framework's own start-up registers the stock types and the
    // fallback.
    for (const char* type : {"Framework.Panel", "Framework.ScrollChannel", "Framework.ComboSlider.DropDownPanel",
                             "Framework.CenteredSliderBounds"})
    {
        Vx::ControlCreator creator = nullptr;
        EXPECT_EQ(h.factory->FindCreator(type, creator), Vx::VXR_OK) << type;
    }
    Vx::ControlCreator creator = nullptr;
    EXPECT_EQ(h.factory->FindCreator("Framework.ScrollBar", creator), Vx::VXR_OK);

    CaptureStderr capture;
    ASSERT_GE(h.window->CreateTopControl("mainControl"), 0);
    const std::string err = capture.Finish();
    // The two unknown classes are each reported once per use: the view once, the field twice.
    EXPECT_EQ(CountOf(err, "App.UnknownView not registered."), 1);
    EXPECT_EQ(CountOf(err, "App.UnknownField not registered."), 2);
    const RCPtr<Vx::LControl> top = h.Top();
    // The top control and both of its children fall back to panels.
    ASSERT_NE(dynamic_cast<Vx::LPanel*>(top.Get()), nullptr);
    EXPECT_EQ(top->GetChildren().GetCount(), 2u);
    const RCPtr<Vx::LControl> first = top->FindChild("first");
    const RCPtr<Vx::LControl> second = top->FindChild("second");
    ASSERT_NE(dynamic_cast<Vx::LPanel*>(first.Get()), nullptr);
    ASSERT_NE(dynamic_cast<Vx::LPanel*>(second.Get()), nullptr);

    ASSERT_EQ(first->SetFocus(true), Vx::VXR_OK);
    // Tab moves from first to second; from second it wraps back, since this is the top panel.
    h.Key(kTab);
    EXPECT_EQ(h.window->GetFocusControl(), second);
    h.Key(kTab);
    EXPECT_EQ(h.window->GetFocusControl(), first) << "the top panel wraps";
}
} // namespace
