/*
 * A single-line editable text box whose caret, anchor, selection and maximum length all count
 * UTF-8 bytes, with editing keeping each position on a character start. Every edit copies the text
 * into a std::string, splices it and stores it back through SetTextEx, which resizes the scroll
 * extent, snaps caret and anchor, scrolls the caret into view and sends kTextBoxTextChange. Keys
 * go first to ProcessEditKey for movement, selection and deletion; ProcessKey then inserts
 * printable ASCII that passes the character filter. Pointer handlers map points to byte positions
 * by bisection over measured prefixes. UpdateLook picks the base, cue and selection looks and
 * their regions, PaintOverlay draws the caret, and ProcessIdle blinks it while focus holds an idle
 * request.
 */
#include "VxFramework/Controls/TextBox.h"

#include "VxFramework/ControlBase/ControlFactory.h"
#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/ControlBase/Look.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/ControlBase/StringTable.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Renderer/MeasurementRenderer.h"
#include "VxFramework/Renderer/Renderer.h"
#include "VxFramework/System/ClipBoard.h"
#include "VxFramework/System/KeyUtils.h"
#include "VxFramework/System/VirtualKeys.h"
#include "VxFramework/Utilities/Computation/MathUtils.h"
#include "VxFramework/Utilities/Graphics/Font.h"
#include "VxFramework/Utilities/Graphics/FontText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace Vx
{
namespace
{
// The caret shows this long, then hides this long.
constexpr double kCaretOnSeconds = 0.5;
constexpr double kCaretOffSeconds = 0.3;
// Pixels kept between the caret and the edge it was scrolled to.
constexpr double kScrollMargin = 3.0;
// A drag this close to an edge scrolls, faster the closer it gets.
constexpr double kDragScrollZone = 20.0;
constexpr double kDragScrollSpeed = 5.0;
// The caret is white on backgrounds darker than this (sum of red, green and
// blue), black on lighter ones.
constexpr std::uint32_t kDarkBackgroundLimit = 386;

bool IsContinuationByte(char byte)
{
    // A UTF-8 continuation byte has the form 10xxxxxx: for 0xA9, 0xA9 & 0xC0 = 0x80.
    return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
}

bool IsSpace(char byte)
{
    // The cast is needed because std::isspace is undefined for negative values, which the bytes of
    // multibyte characters are wherever char is signed.
    return std::isspace(static_cast<unsigned char>(byte)) != 0;
}

// The character in UTF-8.
std::string EncodeUtf8(unsigned short character)
{
    // A 16-bit character needs at most three bytes; for example 0xE9 becomes 0xC3 0xA9.
    std::string out;
    if (character < 0x80)
    {
        out.push_back(static_cast<char>(character));
    }
    else if (character < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (character >> 6)));
        out.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xE0 | (character >> 12)));
        out.push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    }
    return out;
}

// The text's first count bytes, never ending inside a character.
std::int32_t CutAtCharacter(const std::string& text, std::int32_t count)
{
    count = std::clamp(count, 0, static_cast<std::int32_t>(text.size()));
    // Steps back while the byte at the cut is a continuation, so the whole character is dropped:
    // for "aé" (61 C3 A9), count 2 becomes 1 and keeps "a".
    while (count > 0 && count < static_cast<std::int32_t>(text.size()) &&
           IsContinuationByte(text[static_cast<std::size_t>(count)]))
        --count;
    return count;
}

std::string ToStd(const LControl::Text& text)
{
    // Copies exactly GetLength() bytes.
    return std::string(text.GetCString(), static_cast<std::size_t>(text.GetLength()));
}

LControl::Text FromStd(const std::string& text)
{
    return LControl::Text(text.c_str());
}

LClipboard* GetClipboard()
{
    IControlHost* const host = GetControlHost();
    // Null when there is no control host.
    return host == nullptr ? nullptr : host->GetClipboard().Get();
}

// The clipboard's text; false when it holds no text.
bool GetClipboardText(LControl::Text& text)
{
    LClipboard* const clipboard = GetClipboard();
    if (clipboard == nullptr)
        return false;
    const RCPtr<LRefCountedObject> content = clipboard->GetContent();
    const auto* stringContent = dynamic_cast<const LClipboard::StringContent*>(content.Get());
    // Clipboard content of any type other than string content counts as no text.
    if (stringContent == nullptr)
        return false;
    text = LControl::Text(stringContent->GetCString());
    return true;
}
} // namespace

LTextBox::LTextBox(const RCPtr<LControl>& parent, const Text& name) : LScrollView(parent, name) {}

LTextBox::~LTextBox() = default;

// ---- The text -------------------------------------------------------------------------

VxRESULT LTextBox::SetText(const Text& text)
{
    // A public set puts the caret at the start, while the editing paths keep it where it was.
    return SetTextEx(text, true);
}

VxRESULT LTextBox::SetTextEx(const Text& text, bool caretToStart)
{
    // Keeps the box alive while receivers of the change notification run.
    const RCPtr<LControl> self(this);
    const VxRESULT result = LControl::SetText(text);
    // A base result other than VXR_OK returns before any caret, scroll or notification work.
    if (result != VXR_OK)
        return result;
    // Set on every successful change, whether it comes from the program or from typing.
    mModified = true;
    // The scroll extent follows the normal look's text size, so the horizontal scroll range tracks
    // the text's width.
    const RCPtr<LLook> look = HasLook(kLookNormal) ? GetLook(kLookNormal) : RCPtr<LLook>();
    if (!look.IsNull() && !look->GetText().IsNull())
    {
        const PointT<std::int32_t> size = look->GetText()->GetTextSize();
        SetClientExtent(PointT<double>{static_cast<double>(size.x), static_cast<double>(size.y)});
    }
    // Every text change drops the selection, so callers that want one must set it again
    // afterwards.
    ClearSelection();
    // A caret left past a shorter text would point at nothing, one inside a
    // character of the new text would split it.
    mCaret = CharacterStart(mCaret);
    mAnchor = CharacterStart(mAnchor);
    if (caretToStart)
        SetCaret(0, true);
    else
        UpdateCaretRect();
    ScrollToCaret();
    // Hands the cue text to the cue look again after each change.
    if (HasLook(kLookCue))
        GetLook(kLookCue)->SetText(mCueText);
    Send(Nid::kTextBoxTextChange, self);
    return result;
}

