// The framework's stock control types: their order, the class each name
// makes, case-sensitive names and the first creator kept.

#include "tests/VxFramework/Controls/ButtonsSupport.h"

#include "tests/support/CaptureStderr.h"

#include "VxFramework/Application/FrameworkApp.h"
#include "VxFramework/Controls/Button.h"
#include "VxFramework/Controls/CenteredSlider.h"
#include "VxFramework/Controls/CheckedComboBox.h"
#include "VxFramework/Controls/CheckedListBox.h"
#include "VxFramework/Controls/CheckedListBoxItem.h"
#include "VxFramework/Controls/ComboBox.h"
#include "VxFramework/Controls/ComboMenu.h"
#include "VxFramework/Controls/ComboSlider.h"
#include "VxFramework/Controls/FileDropper.h"
#include "VxFramework/Controls/Knob.h"
#include "VxFramework/Controls/Label.h"
#include "VxFramework/Controls/LevelMeter.h"
#include "VxFramework/Controls/ListBoxItem.h"
#include "VxFramework/Controls/Listbox.h"
#include "VxFramework/Controls/MainMenu.h"
#include "VxFramework/Controls/MenuListBoxItem.h"
#include "VxFramework/Controls/MultiColumnListBox.h"
#include "VxFramework/Controls/NumericUpDown.h"
#include "VxFramework/Controls/Panel.h"
#include "VxFramework/Controls/PopupMenu.h"
#include "VxFramework/Controls/ProgressBar.h"
#include "VxFramework/Controls/ScrollBar.h"
#include "VxFramework/Controls/Slider.h"
#include "VxFramework/Controls/Splitter.h"
#include "VxFramework/Controls/StatusBar.h"
#include "VxFramework/Controls/TabControl.h"
#include "VxFramework/Controls/TextBox.h"
#include "VxFramework/Controls/TreeView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace VxTest;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;

