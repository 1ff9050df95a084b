// The tab control: tabs as the buttons and pages of its two holders, the
// selection by click, index (tab order) and name with its notifications, a
// new skin, multi-state tab buttons, bad input and its two pictures.

#include "tests/VxFramework/Controls/ButtonsSupport.h"

#include "tests/support/CaptureStderr.h"
#include "tests/support/NotificationRecorders.h"

#include "VxFramework/Controls/MultiStateButton.h"
#include "VxFramework/Controls/TabControl.h"
#include "VxFramework/Notification/Notification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VxTest;
using Vx::LTabControl;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;
using Events = std::vector<std::string>;

namespace
{
// Index i names both the i-th button and the i-th page, and ClickTab places tab i by the same
// index.
constexpr const char* kTabs[] = {"first", "second", "third"};
// There is one page colour per tab. setup.buttons and setup.pages index these arrays and kTabs, so
// they must stay at most 3.
constexpr std::uint32_t kPageColours[] = {0xFFC03030u, 0xFF30A040u, 0xFF3050C0u};

// "<id>:<name of the control it carries>", "none" without one.
std::string DescribeTabNotification(const Vx::ConstRCPtr<Vx::LNotification>& notification)
{
    // The parameter need not be a control. A null or non-control parameter gives "none", so a
    // result reads like "NID_TAB_SELECTED:second".
    const auto* control = dynamic_cast<const Vx::LControl*>(notification->GetParam().Get());
    return std::string(notification->GetId()) + ":" + (control == nullptr ? "none" : control->GetName().GetCString());
}

struct TabsSetup
{
    const char* buttonClass = "Framework.Button";
    // This is passed through to DescribeWithLooks for every tab button; the multi-state test sets
    // 7.
    int buttonLooks = 14;
    // The tab stops of the buttons; insertion order without them.
    std::vector<int> tabStops;
    // buttons and pages can differ, which lets a test build tabs that have no page.
    int buttons = 3;
    int pages = 3;
    // A false flag leaves that holder out of the description altogether.
    bool buttonHolder = true;
    bool pageHolder = true;
};

// "tabs" at (20, 20), 360 x 240, on the page: "buttonHolder" with the radio
// buttons "first", "second", "third" (100 x 30, 10 apart) above
// "pageHolder" with pages of the same names, each a colour with a focusable
// "field<n>" in it.
class TabsHarness : public ButtonsHarness
{
public:
    RCPtr<Vx::LControlDescriptor> DescribeTabs(const TabsSetup& setup)
    {
        // The descriptor is kept so a test can apply it again as a new skin.
        tabsDescriptor = Describe("tabs", page, Rect{20, 20, 360, 240}, "Framework.TabControl", 0xFFE8E8E8u);
        if (setup.buttonHolder)
        {
            const auto holder =
                Describe("buttonHolder", tabsDescriptor, Rect{0, 0, 360, 30}, "Framework.Panel", 0xFFE8E8E8u);
            for (int i = 0; i < setup.buttons; ++i)
            {
                // Button i starts at x = 110 * i (0, 110, 220) and is 100 wide, leaving 10 between
                // buttons.
                const auto button = DescribeWithLooks(kTabs[i], setup.buttonClass, Rect{110.0 * i, 0, 100, 30},
                                                      setup.buttonLooks, holder);
                // The holder is a panel: its children's parameters are the
                // panel's instance parameters.
                InstanceParam(kTabs[i], "AUTO_VALUE_SET", "true");
                // Only the plain button class gets IS_RADIO; any other class gets only
                // AUTO_VALUE_SET.
                if (std::string(setup.buttonClass) == "Framework.Button")
                    InstanceParam(kTabs[i], "IS_RADIO", "true");
                // tabStops is indexed by button, so when it is given it must hold at least
                // setup.buttons entries.
                if (!setup.tabStops.empty())
                    Layout(button).TabStop = setup.tabStops[static_cast<std::size_t>(i)];
            }
        }
        if (setup.pageHolder)
        {
            const auto holder =
                Describe("pageHolder", tabsDescriptor, Rect{0, 30, 360, 210}, "Framework.Panel", 0xFFE8E8E8u);
            for (int i = 0; i < setup.pages; ++i)
            {
                // Every page fills the whole holder, so which page shows depends only on
                // visibility.
                const auto tabPage =
                    Describe(kTabs[i], holder, Rect{0, 0, 360, 210}, "Framework.Panel", kPageColours[i]);
                // The fields are numbered from 1: page i holds "field<i+1>".
                Describe(("field" + std::to_string(i + 1)).c_str(), tabPage, Rect{20, 20, 80, 30}, kPlain, 0xFFF0F0A0u);
            }
        }
        return tabsDescriptor;
    }