VxRESULT LTextBox::SetMaxLength(std::int32_t maximum)
{
    if (maximum < 0)
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    mMaxLength = maximum;
    // Zero means no limit, and the limit is in bytes.
    if (maximum > 0 && GetLength() > maximum)
    {
        // Cut at a character's start: half a character is no text.
        const std::string text = ToStd(m_text);
        const std::int32_t keep = CutAtCharacter(text, maximum);
        // For example, with maximum 2 the text "aé" (3 bytes) is cut to "a", and the caret goes to
        // 1.
        if (SetTextEx(FromStd(text.substr(0, static_cast<std::size_t>(keep))), false) == VXR_OK)
            SetCaret(GetLength(), true);
    }
    return VXR_OK;
}

void LTextBox::SetCharacterFilter(const Text& filter, bool allows)
{
    // An empty filter lets everything through; otherwise allows true means only listed characters
    // pass, and false means listed characters are refused.
    mFilter = filter;
    mFilterAllows = allows;
}

void LTextBox::SetCueText(const Text& cue)
{
    mCueText = cue;
    if (HasLook(kLookCue))
        GetLook(kLookCue)->SetText(mCueText);
    UpdateLook();
}

VxRESULT LTextBox::SetAutoScroll(std::int32_t axis, bool on)
{
    if (axis == 0)
        mAutoScrollX = on;
    else if (axis == 1)
        mAutoScrollY = on;
    else
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    return VXR_OK;
}

bool LTextBox::IsAllowed(const char* sequence, std::int32_t length) const
{
    if (mFilter.IsEmpty())
        return true;
    const std::string filter = ToStd(mFilter);
    // A character counts as listed when its whole byte sequence appears in the filter: with filter
    // "0123456789" and allows true, "5" is found and passes; with allows false, the same "5" is
    // refused.
    const bool found = filter.find(std::string(sequence, static_cast<std::size_t>(length))) != std::string::npos;
    return found == mFilterAllows;
}

LControl::Text LTextBox::FilterText(const Text& text) const
{
    if (mFilter.IsEmpty())
        return text;
    const std::string in = ToStd(text);
    std::string out;
    for (std::size_t i = 0; i < in.size();)
    {
        std::size_t next = i + 1;
        // Takes a lead byte together with the continuation bytes that follow it, so a multibyte
        // character is tested and kept as one unit.
        while (next < in.size() && IsContinuationByte(in[next]))
            ++next;
        if (IsAllowed(in.data() + i, static_cast<std::int32_t>(next - i)))
            out.append(in, i, next - i);
        i = next;
    }
    return FromStd(out);
}

// ---- Caret and selection ---------------------------------------------------------------

std::int32_t LTextBox::PreviousCharacter(std::int32_t position) const
{
    const char* text = m_text.GetCString();
    position = std::clamp(position, 0, GetLength());
    if (position == 0)
        return 0;
    --position;
    // Walks back to the lead byte: in "aé", position 3 goes to 2, a continuation byte, and then to
    // 1.
    while (position > 0 && IsContinuationByte(text[position]))
        --position;
    return position;
}

std::int32_t LTextBox::NextCharacter(std::int32_t position) const
{
    const char* text = m_text.GetCString();
    const std::int32_t length = GetLength();
    position = std::clamp(position, 0, length);
    if (position == length)
        return length;
    ++position;
    // Steps over the rest of the character: in "aé", position 1 goes to 3.
    while (position < length && IsContinuationByte(text[position]))
        ++position;
    return position;
}

bool LTextBox::IsCharacterStart(std::int32_t position) const
{
    const std::int32_t length = GetLength();
    return position >= 0 && position <= length &&
           (position == 0 || position == length || !IsContinuationByte(m_text.GetCString()[position]));
}

std::int32_t LTextBox::CharacterStart(std::int32_t position) const
{
    position = std::clamp(position, 0, GetLength());
    // Terminates at 0 at the latest, since 0 is always a start.
    while (!IsCharacterStart(position))
        --position;
    return position;
}

void LTextBox::GetSelection(std::int32_t& first, std::int32_t& last) const
{
    first = mSelectionStart;
    // last is inclusive, so with no selection it is first - 1.
    last = mSelectionStart + mSelectionLength - 1;
}

VxRESULT LTextBox::SetCaret(std::int32_t position, bool force)
{
    // A caret inside a character would have the next key split it.
    if (!IsCharacterStart(position))
        return VXR_E_INVALIDARG;
    // With no move and no force, only the anchor follows the caret (when nothing is selected);
    // scrolling and the blink are left alone.
    if (position == mCaret && !force)
    {
        if (mSelectionLength == 0)
            mAnchor = mCaret;
        return VXR_NOTHING_DONE;
    }
    // A forced call at the same position redraws and restarts the blink, yet still reports
    // VXR_NOTHING_DONE.
    const bool unchanged = position == mCaret;
    // With a selection, the anchor keeps marking its fixed end while the caret moves.
    if (mSelectionLength == 0)
        mAnchor = position;
    mCaret = position;
    UpdateCaretRect();
    ScrollToCaret();
    mCaretShown = true;
    // The caret is shown and its blink restarted, so it is visible right after every move.
    mNextBlinkTime = ElapsedSeconds() + kCaretOnSeconds;
    Invalidate();
    return unchanged ? VXR_NOTHING_DONE : VXR_OK;
}

VxRESULT LTextBox::SetSelection(std::int32_t first, std::int32_t last)
{
    const std::int32_t length = GetLength();
    if (first == -1)
    {
        const bool changed = mSelectionStart != 0 || mSelectionLength != 0;
        mSelectionStart = 0;
        mSelectionLength = 0;
        mAnchor = 0;
        if (changed)
            UpdateLook();
        return VXR_OK;
    }
    // (0, -1) selects the whole text, which also covers an empty text where no byte index is
    // valid.
    if (first == 0 && last == -1)
    {
        const bool changed = mSelectionStart != 0 || mSelectionLength != length;
        mSelectionStart = 0;
        mSelectionLength = length;
        mAnchor = 0;
        if (changed)
            UpdateLook();
        return VXR_OK;
    }
    if (first < -1 || first >= length || last < 0 || last >= length)
        return VXR_E_INVALIDARG;
    // Each byte named belongs to a character, selected whole: a last byte
    // at a character's start takes the rest of the character too.
    const std::int32_t start = CharacterStart(std::min(first, last));
    // For example, in "aé", first 0 and last 1 give start 0 and count NextCharacter(1) - 0 = 3.
    const std::int32_t count = NextCharacter(std::max(first, last)) - start;
    const bool changed = start != mSelectionStart || count != mSelectionLength;
    mSelectionStart = start;
    mSelectionLength = count;
    mAnchor = start;
    if (changed)
        UpdateLook();
    return VXR_OK;
}

