#pragma once

#include "VxFramework/Controls/ScrollView.h"
#include "VxFramework/ObjectBase/RefCountedObject.h"
#include "VxFramework/ObjectBase/Result.h"
#include "VxFramework/Utilities/Graphics/CTTypes.h"
#include "VxFramework/Utilities/Storage/StringT.h"

#include <cstdint>

namespace Vx
{
// What a text box hands its clients while it validates: the text to accept
// (its current text at first; a client may replace it), the text the
// validation started from, and whether the text is accepted (a client clears
// it to reject).
class LTextValidationParams : public virtual LRefCountedObject
{
public:
    using Text = StringT<char, unsigned short>;

    LTextValidationParams(const Text& text, const Text& input) : text(text), inputText(input) {}
    ~LTextValidationParams() override = default;

    Text text;
    Text inputText;
    bool valid = true;
};

// The single-line text editor: a scroll view whose text is the control's own
// text (UTF-8).  It keeps a caret and a selection (byte positions, moved by
// whole UTF-8 sequences), edits with the keyboard, selects with the pointer,
// scrolls its text to keep the caret in view when asked to, blinks its caret,
// shows a cue text while empty and unfocused, cuts, copies, pastes and deletes
// through the application's clipboard, and lets its owners check and correct
// its text (NID_TEXTBOX_VALIDATING, then NID_TEXTBOX_VALIDATED).  Created for
// "Framework.TextBox"; combo boxes and numeric up-downs use one as their part
// "textBox".
class LTextBox : public LScrollView
{
public:
    // Looks: the base looks, then the overlays.
    // The cue text shown while the box is empty.
    static constexpr const char* kLabelParam = "LABEL";
    static constexpr std::int32_t kLookNormal = 0;
    static constexpr std::int32_t kLookHover = 1;
    static constexpr std::int32_t kLookUnderCue = 2;
    static constexpr std::int32_t kLookFocused = 3;
    static constexpr std::int32_t kLookFocusedHover = 4;
    static constexpr std::int32_t kLookDisabled = 6;
    static constexpr std::int32_t kLookCue = 9;
    static constexpr std::int32_t kLookSelection = 10;
    static constexpr std::int32_t kLookSelectionHover = 11;

    LTextBox(const RCPtr<LControl>& parent, const Text& name);
    ~LTextBox() override;

    // The validation: true when the text was accepted.
    bool Validate(bool forward) override;
    // SetTextEx(text, true).
    VxRESULT SetText(const Text& text) override;
    PointT<double> SetScrollOffset(const PointT<double>& offset) override;
    bool IsEditTarget(std::int32_t editKind) override;
    bool CanPerformEdit(std::int32_t editKind) override;
    VxRESULT PerformEdit(std::int32_t editKind) override;
    // A focused text box validates first (its result does not count).
    VxRESULT SetFocus(bool forward) override;
    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    // "LABEL" becomes the cue text, not the text.
    VxRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor) override;
    VxRESULT OnLeftButtonDown(const RCPtr<LMouseButtonParam>& param) override;
    VxRESULT OnPointerMoved(const RCPtr<LPointWithModifiersParam>& param) override;
    // A double click (or a click with Ctrl) selects the word.
    VxRESULT LeftClicked(const RCPtr<LMouseButtonParam>& param) override;
    // 0 used, 1 not.
    VxRESULT ProcessKey(const RCPtr<LKeyParam>& key) override;
    // The caret's blink.
    VxRESULT ProcessIdle() override;
    // The caret.
    VxRESULT PaintOverlay(const RCPtr<LRenderer>& renderer) override;
    VxRESULT Initialize() override;
    Text GetToolTipText(std::int32_t argument) override;
    // On attachment to a window: the context menu Cut, Copy, Paste, Delete
    // (texts "EDIT_CUT" ... of the framework's strings), then the base's
    // registrations, so that the caret still blinks.
    VxRESULT RegisterIdleHandlers() override;
    // The four edit ids are enabled when the clipboard could perform them on
    // the focused edit target: 0; any other id 1.
    VxRESULT HandleEditRequest(const RCPtr<LMenuDescriptor>& menu, std::int32_t index, const Text& notificationName,
                               LMenuItemState& state) override;

    // The base SetText; on a change the selection is cleared, the caret
    // kept inside the text (or put at 0 with caretToStart) and
    // NID_TEXTBOX_TEXT_CHANGE sent.  0 changed, 1 unchanged.
    virtual VxRESULT SetTextEx(const Text& text, bool caretToStart);

    // Bytes, 0 unlimited; a longer text is cut to it (at a character's
    // start).  A negative maximum: an assertion and VXR_E_INVALIDARG.
    VxRESULT SetMaxLength(std::int32_t maximum);
    std::int32_t GetMaxLength() const noexcept { return mMaxLength; }
    // Typed and pasted characters are checked against the filter when it is
    // not empty: with allows it lists the only characters allowed, without
    // it the characters refused.
    void SetCharacterFilter(const Text& filter, bool allows);
    const Text& GetCharacterFilter() const noexcept { return mFilter; }
    bool GetFilterAllows() const noexcept { return mFilterAllows; }
    void SetCueText(const Text& cue);
    const Text& GetCueText() const noexcept { return mCueText; }
    // Axis 0 horizontal, 1 vertical (which never scrolls by itself); another
    // axis: an assertion and VXR_E_INVALIDARG.
    VxRESULT SetAutoScroll(std::int32_t axis, bool on);
    bool GetAutoScroll(std::int32_t axis) const noexcept { return axis == 0 ? mAutoScrollX : mAutoScrollY; }
    // The vertical arrows are consumed, and the text is never a tool tip.
    void SetVerticalKeys(bool on) noexcept { mVerticalKeys = on; }
    bool GetVerticalKeys() const noexcept { return mVerticalKeys; }
    void SetModified(bool modified) noexcept { mModified = modified; }
    bool IsModified() const noexcept { return mModified; }

