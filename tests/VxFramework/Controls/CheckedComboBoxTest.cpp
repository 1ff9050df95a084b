// The checked combo box: its two families of looks, the check box that shows
// the selected item, the owner-managed check box and a wrong list part.

#include "tests/VxFramework/Controls/CombosSupport.h"

#include "VxFramework/ControlBase/VisualPart.h"
#include "VxFramework/Utilities/Graphics/Bitmap.h"

#include <gtest/gtest.h>

#include <string>

using namespace VxTest;
using Vx::LCheckedComboBox;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;

namespace
{
// Each test calls Create once, or builds its own harness; Create describes a three-item checked
// combo, creates the page and records only NID_ITEM_CHECK_CHANGE from the combo, so every count
// read from events is a count of check toggles.
class CheckedComboBoxTest : public ::testing::Test
{
protected:
    // icons is passed to DescribeCheckedCombo; the default of 0 gives a list with no icons, and
    // the icon test passes 4.
    void Create(int icons = 0)
    {
        h.DescribeCheckedCombo(Rect{40, 40, 150, 24}, icons);
        h.Items({"alpha", "beta", "gamma"});
        h.CreatePage();
        combo = h.Get<LCheckedComboBox>({"combo"});
        ASSERT_FALSE(combo.IsNull());
        ASSERT_FALSE(combo->GetCheckedList().IsNull());
        events = Vx::MakeRCPtr<Recorder>(&DescribeWithParam);
        events->Listen(RCPtr<Vx::LNotificationDistributor>(combo), {"NID_ITEM_CHECK_CHANGE"});
    }

    void TearDown() override
    {
        // A failed ASSERT in Create returns before events is made, so it can still be null here.
        if (!events.IsNull())
            events->UnregisterAll();
    }

    // Clicks the check box of row p in the open list.
    void ClickCheck(int p)
    {
        // The click is aimed at the open checked list, so the list is opened first when it is
        // closed.
        if (!combo->IsDroppedDown())
            combo->ShowDropDown(true);
        // Row p's check box is taken 10 to the right and 10 + 20 * p down in the list, one row
        // every 20; for example, p = 2 gives the point (10, 50).
        const std::string point = h.At(combo->GetCheckedList(), 10, 10 + 20 * p);
        // ReplayFrom counts from Now() with a base of Now() - 1000, so the times 1600, 1610 and
        // 1620 become Now() + 600, + 610 and + 620.
        h.ReplayFrom("1600 move " + point + "\n1610 down 1 " + point + "\n1620 up 1 " + point + "\n");
        // The clock is moved on by a second after the replay, before any state is read.
        h.Advance(1000);
    }