void LTextBox::SetSelectionAndAnchor(std::int32_t start, std::int32_t count, std::int32_t anchor)
{
    // SetSelection snaps the range to whole characters and moves the anchor to the start; the line
    // at the end puts back the caller's anchor.
    if (count > 0)
    {
        SetSelection(start, start + count - 1);
    }
    else
    {
        // A zero count stores the start as given, without snapping it.
        const bool changed = mSelectionStart != start || mSelectionLength != 0;
        mSelectionStart = start;
        mSelectionLength = 0;
        if (changed)
            UpdateLook();
    }
    mAnchor = anchor;
}

VxRESULT LTextBox::SelectTo(std::int32_t position)
{
    if (!IsCharacterStart(position))
        return VXR_E_INVALIDARG;
    const std::int32_t anchor = mAnchor;
    // Covers the bytes between the anchor and the position in either direction, with the anchor
    // kept fixed.
    SetSelectionAndAnchor(std::min(anchor, position), std::abs(position - anchor), anchor);
    SetCaret(position, false);
    return VXR_OK;
}

// ---- Editing ----------------------------------------------------------------------------

VxRESULT LTextBox::DeleteRange(std::int32_t position, std::int32_t count)
{
    // Both ends must lie on character starts, so a deletion never leaves half a character.
    if (position < 0 || count < 0 || position > GetLength() || count > GetLength() - position ||
        !IsCharacterStart(position) || !IsCharacterStart(position + count))
        return VXR_E_INVALIDARG;
    std::string text = ToStd(m_text);
    text.erase(static_cast<std::size_t>(position), static_cast<std::size_t>(count));
    if (SetTextEx(FromStd(text), false) != VXR_OK)
        return VXR_NOTHING_DONE;
    // Forced, so the caret rectangle and blink are refreshed even when the position is unchanged.
    SetCaret(position, true);
    return VXR_OK;
}

VxRESULT LTextBox::DeleteSelection()
{
    if (mSelectionLength <= 0)
        return VXR_NOTHING_DONE;
    // Copied first because SetTextEx clears the selection.
    const std::int32_t start = mSelectionStart;
    std::string text = ToStd(m_text);
    text.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(mSelectionLength));
    const VxRESULT result = SetTextEx(FromStd(text), false);
    if (result == VXR_OK)
        SetCaret(start, true);
    return result;
}

VxRESULT LTextBox::InsertCharacter(unsigned short character)
{
    std::string text = ToStd(m_text);
    if (mSelectionLength > 0)
    {
        // Only the local copy loses the selection; the caret moves to its start in the current
        // text, which is a character start because selections are snapped.
        text.erase(static_cast<std::size_t>(mSelectionStart), static_cast<std::size_t>(mSelectionLength));
        SetCaret(mSelectionStart, false);
        ClearSelection();
    }
    const std::string encoded = EncodeUtf8(character);
    const auto added = static_cast<std::int32_t>(encoded.size());
    bool inserted = false;
    // The maximum counts bytes.
    if (mMaxLength == 0 || static_cast<std::int32_t>(text.size()) + added <= mMaxLength)
    {
        if (mCaret < 0 || mCaret > static_cast<std::int32_t>(text.size()))
        {
            VX_ASSERT_FALSE();
        }
        else
        {
            text.insert(static_cast<std::size_t>(mCaret), encoded);
            inserted = true;
        }
    }
    // Saved before SetTextEx, which may snap the caret.
    const std::int32_t caret = mCaret;
    if (SetTextEx(FromStd(text), false) != VXR_OK)
        return VXR_NOTHING_DONE;
    // Only an inserted character moves the caret past itself.
    SetCaret(std::min(caret + (inserted ? added : 0), GetLength()), true);
    return VXR_OK;
}

VxRESULT LTextBox::ReplaceSelection(const Text& replacement)
{
    if (mSelectionLength <= 0)
        return VXR_E_FAIL;
    // Both lengths count bytes.
    const std::int32_t added = replacement.GetLength();
    // The new length is length + added - selected: a length of 10 with 4 selected and 3 added
    // gives 9, which fits a maximum of 9.
    if (mMaxLength > 0 && mMaxLength < GetLength() + added - mSelectionLength)
        return VXR_E_FAIL;
    const std::int32_t start = mSelectionStart;
    std::string text = ToStd(m_text);
    text.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(mSelectionLength), ToStd(replacement));
    const VxRESULT result = SetTextEx(FromStd(text), false);
    SetCaret(start + added, true);
    ClearSelection();
    return result;
}

// ---- Clipboard ---------------------------------------------------------------------------

bool LTextBox::IsEditTarget(std::int32_t /*editKind*/)
{
    // Accepts every edit kind.
    return true;
}

bool LTextBox::CanPerformEdit(std::int32_t editKind)
{
    // Kinds numbered above kEditPaste assert and are treated as paste.
    if (editKind > LClipboard::kEditPaste)
    {
        VX_ASSERT_FALSE();
        editKind = LClipboard::kEditPaste;
    }
    if (editKind != LClipboard::kEditPaste)
        return mSelectionLength > 0;
    Text pasted;
    if (!GetClipboardText(pasted))
        return false;
    // Offered only when something would be inserted: a paste the filter
    // empties would fail.
    pasted = FilterText(pasted);
    if (pasted.IsEmpty())
        return false;
    // The same limit rule that the paste in PerformEdit applies.
    return mMaxLength <= 0 || mMaxLength >= GetLength() + pasted.GetLength() - mSelectionLength;
}

