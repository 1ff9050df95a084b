// The multi-column list box: one selection, hover and scroll position across
// its columns, sorting by a header, the row operations, a skin whose headers
// do not match its columns and columns of unequal counts.

#include "tests/VxFramework/Controls/CombosSupport.h"

#include "VxFramework/Controls/MultiColumnListBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VxTest;
using Vx::LListBox;
using Vx::LMultiColumnListBox;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;
using Text = Vx::LControl::Text;
using Texts = std::vector<std::string>;

namespace
{
// A table "table" at (20, 20), 300 x 144, with the skins' bars: headers 20
// high along the top, then columns 120 wide and 108 high (to the horizontal
// bar), rows of 20.
class TableHarness : public ComboHarness
{
public:
    // Headers and columns are laid side by side at multiples of this width. Three columns span
    // 360, wider than the 300-wide table, so the table can scroll sideways.
    static constexpr double kColumnWidth = 120.0;

    // The header and column counts are separate so that a skin can be described whose headers do
    // not match its columns.
    void DescribeTable(int columns, int headers)
    {
        table = DescribeScrollView("table", page, Rect{20, 20, 300, 144}, "Framework.listbox2ColumnSortable");
        // The bars over the columns that scroll under them.
        const auto& parts = table->GetChildren();
        // Only the parts the skin already has, its bars, are raised above the columns and headers
        // added below.
        for (std::uint32_t i = 0; i < parts.GetCount(); ++i)
            Layout(parts[i]).Z_Order = 1;
        for (int b = 1; b <= headers; ++b)
        {
            const std::string name = "buttonColumnHeader" + std::to_string(b);
            std::vector<Vx::RCPtr<Vx::LLookDescriptor>> looks;
            // Fourteen identical looks, so a header looks the same in whichever look index it
            // uses.
            for (int i = 0; i < 14; ++i)
                looks.push_back(TextLook(0xFF405060u, 0xFFFFFFFFu));
            const auto header = DescribeAt(table, "Framework.Button", name.c_str(),
                                           Rect{kColumnWidth * (b - 1), 0, kColumnWidth, 20}, looks);
            Monospaced(header);
            // The label is set as a string keyed by the skin name and the part name, "column 1"
            // for the first header.
            factory->SetString(("Framework.listbox2ColumnSortable|" + name).c_str(), "LABEL",
                               ("column " + std::to_string(b)).c_str());
        }
        for (int c = 1; c <= columns; ++c)
        {
            const std::string name = "listboxNoScroll" + std::to_string(c);
            // Column c sits below the headers at x 120 × (c − 1): column 3 starts at 240 and ends
            // at 360.
            const auto column = DescribeAt(table, "Framework.listboxNoScroll", name.c_str(),
                                           Rect{kColumnWidth * (c - 1), 20, kColumnWidth, 108},
                                           {LookDescriptor(Offsets(0, 0, 0, 0), nullptr, 0xFFFFFFFFu)});
            const auto rowTemplate = DescribeAt(column, "Framework.ListBoxItem", LListBox::kTemplatePart,
                                                Rect{0, 0, 0, 20}, ListHarness::RowLooks());
            Monospaced(rowTemplate);
            // With a relative size of 1.0 of the client and no absolute part, each row is exactly
            // as wide as its column.
            Layout(rowTemplate).XSizeReference = Vx::SizeReference::Client;
            Layout(rowTemplate).XSizeRel = 1.0f;
            Layout(rowTemplate).XSizeAbs = 0.0;
        }
    }

    RCPtr<LMultiColumnListBox> CreateTable()
    {
        CreatePage();
        // Returns null when the page made no multi-column list box named "table".
        made = Get<LMultiColumnListBox>({"table"});
        return made;
    }

    // The rows' texts, one string per row ("a|b|c").
    Texts Rows() const
    {
        Texts rows;
        for (std::uint32_t i = 0; i < made->GetItemCount(); ++i)
        {
            std::string row;
            for (std::uint32_t c = 0; c < made->GetColumnCount(); ++c)
                row += (c == 0 ? "" : "|") + std::string(made->GetItemText(c, i).GetCString());
            rows.push_back(row);
        }
        return rows;
    }

