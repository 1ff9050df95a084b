// The text box: typing and the key table through the root window, the
// character filter and the maximum length, the clipboard, validation and its
// notifications, pointer selection, the caret's blink, the cue text and the
// pictures of its states.

#include "tests/VxFramework/Controls/TextBoxSupport.h"

#include "tests/support/CaptureStderr.h"
#include "tests/support/NotificationRecorders.h"

#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/System/ClipBoard.h"

#include "tests/support/MalformedText.h"
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace VxTest;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;
namespace Vk = Vx::Vk;

namespace
{
// These are the modifier bits Press sends with each virtual key. They combine with |, as in the
// Ctrl+Shift+Right row of the key table.
constexpr std::uint32_t kShift = Vx::kModifierShift;
constexpr std::uint32_t kCtrl = Vx::kModifierCtrl;

// One text box at (40, 40), 240 x 24, created and focused.
struct TextBoxPage
{
    // The button "other" gives the page a second control that can take the focus away from the
    // box. The optional label goes in as the box's LABEL instance parameter, which the cue test
    // reads back as the cue text.
    explicit TextBoxPage(const char* label = nullptr)
    {
        h.DescribeTextBox("box", Rect{40, 40, 240, 24});
        if (label != nullptr)
            h.InstanceParam("box", "LABEL", label);
        h.DescribeButton("other", Rect{40, 100, 60, 24});
        h.CreatePage();
        box = h.Get<Vx::LTextBox>({"box"});
    }

    void Focus() { EXPECT_EQ(box->SetFocus(true), Vx::VXR_OK); }

    // The window point over the left quarter of the character at the
    // position (the caret's place before it).
    Vx::PointT<int> PointAt(std::int32_t position)
    {
        const RCPtr<Vx::LTextBox> probe = box;
        const std::int32_t caret = probe->GetCaret();
        // The caret is moved only so that its rect can be read, and the caret is put back two
        // lines below. A call to PointAt therefore leaves the box's caret where it was.
        probe->SetCaret(position, true);
        // Adding 1 to the caret rect's x gives the first pixel of the character at the position,
        // and adding 2 more lands inside its left part. Subtracting the scroll offset keeps the
        // point on the character once the text has scrolled.
        const double x = probe->GetCaretRect().x + 1.0 + 2.0 - probe->GetScrollOffset().x;
        probe->SetCaret(caret, true);
        const Rect inRoot = probe->GetRectInRootWindow();
        // A y of 12 is half of the box's 24-pixel height, which puts the point on the vertically
        // centred text.
        return Vx::PointT<int>{static_cast<int>(inRoot.x + x), static_cast<int>(inRoot.y + 12)};
    }

    std::string Text() const { return box->GetText().GetCString(); }
    // The selection is returned as (start, length), the form every expectation below compares
    // with. SetSelection takes (first, last) instead.
    std::pair<std::int32_t, std::int32_t> Selection() const
    {
        return {box->GetSelectionStart(), box->GetSelectionLength()};
    }