    RCPtr<LTabControl> Build(const TabsSetup& setup = {})
    {
        DescribeTabs(setup);
        CreatePage();
        tabs = Get<LTabControl>({"tabs"});
        if (!tabs.IsNull())
        {
            // The recorder is made after CreatePage, so notifications sent while the page is built
            // are not recorded.
            recorder = Vx::MakeRCPtr<Recorder>(&DescribeTabNotification);
            for (const char* id : {"NID_TAB_BUTTON_CLICKED", "NID_TAB_BECOMING_UNSELECTED", "NID_TAB_SELECTED"})
                recorder->Register(RCPtr<Vx::LNotificationDistributor>(tabs), id, 0);
        }
        return tabs;
    }

    // The names of the visible pages.
    std::vector<std::string> VisiblePages() const
    {
        std::vector<std::string> names;
        const auto holder = Part<Vx::LControl>(tabs, {"pageHolder"});
        for (std::uint32_t i = 0; i < holder->GetChildren().GetCount(); ++i)
        {
            // The pages are read in insertion order, so names come out in kTabs order.
            const auto& child = holder->GetChildren().GetAt(i, Vx::LControl::ChildControlList::kInsertionOrder);
            if (child->IsVisible(false))
                names.emplace_back(child->GetName().GetCString());
        }
        return names;
    }

    // A click on tab button i (the buttons' centres lie 110 apart from
    // (70, 35)).
    void ClickTab(int i)
    {
        // The tabs start at (20, 20); button i's centre lies at x 20 + 110i + 50 and y 20 + 15.
        // Tab 1 is therefore clicked at "180 35".
        const std::string at = std::to_string(70 + 110 * i) + " 35";
        // The replay script moves the pointer at time 0, presses button 1 at 10 and releases it at
        // 20, all on the same point.
        ReplayFrom("0 move " + at + "\n10 down 1 " + at + "\n20 up 1 " + at + "\n");
    }

    RCPtr<Vx::LControlDescriptor> tabsDescriptor;
    RCPtr<LTabControl> tabs;
    RCPtr<Recorder> recorder;
};

// The creation steps of the creator, run by hand so that Initialize's result
// shows.
Vx::VxRESULT InitializeByHand(TabsHarness& h, const TabsSetup& setup, RCPtr<LTabControl>& out)
{
    const auto descriptor = h.DescribeTabs(setup);
    h.CreatePage();
    // The control is built directly under top, named "byHand", beside the "tabs" that CreatePage
    // made from the same descriptor.
    out = RCPtr<LTabControl>(new LTabControl(h.top, "byHand"));
    // Non-negative results count as success. The steps follow the creator's order: descriptor,
    // children, then Initialize.
    EXPECT_GE(out->ApplyDescriptor(descriptor), 0);
    EXPECT_GE(out->CreateChildren(descriptor), 0);
    return out->Initialize();
}

TEST(TabControl, TabIIsTheIthButtonAndPageAndTab0ShowsAlone)
{
    TabsHarness h;
    const auto tabs = h.Build();
    ASSERT_FALSE(tabs.IsNull());
    EXPECT_EQ(tabs->GetTabCount(), 3);
    EXPECT_EQ(tabs->GetSelectedTabName(), "first");
    EXPECT_EQ(tabs->GetSelectedIndex(), 0);
    EXPECT_EQ(h.VisiblePages(), std::vector<std::string>{"first"});
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(tabs->GetTabIndex(kTabs[i]), i);
        EXPECT_EQ(tabs->GetTabButton(i), h.Get<Vx::LControl>({"tabs", "buttonHolder", kTabs[i]}));
        EXPECT_EQ(tabs->GetTabButton(kTabs[i]), tabs->GetTabButton(i));
        EXPECT_EQ(tabs->GetPage(i), h.Get<Vx::LControl>({"tabs", "pageHolder", kTabs[i]}));
        EXPECT_EQ(tabs->GetPage(kTabs[i]), tabs->GetPage(i));
    }
    EXPECT_EQ(tabs->GetSelectedPage(), tabs->GetPage(0));
    // An unknown name yields index -1 and null buttons and pages, and these lookups are not
    // expected to fail the test.
    EXPECT_EQ(tabs->GetTabIndex("fourth"), -1);
    EXPECT_TRUE(tabs->GetPage("fourth").IsNull());
    EXPECT_TRUE(tabs->GetTabButton("fourth").IsNull());
}