namespace
{
// Every type name the framework registers, in its registration order.
const std::vector<std::string> kFrameworkOrder = {
    "Framework.Button",
    "Framework.OverlayButton",
    "Framework.ListBox",
    "Framework.listboxNoScroll",
    "Framework.ListBoxItem",
    "Framework.CheckedListBox",
    "Framework.CheckedListBoxItem",
    "Framework.ListBoxWithIcons",
    "Framework.listbox2ColumnSortable",
    "Framework.ScrollBar",
    "Framework.ScrollChannel",
    "Framework.ComboBox",
    "Framework.ComboTextBox",
    "Framework.CheckedComboBox",
    "Framework.ComboBoxWithIcons",
    "Framework.ComboSlider",
    "Framework.ComboSlider.DropDownPanel",
    "Framework.Slider",
    "Framework.Knob",
    "Framework.TabControl",
    "Framework.Label",
    "Framework.TextBox",
    "Framework.NumericUpDown",
    "Framework.Panel",
    "Framework.ToolTip",
    "Framework.PopupMenu",
    "Framework.MenuItem",
    "Framework.ComboMenu",
    "Framework.MainMenu",
    "Framework.FileDropper",
    "Framework.StatusBar",
    "Framework.SplitterH",
    "Framework.SplitterV",
    "Framework.LevelMeter",
    "Framework.ProgressBar",
    "Framework.TreeView",
    "Framework.TreeViewItem",
    "Framework.CenteredSlider",
    "Framework.CenteredSliderBounds",
};

// dynamic_cast also accepts a class derived from T, so a row passes when the made control is T or
// a subclass of it. A null pointer casts to null and fails the check.
template <class T>
bool Is(const RCPtr<Vx::LControl>& control)
{
    return dynamic_cast<T*>(control.Get()) != nullptr;
}

// The classes the rows make; a class the table lacks fails the test.
const std::vector<std::pair<std::string, std::function<bool(const RCPtr<Vx::LControl>&)>>> kClasses = {
    {"Framework.Button", &Is<Vx::LButton>},
    {"Framework.OverlayButton", &Is<Vx::LListBoxItem>},
    {"Framework.ListBox", &Is<Vx::LListBox>},
    {"Framework.listboxNoScroll", &Is<Vx::LListBox>},
    {"Framework.ListBoxItem", &Is<Vx::LListBoxItem>},
    {"Framework.CheckedListBox", &Is<Vx::LCheckedListBox>},
    {"Framework.CheckedListBoxItem", &Is<Vx::LCheckedListBoxItem>},
    {"Framework.ListBoxWithIcons", &Is<Vx::LCheckedListBox>},
    {"Framework.listbox2ColumnSortable", &Is<Vx::LMultiColumnListBox>},
    {"Framework.ScrollBar", &Is<Vx::LScrollbar>},
    {"Framework.ScrollChannel", &Is<Vx::LPanel>},
    {"Framework.ComboBox", &Is<Vx::LComboBox>},
    {"Framework.ComboTextBox", &Is<Vx::LComboBox>},
    {"Framework.CheckedComboBox", &Is<Vx::LCheckedComboBox>},
    {"Framework.ComboBoxWithIcons", &Is<Vx::LCheckedComboBox>},
    {"Framework.ComboSlider", &Is<Vx::LComboSlider>},
    {"Framework.ComboSlider.DropDownPanel", &Is<Vx::LPanel>},
    {"Framework.Slider", &Is<Vx::LSlider>},
    {"Framework.Knob", &Is<Vx::LKnob>},
    {"Framework.TabControl", &Is<Vx::LTabControl>},
    {"Framework.Label", &Is<Vx::LLabel>},
    {"Framework.TextBox", &Is<Vx::LTextBox>},
    {"Framework.NumericUpDown", &Is<Vx::LNumericUpDown>},
    {"Framework.Panel", &Is<Vx::LPanel>},
    {"Framework.ToolTip", &Is<Vx::LToolTip>},
    {"Framework.PopupMenu", &Is<Vx::LPopupMenu>},
    {"Framework.MenuItem", &Is<Vx::LMenuListBoxItem>},
    {"Framework.ComboMenu", &Is<Vx::LComboMenu>},
    {"Framework.MainMenu", &Is<Vx::LMainMenu>},
    {"Framework.FileDropper", &Is<Vx::LFileDropper>},
    {"Framework.StatusBar", &Is<Vx::LStatusBar>},
    {"Framework.SplitterH", &Is<Vx::LSplitterH>},
    {"Framework.SplitterV", &Is<Vx::LSplitterV>},
    {"Framework.LevelMeter", &Is<Vx::LLevelMeter>},
    {"Framework.ProgressBar", &Is<Vx::LProgressBar>},
    {"Framework.TreeView", &Is<Vx::LTreeView>},
    {"Framework.TreeViewItem", &Is<Vx::LTreeViewItem>},
    {"Framework.CenteredSlider", &Is<Vx::LCenteredSlider>},
    {"Framework.CenteredSliderBounds", &Is<Vx::LPanel>},
};

// The names of the stock rows, in table order.
std::vector<std::string> TableNames()
{
    std::vector<std::string> names;
    for (const Vx::LFrameworkApp::ControlTypeRegistration& row : Vx::LFrameworkApp::GetStockControlTypes())
        names.push_back(row.name);
    return names;
}

// The test makes three checks: the table must match kClasses, must match kFrameworkOrder exactly,
// and each row must lie after the one before it in kFrameworkOrder.
TEST(StockControlTypes, TheRowsFollowTheFrameworksRegistrationOrder)
{
    const std::vector<std::string> names = TableNames();
    std::vector<std::string> expected;
    for (const auto& [name, check] : kClasses)
        expected.push_back(name);
    EXPECT_EQ(names, expected);
    // This is an EXPECT, so the order walk below still runs when the lists differ.
    EXPECT_EQ(names, kFrameworkOrder) << "every stock type is registered";
    // Each row at its place among all the framework's names.
    std::size_t at = 0;
    for (const std::string& name : names)
    {
        // The search starts just past the previous match. For example, with rows Button, ListBox,
        // OverlayButton, Button is found at 0 (at = 1) and ListBox at 2 (at = 3). OverlayButton,
        // at 1, is then not found from 3 on, and the walk reports it out of order.
        const auto found =
            std::find(kFrameworkOrder.begin() + static_cast<std::ptrdiff_t>(at), kFrameworkOrder.end(), name);
        ASSERT_NE(found, kFrameworkOrder.end()) << name << " out of order";
        // The next search begins one past this match, so a name listed twice must appear twice.
        at = static_cast<std::size_t>(found - kFrameworkOrder.begin()) + 1;
    }
}

// Each type is described once, with the type name as the control's name and class, so FindChild
// can reach it by that name. Overlapping rectangles do not matter here.
TEST(StockControlTypes, EachNameMakesItsClass)
{
    ButtonsHarness h;
    for (const auto& [name, check] : kClasses)
        h.DescribeWithLooks(name.c_str(), name.c_str(), Rect{0, 0, 100, 40}, 1);
    // A status bar without its label, a tab control without its holders, a
    // checked row without its check box and a menu button without its menu
    // assert.
    CaptureStderr capture;
    h.CreatePage();
    // The assertions raised while the page is built are captured and discarded, not counted.
    capture.Finish();
    for (const auto& [name, check] : kClasses)
    {
        const RCPtr<Vx::LControl> made = h.top->FindChild(name.c_str());
        ASSERT_FALSE(made.IsNull()) << name;
        // typeid is applied to the dereferenced control, not the pointer, so the message names the
        // dynamic class that was made.
        const Vx::LControl& control = *made;
        EXPECT_TRUE(check(made)) << name << " made " << typeid(control).name();
    }
}

TEST(StockControlTypes, NamesAreCaseSensitiveAndTheFirstCreatorOfANameStays)
{
    // A fresh factory holds only the stock types, so no other registration can answer a lookup.
    const RCPtr<Vx::LControlFactory> factory = Vx::MakeRCPtr<Vx::LControlFactory>("Types");
    Vx::LFrameworkApp::RegisterControlTypes(*factory, Vx::LFrameworkApp::GetStockControlTypes());
    Vx::ControlCreator creator = nullptr;
    // Each name differs from a stock name only in letter case and must not be found.
    for (const char* name : {"framework.button", "FRAMEWORK.LABEL", "Framework.statusBar", "Framework.Tooltip"})
    {
        // Whatever a failed lookup writes to stderr is captured and dropped.
        CaptureStderr capture;
        EXPECT_NE(factory->FindCreator(name, creator), Vx::VXR_OK) << name;
        capture.Finish();
    }
    ASSERT_EQ(factory->FindCreator("Framework.Button", creator), Vx::VXR_OK);
    // The creator is compared as a function pointer with the template instance for LButton.
    EXPECT_EQ(creator, &Vx::CreateControl<Vx::LButton>);

    // The second registration of the name reports success, yet the lookup below still returns the
    // LButton creator.
    EXPECT_EQ(factory->RegisterControlType("Framework.Button", &Vx::CreateControl<Vx::LLabel>), Vx::VXR_OK)
        << "a repeated name reports success";
    ASSERT_EQ(factory->FindCreator("Framework.Button", creator), Vx::VXR_OK);
    EXPECT_EQ(creator, &Vx::CreateControl<Vx::LButton>) << "and keeps its first creator";
}
} // namespace
