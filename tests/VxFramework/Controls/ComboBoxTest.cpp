// The combo box: its initial selection, press-to-toggle, where the list
// opens, selection and text, keys, the text box, its failures and pictures.

#include "tests/VxFramework/Controls/CombosSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VxTest;
using Vx::LComboBox;
using Vx::LListBox;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;
using Text = Vx::LControl::Text;

namespace
{
// Each test describes the combo first, directly or through CreateWithItems, and then calls Create.
// Create makes the page, fetches the combo and its list, and records five kinds of notification
// from the combo.
class ComboBoxTest : public ::testing::Test
{
protected:
    void Create()
    {
        h.CreatePage();
        combo = h.Get<LComboBox>({"combo"});
        ASSERT_FALSE(combo.IsNull());
        list = combo->GetListBox();
        ASSERT_FALSE(list.IsNull());
        recorder = Vx::MakeRCPtr<Recorder>(&DescribeWithParam);
        recorder->Listen(RCPtr<Vx::LNotificationDistributor>(combo),
                         {"NID_SELECTION_CHANGE", "NID_DROPDOWN_OPENING", "NID_TEXTBOX_VALIDATED",
                          "NID_TEXTBOX_VALIDATING", "NID_TEXTBOX_TEXT_CHANGE"});
    }

    // The default rectangle puts a 150 by 24 box at (40, 40).
    void CreateWithItems(std::initializer_list<const char*> items, const Rect& rect = Rect{40, 40, 150, 24})
    {
        h.DescribeCombo(rect);
        h.Items(items);
        Create();
    }

    std::string Text_() const { return combo->GetText().GetCString(); }

    // Copies the list's selected indices in the order GetSelectedIndices gives them, so whole
    // selections can be compared at once.
    std::vector<unsigned> ListSelection() const
    {
        std::vector<unsigned> out;
        const auto& indices = list->GetSelectedIndices();
        for (std::uint32_t i = 0; i < indices.GetCount(); ++i)
            out.push_back(indices[i]);
        return out;
    }

