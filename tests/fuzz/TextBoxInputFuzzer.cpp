// Types, pastes and edits arbitrary text in a focused text box of a real root
// window: characters and edit keys through the window as the OS window
// delivers them, pastes through the application's clipboard, selections,
// maximum lengths and character filters set between them.  After every step
// the caret, the anchor and the selection must lie inside the text, on
// characters' starts (never on a continuation byte, even in the program's
// own malformed text), no edit may break whole UTF-8, and no edit may take
// the text beyond its maximum.
//
// The input is a list of steps, each a byte choosing the step and the bytes
// it takes.

#include "tests/VxFramework/Controls/TextBoxSupport.h"
#include "tests/fuzz/QuietArguments.h"
#include "tests/support/MalformedText.h"

#include "VxFramework/System/ClipBoard.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Refused edits write assertion lines to standard error.
    return VxFuzz::QuietStandardError(argc, argv);
}

namespace
{
struct Page
{
    Page()
    {
        h.DescribeTextBox("box", Vx::RectT<double>{40, 40, 240, 24});
        h.CreatePage();
        box = h.Get<Vx::LTextBox>({"box"});
        if (box.IsNull() || box->SetFocus(true) != Vx::VXR_OK)
            std::abort();
        clipboard = h.app->GetClipboard();
        if (clipboard.IsNull())
            std::abort();
    }

    VxTest::TextBoxHarness h;
    Vx::RCPtr<Vx::LTextBox> box;
    Vx::RCPtr<Vx::LClipboard> clipboard;
};

void Check(bool condition, const char* what)
{
    if (!condition)
        VxFuzz::Fail("unsound text box: %s", what);
}

// Whether the text is within its maximum; SetText, as the program's own
// text, may exceed it, but typing and pasting never take a text beyond it.
bool WithinMaximum(const Vx::LTextBox& box)
{
    return box.GetMaxLength() <= 0 || box.GetText().GetLength() <= box.GetMaxLength();
}

void CheckBox(const Vx::LTextBox& box, bool wasWithinMaximum, bool wasWholeEdit)
{
    const std::string text = box.GetText().GetCString();
    const auto length = static_cast<std::int32_t>(text.size());
    // Inside the text already checked; the text's ends are starts, even
    // before a stray continuation byte.
    const auto atStart = [&](std::int32_t position) {
        return position == 0 || position == length ||
               (static_cast<unsigned char>(text[static_cast<std::size_t>(position)]) & 0xC0) != 0x80;
    };
    const std::int32_t caret = box.GetCaret();
    Check(caret >= 0 && caret <= length, "caret outside the text");
    Check(atStart(caret), "caret inside a character");
    const std::int32_t anchor = box.GetAnchor();
    Check(anchor >= 0 && anchor <= length, "anchor outside the text");
    Check(atStart(anchor), "anchor inside a character");
    const std::int32_t start = box.GetSelectionStart();
    const std::int32_t count = box.GetSelectionLength();
    Check(count >= 0, "negative selection");
    if (count > 0)
    {
        Check(start >= 0 && start + count <= length, "selection outside the text");
        Check(atStart(start) && atStart(start + count), "selection ends inside a character");
    }
    if (wasWithinMaximum)
        Check(WithinMaximum(box), "edit took the text beyond its maximum");
    if (wasWholeEdit)
        Check(VxTest::IsWholeUtf8(text), "edit broke whole UTF-8");
}

class Input
{
public:
    Input(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}

    bool Empty() const { return mAt >= mSize; }
    std::uint8_t Byte() { return mAt < mSize ? mData[mAt++] : 0; }
    std::string Bytes(std::size_t count)
    {
        const std::size_t taken = std::min(count, mSize - mAt);
        std::string text(reinterpret_cast<const char*>(mData + mAt), taken);
        mAt += taken;
        return text;
    }

private:
    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mAt = 0;
};

Vx::LTextBox::Text AsText(const std::string& bytes)
{
    // The framework's texts end at a zero byte, as a C string does.
    return Vx::LTextBox::Text(bytes.c_str());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Page* const page = new Page();
    Vx::LTextBox& box = *page->box;
    box.SetCharacterFilter("", true);
    box.SetMaxLength(0);
    box.SetText("");

    static const int kKeys[] = {Vx::Vk::kLeft, Vx::Vk::kRight,  Vx::Vk::kHome,   Vx::Vk::kEnd,
                                Vx::Vk::kBack, Vx::Vk::kDelete, Vx::Vk::kUp,     Vx::Vk::kDown,
                                Vx::Vk::kTab,  Vx::Vk::kReturn, Vx::Vk::kEscape, Vx::Vk::kInsert};
    Input in(data, size);
    while (!in.Empty())
    {
        const std::uint8_t step = in.Byte() % 8;
        // The text the program sets and a maximum set below the text's
        // length are no edits.
        const bool wasWithinMaximum = WithinMaximum(box) && step != 4 && step != 7;
        const bool wasWholeEdit = step != 7 && VxTest::IsWholeUtf8(box.GetText().GetCString());
        switch (step)
        {
        case 0:
            for (const char character : in.Bytes(in.Byte() % 16))
            {
                const int virtualKey = VxTest::TextBoxHarness::VirtualKeyOf(character);
                if (virtualKey != 0)
                    page->h.Key(virtualKey);
                page->h.Key(static_cast<unsigned char>(character));
            }
            break;
        case 1:
            page->clipboard->SetContent(Vx::RCPtr<Vx::LRefCountedObject>(
                Vx::MakeRCPtr<Vx::LClipboard::StringContent>(AsText(in.Bytes(in.Byte())))));
            box.PerformEdit(Vx::LClipboard::kEditPaste);
            break;
        case 2:
        {
            const std::uint8_t key = in.Byte();
            std::uint32_t modifiers = 0;
            if ((key & 0x40) != 0)
                modifiers |= Vx::kModifierShift;
            if ((key & 0x80) != 0)
                modifiers |= Vx::kModifierCtrl;
            page->h.Key(kKeys[(key & 0x3F) % std::size(kKeys)], modifiers);
            break;
        }
        case 3:
        {
            // Byte positions as the program passes them: at a character's
            // start in whole UTF-8 (the last one names the last byte
            // selected, which the box widens to its whole character).
            const std::string text = box.GetText().GetCString();
            const auto start = [&](std::int32_t position) {
                if (VxTest::IsWholeUtf8(text))
                {
                    while (position > 0 && position < static_cast<std::int32_t>(text.size()) &&
                           (static_cast<unsigned char>(text[static_cast<std::size_t>(position)]) & 0xC0) == 0x80)
                        --position;
                }
                return position;
            };
            const std::int32_t first = start(static_cast<std::int8_t>(in.Byte()));
            const std::int32_t last = start(static_cast<std::int8_t>(in.Byte()));
            box.SetSelection(first, last);
            break;
        }
        case 4:
            box.SetMaxLength(in.Byte() % 40);
            break;
        case 5:
        {
            const std::uint8_t how = in.Byte();
            box.SetCharacterFilter(AsText(in.Bytes(how % 8)), (how & 0x80) != 0);
            break;
        }
        case 6:
            box.PerformEdit(in.Byte() % 4);
            break;
        default:
            box.SetText(AsText(in.Bytes(in.Byte() % 64)));
            break;
        }
        CheckBox(box, wasWithinMaximum, wasWholeEdit);
    }
    return 0;
}