    ComboHarness h;
    RCPtr<LCheckedComboBox> combo;
    RCPtr<Recorder> events;
};

// Looks 0 to 6 are the plain family and 7 to 13 the checked one. The same state in the other
// family is exactly 7 looks away, so the look is compared with plain + 7 and not only with the
// boundary.
TEST_F(CheckedComboBoxTest, TheFirstCheckTurnsToTheCheckedLooksAndTheLastUncheckBack)
{
    Create();
    // The list is closed so that plain is the closed look, the one the later reads compare
    // against.
    combo->ShowDropDown(false);
    const int plain = combo->GetFirstVisibleLookIndex();
    ASSERT_LT(plain, 7);
    ClickCheck(0);
    ASSERT_EQ(combo->GetCheckedList()->GetCheckedCount(), 1);
    EXPECT_EQ(events->Count("NID_ITEM_CHECK_CHANGE"), 1u);
    combo->ShowDropDown(false);
    EXPECT_GE(combo->GetFirstVisibleLookIndex(), 7);
    EXPECT_EQ(combo->GetFirstVisibleLookIndex(), plain + 7);

    ClickCheck(2);
    ASSERT_EQ(combo->GetCheckedList()->GetCheckedCount(), 2);
    ClickCheck(0);
    ASSERT_EQ(combo->GetCheckedList()->GetCheckedCount(), 1);
    combo->ShowDropDown(false);
    EXPECT_EQ(combo->GetFirstVisibleLookIndex(), plain + 7) << "one still checked";
    ClickCheck(2);
    ASSERT_EQ(combo->GetCheckedList()->GetCheckedCount(), 0);
    // This look is read while the list is still open: the last uncheck changes the family at once,
    // without waiting for the list to close.
    EXPECT_LT(combo->GetFirstVisibleLookIndex(), 7) << "back at the last uncheck, still open";
    combo->ShowDropDown(false);
    EXPECT_EQ(combo->GetFirstVisibleLookIndex(), plain);
    // The four clicks send four notifications, one for each check and each uncheck.
    EXPECT_EQ(events->Count("NID_ITEM_CHECK_CHANGE"), 4u);
}

// The combo's check box mirrors the selected item: its value is the item's check state and every
// one of its looks shows the item's icon.
TEST_F(CheckedComboBoxTest, TheCheckBoxShowsTheSelectedItemsCheckAndIcon)
{
    Create(4);
    const auto list = combo->GetCheckedList();
    const auto checkBox = combo->GetCheckBox();
    ASSERT_FALSE(checkBox.IsNull());
    // Gives the bitmap of the given look's client bitmap part, or null when that look has no such
    // part.
    const auto iconOf = [&checkBox](std::int32_t look) -> const Vx::LBitmap* {
        const auto part = checkBox->GetLook(look)->GetClientBitmapPart();
        return part.IsNull() ? nullptr : part->GetBitmap().Get();
    };
    // Created with item 0 selected: its icon.
    ASSERT_FALSE(list->GetItemIcon(0).IsNull());
    EXPECT_EQ(iconOf(0), list->GetItemIcon(0).Get());

    // Item 1 is checked before it is selected, so selecting it sets the value to 1. Item 2 was
    // never checked, so selecting it sets the value to 0.
    list->SetItemChecked(1, true);
    EXPECT_EQ(combo->SetSelectedIndex(1), 1);
    EXPECT_EQ(checkBox->GetValue(), 1.0);
    EXPECT_EQ(combo->SetSelectedIndex(2), 2);
    EXPECT_EQ(checkBox->GetValue(), 0.0);
    // Every look is checked, not only look 0, so the icon has to reach the whole set.
    for (std::int32_t look = 0; look < static_cast<std::int32_t>(checkBox->GetLookCount()); ++look)
        EXPECT_EQ(iconOf(look), list->GetItemIcon(2).Get()) << look;

    // Nothing selected: no icon, the value as it was.
    checkBox->SetValue(1.0);
    // Selecting nothing clears the icon but leaves the value at the 1.0 set just before.
    EXPECT_EQ(combo->SetSelectedIndex(-1), -1);
    EXPECT_EQ(iconOf(0), nullptr);
    EXPECT_EQ(checkBox->GetValue(), 1.0);
}

// The counts 0, 3 and 4 fall on both sides of the limit: only more than three icons make the check
// box owner-managed. The check box takes its parent's tool tip in all three cases.
TEST(CheckedComboBoxIcons, MoreThanThreeIconsLeaveTheCheckBoxsLooksToTheOwner)
{
    for (const int icons : {0, 3, 4})
    {
        ComboHarness h;
        h.DescribeCheckedCombo(Rect{40, 40, 150, 24}, icons);
        h.CreatePage();
        const auto combo = h.Get<LCheckedComboBox>({"combo"});
        ASSERT_FALSE(combo.IsNull());
        EXPECT_EQ(combo->GetCheckedList()->GetIconCount(), static_cast<std::uint32_t>(icons));
        EXPECT_EQ(combo->IsCheckBoxOwnerManaged(), icons > 3) << icons;
        EXPECT_EQ(combo->GetCheckBox()->IsOwnerManaged(), icons > 3) << icons;
        EXPECT_TRUE(combo->GetCheckBox()->UsesParentToolTip());
    }
}

// The first block describes the checked combo class with a plain list part. The combo is still
// created, but it has no checked list, and stderr shows assertions from CheckedComboBox.cpp and
// exactly one from Control.cpp for the failed Initialize.
TEST(CheckedComboBoxParts, APlainListIsRefusedAndAMissingCheckBoxIsNormal)
{
    {
        ComboHarness h;
        h.DescribeCombo(Rect{40, 40, 150, 24}, "Framework.CheckedComboBox", 14);
        CaptureStderr capture;
        h.CreatePage();
        const std::string text = capture.Finish();
        const auto combo = h.Get<LCheckedComboBox>({"combo"});
        ASSERT_FALSE(combo.IsNull());
        EXPECT_TRUE(combo->GetCheckedList().IsNull());
        EXPECT_GE(AssertionsIn(text, "VxFramework/Controls/CheckedComboBox.cpp"), 1) << text;
        EXPECT_EQ(AssertionsIn(text, "VxFramework/ControlBase/Control.cpp"), 1) << "Initialize failed: " << text;
    }
    ComboHarness h;
    // Here the last flag is false, and the combo is built without the check box the other tests
    // use. Selecting an item still works and raises no assertion.
    h.DescribeCheckedCombo(Rect{40, 40, 150, 24}, 0, false);
    h.Items({"alpha", "beta"});
    CaptureStderr capture;
    h.CreatePage();
    const auto combo = h.Get<LCheckedComboBox>({"combo"});
    EXPECT_EQ(combo->SetSelectedIndex(1), 1);
    EXPECT_EQ(AssertionsIn(capture.Finish()), 0);
}

// Each picture is compared with the stored reference of that name. Item 1 is selected before each
// one, so both pictures show the same item.
TEST_F(CheckedComboBoxTest, PicturesUncheckedAndChecked)
{
    Create();
    combo->SetSelectedIndex(1);
    h.ExpectPicture("checked-combo-plain");
    ClickCheck(1);
    ASSERT_EQ(combo->GetCheckedList()->GetCheckedCount(), 1);
    // The list is closed and item 1 selected again, so the closed box shows the item that was just
    // checked.
    combo->ShowDropDown(false);
    combo->SetSelectedIndex(1);
    h.ExpectPicture("checked-combo-checked");
}
} // namespace
