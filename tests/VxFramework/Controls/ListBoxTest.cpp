// The list box: selection and its notifications, keys, sorting, item counts,
// create parameters, drop-down mode, the views' item data, and the faults
// of bad indices.

#include "tests/VxFramework/Controls/ListsSupport.h"

#include "VxFramework/System/KeyUtils.h"
#include "VxFramework/System/VirtualKeys.h"

#include <gtest/gtest.h>

using namespace VxTest;
using Vx::LListBox;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;
using Texts = std::vector<std::string>;
namespace Vk = Vx::Vk;

namespace
{
class ListBoxTest : public ::testing::Test
{
protected:
    void Make(int lines = 0)
    {
        h.DescribeList();
        ASSERT_FALSE(h.Create().IsNull());
        h.AddLines(lines);
        events = Vx::MakeRCPtr<Recorder>(&DescribeWithParam);
        events->Listen(RCPtr<Vx::LNotificationDistributor>(h.box), {"NID_SELECTION_CHANGE", "NID_ITEM_ACTIVATED",
                                                                    "NID_ITEM_DOUBLE_CLICKED", "NID_ITEM_RIGHT_CLICK"});
    }

    // Only tests that called Make have a recorder to unregister; the rest leave events null.
    void TearDown() override
    {
        if (!events.IsNull())
            events->UnregisterAll();
    }

    // Copies the box's selected indices in the order it keeps them; the tests compare them with
    // ascending vectors.
    std::vector<unsigned> Selected()
    {
        const auto& indices = h.box->GetSelectedIndices();
        std::vector<unsigned> out;
        for (std::uint32_t i = 0; i < indices.GetCount(); ++i)
            out.push_back(*indices.GetAtConst(i));
        return out;
    }

