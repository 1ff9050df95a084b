// The tree view on the fixture skin ("treePage": rows of 20 whose 16 pixel
// check box is the expander): attaching items, depths and paths, collapsing
// and expanding by the expander, moves that keep every parent link, erasing
// subtrees, and what it refuses.

#include "tests/VxFramework/Controls/MenusSupport.h"

#include "VxFramework/Controls/TreeView.h"

#include <gtest/gtest.h>

using namespace VxTest;
using Vx::LTreeView;
using Vx::RCPtr;
using Texts = std::vector<std::string>;

namespace
{
class TreeViewTest : public ::testing::Test
{
protected:
    // The tree with one root item per text.
    void Create(std::initializer_list<const char*> texts)
    {
        ASSERT_FALSE(h.CreateTop("treePage").IsNull());
        tree = h.Find<LTreeView>({"tree"});
        ASSERT_FALSE(tree.IsNull());
        for (const char* text : texts)
            tree->AddString(text);
        // The item notifications with their parameter's text.
        events = Vx::MakeRCPtr<Recorder>(&DescribeWithParam);
        events->mAnswer = 0;
        events->Listen(RCPtr<Vx::LNotificationDistributor>(tree), {"NID_ITEM_CHECK_CHANGE"});
    }

    void TearDown() override
    {
        if (!events.IsNull())
            events->UnregisterAll();
    }

    // "text:parent" per item, "text:parent:hidden" for a hidden one.
    std::vector<std::string> Items() const
    {
        std::vector<std::string> items;
        for (std::uint32_t i = 0; i < tree->GetItemCount(); ++i)
        {
            std::string item = std::string(tree->GetItemText(i).GetCString()) + ":" +
                               std::to_string(tree->GetParentIndex(static_cast<std::int32_t>(i)));
            if (tree->IsItemHidden(i))
                item += ":hidden";
            items.push_back(item);
        }
        return items;
    }

    // The texts the rows show, first row first.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (std::uint32_t p = 0; p < tree->GetRowCount(); ++p)
        {
            const auto row = tree->GetRow(p);
            if (row->IsEnabled(false))
                rows.push_back(row->GetText().GetCString());
        }
        return rows;
    }

    // A click on the expander of the row at the position.
    void ClickExpander(int position, int level = 0) { h.Click(31 + 16 * level, 31 + 20 * position); }

    MenuHarness h;
    RCPtr<LTreeView> tree;
    RCPtr<Recorder> events;
};

TEST_F(TreeViewTest, AttachedItemsStayInPlaceWithTheirDepthsAndExpandTheParent)
{
    Create({"A", "B", "C"});
    EXPECT_EQ(tree->SetItemParent(1, 0), 1);
    EXPECT_EQ(tree->SetItemParent(2, 0), 2);
    EXPECT_EQ(Items(), (Texts{"A:-1", "B:0", "C:0"}));
    EXPECT_EQ(tree->GetItemLevel(0), 0);
    EXPECT_EQ(tree->GetItemLevel(1), 1);
    EXPECT_EQ(tree->GetItemLevel(2), 1);
    EXPECT_TRUE(tree->IsItemChecked(0));
    EXPECT_EQ(tree->GetDescendantCount(0), 2);
    EXPECT_TRUE(tree->IsAncestor(0, 2));
    EXPECT_FALSE(tree->IsAncestor(1, 2));
    // The expander of a leaf is off; children are indented by one expander.
    const auto rowA = tree->GetCheckedRow(0);
    const auto rowB = tree->GetCheckedRow(1);
    EXPECT_TRUE(rowA->GetCheckBox()->IsEnabled(false));
    EXPECT_FALSE(rowB->GetCheckBox()->IsEnabled(false));
    EXPECT_EQ(rowB->GetBounds().x - rowA->GetBounds().x, 16);

    tree->SetItemParent(2, 1);
    EXPECT_EQ(tree->GetItemPath(2, " > "), LTreeView::Text("A > B > C"));
    EXPECT_EQ(tree->GetItemPath(7, " > "), LTreeView::Text());
}

TEST_F(TreeViewTest, TheExpanderCollapsesAndExpandsTheSubtree)
{
    Create({"A", "B", "D", "C"});
    tree->SetItemParent(1, 0);
    tree->SetItemParent(2, 1);
    tree->SetItemParent(3, 0);
    // B is collapsed: D stays hidden when A opens again.
    ClickExpander(1, 1);
    ASSERT_FALSE(tree->IsItemChecked(1));
    events->Clear();

    ClickExpander(0);
    EXPECT_FALSE(tree->IsItemChecked(0));
    EXPECT_EQ(Items(), (Texts{"A:-1", "B:0:hidden", "D:1:hidden", "C:0:hidden"}));
    EXPECT_EQ(Rows(), (Texts{"A"}));
    EXPECT_EQ(events->mEvents, (Texts{"NID_ITEM_CHECK_CHANGE LIndexedDataParam: Index = 0, Data =  Value = 0.000000"}));
    EXPECT_EQ(tree->GetCaret(), 0);

    ClickExpander(0);
    EXPECT_EQ(Items(), (Texts{"A:-1", "B:0", "D:1:hidden", "C:0"}));
    EXPECT_EQ(Rows(), (Texts{"A", "B", "C"}));
}