VxRESULT LTextBox::PerformEdit(std::int32_t editKind)
{
    const RCPtr<LControl> self(this);
    switch (editKind)
    {
    case LClipboard::kEditCopy:
    case LClipboard::kEditCut:
    {
        if (mSelectionLength <= 0)
            return VXR_E_FAIL;
        LClipboard* const clipboard = GetClipboard();
        if (clipboard == nullptr)
            return VXR_E_FAIL;
        const std::string selected =
            ToStd(m_text).substr(static_cast<std::size_t>(mSelectionStart), static_cast<std::size_t>(mSelectionLength));
        // Only the selected bytes go to the clipboard; a cut then deletes them.
        clipboard->SetContent(RCPtr<LRefCountedObject>(MakeRCPtr<LClipboard::StringContent>(FromStd(selected))));
        if (editKind == LClipboard::kEditCut)
            DeleteSelection();
        return VXR_OK;
    }
    case LClipboard::kEditDelete:
        if (mSelectionLength <= 0)
            return VXR_E_FAIL;
        DeleteSelection();
        return VXR_OK;
    default:
        break;
    }

    // Paste: the clipboard's text goes through the filter as typed text would.
    Text pasted;
    if (!GetClipboardText(pasted))
        return VXR_E_FAIL;
    pasted = FilterText(pasted);
    // Nothing to insert: the selection stays rather than being replaced by
    // nothing.
    if (pasted.IsEmpty())
        return VXR_E_FAIL;
    if (mSelectionLength > 0)
        return ReplaceSelection(pasted) < 0 ? VXR_E_FAIL : VXR_OK;
    // With nothing selected, the new length is the current length plus the pasted bytes.
    if (mMaxLength > 0 && mMaxLength < GetLength() + pasted.GetLength())
        return VXR_E_FAIL;
    // Clamped so the insert position always lies within the text.
    const std::int32_t caret = std::clamp(mCaret, 0, GetLength());
    std::string text = ToStd(m_text);
    text.insert(static_cast<std::size_t>(caret), ToStd(pasted));
    if (SetTextEx(FromStd(text), false) != VXR_OK)
        return VXR_E_FAIL;
    // Puts the caret after the pasted bytes.
    SetCaret(caret + pasted.GetLength(), true);
    return VXR_OK;
}

// ---- Validation and focus ----------------------------------------------------------------

bool LTextBox::Validate(bool /*forward*/)
{
    const RCPtr<LControl> self(this);
    // Receivers see the current text and may clear valid or supply a different text.
    const RCPtr<LTextValidationParams> params = MakeRCPtr<LTextValidationParams>(m_text, m_text);
    // When Send returns false, the text counts as valid and nothing more is done.
    if (!Send(Nid::kTextBoxValidating, params))
        return true;
    // An accepted replacement text is stored without moving the caret to the start.
    if (params->valid && !(params->text == m_text))
        SetTextEx(params->text, false);
    if (params->valid)
        Send(Nid::kTextBoxValidated, params);
    return params->valid;
}

VxRESULT LTextBox::SetFocus(bool forward)
{
    const RCPtr<LControl> self(this);
    // Validates only when the box itself holds focus; the result is ignored, and focus moves
    // anyway.
    if (HasOwnFocus())
        Validate(forward);
    return LScrollView::SetFocus(forward);
}

VxRESULT LTextBox::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    if (conditions.IsNull())
        return VXR_OK;
    const RCPtr<LControl> self(this);
    IControlHost* const host = GetControlHost();
    const RCPtr<LRootWindow> rootWindow = host != nullptr ? host->GetRootWindow(0) : RCPtr<LRootWindow>();
    const std::uint32_t previous = conditions->previous;
    const std::uint32_t current = conditions->current;
    // The drag has ended when the left-dragging bit was set before and is now clear.
    const bool draggingEnded = (previous & kLeftDragging) != 0 && (current & kLeftDragging) == 0;
    if (conditions->GainedFocus())
    {
        if (!rootWindow.IsNull())
            rootWindow->SetTextInputActive(true, self, 0);
        ScrollToCaret();
        UpdateLook();
        mNextBlinkTime = ElapsedSeconds() + kCaretOnSeconds;
        Invalidate();
        // Paired with the ReleaseIdle on focus loss; the idle ticks drive the blinking.
        RequestIdle();
    }
    else if (conditions->LostFocus())
    {
        if (!rootWindow.IsNull())
            rootWindow->SetTextInputActive(false, self, 0);
        ReleaseIdle();
        mCaretShown = false;
        // An unfocused box is scrolled back so that it shows the start of its text.
        SetScrollOffset(PointT<double>{0.0, 0.0});
        UpdateLook();
        Invalidate();
    }
    else
    {
        if ((current & kHoverOrHighlight) != 0 && (previous & kHoverOrHighlight) == 0 && host != nullptr)
            SetCursor(host->LoadCursor(Text("UI_CURSOR_IBEAM")));
        if (draggingEnded)
        {
            // Stops any drag scrolling that OnPointerMoved started near an edge.
            StopInertialScroll(0);
            StopInertialScroll(1);
        }
    }
    // The XOR keeps only the condition bits that changed.
    const std::uint32_t changed = previous ^ current;
    if ((changed & (kHasFocus | kEnabled | kHoverOrHighlight)) != 0 || draggingEnded)
        UpdateLook();
    return VXR_OK;
}

// ---- Keys ---------------------------------------------------------------------------------

