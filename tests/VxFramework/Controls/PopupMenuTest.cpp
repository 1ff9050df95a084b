// The pop-up menu on the fixture skin: context menus opened by a right click
// and placed inside the window, item activation (once, to the owner or a
// queue), hot keys, item states asked of the owner, status texts, the
// sub-menu timer and keys, and what it refuses.

#include "tests/VxFramework/Controls/MenusSupport.h"

#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/Notification/NotificationCenter.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/System/VirtualKeys.h"

#include <gtest/gtest.h>

using namespace VxTest;
using Vx::LPopupMenu;
using Vx::RCPtr;
using Texts = std::vector<std::string>;

namespace
{
class PopupMenuTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(h.CreateMenuPage().IsNull()); }

    // The popup's rectangle in the window.
    static Vx::RectT<double> InWindow(const RCPtr<LPopupMenu>& popup) { return popup->GetRectInRootWindow(); }

    MenuHarness h;
};

TEST_F(PopupMenuTest, ARightClickOpensTheMenuAtThePointerAndAChosenItemIsSentOnce)
{
    const RCPtr<LPopupMenu> popup = h.RightClick(150, 140);
    ASSERT_FALSE(popup.IsNull());
    EXPECT_TRUE(popup->IsVisible(true));
    EXPECT_EQ(InWindow(popup).x, 150);
    EXPECT_EQ(InWindow(popup).y, 140);
    EXPECT_EQ(h.FocusName(), "contextMenu");
    // The target's own hot key names Cut's key.
    EXPECT_EQ(MenuHarness::Rows(popup), (Texts{"Cut|Ctrl+X", "Copy", "-", "More", "Toggle"}));
    // Three rows of 20, a separator of 20 and the frame.
    EXPECT_EQ(popup->GetBounds().height, 5 * 20 + 2);

    const RCPtr<Recorder> announced = MakeMenuRecorder();
    announced->Listen(RCPtr<Vx::LNotificationDistributor>(popup), {Vx::Nid::kItemActivated});
    h.ClickRow(popup, 1);
    EXPECT_EQ(h.target->mActivations, (Texts{"NID_EDIT_COPY_REQ 1 Cut"}));
    EXPECT_EQ(announced->mEvents, (Texts{"NID_ITEM_ACTIVATED"}));
    announced->UnregisterAll();
    EXPECT_FALSE(popup->IsVisible(false));
    h.IdleAfter(10);
    EXPECT_TRUE(h.target->FindChild("contextMenu").IsNull());

    // The name is free again: the next right click opens a new menu.
    const RCPtr<LPopupMenu> again = h.RightClick(160, 150);
    ASSERT_FALSE(again.IsNull());
    EXPECT_NE(again.Get(), popup.Get());
    EXPECT_TRUE(again->IsVisible(true));
}

// A recorder that writes the ids it is sent into the target's log of
// activations, so that the log shows what came first.
RCPtr<Recorder> AnnounceInto(std::vector<std::string>& log)
{
    const auto recorder = Vx::MakeRCPtr<Recorder>();
    recorder->mAnswer = 0;
    recorder->mAtEach = [&log](const Vx::ConstRCPtr<Vx::LNotification>& notification) {
        log.push_back(std::string(notification->GetId()) + " announced");
    };
    return recorder;
}