    // A point of row r's middle in column c (window coordinates).
    std::string RowAt(std::uint32_t c, int r) const { return At(made->GetColumn(c), 30, 10 + 20 * r); }

    Vx::RCPtr<Vx::LControlDescriptor> table;
    RCPtr<LMultiColumnListBox> made;
};

class MultiColumnTest : public ::testing::Test
{
protected:
    // With no count given, four fixed rows are inserted. Column 2 mixes upper and lower case so
    // that sorting by it shows the case being ignored.
    void Create(int rows = 0)
    {
        h.DescribeTable(3, 3);
        ASSERT_FALSE(h.CreateTable().IsNull());
        table = h.made;
        ASSERT_EQ(table->GetColumnCount(), 3u);
        if (rows == 0)
        {
            table->InsertRowTexts(0, {Text("delta"), Text("Banana"), Text("x")});
            table->InsertRowTexts(1, {Text("alpha"), Text("apple"), Text("y")});
            table->InsertRowTexts(2, {Text("charlie"), Text("Cherry"), Text("z")});
            table->InsertRowTexts(3, {Text("bravo"), Text("date"), Text("w")});
        }
        for (int i = 0; i < rows; ++i)
        {
            const std::string n = std::to_string(i);
            table->InsertRowTexts(static_cast<std::uint32_t>(i),
                                  {Text(("a" + n).c_str()), Text(("b" + n).c_str()), Text(("c" + n).c_str())});
        }
        events = Vx::MakeRCPtr<Recorder>(&DescribeWithParam);
        // Only the table's own notifications are recorded, not those of its columns.
        events->Listen(RCPtr<Vx::LNotificationDistributor>(table),
                       {"NID_SELECTION_CHANGE", "NID_ITEM_ACTIVATED", "NID_ITEM_DOUBLE_CLICKED"});
    }

    void TearDown() override
    {
        // The recorder stops listening before the fixture releases the table.
        if (!events.IsNull())
            events->UnregisterAll();
    }

    std::vector<std::vector<unsigned>> Selections() const
    {
        std::vector<std::vector<unsigned>> all;
        for (std::uint32_t c = 0; c < table->GetColumnCount(); ++c)
        {
            std::vector<unsigned> one;
            const auto& indices = table->GetColumn(c)->GetSelectedIndices();
            for (std::uint32_t i = 0; i < indices.GetCount(); ++i)
                one.push_back(indices[i]);
            all.push_back(one);
        }
        return all;
    }

    std::vector<double> ColumnOffsetsY() const
    {
        std::vector<double> offsets;
        for (std::uint32_t c = 0; c < table->GetColumnCount(); ++c)
            offsets.push_back(table->GetColumn(c)->GetScrollOffset().y);
        return offsets;
    }

