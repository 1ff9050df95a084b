// What the list family looks like, painted through the root window: a list
// box scrolled by five rows with a selected, an emphasized, a separator and
// a hovered row and empty rows below its last item; a checked list with two
// checks (the check boxes' on looks) and icons of their own on three other
// items, and empty rows without check boxes.

#include "tests/VxFramework/Controls/ListsSupport.h"

#include "VxFramework/Utilities/Graphics/Bitmap.h"

#include <gtest/gtest.h>

using namespace VxTest;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;

namespace
{
TEST(ListPictures, ScrolledListWithSelectedEmphasizedSeparatorAndHoveredRows)
{
    ListHarness h;
    h.DescribeList(Rect{20, 20, 240, 150});
    ASSERT_FALSE(h.Create().IsNull());
    auto& box = *h.box;
    h.AddLines(12);
    box.EnsureItemVisible(10);
    // As far as the last item allows.
    ASSERT_EQ(box.GetTopItem(), 5);
    box.SelectRange(6, -1, true);
    box.SetItemEmphasized(7, true);
    box.SetItemSeparator(8, true);
    // The pointer over the row of item 9.
    h.ReplayFrom("0 move 100 " + std::to_string(20 + 4 * 20 + 10));
    ASSERT_EQ(box.GetRow(4)->GetFirstVisibleLookIndex(), 1);
    h.ExpectPicture("list-box-rows");
}

TEST(ListPictures, CheckedListWithChecksAndIcons)
{
    CheckedListHarness h;
    h.DescribeChecked("Framework.CheckedListBox", false, Rect{20, 20, 240, 130});
    ASSERT_FALSE(h.CreateChecked().IsNull());
    auto& list = *h.checked;
    h.AddLines(5, "item ");
    const RCPtr<Vx::LBitmap> arrows =
        Vx::LBitmap::LoadCached((ControlHarness::FixtureFolder() + "/skin/images/arrows.png").c_str());
    ASSERT_FALSE(arrows.IsNull());
    for (std::uint32_t i : {0u, 2u, 4u})
        list.SetItemIcon(
            i, Vx::LBitmap::CreateSubBitmap(arrows, Vx::RectT<std::int32_t>{8 * static_cast<int>(i), 0, 16, 16}));
    list.SetItemChecked(1, true);
    list.SetItemChecked(3, true);
    list.SelectRange(2, -1, true);
    h.ExpectPicture("checked-list-box");
}
} // namespace
