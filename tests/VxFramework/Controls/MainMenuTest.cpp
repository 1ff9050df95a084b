// The menu bar and its menu buttons on the fixture skin ("menuBarPage": the
// menus File and Edit from parameters after the template, a fixed Help at the
// right edge, a focusable "editor"): menus from parameters, pressing and
// switching, the drop-down pushed inside the window, press-drag-release,
// activations through the window's queue with the focus given back, and the
// menu operations.

#include "tests/VxFramework/Controls/MenusSupport.h"

#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/System/VirtualKeys.h"

#include <gtest/gtest.h>

using namespace VxTest;
using Vx::LComboMenu;
using Vx::LMainMenu;
using Vx::LPopupMenu;
using Vx::RCPtr;
using Texts = std::vector<std::string>;

namespace
{
// Each test creates the top page "menuBarPage" through the menu harness and keeps its bar.
class MainMenuTest : public ::testing::Test
{
protected:
    // A failed ASSERT here returns only from Create, so bar stays null for the test.
    void Create()
    {
        ASSERT_FALSE(h.CreateTop("menuBarPage").IsNull());
        bar = h.Find<LMainMenu>({"bar"});
        ASSERT_FALSE(bar.IsNull());
    }

    RCPtr<LComboMenu> Button(const char* name) const { return h.Find<LComboMenu>({"bar", name}); }
    RCPtr<LPopupMenu> Popup(const char* name) const { return h.Find<LPopupMenu>({"bar", name, "popupMenu"}); }
    // Gives "" for a null or empty menu, otherwise the text of item 0.
    static std::string FirstItem(const RCPtr<Vx::LMenuDescriptor>& menu)
    {
        return menu.IsNull() || menu->GetItemCount() == 0 ? "" : menu->GetItem(0)->GetText().GetCString();
    }