    ComboHarness h;
    RCPtr<LComboBox> combo;
    RCPtr<LListBox> list;
    RCPtr<Recorder> recorder;
};

// With no parameter, item 0 is selected. "2" selects gamma. "3" is one past the end and, like
// "-1", selects nothing and leaves the text empty. Every box is created closed.
TEST(ComboBoxCreation, TheInitialIndexSelectsAnItemQuietlyAndOnePastTheEndNothing)
{
    struct Case
    {
        const char* param;
        int selected;
        const char* text;
    };
    for (const Case& c : {Case{nullptr, 0, "alpha"}, Case{"2", 2, "gamma"}, Case{"3", -1, ""}, Case{"-1", -1, ""}})
    {
        ComboHarness local;
        local.DescribeCombo(Rect{40, 40, 150, 24});
        local.Items({"alpha", "beta", "gamma"});
        // A null param means the parameter is not set at all, so that case tests the default.
        if (c.param != nullptr)
            local.InstanceParam("combo", LComboBox::kInitialSelectedIndexParam, c.param);
        // This does what CreatePage does: it stores CreateTop("page") in top, which Get reads.
        local.top = local.CreateTop("page");
        const auto made = local.Get<LComboBox>({"combo"});
        ASSERT_FALSE(made.IsNull());
        EXPECT_EQ(made->GetSelectedIndex(), c.selected) << (c.param ? c.param : "none");
        EXPECT_EQ(std::string(made->GetText().GetCString()), c.text);
        EXPECT_EQ(made->GetItemCount(), 3u);
        EXPECT_FALSE(made->IsDroppedDown()) << "created closed";
        // When an item is selected, the list agrees and has that item selected too.
        if (c.selected >= 0)
        {
            EXPECT_TRUE(made->GetListBox()->IsItemSelected(static_cast<std::uint32_t>(c.selected)));
        }
    }
}

// Look 1 is the focused look, and look 5 is dropped down with the pointer over the box. The second
// press closes the list without a second NID_DROPDOWN_OPENING, and the third press opens it again.
TEST_F(ComboBoxTest, APressOpensTheListAndASecondPressClosesItWithoutReopening)
{
    CreateWithItems({"alpha", "beta", "gamma"});
    EXPECT_EQ(combo->GetFirstVisibleLookIndex(), 1) << "the page's first focusable control";
    h.Click(h.At(combo, 40, 12));
    EXPECT_TRUE(combo->IsDroppedDown());
    EXPECT_EQ(combo->GetFirstVisibleLookIndex(), 5) << "dropped down, pointer over";
    EXPECT_EQ(recorder->Count("NID_DROPDOWN_OPENING"), 1u);
    // Opening the list also moves the focus to the list, whose name is "listBox".
    EXPECT_EQ(h.FocusName(), "listBox");
    h.Click(h.At(combo, 40, 12));
    EXPECT_FALSE(combo->IsDroppedDown()) << "the second press only closes";
    EXPECT_EQ(recorder->Count("NID_DROPDOWN_OPENING"), 1u);
    h.Click(h.At(combo, 40, 12));
    EXPECT_TRUE(combo->IsDroppedDown()) << "a third opens again";
}

TEST(ComboBoxPlacement, TheListOpensDownWhenItFitsElseToTheLargerSideFiveFromTheEdge)
{
    // The window is 480 high, rows 20, the combo box 24.
    struct Case
    {
        double y;
        int items;
        bool down;
        double height;
    };
    const Case cases[] = {
        {300, 5, true, 100},   // fits below though there is more room above
        {40, 30, true, 400},   // fits nowhere, more room below: 480-64-5 = 411 snapped to rows
        {305, 30, false, 300}, // fits nowhere, more room above: up to 5 from the top
        {228, 30, true, 220},  // a tie (223 either side) goes down
    };
    for (const Case& c : cases)
    {
        ComboHarness local;
        local.DescribeCombo(Rect{40, c.y, 150, 24});
        for (int i = 0; i < c.items; ++i)
            local.InstanceParam("combo", ("ITEM." + std::to_string(i)).c_str(), ("item " + std::to_string(i)).c_str());
        local.CreatePage();
        const auto made = local.Get<LComboBox>({"combo"});
        ASSERT_FALSE(made.IsNull());
        ASSERT_EQ(made->ShowDropDown(true), Vx::VXR_OK);
        const Rect placed = made->GetListBox()->GetRectInRootWindow();
        // Every case lands on whole pixels, so the doubles are compared exactly. Case 3 is an
        // example: above is 305 - 5 = 300, which is 15 rows of 20, so the height is 300 and the
        // top is 5.
        EXPECT_EQ(placed.height, c.height) << c.y;
        // Opening down, the list starts at the box's bottom, y + 24. Opening up, the list ends at
        // the box's top.
        if (c.down)
            EXPECT_EQ(placed.y, c.y + 24) << c.y;
        else
            EXPECT_EQ(placed.y + placed.height, c.y) << c.y;
        if (!c.down && c.height == 300)
        {
            EXPECT_EQ(placed.y, 5);
        }
    }
}

TEST_F(ComboBoxTest, SelectingByIndexShowsTheTextAndNotifiesOnlyAChange)
{
    CreateWithItems({"alpha", "beta", "gamma"});
    EXPECT_EQ(combo->SetSelectedIndex(1), 1);
    EXPECT_EQ(Text_(), "beta");
    EXPECT_EQ(recorder->Count("NID_SELECTION_CHANGE"), 1u);

    // The same index again: the item's new text, silently.
    list->SetItemText(1, "BETA");
    EXPECT_EQ(combo->SetSelectedIndex(1), 1);
    EXPECT_EQ(Text_(), "BETA");
    EXPECT_EQ(recorder->Count("NID_SELECTION_CHANGE"), 1u);

    // -1 clears the list's selection and keeps the text.
    EXPECT_EQ(combo->SetSelectedIndex(-1), -1);
    EXPECT_TRUE(ListSelection().empty());
    EXPECT_EQ(Text_(), "BETA");
    EXPECT_EQ(recorder->Count("NID_SELECTION_CHANGE"), 1u);

    // Past the end selects nothing, in the list too, and keeps the text.
    EXPECT_EQ(combo->SetSelectedIndex(2), 2);
    EXPECT_EQ(recorder->Count("NID_SELECTION_CHANGE"), 2u);
    {
        CaptureStderr capture;
        // Index 3 is past the end of the three items. The call returns -1 with an assertion, which
        // the capture takes.
        EXPECT_EQ(combo->SetSelectedIndex(3), -1);
        capture.Finish();
    }
    // The failed call left the text as "gamma", and it also cleared the data and the list's
    // selection without a notification.
    EXPECT_EQ(Text_(), "gamma");
    EXPECT_EQ(combo->GetSelectedItemData().IsNull(), true);
    EXPECT_TRUE(ListSelection().empty()) << "the box and its list agree";
    EXPECT_EQ(recorder->Count("NID_SELECTION_CHANGE"), 2u);
}

// "alpha" is both item 0 and item 2. SetText finds item 2, but opening the list marks item 0.
TEST_F(ComboBoxTest, TextSelectsItsItemOrNothingAndOpeningPicksTheLowerOfTwoMatches)
{
    CreateWithItems({"alpha", "beta", "alpha"});
    EXPECT_EQ(combo->SetText("beta"), Vx::VXR_OK);
    EXPECT_EQ(combo->GetSelectedIndex(), 1);
    // Setting the text it already has returns VXR_NOTHING_DONE.
    EXPECT_EQ(combo->SetText("beta"), Vx::VXR_NOTHING_DONE) << "unchanged";

    // A text that matches no item is kept as shown, and nothing is selected.
    EXPECT_EQ(combo->SetText("delta"), Vx::VXR_OK);
    EXPECT_EQ(Text_(), "delta");
    EXPECT_EQ(combo->GetSelectedIndex(), -1);
    EXPECT_TRUE(ListSelection().empty());

    EXPECT_EQ(combo->SetText("alpha"), Vx::VXR_OK);
    EXPECT_EQ(combo->GetSelectedIndex(), 2) << "the search runs from the end";
    ASSERT_EQ(combo->ShowDropDown(true), Vx::VXR_OK);
    EXPECT_EQ(ListSelection(), std::vector<unsigned>{0}) << "opening marks the lowest match";

    // With no match the first row is marked.
    combo->ShowDropDown(false);
    combo->SetText("delta");
    combo->ShowDropDown(true);
    EXPECT_EQ(ListSelection(), std::vector<unsigned>{0});
}

TEST_F(ComboBoxTest, ItemsAddedSelectedByStringAndTheirData)
{
    // The list is empty, so AddString and AddItem return the new item's index.
    CreateWithItems({});
    EXPECT_EQ(combo->GetSelectedIndex(), -1);
    EXPECT_EQ(combo->AddString("one"), 0);
    EXPECT_EQ(combo->AddString("two"), 1);
    // The item data is a text wrapped in an object, and its text is what SelectString and the box
    // show.
    const RCPtr<Vx::LRefCountedObject> three(new Vx::LWrapperStringable<Text, &Vx::StringToString>(Text("three")));
    EXPECT_EQ(combo->AddItem(three), 2);
    EXPECT_EQ(combo->GetItemCount(), 3u);

    // SelectString needs the exact text and returns the index; the selected data is the same
    // object that was added.
    EXPECT_EQ(combo->SelectString("three"), 2);
    EXPECT_EQ(combo->GetSelectedItemData().Get(), three.Get());
    EXPECT_EQ(Text_(), "three");
    EXPECT_EQ(combo->SelectString("Three"), -1) << "exact text only";

    // An item inserted before the selection moves it; one of the shown text
    // is selected when nothing is.
    combo->SetSelectedIndex(1);
    // Inserting at 0 pushes the selected item from index 1 to 2, and the text stays "two".
    EXPECT_EQ(combo->InsertItem(
                  0, RCPtr<Vx::LRefCountedObject>(new Vx::LWrapperStringable<Text, &Vx::StringToString>(Text("zero")))),
              0);
    EXPECT_EQ(combo->GetSelectedIndex(), 2);
    EXPECT_EQ(Text_(), "two");
    // "four" matches nothing, so nothing is selected. The added "four" lands at index 4, after
    // zero, one, two and three, and it is selected because it equals the shown text.
    combo->SetText("four");
    EXPECT_EQ(combo->AddString("four"), 4);
    EXPECT_EQ(combo->GetSelectedIndex(), 4);

    // Fewer items than the selection clears it.
    EXPECT_EQ(combo->SetItemCount(2), 2);
    EXPECT_EQ(combo->GetSelectedIndex(), -1);
}

TEST_F(ComboBoxTest, ChoosingARowSelectsItsItemAndClosesTheList)
{
    CreateWithItems({"alpha", "beta", "gamma"});
    h.Click(h.At(combo, 40, 12));
    ASSERT_TRUE(combo->IsDroppedDown());
    // In the list, y 50 falls in the third row of 20, so the click selects gamma, closes the list
    // and sends a single selection change.
    h.Click(h.At(list, 40, 50));
    EXPECT_FALSE(combo->IsDroppedDown());
    EXPECT_EQ(combo->GetSelectedIndex(), 2);
    EXPECT_EQ(Text_(), "gamma");
    EXPECT_EQ(recorder->Count("NID_SELECTION_CHANGE"), 1u);
}

// The first two clicks press at x 10. The press point read after the third press must be that
// press's own point, 130 and 12, turned into the list's coordinates by subtracting the list's
// position.
TEST_F(ComboBoxTest, APressDraggedIntoTheListHandsItTheCaptureAtThisPressesPoint)
{
    CreateWithItems({"alpha", "beta", "gamma"});
    // An earlier press far left, which opened and closed the list.
    h.Click(h.At(combo, 10, 12));
    h.Click(h.At(combo, 10, 12));
    ASSERT_FALSE(combo->IsDroppedDown());
    // Now press at the right end and drag onto the second row.
    h.ReplayFrom("1600 down 1 " + h.At(combo, 130, 12) + "\n");
    ASSERT_TRUE(combo->IsDroppedDown());
    const Rect listBounds = list->GetBounds();
    EXPECT_EQ(combo->GetPressPoint().x, 130 - listBounds.x);
    EXPECT_EQ(combo->GetPressPoint().y, 12 - listBounds.y);
    // The drag ends at y 30 in the list, inside the second row of 20, so releasing there selects
    // beta and closes the list.
    h.ReplayFrom("1620 move " + h.At(list, 130, 22) + "\n1640 move " + h.At(list, 130, 30) + "\n1660 up 1 " +
                 h.At(list, 130, 30) + "\n");
    EXPECT_FALSE(combo->IsDroppedDown());
    EXPECT_EQ(combo->GetSelectedIndex(), 1);
}

TEST_F(ComboBoxTest, KeysOpenAndCloseAndTheListsOtherKeysStopAtTheComboBox)
{
    CreateWithItems({"alpha", "beta", "gamma"});
    combo->SetFocus(true);
    // Down opens the list and moves the focus to it.
    h.Key(Vx::Vk::kDown);
    EXPECT_TRUE(combo->IsDroppedDown());
    EXPECT_EQ(h.FocusName(), "listBox");
    // The hot keys are cleared first, so any entry found afterwards could only have come from this
    // key.
    h.app->mHotKeys.clear();
    // The list does not handle this function key, and the combo stops it before it reaches any hot
    // key.
    h.Key(Vx::Vk::kF1 + 4);
    EXPECT_TRUE(h.app->mHotKeys.empty()) << "a key the list leaves reaches no hot key";
    h.Key(Vx::Vk::kEscape);
    EXPECT_FALSE(combo->IsDroppedDown());

    combo->SetFocus(true);
    // Return also opens the list. The list is then closed and the focus put back, so the
    // Shift+Down press starts from a closed box.
    h.Key(Vx::Vk::kReturn);
    EXPECT_TRUE(combo->IsDroppedDown());
    combo->ShowDropDown(false);
    combo->SetFocus(true);
    h.Key(Vx::Vk::kDown, Vx::kModifierShift);
    EXPECT_FALSE(combo->IsDroppedDown()) << "modified keys open nothing";
}

TEST_F(ComboBoxTest, TheTextBoxShowsTheSelectionAndItsNotificationsArePassedOn)
{
    // The box is described with the "Framework.ComboTextBox" class, seven looks and both flags
    // set, and it has a text box.
    h.DescribeCombo(Rect{40, 40, 150, 24}, "Framework.ComboTextBox", 7, true, true);
    h.Items({"alpha", "beta"});
    Create();
    const auto textBox = combo->GetTextBox();
    ASSERT_FALSE(textBox.IsNull());
    combo->SetSelectedIndex(1);
    EXPECT_EQ(std::string(textBox->GetText().GetCString()), "beta");
    // Selecting copies the item's text into the text box, and the text box's change notification
    // comes through the combo's recorder.
    EXPECT_EQ(recorder->Count("NID_TEXTBOX_TEXT_CHANGE"), 1u);

    // A validated text selects its item, and the text box taking the focus
    // closes the list.
    combo->ShowDropDown(true);
    textBox->SetFocus(true);
    EXPECT_FALSE(combo->IsDroppedDown());
    // Home, then Shift+End, then Delete clears the text box before typing.
    h.Press({{Vx::Vk::kHome, 0}, {Vx::Vk::kEnd, Vx::kModifierShift}, {Vx::Vk::kDelete, 0}});
    h.Type("alpha");
    ASSERT_EQ(std::string(textBox->GetText().GetCString()), "alpha");
    recorder->Clear();
    // Validating the typed text sends NID_TEXTBOX_VALIDATED and selects the item with that text,
    // item 0.
    textBox->Validate(false);
    EXPECT_EQ(recorder->Count("NID_TEXTBOX_VALIDATED"), 1u);
    EXPECT_EQ(combo->GetSelectedIndex(), 0);
}

// The box is described without its list. Creation asserts in ComboBox.cpp, and Control.cpp reports
// the failed Initialize once.
TEST_F(ComboBoxTest, WithoutItsListTheComboBoxAssertsAndDoesNothing)
{
    h.DescribeCombo(Rect{40, 40, 150, 24}, "Framework.ComboBox", 7, false);
    CaptureStderr capture;
    h.CreatePage();
    combo = h.Get<LComboBox>({"combo"});
    ASSERT_FALSE(combo.IsNull());
    const std::string created = capture.Finish();
    EXPECT_GE(AssertionsIn(created, "VxFramework/Controls/ComboBox.cpp"), 1) << created;
    EXPECT_EQ(AssertionsIn(created, "VxFramework/ControlBase/Control.cpp"), 1) << "Initialize failed: " << created;

    CaptureStderr calls;
    // Every later call fails or returns a negative or empty result, and the calls together raise
    // at least seven assertions from ComboBox.cpp.
    EXPECT_EQ(combo->Initialize(), Vx::VXR_E_FAIL);
    EXPECT_LT(combo->AddString("one"), 0);
    EXPECT_LT(combo->AddItem(
                  RCPtr<Vx::LRefCountedObject>(new Vx::LWrapperStringable<Text, &Vx::StringToString>(Text("two")))),
              0);
    EXPECT_EQ(combo->ShowDropDown(true), Vx::VXR_E_FAIL);
    EXPECT_TRUE(combo->GetSelectedItemData().IsNull());
    EXPECT_EQ(combo->GetItemCount(), 0u);
    EXPECT_FALSE(combo->IsDroppedDown());
    const std::string text = calls.Finish();
    EXPECT_GE(AssertionsIn(text, "VxFramework/Controls/ComboBox.cpp"), 7) << text;
}

TEST_F(ComboBoxTest, NullItemDataIsRefusedAndNothingIsAdded)
{
    CreateWithItems({"alpha"});
    CaptureStderr capture;
    // Null data is refused with VXR_E_INVALIDARG, and each of the two calls asserts once. The
    // single item and its selection stay as they were.
    EXPECT_EQ(combo->InsertItem(0, nullptr), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(combo->AddItem(nullptr), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(AssertionsIn(capture.Finish(), "VxFramework/Controls/ComboBox.cpp"), 2);
    EXPECT_EQ(combo->GetItemCount(), 1u);
    EXPECT_EQ(combo->GetSelectedIndex(), 0);
}

// Both pictures are compared with stored references: the box closed, then open below it.
TEST_F(ComboBoxTest, PicturesClosedOpenDownAndOpenUp)
{
    h.DescribeCombo(Rect{40, 40, 150, 24});
    h.Items({"alpha", "beta", "gamma"});
    Create();
    h.ExpectPicture("combo-closed");
    h.Click(h.At(combo, 40, 12));
    h.ExpectPicture("combo-open-down");
}

TEST(ComboBoxPictures, OpenUpNearTheWindowsBottom)
{
    ComboHarness low;
    // At y 420 the room below is 480 - 444 = 36, too small for four rows, so the list opens up.
    // Item 2 is selected before opening so the picture shows it.
    low.DescribeCombo(Rect{40, 420, 150, 24});
    low.Items({"alpha", "beta", "gamma", "delta"});
    low.CreatePage();
    const auto lowCombo = low.Get<LComboBox>({"combo"});
    lowCombo->SetSelectedIndex(2);
    low.Click(low.At(lowCombo, 40, 12));
    ASSERT_TRUE(lowCombo->IsDroppedDown());
    low.ExpectPicture("combo-open-up");
}
} // namespace