    ListHarness h;
    RCPtr<Recorder> events;
};

// With items 0 to 5, SelectRange returns the first index it selected, here 2.
TEST_F(ListBoxTest, SelectRangeSendsOneChangeOnlyWhenTheSelectionChanged)
{
    Make(6);
    auto& box = *h.box;
    EXPECT_EQ(box.SelectRange(2, -1, true), 2);
    EXPECT_EQ(events->Count("NID_SELECTION_CHANGE"), 1u);
    // The only selected item again: nothing changes, nothing is sent.
    EXPECT_EQ(box.SelectRange(2, -1, true), 2);
    EXPECT_EQ(events->Count("NID_SELECTION_CHANGE"), 1u);

    // Multi-select is needed for the non-exclusive range 3 to 4 to join item 2 instead of
    // replacing it.
    box.SetMultiSelect(true);
    box.SelectRange(3, 4, false);
    EXPECT_EQ(Selected(), (std::vector<unsigned>{2, 3, 4}));
    EXPECT_EQ(events->Count("NID_SELECTION_CHANGE"), 2u);
    // One of several, exclusively: the others go, with one notification.
    box.SelectRange(3, -1, true);
    EXPECT_EQ(Selected(), (std::vector<unsigned>{3}));
    EXPECT_EQ(events->Count("NID_SELECTION_CHANGE"), 3u);
    EXPECT_EQ(box.GetSelectedCount(), 1);

    // Deselecting the caret of a run moves caret and anchor to the next.
    box.SelectRange(1, 3, true);
    EXPECT_EQ(box.GetAnchor(), 1);
    EXPECT_EQ(box.GetCaret(), 3);
    box.SelectRange(4, 4, false); // 1 to 4 selected, anchor = caret = 4
    // Item 4 is the caret; once it goes, caret and anchor both land on item 3, which is still
    // selected.
    EXPECT_EQ(box.DeselectItem(4), Vx::VXR_OK);
    EXPECT_EQ(box.GetCaret(), 3);
    EXPECT_EQ(box.GetAnchor(), 3);
    // Item 5 was never selected, so there is nothing to deselect.
    EXPECT_EQ(box.DeselectItem(5), Vx::VXR_NOTHING_DONE);

    // Removing an item before caret and anchor shifts both; one between
    // them clears both.
    box.SelectRange(2, 4, true);
    box.RemoveItem(0);
    EXPECT_EQ(box.GetAnchor(), 1);
    EXPECT_EQ(box.GetCaret(), 3);
    box.RemoveItem(2);
    EXPECT_EQ(box.GetAnchor(), -1);
    EXPECT_EQ(box.GetCaret(), -1);
}

TEST_F(ListBoxTest, KeysMatchOnlyWithTheirExactModifiers)
{
    Make(4);
    auto& box = *h.box;
    // Wraps ProcessKey so each step passes one virtual key with an optional modifier mask and
    // yields its result.
    const auto key = [&](int vk, std::uint32_t mods = 0) {
        return box.ProcessKey(Vx::LKeyParam::Create(Vx::KeyCode(vk, mods), 1));
    };
    // No current item: Up does nothing, Down takes the first.
    EXPECT_EQ(key(Vk::kUp), Vx::VXR_OK);
    EXPECT_TRUE(Selected().empty());
    key(Vk::kDown);
    EXPECT_EQ(Selected(), (std::vector<unsigned>{0}));
    // Single select: Shift+Down moves like Down.
    key(Vk::kDown, Vx::kModifierShift);
    EXPECT_EQ(Selected(), (std::vector<unsigned>{1}));
    // Ctrl+Down is no key of the list.
    EXPECT_EQ(key(Vk::kDown, Vx::kModifierCtrl), Vx::VXR_NOTHING_DONE);
    EXPECT_EQ(Selected(), (std::vector<unsigned>{1}));
    // Multi-select: Shift+Down extends from the anchor.
    box.SetMultiSelect(true);
    // The anchor is item 1, left by the previous Shift+Down. Two more extend the run to 3, and a
    // plain Up then keeps item 2 alone.
    key(Vk::kDown, Vx::kModifierShift);
    key(Vk::kDown, Vx::kModifierShift);
    EXPECT_EQ(Selected(), (std::vector<unsigned>{1, 2, 3}));
    key(Vk::kUp);
    EXPECT_EQ(Selected(), (std::vector<unsigned>{2}));
    // Down at the last item stays.
    box.SelectRange(3, -1, true);
    key(Vk::kDown);
    EXPECT_EQ(Selected(), (std::vector<unsigned>{3}));

    // Return activates the current item 3 once; Shift+Return is refused and sends no second
    // activation.
    EXPECT_EQ(key(Vk::kReturn), Vx::VXR_OK);
    EXPECT_EQ(events->Count("NID_ITEM_ACTIVATED"), 1u);
    EXPECT_EQ(key(Vk::kReturn, Vx::kModifierShift), Vx::VXR_NOTHING_DONE);
    EXPECT_EQ(events->Count("NID_ITEM_ACTIVATED"), 1u);
    EXPECT_EQ(key('A'), Vx::VXR_NOTHING_DONE);
}

TEST_F(ListBoxTest, SortItemsIgnoresCaseSortsItsRangeOnlyAndKeepsTheCaretOnItsItem)
{
    Make();
    auto& box = *h.box;
    // The items are zulu(0), b(1), A(2), a(3), c(4), Y(5).
    for (const char* text : {"zulu", "b", "A", "a", "c", "Y"})
        box.AddString(text);
    box.SelectRange(1, -1, true); // "b"
    // Start 1, count 3: only "b", "A" and "a" are sorted. Ignoring case, "A" and "a" take places 1
    // and 2 in either order, which is why only their combined length is checked, and "b" moves to
    // 3. "c" and "Y" stay unsorted.
    EXPECT_EQ(box.SortItems(1, 3), Vx::VXR_OK);
    std::vector<std::string> texts;
    for (std::uint32_t i = 0; i < box.GetItemCount(); ++i)
        texts.push_back(box.GetItemText(i).GetCString());
    EXPECT_EQ(texts[0], "zulu");
    EXPECT_EQ(texts[3], "b");
    EXPECT_EQ(texts[4], "c");
    EXPECT_EQ(texts[5], "Y");
    EXPECT_EQ(texts[1].size() + texts[2].size(), 2u);
    // The caret and the selection follow "b" from index 1 to 3.
    EXPECT_EQ(box.GetCaret(), 3);
    EXPECT_EQ(Selected(), (std::vector<unsigned>{3}));
    // A count of 0 does nothing. Start 4 with count 3 would end at 7, past the 6 items. A start of
    // 0xFFFFFFFF is refused even though adding the count to it passes the 32-bit limit.
    EXPECT_EQ(box.SortItems(4, 0), Vx::VXR_NOTHING_DONE);
    EXPECT_EQ(box.SortItems(4, 3), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(box.SortItems(0xFFFFFFFFu, 2), Vx::VXR_E_INVALIDARG);
}

TEST_F(ListBoxTest, SetItemCountZeroSendsOneChangePerSelectedItem)
{
    Make(5);
    auto& box = *h.box;
    box.SetMultiSelect(true);
    box.SelectRange(1, 3, true);
    // Clearing the recorder leaves only the notifications that SetItemCount sends.
    events->Clear();
    // Shrinking to zero returns the new count and sends one change for each of the three selected
    // items.
    EXPECT_EQ(box.SetItemCount(0), 0);
    EXPECT_EQ(events->Count("NID_SELECTION_CHANGE"), 3u);
    EXPECT_EQ(box.GetSelectedCount(), 0);
    // Growing back creates new items whose text is empty.
    EXPECT_EQ(box.SetItemCount(3), 3);
    EXPECT_EQ(box.GetItemText(2), "");
}

TEST_F(ListBoxTest, SetItemCountsTheSelectionItWrites)
{
    Make(3);
    auto& box = *h.box;
    // Stderr is captured so that any assertion printed by the SetItem calls can be counted.
    CaptureStderr capture;
    box.SetItem(1, nullptr, 1.0, true, false);
    box.SetItem(2, nullptr, 0.7, false, false);
    // The selected count follows the values written: 1.0 and 0.7 give 2, and rewriting item 2 with
    // 0.0 drops it to 1.
    EXPECT_EQ(box.GetSelectedCount(), 2);
    box.SetItem(2, nullptr, 0.0, false, true);
    EXPECT_EQ(box.GetSelectedCount(), 1);
    box.DeselectAll();
    EXPECT_EQ(box.GetSelectedCount(), 0);
    EXPECT_EQ(AssertionsIn(capture.Finish()), 0);
    EXPECT_TRUE(box.IsItemEmphasized(1));
    EXPECT_TRUE(box.IsItemSeparator(2));
}

TEST_F(ListBoxTest, DropDownModeSendsNoSelectionAndHidesBeforeActivation)
{
    Make(3);
    auto& box = *h.box;
    box.SetDropDownMode(true);
    box.SelectRange(1, -1, true);
    box.DeselectAll();
    // In drop-down mode neither selecting nor deselecting sends a selection change.
    EXPECT_EQ(events->Count("NID_SELECTION_CHANGE"), 0u);
    bool visibleAtActivation = true;
    // The callback runs at every recorded notification, so it reads the box's visibility at the
    // moment the activation is delivered.
    events->mAtEach = [&](const Vx::ConstRCPtr<Vx::LNotification>& notification) {
        if (std::string(notification->GetId()) == "NID_ITEM_ACTIVATED")
            visibleAtActivation = box.IsVisible(false);
    };
    box.ActivateItem(2);
    EXPECT_EQ(events->Count("NID_ITEM_ACTIVATED"), 1u);
    // The box is already hidden when NID_ITEM_ACTIVATED goes out.
    EXPECT_FALSE(visibleAtActivation);
}

TEST(ListBoxParams, ItemCreateParametersMakeTheItemsAndRefuseBadNumbers)
{
    // For each case: the instance parameters, the texts expected afterwards, and the number of
    // assertions expected from Listbox.cpp.
    struct Case
    {
        std::vector<std::pair<const char*, const char*>> params;
        Texts items;
        int assertions;
    };
    const Case cases[] = {
        {{{"ITEM.2", "two"}}, {"", "", "two"}, 0},
        {{{"ITEM.0", "a"}, {"ITEM.1", "b"}, {"OTHER", "x"}}, {"a", "b"}, 0},
        // The same item twice: the later key wins.
        {{{"ITEM.02", "first"}, {"ITEM.2", "second"}}, {"", "", "second"}, 1},
        // Before the first item, or sizing the list by a typo: refused.
        {{{"ITEM.-1", "x"}, {"ITEM.0", "a"}}, {"a"}, 1},
        {{{"ITEM.4294967297", "x"}, {"ITEM.99999999", "y"}, {"ITEM.1", "b"}}, {"", "b"}, 2},
        // Anything but digits after the prefix: refused, not read as 0 or 1.
        {{{"ITEM.", "x"}, {"ITEM.1x", "y"}, {"ITEM.+1", "z"}, {"ITEM.0", "a"}}, {"a"}, 3},
    };
    for (const Case& c : cases)
    {
        ListHarness h2;
        h2.DescribeList();
        // The parameters go on the "list" instance before the page is created, so they are applied
        // while the box is built.
        for (const auto& [key, value] : c.params)
            h2.InstanceParam("list", key, value);
        CaptureStderr capture;
        ASSERT_FALSE(h2.Create().IsNull());
        // The first key is streamed into the message so that a failing case can be identified.
        EXPECT_EQ(AssertionsIn(capture.Finish(), "Listbox.cpp"), c.assertions) << c.params.front().first;
        Texts items;
        for (std::uint32_t i = 0; i < h2.box->GetItemCount(); ++i)
            items.push_back(h2.box->GetItemText(i).GetCString());
        EXPECT_EQ(items, c.items) << c.params.front().first;
    }
    ListHarness h;
    h.DescribeList();
    h.Create();
    // A fresh harness is used to check that a null parameter set is refused.
    EXPECT_EQ(h.box->ApplyItemCreateParams(nullptr), Vx::VXR_E_INVALIDARG);
}

TEST_F(ListBoxTest, IndicesPastTheEndGetTheirFallbacks)
{
    Make(2);
    auto& box = *h.box;
    CaptureStderr capture;
    // With two items, index 2 is already past the end.
    EXPECT_EQ(box.SelectRange(2, -1, true), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(box.SelectRange(-1, -1, true), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(box.RemoveItem(5), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(box.SetItemHidden(2, true), Vx::VXR_E_INVALIDARG);
    // Reads past the end fall back to null data, value 0.0, hidden true and emphasized false.
    EXPECT_TRUE(box.GetItemDataRef(7).IsNull());
    EXPECT_TRUE(box.GetItemData(7).IsNull());
    EXPECT_EQ(box.GetItemValue(9), 0.0);
    EXPECT_TRUE(box.IsItemHidden(9));
    EXPECT_FALSE(box.IsItemEmphasized(9));
    EXPECT_EQ(box.InsertItem(3, nullptr), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(box.EnsureItemVisible(2), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(box.SetRowDragThreshold(-1), Vx::VXR_E_INVALIDARG);
    // A range whose far end lies past the list stops at its last item.
    box.SetMultiSelect(true);
    // The range still returns its start index 0 and selects only items 0 and 1.
    EXPECT_EQ(box.SelectRange(0, 5, true), 0);
    EXPECT_EQ(Selected(), (std::vector<unsigned>{0, 1}));
    // Only a lower bound is checked on the assertions that the refused calls print.
    EXPECT_GE(AssertionsIn(capture.Finish()), 7);
    // Neither the refused RemoveItem nor the refused InsertItem changed the count.
    EXPECT_EQ(box.GetItemCount(), 2u);
}

TEST_F(ListBoxTest, ViewsReadAndRewriteTheItemData)
{
    Make(3);
    auto& box = *h.box;
    // Lines added by AddLines carry data whose ToString gives the line's text.
    const RCPtr<Vx::LRefCountedObject> data = box.GetItemData(1);
    ASSERT_FALSE(data.IsNull());
    EXPECT_STREQ(data->ToString().GetCString(), "line 1");
    EXPECT_EQ(box.FindItemByData(data), 1);
    box.SetItemData(1, box.GetItemData(2));
    EXPECT_STREQ(box.GetRow(1)->GetText().GetCString(), "line 2");
    EXPECT_EQ(box.FindItemByText("LINE 0", false), 0);
    EXPECT_EQ(box.FindItemByText("LINE 0", true), -1);
    // Forward from after the given item, then from the start.
    EXPECT_EQ(box.SelectItemByText("line 2", 1, true), 2);
    EXPECT_EQ(box.SelectItemByText("line 2", 2, true), 1);
    EXPECT_EQ(box.GetCaret(), 1);
}
} // namespace
