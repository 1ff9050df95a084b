#pragma once

// What the list boxes' tests share: a page with a list box "list" (corner and
// bars as skins make them) at (20, 20), 200 x 100 by default, whose
// "templateItem" row is 20 high, spans the client area up to the bars and
// has fourteen looks, each its own colour with the row's text in black; rows
// made from the template are counted, and so are rows destroyed.

#include "tests/VxFramework/Controls/ButtonsSupport.h"

#include "tests/VxFramework/Utilities/Graphics/MeasurementDoubles.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/NotificationRecorders.h"

#include "VxFramework/Controls/ListBoxItem.h"
#include "VxFramework/Controls/Listbox.h"
#include "VxFramework/Notification/Notification.h"

#include <string>
#include <vector>

namespace VxTest
{
// Text measured at 10 pixels a byte while the object lives.
class FixedWidthMeasuring
{
public:
    FixedWidthMeasuring()
    {
        Renderer() = new FixedWidthRenderer();
        Vx::SetMeasurementRendererProvider(&Provide);
    }
    ~FixedWidthMeasuring()
    {
        Vx::SetMeasurementRendererProvider(nullptr);
        Renderer() = nullptr;
    }
    FixedWidthMeasuring(const FixedWidthMeasuring&) = delete;
    FixedWidthMeasuring& operator=(const FixedWidthMeasuring&) = delete;

private:
    static Vx::RCPtr<Vx::LMeasurementRenderer>& Renderer()
    {
        static Vx::RCPtr<Vx::LMeasurementRenderer> renderer;
        return renderer;
    }
    static Vx::RCPtr<Vx::LMeasurementRenderer> Provide() { return Renderer(); }
};

// A list row whose creations and destructions are counted.
class CountedRow : public Vx::LListBoxItem
{
public:
    CountedRow(const Vx::RCPtr<Vx::LControl>& parent, const Text& name) : LListBoxItem(parent, name) { ++Made(); }
    ~CountedRow() override { ++Destroyed(); }

    static int& Made()
    {
        static int made = 0;
        return made;
    }
    static int& Destroyed()
    {
        static int destroyed = 0;
        return destroyed;
    }
};

inline const char* const kListIds[] = {
    "NID_SELECTION_CHANGE",
    "NID_ITEM_ACTIVATED",
    "NID_ITEM_DOUBLE_CLICKED",
    "NID_ITEM_RIGHT_CLICK",
};

class ListHarness : public ButtonsHarness
{
public:
    static constexpr const char* kRowClass = "Test.CountedRow";

    ListHarness() { factory->RegisterControlType(kRowClass, &Vx::CreateControl<CountedRow>); }

    // Fourteen looks, each its own colour, showing the row's text.
    static std::vector<Vx::RCPtr<Vx::LLookDescriptor>> RowLooks()
    {
        std::vector<Vx::RCPtr<Vx::LLookDescriptor>> looks;
        for (int i = 0; i < 14; ++i)
            looks.push_back(TextLook(LookColour(i), 0xFF000000u));
        return looks;
    }

    // The list with its bars and the template; the list's descriptor.
    Vx::RCPtr<Vx::LControlDescriptor> DescribeList(const Vx::RectT<double>& rect = Vx::RectT<double>{20, 20, 200, 100},
                                                   const char* className = "Framework.ListBox",
                                                   const char* rowClass = kRowClass, double rowHeight = 20.0)
    {
        list = DescribeScrollView("list", page, rect, className);
        if (rowClass != nullptr)
        {
            row = DescribeAt(list, rowClass, Vx::LListBox::kTemplatePart, Vx::RectT<double>{0, 0, 0, rowHeight},
                             RowLooks());
            auto& layout = Layout(row);
            // Up to the vertical bar, as the bars measure against the corner.
            layout.XSizeReference = Vx::SizeReference::NamedControl;
            layout.XSizeControlName = "corner";
            layout.XSizeAbs = 0.0;
        }
        return list;
    }

    // Rows of their own width: a template of the width with an empty text
    // (the text margin), so that every row takes the widest item's width.
    void RowsOfTheirOwnWidth(double width = 20.0)
    {
        auto& layout = Layout(row);
        layout.XSizeReference = Vx::SizeReference::Self;
        layout.XSizeControlName = "";
        layout.XSizeAbs = width;
    }

    Vx::RCPtr<Vx::LListBox> Create()
    {
        CreatePage();
        box = Get<Vx::LListBox>({"list"});
        return box;
    }

    // The texts the rows show, first row first; "-" for a disabled row.
    std::vector<std::string> RowTexts() const
    {
        std::vector<std::string> texts;
        for (std::uint32_t p = 0; p < box->GetRowCount(); ++p)
        {
            const auto r = box->GetRow(p);
            texts.push_back(r->IsEnabled(false) ? r->GetText().GetCString() : "-");
        }
        return texts;
    }

    void AddLines(int count, const char* prefix = "line ")
    {
        for (int i = 0; i < count; ++i)
            box->AddString(Vx::LControl::Text::Format("%s%d", prefix, i));
    }

    // A point in the middle of row p (window coordinates) for the replay.
    std::string RowPoint(int p, int x = 60) const { return std::to_string(20 + x) + " " + std::to_string(30 + 20 * p); }

    Vx::RCPtr<Vx::LControlDescriptor> list;
    Vx::RCPtr<Vx::LControlDescriptor> row;
    Vx::RCPtr<Vx::LListBox> box;
};
} // namespace VxTest

#include "VxFramework/Controls/CheckedListBox.h"
#include "VxFramework/Controls/CheckedListBoxItem.h"

namespace VxTest
{
// A checked list "list" at (20, 20), 200 x 100: rows of 20 whose check box
// (a button of fourteen looks) sits at (2, 2), 16 x 16.  With icons the list
// has four looks, look 3 with four 16 x 16 arrows from the fixture images.
class CheckedListHarness : public ListHarness
{
public:
    Vx::RCPtr<Vx::LControlDescriptor>
    DescribeChecked(const char* className = "Framework.CheckedListBox", bool icons = false,
                    const Vx::RectT<double>& rect = Vx::RectT<double>{20, 20, 200, 100})
    {
        DescribeList(rect, className, "Framework.CheckedListBoxItem");
        DescribeButton(Vx::LCheckedListBoxItem::kCheckBoxPart, Vx::RectT<double>{2, 2, 16, 16}, row);
        if (icons)
        {
            Vx::LookList& looks = *list->GetSkin()->lookList;
            while (looks.GetCount() < 3)
                looks.Add(LookDescriptor(Offsets(0, 0, 0, 0), nullptr, 0xFFFFFFFFu));
            const Vx::RCPtr<Vx::LLookDescriptor> iconLook = Vx::LLookDescriptor::Create("icons");
            for (int i = 0; i < 4; ++i)
            {
                Vx::BitmapSource source;
                source.file = (FixtureFolder() + "/skin/images/arrows.png").c_str();
                source.x = 16 * i;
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
        return list;
    }

    Vx::RCPtr<Vx::LCheckedListBox> CreateChecked()
    {
        Create();
        checked = Get<Vx::LCheckedListBox>({"list"});
        return checked;
    }

    // The check box of row p, as the replay's point in the window.
    static std::string CheckBoxPoint(int p) { return "30 " + std::to_string(30 + 20 * p); }

    Vx::RCPtr<Vx::LCheckedListBox> checked;
};
} // namespace VxTest
