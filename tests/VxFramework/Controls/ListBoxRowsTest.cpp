// The list box's rows: the pool cloned from the template (or the skin's
// fixed rows), the fourteen looks, row height, hidden items, keeping items
// visible, the log list of ten thousand lines, and pointer input: clicks,
// right and double clicks, drop-down drags and a finger's drag.

#include "tests/VxFramework/Controls/ListsSupport.h"

#include "VxFramework/System/VirtualKeys.h"

#include <gtest/gtest.h>

using namespace VxTest;
using Vx::LListBox;
using Vx::LListBoxItem;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;
using Texts = std::vector<std::string>;

namespace
{
class ListRowsTest : public ::testing::Test
{
protected:
    void Make(int lines = 0, const Rect& rect = Rect{20, 20, 200, 100})
    {
        CountedRow::Made() = 0;
        CountedRow::Destroyed() = 0;
        h.DescribeList(rect);
        ASSERT_FALSE(h.Create().IsNull());
        h.AddLines(lines);
        events = Vx::MakeRCPtr<Recorder>(&DescribeWithParam);
        events->Listen(RCPtr<Vx::LNotificationDistributor>(h.box), {"NID_SELECTION_CHANGE", "NID_ITEM_ACTIVATED",
                                                                    "NID_ITEM_DOUBLE_CLICKED", "NID_ITEM_RIGHT_CLICK"});
    }

    void TearDown() override
    {
        if (!events.IsNull())
            events->UnregisterAll();
    }