    TableHarness h;
    RCPtr<LMultiColumnListBox> table;
    RCPtr<Recorder> events;
};

TEST_F(MultiColumnTest, ARowSelectedInAnyColumnIsSelectedInAllWithOneNotification)
{
    Create();
    // A click in column 1 row 2 selects row 2 in all three columns and sends a single selection
    // notification.
    h.Click(h.RowAt(1, 2));
    using Sel = std::vector<std::vector<unsigned>>;
    EXPECT_EQ(Selections(), (Sel{{2}, {2}, {2}}));
    EXPECT_EQ(events->Count("NID_SELECTION_CHANGE"), 1u);
    EXPECT_EQ(table->GetCaret(), 2) << "the first column follows";

    // A click in the last column moves the selection in all columns too.
    h.Click(h.RowAt(2, 0));
    EXPECT_EQ(Selections(), (Sel{{0}, {0}, {0}}));
    EXPECT_EQ(events->Count("NID_SELECTION_CHANGE"), 2u);

    // The item notifications are passed on without their parameter.
    h.ReplayFrom("1600 double 1 " + h.RowAt(0, 1) + "\n1610 up 1 " + h.RowAt(0, 1) + "\n");
    EXPECT_GE(events->Count("NID_ITEM_DOUBLE_CLICKED"), 1u);
    for (const std::string& e : events->mEvents)
        EXPECT_EQ(e.find(' '), std::string::npos) << e;
}

TEST_F(MultiColumnTest, TheWheelAndTheBarsScrollAllColumnsAndTheHeadersMoveWithThem)
{
    // Twenty rows of 20 make 400 pixels against columns 108 high, so there is room to scroll.
    Create(20);
    h.ReplayFrom("1600 wheel 0 " + h.RowAt(0, 1) + "\n");
    const double wheeled = table->GetColumn(0)->GetScrollOffset().y;
    EXPECT_GT(wheeled, 0.0);
    EXPECT_EQ(ColumnOffsetsY(), (std::vector<double>{wheeled, wheeled, wheeled}));
    EXPECT_EQ(table->GetScrollOffset().y, wheeled);

    // The table's vertical offset (its bar) moves every column's rows, not
    // the columns.
    const double columnTop = table->GetColumn(2)->GetRectInRootWindow().y;
    // Axis 1 is vertical: each column's rows move to offset 60, while the columns themselves stay
    // where they were.
    table->SetScrollOffsetAxis(1, 60);
    EXPECT_EQ(ColumnOffsetsY(), (std::vector<double>{60, 60, 60}));
    EXPECT_EQ(table->GetColumn(2)->GetRectInRootWindow().y, columnTop);

    // The horizontal offset moves columns and headers together.
    const double columnX = table->GetColumn(1)->GetRectInRootWindow().x;
    const auto header = h.Find<Vx::LButton>({"table", "buttonColumnHeader2"});
    const double headerX = header->GetRectInRootWindow().x;
    // Axis 0 is horizontal: a column and its header both move 40 to the left.
    table->SetScrollOffsetAxis(0, 40);
    EXPECT_EQ(table->GetColumn(1)->GetRectInRootWindow().x, columnX - 40);
    EXPECT_EQ(header->GetRectInRootWindow().x, headerX - 40);
    EXPECT_EQ(header->GetRectInRootWindow().y, h.made->GetRectInRootWindow().y) << "headers stay at the top";
}

TEST_F(MultiColumnTest, HeaderTwoSortsAscendingThenDescendingWithSelectionAndEmphasisFollowing)
{
    Create();
    // Only row 0 is selected, as the trailing comment shows.
    table->SelectRange(0, -1, true);   // delta / Banana
    table->SetItemEmphasized(3, true); // bravo / date
    events->Clear();
    const auto header = h.Find<Vx::LButton>({"table", "buttonColumnHeader2"});
    h.Click(h.At(header, 30, 10));
    // The order apple < Banana < Cherry < date ignores case; by byte value, "Banana" and "Cherry"
    // would come before "apple". The rest of each row moves along.
    EXPECT_EQ(h.Rows(), (Texts{"alpha|apple|y", "delta|Banana|x", "charlie|Cherry|z", "bravo|date|w"}));
    using Sel = std::vector<std::vector<unsigned>>;
    // delta moved from row 0 to row 1, and the selection moved with it.
    EXPECT_EQ(Selections(), (Sel{{1}, {1}, {1}}));
    EXPECT_TRUE(table->IsItemEmphasized(3));
    // After an ascending sort, the next click on the same column sorts it descending.
    EXPECT_FALSE(table->IsNextSortAscending(1));
    EXPECT_EQ(events->Count("NID_SELECTION_CHANGE"), 0u) << "the rows moved, the selection did not change";

    h.Click(h.At(header, 30, 10));
    // Descending reverses the order: delta goes to row 2 and the emphasised bravo row goes to row
    // 0.
    EXPECT_EQ(h.Rows(), (Texts{"bravo|date|w", "charlie|Cherry|z", "delta|Banana|x", "alpha|apple|y"}));
    EXPECT_EQ(Selections(), (Sel{{2}, {2}, {2}}));
    EXPECT_TRUE(table->IsItemEmphasized(0));
    for (std::uint32_t c = 0; c < 3; ++c)
    {
        EXPECT_TRUE(table->GetColumn(c)->IsItemEmphasized(0)) << c;
        EXPECT_FALSE(table->GetColumn(c)->IsItemEmphasized(3)) << c;
    }
    EXPECT_TRUE(table->IsNextSortAscending(1));

    // Selecting afterwards is mirrored again.
    h.Click(h.RowAt(0, 3));
    EXPECT_EQ(Selections(), (Sel{{3}, {3}, {3}}));
}

TEST_F(MultiColumnTest, HoveringARowShowsOnTheSameRowInEveryColumn)
{
    Create();
    h.ReplayFrom("1600 move " + h.RowAt(1, 1) + "\n");
    // The hovered row is shown with a different first visible look in every column, not just the
    // one under the mouse.
    EXPECT_EQ(table->GetHoverItem(), 1);
    const int hovered = table->GetColumn(1)->GetRow(1)->GetFirstVisibleLookIndex();
    const int plain = table->GetColumn(1)->GetRow(2)->GetFirstVisibleLookIndex();
    ASSERT_NE(hovered, plain);
    for (std::uint32_t c = 0; c < 3; ++c)
        EXPECT_EQ(table->GetColumn(c)->GetRow(1)->GetFirstVisibleLookIndex(), hovered) << c;

    // A point outside the table clears the hover, giving -1.
    h.ReplayFrom("1600 move 600 400\n");
    EXPECT_EQ(table->GetHoverItem(), -1);
    for (std::uint32_t c = 0; c < 3; ++c)
        EXPECT_EQ(table->GetColumn(c)->GetRow(1)->GetFirstVisibleLookIndex(), plain) << c;
}

TEST_F(MultiColumnTest, RowOperationsChangeEveryColumnAndTheExtent)
{
    Create();
    // 360 is three columns of 120; 80 is four rows of 20.
    EXPECT_EQ(table->GetClientExtent().x, 360);
    EXPECT_EQ(table->GetClientExtent().y, 80);
    // RemoveRow returns the number of rows left, 3 here.
    EXPECT_EQ(table->RemoveRow(1), 3);
    EXPECT_EQ(h.Rows(), (Texts{"delta|Banana|x", "charlie|Cherry|z", "bravo|date|w"}));
    EXPECT_EQ(table->GetClientExtent().y, 60);
    EXPECT_EQ(table->SetRowTexts(0, {Text("d"), Text("e"), Text("f")}), Vx::VXR_OK);
    EXPECT_EQ(h.Rows()[0], "d|e|f");
    EXPECT_EQ(table->SetItemCount(5), Vx::VXR_OK);
    for (std::uint32_t c = 0; c < 3; ++c)
        EXPECT_EQ(table->GetColumn(c)->GetItemCount(), 5u);
    EXPECT_EQ(table->GetClientExtent().y, 100);
    // Column 2 of row 1: after the removal, row 1 is "charlie|Cherry|z".
    EXPECT_EQ(std::string(table->GetItemTextRef(2, 1).GetCString()), "z");

    // Wrong shapes and places: refused, nothing changed.
    CaptureStderr capture;
    // These six calls are refused with one assertion each. Only assertions from the table's own
    // source file are counted, and the row count stays 5.
    EXPECT_EQ(table->InsertRowTexts(0, {Text("only one")}), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(table->InsertRowTexts(9, {Text("a"), Text("b"), Text("c")}), Vx::VXR_E_INVALIDARG);
    // Row 5 is one past the last of the five rows.
    EXPECT_EQ(table->RemoveRow(5), Vx::VXR_E_INVALIDARG);
    // Column 3 is one past the last of the three columns.
    EXPECT_EQ(table->SetItemText(3, 0, Text("x")), Vx::VXR_E_INVALIDARG);
    // An out-of-range row returns null data.
    EXPECT_TRUE(table->GetItemDataRef(0, 7).IsNull());
    EXPECT_EQ(table->SortByColumn(3), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(AssertionsIn(capture.Finish(), "VxFramework/Controls/MultiColumnListBox.cpp"), 6);
    EXPECT_EQ(table->GetItemCount(), 5u);

    EXPECT_EQ(table->RemoveAllItems(), 1);
    EXPECT_EQ(table->GetItemCount(), 0u);
    EXPECT_EQ(table->GetClientExtent().y, 0);
}

TEST(MultiColumnSkins, HeadersThatDoNotMatchTheColumnsStillGiveAWholeTable)
{
    // Two headers are one too few and four are one too many for the three columns. Either way,
    // creating the table reports a single assertion.
    for (const int headers : {2, 4})
    {
        TableHarness h;
        h.DescribeTable(3, headers);
        CaptureStderr capture;
        const auto table = h.CreateTable();
        EXPECT_EQ(AssertionsIn(capture.Finish(), "VxFramework/Controls/MultiColumnListBox.cpp"), 1) << headers;
        ASSERT_FALSE(table.IsNull());
        for (std::uint32_t c = 0; c < 3; ++c)
            EXPECT_TRUE(table->IsNextSortAscending(c)) << headers << " " << c;
        table->InsertRowTexts(0, {Text("b"), Text("2"), Text("y")});
        table->InsertRowTexts(1, {Text("a"), Text("1"), Text("x")});
        // A header past the columns sorts nothing and throws nothing.
        if (headers == 4)
        {
            const auto last = h.Find<Vx::LButton>({"table", "buttonColumnHeader4"});
            // Header 4 has no column, so clicking it leaves the rows as inserted.
            EXPECT_NO_THROW(h.Click(h.At(last, 30, 10)));
            EXPECT_EQ(h.Rows(), (Texts{"b|2|y", "a|1|x"}));
        }
        const auto first = h.Find<Vx::LButton>({"table", "buttonColumnHeader1"});
        // Header 1 sorts column 0 ascending, so "a" moves ahead of "b".
        EXPECT_NO_THROW(h.Click(h.At(first, 30, 10)));
        EXPECT_EQ(h.Rows(), (Texts{"a|1|x", "b|2|y"})) << headers;
    }
}

TEST(MultiColumnSkins, ColumnsOfUnequalCountsSelectSortAndHoverWithoutHarm)
{
    TableHarness h;
    h.DescribeTable(3, 3);
    const auto table = h.CreateTable();
    // Each insertion goes at row 0, so the rows end up as 3, 2, 1, 0.
    for (int i = 0; i < 4; ++i)
        table->InsertRowTexts(0, {Text(std::to_string(i).c_str()), Text("v"), Text("w")});
    // The second column loses two items behind the table's back.
    table->GetColumn(1)->RemoveItem(3);
    table->GetColumn(1)->RemoveItem(2);
    // The capture only keeps any reports off the test output; the test checks that the clicks,
    // hover and sorts leave the counts as they were.
    CaptureStderr capture;
    h.Click(h.RowAt(0, 3));
    h.ReplayFrom("1600 move " + h.RowAt(2, 3) + "\n");
    EXPECT_EQ(table->SortByColumn(0), Vx::VXR_OK);
    EXPECT_EQ(table->SortByColumn(1), Vx::VXR_OK);
    h.Click(h.RowAt(1, 1));
    capture.Finish();
    EXPECT_EQ(table->GetColumn(1)->GetItemCount(), 2u);
    EXPECT_EQ(table->GetItemCount(), 4u);
}

TEST_F(MultiColumnTest, PictureOfASortedTableWithASelectedAndAHoveredRow)
{
    Create();
    const auto header = h.Find<Vx::LButton>({"table", "buttonColumnHeader2"});
    // A click on header 2 sorts by column 1 before row 1 is selected and row 3 is hovered for the
    // picture.
    h.Click(h.At(header, 30, 10));
    h.Click(h.RowAt(0, 1));
    h.ReplayFrom("1600 move " + h.RowAt(2, 3) + "\n");
    h.ExpectPicture("multi-column-sorted");
}
} // namespace