TEST_F(PopupMenuTest, AChosenLeafIsAnnouncedOnceBeforeTheOwnerActsOnIt)
{
    // A leaf of the menu itself.
    RCPtr<LPopupMenu> popup = h.RightClick(150, 140);
    ASSERT_FALSE(popup.IsNull());
    auto log = AnnounceInto(h.target->mActivations);
    log->Listen(RCPtr<Vx::LNotificationDistributor>(popup), {Vx::Nid::kItemActivated});
    h.ClickRow(popup, 1);
    EXPECT_EQ(h.target->mActivations, (Texts{"NID_ITEM_ACTIVATED announced", "NID_EDIT_COPY_REQ 1 Cut"}));
    log->UnregisterAll();
    h.IdleAfter(10);

    // By Return, and a leaf of a sub-menu: the sub-menu announces it, the
    // menu above it does not.
    h.target->mActivations.clear();
    popup = h.RightClick(150, 140);
    ASSERT_FALSE(popup.IsNull());
    h.Move(600, 400);
    for (int i = 0; i < 3; ++i)
        h.Key(Vx::Vk::kDown);
    h.Key(Vx::Vk::kRight);
    const RCPtr<LPopupMenu> sub = popup->GetSubMenu();
    ASSERT_FALSE(sub.IsNull());
    log = AnnounceInto(h.target->mActivations);
    log->Listen(RCPtr<Vx::LNotificationDistributor>(popup), {Vx::Nid::kItemActivated});
    log->Listen(RCPtr<Vx::LNotificationDistributor>(sub), {Vx::Nid::kItemActivated});
    h.Key(Vx::Vk::kDown);
    h.Key(Vx::Vk::kReturn);
    EXPECT_EQ(h.target->mActivations, (Texts{"NID_ITEM_ACTIVATED announced", "NID_BETA_REQ 1 Alpha"}));
    log->UnregisterAll();
    h.IdleAfter(10);

    // A sub-menu row chosen is announced once by the list, and nothing is
    // handed on.
    h.target->mActivations.clear();
    popup = h.RightClick(150, 140);
    ASSERT_FALSE(popup.IsNull());
    log = AnnounceInto(h.target->mActivations);
    log->Listen(RCPtr<Vx::LNotificationDistributor>(popup), {Vx::Nid::kItemActivated});
    h.ClickRow(popup, 3);
    EXPECT_EQ(h.target->mActivations, (Texts{"NID_ITEM_ACTIVATED announced"}));
    log->UnregisterAll();
}

// A listener that rebuilds the menu on the announcement: the item still
// reaches the owner once, naming the list it was chosen from.
TEST_F(PopupMenuTest, AMenuRebuiltOnTheAnnouncementStillHandsOnTheChosenItem)
{
    const RCPtr<LPopupMenu> popup = h.RightClick(150, 140);
    ASSERT_FALSE(popup.IsNull());
    Vx::LMenuDescriptor::ParamList pairs{{"0.NID_OTHER", "Other"}};
    const RCPtr<Vx::LMenuDescriptor> other = Vx::LMenuDescriptor::CreateFromParams(pairs);
    struct Rebuilder : Vx::LNotificationClient
    {
        RCPtr<LPopupMenu> popup;
        RCPtr<Vx::LMenuDescriptor> menu;
        Vx::NotificationHandlerResultCode Receive(const RCPtr<Vx::LNotificationDistributor>&,
                                                  const Vx::ConstRCPtr<Vx::LNotification>&) override
        {
            popup->SetMenu(menu);
            return 0;
        }
    };
    const auto rebuilder = Vx::MakeRCPtr<Rebuilder>();
    rebuilder->popup = popup;
    rebuilder->menu = other;
    rebuilder->Register(RCPtr<Vx::LNotificationDistributor>(popup), Vx::Nid::kItemActivated, 0);
    h.ClickRow(popup, 4);
    EXPECT_EQ(h.target->mActivations, (Texts{"NID_TOGGLE_REQ 4 Cut"}));
    rebuilder->UnregisterAll();
    rebuilder->popup = nullptr;
}

