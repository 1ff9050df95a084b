#pragma once

// What the combo controls' tests share: the buttons' page with a skin built
// in code, in the text box's fixed-width font.  A combo box "combo" has seven
// looks (or fourteen), each its own colour with the text at the left; its
// list "listBox" hangs below it, drawn outside it, rows of 20 as wide as the
// list, with the row looks of the list tests.

#include "tests/VxFramework/Controls/ListsSupport.h"
#include "tests/VxFramework/Controls/TextBoxSupport.h"

#include "VxFramework/Controls/CheckedComboBox.h"
#include "VxFramework/Controls/ComboBox.h"

#include <initializer_list>
#include <string>

namespace VxTest
{
class ComboHarness : public TextBoxHarness
{
public:
    static std::vector<Vx::RCPtr<Vx::LLookDescriptor>> ComboLooks(int count)
    {
        std::vector<Vx::RCPtr<Vx::LLookDescriptor>> looks;
        for (int i = 0; i < count; ++i)
            looks.push_back(TextBoxLook(LookColour(i), 0xFF000000u));
        return looks;
    }

    static void Monospaced(const Vx::RCPtr<Vx::LControlDescriptor>& descriptor)
    {
        descriptor->GetSkin()->fontName = kFont;
        descriptor->GetSkin()->fontSize = 14.0f;
    }

    // The combo box of the class at the rectangle with its list (and rows of
    // the row class) and, when asked, its text box over the whole field but
    // the 24 pixels of the button at its right.
    Vx::RCPtr<Vx::LControlDescriptor> DescribeCombo(const Vx::RectT<double>& rect,
                                                    const char* className = "Framework.ComboBox", int looks = 7,
                                                    bool listBox = true, bool textBox = false,
                                                    const char* listClass = "Framework.ListBox",
                                                    const char* rowClass = "Framework.ListBoxItem")
    {
        combo = DescribeAt(page, className, "combo", rect, ComboLooks(looks));
        Monospaced(combo);
        if (listBox)
        {
            list = DescribeAt(combo, listClass, Vx::LComboBox::kListBoxPart,
                              Vx::RectT<double>{0, rect.height, rect.width, 60},
                              {LookDescriptor(Offsets(0, 0, 0, 0), nullptr, 0xFFFFFFFFu)});
            Layout(list).ClipToParent = false;
            row = DescribeAt(list, rowClass, Vx::LListBox::kTemplatePart, Vx::RectT<double>{0, 0, 0, 20},
                             ListHarness::RowLooks());
            Monospaced(row);
            Layout(row).XSizeReference = Vx::SizeReference::Client;
            Layout(row).XSizeRel = 1.0f;
            Layout(row).XSizeAbs = 0.0;
        }
        if (textBox)
            DescribeTextBox(Vx::LComboBox::kTextBoxPart, Vx::RectT<double>{0, 0, rect.width - 24, rect.height}, combo);
        return combo;
    }

    // A checked combo box of fourteen looks: its list a checked list whose
    // rows have a check box at (2, 2), 16 x 16, with the given number of
    // icons (16 x 16 arrows from the fixture images) in the list's look 3,
    // and, when asked, its own "checkBox" button at its right.
    Vx::RCPtr<Vx::LControlDescriptor> DescribeCheckedCombo(const Vx::RectT<double>& rect, int icons = 0,
                                                           bool checkBox = true)
    {
        DescribeCombo(rect, "Framework.CheckedComboBox", 14, true, false, "Framework.CheckedListBox",
                      "Framework.CheckedListBoxItem");
        DescribeButton(Vx::LCheckedListBoxItem::kCheckBoxPart, Vx::RectT<double>{2, 2, 16, 16}, row);
        if (icons > 0)
        {
            Vx::LookList& looks = *list->GetSkin()->lookList;
            while (looks.GetCount() < 3)
                looks.Add(LookDescriptor(Offsets(0, 0, 0, 0), nullptr, 0xFFFFFFFFu));
            const Vx::RCPtr<Vx::LLookDescriptor> iconLook = Vx::LLookDescriptor::Create("icons");
            for (int i = 0; i < icons; ++i)
            {
                Vx::BitmapSource source;
                source.file = (FixtureFolder() + "/skin/images/arrows.png").c_str();
                source.x = 16 * (i % 4);
                source.width = 16;
                source.height = 16;
                const Vx::RCPtr<Vx::LVisualPartDescriptor> part(new Vx::LVisualPartDescriptor(
                    "icon", source, {16, 16}, Vx::LVisualPart::kStretch, nullptr, 1.0f, Vx::BitmapSource()));
                Vx::DockInfo dock;
                dock.edgeMask = Vx::DockInfo::kLeft | Vx::DockInfo::kTop;
                dock.left = 16 * i;
                dock.hasWidth = dock.hasHeight = true;
                dock.width = dock.height = 16;
                iconLook->AddNonClientPart(Vx::RCPtr<Vx::LDockedPart>(new Vx::LDockedPart(part, dock)));
            }
            looks.Add(iconLook);
        }
        if (checkBox)
            DescribeButton("checkBox", Vx::RectT<double>{rect.width - 20, (rect.height - 16) / 2, 16, 16}, combo);
        return combo;
    }

    // The items as the combo box's "ITEM.<n>" parameters.
    void Items(std::initializer_list<const char*> texts)
    {
        int i = 0;
        for (const char* text : texts)
            InstanceParam("combo", ("ITEM." + std::to_string(i++)).c_str(), text);
    }

    // A point of the combo box (its coordinates) in the window, for the
    // replay.
    std::string At(const Vx::RCPtr<Vx::LControl>& control, double x, double y) const
    {
        const Vx::RectT<double> r = control->GetRectInRootWindow();
        return std::to_string(static_cast<int>(r.x + x)) + " " + std::to_string(static_cast<int>(r.y + y));
    }

    // A press and release at the point (window coordinates).
    void Click(const std::string& point)
    {
        // Far enough from the last press not to make a double click.
        ReplayFrom("1600 down 1 " + point + "\n1610 up 1 " + point + "\n");
    }

    Vx::RCPtr<Vx::LControlDescriptor> combo;
    Vx::RCPtr<Vx::LControlDescriptor> list;
    Vx::RCPtr<Vx::LControlDescriptor> row;
};
} // namespace VxTest