// Rows of their own width (the widest item's, indent included) keep their
// indent through collapsing and expanding, and every row ends where the
// extent does, so that the deepest item's text is within the scroll's reach.
TEST_F(TreeViewTest, RowsOfTheirOwnWidthKeepTheirIndentThroughCollapseAndExpand)
{
    RCPtr<Vx::LControlDescriptor> row = h.skin;
    for (const char* name : {"treePage", "tree", "templateItem"})
    {
        RCPtr<Vx::LControlDescriptor> found;
        for (std::uint32_t i = 0; i < row->GetChildren().GetCount(); ++i)
        {
            if (row->GetChildren()[i]->GetName() == name)
                found = row->GetChildren()[i];
        }
        ASSERT_FALSE(found.IsNull()) << name;
        row = found;
    }
    auto& layout = *row->GetLayout();
    layout.XSizeReference = Vx::SizeReference::Self;
    layout.XSizeControlName = "";
    layout.XSizeAbs = 20.0;
    // The deepest text is wider than the tree: the rows start at its left
    // edge, where the expanders are clicked.
    const std::string wide(60, 'W');
    Create({"A", "B", wide.c_str()});
    tree->SetItemParent(1, 0);
    tree->SetItemParent(2, 1);
    ASSERT_GT(tree->GetMaxItemWidth(), tree->MeasureItemText(0) + 32);
    // Each shown row's indent from the first and its right edge.
    const auto placed = [this] {
        std::vector<std::pair<double, double>> shown;
        const double left = tree->GetRow(0)->GetBounds().x;
        for (std::uint32_t p = 0; p < tree->GetRowCount(); ++p)
        {
            const auto bounds = tree->GetRow(p)->GetBounds();
            if (tree->GetRow(p)->IsEnabled(false))
                shown.emplace_back(bounds.x - left, bounds.x + bounds.width);
        }
        return shown;
    };
    const double extent = tree->GetClientExtent().x;
    ASSERT_EQ(extent, tree->GetMaxItemWidth());
    EXPECT_EQ(tree->GetRow(0)->GetBounds().x, 0.0);
    using Placed = std::vector<std::pair<double, double>>;
    EXPECT_EQ(placed(), (Placed{{0, extent}, {16, extent}, {32, extent}}));
    ClickExpander(1, 1);
    ASSERT_FALSE(tree->IsItemChecked(1));
    EXPECT_EQ(placed(), (Placed{{0, extent}, {16, extent}}));
    ClickExpander(1, 1);
    ASSERT_TRUE(tree->IsItemChecked(1));
    EXPECT_EQ(placed(), (Placed{{0, extent}, {16, extent}, {32, extent}}));
    EXPECT_EQ(Rows(), (Texts{"A", "B", wide}));
}

// Attaching an item moves it, with its own subtree, to the end of the
// parent's subtree; every parent link follows the moves, so the subtrees it
// passes keep their parents.
TEST_F(TreeViewTest, MovingPastAnotherSubtreeKeepsEveryParentLink)
{
    Create({"A", "B", "C", "R", "S", "M", "N"});
    tree->SetItemParent(1, 0);
    tree->SetItemParent(2, 1);
    tree->SetItemParent(4, 3);
    tree->SetItemParent(6, 5);
    ASSERT_EQ(Items(), (Texts{"A:-1", "B:0", "C:1", "R:-1", "S:3", "M:-1", "N:5"}));

    EXPECT_EQ(tree->SetItemParent(5, 0), 3);
    EXPECT_EQ(Items(), (Texts{"A:-1", "B:0", "C:1", "M:0", "N:3", "R:-1", "S:5"}));
    EXPECT_EQ(tree->GetItemPath(6, "/"), LTreeView::Text("R/S"));
    EXPECT_EQ(tree->GetItemPath(4, "/"), LTreeView::Text("A/M/N"));
    EXPECT_EQ(Rows(), (Texts{"A", "B", "C", "M", "N", "R", "S"}));
}

TEST_F(TreeViewTest, ErasingAnItemErasesItsSubtreeAndLaterLinksFollow)
{
    Create({"A", "B", "C", "R", "S"});
    tree->SetItemParent(1, 0);
    tree->SetItemParent(2, 0);
    tree->SetItemParent(4, 3);
    tree->SelectRange(2, -1, true);
    EXPECT_EQ(tree->RemoveItem(0), 2);
    EXPECT_EQ(Items(), (Texts{"R:-1", "S:0"}));
    EXPECT_EQ(tree->GetSelectedCount(), 0);
    EXPECT_EQ(tree->GetCheckedCount(), 1);
    EXPECT_EQ(Rows(), (Texts{"R", "S"}));

    CaptureStderr errors;
    EXPECT_EQ(tree->EraseItemRecord(2), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(AssertionsIn(errors.Finish()), 1);
    EXPECT_EQ(tree->GetItemCount(), 2u);
}

TEST_F(TreeViewTest, RefusedAttachmentsAndSortingChangeNothing)
{
    Create({"A", "B", "C"});
    tree->SetItemParent(2, 1);
    const Texts before = Items();
    EXPECT_EQ(tree->SetItemParent(0, 1), 0);
    EXPECT_EQ(tree->SetItemParent(5, 0), 5);
    EXPECT_EQ(tree->SetItemParent(1, 1), 1);
    CaptureStderr errors;
    EXPECT_EQ(tree->SetItemParent(1, 2), 1);
    EXPECT_EQ(tree->SetItemParent(2, -1), 2);
    EXPECT_EQ(AssertionsIn(errors.Finish()), 2);
    EXPECT_EQ(tree->SortAllItems(), Vx::VXR_E_NOTIMPL);
    EXPECT_EQ(Items(), before);
    EXPECT_EQ(tree->GetParentIndex(9), -1);
    EXPECT_EQ(tree->GetItemLevel(9), 0);
}
} // namespace