TEST_F(PopupMenuTest, TheMenuIsPushedInsideTheWindowAndALargerOneStartsAtZero)
{
    struct Case
    {
        int x, y;
        double expectedX, expectedY;
    };
    // The menu is 160 x 102 in an 800 x 480 window.
    const Case cases[] = {{775, 455, 640, 378}, {25, 455, 25, 378}, {775, 45, 640, 45}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        const RCPtr<LPopupMenu> popup = h.RightClick(c.x, c.y);
        ASSERT_FALSE(popup.IsNull());
        EXPECT_EQ(InWindow(popup).x, c.expectedX);
        EXPECT_EQ(InWindow(popup).y, c.expectedY);
        h.Key(Vx::Vk::kEscape);
        h.IdleAfter(10);
        ASSERT_TRUE(h.target->FindChild("contextMenu").IsNull());
    }

    // A menu taller than the window: at 0.
    Vx::LMenuDescriptor::ParamList pairs;
    for (int i = 0; i < 30; ++i)
        pairs.emplace_back(Vx::LControl::Text::Format("%d.NID_%d", i, i), Vx::LControl::Text::Format("Item %d", i));
    h.target->SetContextMenu(Vx::LMenuDescriptor::CreateFromParams(pairs));
    const RCPtr<LPopupMenu> tall = h.RightClick(300, 300);
    ASSERT_FALSE(tall.IsNull());
    EXPECT_GT(tall->GetBounds().height, 480);
    EXPECT_EQ(InWindow(tall).y, 0);
    EXPECT_EQ(InWindow(tall).x, 300);
}

TEST_F(PopupMenuTest, ItemStatesComeFromTheOwnerEachTimeTheMenuShows)
{
    h.target->mToggled = true;
    h.target->mCanCopy = false;
    const RCPtr<LPopupMenu> popup = h.RightClick(150, 140);
    ASSERT_FALSE(popup.IsNull());
    EXPECT_EQ(MenuHarness::Rows(popup), (Texts{"Cut|Ctrl+X", "(Copy)", "-", "More", "Toggle*"}));
    const RCPtr<Vx::LMenuListBoxItem> toggleRow(dynamic_cast<Vx::LMenuListBoxItem*>(popup->GetRow(4).Get()));
    ASSERT_FALSE(toggleRow.IsNull());
    EXPECT_EQ(toggleRow->GetCheckBox()->GetFirstVisibleLookIndex(), 7);
    EXPECT_FALSE(popup->GetRow(1)->IsEnabled(false));
    // A disabled item cannot be chosen.
    h.ClickRow(popup, 1);
    EXPECT_TRUE(h.target->mActivations.empty());
}

TEST_F(PopupMenuTest, HoveringARowShowsItsStatusTextAndLeavingRestoresIt)
{
    const RCPtr<LPopupMenu> popup = h.RightClick(150, 140);
    ASSERT_FALSE(popup.IsNull());
    h.app->mStatusTexts.clear();
    h.MoveToRow(popup, 0);
    h.MoveToRow(popup, 1);
    h.Move(600, 400);
    EXPECT_EQ(h.app->mStatusTexts, (Texts{"set 0 Cuts the selection", "restore 0", "restore 0"}));
}

TEST_F(PopupMenuTest, HoverOpensASubMenuAfterMoreThan250MsAndALeafClosesIt250MsLater)
{
    const RCPtr<LPopupMenu> popup = h.RightClick(150, 140);
    ASSERT_FALSE(popup.IsNull());
    h.MoveToRow(popup, 3);
    EXPECT_TRUE(popup->IsSubMenuTimerActive());
    h.RunIdle(250);
    EXPECT_TRUE(popup->GetSubMenu().IsNull());
    h.IdleAfter(1);
    const RCPtr<LPopupMenu> sub = popup->GetSubMenu();
    ASSERT_FALSE(sub.IsNull());
    EXPECT_TRUE(sub->IsVisible(true));
    EXPECT_EQ(MenuHarness::Rows(sub), (Texts{"Alpha", "Beta"}));
    // Right of the row, level with it.
    EXPECT_EQ(InWindow(sub).x, InWindow(popup).x + 1 + popup->GetItemRect(3).width);
    EXPECT_EQ(InWindow(sub).y, InWindow(popup).y + 1 + 60);

    h.MoveToRow(popup, 4);
    h.RunIdle(250);
    EXPECT_FALSE(popup->GetSubMenu().IsNull());
    h.IdleAfter(1);
    EXPECT_TRUE(popup->GetSubMenu().IsNull());
}