bool LTextBox::ProcessEditKey(const KeyCode& key, VxRESULT& result)
{
    result = VXR_OK;
    const std::int32_t length = GetLength();
    // Matches the exact modifiers, so Shift+Left never matches plain Left.
    const auto is = [&key](int virtualKey, std::uint32_t modifiers) { return key == KeyCode(virtualKey, modifiers); };
    const std::uint32_t shift = kModifierShift;
    const std::uint32_t ctrl = kModifierCtrl;

    if (is(Vk::kLeft, 0))
    {
        ClearSelection();
        if (mCaret > 0)
            SetCaret(PreviousCharacter(mCaret), false);
        return true;
    }
    if (is(Vk::kRight, 0))
    {
        ClearSelection();
        if (mCaret < length)
            SetCaret(NextCharacter(mCaret), false);
        return true;
    }
    if (is(Vk::kLeft, shift))
    {
        if (mCaret <= 0)
            return true;
        const std::int32_t caret = PreviousCharacter(mCaret);
        // The selection's moving end steps over the character there, which
        // is not the caret's when the program put the caret elsewhere.
        const std::int32_t end = mSelectionStart + mSelectionLength;
        if (mSelectionLength > 0)
        {
            // An anchor at or after the caret means the caret is the selection's left end, so that
            // end grows; otherwise the right end shrinks. For example, in "abcd" with anchor 1,
            // caret 3 and selection [1,3), Shift+Left gives [1,2) and caret 2.
            if (mAnchor >= mCaret)
            {
                const std::int32_t start = PreviousCharacter(mSelectionStart);
                SetSelectionAndAnchor(start, end - start, mAnchor);
            }
            else
            {
                SetSelectionAndAnchor(mSelectionStart, PreviousCharacter(end) - mSelectionStart, mAnchor);
            }
        }
        else
        {
            // The first step selects the character to the left of the caret and anchors the
            // selection at the caret.
            SetSelectionAndAnchor(caret, mCaret - caret, mCaret);
        }
        SetCaret(caret, false);
        return true;
    }
    if (is(Vk::kRight, shift))
    {
        if (mCaret >= length)
            return true;
        const std::int32_t caret = NextCharacter(mCaret);
        const std::int32_t end = mSelectionStart + mSelectionLength;
        if (mSelectionLength > 0)
        {
            // The mirror image of Shift+Left: a caret before the anchor shrinks the selection from
            // the left, otherwise its right end grows.
            if (mCaret < mAnchor)
            {
                const std::int32_t start = NextCharacter(mSelectionStart);
                SetSelectionAndAnchor(start, end - start, mAnchor);
            }
            else
            {
                SetSelectionAndAnchor(mSelectionStart, NextCharacter(end) - mSelectionStart, mAnchor);
            }
        }
        else
        {
            SetSelectionAndAnchor(mCaret, caret - mCaret, mCaret);
        }
        SetCaret(caret, false);
        return true;
    }
    if (is(Vk::kLeft, ctrl) || is(Vk::kRight, ctrl))
    {
        ClearSelection();
        SetCaret(is(Vk::kLeft, ctrl) ? PreviousWordStart(mCaret) : NextWordStart(mCaret), false);
        return true;
    }
    if (is(Vk::kLeft, ctrl | shift) || is(Vk::kRight, ctrl | shift))
    {
        // SelectTo keeps the anchor, so the selection runs from it to the next word start.
        SelectTo(is(Vk::kLeft, ctrl | shift) ? PreviousWordStart(mCaret) : NextWordStart(mCaret));
        return true;
    }
    if (is(Vk::kHome, 0))
    {
        ClearSelection();
        SetCaret(0, false);
        return true;
    }
    if (is(Vk::kEnd, 0))
    {
        ClearSelection();
        SetCaret(length, false);
        return true;
    }
    if (is(Vk::kHome, shift))
    {
        if (mCaret > 0)
        {
            // With the anchor at 0 there is nothing before it to select (not
            // the whole text, as 0 to -1 would say).
            SetSelectionAndAnchor(0, mAnchor, mAnchor);
            SetCaret(0, false);
        }
        return true;
    }
    if (is(Vk::kEnd, shift))
    {
        if (mCaret < length)
        {
            // Selects from the anchor to the end of the text.
            SetSelectionAndAnchor(mAnchor, length - mAnchor, mAnchor);
            SetCaret(length, false);
        }
        return true;
    }
    if (is(Vk::kBack, 0) || is(Vk::kDelete, shift))
    {
        if (mSelectionLength > 0)
            DeleteRange(mSelectionStart, mSelectionLength);
        else if (mCaret > 0)
            DeleteRange(PreviousCharacter(mCaret), mCaret - PreviousCharacter(mCaret));
        return true;
    }
    if (is(Vk::kDelete, 0))
    {
        if (mSelectionLength > 0)
            DeleteRange(mSelectionStart, mSelectionLength);
        else if (mCaret < length)
            DeleteRange(mCaret, NextCharacter(mCaret) - mCaret);
        return true;
    }
    if (is(Vk::kDelete, ctrl))
    {
        if (mSelectionLength > 0)
            DeleteRange(mSelectionStart, mSelectionLength);
        else if (mCaret < length)
            DeleteRange(mCaret, length - mCaret);
        return true;
    }
    if (is(Vk::kReturn, 0))
    {
        result = Validate(true) ? VXR_NOTHING_DONE : VXR_OK;
        return true;
    }
    for (const int vertical : {Vk::kUp, Vk::kDown})
    {
        for (const std::uint32_t modifiers : {0u, shift, ctrl, ctrl | shift})
        {
            if (is(vertical, modifiers))
            {
                // Up and Down are claimed with any of these modifiers and never move the caret;
                // mVerticalKeys only chooses the result code.
                result = mVerticalKeys ? VXR_OK : VXR_NOTHING_DONE;
                return true;
            }
        }
    }
    return false;
}

VxRESULT LTextBox::ProcessKey(const RCPtr<LKeyParam>& key)
{
    if (key.IsNull())
        return VXR_NOTHING_DONE;
    const RCPtr<LControl> self(this);
    VxRESULT result = VXR_NOTHING_DONE;
    if (ProcessEditKey(key->key, result))
        return result;

    const std::uint32_t code = key->key.code;
    if ((code & KeyCode::kVirtualKeyMask) != 0)
    {
        // Virtual keys without the flag, or marked with kNoKey, are consumed without any effect.
        if ((code & KeyCode::kVirtualKeyFlag) == 0 || (code & KeyCode::kNoKey) != 0)
            return VXR_OK;
        // The character of these keys arrives on its own.
        const int virtualKey = key->key.GetVirtualKey();
        const bool typing = virtualKey == Vk::kSpace || (virtualKey >= '0' && virtualKey <= '9') ||
                            (virtualKey >= 'A' && virtualKey <= 'Z');
        const bool modified = (code & (KeyCode::kCtrl | KeyCode::kAlt | KeyCode::kCmd)) != 0;
        // Unmodified space, digits and letters are consumed here, because their characters are
        // inserted when they arrive.
        return typing && !modified ? VXR_OK : VXR_NOTHING_DONE;
    }
    const unsigned short character = static_cast<unsigned short>(code & KeyCode::kCharacterMask);
    // The backspace character is consumed, because Vk::kBack has already deleted.
    if (character == 8)
        return VXR_OK;
    // Only printable ASCII is inserted through this path.
    if (character < 0x20 || character > 0x7E)
        return VXR_NOTHING_DONE;
    const char typed = static_cast<char>(character);
    // A character the filter refuses is consumed without being inserted.
    if (!IsAllowed(&typed, 1))
        return VXR_OK;
    InsertCharacter(character);
    return VXR_OK;
}

std::int32_t LTextBox::PreviousWordStart(std::int32_t from) const
{
    const char* text = m_text.GetCString();
    std::int32_t i = std::clamp(from, 0, GetLength());
    // Skips spaces to the left, then the word: in "ab cd", from 5 the result is 3.
    while (i > 0 && IsSpace(text[i - 1]))
        --i;
    while (i > 0 && !IsSpace(text[i - 1]))
        --i;
    // A stray continuation byte after a space belongs to the space.
    return CharacterStart(i);
}