    TextBoxHarness h;
    RCPtr<Vx::LTextBox> box;
};

// ---- Typing and the key table --------------------------------------------------------

TEST(TextBox, TypingInsertsAtTheCaretAndTheCaretFollows)
{
    TextBoxPage p;
    ASSERT_FALSE(p.box.IsNull());
    p.Focus();
    p.h.Type("hello world");
    EXPECT_EQ(p.Text(), "hello world");
    EXPECT_EQ(p.box->GetCaret(), 11);
    // Home puts the caret at 0 and the two Rights move it to 2. "XY" is therefore inserted between
    // "he" and "llo", and the caret ends at 2 + 2 = 4.
    p.h.Press({{Vk::kHome, 0}, {Vk::kRight, 0}, {Vk::kRight, 0}});
    p.h.Type("XY");
    EXPECT_EQ(p.Text(), "heXYllo world");
    EXPECT_EQ(p.box->GetCaret(), 4);
    EXPECT_TRUE(p.box->IsModified());
    // The typed keys went nowhere else.
    EXPECT_TRUE(p.h.app->mHotKeys.empty()) << p.h.app->mHotKeys.front();
}

// Each row of the key table holds the text and caret set before the keys, then the text, caret and
// (start, length) selection expected after the keys.
struct KeyCase
{
    const char* name;
    const char* text;
    std::int32_t caret;
    std::vector<std::pair<int, std::uint32_t>> keys;
    const char* expected;
    std::int32_t caretAfter;
    std::int32_t selectionStart;
    std::int32_t selectionLength;
};

TEST(TextBox, TheKeyTable)
{
    // Some rows worked through. Starting at 4 in "abcdef", two Shift+Lefts select [2, 4);
    // Shift+Right then moves the moving end to 3 and leaves (3, 1), because the anchor stays at 4.
    // Ctrl+Left from 14 stops at 9 and then at 4, both word starts; Ctrl+Right from 4 passes "two"
    // and both spaces to reach 9. Backspace at 3 removes the byte before the caret, while Delete
    // removes the byte after it.
    const std::vector<KeyCase> cases = {
        {"Left and Right step",
         "abc",
         1,
         {{Vk::kRight, 0}, {Vk::kRight, 0}, {Vk::kRight, 0}, {Vk::kLeft, 0}},
         "abc",
         2,
         0,
         0},
        {"Left at 0 stays", "abc", 0, {{Vk::kLeft, 0}}, "abc", 0, 0, 0},
        {"Shift+Left selects backwards", "abcdef", 4, {{Vk::kLeft, kShift}, {Vk::kLeft, kShift}}, "abcdef", 2, 2, 2},
        {"Shift+Right after Shift+Left shrinks",
         "abcdef",
         4,
         {{Vk::kLeft, kShift}, {Vk::kLeft, kShift}, {Vk::kRight, kShift}},
         "abcdef",
         3,
         3,
         1},
        {"Shift+Right selects forwards", "abcdef", 1, {{Vk::kRight, kShift}, {Vk::kRight, kShift}}, "abcdef", 3, 1, 2},
        {"an arrow clears the selection", "abcdef", 1, {{Vk::kRight, kShift}, {Vk::kRight, 0}}, "abcdef", 3, 0, 0},
        {"Ctrl+Left to the word start",
         "one two  three",
         14,
         {{Vk::kLeft, kCtrl}, {Vk::kLeft, kCtrl}},
         "one two  three",
         4,
         0,
         0},
        {"Ctrl+Right past the spaces", "one two  three", 4, {{Vk::kRight, kCtrl}}, "one two  three", 9, 0, 0},
        {"Ctrl+Shift+Right selects to the next word", "one two", 0, {{Vk::kRight, kCtrl | kShift}}, "one two", 4, 0, 4},
        {"Home and End", "abc", 1, {{Vk::kEnd, 0}}, "abc", 3, 0, 0},
        {"Shift+End from the middle", "abcdef", 2, {{Vk::kEnd, kShift}}, "abcdef", 6, 2, 4},
        {"Shift+Home from the middle", "abcdef", 4, {{Vk::kHome, kShift}}, "abcdef", 0, 0, 4},
        // Home, then three to the right: the anchor at 0.  Nothing lies
        // before it, so nothing is selected (not the whole text).
        {"Shift+Home with the anchor at 0",
         "abcdef",
         0,
         {{Vk::kRight, kShift}, {Vk::kRight, kShift}, {Vk::kRight, kShift}, {Vk::kHome, kShift}},
         "abcdef",
         0,
         0,
         0},
        {"Backspace", "abcdef", 3, {{Vk::kBack, 0}}, "abdef", 2, 0, 0},
        {"Backspace at 0", "abc", 0, {{Vk::kBack, 0}}, "abc", 0, 0, 0},
        {"Shift+Delete deletes backwards like Backspace", "abcdef", 3, {{Vk::kDelete, kShift}}, "abdef", 2, 0, 0},
        {"Delete", "abcdef", 3, {{Vk::kDelete, 0}}, "abcef", 3, 0, 0},
        {"Delete at the end", "abc", 3, {{Vk::kDelete, 0}}, "abc", 3, 0, 0},
        {"Ctrl+Delete to the end", "abcdef", 2, {{Vk::kDelete, kCtrl}}, "ab", 2, 0, 0},
        {"Backspace deletes the selection",
         "abcdef",
         1,
         {{Vk::kRight, kShift}, {Vk::kRight, kShift}, {Vk::kBack, 0}},
         "adef",
         1,
         0,
         0},
        {"Delete deletes the selection", "abcdef", 4, {{Vk::kLeft, kShift}, {Vk::kDelete, 0}}, "abcef", 3, 0, 0},
        // UTF-8: "é" is two bytes, "€" three; the caret never stops inside
        // one, and deleting takes the whole character.
        {"Left over a two-byte character", "a\xC3\xA9", 3, {{Vk::kLeft, 0}}, "a\xC3\xA9", 1, 0, 0},
        {"Right over a three-byte character",
         "\xE2\x82\xAC"
         "b",
         0,
         {{Vk::kRight, 0}},
         "\xE2\x82\xAC"
         "b",
         3,
         0,
         0},
        {"Backspace takes the whole character", "a\xC3\xA9z", 3, {{Vk::kBack, 0}}, "az", 1, 0, 0},
        {"Delete takes the whole character",
         "a\xE2\x82\xAC"
         "z",
         1,
         {{Vk::kDelete, 0}},
         "az",
         1,
         0,
         0},
        {"Shift+Left selects the whole character", "a\xC3\xA9", 3, {{Vk::kLeft, kShift}}, "a\xC3\xA9", 1, 1, 2},
    };
    for (const KeyCase& c : cases)
    {
        // Each row gets a fresh page, so no selection, anchor, filter or maximum carries over from
        // the row before.
        TextBoxPage p;
        p.Focus();
        p.box->SetText(c.text);
        // SetCaret reports VXR_NOTHING_DONE when the caret is already at the position asked for.
        // SetText has just put the caret at 0, so only rows that start at 0 get that result.
        ASSERT_EQ(p.box->SetCaret(c.caret, false), c.caret == 0 ? Vx::VXR_NOTHING_DONE : Vx::VXR_OK) << c.name;
        p.h.Press(c.keys);
        EXPECT_EQ(p.Text(), c.expected) << c.name;
        EXPECT_EQ(p.box->GetCaret(), c.caretAfter) << c.name;
        EXPECT_EQ(p.Selection(), std::make_pair(c.selectionStart, c.selectionLength)) << c.name;
    }
}

TEST(TextBox, VerticalArrowsAreConsumedOnlyWithTheVerticalKeysFlag)
{
    TextBoxPage p;
    p.Focus();
    // Without the vertical keys flag, the box leaves Up and Down alone whatever the modifiers are,
    // so both keys reach the application's hot-key list.
    p.h.Press({{Vk::kUp, 0}, {Vk::kDown, kShift}});
    EXPECT_EQ(p.h.app->mHotKeys.size(), 2u) << "both went on to the application";
    p.h.app->mHotKeys.clear();
    // With the flag on, the box consumes both keys, including Down with Ctrl and Shift held.
    p.box->SetVerticalKeys(true);
    p.h.Press({{Vk::kUp, 0}, {Vk::kDown, kCtrl | kShift}});
    EXPECT_TRUE(p.h.app->mHotKeys.empty());
}

// ---- Filter, maximum length, characters ------------------------------------------------

TEST(TextBox, TheCharacterFilterConsumesRefusedCharacters)
{
    TextBoxPage p;
    p.Focus();
    // With true, the string lists the characters allowed. The letters of "a1b2" are left out, yet
    // the box still consumes them instead of passing them on.
    p.box->SetCharacterFilter("0123456789", true);
    p.h.Type("a1b2");
    EXPECT_EQ(p.Text(), "12");
    EXPECT_TRUE(p.h.app->mHotKeys.empty()) << "the letters were consumed";

    p.box->SetText("");
    // With false, the string lists the characters refused: 'x' and 'y' are dropped and 'a' and 'b'
    // are kept.
    p.box->SetCharacterFilter("xy", false);
    p.h.Type("axyb");
    EXPECT_EQ(p.Text(), "ab");
}

TEST(TextBox, TheMaximumLengthHoldsTypedTextAndCutsLongerText)
{
    TextBoxPage p;
    p.Focus();
    // Of the 22 characters typed, the last three find the text already at 19 and are dropped,
    // while the caret stays at the end, 19.
    EXPECT_EQ(p.box->SetMaxLength(19), Vx::VXR_OK);
    p.h.Type("0123456789ABCDEFGHIJKL");
    EXPECT_EQ(p.Text(), "0123456789ABCDEFGHI");
    EXPECT_EQ(p.box->GetCaret(), 19);
    EXPECT_TRUE(p.h.app->mHotKeys.empty()) << "a character at the maximum is still consumed";

    // With a selection the character replaces it.
    p.h.Press({{Vk::kLeft, kShift}, {Vk::kLeft, kShift}});
    // The two Shift+Lefts select "HI", the last two characters. The 'z' replaces both, so the text
    // becomes 18 characters long with the caret at 18.
    p.h.Type("z");
    EXPECT_EQ(p.Text(), "0123456789ABCDEFGz");
    EXPECT_EQ(p.box->GetCaret(), 18);

    // A program may set a longer text: a typed character then only takes
    // the selection away, and the caret stays where it was.
    p.box->SetText("0123456789ABCDEFGHIJ");
    // SetSelection takes the first and last byte, both included, so (2, 2) selects the single "2".
    // Removing it leaves 19 characters, which is the maximum, so the 'z' is not inserted and the
    // caret ends at 2.
    p.box->SetSelection(2, 2);
    p.box->SetCaret(3, false);
    p.h.Type("z");
    EXPECT_EQ(p.Text(), "013456789ABCDEFGHIJ");
    EXPECT_EQ(p.box->GetCaret(), 2);

    // A shorter maximum cuts the text, never inside a character.
    p.box->SetText("abc\xC3\xA9");
    // A maximum of 4 would end inside the two-byte character that starts at byte 3, so the text is
    // cut back to 3 and the caret is clamped to the new end.
    EXPECT_EQ(p.box->SetMaxLength(4), Vx::VXR_OK);
    EXPECT_EQ(p.Text(), "abc");
    EXPECT_EQ(p.box->GetCaret(), 3);
    CaptureStderr capture;
    // A negative maximum is refused, with a message naming TextBox.cpp written to stderr, and the
    // maximum stays at 4.
    EXPECT_EQ(p.box->SetMaxLength(-1), Vx::VXR_E_INVALIDARG);
    EXPECT_NE(capture.Finish().find("TextBox.cpp"), std::string::npos);
    EXPECT_EQ(p.box->GetMaxLength(), 4);
}

TEST(TextBox, NonPrintableCharactersAreNotInsertedAndGoOn)
{
    TextBoxPage p;
    p.Focus();
    p.box->SetText("ab");
    p.box->SetCaret(2, false);
    // Each code is dispatched to the window as a character with no virtual key before it. None of
    // them is inserted, and all four count as unhandled and reach the application.
    for (const unsigned short character : {9, 0x7F, 0xE9, 0x1B})
        p.h.window->DispatchKey(Vx::LKeyParam::Create(Vx::KeyCode(character, 0), 1));
    EXPECT_EQ(p.Text(), "ab");
    EXPECT_EQ(p.h.app->mHotKeys.size(), 4u) << "each went on to the application";
}

TEST(TextBox, BadPositionsAreRefusedAndChangeNothing)
{
    TextBoxPage p;
    p.box->SetText("abc");
    // On "abc", positions below 0 or past 3 are refused. The caret stays at 0, where SetText put
    // it.
    EXPECT_EQ(p.box->SetCaret(-1, false), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(p.box->SetCaret(4, true), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(p.box->GetCaret(), 0);
    EXPECT_EQ(p.box->SetSelection(1, 2), Vx::VXR_OK);
    // Each pair is (first, last): first before 0, first at 3 past the last byte, last at 3 past
    // the last byte, and last at -5. Only -1 in both places, or a last of -1 after 0, has a
    // meaning.
    for (const auto& [first, last] : std::vector<std::pair<int, int>>{{-2, 1}, {3, 1}, {0, 3}, {1, -5}})
    {
        EXPECT_EQ(p.box->SetSelection(first, last), Vx::VXR_E_INVALIDARG) << first << ", " << last;
        EXPECT_EQ(p.Selection(), std::make_pair(1, 2));
    }
    EXPECT_EQ(p.box->SetSelection(0, -1), Vx::VXR_OK);
    EXPECT_EQ(p.Selection(), std::make_pair(0, 3)) << "(0, -1) selects everything";
    // DeleteRange takes (start, length), so (2, 5) runs past the end of the three-byte text and
    // nothing is deleted.
    EXPECT_EQ(p.box->DeleteRange(2, 5), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(p.Text(), "abc");

    // A shorter text set without moving the caret to the start keeps the
    // caret inside it.
    p.box->SetCaret(3, false);
    // With false, the caret keeps its place, clamped to the new one-byte text: 3 becomes 1.
    EXPECT_EQ(p.box->SetTextEx("x", false), Vx::VXR_OK);
    EXPECT_EQ(p.box->GetCaret(), 1);
    // Left from the clamped caret reaches 0, which shows the clamped position is one that keys can
    // move on from.
    p.h.Press({{Vk::kLeft, 0}});
    EXPECT_EQ(p.box->GetCaret(), 0);
}

// ---- Clipboard ---------------------------------------------------------------------------

TEST(TextBox, CutCopyPasteAndDeleteThroughTheApplicationsClipboard)
{
    TextBoxPage p;
    p.Focus();
    const RCPtr<Vx::LClipboard> clipboard = p.h.app->GetClipboard();
    ASSERT_FALSE(clipboard.IsNull());
    p.box->SetText("hello world");

    // Without a selection only a paste is possible.
    EXPECT_FALSE(p.box->CanPerformEdit(Vx::LClipboard::kEditCopy));
    EXPECT_FALSE(p.box->CanPerformEdit(Vx::LClipboard::kEditCut));
    EXPECT_FALSE(p.box->CanPerformEdit(Vx::LClipboard::kEditDelete));
    // PerformEdit refuses an edit that CanPerformEdit rejects and returns VXR_E_FAIL.
    EXPECT_EQ(p.box->PerformEdit(Vx::LClipboard::kEditCopy), Vx::VXR_E_FAIL);

    // (0, 4) selects bytes 0 to 4 inclusive, which is "hello". EditFocused reaches the box because
    // it holds the focus; Copy leaves the text as it is and Cut then removes the word.
    p.box->SetSelection(0, 4);
    EXPECT_EQ(clipboard->EditFocused(Vx::LClipboard::kEditCopy), Vx::VXR_OK);
    EXPECT_EQ(p.Text(), "hello world");
    EXPECT_EQ(clipboard->EditFocused(Vx::LClipboard::kEditCut), Vx::VXR_OK);
    EXPECT_EQ(p.Text(), " world");
    EXPECT_EQ(p.box->GetCaret(), 0);

    // Paste at the end, then over a selection.
    p.h.Press({{Vk::kEnd, 0}});
    // The paste brings back "hello" from the cut and puts it at the end of " world", leaving the
    // caret at 6 + 5 = 11.
    EXPECT_EQ(clipboard->EditFocused(Vx::LClipboard::kEditPaste), Vx::VXR_OK);
    EXPECT_EQ(p.Text(), " worldhello");
    EXPECT_EQ(p.box->GetCaret(), 11);
    // (1, 5) is "world" in " worldhello". The paste replaces it and leaves the caret after the
    // five pasted bytes, at 1 + 5 = 6.
    p.box->SetSelection(1, 5);
    EXPECT_EQ(p.box->PerformEdit(Vx::LClipboard::kEditPaste), Vx::VXR_OK);
    EXPECT_EQ(p.Text(), " hellohello");
    EXPECT_EQ(p.box->GetCaret(), 6);

    // (0, 0) selects the single character at 0, the leading space, and the delete removes it.
    p.box->SetSelection(0, 0);
    EXPECT_EQ(clipboard->EditFocused(Vx::LClipboard::kEditDelete), Vx::VXR_OK);
    EXPECT_EQ(p.Text(), "hellohello");
}

TEST(TextBox, APasteGoesThroughTheFilterAndKeepsTheMaximum)
{
    TextBoxPage p;
    p.Focus();
    const RCPtr<Vx::LClipboard> clipboard = p.h.app->GetClipboard();
    // Only digits are allowed, so of "a1b2c3" only "123" arrives and the caret ends at 3.
    p.box->SetCharacterFilter("0123456789", true);
    clipboard->SetContent(RCPtr<Vx::LRefCountedObject>(Vx::MakeRCPtr<Vx::LClipboard::StringContent>("a1b2c3")));
    EXPECT_EQ(p.box->PerformEdit(Vx::LClipboard::kEditPaste), Vx::VXR_OK);
    EXPECT_EQ(p.Text(), "123") << "letters refused by the filter are left out";
    EXPECT_EQ(p.box->GetCaret(), 3);

    // "a1b2c3" brings three characters: 5 + 3 fits 8 (the letters do not
    // count), but not 7; a refused paste keeps the text.
    p.box->SetText("12345");
    p.box->SetCaret(5, false);
    p.box->SetMaxLength(7);
    // Five characters plus three digits exceed a maximum of 7. Paste is then not offered at all,
    // rather than cut short to fit.
    EXPECT_FALSE(p.box->CanPerformEdit(Vx::LClipboard::kEditPaste));
    EXPECT_EQ(p.box->PerformEdit(Vx::LClipboard::kEditPaste), Vx::VXR_E_FAIL);
    EXPECT_EQ(p.Text(), "12345");
    p.box->SetMaxLength(8);
    EXPECT_TRUE(p.box->CanPerformEdit(Vx::LClipboard::kEditPaste));
    EXPECT_EQ(p.box->PerformEdit(Vx::LClipboard::kEditPaste), Vx::VXR_OK);
    EXPECT_EQ(p.Text(), "12345123");

    // Nothing left after the filter, whether it lists what it allows or what
    // it refuses: nothing to paste, so it is not offered, and a selection is
    // not replaced by nothing.
    p.box->SetMaxLength(0);
    const struct
    {
        const char* filter;
        bool allows;
        const char* pasted;
    } refused[] = {{"0123456789", true, "abc"}, {"abc", false, "cab"}, {"", true, ""}};
    for (const auto& c : refused)
    {
        SCOPED_TRACE(std::string(c.filter) + (c.allows ? " allows " : " refuses ") + c.pasted);
        p.box->SetCharacterFilter(c.filter, c.allows);
        clipboard->SetContent(RCPtr<Vx::LRefCountedObject>(Vx::MakeRCPtr<Vx::LClipboard::StringContent>(c.pasted)));
        // Each refused paste is tried first with no selection and then over (2, 4). Either way the
        // text and the selection stay as they were.
        p.box->SetSelection(-1, -1);
        EXPECT_FALSE(p.box->CanPerformEdit(Vx::LClipboard::kEditPaste));
        EXPECT_FALSE(clipboard->CanEditFocused(Vx::LClipboard::kEditPaste));
        EXPECT_EQ(p.box->PerformEdit(Vx::LClipboard::kEditPaste), Vx::VXR_E_FAIL);
        ASSERT_EQ(p.box->SetSelection(2, 4), Vx::VXR_OK);
        const auto selection = p.Selection();
        EXPECT_FALSE(p.box->CanPerformEdit(Vx::LClipboard::kEditPaste));
        EXPECT_EQ(p.box->PerformEdit(Vx::LClipboard::kEditPaste), Vx::VXR_E_FAIL);
        EXPECT_EQ(p.Text(), "12345123");
        EXPECT_EQ(p.Selection(), selection);
    }
    // One character the filter lets through is enough.
    p.box->SetCharacterFilter("abc", false);
    // 'x' is the one character not on the refused list, and that alone is enough for Paste to be
    // offered.
    clipboard->SetContent(RCPtr<Vx::LRefCountedObject>(Vx::MakeRCPtr<Vx::LClipboard::StringContent>("cxb")));
    EXPECT_TRUE(p.box->CanPerformEdit(Vx::LClipboard::kEditPaste));
}

// Copied text goes to the system clipboard through JUCE, which wrote past its
// buffer on malformed UTF-8: each byte that starts no character arrives as
// U+FFFD.
TEST(TextBox, MalformedTextIsPastedWithReplacementCharacters)
{
    TextBoxPage p;
    p.Focus();
    const RCPtr<Vx::LClipboard> clipboard = p.h.app->GetClipboard();
    clipboard->SetContent(
        RCPtr<Vx::LRefCountedObject>(Vx::MakeRCPtr<Vx::LClipboard::StringContent>("a\xFF\xFE\xC3(\xE2")));
    // The valid "a" and "(" pass through unchanged, and each byte that starts no character is
    // replaced by the three bytes of U+FFFD.
    EXPECT_EQ(p.box->PerformEdit(Vx::LClipboard::kEditPaste), Vx::VXR_OK);
    EXPECT_EQ(p.Text(), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD");
}

// Whether the text is whole UTF-8 and every position the box keeps stands
// at a character's start: the caret, the anchor and both ends of the
// selection.
::testing::AssertionResult WholeAndOnCharacterStarts(const Vx::LTextBox& box)
{
    const std::string text = box.GetText().GetCString();
    if (!VxTest::IsWholeUtf8(text))
        return ::testing::AssertionFailure() << "broken UTF-8 " << ::testing::PrintToString(text);
    // A position counts as a start when it lies in [0, size] and is either the end of the text or
    // a byte that is not a UTF-8 continuation byte. Continuation bytes have 10 as their top two
    // bits, which the mask 0xC0 compared with 0x80 picks out.
    const auto atStart = [&text](std::int32_t position) {
        return position >= 0 && position <= static_cast<std::int32_t>(text.size()) &&
               (position == static_cast<std::int32_t>(text.size()) ||
                (static_cast<unsigned char>(text[static_cast<std::size_t>(position)]) & 0xC0u) != 0x80u);
    };
    const std::int32_t start = box.GetSelectionStart();
    // The end is one past the selection's last byte, so it too must be a character start or the
    // end of the text.
    const std::int32_t end = start + box.GetSelectionLength();
    const std::pair<const char*, std::int32_t> positions[] = {
        {"caret", box.GetCaret()}, {"anchor", box.GetAnchor()}, {"selection start", start}, {"selection end", end}};
    for (const auto& [what, position] : positions)
    {
        if (!atStart(position))
            return ::testing::AssertionFailure()
                   << what << " " << position << " is inside a character of " << ::testing::PrintToString(text);
    }
    return ::testing::AssertionSuccess();
}

// A paste of malformed text (each byte that starts no character arrives as
// the three bytes of U+FFFD), then selections, deletions and typing in
// different orders.  A selection's last byte names a whole character, so a
// selection never ends inside one, and no edit leaves the text broken or a
// position inside a character.
TEST(TextBox, MalformedPastesThenSelectionsAndDeletionsKeepWholeCharacters)
{
    // Each step names one action, and a and b carry its arguments as noted. Arguments a step does
    // not use stay 0.
    enum Kind
    {
        kSelect, // SetSelection(a, b)
        kKey,    // the virtual key a with the modifiers b
        kDeleteEdit,
        kPasteEdit, // the clipboard's text is the case's second paste
        kType,      // the character a
        kCaret,     // SetCaret(a, false)
    };
    struct Step
    {
        Kind kind;
        int a = 0;
        int b = 0;
    };
    struct Case
    {
        const char* name;
        const char* pasted;
        std::vector<Step> steps;
        const char* expected;
        std::int32_t caret;
        std::pair<std::int32_t, std::int32_t> selection;
        // Only the row that uses kPasteEdit sets secondPaste; every other row keeps the empty
        // default.
        const char* secondPaste = "";
    };
    // SetSelection widens both ends to whole characters, and its two arguments may come in either
    // order. On the 8 bytes FFFD ( FFFD l, (3, 4) runs from "(" through the character whose lead
    // byte is 4, which is bytes 3 to 6. Deleting them leaves FFFD l with the caret at 3. Likewise,
    // (5, 1) covers bytes 0 to 6, and a Delete then leaves "l".
    const std::vector<Case> cases = {
        // The fuzz target's find: "\xFF(\xE2l" is FFFD ( FFFD l, 8 bytes.
        // (4, 3) selected only the lead byte of the second FFFD, Backspace
        // left its two continuation bytes, and (2, 1) then Delete put the
        // caret at byte 1 of a text whole again.
        {"select (4, 3), Backspace, select (2, 1), Delete",
         "\xFF(\xE2l",
         {{kSelect, 4, 3}, {kKey, Vk::kBack, 0}, {kSelect, 2, 1}, {kDeleteEdit}},
         "l",
         0,
         {0, 0}},
        {"the last byte at a character's start selects the character",
         "\xFF(\xE2l",
         {{kSelect, 3, 4}, {kDeleteEdit}},
         "\xEF\xBF\xBDl",
         3,
         {0, 0}},
        {"both ends inside characters", "\xFF(\xE2l", {{kSelect, 5, 1}, {kKey, Vk::kDelete, 0}}, "l", 0, {0, 0}},
        {"the selection typed over", "\xFE\xFF", {{kSelect, 3, 3}, {kType, 'x'}}, "\xEF\xBF\xBDx", 4, {0, 0}},
        {"a malformed paste over a selection ending on a lead byte",
         "a\xFF"
         "b",
         {{kSelect, 1, 1}, {kPasteEdit}},
         "a\xEF\xBF\xBD"
         "b",
         4,
         {0, 0},
         "\xC3"},
        {"Backspace first, then a selection inside the character",
         "\xFF\xFF",
         {{kKey, Vk::kBack, 0}, {kSelect, 1, 2}, {kType, 'y'}},
         "y",
         1,
         {0, 0}},
        // A caret the program put away from the selection: Shift and an
        // arrow step the selection's moving end by the character there, not
        // by the one at the caret.
        {"Shift+Left with the caret after the selection",
         "\xFF"
         "ab",
         {{kKey, Vk::kHome, 0},
          {kKey, Vk::kRight, kShift},
          {kCaret, 5},
          {kKey, Vk::kLeft, kShift},
          {kKey, Vk::kBack, 0}},
         "\xEF\xBF\xBD"
         "b",
         3,
         {0, 0}},
        {"Shift+Right with the caret before the selection",
         "a\xFF",
         {{kKey, Vk::kLeft, kShift}, {kCaret, 0}, {kKey, Vk::kRight, kShift}, {kType, 'z'}},
         "az\xEF\xBF\xBD",
         2,
         {0, 0}},
        {"Shift+Right growing the selection over a character",
         "a\xFF\xFF",
         {{kKey, Vk::kHome, 0},
          {kKey, Vk::kRight, kShift},
          {kCaret, 0},
          {kKey, Vk::kRight, kShift},
          {kKey, Vk::kBack, 0}},
         "\xEF\xBF\xBD",
         0,
         {0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextBoxPage p;
        p.Focus();
        const RCPtr<Vx::LClipboard> clipboard = p.h.app->GetClipboard();
        // Each paste replaces the clipboard content and goes through PerformEdit. The first paste
        // therefore fills the empty box at caret 0.
        const auto paste = [&](const char* text) {
            clipboard->SetContent(RCPtr<Vx::LRefCountedObject>(Vx::MakeRCPtr<Vx::LClipboard::StringContent>(text)));
            EXPECT_EQ(p.box->PerformEdit(Vx::LClipboard::kEditPaste), Vx::VXR_OK);
        };
        paste(c.pasted);
        for (std::size_t i = 0; i < c.steps.size(); ++i)
        {
            const Step& step = c.steps[i];
            switch (step.kind)
            {
            case kSelect:
                EXPECT_EQ(p.box->SetSelection(step.a, step.b), Vx::VXR_OK) << "step " << i;
                break;
            case kKey:
                p.h.Press({{step.a, static_cast<std::uint32_t>(step.b)}});
                break;
            case kDeleteEdit:
                EXPECT_EQ(p.box->PerformEdit(Vx::LClipboard::kEditDelete), Vx::VXR_OK) << "step " << i;
                break;
            case kPasteEdit:
                paste(c.secondPaste);
                break;
            case kType:
                p.h.Type(std::string(1, static_cast<char>(step.a)));
                break;
            case kCaret:
                EXPECT_EQ(p.box->SetCaret(step.a, false), Vx::VXR_OK) << "step " << i;
                break;
            }
            // The check runs after every step, not only at the end. A step that breaks the text or
            // leaves a position inside a character is therefore named by its index, even when a
            // later step would repair it.
            EXPECT_TRUE(WholeAndOnCharacterStarts(*p.box)) << "after step " << i;
        }
        EXPECT_EQ(p.Text(), c.expected);
        EXPECT_EQ(p.box->GetCaret(), c.caret);
        EXPECT_EQ(p.Selection(), c.selection);
    }
}

// A caret position inside a character names no place to stand: SetCaret,
// SelectTo and DeleteRange refuse it as they refuse one outside the text.
// Positions the box finds itself (a text set under the caret, word moves in
// the program's own malformed text) go back to a character's start.
TEST(TextBox, PositionsInsideACharacterAreRefusedAndTheBoxsOwnStayOnStarts)
{
    TextBoxPage p;
    p.Focus();
    p.box->SetText("a\xE2\x82\xAC"
                   "b");
    // Setting the caret to 4 and then calling SelectTo(1) leaves the anchor at 4 and the caret at
    // 1, which selects the three-byte character between them: (1, 3).
    ASSERT_EQ(p.box->SetCaret(4, false), Vx::VXR_OK);
    ASSERT_EQ(p.box->SelectTo(1), Vx::VXR_OK);
    // Bytes 2 and 3 lie inside the character that starts at 1. Every call refuses them, and the
    // caret and selection stay as they were.
    for (const std::int32_t inside : {2, 3})
    {
        EXPECT_EQ(p.box->SetCaret(inside, true), Vx::VXR_E_INVALIDARG) << inside;
        EXPECT_EQ(p.box->SelectTo(inside), Vx::VXR_E_INVALIDARG) << inside;
        EXPECT_EQ(p.box->DeleteRange(inside, 1), Vx::VXR_E_INVALIDARG) << inside;
        // DeleteRange(1, inside - 1) takes 1 or 2 bytes from byte 1, so its end falls at 2 or 3,
        // inside the character.
        EXPECT_EQ(p.box->DeleteRange(1, inside - 1), Vx::VXR_E_INVALIDARG) << inside;
        EXPECT_EQ(p.box->GetCaret(), 1);
        EXPECT_EQ(p.Selection(), std::make_pair(1, 3));
    }
    EXPECT_EQ(p.Text(), "a\xE2\x82\xAC"
                        "b");
    // (1, 3) covers exactly the whole character, so both its start and its end lie on character
    // boundaries.
    EXPECT_EQ(p.box->DeleteRange(1, 3), Vx::VXR_OK);
    EXPECT_EQ(p.Text(), "ab");

    // A new text with a character over the caret's old place.
    p.box->SetCaret(2, false);
    EXPECT_EQ(p.box->SetTextEx("\xE2\x82\xAC"
                               "x",
                               false),
              Vx::VXR_OK);
    EXPECT_EQ(p.box->GetCaret(), 0);
    EXPECT_EQ(p.box->GetAnchor(), 0);

    // The program's malformed text: a stray continuation byte belongs to
    // the character before it, so a word move never stops on one, and
    // Backspace after it leaves no half character behind.
    p.box->SetText("\xC3 \xA9");
    // The stray byte at 2 counts as part of the space at 1. Ctrl+Left from 3 therefore stops at 1
    // and Ctrl+Right from 0 stops at 3, never at 2, and Backspace at 3 removes bytes 1 and 2
    // together.
    p.h.Press({{Vk::kEnd, 0}, {Vk::kLeft, kCtrl}});
    EXPECT_EQ(p.box->GetCaret(), 1);
    p.h.Press({{Vk::kHome, 0}, {Vk::kRight, kCtrl}});
    EXPECT_EQ(p.box->GetCaret(), 3);
    p.h.Press({{Vk::kBack, 0}});
    EXPECT_EQ(p.Text(), "\xC3") << "not a whole character with the caret inside";
    EXPECT_EQ(p.box->GetCaret(), 1);
}

TEST(TextBox, PastedUtf8TextIsEditedByWholeCharacters)
{
    TextBoxPage p;
    p.Focus();
    const RCPtr<Vx::LClipboard> clipboard = p.h.app->GetClipboard();
    clipboard->SetContent(
        RCPtr<Vx::LRefCountedObject>(Vx::MakeRCPtr<Vx::LClipboard::StringContent>("x\xC3\xA9\xE2\x82\xAC")));
    // The three pasted characters take 1, 2 and 3 bytes, which puts the caret at byte 6.
    EXPECT_EQ(p.box->PerformEdit(Vx::LClipboard::kEditPaste), Vx::VXR_OK);
    EXPECT_EQ(p.box->GetCaret(), 6);
    // Backspace removes the three-byte character and leaves the caret at 3. Left then steps over
    // the two-byte character to 1, and Shift+Left selects the 'x' back to 0.
    p.h.Press({{Vk::kBack, 0}, {Vk::kLeft, 0}, {Vk::kLeft, kShift}});
    EXPECT_EQ(p.Text(), "x\xC3\xA9");
    EXPECT_EQ(p.Selection(), std::make_pair(0, 1));
    EXPECT_EQ(p.box->GetCaret(), 0);
}

// ---- Validation and notifications --------------------------------------------------------

TEST(TextBox, SetTextSendsATextChangeAndPutsTheCaretAtTheStart)
{
    TextBoxPage p;
    p.Focus();
    p.h.Type("abc");
    p.box->SetSelection(0, 1);
    std::vector<std::string> log;
    const auto client = Vx::MakeRCPtr<RecordingClient>("client", &log);
    // The client appends "name:id" to log for each notification it gets. Only text changes are
    // registered here.
    client->Register(RCPtr<Vx::LNotificationDistributor>(p.box), Vx::Nid::kTextBoxTextChange, 0);
    EXPECT_EQ(p.box->SetText("new text"), Vx::VXR_OK);
    EXPECT_EQ(p.box->GetCaret(), 0);
    EXPECT_EQ(p.Selection(), std::make_pair(0, 0));
    // Setting the same text again changes nothing and sends nothing, so the log holds one entry.
    EXPECT_EQ(p.box->SetText("new text"), Vx::VXR_NOTHING_DONE) << "unchanged";
    EXPECT_EQ(log, std::vector<std::string>{"client:NID_TEXTBOX_TEXT_CHANGE"});
    // An edit keeps the caret after the change.
    p.h.Press({{Vk::kEnd, 0}});
    // A typed character leaves the caret after itself, at 8 + 1 = 9. SetText, by contrast, moves
    // the caret back to 0.
    p.h.Type("!");
    EXPECT_EQ(p.box->GetCaret(), 9);
}

TEST(TextBox, ACorrectionSendsOneTextChangeBeforeValidated)
{
    TextBoxPage p;
    p.Focus();
    p.h.Type("abc");
    std::vector<std::string> log;
    const auto client = Vx::MakeRCPtr<RecordingClient>("client", &log);
    // While validating, the client sees the typed text in inputText and writes its correction to
    // text. The box then takes the correction as its new text.
    client->mAction = [](RecordingClient&, const RCPtr<Vx::LNotificationDistributor>&,
                         const Vx::ConstRCPtr<Vx::LNotification>& notification) {
        if (std::string(notification->GetId()) != Vx::Nid::kTextBoxValidating)
            return;
        const auto params = Vx::NotificationParam<Vx::LTextValidationParams>(notification);
        EXPECT_EQ(std::string(params->inputText.GetCString()), "abc");
        params->text = "ABC";
    };
    for (const char* id : {Vx::Nid::kTextBoxTextChange, Vx::Nid::kTextBoxValidating, Vx::Nid::kTextBoxValidated})
        client->Register(RCPtr<Vx::LNotificationDistributor>(p.box), id, 0);
    // Return starts validation. The log shows the text change for the correction sent between
    // validating and validated.
    p.h.Press({{Vk::kReturn, 0}});
    EXPECT_EQ(p.Text(), "ABC");
    EXPECT_EQ(log, (std::vector<std::string>{"client:NID_TEXTBOX_VALIDATING", "client:NID_TEXTBOX_TEXT_CHANGE",
                                             "client:NID_TEXTBOX_VALIDATED"}));
    EXPECT_EQ(p.h.app->mHotKeys.size(), 1u) << "a valid Return goes on";
}

TEST(TextBox, ARejectionKeepsTheFocusAndConsumesReturn)
{
    TextBoxPage p;
    p.Focus();
    p.h.Type("bad");
    std::vector<std::string> log;
    const auto client = Vx::MakeRCPtr<RecordingClient>("client", &log);
    client->mAction = [](RecordingClient&, const RCPtr<Vx::LNotificationDistributor>&,
                         const Vx::ConstRCPtr<Vx::LNotification>& notification) {
        // Clearing valid rejects the text. Nothing corrects it, so it stays "bad".
        if (std::string(notification->GetId()) == Vx::Nid::kTextBoxValidating)
            Vx::NotificationParam<Vx::LTextValidationParams>(notification)->valid = false;
    };
    client->Register(RCPtr<Vx::LNotificationDistributor>(p.box), Vx::Nid::kTextBoxValidating, 0);
    client->Register(RCPtr<Vx::LNotificationDistributor>(p.box), Vx::Nid::kTextBoxValidated, 0);
    p.h.Press({{Vk::kReturn, 0}});
    EXPECT_TRUE(p.h.app->mHotKeys.empty()) << "an invalid Return is consumed";
    const RCPtr<Vx::LControl> other = p.h.Get<Vx::LControl>({"other"});
    // While its text is rejected, the box keeps the focus, and another control asking for it gets
    // VXR_E_FAIL.
    EXPECT_EQ(other->SetFocus(true), Vx::VXR_E_FAIL);
    EXPECT_EQ(p.h.FocusName(), "box");
    EXPECT_EQ(p.Text(), "bad");
    // The two validating entries match the two attempts, Return and the focus request. No
    // validated follows either of them.
    EXPECT_EQ(log, (std::vector<std::string>{"client:NID_TEXTBOX_VALIDATING", "client:NID_TEXTBOX_VALIDATING"}));
}

// ---- Pointer ----------------------------------------------------------------------------

TEST(TextBox, PressesPlaceTheCaretAndDragsAndShiftPressesSelect)
{
    TextBoxPage p;
    p.box->SetText("abcdefgh");
    const auto at = [&p](std::int32_t position) { return p.PointAt(position); };
    // Builds one replay line: the time, the event, the window point and any extra fields such as
    // mods.
    const auto line = [](int time, const char* event, Vx::PointT<int> point, const char* extra = "") {
        return std::to_string(time) + " " + event + " " + std::to_string(point.x) + " " + std::to_string(point.y) +
               extra + "\n";
    };
    p.h.ReplayFrom(line(1000, "down 1", at(2)) + line(1010, "up 1", at(2)));
    EXPECT_EQ(p.h.FocusName(), "box");
    EXPECT_EQ(p.box->GetCaret(), 2);
    // With mods=8, the press at 5 extends the selection from the caret at 2, giving (2, 3) with
    // the caret at 5.
    p.h.ReplayFrom(line(1000, "down 1", at(5), " mods=8") + line(1010, "up 1", at(5), " mods=8"));
    EXPECT_EQ(p.Selection(), std::make_pair(2, 3));
    EXPECT_EQ(p.box->GetCaret(), 5);
    // A drag from 1 to 6, and back past the start.
    p.h.ReplayFrom(line(1000, "down 1", at(1)) + line(1020, "move", at(4)) + line(1040, "move", at(6)) +
                   line(1060, "up 1", at(6)));
    // The drag from 1 to 6 selects from start 1 with a length of 5, and the caret stays at the
    // release point, 6.
    EXPECT_EQ(p.Selection(), std::make_pair(1, 5));
    EXPECT_EQ(p.box->GetCaret(), 6);
    // The point lies 30 pixels left of the box's left edge, at the same height as the text.
    const Vx::PointT<int> left{static_cast<int>(p.box->GetRectInRootWindow().x) - 30, at(0).y};
    // The drag starts at 3 and ends left of the text, so the selection runs from 0 back to the
    // drag's start.
    p.h.ReplayFrom(line(1000, "down 1", at(3)) + line(1020, "move", left) + line(1040, "up 1", left));
    EXPECT_EQ(p.Selection(), std::make_pair(0, 3)) << "a point left of the text is position 0";
}

TEST(TextBox, ADoubleClickSelectsTheWordWithoutItsSpaces)
{
    TextBoxPage p;
    p.box->SetText("one two   three");
    const Vx::PointT<int> point = p.PointAt(5);
    const std::string x = std::to_string(point.x);
    const std::string y = std::to_string(point.y);
    p.h.ReplayFrom("1000 down 1 " + x + " " + y + "\n1010 up 1 " + x + " " + y + "\n1100 double 1 " + x + " " + y +
                   "\n1110 up 1 " + x + " " + y + "\n");
    // "two" covers bytes 4 to 6. The selection (4, 3) stops before the three spaces, and the caret
    // goes to the word's end, 7.
    EXPECT_EQ(p.Selection(), std::make_pair(4, 3));
    EXPECT_EQ(p.box->GetCaret(), 7);
}

TEST(TextBox, HitTestsFindTheNearestCharacterBoundary)
{
    TextBoxPage p;
    p.box->SetText("abcd");
    const Rect area = p.box->GetTextRect();
    p.box->SetCaret(1, true);
    // Adding 1 to each caret x gives the boundaries on either side of 'b', from the boundary at 1
    // to the boundary at 2. The loop walks across that span in quarter pixels.
    const double one = p.box->GetCaretRect().x + 1.0;
    p.box->SetCaret(2, true);
    const double two = p.box->GetCaretRect().x + 1.0;
    const double y = area.y + area.height / 2;
    // Every pixel belongs to a character: its left half to the boundary
    // before it, its right half to the one after it.
    for (double x = one; x < two; x += 0.25)
        EXPECT_EQ(p.box->HitTestPosition({x, y}), x < (one + two) / 2 ? 1 : 2) << x;
    // Points left of the text clamp to 0, and points right of it clamp to the length, 4.
    EXPECT_EQ(p.box->HitTestPosition({area.x - 10, y}), 0);
    EXPECT_EQ(p.box->HitTestPosition({area.x + area.width + 10, y}), 4);
}

TEST(TextBox, HorizontalAutoScrollKeepsTheCaretInView)
{
    TextBoxPage p;
    p.Focus();
    const std::string longText(60, 'w');
    p.h.Type(longText);
    EXPECT_EQ(p.box->GetScrollOffset().x, 0.0) << "no scrolling unless asked for";

    // After SetAutoScroll, the caret's move from Home to End crosses the box's width, so the
    // 60-character text has to scroll.
    EXPECT_EQ(p.box->SetAutoScroll(0, true), Vx::VXR_OK);
    p.h.Press({{Vk::kHome, 0}, {Vk::kEnd, 0}});
    const Rect area = p.box->GetTextRect();
    const double right = area.x + area.width;
    // Removing the scroll offset brings the caret into the box's coordinates. The check requires
    // it to lie within the text rect's horizontal span.
    const auto caretInView = [&p, &area, right] {
        // The caret stands on the last pixel of the character before it.
        const double x = p.box->GetCaretRect().x + 1.0 - p.box->GetScrollOffset().x;
        return x >= area.x && x <= right;
    };
    EXPECT_GT(p.box->GetScrollOffset().x, 0.0);
    EXPECT_TRUE(caretInView());
    p.h.Press({{Vk::kHome, 0}});
    // At the start of the text the offset returns to exactly 0, not only to a value small enough
    // to show the caret.
    EXPECT_EQ(p.box->GetScrollOffset().x, 0.0);
    EXPECT_TRUE(caretInView());

    // Losing the focus scrolls back to the start.
    p.h.Press({{Vk::kEnd, 0}});
    p.h.Get<Vx::LControl>({"other"})->SetFocus(true);
    EXPECT_EQ(p.box->GetScrollOffset().x, 0.0);

    CaptureStderr capture;
    // A first argument of 2 is refused, with a message naming TextBox.cpp written to stderr.
    EXPECT_EQ(p.box->SetAutoScroll(2, true), Vx::VXR_E_INVALIDARG);
    EXPECT_NE(capture.Finish().find("TextBox.cpp"), std::string::npos);
}

TEST(TextBox, ADragNearTheRightEdgeScrollsAndSelectsOn)
{
    TextBoxPage p;
    p.box->SetText(std::string(60, 'w').c_str());
    p.box->SetAutoScroll(0, true);
    const Vx::PointT<int> start = p.PointAt(2);
    const Rect inRoot = p.box->GetRectInRootWindow();
    // This point lies 5 pixels inside the right end of the text rect, in root-window coordinates.
    const int edge = static_cast<int>(inRoot.x + p.box->GetTextRect().x + p.box->GetTextRect().width) - 5;
    const std::string y = std::to_string(start.y);
    // The pointer is pressed and moved but not released, so the drag is still running while idle
    // time passes.
    p.h.ReplayFrom("1000 down 1 " + std::to_string(start.x) + " " + y + "\n1020 move " + std::to_string(edge) + " " +
                   y + "\n");
    const std::int32_t selectedAtFirst = p.box->GetSelectionLength();
    EXPECT_GT(selectedAtFirst, 0);
    // A second of idle time lets the drag scroll the text by itself while the pointer stands
    // still.
    p.h.RunIdle(1000);
    EXPECT_GT(p.box->GetScrollOffset().x, 0.0) << "the drag scrolls the text";
    EXPECT_GT(p.box->GetSelectionLength(), selectedAtFirst) << "and the selection follows";
    EXPECT_EQ(p.box->GetSelectionStart(), 2);
    p.h.ReplayFrom("1000 up 1 " + std::to_string(edge) + " " + y + "\n");
    EXPECT_FALSE(p.box->IsInertialScrolling(0)) << "the release stops it";
}

// ---- Focus, caret and looks ----------------------------------------------------------------

TEST(TextBox, TheCaretBlinksHalfASecondOnAndAThirdOff)
{
    TextBoxPage p;
    p.Focus();
    EXPECT_TRUE(p.box->IsCaretShown());
    // The blink runs on a single idle request. The box holds it while it has the focus and drops
    // it with the focus, as the count at the end shows.
    EXPECT_EQ(p.box->GetIdleRequestCount(), 1);
    // The checks bracket each switch: shown at 490 ms and hidden at 510, still hidden at 790 and
    // shown again at 820.
    p.h.RunIdle(490);
    EXPECT_TRUE(p.box->IsCaretShown());
    p.h.RunIdle(20);
    EXPECT_FALSE(p.box->IsCaretShown());
    p.h.RunIdle(280);
    EXPECT_FALSE(p.box->IsCaretShown());
    p.h.RunIdle(30);
    EXPECT_TRUE(p.box->IsCaretShown());
    // Typing shows it again at once.
    p.h.RunIdle(500);
    EXPECT_FALSE(p.box->IsCaretShown());
    p.h.Type("a");
    EXPECT_TRUE(p.box->IsCaretShown());

    p.h.Get<Vx::LControl>({"other"})->SetFocus(true);
    EXPECT_FALSE(p.box->IsCaretShown());
    EXPECT_EQ(p.box->GetIdleRequestCount(), 0);
}

TEST(TextBox, TheLabelIsTheCueTextShownWhileEmptyAndUnfocused)
{
    TextBoxPage p("Serial number");
    EXPECT_EQ(std::string(p.box->GetCueText().GetCString()), "Serial number");
    EXPECT_EQ(p.Text(), "");
    // The window gave the box the focus first.
    EXPECT_EQ(p.h.Get<Vx::LControl>({"other"})->SetFocus(true), Vx::VXR_OK);
    // While empty and unfocused, the box gives weight to both the under-cue look and the cue look.
    // Taking the focus drops the cue look to 0 and brings in the focused look.
    EXPECT_GT(p.box->GetLookWeight(Vx::LTextBox::kLookUnderCue), 0.0f);
    EXPECT_GT(p.box->GetLookWeight(Vx::LTextBox::kLookCue), 0.0f);
    p.Focus();
    EXPECT_EQ(p.box->GetLookWeight(Vx::LTextBox::kLookCue), 0.0f);
    EXPECT_GT(p.box->GetLookWeight(Vx::LTextBox::kLookFocused), 0.0f);
}

TEST(TextBox, PicturesOfTextCueFocusSelectionAndCaret)
{
    TextBoxHarness h;
    // On a grey panel, so that the white boxes show their edges.
    const auto panel = DescribeAt(h.page, "Framework.Panel", "panel", Rect{20, 20, 280, 190},
                                  {LookDescriptor(Offsets(0, 0, 0, 0), nullptr, 0xFFB0B8C0u)});
    h.DescribeTextBox("plain", Rect{20, 20, 240, 24}, panel);
    h.DescribeTextBox("cue", Rect{20, 60, 240, 24}, panel);
    h.InstanceParam("cue", "LABEL", "Type here");
    h.DescribeTextBox("focused", Rect{20, 100, 240, 24}, panel);
    h.DescribeTextBox("disabled", Rect{20, 140, 240, 24}, panel);
    h.CreatePage();
    // The boxes are children of the panel, so each path goes through "panel".
    const auto get = [&h](const char* name) { return Part<Vx::LTextBox>(h.top, {"panel", name}); };
    get("plain")->SetText("Plain text");
    get("disabled")->SetText("Disabled");
    get("disabled")->SetEnabled(false);
    const RCPtr<Vx::LTextBox> focused = get("focused");
    ASSERT_EQ(focused->SetFocus(true), Vx::VXR_OK);
    // Type replays keys through the root window, so the text goes to the focused box only.
    h.Type("Selected word here");
    // "word" selected from its end: the caret stands before it.
    h.Press({{Vk::kLeft, kCtrl},
             {Vk::kLeft, kCtrl},
             {Vk::kRight, kCtrl},
             {Vk::kLeft, 0},
             {Vk::kLeft, kShift},
             {Vk::kLeft, kShift},
             {Vk::kLeft, kShift},
             {Vk::kLeft, kShift}});
    // "Selected word here" is 18 bytes long. Ctrl+Left goes from 18 to 14 and then to 9, and
    // Ctrl+Right goes back to 14. Left reaches 13, the end of "word", and four Shift+Lefts select
    // (9, 4) with the caret at 9.
    ASSERT_EQ(focused->GetSelectionStart(), 9);
    ASSERT_EQ(focused->GetSelectionLength(), 4);
    ASSERT_EQ(focused->GetCaret(), 9);
    ASSERT_TRUE(focused->IsCaretShown());
    // This picture is taken while the caret is shown and compared with the stored "textbox-states"
    // picture.
    const juce::Image shown = h.Picture();
    h.ExpectPicture(shown, "textbox-states");

    // The caret is drawn: hidden, its column changes.
    h.RunIdle(510);
    ASSERT_FALSE(focused->IsCaretShown());
    const juce::Image hidden = h.Picture();
    const Rect inRoot = focused->GetRectInRootWindow();
    // The band compared is the caret's column, in root pixels, with one column on each side, over
    // the box's full height.
    const int column = static_cast<int>(std::floor(inRoot.x + focused->GetCaretRect().x));
    int changed = 0;
    for (int x = column - 1; x <= column + 1; ++x)
    {
        for (int y = static_cast<int>(inRoot.y); y < static_cast<int>(inRoot.y + inRoot.height); ++y)
            changed += shown.getPixelAt(x, y) != hidden.getPixelAt(x, y) ? 1 : 0;
    }
    // At least 10 differing pixels show that the caret was actually drawn, not just marked as
    // shown.
    EXPECT_GE(changed, 10);
}
} // namespace