TEST_F(PopupMenuTest, ASubMenuWithoutRoomOnTheRightOpensLeft)
{
    const RCPtr<LPopupMenu> popup = h.RightClick(700, 100);
    ASSERT_FALSE(popup.IsNull());
    ASSERT_EQ(popup->OpenSubMenu(3), Vx::VXR_OK);
    const RCPtr<LPopupMenu> sub = popup->GetSubMenu();
    ASSERT_FALSE(sub.IsNull());
    EXPECT_EQ(InWindow(sub).x + sub->GetBounds().width, InWindow(popup).x);
}

TEST_F(PopupMenuTest, KeysSelectWithoutOpeningUntilRightAndLeftAndEscapeClose)
{
    const RCPtr<LPopupMenu> popup = h.RightClick(150, 140);
    ASSERT_FALSE(popup.IsNull());
    h.Move(600, 400);
    for (int i = 0; i < 3; ++i)
        h.Key(Vx::Vk::kDown);
    // Cut, Copy, then over the separator to More.
    EXPECT_EQ(popup->GetCaret(), 3);
    EXPECT_FALSE(popup->IsSubMenuTimerActive());
    h.RunIdle(400);
    EXPECT_TRUE(popup->GetSubMenu().IsNull());

    h.Key(Vx::Vk::kRight);
    const RCPtr<LPopupMenu> sub = popup->GetSubMenu();
    ASSERT_FALSE(sub.IsNull());
    EXPECT_EQ(sub->GetCaret(), 0);
    h.Key(Vx::Vk::kDown);
    EXPECT_EQ(sub->GetCaret(), 1);
    h.Key(Vx::Vk::kLeft);
    EXPECT_TRUE(popup->GetSubMenu().IsNull());
    EXPECT_TRUE(popup->IsVisible(true));
    EXPECT_EQ(h.FocusName(), "contextMenu");

    h.Key(Vx::Vk::kEscape);
    EXPECT_FALSE(popup->IsVisible(false));
    h.IdleAfter(10);
    EXPECT_TRUE(h.target->FindChild("contextMenu").IsNull());
    EXPECT_TRUE(h.target->mActivations.empty());
}

TEST_F(PopupMenuTest, ALeafOfASubMenuClosesTheChainAndIsSentOnceWithItsOwnList)
{
    const RCPtr<LPopupMenu> popup = h.RightClick(150, 140);
    ASSERT_FALSE(popup.IsNull());
    h.MoveToRow(popup, 3);
    h.RunIdle(260);
    const RCPtr<LPopupMenu> sub = popup->GetSubMenu();
    ASSERT_FALSE(sub.IsNull());
    h.MoveToRow(sub, 1);
    h.ClickRow(sub, 1);
    EXPECT_EQ(h.target->mActivations, (Texts{"NID_BETA_REQ 1 Alpha"}));
    EXPECT_FALSE(popup->IsVisible(false));
    h.IdleAfter(10);
    EXPECT_TRUE(h.target->FindChild("contextMenu").IsNull());
}

// Choosing a sub-menu row hides the list: the context menu ends with it
// rather than staying behind hidden and blocking the next one.
TEST_F(PopupMenuTest, ClickingASubMenuRowEndsTheContextMenuAndTheNextOneOpens)
{
    const RCPtr<LPopupMenu> popup = h.RightClick(150, 140);
    ASSERT_FALSE(popup.IsNull());
    h.ClickRow(popup, 3);
    EXPECT_FALSE(popup->IsVisible(false));
    EXPECT_TRUE(h.target->mActivations.empty());
    h.IdleAfter(10);
    EXPECT_TRUE(h.target->FindChild("contextMenu").IsNull());
    CaptureStderr errors;
    const RCPtr<LPopupMenu> again = h.RightClick(160, 150);
    EXPECT_EQ(AssertionsIn(errors.Finish()), 0);
    ASSERT_FALSE(again.IsNull());
    EXPECT_TRUE(again->IsVisible(true));
}