std::int32_t LTextBox::NextWordStart(std::int32_t from) const
{
    const char* text = m_text.GetCString();
    const std::int32_t length = GetLength();
    std::int32_t i = std::clamp(from, 0, length);
    // Skips spaces, then the word, then the spaces after it: in "ab cd", from 0 the result is 3.
    while (i < length && IsSpace(text[i]))
        ++i;
    while (i < length && !IsSpace(text[i]))
        ++i;
    while (i < length && IsSpace(text[i]))
        ++i;
    // The loop ends by the end of the text at the latest, since the length counts as a start.
    while (!IsCharacterStart(i))
        ++i;
    return i;
}

// ---- Geometry -----------------------------------------------------------------------------

RectT<double> LTextBox::GetTextRect() const
{
    if (!HasLook(kLookNormal))
        return RectT<double>{0.0, 0.0, 0.0, 0.0};
    const RCPtr<LLook> look = GetLook(kLookNormal);
    if (look->GetText().IsNull())
        return RectT<double>{0.0, 0.0, 0.0, 0.0};
    const PointT<std::int32_t> origin = look->GetTextOrigin();
    const PointT<std::int32_t> size = look->GetText()->GetBoxSize();
    return RectT<double>{static_cast<double>(origin.x), static_cast<double>(origin.y), static_cast<double>(size.x),
                         static_cast<double>(size.y)};
}

bool LTextBox::GetFirstLine(RectT<float>& rect) const
{
    rect = RectT<float>{0.0f, 0.0f, 0.0f, 0.0f};
    if (!HasLook(kLookNormal))
        return false;
    const RCPtr<LLook> look = GetLook(kLookNormal);
    const RCPtr<LFontText>& text = look->GetText();
    if (text.IsNull() || text->GetLineCount() == 0)
        return false;
    rect = text->GetLineRect(0);
    return true;
}

double LTextBox::MeasurePrefix(const Text& line, std::int32_t count) const
{
    if (count <= 0)
        return 0.0;
    const RCPtr<LMeasurementRenderer> renderer = GetApplicationMeasurementRenderer();
    if (renderer.IsNull() || m_font.IsNull())
        return 0.0;
    // The prefix width comes from the application's measurement renderer and font; it is 0 when
    // either is missing.
    return renderer->MeasureText(line.Mid(0, std::min(count, line.GetLength())), m_font).width;
}

VxRESULT LTextBox::UpdateCaretRect()
{
    const RectT<double> area = GetTextRect();
    RectT<float> line;
    GetFirstLine(line);
    const double width = MeasurePrefix(m_text, mCaret);
    // Content coordinates, one pixel left of the prefix's end and without the scroll offset, which
    // PaintOverlay subtracts: a prefix of 30 with area.x 4 and line.x 2 gives x = 35.
    mCaretRect.x = static_cast<float>(width - 1.0 + area.x + line.x);
    mCaretRect.y = static_cast<float>(area.y + line.y);
    mCaretRect.width = 1.0f;
    mCaretRect.height = m_font.IsNull() ? 0.0f : static_cast<float>(std::max(0, m_font->GetHeight()));
    return VXR_OK;
}

std::int32_t LTextBox::HitTestPosition(const PointT<double>& point)
{
    const RectT<double> area = GetTextRect();
    // The point is clamped into the text area, then shifted by the scroll offset into content
    // coordinates.
    const double x = std::clamp(point.x, area.x, std::max(area.x, area.x + area.width - 1.0)) + m_scrollOffset.x;
    RectT<float> line;
    GetFirstLine(line);
    const double left = area.x + line.x;
    // Each character owns the pixels from its left edge to the next one's,
    // so that no point falls between two characters.  Bisection over the
    // characters' starts.
    const std::int32_t length = GetLength();
    // An empty text, or a point left of the first character, gives 0.
    if (length == 0 || x < left)
        return 0;
    std::int32_t low = 0;
    std::int32_t high = length;
    while (low < high)
    {
        std::int32_t middle = low + (high - low) / 2;
        // Moves back to a character start, but never below low.
        while (middle > low && IsContinuationByte(m_text.GetCString()[middle]))
            --middle;
        const std::int32_t next = NextCharacter(middle);
        const double start = left + MeasurePrefix(m_text, middle);
        const double end = left + MeasurePrefix(m_text, next);
        if (x < start)
            high = middle;
        else if (x >= end)
            low = next;
        else
            return x < (start + end) / 2.0 ? middle : next;
    }
    return low >= length ? length : low;
}

double LTextBox::GetHorizontalOverflow() const
{
    const double width = GetTextRect().width;
    const double extent = GetClientExtent().x;
    // How far the content can scroll: an extent of 200 with a width of 150 gives 53.
    return extent > width ? extent - width + kScrollMargin : 0.0;
}

VxRESULT LTextBox::ScrollToCaret()
{
    // Skipped during inertial scrolling and inside SetScrollOffset, whose SelectTo would otherwise
    // come back here through SetCaret.
    if (!mAutoScrollX || IsInertialScrolling(0) || IsInertialScrolling(1) || mInScrollOffset)
        return VXR_NOTHING_DONE;
    const RectT<double> area = GetTextRect();
    const double caretX = mCaretRect.x;
    const double visible = caretX - m_scrollOffset.x;
    double offset = m_scrollOffset.x;
    // Past the left edge, the caret is placed the margin from the left, never at an offset below
    // 0; past the right edge, its right side is placed the margin from the right. For example,
    // with area 0 to 100 and caret x 120 of width 1, the offset becomes 24.
    if (visible < area.x)
        offset = std::max(caretX - kScrollMargin, 0.0);
    else if (visible + mCaretRect.width > area.x + area.width)
        offset = caretX + mCaretRect.width + kScrollMargin - (area.x + area.width);
    else
        return VXR_NOTHING_DONE;
    SetScrollOffset(PointT<double>{offset, m_scrollOffset.y});
    UpdateCaretRect();
    UpdateLook();
    return VXR_OK;
}

