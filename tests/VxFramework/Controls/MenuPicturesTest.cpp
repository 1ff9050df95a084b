// Pictures of the menus and the tree view from the fixture skin: a context
// menu with its sub-menu open, the menu bar with a menu down, a partly
// expanded tree.

#include "tests/VxFramework/Controls/MenusSupport.h"

#include "VxFramework/Controls/TreeView.h"

#include <gtest/gtest.h>

using namespace VxTest;
using Vx::RCPtr;

namespace
{
// A separator, a checked item, a hot key, and the sub-menu opened by hovering
// its row.
TEST(MenuPictures, AContextMenuWithItsSubMenuOpen)
{
    MenuHarness h;
    ASSERT_FALSE(h.CreateMenuPage().IsNull());
    h.target->mToggled = true;
    const RCPtr<Vx::LPopupMenu> popup = h.RightClick(150, 140);
    ASSERT_FALSE(popup.IsNull());
    h.MoveToRow(popup, 3);
    h.RunIdle(260);
    ASSERT_FALSE(popup->GetSubMenu().IsNull());
    h.ExpectPicture("menu-context-submenu");
}

TEST(MenuPictures, TheMenuBarWithAMenuDown)
{
    MenuHarness h;
    ASSERT_FALSE(h.CreateTop("menuBarPage").IsNull());
    h.Click(35, 12);
    const auto popup = h.Find<Vx::LPopupMenu>({"bar", "File", "popupMenu"});
    ASSERT_FALSE(popup.IsNull());
    h.MoveToRow(popup, 2);
    h.ExpectPicture("menu-bar-down");
}

// A > B > D with B collapsed, A > C, and R > S with R collapsed.
TEST(MenuPictures, APartlyExpandedTree)
{
    MenuHarness h;
    ASSERT_FALSE(h.CreateTop("treePage").IsNull());
    const auto tree = h.Find<Vx::LTreeView>({"tree"});
    ASSERT_FALSE(tree.IsNull());
    for (const char* text : {"A", "B", "D", "C", "R", "S"})
        tree->AddString(text);
    tree->SetItemParent(1, 0);
    tree->SetItemParent(2, 1);
    tree->SetItemParent(3, 0);
    tree->SetItemParent(5, 4);
    h.Click(47, 51);
    h.Click(31, 91);
    ASSERT_FALSE(tree->IsItemChecked(1));
    ASSERT_FALSE(tree->IsItemChecked(4));
    h.ExpectPicture("tree-partly-expanded");
}
} // namespace