    MenuHarness h;
    RCPtr<LMainMenu> bar;
};

TEST_F(MainMenuTest, LabelsAndMenuGroupsFromParametersGiveButtonsAfterTheFixedOne)
{
    Create();
    EXPECT_EQ(bar->GetFixedMenuCount(), 1);
    // GetMenuCount leaves the fixed menu out, and GetMenuName counts only File and Edit. GetMenu
    // puts the fixed menu at index 0 ("About"), so File's menu is at 1.
    ASSERT_EQ(bar->GetMenuCount(), 2);
    EXPECT_EQ(bar->GetMenuName(0), LMainMenu::Text("File"));
    EXPECT_EQ(bar->GetMenuName(1), LMainMenu::Text("Edit"));
    EXPECT_EQ(bar->GetMenuName(2), LMainMenu::Text());
    EXPECT_EQ(FirstItem(bar->GetMenu(0)), "About");
    EXPECT_EQ(FirstItem(bar->GetMenu(1)), "Open");
    EXPECT_EQ(FirstItem(bar->GetMenu(2)), "Copy");
    EXPECT_TRUE(bar->GetMenu(3).IsNull());
    // The template button does not survive creation.
    EXPECT_TRUE(h.Find<Vx::LControl>({"bar", "templateMenu"}).IsNull());
    // The first added button where the template is, the next right of it.
    EXPECT_EQ(Button("File")->GetText(), LMainMenu::Text("File"));
    // File takes the template's place at x 0, Edit sits at 70, and the fixed help button at 740.
    EXPECT_EQ(Button("File")->GetBounds().x, 0);
    EXPECT_EQ(Button("Edit")->GetBounds().x, 70);
    EXPECT_EQ(Button("help")->GetBounds().x, 740);
}

TEST(MainMenu, LabelsThatDoNotMatchTheMenusAddNone)
{
    struct Case
    {
        const char* key;
        const char* value;
    };
    // A third label; a negative, a huge and a malformed index (refused).
    const Case cases[] = {{"MENU_LABEL.2", "View"},
                          {"MENU_LABEL.-1", "Bad"},
                          {"MENU_LABEL.4000000000", "Huge"},
                          {"MENU_LABEL.1x", "Odd"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        MenuHarness fresh;
        const auto page = fresh.factory->FindControlDescriptor("menuBarPage");
        // The label goes only on the "bar" descriptor of a fresh harness, so each case starts from
        // the unmodified page.
        for (const auto& child : page->GetChildren())
        {
            if (child->GetName() == "bar")
                WindowHarness::Param(child, c.key, c.value);
        }
        CaptureStderr errors;
        ASSERT_FALSE(fresh.CreateTop("menuBarPage").IsNull());
        EXPECT_GE(AssertionsIn(errors.Finish(), "MainMenu.cpp"), 1);
        const auto made = fresh.Find<LMainMenu>({"bar"});
        ASSERT_FALSE(made.IsNull());
        // One label that does not match leaves the bar with no menus at all, not just without the
        // bad one.
        EXPECT_EQ(made->GetMenuCount(), 0);
    }
}

TEST_F(MainMenuTest, APressOpensTheMenuUnderTheButtonAndASecondPressClosesIt)
{
    Create();
    const auto file = Button("File");
    const auto popup = Popup("File");
    // The point (35, 12) lies on the File button.
    h.Click(35, 12);
    EXPECT_TRUE(popup->IsVisible(true));
    // The drop-down opens directly below the button, at x 0 and y 24.
    EXPECT_EQ(popup->GetRectInRootWindow().x, 0);
    EXPECT_EQ(popup->GetRectInRootWindow().y, 24);
    // The button shows look 2 while its menu is open and look 1 once it is closed.
    EXPECT_EQ(file->GetFirstVisibleLookIndex(), 2);
    EXPECT_EQ(MenuHarness::Rows(popup), (Texts{"Open", "-", "Quit"}));
    h.Click(35, 12);
    EXPECT_FALSE(popup->IsVisible(false));
    EXPECT_EQ(file->GetFirstVisibleLookIndex(), 1);
    // Escape does not close a drop-down: its button decides.
    h.Click(35, 12);
    h.Key(Vx::Vk::kEscape);
    EXPECT_TRUE(popup->IsVisible(true));
}

TEST_F(MainMenuTest, AtTheRightEdgeTheMenuOpensShiftedLeft)
{
    Create();
    h.Click(770, 12);
    const auto popup = Popup("help");
    ASSERT_TRUE(popup->IsVisible(true));
    // The help menu would overhang the window's right edge, so it moves left until its right edge
    // is 800.
    EXPECT_EQ(popup->GetRectInRootWindow().x + popup->GetBounds().width, 800);
}

TEST_F(MainMenuTest, WithAMenuOpenTheHoveredButtonTakesItOverUnlessDisabled)
{
    Create();
    h.Click(35, 12);
    // Moving onto Edit (105, 12) closes File's menu and opens Edit's without a click.
    h.Move(105, 12);
    EXPECT_FALSE(Popup("File")->IsVisible(false));
    EXPECT_TRUE(Popup("Edit")->IsVisible(true));
    EXPECT_EQ(Button("Edit")->GetFirstVisibleLookIndex(), 2);

    Button("help")->SetEnabled(false);
    // A disabled button shows look 3; hovering over it neither opens its menu nor changes that
    // look.
    EXPECT_EQ(Button("help")->GetFirstVisibleLookIndex(), 3);
    h.Move(770, 12);
    EXPECT_FALSE(Popup("help")->IsVisible(false));
    EXPECT_EQ(Button("help")->GetFirstVisibleLookIndex(), 3);
}

TEST_F(MainMenuTest, AChosenItemGivesTheFocusBackAndArrivesThroughTheWindowsQueue)
{
    Create();
    // Clicking the editor gives it the focus, which the menu must hand back afterwards.
    h.Click(60, 215);
    ASSERT_EQ(h.FocusName(), "editor");
    const RCPtr<Recorder> queued = MakeMenuRecorder();
    queued->Listen(RCPtr<Vx::LNotificationDistributor>(h.window), {"NID_FILE_QUIT", "NID_FILE_OPEN"});
    h.Click(35, 12);
    const auto popup = Popup("File");
    ASSERT_TRUE(popup->IsVisible(true));
    h.MoveToRow(popup, 2);
    h.ClickRow(popup, 2);
    EXPECT_FALSE(popup->IsVisible(false));
    EXPECT_EQ(h.FocusName(), "editor");
    // Choosing an item sends nothing at once; the notification arrives only when the window's
    // queue is processed in Idle.
    EXPECT_TRUE(queued->mEvents.empty());
    h.Idle();
    EXPECT_EQ(queued->mEvents, (Texts{"NID_FILE_QUIT 2 Open"}));

    // Press on the button, drag into the menu, release over an item.
    queued->Clear();
    const Vx::PointT<int> open = MenuHarness::RowCentre(popup, 0);
    // Press on File, drag down into the menu, and release over row 0's centre: one gesture that
    // chooses "Open".
    h.ReplayFrom("0 move 35 12\n10 down 1 35 12\n20 move 35 30\n30 move " + std::to_string(open.x) + " " +
                 std::to_string(open.y) + "\n40 up 1 " + std::to_string(open.x) + " " + std::to_string(open.y) + "\n");
    EXPECT_FALSE(popup->IsVisible(false));
    h.Idle();
    EXPECT_EQ(queued->mEvents, (Texts{"NID_FILE_OPEN 0 Open"}));
    // The recorder is unregistered before the harness goes away.
    queued->UnregisterAll();
}

TEST_F(MainMenuTest, MenusAreInsertedAndRemovedKeepingTheirMenusTextsAndNames)
{
    Create();
    const auto menu = Vx::LMenuDescriptor::CreateFromParams({{"0.NID_VIEW", "Zoom"}});
    // InsertMenu returns the index it used. Names shift right, and GetMenu's indices shift too,
    // past the fixed menu at 0.
    ASSERT_EQ(bar->InsertMenu(0, "View", "View", menu), 0);
    ASSERT_EQ(bar->GetMenuCount(), 3);
    EXPECT_EQ(bar->GetMenuName(0), LMainMenu::Text("View"));
    EXPECT_EQ(bar->GetMenuName(1), LMainMenu::Text("File"));
    EXPECT_EQ(bar->GetMenuName(2), LMainMenu::Text("Edit"));
    EXPECT_EQ(FirstItem(bar->GetMenu(1)), "Zoom");
    EXPECT_EQ(FirstItem(bar->GetMenu(2)), "Open");
    EXPECT_EQ(FirstItem(bar->GetMenu(3)), "Copy");
    EXPECT_EQ(Button("File")->GetText(), LMainMenu::Text("File"));
    // Edit moves from 70 to 140, one button further right.
    EXPECT_EQ(Button("Edit")->GetBounds().x, 140);

    CaptureStderr errors;
    // Index 4 is past the three menus, and "File" is already taken as a name; each refusal leaves
    // the count at 3.
    EXPECT_EQ(bar->InsertMenu(4, "Late", "Late", menu), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(bar->InsertMenu(0, "File", "File", menu), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(bar->RemoveMenu(3), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(bar->SetMenu(9, menu), Vx::VXR_E_INVALIDARG);
    errors.Finish();
    EXPECT_EQ(bar->GetMenuCount(), 3);

    ASSERT_EQ(bar->RemoveMenu(0), Vx::VXR_OK);
    EXPECT_EQ(bar->GetMenuName(0), LMainMenu::Text("File"));
    EXPECT_EQ(FirstItem(bar->GetMenu(1)), "Open");
    EXPECT_EQ(FirstItem(bar->GetMenu(2)), "Copy");
    // Removing Edit also destroys its button.
    ASSERT_EQ(bar->RemoveMenu(1), Vx::VXR_OK);
    EXPECT_EQ(bar->GetMenuCount(), 1);
    EXPECT_TRUE(Button("Edit").IsNull());
    EXPECT_EQ(bar->RemoveAllMenus(), Vx::VXR_OK);
    EXPECT_EQ(bar->GetMenuCount(), 0);
    // RemoveAllMenus leaves the fixed help button in place.
    EXPECT_FALSE(Button("help").IsNull());
}

// The menus' state queries go to the bar, which passes them to the control of
// the updater it was given.
TEST_F(MainMenuTest, ItemStatesAreAskedOfTheBarsUpdaterControl)
{
    Create();
    const RCPtr<MenuTarget> answers(new MenuTarget(nullptr, "answers"));
    answers->mCanCopy = false;
    Vx::LMenuItemState state;
    const auto copy = Vx::LMenuDescriptor::CreateFromParams({{"0.NID_EDIT_COPY_REQ", "Copy"}});
    // Without an updater, the bar does not handle the request.
    EXPECT_EQ(bar->HandleEditRequest(copy, 0, "NID_EDIT_COPY_REQ", state), Vx::VXR_NOTHING_DONE);
    EXPECT_FALSE(bar->SetMenuItemUpdater(answers->GetMenuItemUpdater()));
    EXPECT_TRUE(bar->SetMenuItemUpdater(answers->GetMenuItemUpdater()));
    h.Click(105, 12);
    // Copy is shown in parentheses because the updater's control answers that it cannot copy.
    EXPECT_EQ(MenuHarness::Rows(Popup("Edit")), (Texts{"(Copy)", "Paste"}));
    // The updater is cleared before the target's references are released.
    bar->SetMenuItemUpdater(nullptr);
    answers->RemoveContainedReferences();
}
} // namespace