TEST(TabControl, AClickSendsClickedUnselectedAndSelectedInOrderAndFocusesThePage)
{
    TabsHarness h;
    const auto tabs = h.Build();
    ASSERT_FALSE(tabs.IsNull());
    h.ClickTab(1);
    EXPECT_EQ(h.recorder->Take(), (Events{"NID_TAB_BUTTON_CLICKED:second", "NID_TAB_BECOMING_UNSELECTED:first",
                                          "NID_TAB_SELECTED:second"}));
    EXPECT_EQ(h.VisiblePages(), std::vector<std::string>{"second"});
    EXPECT_EQ(tabs->GetSelectedIndex(), 1);
    EXPECT_EQ(h.FocusName(), "field2") << "the page passes the focus on to its field";

    // The selected tab again: no page is left, and the page is announced
    // again.
    h.ClickTab(1);
    // Clicking the selected tab sends no BECOMING_UNSELECTED, yet the tab is still announced as
    // selected.
    EXPECT_EQ(h.recorder->Take(), (Events{"NID_TAB_BUTTON_CLICKED:second", "NID_TAB_SELECTED:second"}));
    EXPECT_EQ(h.VisiblePages(), std::vector<std::string>{"second"});

    h.ClickTab(2);
    EXPECT_EQ(h.recorder->Take(),
              (Events{"NID_TAB_BUTTON_CLICKED:third", "NID_TAB_BECOMING_UNSELECTED:second", "NID_TAB_SELECTED:third"}));
    EXPECT_EQ(h.FocusName(), "field3");
}

TEST(TabControl, SelectionByIndexFollowsTabOrderAndByNameSendsNoClick)
{
    TabsHarness h;
    TabsSetup setup;
    // Tab order first, third, second.
    setup.tabStops = {0, 2, 1};
    const auto tabs = h.Build(setup);
    ASSERT_FALSE(tabs.IsNull());
    // Index 1 is counted in tab order and selects "third". GetSelectedIndex then reports the
    // button's insertion index, 2.
    EXPECT_EQ(tabs->SelectTab(1), Vx::VXR_OK);
    EXPECT_EQ(tabs->GetSelectedTabName(), "third");
    EXPECT_EQ(tabs->GetSelectedIndex(), 2) << "the insertion index of the button";
    EXPECT_EQ(h.VisiblePages(), std::vector<std::string>{"third"});
    // A selection made by call, not by click, sends no BUTTON_CLICKED.
    EXPECT_EQ(h.recorder->Take(), (Events{"NID_TAB_BECOMING_UNSELECTED:first", "NID_TAB_SELECTED:third"}));

    EXPECT_EQ(tabs->SelectTab(Vx::LControl::Text("second")), Vx::VXR_OK);
    EXPECT_EQ(h.VisiblePages(), std::vector<std::string>{"second"});
    EXPECT_EQ(h.recorder->Take(), (Events{"NID_TAB_BECOMING_UNSELECTED:third", "NID_TAB_SELECTED:second"}));
}

TEST(TabControl, ANameOfNoTabHidesEveryPageIsStoredAndAnnouncesNoPage)
{
    TabsHarness h;
    const auto tabs = h.Build();
    ASSERT_FALSE(tabs.IsNull());
    CaptureStderr capture;
    // An unknown name is accepted with an assertion and stored as the selection. Every page is
    // hidden, and the selection is announced with no page.
    EXPECT_EQ(tabs->SelectTab(Vx::LControl::Text("fourth")), Vx::VXR_OK);
    EXPECT_GE(AssertionsIn(capture.Finish()), 1);
    EXPECT_TRUE(h.VisiblePages().empty());
    EXPECT_EQ(tabs->GetSelectedTabName(), "fourth");
    EXPECT_EQ(tabs->GetSelectedIndex(), -1);
    EXPECT_TRUE(tabs->GetSelectedPage().IsNull());
    EXPECT_EQ(h.recorder->Take(), (Events{"NID_TAB_BECOMING_UNSELECTED:first", "NID_TAB_SELECTED:none"}));

    // Nothing was selected: nothing is left.
    EXPECT_EQ(tabs->SelectTab(Vx::LControl::Text("third")), Vx::VXR_OK);
    // With no page selected before, nothing is announced as becoming unselected.
    EXPECT_EQ(h.recorder->Take(), (Events{"NID_TAB_SELECTED:third"}));
    EXPECT_EQ(h.VisiblePages(), std::vector<std::string>{"third"});
}

