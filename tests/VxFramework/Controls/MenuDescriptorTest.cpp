// Menu descriptors: the create-parameter grammar (positions taken in number
// order, separators, sub-menus, status texts, what is refused), deep copies,
// the guarded item state and the parent links that let a tree go.

#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"

#include "VxFramework/Controls/MenuDescriptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace VxTest;
using Vx::LMenuDescriptor;
using Vx::LMenuItemDescriptor;
using Vx::LMenuItemState;
using Vx::RCPtr;
using Text = LMenuDescriptor::Text;

namespace
{
// The parameters as a control's table hands them over: in key-text order.
LMenuDescriptor::ParamList Params(std::vector<std::pair<std::string, std::string>> pairs)
{
    // Sorting the pairs reproduces the table's key-text order, so "10.X" comes before "2.X" and
    // "Sub.11" before "Sub.2"; CreateFromParams has to restore number order itself.
    std::sort(pairs.begin(), pairs.end());
    LMenuDescriptor::ParamList list;
    for (const auto& [key, value] : pairs)
        list.emplace_back(Text(key.c_str()), Text(value.c_str()));
    return list;
}

// One line per item: "text|notification|status", "-" for a separator, the
// sub-menu's lines indented below its item.
void Describe(const LMenuDescriptor& menu, std::vector<std::string>& out, const std::string& indent = "")
{
    // An item is itself a list (it is passed on as LMenuDescriptor below), so each non-separator
    // item adds its own entries two spaces deeper; the items with no entries of their own in these
    // tests add no lines.
    for (std::uint32_t i = 0; i < menu.GetItemCount(); ++i)
    {
        const RCPtr<LMenuItemDescriptor>& item = menu.GetItem(i);
        // A separator gives only "-" and is not descended into.
        if (item->IsSeparator())
        {
            out.push_back(indent + "-");
            continue;
        }
        // An item with no notification, such as one that opens a sub-menu, shows as "More||Further
        // edits"; an item without a status shows a trailing bar.
        out.push_back(indent + item->GetText().GetCString() + "|" + item->GetNotificationName().GetCString() + "|" +
                      item->GetStatusText().GetCString());
        Describe(*item, out, indent + "  ");
    }
}

// Describes a whole tree from its root, with no indent.
std::vector<std::string> Describe(const RCPtr<LMenuDescriptor>& menu)
{
    std::vector<std::string> out;
    Describe(*menu, out);
    return out;
}

using Lines = std::vector<std::string>;
} // namespace

// In the grammar shown, "N.NAME" is the item at position N with notification NAME, "N.-" is a
// separator, and "N.L." opens the list L, whose entries are keyed "L.N.NAME". A value
// "text|status" splits at the bar.
TEST(MenuDescriptor, ParametersGiveItemsSeparatorsSubMenusAndStatusTexts)
{
    CaptureStderr errors;
    const auto menu = LMenuDescriptor::CreateFromParams(Params({
        {"0.NID_EDIT_COPY_REQ", "Copy|Copies the selection"},
        {"1.-", ""},
        {"2.Edit.", "More|Further edits"},
        {"Edit.0.NID_EDIT_PASTE_REQ", "Paste"},
        {"Edit.1.NID_EDIT_DELETE_REQ", "Delete|"},
    }));
    // A well-formed menu causes no assertion on stderr.
    EXPECT_EQ(AssertionsIn(errors.Finish()), 0);
    ASSERT_FALSE(menu.IsNull());
    // "Paste" has no bar and "Delete|" has an empty status, so both show an empty status field.
    EXPECT_EQ(Describe(menu), (Lines{"Copy|NID_EDIT_COPY_REQ|Copies the selection", "-", "More||Further edits",
                                     "  Paste|NID_EDIT_PASTE_REQ|", "  Delete|NID_EDIT_DELETE_REQ|"}));
    // Only the root has no parent; each sub-menu and each of its items links to the list that
    // holds it.
    EXPECT_TRUE(menu->GetParent().IsNull());
    const auto& sub = menu->GetItem(2);
    EXPECT_TRUE(sub->IsSubMenu());
    EXPECT_EQ(sub->GetParent().Get(), menu.Get());
    EXPECT_EQ(sub->GetItem(0)->GetParent().Get(), sub.Get());
    // The three top items are a plain item, a separator and a sub-menu item. All of them start
    // enabled and unchecked.
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(menu->GetItem(i)->IsEnabled());
        EXPECT_FALSE(menu->GetItem(i)->IsChecked());
    }
}