    std::int32_t GetCaret() const noexcept { return mCaret; }
    std::int32_t GetAnchor() const noexcept { return mAnchor; }
    // first = start, last = start + length - 1 (start - 1 without a
    // selection).
    void GetSelection(std::int32_t& first, std::int32_t& last) const;
    std::int32_t GetSelectionStart() const noexcept { return mSelectionStart; }
    std::int32_t GetSelectionLength() const noexcept { return mSelectionLength; }
    // 0 moved, 1 already there (the anchor follows when nothing is
    // selected); outside the text or inside a character VXR_E_INVALIDARG.
    VxRESULT SetCaret(std::int32_t position, bool force);
    // (-1, any) clears, (0, -1) selects all, else the bytes first to last in
    // either order, widened to the whole characters they belong to.
    // Positions outside the text: nothing, VXR_E_INVALIDARG.
    VxRESULT SetSelection(std::int32_t first, std::int32_t last);
    // The selection from the anchor to the position; the caret there.  A
    // position outside the text or inside a character: nothing,
    // VXR_E_INVALIDARG.
    VxRESULT SelectTo(std::int32_t position);
    // 0 deleted (caret at the position), 1 nothing changed; a range outside
    // the text or with an end inside a character VXR_E_INVALIDARG.
    VxRESULT DeleteRange(std::int32_t position, std::int32_t count);
    // Replaces the selection (if any) by the character; at the maximum
    // length the character is left out.  0 changed, 1 unchanged.
    VxRESULT InsertCharacter(unsigned short character);
    // The selection replaced by the text; without a selection, or beyond the
    // maximum length, VXR_E_FAIL.
    VxRESULT ReplaceSelection(const Text& text);
    // The position nearest the point (own frame).
    std::int32_t HitTestPosition(const PointT<double>& point);
    // 0 scrolled, 1 nothing to do.
    VxRESULT ScrollToCaret();
    VxRESULT UpdateLook();
    VxRESULT UpdateCaretRect();

    // Content coordinates (before the scroll offset).
    const RectT<float>& GetCaretRect() const noexcept { return mCaretRect; }
    bool IsCaretShown() const noexcept { return mCaretShown; }
    double GetNextBlinkTime() const noexcept { return mNextBlinkTime; }
    // The text area of look 0 (own frame); empty without one.
    RectT<double> GetTextRect() const;

private:
    void SetSelectionAndAnchor(std::int32_t start, std::int32_t count, std::int32_t anchor);
    void ClearSelection() { SetSelection(-1, -1); }
    VxRESULT DeleteSelection();
    // The text with the characters the filter refuses left out.
    Text FilterText(const Text& text) const;
    bool IsAllowed(const char* sequence, std::int32_t length) const;
    std::int32_t PreviousWordStart(std::int32_t from) const;
    std::int32_t NextWordStart(std::int32_t from) const;
    // The start of the character before / after the position.
    std::int32_t PreviousCharacter(std::int32_t position) const;
    std::int32_t NextCharacter(std::int32_t position) const;
    // A character starts at any byte but a continuation byte; the text's
    // ends are starts too.
    bool IsCharacterStart(std::int32_t position) const;
    // The start of the character the position is in (kept inside the text).
    std::int32_t CharacterStart(std::int32_t position) const;
    std::int32_t GetLength() const noexcept { return static_cast<std::int32_t>(m_text.GetLength()); }
    // The width of the text's first count bytes in the control's font.
    double MeasurePrefix(const Text& line, std::int32_t count) const;
    // The first laid-out line of look 0: its rectangle (in the text area)
    // and its text.
    bool GetFirstLine(RectT<float>& rect) const;
    double GetHorizontalOverflow() const;
    bool IsHovered() const;
    // The key table: false when the key is none of its keys, else true with
    // ProcessKey's result.
    bool ProcessEditKey(const KeyCode& key, VxRESULT& result);
    void ShowBaseLook(std::int32_t index);

    Text mFilter;
    bool mFilterAllows = true;
    Text mCueText;
    std::int32_t mCaret = 0;
    std::int32_t mSelectionStart = 0;
    std::int32_t mSelectionLength = 0;
    std::int32_t mAnchor = 0;
    std::int32_t mMaxLength = 0;
    bool mAutoScrollX = false;
    bool mAutoScrollY = false;
    bool mVerticalKeys = false;
    bool mModified = false;
    RectT<float> mCaretRect{0.0f, 0.0f, 0.0f, 0.0f};
    bool mInScrollOffset = false;
    bool mCaretShown = true;
    double mNextBlinkTime = 0.0;
};
} // namespace Vx