// Choosing an item with a hot key does what the key does: the id goes to the
// table's receiver, the application's default centre here.
TEST_F(PopupMenuTest, AnItemWithAGlobalHotKeyIsPassedOnAsTheKeyWouldBe)
{
    h.app->GetHotKeys()->AddHotKey(Vx::KeyCode(Vx::Vk::kF1 + 4, 0), "NID_TOGGLE_REQ");
    h.target->UseParameterMenu();
    const RCPtr<Recorder> centre = MakeMenuRecorder();
    centre->Listen(RCPtr<Vx::LNotificationDistributor>(h.app->GetDefaultNotificationCenter()), {"NID_TOGGLE_REQ"});
    const RCPtr<LPopupMenu> popup = h.RightClick(150, 140);
    ASSERT_FALSE(popup.IsNull());
    EXPECT_EQ(MenuHarness::Rows(popup).back(), "Toggle|F5");
    h.ClickRow(popup, 4);
    EXPECT_EQ(h.target->mActivations, (Texts{"NID_TOGGLE_REQ 4 Cut"}));
    h.Idle();
    EXPECT_EQ(centre->mEvents, (Texts{"NID_TOGGLE_REQ"}));
    centre->UnregisterAll();
}

TEST_F(PopupMenuTest, BadCallsAreRefusedAndLeaveTheMenuAsItWas)
{
    const RCPtr<LPopupMenu> popup = h.RightClick(150, 140);
    ASSERT_FALSE(popup.IsNull());
    CaptureStderr errors;
    EXPECT_EQ(popup->SetMenu(nullptr), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(popup->OpenSubMenu(0), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(popup->OpenSubMenu(9), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(popup->SwapItems(0, 1), Vx::VXR_E_NOTIMPL);
    EXPECT_EQ(popup->SetActivationTarget(nullptr), Vx::VXR_E_INVALIDARG);
    const RCPtr<Vx::LNotificationQueue> queue(h.window);
    EXPECT_EQ(popup->SetActivationTarget(queue), Vx::VXR_OK);
    EXPECT_EQ(popup->SetActivationTarget(queue), Vx::VXR_E_FAIL);
    EXPECT_GT(AssertionsIn(errors.Finish()), 0);
    EXPECT_EQ(MenuHarness::Rows(popup), (Texts{"Cut|Ctrl+X", "Copy", "-", "More", "Toggle"}));

    // An empty menu is reported and shown.
    CaptureStderr empty;
    EXPECT_EQ(popup->SetMenu(Vx::MakeRCPtr<Vx::LMenuDescriptor>()), Vx::VXR_OK);
    EXPECT_EQ(AssertionsIn(empty.Finish()), 1);
    EXPECT_EQ(popup->GetItemCount(), 0u);
}

// Every create parameter of a pop-up reaches its menu: the control's own
// ("TOOLTIP", "LHK.") are reported and skipped.
TEST_F(PopupMenuTest, AParameterMenuSkipsTheControlsOwnParameters)
{
    auto descriptor = h.factory->FindControlDescriptor("contextMenu");
    ASSERT_FALSE(descriptor.IsNull());
    WindowHarness::Param(descriptor, "0.NID_ONE", "One");
    WindowHarness::Param(descriptor, "1.NID_TWO", "Two");
    WindowHarness::Param(descriptor, "TOOLTIP", "a tip");
    WindowHarness::Param(descriptor, "LHK.NID_ONE", "F2");
    CaptureStderr errors;
    const RCPtr<Vx::LControl> made = h.factory->CreateControl(descriptor, h.Top());
    EXPECT_GE(AssertionsIn(errors.Finish()), 2);
    const RCPtr<LPopupMenu> popup(dynamic_cast<LPopupMenu*>(made.Get()));
    ASSERT_FALSE(popup.IsNull());
    EXPECT_EQ(MenuHarness::Rows(popup), (Texts{"One", "Two"}));
    EXPECT_FALSE(popup->IsVisible(false));
}
} // namespace

// The fixture's pop-up with rows sized "Self" and no width of their own, as
// a skin may make them: only the popup's widest row gives them their width.
class PopupMenuSelfSizedRowsTest : public PopupMenuTest
{
protected:
    void SetUp() override
    {
        const RCPtr<Vx::LControlDescriptor> popup = h.factory->FindControlDescriptor("contextMenu");
        ASSERT_FALSE(popup.IsNull());
        const Vx::RCPtrArray<Vx::LControlDescriptor>& children = popup->GetChildren();
        for (std::uint32_t i = 0; i < children.GetCount(); ++i)
        {
            const RCPtr<Vx::LControlDescriptor>& child = *children.GetAtConst(i);
            if (!(child->GetName() == "templateItem"))
                continue;
            Vx::LLayoutDescriptor& layout = WindowHarness::Layout(child);
            layout.XSizeReference = Vx::SizeReference::Self;
            layout.XSizeRel = 0.0f;
            layout.XSizeAbs = 0.0;
            sized = true;
        }
        ASSERT_TRUE(sized);
        PopupMenuTest::SetUp();
    }

    // Every row of the popup is as wide as its widest item and lies inside
    // it.
    static void ExpectRowsAsWideAsTheWidestItem(const RCPtr<LPopupMenu>& popup)
    {
        const std::int32_t widest = popup->GetMaxItemWidth();
        EXPECT_GT(widest, 40);
        for (std::uint32_t p = 0; p < popup->GetRowCount(); ++p)
            EXPECT_EQ(popup->GetRow(p)->GetBounds().width, widest) << "row " << p;
        EXPECT_GE(popup->GetLookBounds(-1).width, widest);
    }

    bool sized = false;
};

TEST_F(PopupMenuSelfSizedRowsTest, RowsTakeTheWidestItemSoHoverSubMenusAndClicksWork)
{
    const RCPtr<LPopupMenu> popup = h.RightClick(150, 140);
    ASSERT_FALSE(popup.IsNull());
    ExpectRowsAsWideAsTheWidestItem(popup);

    // A longer menu set on the open popup: the rows made for it as well.
    {
        const RCPtr<Vx::LMenuDescriptor> shown = popup->GetMenu();
        Vx::LMenuDescriptor::ParamList pairs;
        for (int i = 0; i < 9; ++i)
            pairs.emplace_back(Vx::LControl::Text::Format("%d.NID_%d", i, i), Vx::LControl::Text::Format("Item %d", i));
        ASSERT_EQ(popup->SetMenu(Vx::LMenuDescriptor::CreateFromParams(pairs)), Vx::VXR_OK);
        ExpectRowsAsWideAsTheWidestItem(popup);
        ASSERT_EQ(popup->SetMenu(shown), Vx::VXR_OK);
        ExpectRowsAsWideAsTheWidestItem(popup);
    }

    // Hovering selects the row under the pointer and, on a sub-menu row,
    // opens its sub-menu after more than 250 ms.
    h.MoveToRow(popup, 1);
    EXPECT_EQ(popup->GetCaret(), 1);
    h.MoveToRow(popup, 3);
    EXPECT_EQ(popup->GetCaret(), 3);
    h.RunIdle(260);
    const RCPtr<LPopupMenu> sub = popup->GetSubMenu();
    ASSERT_FALSE(sub.IsNull());
    EXPECT_TRUE(sub->IsVisible(true));
    ExpectRowsAsWideAsTheWidestItem(sub);

    // A click on a row of the sub-menu chooses its item.
    h.MoveToRow(sub, 1);
    h.ClickRow(sub, 1);
    EXPECT_EQ(h.target->mActivations, (Texts{"NID_BETA_REQ 1 Alpha"}));
    h.IdleAfter(10);
    EXPECT_TRUE(h.target->FindChild("contextMenu").IsNull());

    // And one on a row of the menu itself.
    const RCPtr<LPopupMenu> again = h.RightClick(150, 140);
    ASSERT_FALSE(again.IsNull());
    h.ClickRow(again, 4);
    EXPECT_EQ(h.target->mActivations, (Texts{"NID_BETA_REQ 1 Alpha", "NID_TOGGLE_REQ 4 Cut"}));
}