// The table orders keys as text, so "10" comes right after "1": each list is
// taken in the order of its numbers.
TEST(MenuDescriptor, PositionsTenAndAboveFollowNineInBothListKinds)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    Lines expected;
    // Eleven top items, 0 to 10. As text, "10." sorts between "1." and "2.".
    for (int i = 0; i <= 10; ++i)
    {
        pairs.emplace_back(std::to_string(i) + ".NID_" + std::to_string(i), "Item " + std::to_string(i));
        expected.push_back("Item " + std::to_string(i) + "|NID_" + std::to_string(i) + "|");
    }
    // Position 11 holds the sub-menu item. It has to follow 10, not sort next to 1.
    pairs.emplace_back("11.Sub.", "Sub");
    expected.push_back("Sub||");
    // Thirteen sub entries make "Sub.10" to "Sub.12" sort between "Sub.1" and "Sub.2".
    for (int i = 0; i <= 12; ++i)
    {
        pairs.emplace_back("Sub." + std::to_string(i) + ".NID_S" + std::to_string(i), "S" + std::to_string(i));
        expected.push_back("  S" + std::to_string(i) + "|NID_S" + std::to_string(i) + "|");
    }
    CaptureStderr errors;
    const auto menu = LMenuDescriptor::CreateFromParams(Params(pairs));
    EXPECT_EQ(AssertionsIn(errors.Finish()), 0);
    EXPECT_EQ(Describe(menu), expected);
}

TEST(MenuDescriptor, GapsRepeatsAndForeignParametersAreReportedAndDropped)
{
    // Each case gives the lines the menu should describe and the exact number of assertions that
    // should be reported.
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> pairs;
        Lines items;
        int assertions;
    };
    // The cases show that a sub-menu item whose list yields nothing is left out and the later
    // items close up: "1.A" ends up at index 0. In the mutual case, only the entry leading back to
    // A is refused, so X still sits under B.
    const Case cases[] = {
        {"a gap drops the later entry", {{"0.A", "a"}, {"2.B", "b"}}, {"a|A|"}, 1},
        {"one entry at 1 gives an empty menu", {{"1.A", "a"}}, {}, 1},
        {"a repeated position keeps the first key", {{"0.A", "a"}, {"0.B", "b"}, {"1.C", "c"}}, {"a|A|", "c|C|"}, 1},
        {"a control parameter and a hot key", {{"0.A", "a"}, {"TOOLTIP", "tip"}, {"LHK.NID_X", "Ctrl+X"}}, {"a|A|"}, 3},
        {"a sub-menu of a missing list", {{"0.Nowhere.", "n"}, {"1.A", "a"}}, {"a|A|"}, 1},
        {"a list that names itself", {{"0.Loop.", "l"}, {"Loop.0.Loop.", "again"}}, {}, 1},
        {"lists that name each other",
         {{"0.A.", "a"}, {"A.0.B.", "b"}, {"B.0.A.", "back"}, {"B.1.X", "x"}},
         {"a||", "  b||", "    x|X|"},
         1},
        {"a list name without a position",
         {{"0.A", "a"}, {"L.", "l"}, {"L.0.B", "b"}, {"1.L.", "sub"}},
         {"a|A|", "sub||", "  b|B|"},
         1},
        {"a non-numeric and a huge position",
         {{"0.A", "a"}, {"L.x.B", "b"}, {"1.L.", "l"}, {"99999999999.C", "c"}},
         {"a|A|"},
         3},
    };
    for (const Case& c : cases)
    {
        // SCOPED_TRACE names the failing case in gtest's output.
        SCOPED_TRACE(c.name);
        CaptureStderr errors;
        const auto menu = LMenuDescriptor::CreateFromParams(Params(c.pairs));
        const int assertions = AssertionsIn(errors.Finish());
        // Even a menu with every entry refused is an empty menu, never null.
        ASSERT_FALSE(menu.IsNull());
        if (c.assertions >= 0)
        {
            EXPECT_EQ(Describe(menu), c.items);
            EXPECT_EQ(assertions, c.assertions);
        }
        else
        {
            EXPECT_GT(assertions, 0);
        }
    }
}

namespace
{
// Counts every item at every depth: separators, sub-menu items and their entries each count once.
std::uint32_t CountItems(const LMenuDescriptor& menu)
{
    std::uint32_t count = menu.GetItemCount();
    for (std::uint32_t i = 0; i < menu.GetItemCount(); ++i)
        count += CountItems(*menu.GetItem(i));
    return count;
}
} // namespace

