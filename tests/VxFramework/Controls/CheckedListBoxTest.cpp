// The checked list box and its rows: clicks on check boxes (toggling and
// report-only), counts, check boxes rewritten silently by scrolling and by
// SetItemChecked, icons kept before rows exist and taken from look 3, and
// the row's hover while the pointer is on its check box.

#include "tests/VxFramework/Controls/ListsSupport.h"

#include "VxFramework/ControlBase/Look.h"
#include "VxFramework/Utilities/Graphics/Bitmap.h"

#include <gtest/gtest.h>

using namespace VxTest;
using Vx::LCheckedListBox;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;
using Texts = std::vector<std::string>;

namespace
{
// Built on the checked list, as menus and trees are: no icons from look 3.
class CheckedSubclass : public Vx::LCheckedListBox
{
public:
    using LCheckedListBox::LCheckedListBox;
};

// Make registers the subclass, describes and creates the list, adds the given number of lines, and
// then records selection changes, check changes and check box clicks. Anything the setup sent
// before that is never recorded.
class CheckedListTest : public ::testing::Test
{
protected:
    void Make(int lines, const char* className = "Framework.CheckedListBox", bool icons = false)
    {
        // The registration runs on every call, so Make can also be given "Test.CheckedSubclass" as
        // its class.
        h.factory->RegisterControlType("Test.CheckedSubclass", &Vx::CreateControl<CheckedSubclass>);
        h.DescribeChecked(className, icons);
        ASSERT_FALSE(h.CreateChecked().IsNull());
        h.AddLines(lines);
        events = Vx::MakeRCPtr<Recorder>(&DescribeWithParam);
        events->Listen(RCPtr<Vx::LNotificationDistributor>(h.checked),
                       {"NID_SELECTION_CHANGE", "NID_ITEM_CHECK_CHANGE", "NID_ITEM_CHECKBOX_CLICKED"});
    }

    void TearDown() override
    {
        if (!events.IsNull())
            events->UnregisterAll();
    }

    void ClickCheckBox(int p)
    {
        // The pointer moves onto row p's check box, presses and releases there, and the clock then
        // advances a second so the events take effect.
        h.ReplayFrom("0 move " + h.CheckBoxPoint(p) + "\n10 down 1 " + h.CheckBoxPoint(p) + "\n20 up 1 " +
                     h.CheckBoxPoint(p));
        h.Advance(1000);
    }

    double CheckBoxValue(int p)
    {
        // p is a row, not an item: rows are reused as the list scrolls. With the top item at 10,
        // row 2 shows item 12.
        return h.checked->GetCheckedRow(static_cast<std::uint32_t>(p))->GetCheckBox()->GetValue();
    }