TEST(TabControl, ANewSkinSelectsTheStoredTabAgain)
{
    TabsHarness h;
    const auto tabs = h.Build();
    ASSERT_FALSE(tabs.IsNull());
    ASSERT_EQ(tabs->SelectTab(1), Vx::VXR_OK);
    h.recorder->Take();
    // A page the new skin shows again, as a newly made page would be.
    tabs->GetPage(0)->SetVisible(true);
    ASSERT_GE(tabs->ApplyDescriptor(h.tabsDescriptor), 0);
    EXPECT_EQ(h.VisiblePages(), std::vector<std::string>{"second"});
    EXPECT_EQ(tabs->GetSelectedTabName(), "second");
    // Reapplying the descriptor only announces the stored tab, with no BECOMING_UNSELECTED.
    EXPECT_EQ(h.recorder->Take(), (Events{"NID_TAB_SELECTED:second"}));
    // The buttons still select.
    h.ClickTab(2);
    EXPECT_EQ(h.VisiblePages(), std::vector<std::string>{"third"});
}

TEST(TabControl, MultiStateButtonsWorkAsTabButtons)
{
    TabsHarness h;
    // The multi-state button is registered under a test name. TabsSetup gives it no IS_RADIO, as
    // that is set only for the plain button class.
    h.factory->RegisterControlType("Test.MultiStateButton", &Vx::CreateControl<Vx::LMultiStateButton>);
    TabsSetup setup;
    setup.buttonClass = "Test.MultiStateButton";
    setup.buttonLooks = 7;
    const auto tabs = h.Build(setup);
    ASSERT_FALSE(tabs.IsNull());
    ASSERT_FALSE(h.Get<Vx::LMultiStateButton>({"tabs", "buttonHolder", "second"}).IsNull());
    h.ClickTab(1);
    EXPECT_EQ(h.recorder->Take(), (Events{"NID_TAB_BUTTON_CLICKED:second", "NID_TAB_BECOMING_UNSELECTED:first",
                                          "NID_TAB_SELECTED:second"}));
    EXPECT_EQ(h.VisiblePages(), std::vector<std::string>{"second"});
    EXPECT_EQ(tabs->SelectTab(2), Vx::VXR_OK);
    EXPECT_EQ(h.VisiblePages(), std::vector<std::string>{"third"});
}

TEST(TabControl, IndexesOutsideTheTabsAndChildrenThatAreNoButtonsAreRefused)
{
    TabsHarness h;
    const auto tabs = h.Build();
    ASSERT_FALSE(tabs.IsNull());
    // A child of the button holder that is no button, last in tab order.
    const RCPtr<Vx::LControl> holder = tabs->GetButtonHolder();
    ASSERT_FALSE(holder.IsNull());
    // The plain control, at x 330 and 20 wide, lies inside the 360-wide holder. It is made after
    // the build, so it is the holder's fourth child.
    const auto plain = h.Describe("plain", nullptr, Rect{330, 0, 20, 30});
    const RCPtr<Vx::LControl> stray = h.factory->CreateControl(plain, holder);
    ASSERT_FALSE(stray.IsNull());
    h.recorder->Take();

    struct Case
    {
        std::int32_t index;
        int assertions;
    };
    // Four children now: 4 and -1 lie outside; 3 is the plain control.
    const Case cases[] = {{4, 0}, {-1, 0}, {1000, 0}, {3, 1}};
    for (const Case& c : cases)
    {
        CaptureStderr capture;
        EXPECT_EQ(tabs->SelectTab(c.index), Vx::VXR_E_FAIL) << c.index;
        EXPECT_EQ(AssertionsIn(capture.Finish()), c.assertions) << c.index;
        // Each refused index leaves "first" selected and visible.
        EXPECT_EQ(tabs->GetSelectedTabName(), "first") << c.index;
        EXPECT_EQ(h.VisiblePages(), std::vector<std::string>{"first"}) << c.index;
    }
    EXPECT_TRUE(h.recorder->Take().empty()) << "a refused selection announces nothing";

    for (const std::int32_t index : {-1, 4, 99})
    {
        CaptureStderr capture;
        EXPECT_TRUE(tabs->GetTabButton(index).IsNull()) << index;
        // Index 3 is a tab without a page: checked below.
        EXPECT_TRUE(tabs->GetPage(index).IsNull()) << index;
        // For each index, the button lookup asserts once and the page lookup asserts once.
        EXPECT_EQ(AssertionsIn(capture.Finish()), 2) << index;
    }
}