PointT<double> LTextBox::SetScrollOffset(const PointT<double>& offset)
{
    // A guard against re-entry: nested calls return the current offset unchanged.
    if (mInScrollOffset)
        return m_scrollOffset;
    mInScrollOffset = true;
    const RCPtr<LControl> self(this);
    const PointT<double> result = LScrollView::SetScrollOffset(offset);
    // Inertial scrolling stops at either end of the scroll range.
    if (IsInertialScrolling(0) && (result.x <= 0.0 || result.x >= GetHorizontalOverflow()))
        StopInertialScroll(0);
    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    // While dragging, a scroll moves the selection's end to where the pointer now is, so drag
    // scrolling extends the selection without any pointer motion.
    if (m_leftDragging != 0 && !rootWindow.IsNull())
    {
        const PointT<int> pointer = rootWindow->GetPointerPosition();
        const RectT<double> local =
            RootRectToLocal(RectT<double>{static_cast<double>(pointer.x), static_cast<double>(pointer.y), 0.0, 0.0});
        SelectTo(HitTestPosition(PointT<double>{std::round(local.x), std::round(local.y)}));
    }
    else
    {
        UpdateLook();
    }
    // Cleared only after SelectTo, so its caret move doesn't scroll again.
    mInScrollOffset = false;
    return result;
}

// ---- Pointer -------------------------------------------------------------------------------

VxRESULT LTextBox::OnLeftButtonDown(const RCPtr<LMouseButtonParam>& param)
{
    if (param.IsNull())
        return VXR_E_INVALIDARG;
    const RCPtr<LControl> self(this);
    const std::int32_t position =
        HitTestPosition(PointT<double>{static_cast<double>(param->point.x), static_cast<double>(param->point.y)});
    if ((param->modifiers & kPointerModifierShift) != 0)
    {
        SelectTo(position);
    }
    else
    {
        ClearSelection();
        SetCaret(position, false);
        // The anchor is set at the click, and a following drag selects from it.
        mAnchor = position;
    }
    return VXR_OK;
}

VxRESULT LTextBox::OnPointerMoved(const RCPtr<LPointWithModifiersParam>& param)
{
    if (param.IsNull() || m_leftDragging == 0)
        return VXR_OK;
    const RCPtr<LControl> self(this);
    const RectT<double> area = GetTextRect();
    const double right = area.x + area.width;
    // Clamped into the text area, so a pointer past an edge selects up to the visible end.
    const double x = std::clamp(static_cast<double>(param->point.x), area.x, std::max(area.x, right - 1.0));
    const double y =
        std::clamp(static_cast<double>(param->point.y), area.y, std::max(area.y, area.y + area.height - 1.0));
    SelectTo(HitTestPosition(PointT<double>{x, y}));
    if (!mAutoScrollX)
        return VXR_OK;
    const double overflow = GetHorizontalOverflow();
    // Speed grows with depth into the zone: with the right edge at 200, x = 199 gives (199 - 180 +
    // 1) × 5 = 100, and at the left edge 0, x = 0 gives -95.
    if (x >= right - kDragScrollZone)
        StartInertialScroll(0, nullptr, (x - (right - kDragScrollZone) + 1.0) * kDragScrollSpeed, overflow, 0.0);
    else if (x <= area.x + kDragScrollZone)
        StartInertialScroll(0, nullptr, (x - (area.x + kDragScrollZone) + 1.0) * kDragScrollSpeed, overflow, 0.0);
    else
        StopInertialScroll(0);
    return VXR_OK;
}

VxRESULT LTextBox::LeftClicked(const RCPtr<LMouseButtonParam>& param)
{
    if (param.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    // Only a double click or a Ctrl click selects a word.
    if (!param->doubleClick && (param->modifiers & kPointerModifierControl) == 0)
        return VXR_OK;
    const RCPtr<LControl> self(this);
    ClearSelection();
    SetCaret(PreviousWordStart(mCaret), false);
    std::int32_t end = NextWordStart(mCaret);
    const char* text = m_text.GetCString();
    // Trailing spaces are left out: in "ab cd" with the caret at 1, the range 0 to 3 shrinks to 0
    // to 2, which is "ab".
    while (end > mCaret && IsSpace(text[end - 1]))
        --end;
    SelectTo(end);
    return VXR_OK;
}

// ---- Looks, caret and idle -------------------------------------------------------------------

bool LTextBox::IsHovered() const
{
    // Dragging counts as hover, so the hover look stays while a drag leaves the box.
    return (ComputeConditions() & kHoverOrHighlight) != 0 || m_leftDragging != 0;
}

void LTextBox::ShowBaseLook(std::int32_t index)
{
    // Falls back to the normal look when the requested one is missing.
    if (!HasLook(index))
        index = kLookNormal;
    if (HasLook(index))
        SetLookWeight(index, true, 1.0f);
}

VxRESULT LTextBox::UpdateLook()
{
    if (GetLookCount() == 0)
        return VXR_OK;
    const RCPtr<LControl> self(this);
    if (!IsEnabled(true))
    {
        ClearLookRegions();
        ShowBaseLook(kLookDisabled);
        return VXR_OK;
    }
    const bool hovered = IsHovered();
    const bool focused = HasOwnFocus();
    const RectT<double> area = GetTextRect();
    std::int32_t base = hovered ? kLookHover : kLookNormal;
    if (focused)
    {
        base = hovered ? kLookFocusedHover : kLookFocused;
    }
    else if (m_text.IsEmpty() && !mCueText.IsEmpty() && HasLook(kLookCue) && HasLook(kLookUnderCue))
    {
        const RCPtr<LLook> cue = GetLook(kLookCue);
        double width = 0.0;
        if (!cue->GetText().IsNull() && cue->GetText()->GetLineCount() > 0)
            width = cue->GetText()->GetLineRect(0).width;
        RgnLight region;
        region.AddRect(RgnLight::Rect{RoundHalfAwayFromZero(area.x), RoundHalfAwayFromZero(area.y),
                                      RoundHalfAwayFromZero(area.x + width),
                                      RoundHalfAwayFromZero(area.y + area.height)});
        SetLookRegion(kLookCue, region);
        SetLookRegionExcluding(kLookUnderCue, kLookCue);
        SetLookWeight(kLookUnderCue, true, 1.0f);
        SetLookWeight(kLookCue, false, 1.0f);
        return VXR_OK;
    }
    const std::int32_t overlay = hovered ? kLookSelectionHover : kLookSelection;
    if (focused && mSelectionLength > 0 && HasLook(overlay))
    {
        RectT<float> line;
        GetFirstLine(line);
        const double left = area.x + line.x;
        // The selection region is in view coordinates, shifted by the scroll offset and clipped to
        // the text area.
        const double from = left + MeasurePrefix(m_text, mSelectionStart) - m_scrollOffset.x;
        const double to = left + MeasurePrefix(m_text, mSelectionStart + mSelectionLength) - m_scrollOffset.x;
        const RectT<double> selection = RectT<double>{from, area.y, to - from, area.height}.GetIntersection(area);
        RgnLight region;
        if (!selection.IsEmpty())
            region.AddRect(RgnLight::Rect{RoundHalfAwayFromZero(selection.x), RoundHalfAwayFromZero(selection.y),
                                          RoundHalfAwayFromZero(selection.x + selection.width),
                                          RoundHalfAwayFromZero(selection.y + selection.height)});
        if (!HasLook(base))
            base = kLookNormal;
        SetLookRegion(overlay, region);
        SetLookRegionExcluding(base, overlay);
        SetLookWeight(base, true, 1.0f);
        SetLookWeight(overlay, false, 1.0f);
        return VXR_OK;
    }
    ClearLookRegions();
    ShowBaseLook(base);
    return VXR_OK;
}

VxRESULT LTextBox::PaintOverlay(const RCPtr<LRenderer>& renderer)
{
    if (renderer.IsNull() || !HasOwnFocus() || !mCaretShown)
        return VXR_OK;
    const float x = mCaretRect.x - static_cast<float>(m_scrollOffset.x);
    const float top = mCaretRect.y - static_cast<float>(m_scrollOffset.y);
    const std::uint32_t pixel = GetLookPixel(PointT<std::int32_t>{RoundHalfAwayFromZero(static_cast<double>(x)),
                                                                  RoundHalfAwayFromZero(static_cast<double>(top))},
                                             -1, 1.0f);
    // Adds red, green and blue from the low 24 bits: 0xFF202020 gives 96, which is at most 386, so
    // the caret is white.
    const std::uint32_t sum = ((pixel >> 16) & 0xFFu) + ((pixel >> 8) & 0xFFu) + (pixel & 0xFFu);
    const Color colour(sum <= kDarkBackgroundLimit ? 0xFFFFFFFFu : 0xFF000000u);
    renderer->DrawLine(PointT<float>{x, top}, PointT<float>{x, top + mCaretRect.height}, colour, 1.0f);
    return VXR_OK;
}

VxRESULT LTextBox::ProcessIdle()
{
    const double now = ElapsedSeconds();
    if (now >= mNextBlinkTime)
    {
        // Toggles on each expiry, staying shown 0.5 s and hidden 0.3 s.
        mCaretShown = !mCaretShown;
        mNextBlinkTime = now + (mCaretShown ? kCaretOnSeconds : kCaretOffSeconds);
        Invalidate();
    }
    return VXR_OK;
}

// ---- Creation ------------------------------------------------------------------------------

VxRESULT LTextBox::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    const Text before = m_text;
    const VxRESULT result = LScrollView::ApplyDescriptor(descriptor);
    Text label;
    // When "LABEL" is present it becomes the cue, and the text from before the descriptor is put
    // back over whatever the base applied.
    if (CreateParamReader(m_createParams).ReadText(kLabelParam, label) == ParamRead::kRead)
    {
        SetText(before);
        SetCueText(label);
    }
    return result;
}