    CheckedListHarness h;
    RCPtr<Recorder> events;
};

TEST_F(CheckedListTest, ClickingACheckBoxTogglesCountsSelectsTheItemAloneAndReports)
{
    Make(5);
    auto& list = *h.checked;
    // The list starts with a wide selection, so a count of 1 after the click shows the click
    // narrowed the selection to the clicked item.
    list.SelectRange(0, -1, true);
    events->Clear();
    ClickCheckBox(2);
    EXPECT_TRUE(list.IsItemChecked(2));
    EXPECT_EQ(list.GetCheckedCount(), 1);
    EXPECT_EQ(list.GetCaret(), 2);
    EXPECT_EQ(list.GetSelectedCount(), 1);
    EXPECT_EQ(events->mEvents, (Texts{"NID_SELECTION_CHANGE",
                                      "NID_ITEM_CHECK_CHANGE LIndexedDataParam: Index = 2, Data =  Value = 1.000000"}));
    events->Clear();
    ClickCheckBox(2);
    EXPECT_FALSE(list.IsItemChecked(2));
    EXPECT_EQ(list.GetCheckedCount(), 0);
    // The second click unchecks the item and sends only the check change. Item 2 is already the
    // only selection, so no selection change follows.
    EXPECT_EQ(events->mEvents, (Texts{"NID_ITEM_CHECK_CHANGE LIndexedDataParam: Index = 2, Data =  Value = 0.000000"}));
}

// A row wider than the list starts at the list's left edge, and with it the
// check box at the row's start, where the pointer finds it.
TEST_F(CheckedListTest, RowsWiderThanTheListKeepTheirCheckBoxesInsideIt)
{
    // The measuring object lives for the whole test, so item widths come out fixed and 420 can be
    // compared exactly.
    const FixedWidthMeasuring measuring;
    h.DescribeChecked();
    h.RowsOfTheirOwnWidth();
    ASSERT_FALSE(h.CreateChecked().IsNull());
    auto& list = *h.checked;
    list.AddString(LCheckedListBox::Text(std::string(40, 'w').c_str()));
    h.AddLines(2);
    ASSERT_EQ(list.GetMaxItemWidth(), 420);
    for (std::uint32_t p = 0; p < list.GetRowCount(); ++p)
        EXPECT_EQ(list.GetRow(p)->GetBounds().x, 0.0) << "row " << p;
    // Rows 0 and 2 are clicked and row 1 is left alone, so item 1 staying unchecked shows each
    // click reached its own row.
    ClickCheckBox(0);
    ClickCheckBox(2);
    EXPECT_TRUE(list.IsItemChecked(0));
    EXPECT_FALSE(list.IsItemChecked(1));
    EXPECT_TRUE(list.IsItemChecked(2));
    EXPECT_EQ(list.GetCheckedCount(), 2);
}

TEST_F(CheckedListTest, ReportOnlyModeReportsTheClickAndChecksNothing)
{
    Make(3);
    auto& list = *h.checked;
    // With auto-toggle off, the click selects the row and reports NID_ITEM_CHECKBOX_CLICKED with
    // the current value 0, and nothing is checked.
    list.SetCheckBoxAutoToggle(false);
    ClickCheckBox(1);
    EXPECT_FALSE(list.IsItemChecked(1));
    EXPECT_EQ(list.GetCheckedCount(), 0);
    EXPECT_EQ(events->mEvents,
              (Texts{"NID_SELECTION_CHANGE",
                     "NID_ITEM_CHECKBOX_CLICKED LIndexedDataParam: Index = 1, Data =  Value = 0.000000"}));
    // And back: clicks toggle again.
    list.SetCheckBoxAutoToggle(true);
    events->Clear();
    ClickCheckBox(1);
    EXPECT_TRUE(list.IsItemChecked(1));
    EXPECT_EQ(events->Count("NID_ITEM_CHECK_CHANGE"), 1u);
}

TEST_F(CheckedListTest, CheckBoxesAreRewrittenSilentlyByScrollingAndBySetItemChecked)
{
    Make(20);
    auto& list = *h.checked;
    list.SetItemChecked(1, true);
    list.SetItemChecked(12, true);
    // Checking item 12 a second time does not count it twice, so the count stays 2.
    list.SetItemChecked(12, true);
    EXPECT_EQ(list.GetCheckedCount(), 2);
    EXPECT_EQ(CheckBoxValue(1), 1.0);
    EXPECT_EQ(CheckBoxValue(0), 0.0);
    // Making item 14 visible scrolls the top item to 10. Row 1 then shows item 11, which is
    // unchecked, and row 2 shows item 12, which is checked.
    list.EnsureItemVisible(14);
    EXPECT_EQ(list.GetTopItem(), 10);
    EXPECT_EQ(CheckBoxValue(1), 0.0);
    EXPECT_EQ(CheckBoxValue(2), 1.0);
    list.EnsureItemVisible(0);
    EXPECT_EQ(CheckBoxValue(1), 1.0);
    // None of these rewrites of check boxes, whether from SetItemChecked or from scrolling, sends
    // a notification.
    EXPECT_TRUE(events->mEvents.empty());
    // Rows past the last item show no check box.
    list.SetItemCount(3);
    // With three items, row 4 has no item and hides its check box, while row 2 still shows item 2.
    EXPECT_FALSE(list.GetCheckedRow(4)->GetCheckBox()->IsVisible(false));
    EXPECT_TRUE(list.GetCheckedRow(2)->GetCheckBox()->IsVisible(false));
}

// Items 1, 3 and 5 are checked. Removing item 3 leaves 2 checked, cutting the list to two items
// leaves only item 1 checked, and removing everything leaves 0.
TEST_F(CheckedListTest, TheCountFollowsRemovedItems)
{
    Make(6);
    auto& list = *h.checked;
    for (std::uint32_t i : {1u, 3u, 5u})
        list.SetItemChecked(i, true);
    list.RemoveItem(3);
    EXPECT_EQ(list.GetCheckedCount(), 2);
    list.SetItemCount(2);
    EXPECT_EQ(list.GetCheckedCount(), 1);
    list.RemoveAllItems();
    EXPECT_EQ(list.GetCheckedCount(), 0);
    // On the empty list, each of the next three calls asserts once, giving the 3 counted below,
    // and none of them changes anything. SetItemIcon also returns VXR_E_FAIL.
    CaptureStderr capture;
    EXPECT_FALSE(list.IsItemChecked(0));
    list.SetItemChecked(0, true);
    EXPECT_EQ(list.GetCheckedCount(), 0);
    EXPECT_EQ(list.SetItemIcon(0, nullptr), Vx::VXR_E_FAIL);
    EXPECT_TRUE(list.GetItemIcon(0).IsNull());
    EXPECT_EQ(AssertionsIn(capture.Finish()), 3);
}

TEST_F(CheckedListTest, AnIconSetBeforeAnyRowExistsIsKeptAndShown)
{
    // The list is described with a height of 0, and the capture takes the scroll view's complaint
    // about it.
    h.DescribeChecked("Framework.CheckedListBox", false, Rect{20, 20, 200, 0});
    // A list of no height has no room for its bars: the scroll view says so.
    CaptureStderr capture;
    ASSERT_FALSE(h.CreateChecked().IsNull());
    auto& list = *h.checked;
    list.AddString("one");
    // A list of no height has no rows, yet the icon is stored for item 0 and read back.
    ASSERT_EQ(list.GetRowCount(), 0u);
    const RCPtr<Vx::LBitmap> icon = Vx::LBitmap::CreateFilled({16, 16}, Vx::Color(0xFF00C000u));
    EXPECT_EQ(list.SetItemIcon(0, icon), Vx::VXR_OK);
    EXPECT_EQ(list.GetItemIcon(0).Get(), icon.Get());
    // The list grows: its first row shows the icon.
    Vx::LLayoutDescriptor::PositionSpec position;
    Vx::LLayoutDescriptor::SizeSpec size;
    // The size on axis 1 is read, its absolute value set to 100 and written back, which grows the
    // list enough to make rows.
    list.GetAxisPlacement(1, position, size);
    size.abs = 100.0;
    list.SetAxisPlacement(1, position, size);
    // Of the captured assertions, none comes from Listbox.cpp.
    EXPECT_EQ(AssertionsIn(capture.Finish(), "Listbox.cpp"), 0);
    ASSERT_GE(list.GetRowCount(), 1u);
    const auto checkBox = list.GetCheckedRow(0)->GetCheckBox();
    const RCPtr<Vx::LLook> look = checkBox->GetLook(-1);
    ASSERT_FALSE(look->GetClientBitmapPart().IsNull());
    EXPECT_EQ(look->GetClientBitmapPart()->GetBitmap().Get(), icon.Get());
    // A null icon clears it from every look.
    list.GetCheckedRow(0)->SetCheckBoxIcon(nullptr);
    EXPECT_TRUE(checkBox->GetLook(0)->GetClientBitmapPart().IsNull());
    EXPECT_TRUE(checkBox->GetLook(13)->GetClientBitmapPart().IsNull());
}

// The class with icons taken from look 3 gets four icons, and item i shows icon i % 4: items 4 and
// 8 share icon 0, and item 5 shares icon 1.
TEST_F(CheckedListTest, IconsFromLookThreeGoRoundAndTheirCheckBoxesTakeNoHits)
{
    Make(9, "Framework.ListBoxWithIcons", true);
    auto& list = *h.checked;
    ASSERT_EQ(list.GetIconCount(), 4u);
    EXPECT_FALSE(list.GetItemIcon(0).IsNull());
    EXPECT_EQ(list.GetItemIcon(4).Get(), list.GetItemIcon(0).Get());
    EXPECT_EQ(list.GetItemIcon(8).Get(), list.GetItemIcon(0).Get());
    EXPECT_EQ(list.GetItemIcon(5).Get(), list.GetItemIcon(1).Get());
    EXPECT_NE(list.GetItemIcon(1).Get(), list.GetItemIcon(0).Get());
    // A press on the check box lands on the row: the item is selected, not
    // checked.
    ClickCheckBox(1);
    EXPECT_FALSE(list.IsItemChecked(1));
    EXPECT_EQ(list.GetCaret(), 1);
    EXPECT_EQ(events->Count("NID_ITEM_CHECK_CHANGE"), 0u);
}

// Even with icons asked for, the subclass ends up with 0 icons.
TEST(CheckedListIcons, AClassBuiltOnTheCheckedListTakesNoIcons)
{
    CheckedListHarness h;
    h.factory->RegisterControlType("Test.CheckedSubclass", &Vx::CreateControl<CheckedSubclass>);
    h.DescribeChecked("Test.CheckedSubclass", true);
    ASSERT_FALSE(h.CreateChecked().IsNull());
    EXPECT_EQ(h.checked->GetIconCount(), 0u);
}

// Moving the pointer onto row 0 gives it look 1. Moving onto the row's own check box keeps look 1,
// and moving away to (500, 400) returns the row to look 0.
TEST_F(CheckedListTest, TheRowKeepsItsHoverLookWhileThePointerIsOnItsCheckBox)
{
    Make(3);
    const auto row = h.checked->GetCheckedRow(0);
    h.ReplayFrom("0 move " + h.RowPoint(0, 100));
    EXPECT_EQ(row->GetFirstVisibleLookIndex(), 1);
    h.ReplayFrom("10 move " + h.CheckBoxPoint(0));
    EXPECT_EQ(row->GetFirstVisibleLookIndex(), 1);
    h.ReplayFrom("20 move 500 400");
    EXPECT_EQ(row->GetFirstVisibleLookIndex(), 0);
}

// With follow-row-look on, SetLookWithCheckBox(4, true) returns VXR_NOTHING_DONE, yet both the row
// and its check box show look 4 afterwards.
TEST_F(CheckedListTest, WithFollowRowLookTheCheckBoxTakesTheRowsLook)
{
    Make(2);
    h.checked->SetCheckBoxesFollowRowLook(true);
    const auto row = h.checked->GetCheckedRow(0);
    EXPECT_EQ(row->SetLookWithCheckBox(4, true), Vx::VXR_NOTHING_DONE);
    EXPECT_EQ(row->GetFirstVisibleLookIndex(), 4);
    EXPECT_EQ(row->GetCheckBox()->GetFirstVisibleLookIndex(), 4);
}
} // namespace