    ListHarness h;
    RCPtr<Recorder> events;
};

TEST_F(ListRowsTest, RowsFromTheTemplateCoverTheViewAndRowsPastTheEndAreEmptyAndDisabled)
{
    Make(3);
    auto& box = *h.box;
    EXPECT_EQ(box.GetRowHeight(), 20);
    ASSERT_EQ(box.GetRowCount(), 5u);
    for (std::uint32_t p = 0; p < 5; ++p)
    {
        const auto row = box.GetRow(p);
        EXPECT_EQ(std::string(row->GetName().GetCString()), "ItemControl" + std::to_string(p + 1));
        EXPECT_EQ(row->GetBounds().y, 20.0 * p);
        EXPECT_EQ(row->GetBounds().height, 20.0);
    }
    EXPECT_EQ(h.RowTexts(), (Texts{"line 0", "line 1", "line 2", "-", "-"}));
    EXPECT_EQ(box.GetRow(4)->GetText(), "");
    // The template is measured and let go: only the rows remain.
    EXPECT_TRUE(box.FindChild(LListBox::kTemplatePart).IsNull());
    EXPECT_EQ(CountedRow::Made(), 6);
    EXPECT_EQ(box.CountFullyVisibleRows(), 5u);
}

TEST_F(ListRowsTest, ARowShowsOneOfFourteenLooksForItsState)
{
    Make(3);
    auto& box = *h.box;
    const auto look = [&](int p) { return box.GetRow(static_cast<std::uint32_t>(p))->GetFirstVisibleLookIndex(); };
    EXPECT_EQ(look(0), 0);
    EXPECT_EQ(look(4), 6); // past the end: disabled
    box.SetItemEmphasized(0, true);
    EXPECT_EQ(look(0), 3);
    box.SelectRange(0, -1, true);
    EXPECT_EQ(look(0), 10);
    box.SetItemSeparator(1, true);
    EXPECT_EQ(look(1), 13);
    EXPECT_EQ(box.GetRow(1)->GetText(), "");
    // Hover, then press and drag on the row, then drag off it.
    h.ReplayFrom("0 move " + h.RowPoint(0));
    EXPECT_EQ(look(0), 11);
    h.ReplayFrom("10 down 1 " + h.RowPoint(0) + "\n20 move " + h.RowPoint(0, 70));
    EXPECT_EQ(look(0), 12);
    h.ReplayFrom("30 move 400 400");
    EXPECT_EQ(look(0), 11);
    h.ReplayFrom("40 up 1 400 400");
    EXPECT_EQ(look(0), 10);
    // A disabled row with a selected item, and without.
    box.GetRow(0)->SetEnabled(false);
    EXPECT_EQ(look(0), 13);
    box.DeselectAll();
    box.GetRow(0)->SetEnabled(false);
    EXPECT_EQ(look(0), 6);
}

TEST(ListRowHeight, ARowOfNoHeightCountsAsFourteen)
{
    ListHarness h;
    h.DescribeList(Rect{20, 20, 200, 100}, "Framework.ListBox", ListHarness::kRowClass, 0.0);
    CaptureStderr capture;
    h.Create();
    EXPECT_GE(AssertionsIn(capture.Finish(), "Listbox.cpp"), 1);
    EXPECT_EQ(h.box->GetRowHeight(), 14);
}

TEST(ListFixedRows, TheSkinsRowsGiveTheItemsAndNoRowsAreNoFault)
{
    {
        ListHarness h;
        h.DescribeList(Rect{20, 20, 200, 100}, "Framework.listboxNoScroll", nullptr);
        for (int n = 1; n <= 3; ++n)
        {
            const std::string name = "item" + std::to_string(n);
            DescribeAt(h.list, "Framework.ListBoxItem", name.c_str(), Rect{0, 20.0 * (n - 1), 150, 20},
                       ListHarness::RowLooks());
            h.InstanceParam(name.c_str(), "LABEL", "unused");
            h.factory->SetString(("Framework.ListBox|" + name).c_str(), "LABEL", "x");
        }
        ASSERT_FALSE(h.Create().IsNull());
        EXPECT_EQ(h.box->GetItemCount(), 3u);
        EXPECT_EQ(h.box->GetRowCount(), 3u);
        EXPECT_EQ(h.box->GetRowHeight(), 20);
        h.box->SetItemText(1, "second");
        EXPECT_STREQ(h.box->GetRow(1)->GetText().GetCString(), "second");
        // Fixed rows: appending makes no row.
        h.box->AddString("fourth");
        EXPECT_EQ(h.box->GetRowCount(), 3u);
    }
    {
        ListHarness h;
        h.DescribeList(Rect{20, 20, 200, 100}, "Framework.ListBox", nullptr);
        CaptureStderr capture;
        ASSERT_FALSE(h.Create().IsNull());
        h.AddLines(30);
        EXPECT_EQ(h.box->EnsureItemVisible(29), Vx::VXR_NOTHING_DONE);
        EXPECT_EQ(h.box->GetRowCount(), 0u);
        EXPECT_EQ(h.box->GetItemCount(), 30u);
        h.Picture();
    }
}

TEST_F(ListRowsTest, ALogListKeepsItsRowsAndMakesNoControlWhileScrolling)
{
    Make(1);
    auto& box = *h.box;
    const int made = CountedRow::Made();
    const std::uint32_t rows = box.GetRowCount();
    EXPECT_TRUE(rows == 5u || rows == 6u) << rows;
    for (int i = 0; i < 10000; ++i)
    {
        const std::int32_t index = box.AddString(Vx::LControl::Text::Format("log line %d", i));
        ASSERT_EQ(index, i + 1);
        ASSERT_EQ(box.EnsureItemVisible(index), Vx::VXR_OK);
        if (i % 997 == 0 || i > 9990)
        {
            // The new line is in the last fully visible row.
            const std::uint32_t full = box.CountFullyVisibleRows();
            ASSERT_GE(full, 1u);
            if (index >= static_cast<std::int32_t>(full))
            {
                ASSERT_STREQ(box.GetRow(full - 1)->GetText().GetCString(),
                             Vx::LControl::Text::Format("log line %d", i).GetCString());
            }
        }
    }
    EXPECT_EQ(box.GetRowCount(), rows);
    EXPECT_EQ(CountedRow::Made(), made);
    EXPECT_EQ(CountedRow::Destroyed(), 1); // the measured template only
    EXPECT_EQ(box.GetTopItem(), 10001 - 5);
    EXPECT_EQ(box.GetScrollOffset().y, (10001 - 5) * 20.0);
    // Scrolling back by the bar rewrites the same rows.
    box.GetVerticalBar()->SetValue(0.0);
    EXPECT_EQ(box.GetTopItem(), 0);
    EXPECT_STREQ(box.GetRow(0)->GetText().GetCString(), "line 0");
    EXPECT_EQ(CountedRow::Made(), made);
}

TEST_F(ListRowsTest, HiddenItemsGetNoRow)
{
    Make(8);
    auto& box = *h.box;
    box.SetItemHidden(1, true);
    box.UpdateItemControls(0);
    box.RecalcClientExtent();
    EXPECT_EQ(h.RowTexts(), (Texts{"line 0", "line 2", "line 3", "line 4", "line 5"}));
    EXPECT_EQ(box.GetContentHeight(), 140);
    // The item at a point is the row's own: the hidden one is skipped.
    EXPECT_EQ(box.GetItemAtPoint(Vx::PointT<int>{30, 30}), 2);
    EXPECT_EQ(box.GetItemAtPoint(Vx::PointT<int>{30, 110}), -1);
    // One row down shows the third item first.
    box.SetScrollOffset(Vx::PointT<double>{0, 20});
    EXPECT_EQ(box.GetTopItem(), 2);
    EXPECT_STREQ(box.GetRow(0)->GetText().GetCString(), "line 2");
}

TEST_F(ListRowsTest, HidingTheFirstRowsItemShowsTheNextOneThere)
{
    Make(3);
    auto& box = *h.box;
    box.SelectRange(0, -1, true);
    EXPECT_EQ(box.SetItemHidden(0, true), Vx::VXR_OK);
    EXPECT_EQ(box.GetSelectedCount(), 0);
    EXPECT_EQ(box.GetTopItem(), 1);
    EXPECT_STREQ(box.GetRow(0)->GetText().GetCString(), "line 1");
    EXPECT_TRUE(box.GetRow(0)->IsEnabled(false));
    EXPECT_EQ(box.SetItemHidden(0, true), Vx::VXR_NOTHING_DONE);
}

TEST_F(ListRowsTest, EnsureItemVisibleStepsOffHiddenItemsAndScrollsByRows)
{
    Make(20);
    auto& box = *h.box;
    box.SetItemHidden(12, true);
    box.SetItemHidden(13, true);
    box.RecalcClientExtent();
    // The nearest earlier item that is shown comes into the last full row.
    EXPECT_EQ(box.EnsureItemVisible(13), Vx::VXR_OK);
    EXPECT_EQ(box.GetTopItem(), 7);
    EXPECT_EQ(h.RowTexts().back(), "line 11");
    // Already visible: nothing moves.
    EXPECT_EQ(box.EnsureItemVisible(9), Vx::VXR_OK);
    EXPECT_EQ(box.GetTopItem(), 7);
    // Above: it becomes the first row.
    box.EnsureItemVisible(2);
    EXPECT_EQ(box.GetTopItem(), 2);
    EXPECT_EQ(box.GetScrollOffset().y, 40.0);
    // The end: the last item in the last row, the offset counting shown rows.
    box.EnsureItemVisible(19);
    EXPECT_EQ(box.GetTopItem(), 15);
    EXPECT_EQ(box.GetScrollOffset().y, 13 * 20.0);
}

TEST_F(ListRowsTest, FewerItemsThanRowsNeverScroll)
{
    Make(3);
    auto& box = *h.box;
    CaptureStderr capture;
    for (std::int32_t i : {2, 0, 1})
    {
        EXPECT_EQ(box.EnsureItemVisible(i), Vx::VXR_OK);
        EXPECT_EQ(box.GetTopItem(), 0);
        EXPECT_EQ(box.GetScrollOffset().y, 0.0);
    }
    EXPECT_EQ(AssertionsIn(capture.Finish()), 0);
    EXPECT_EQ(h.RowTexts(), (Texts{"line 0", "line 1", "line 2", "-", "-"}));
}

TEST_F(ListRowsTest, ClicksSelectRightClicksAndDoubleClicksAreReportedAfterTheSelection)
{
    Make(5);
    auto& box = *h.box;
    h.ReplayFrom("0 down 1 " + h.RowPoint(1) + "\n10 up 1 " + h.RowPoint(1));
    EXPECT_EQ(box.GetCaret(), 1);
    EXPECT_EQ(events->mEvents, (Texts{"NID_SELECTION_CHANGE"}));
    events->mEvents.clear();
    h.ReplayFrom("500 down 4 " + h.RowPoint(3) + "\n510 up 4 " + h.RowPoint(3));
    EXPECT_EQ(events->mEvents, (Texts{"NID_ITEM_RIGHT_CLICK 3"}));
    events->mEvents.clear();
    h.ReplayFrom("1000 down 1 " + h.RowPoint(2) + "\n1010 up 1 " + h.RowPoint(2) + "\n1100 double 1 " + h.RowPoint(2) +
                 "\n1110 up 1 " + h.RowPoint(2));
    EXPECT_EQ(events->mEvents, (Texts{"NID_SELECTION_CHANGE", "NID_ITEM_DOUBLE_CLICKED"}));
    EXPECT_EQ(box.GetCaret(), 2);
    // A click on an empty row below the last item selects nothing.
    events->mEvents.clear();
    box.RemoveItem(4);
    CaptureStderr capture;
    h.ReplayFrom("2000 down 1 " + h.RowPoint(4) + "\n2010 up 1 " + h.RowPoint(4));
    EXPECT_TRUE(events->mEvents.empty());
    EXPECT_EQ(AssertionsIn(capture.Finish()), 0);
}

TEST_F(ListRowsTest, AfterAClickTheWindowsKeysReachTheList)
{
    Make(8);
    auto& box = *h.box;
    h.ReplayFrom("0 down 1 " + h.RowPoint(3) + "\n10 up 1 " + h.RowPoint(3));
    EXPECT_EQ(h.FocusName(), "list");
    h.Key(Vx::Vk::kDown);
    h.Key(Vx::Vk::kDown);
    EXPECT_EQ(box.GetCaret(), 5);
    // Down into the row that is only partly shown, then past it: the list
    // scrolls by whole rows.
    h.Key(Vx::Vk::kDown);
    h.Key(Vx::Vk::kDown);
    EXPECT_EQ(box.GetCaret(), 7);
    EXPECT_EQ(box.GetTopItem(), 3);
    h.Key(Vx::Vk::kReturn);
    EXPECT_EQ(events->Count("NID_ITEM_ACTIVATED"), 1u);
}

TEST_F(ListRowsTest, ExtendedMultiSelectClicksByModifiers)
{
    Make(5);
    auto& box = *h.box;
    box.SetMultiSelect(true);
    const auto click = [&](int p, int mods) {
        const std::string m = " mods=" + std::to_string(mods);
        h.ReplayFrom("0 down 1 " + h.RowPoint(p) + m + "\n10 up 1 " + h.RowPoint(p) + m);
        h.Advance(1000);
    };
    const auto selected = [&]() {
        std::vector<unsigned> out;
        const auto& s = box.GetSelectedIndices();
        for (std::uint32_t i = 0; i < s.GetCount(); ++i)
            out.push_back(*s.GetAtConst(i));
        return out;
    };
    click(1, 0);
    click(3, Vx::kModifierShift);
    EXPECT_EQ(selected(), (std::vector<unsigned>{1, 2, 3}));
    click(2, Vx::kModifierCtrl);
    EXPECT_EQ(selected(), (std::vector<unsigned>{1, 3}));
    click(4, 0);
    EXPECT_EQ(selected(), (std::vector<unsigned>{4}));
}

TEST_F(ListRowsTest, DropDownDragSelectsUnderThePointerAndReleaseActivates)
{
    Make(4);
    auto& box = *h.box;
    box.SetDropDownMode(true);
    h.ReplayFrom("0 move " + h.RowPoint(0) + "\n10 down 1 " + h.RowPoint(0));
    // The press handed the capture to the list.
    EXPECT_TRUE(box.HoldsCapture());
    EXPECT_EQ(box.GetCaret(), 0);
    h.ReplayFrom("20 move " + h.RowPoint(0, 62) + "\n30 move " + h.RowPoint(2));
    EXPECT_EQ(box.GetCaret(), 2);
    EXPECT_EQ(box.GetSelectedCount(), 1);
    h.ReplayFrom("40 move 500 300");
    EXPECT_EQ(box.GetSelectedCount(), 0);
    h.ReplayFrom("50 move " + h.RowPoint(3) + "\n60 up 1 " + h.RowPoint(3));
    EXPECT_EQ(events->mEvents, (Texts{"NID_ITEM_ACTIVATED"}));
    EXPECT_FALSE(box.IsVisible(false));
    EXPECT_EQ(box.GetCaret(), 3);
}

TEST_F(ListRowsTest, ADropDownReleaseNeverPicksAHiddenItem)
{
    Make(4);
    auto& box = *h.box;
    box.SetItemHidden(1, true);
    box.UpdateItemControls(0);
    box.SetDropDownMode(true);
    h.ReplayFrom("0 move " + h.RowPoint(0) + "\n10 down 1 " + h.RowPoint(0) + "\n20 move " + h.RowPoint(1) +
                 "\n30 up 1 " + h.RowPoint(1));
    // Row 1 shows item 2.
    EXPECT_EQ(box.GetCaret(), 2);
    EXPECT_EQ(events->mEvents, (Texts{"NID_ITEM_ACTIVATED"}));
}

TEST_F(ListRowsTest, AFingerDraggedOverTheRowsScrollsTheLog)
{
    Make(50);
    auto& box = *h.box;
    const int made = CountedRow::Made();
    box.EnsureItemVisible(49);
    EXPECT_EQ(box.GetTopItem(), 45);
    // Down by three rows and a bit, in steps, as a finger moves.
    std::string script = "0 down 1 " + h.RowPoint(0);
    for (int step = 1; step <= 7; ++step)
        script += "\n" + std::to_string(step * 16) + " move 80 " + std::to_string(30 + step * 10);
    script += "\n200 up 1 80 100";
    h.ReplayFrom(script);
    EXPECT_EQ(box.GetScrollOffset().y, 45 * 20.0 - 70.0);
    EXPECT_EQ(box.GetTopItem(), 41);
    EXPECT_STREQ(box.GetRow(0)->GetText().GetCString(), "line 41");
    EXPECT_EQ(CountedRow::Made(), made);
}

TEST_F(ListRowsTest, RowDragThresholdReachesEveryRow)
{
    Make(2);
    auto& box = *h.box;
    EXPECT_EQ(box.SetRowDragThreshold(5), Vx::VXR_OK);
    for (std::uint32_t p = 0; p < box.GetRowCount(); ++p)
        EXPECT_EQ(box.GetRow(p)->GetDragThreshold(), 5);
    EXPECT_EQ(box.SetRowDragThreshold(-1), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(box.GetRow(0)->GetDragThreshold(), 5);
}

TEST_F(ListRowsTest, ItemWidthsAreMeasuredWithTheTextMargin)
{
    const FixedWidthMeasuring measuring;
    Make();
    auto& box = *h.box;
    box.AddString("abc");
    box.AddString("abcdefg");
    EXPECT_EQ(box.MeasureItemText(0), 30 + box.GetTextMargin());
    EXPECT_EQ(box.GetMaxItemWidth(), 70 + box.GetTextMargin());
    box.SetItemText(1, "a");
    EXPECT_EQ(box.GetMaxItemWidth(), 30 + box.GetTextMargin());
}

TEST(ListRowWidths, RowsOfTheirOwnWidthTakeTheWidestItemsCentred)
{
    ListHarness h;
    const FixedWidthMeasuring measuring; // after the application, which installs its own
    h.DescribeList();
    // The template's width is its own: the rows take the widest item's.
    auto& layout = ListHarness::Layout(h.row);
    layout.XSizeReference = Vx::SizeReference::Self;
    layout.XSizeControlName = "";
    layout.XSizeAbs = 20.0;
    ASSERT_FALSE(h.Create().IsNull());
    auto& box = *h.box;
    EXPECT_EQ(box.GetTextMargin(), 20);
    box.AddString("abc");
    box.AddString("abcdefghijk");
    EXPECT_EQ(box.GetMaxItemWidth(), 130);
    EXPECT_EQ(box.GetClientExtent().x, 130.0);
    for (std::uint32_t p = 0; p < box.GetRowCount(); ++p)
    {
        EXPECT_EQ(box.GetRow(p)->GetBounds().width, 130.0);
        EXPECT_EQ(box.GetRow(p)->GetBounds().x, 35.0);
    }
}

TEST(ListRowWidths, AListOfExpandingRowsIsAsWideAsItsWidestItemAndTheBar)
{
    ListHarness h;
    const FixedWidthMeasuring measuring;
    h.DescribeList();
    auto& layout = ListHarness::Layout(h.row);
    layout.XSizeReference = Vx::SizeReference::Self;
    layout.XSizeControlName = "";
    layout.XSizeAbs = 10.0;
    layout.TextOverflowXType = Vx::TextOverflowType::Expand;
    ASSERT_FALSE(h.Create().IsNull());
    auto& box = *h.box;
    ASSERT_TRUE(box.IsAutoWidth());
    EXPECT_EQ(box.GetTextMargin(), 10);
    // Short items: the skin's width stays the least.
    box.AddString("abc");
    EXPECT_EQ(box.GetBounds().width, 200.0);
    // A long one: its width and the margin; with the vertical bar shown,
    // the bar's part too.
    box.AddString(Vx::LControl::Text("abcdefghijklmnopqrstuvwxyz"));
    EXPECT_EQ(box.GetMaxItemWidth(), 270);
    EXPECT_EQ(box.GetBounds().width, 270.0);
    h.AddLines(4);
    ASSERT_TRUE(box.GetVerticalBar()->IsVisible(false));
    EXPECT_EQ(box.GetBounds().width, 270.0 + 16.0);
}
// Rows of their own width are as wide as the widest item and as far left as
// needed to show all of it: centred while the row fits beside the bars, else
// moved left, but never left of the client area, whose extent is the rows'
// width.  Scrolled to either end, each edge of every row is in view.
TEST(ListRowWidths, RowsOfTheirOwnWidthLieWhereTheScrollReachesThem)
{
    const std::string wide(40, 'w');
    struct Case
    {
        const char* what;
        std::vector<std::string> texts;
        double width; // every row's, and the extent's
        double x;     // every row's
        bool vBar;
        bool hBar;
    };
    const Case cases[] = {
        {"fits the list but not beside the vertical bar",
         {"abcdefghijklmnop", "a", "b", "c", "d", "e"},
         180.0,
         4.0,
         true,
         false},
        {"wider than the list", {wide, "abc"}, 420.0, 0.0, false, true},
        {"wider than the list, with the vertical bar", {"abc", wide, "a", "b", "c", "d"}, 420.0, 0.0, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ListHarness h;
        const FixedWidthMeasuring measuring;
        h.DescribeList();
        h.RowsOfTheirOwnWidth();
        ASSERT_FALSE(h.Create().IsNull());
        auto& box = *h.box;
        for (const std::string& text : c.texts)
            box.AddString(LListBox::Text(text.c_str()));
        EXPECT_EQ(box.GetMaxItemWidth(), c.width);
        EXPECT_EQ(box.GetClientExtent().x, c.width);
        EXPECT_EQ(box.GetVerticalBar()->IsVisible(false), c.vBar);
        EXPECT_EQ(box.GetHorizontalBar()->IsVisible(false), c.hBar);
        // The left edges show at offset 0 (x >= 0), the right edges at the
        // horizontal scroll's end.
        const double viewport = box.GetDragBounds(nullptr).width;
        const double end = box.GetScrollRange().x;
        box.SetScrollOffsetAxis(0, end);
        ASSERT_EQ(box.GetScrollOffset().x, end);
        for (std::uint32_t p = 0; p < box.GetRowCount(); ++p)
        {
            const Rect row = box.GetRow(p)->GetBounds();
            EXPECT_EQ(row.x, c.x) << "row " << p;
            EXPECT_EQ(row.width, c.width) << "row " << p;
            EXPECT_LE(row.x + row.width - end, viewport) << "row " << p;
        }
    }
}

// The rows follow the list's size: a wide list centres them again, rows made
// for its new height take the same place, and a narrow one puts them back
// at its left edge.
TEST(ListRowWidths, RowsOfTheirOwnWidthFollowTheListsSize)
{
    ListHarness h;
    const FixedWidthMeasuring measuring;
    h.DescribeList();
    h.RowsOfTheirOwnWidth();
    ASSERT_FALSE(h.Create().IsNull());
    auto& box = *h.box;
    box.AddString(Vx::LControl::Text(std::string(40, 'w').c_str()));
    h.AddLines(2);
    const auto resize = [&box](double width, double height) {
        for (const auto& [axis, extent] : {std::pair{0, width}, std::pair{1, height}})
        {
            Vx::LLayoutDescriptor::PositionSpec position;
            Vx::LLayoutDescriptor::SizeSpec size;
            ASSERT_GE(box.GetAxisPlacement(axis, position, size), 0);
            size.abs = extent;
            box.SetAxisPlacement(axis, position, size);
        }
    };
    const auto rowsAt = [&box](double x) {
        for (std::uint32_t p = 0; p < box.GetRowCount(); ++p)
        {
            EXPECT_EQ(box.GetRow(p)->GetBounds().x, x) << "row " << p;
            EXPECT_EQ(box.GetRow(p)->GetBounds().width, 420.0) << "row " << p;
        }
    };
    rowsAt(0.0);
    const std::uint32_t rows = box.GetRowCount();
    resize(500.0, 200.0);
    ASSERT_GT(box.GetRowCount(), rows);
    rowsAt(40.0);
    resize(200.0, 200.0);
    rowsAt(0.0);
}
// A finger drags rows of their own width sideways as far as their ends; rows
// that span the client area give the content no width, and it stays put.
TEST(ListRowWidths, AFingerDragsRowsOfTheirOwnWidthSidewaysToTheirEnds)
{
    for (const bool ownWidth : {true, false})
    {
        SCOPED_TRACE(ownWidth ? "rows of their own width" : "rows spanning the client area");
        ListHarness h;
        const FixedWidthMeasuring measuring;
        h.DescribeList();
        if (ownWidth)
            h.RowsOfTheirOwnWidth();
        ASSERT_FALSE(h.Create().IsNull());
        auto& box = *h.box;
        box.AddString(Vx::LControl::Text(std::string(40, 'w').c_str()));
        h.AddLines(2);
        // Left by 100 in steps of 20, as a finger moves.
        const auto drag = [&h](int from, int to) {
            std::string script = "0 down 1 " + h.RowPoint(0, from);
            for (int step = 1; step <= 5; ++step)
                script += "\n" + std::to_string(step * 16) + " move " +
                          std::to_string(20 + from + (to - from) * step / 5) + " 30";
            script += "\n200 up 1 " + std::to_string(20 + to) + " 30";
            h.ReplayFrom(script);
            h.Advance(1000);
        };
        drag(150, 50);
        EXPECT_EQ(box.GetScrollOffset().x, ownWidth ? 100.0 : 0.0);
        // Far past the end: the last characters at the viewport's edge.
        drag(190, -10);
        EXPECT_EQ(box.GetScrollOffset().x, ownWidth ? 420.0 - 200.0 : 0.0);
        EXPECT_EQ(box.GetScrollOffset().y, 0.0);
    }
}
} // namespace