VxRESULT LTextBox::Initialize()
{
    if (LScrollView::Initialize() < 0)
    {
        VX_ASSERT_FALSE();
        // A failing base asserts, yet VXR_OK is still returned.
        return VXR_OK;
    }
    if (m_looks.GetCount() != m_lookWeights.GetCount())
        VX_ASSERT_FALSE();
    if (!HasLook(kLookNormal))
        VX_ASSERT_FALSE();
    else if (GetLook(kLookNormal)->GetText().IsNull())
        VX_ASSERT_FALSE();
    m_textScrolls = 1;
    if (HasLook(kLookCue))
        GetLook(kLookCue)->SetText(mCueText);
    UpdateCaretRect();
    // An empty box shows its cue from the start.
    UpdateLook();
    return VXR_OK;
}

LControl::Text LTextBox::GetToolTipText(std::int32_t argument)
{
    // The full text is shown as a tooltip only when the look clips it and the vertical keys are
    // off.
    if (mVerticalKeys || GetLookCount() == 0 || !IsTextClipped())
        return LScrollView::GetToolTipText(argument);
    return m_text;
}

// ---- Context menu --------------------------------------------------------------------------

namespace
{
// The edit menu's items: the string key, the id, the clipboard's edit kind.
struct EditItem
{
    const char* key;
    const char* id;
    std::int32_t kind;
};

// The array order is the context menu's order, and HandleEditRequest looks items up by their id.
constexpr EditItem kEditItems[] = {
    {"EDIT_CUT", Nid::kEditCutReq, LClipboard::kEditCut},
    {"EDIT_COPY", Nid::kEditCopyReq, LClipboard::kEditCopy},
    {"EDIT_PASTE", Nid::kEditPasteReq, LClipboard::kEditPaste},
    {"EDIT_DELETE", Nid::kEditDeleteReq, LClipboard::kEditDelete},
};
} // namespace

VxRESULT LTextBox::RegisterIdleHandlers()
{
    IControlHost* const host = GetControlHost();
    const RCPtr<LStringTable> strings = host == nullptr || host->GetControlFactory().IsNull()
                                            ? RCPtr<LStringTable>()
                                            : host->GetControlFactory()->GetFrameworkStringTable();
    if (!strings.IsNull())
    {
        const RCPtr<LMenuDescriptor> menu(new LMenuDescriptor());
        for (const EditItem& item : kEditItems)
        {
            Text label;
            // A missing string asserts, and the item is still appended.
            if (!strings->Lookup(Text(item.key), label))
                VX_ASSERT_FALSE();
            menu->AppendItem(label, Text(item.id), true, false);
        }
        SetContextMenu(menu);
    }
    return LScrollView::RegisterIdleHandlers();
}

VxRESULT LTextBox::HandleEditRequest(const RCPtr<LMenuDescriptor>& /*menu*/, std::int32_t /*index*/,
                                     const Text& notificationName, LMenuItemState& state)
{
    for (const EditItem& item : kEditItems)
    {
        if (!(notificationName == item.id))
            continue;
        LClipboard* const clipboard = GetClipboard();
        // Each item is enabled according to whether the clipboard can apply its edit kind to the
        // focused control; ids not in the table return VXR_NOTHING_DONE.
        state.enabled = clipboard != nullptr && clipboard->CanEditFocused(item.kind) ? 1 : 0;
        return VXR_OK;
    }
    return VXR_NOTHING_DONE;
}
} // namespace Vx