// Lists that name lists multiply: three entries naming their own list once
// made 3^16 items from four lines, and lists naming the next list four times
// each make 4^16 without any cycle.  The cycle is refused, and a menu holds
// at most kMaxMenuItems items, the first left out reported.
TEST(MenuDescriptor, ListsNamingListsAreBoundedByCyclesAndTheItemCount)
{
    {
        // Each of L's three entries names L itself. Each is refused with one assertion, so the
        // root's only item has no entries and is dropped as well.
        CaptureStderr errors;
        const auto menu = LMenuDescriptor::CreateFromParams(
            Params({{"0.L.", "l"}, {"L.0.L.", "a"}, {"L.1.L.", "b"}, {"L.2.L.", "c"}}));
        EXPECT_EQ(AssertionsIn(errors.Finish()), 3);
        ASSERT_FALSE(menu.IsNull());
        EXPECT_EQ(menu->GetItemCount(), 0u);
    }

    // From the root's single item, lists L0 to L14 each hold four entries naming the next list,
    // and L15 holds four leaves. Unbounded, this gives 4^16 leaves at the sixteenth level, with no
    // list naming itself.
    std::vector<std::pair<std::string, std::string>> pairs = {{"0.L0.", "top"}};
    for (int list = 0; list < 15; ++list)
    {
        for (int entry = 0; entry < 4; ++entry)
            pairs.emplace_back("L" + std::to_string(list) + "." + std::to_string(entry) + ".L" +
                                   std::to_string(list + 1) + ".",
                               "sub");
    }
    for (int entry = 0; entry < 4; ++entry)
        pairs.emplace_back("L15." + std::to_string(entry) + ".NID_" + std::to_string(entry), "leaf");
    CaptureStderr errors;
    const auto menu = LMenuDescriptor::CreateFromParams(Params(pairs));
    // A single assertion reports the first item that did not fit, not every item past the bound.
    EXPECT_EQ(AssertionsIn(errors.Finish()), 1);
    ASSERT_FALSE(menu.IsNull());
    EXPECT_EQ(CountItems(*menu), LMenuDescriptor::kMaxMenuItems);
    // Filled depth first: the first branch reaches the leaves.
    const LMenuDescriptor* list = menu.Get();
    // Seventeen steps down the first branch: the root's item "top", then one entry each from L0
    // through L15. This ends on L15's first leaf.
    for (int depth = 0; depth < 17; ++depth)
    {
        ASSERT_GT(list->GetItemCount(), 0u) << depth;
        list = list->GetItem(0).Get();
    }
    // The cast holds because the pointer came from GetItem.
    EXPECT_EQ(static_cast<const LMenuItemDescriptor*>(list)->GetNotificationName(), Text("NID_0"));
}

TEST(MenuDescriptor, ACloneIsADeepIndependentTreeWithItsOwnLinks)
{
    const auto menu = LMenuDescriptor::CreateFromParams(
        Params({{"0.NID_A", "A|status"}, {"1.-", ""}, {"2.S.", "S"}, {"S.0.NID_B", "B"}}));
    // A hot key set after parsing should survive the copy too.
    menu->GetItem(0)->SetHotKeyText("Ctrl+A");
    const auto copy = menu->Clone();
    EXPECT_EQ(Describe(copy), Describe(menu));
    EXPECT_TRUE(copy->GetParent().IsNull());
    EXPECT_EQ(copy->GetItem(0)->GetHotKeyText(), Text("Ctrl+A"));
    EXPECT_TRUE(copy->GetItem(1)->IsSeparator());
    // The copy's links point into the copy, not back into the original tree.
    EXPECT_EQ(copy->GetItem(2)->GetParent().Get(), copy.Get());
    EXPECT_EQ(copy->GetItem(2)->GetItem(0)->GetParent().Get(), copy->GetItem(2).Get());
    EXPECT_NE(copy->GetItem(2).Get(), menu->GetItem(2).Get());

    // Changes at two levels of the copy, plus a removal, must leave the original untouched.
    copy->GetItem(0)->SetText("changed");
    copy->GetItem(2)->GetItem(0)->SetEnabled(false);
    copy->RemoveItem(1);
    EXPECT_EQ(menu->GetItemCount(), 3u);
    EXPECT_EQ(menu->GetItem(0)->GetText(), Text("A"));
    EXPECT_TRUE(menu->GetItem(2)->GetItem(0)->IsEnabled());
}

