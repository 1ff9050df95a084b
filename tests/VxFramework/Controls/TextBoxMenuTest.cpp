// The text box's edit menu: built from the framework's strings when the box
// joins a window, its items enabled as the clipboard could perform them.

#include "tests/VxFramework/Controls/TextBoxSupport.h"

#include "VxFramework/Controls/MenuDescriptor.h"
#include "VxFramework/Controls/TextBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VxTest;
using Vx::RCPtr;

namespace
{
// The menu is read only after CreatePage, because the item texts come from the strings set on the
// factory just before. Each item's text is paired with the notification name that
// HandleEditRequest answers to, so both are checked at once.
TEST(TextBoxMenu, TheEditMenuComesFromTheFrameworkStringsAndFollowsTheClipboard)
{
    TextBoxHarness h;
    for (const auto& [key, text] : {std::pair{"EDIT_CUT", "Cut"}, std::pair{"EDIT_COPY", "Copy"},
                                    std::pair{"EDIT_PASTE", "Paste"}, std::pair{"EDIT_DELETE", "Delete"}})
        h.factory->SetString("Framework", key, text);
    h.DescribeTextBox("edit", Vx::RectT<double>{20, 20, 200, 30});
    h.CreatePage();
    const RCPtr<Vx::LTextBox> box = h.Get<Vx::LTextBox>({"edit"});
    ASSERT_FALSE(box.IsNull());
    const RCPtr<Vx::LMenuDescriptor> menu = box->GetContextMenu();
    ASSERT_FALSE(menu.IsNull());
    std::vector<std::string> items;
    for (std::uint32_t i = 0; i < menu->GetItemCount(); ++i)
        items.push_back(std::string(menu->GetItem(i)->GetText().GetCString()) + " " +
                        menu->GetItem(i)->GetNotificationName().GetCString());
    EXPECT_EQ(items, (std::vector<std::string>{"Cut NID_EDIT_CUT_REQ", "Copy NID_EDIT_COPY_REQ",
                                               "Paste NID_EDIT_PASTE_REQ", "Delete NID_EDIT_DELETE_REQ"}));

    box->SetText("hello");
    ASSERT_EQ(box->SetFocus(true), Vx::VXR_OK);
    // Each query starts with the item enabled, so a false result means HandleEditRequest cleared
    // the state for the current selection.
    const auto enabled = [&](const char* id) {
        Vx::LMenuItemState state;
        state.enabled = 1;
        EXPECT_EQ(box->HandleEditRequest(menu, 0, id, state), Vx::VXR_OK);
        return state.enabled != 0;
    };
    // SetSelection(-1, -1) leaves nothing selected, so Copy is off. SetSelection(0, -1) then
    // selects all five characters of "hello", which turns on Copy and Cut.
    box->SetSelection(-1, -1);
    EXPECT_FALSE(enabled("NID_EDIT_COPY_REQ"));
    ASSERT_EQ(box->SetSelection(0, -1), Vx::VXR_OK);
    EXPECT_TRUE(enabled("NID_EDIT_COPY_REQ"));
    EXPECT_TRUE(enabled("NID_EDIT_CUT_REQ"));
    Vx::LMenuItemState other;
    // The box leaves the state alone for a name it does not know and reports VXR_NOTHING_DONE.
    EXPECT_EQ(box->HandleEditRequest(menu, 0, "NID_OTHER", other), Vx::VXR_NOTHING_DONE);
}
} // namespace