TEST(TabControl, MoreTabButtonsThanPagesNeverReachPastThePages)
{
    TabsHarness h;
    TabsSetup setup;
    // There are three buttons but only two pages, so tab "third" has no page.
    setup.pages = 2;
    CaptureStderr capture;
    const auto tabs = h.Build(setup);
    ASSERT_FALSE(tabs.IsNull());
    EXPECT_TRUE(tabs->GetPage(2).IsNull());
    EXPECT_GE(AssertionsIn(capture.Finish()), 1);
    CaptureStderr click; // the third tab's page is missing
    h.ClickTab(2);
    EXPECT_GE(AssertionsIn(click.Finish()), 1);
    // Clicking the pageless tab still stores its name, hides every page and announces no page.
    EXPECT_EQ(tabs->GetSelectedTabName(), "third");
    EXPECT_TRUE(h.VisiblePages().empty());
    EXPECT_EQ(h.recorder->Take(),
              (Events{"NID_TAB_BUTTON_CLICKED:third", "NID_TAB_BECOMING_UNSELECTED:first", "NID_TAB_SELECTED:none"}));
    h.ClickTab(1);
    // Clicking tab 1 afterwards shows its page again as usual.
    EXPECT_EQ(h.VisiblePages(), std::vector<std::string>{"second"});
}

TEST(TabControl, WithoutButtonsOrHoldersInitializeFailsAndTheSelectionIsOff)
{
    struct Case
    {
        const char* what;
        bool buttonHolder;
        bool pageHolder;
        int buttons;
    };
    // Each case removes one part the tab control needs.
    const Case cases[] = {
        {"an empty button holder", true, true, 0},
        {"no button holder", false, true, 3},
        {"no page holder", true, false, 3},
    };
    for (const Case& c : cases)
    {
        TabsHarness h;
        TabsSetup setup;
        setup.buttonHolder = c.buttonHolder;
        setup.pageHolder = c.pageHolder;
        setup.buttons = c.buttons;
        RCPtr<LTabControl> tabs;
        CaptureStderr capture;
        EXPECT_EQ(InitializeByHand(h, setup, tabs), Vx::VXR_E_FAIL) << c.what;
        EXPECT_GE(AssertionsIn(capture.Finish()), 1) << c.what;
        ASSERT_FALSE(tabs.IsNull());
        CaptureStderr more;
        // SelectTab by name succeeds only with the empty button holder; with a holder missing, it
        // fails.
        EXPECT_EQ(tabs->SelectTab(Vx::LControl::Text("first")), c.buttons == 0 ? Vx::VXR_OK : Vx::VXR_E_FAIL) << c.what;
        EXPECT_TRUE(tabs->GetSelectedPage().IsNull()) << c.what;
        EXPECT_TRUE(tabs->GetPage(0).IsNull()) << c.what;
        // The count follows the button holder: with no holder it is 0, otherwise it is the number
        // of buttons, 3 for the missing page holder.
        EXPECT_EQ(tabs->GetTabCount(), c.buttonHolder ? c.buttons : 0) << c.what;
        // The assertions raised by these calls are captured and dropped.
        more.Finish();
    }
}

TEST(TabControlPictures, Tab0AndTab1Selected)
{
    TabsHarness h;
    const auto tabs = h.Build();
    ASSERT_FALSE(tabs.IsNull());
    // The first tab's button is checked by hand before the first picture is taken.
    h.Get<Vx::LButton>({"tabs", "buttonHolder", "first"})->SetChecked(true);
    // The pointer is moved to (700, 400), outside the tab control's bounds (x 20 to 380, y 20 to
    // 260), before each picture.
    h.ReplayFrom("0 move 700 400\n");
    h.ExpectPicture("tab-control-tab0");
    h.ClickTab(1);
    h.ReplayFrom("0 move 700 400\n");
    // The second picture is taken only once tab 1 is confirmed as selected.
    ASSERT_EQ(tabs->GetSelectedIndex(), 1);
    h.ExpectPicture("tab-control-tab1");
}
} // namespace