TEST(MenuDescriptor, ItemStateIsGuardedAndReportsWhenNothingChanged)
{
    const auto menu =
        LMenuDescriptor::CreateFromParams(Params({{"0.NID_A", "A"}, {"1.-", ""}, {"2.S.", "S"}, {"S.0.NID_B", "B"}}));
    LMenuItemState state;
    // GetItemState fills state with the item's present values, so setting them back unchanged is
    // reported as VXR_NOTHING_DONE.
    ASSERT_EQ(menu->GetItemState(0, state), Vx::VXR_OK);
    EXPECT_EQ(menu->SetItemState(0, state), Vx::VXR_NOTHING_DONE);
    state.checked = 1;
    state.text = "A2";
    EXPECT_EQ(menu->SetItemState(0, state), Vx::VXR_OK);
    EXPECT_TRUE(menu->GetItem(0)->IsChecked());
    EXPECT_EQ(menu->GetItem(0)->GetText(), Text("A2"));

    // Separators and sub-menu items are never checked, separators never
    // disabled; the text still changes.
    for (std::uint32_t index : {1u, 2u})
    {
        SCOPED_TRACE(index);
        LMenuItemState other;
        menu->GetItemState(index, other);
        other.checked = 1;
        other.enabled = 0;
        other.text = "x";
        CaptureStderr errors;
        // The call still returns VXR_OK because the text changed; the refused parts are reported
        // as assertions.
        EXPECT_EQ(menu->SetItemState(index, other), Vx::VXR_OK);
        EXPECT_GT(AssertionsIn(errors.Finish()), 0);
        EXPECT_FALSE(menu->GetItem(index)->IsChecked());
        EXPECT_EQ(menu->GetItem(index)->GetText(), Text("x"));
    }
    EXPECT_TRUE(menu->GetItem(1)->IsEnabled());

    // Index 3 is one past the three items.
    LMenuItemState past;
    past.enabled = 1;
    EXPECT_EQ(menu->GetItemState(3, past), Vx::VXR_E_INVALIDARG);
    // On a bad index, GetItemState clears the state it was given: enabled goes from 1 to 0.
    EXPECT_EQ(past.enabled, 0);
    EXPECT_EQ(menu->SetItemState(3, past), Vx::VXR_E_INVALIDARG);
    CaptureStderr errors;
    EXPECT_EQ(menu->RemoveItem(3), Vx::VXR_E_INVALIDARG);
    EXPECT_TRUE(menu->GetItem(3).IsNull());
    // Only RemoveItem(3) and GetItem(3) fall inside this capture, one assertion each.
    EXPECT_EQ(AssertionsIn(errors.Finish()), 2);
}

TEST(MenuDescriptor, EnablingByIdWalksTheTreeAndSearchesFindTheLastMatch)
{
    const auto menu = LMenuDescriptor::CreateFromParams(
        Params({{"0.NID_A", "A"}, {"1.NID_B", "A"}, {"2.S.", "S"}, {"S.0.NID_A", "A again"}}));
    // Every item with that notification is disabled, at any depth; "NID_B" stays enabled even
    // though its text is also "A".
    EXPECT_EQ(menu->SetItemEnabled("NID_A", false), Vx::VXR_OK);
    EXPECT_FALSE(menu->GetItem(0)->IsEnabled());
    EXPECT_TRUE(menu->GetItem(1)->IsEnabled());
    EXPECT_FALSE(menu->GetItem(2)->GetItem(0)->IsEnabled());
    EXPECT_EQ(menu->SetItemEnabled("NID_NONE", false), Vx::VXR_NOTHING_DONE);
    // Items 0 and 1 both read "A", and the later index is returned.
    EXPECT_EQ(menu->FindItemByText("A"), 1);
    // Only this list is searched, so the sub-menu's "NID_A" and "A again" are not found.
    EXPECT_EQ(menu->FindItemByNotification("NID_A"), 0);
    EXPECT_EQ(menu->FindItemByText("A again"), -1);
}

// Items link up to their lists without keeping them: the last outside
// reference to the root lets the whole tree go.
TEST(MenuDescriptor, ReleasingTheRootUnlinksEveryLevel)
{
    RCPtr<LMenuItemDescriptor> leaf;
    RCPtr<LMenuItemDescriptor> sub;
    {
        const auto menu = LMenuDescriptor::CreateFromParams(Params({{"0.S.", "S"}, {"S.0.NID_B", "B"}}));
        sub = menu->GetItem(0);
        leaf = sub->GetItem(0);
        // sub and leaf hold items from the tree, yet the count stays 1: the items' links up do not
        // keep the root.
        EXPECT_EQ(menu->GetContainedRefCount(), 1u);
    }
    // When the root goes, its item loses its parent link even though the item itself is still
    // held.
    EXPECT_TRUE(sub->GetParent().IsNull());
    EXPECT_EQ(leaf->GetParent().Get(), sub.Get());
    // Releasing the last reference to the sub-menu item in turn unlinks the leaf below it.
    sub = nullptr;
    EXPECT_TRUE(leaf->GetParent().IsNull());
}
