/*
 * Implements a drop-down combo box around a list box part, cached in mListBox by Initialize, and
 * an optional text box part. mSelectedIndex mirrors the list's selection; SetSelectedIndex is the
 * common path for changing it, copying the chosen item's text into the control and the text box
 * and sending kSelectionChange when the index moves. Initialize registers mComboHandler on the
 * list's visibility and item activation and on the text box's validation, text and focus
 * notifications. ShowDropDown sizes and places the list above or below the control through
 * PlaceListBox before showing it. The initial index that ApplyCreateParams reads is used by
 * Initialize.
 */
#include "VxFramework/Controls/ComboBox.h"

#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/ControlBase/LayoutDescriptor.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/ControlBase/SkinDescriptors.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/System/KeyUtils.h"
#include "VxFramework/System/VirtualKeys.h"
#include "VxFramework/Utilities/Computation/MathUtils.h"

#include <algorithm>

namespace Vx
{
namespace
{
using TextItem = LWrapperStringable<LControl::Text, &StringToString>;

// A function-local static, so GetItemData can return a reference that stays valid after its call
// ends.
const RCPtr<LRefCountedObject>& NullData()
{
    static const RCPtr<LRefCountedObject> none;
    return none;
}

LControl::Text TextOf(const RCPtr<LRefCountedObject>& data)
{
    // Null data reads as empty text, so a null item matches only an empty search text.
    return data.IsNull() ? LControl::Text() : data->ToString();
}

bool IsKey(const RCPtr<LKeyParam>& key, int virtualKey)
{
    // Compares only the code field against the virtual key built with a second argument of 0.
    return key->key.code == KeyCode(virtualKey, 0).code;
}
} // namespace

LComboBox::LComboBox(const RCPtr<LControl>& parent, const Text& name) : LDropDownControl(parent, name) {}

LComboBox::~LComboBox()
{
    mListBox = nullptr;
    mComboHandler = nullptr;
}

RCPtr<LListBox> LComboBox::GetListBox() const
{
    return FindPart<LListBox>(*this, kListBoxPart);
}

RCPtr<LTextBox> LComboBox::GetTextBox() const
{
    return FindPart<LTextBox>(*this, kTextBoxPart);
}

std::uint32_t LComboBox::GetItemCount() const
{
    if (mListBox.IsNull())
    {
        VX_ASSERT_FALSE();
        return 0;
    }
    return mListBox->GetItemCount();
}

const RCPtr<LRefCountedObject>& LComboBox::GetItemData(std::uint32_t index)
{
    if (mListBox.IsNull())
    {
        VX_ASSERT_FALSE();
        return NullData();
    }
    return mListBox->GetItemDataRef(index);
}

RCPtr<LRefCountedObject> LComboBox::GetSelectedItemData()
{
    if (mListBox.IsNull())
    {
        VX_ASSERT_FALSE();
        return nullptr;
    }
    // A negative index or one at or past the list's current count yields null rather than an item.
    if (mSelectedIndex < 0 || static_cast<std::uint32_t>(mSelectedIndex) >= mListBox->GetItemCount())
        return nullptr;
    return mListBox->GetItemDataRef(static_cast<std::uint32_t>(mSelectedIndex));
}

std::int32_t LComboBox::InsertItem(std::uint32_t index, const RCPtr<LRefCountedObject>& data)
{
    if (data.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    if (mListBox.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    // Keeps a counted reference to this combo box while the list's calls and any notifications
    // they cause run.
    const RCPtr<LControl> self(this);
    const std::int32_t inserted = mListBox->InsertItem(index, data);
    if (inserted < 0)
        return inserted;
    // The list may place the item at a different index; that only asserts, and the list's index is
    // what is used and returned.
    if (static_cast<std::uint32_t>(inserted) != index)
        VX_ASSERT_FALSE();
    // Items at or after the insertion point shift up by one, so the selection follows its item:
    // selected 3, inserted at 2, gives 4. Inserting at 4 leaves 3 unchanged.
    if (mSelectedIndex >= inserted)
        ++mSelectedIndex;
    else if (mSelectedIndex < 0 && TextOf(data) == GetText())
        SetSelectedIndex(inserted);
    return inserted;
}

std::int32_t LComboBox::AddString(const Text& text)
{
    if (mListBox.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    // Wraps the text in a TextItem so that it becomes item data whose ToString gives the text
    // back.
    return InsertItem(GetItemCount(), RCPtr<LRefCountedObject>(new TextItem(text)));
}

std::int32_t LComboBox::AddItem(const RCPtr<LRefCountedObject>& data)
{
    if (mListBox.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    return InsertItem(GetItemCount(), data);
}

std::int32_t LComboBox::SelectString(const Text& text)
{
    std::int32_t found = -1;
    const std::uint32_t count = GetItemCount();
    // The loop stops at the first match; with no match found stays -1, and SetSelectedIndex(-1)
    // clears the selection.
    for (std::uint32_t i = 0; i < count && found < 0; ++i)
    {
        if (TextOf(mListBox->GetItemDataRef(i)) == text)
            found = static_cast<std::int32_t>(i);
    }
    return SetSelectedIndex(found);
}

std::int32_t LComboBox::SetItemCount(std::uint32_t count)
{
    if (mListBox.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const RCPtr<LControl> self(this);
    const std::int32_t result = mListBox->SetItemCount(count);
    // A selection past the new end is dropped: selected 5 with count 5 becomes -1.
    if (mSelectedIndex >= 0 && static_cast<std::uint32_t>(mSelectedIndex) >= count)
        SetSelectedIndex(-1);
    // An open list is placed again, since its row count, and with it its height, may have changed.
    if (IsDroppedDown())
        ShowDropDown(true);
    return result;
}

std::int32_t LComboBox::SetSelectedIndex(std::int32_t index)
{
    if (mListBox.IsNull())
    {
        VX_ASSERT_FALSE();
        mSelectedIndex = -1;
        return mSelectedIndex;
    }
    const RCPtr<LControl> self(this);
    // A negative index clears the list's selection but leaves the shown text as it is.
    if (index < 0)
    {
        mSelectedIndex = -1;
        mListBox->DeselectAll();
        return mSelectedIndex;
    }
    const std::int32_t previous = mSelectedIndex;
    const VxRESULT selected = mListBox->SelectRange(index, index, true);
    // Any negative result from SelectRange is stored as -1, so a failure code is never kept as an
    // index.
    mSelectedIndex = std::max<std::int32_t>(selected, -1);
    // Nothing selected in the box: nothing in its list either.
    if (selected < 0)
        mListBox->DeselectAll();
    if (selected >= 0)
    {
        const Text text = TextOf(mListBox->GetItemDataRef(static_cast<std::uint32_t>(selected)));
        // The base SetText is called, not this class's override, which would search the list again
        // and call back into this method.
        LControl::SetText(text);
        const RCPtr<LTextBox> textBox = GetTextBox();
        if (!textBox.IsNull())
            textBox->SetText(text);
        // kSelectionChange goes out only when the index differs from the one held before this
        // call.
        if (selected != previous)
            Send(Nid::kSelectionChange, nullptr);
    }
    return mSelectedIndex;
}

VxRESULT LComboBox::SetText(const Text& text)
{
    // A base result other than VXR_OK returns at once and leaves the selection as it was.
    const VxRESULT result = LControl::SetText(text);
    if (result != VXR_OK)
        return result;
    if (mListBox.IsNull())
    {
        VX_ASSERT_FALSE();
        SetSelectedIndex(-1);
        return VXR_OK;
    }
    // The list's search result, including any negative value, goes through SetSelectedIndex, so
    // text with no matching item clears the selection.
    SetSelectedIndex(mListBox->FindItemByText(text, mCaseSensitive));
    return VXR_OK;
}

bool LComboBox::IsDroppedDown()
{
    if (mListBox.IsNull())
    {
        VX_ASSERT_FALSE();
        return false;
    }
    return mListBox->IsVisible(false);
}

void LComboBox::PlaceListBox(const RCPtr<LListBox>& list)
{
    const RectT<double> rect = GetRectInRootWindow();
    double clientHeight = 0.0;
    const RCPtr<LControl> top = GetTopLevelControl();
    if (!top.IsNull() && !top->GetRootWindow().IsNull())
        clientHeight = top->GetRootWindow()->GetClientSize().y;
    // Example: rect.y=100, height=20, client height 600 and a margin of 5 give below=600-120-5=475
    // and above=100-5=95.
    const double below = clientHeight - (rect.y + rect.height) - kWindowMargin;
    const double above = rect.y - kWindowMargin;
    // The full height is the row count times the row height, multiplied as unsigned integers and
    // then converted: 30 rows of 20 give 600.
    const double full = static_cast<double>(list->GetItemCount() * static_cast<std::uint32_t>(list->GetRowHeight()));
    LLayoutDescriptor::LimitSpec minimum;
    LLayoutDescriptor::LimitSpec maximum;
    const bool haveLimits = list->GetAxisSizeLimits(1, minimum, maximum) >= 0;
    const double current = haveLimits ? maximum.abs : 0.0;
    const RCPtr<LControlDescriptor>& descriptor = list->GetDescriptor();
    const double skin =
        descriptor.IsNull() || descriptor->GetLayout().IsNull() ? 0.0 : descriptor->GetLayout()->YMaxSizeAbs;

    bool down = false;
    bool decided = false;
    // A skin maximum is used only when the list also has a current nonzero maximum: downward when
    // the skin height fits below, upward when it fits only above, undecided otherwise.
    if (current != 0.0 && skin > 0.0)
    {
        if (skin <= below)
            down = decided = true;
        else if (skin <= above)
            decided = true;
    }
    if (!decided)
        down = full <= below || above <= below;
    const double space = down ? below : above;

    // Without a skin maximum the limit is the available space only when the list would overflow
    // it, and 0 otherwise: full 600 over space 475 gives 475.
    const double limit = skin > 0.0 ? std::min(skin, space) : (full > space ? space : 0.0);
    if (haveLimits)
    {
        maximum.abs = limit;
        if (list->SetAxisSizeLimits(1, minimum, maximum) < 0)
            VX_ASSERT_FALSE();
    }

    LLayoutDescriptor::PositionSpec position;
    LLayoutDescriptor::SizeSpec size;
    if (list->GetAxisPlacement(1, position, size) < 0)
        VX_ASSERT_FALSE();
    position = LLayoutDescriptor::PositionSpec();
    // Downward, the list's top edge (anchor 0) sits at the parent's bottom (rel 1); upward, its
    // bottom edge (anchor 1) sits at the parent's top (rel 0).
    position.anchor = down ? 0.0f : 1.0f;
    position.rel = down ? 1.0f : 0.0f;
    position.reference = PositionReference::Parent;
    position.abs = 0.0;
    position.docked = false;
    // The height is the smaller of the full height and the chosen room, 475 in the example, and is
    // then snapped to whole rows.
    size.abs = std::min(full, space);
    if (list->SetAxisPlacement(1, position, size) < 0)
        VX_ASSERT_FALSE();
    list->SnapHeightToRows();
}

VxRESULT LComboBox::ShowDropDown(bool show)
{
    const RCPtr<LListBox> list = mListBox;
    if (list.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const RCPtr<LControl> self(this);
    // The list is placed and its selection set only when opening and only when the combo box has a
    // parent.
    if (show && !m_parent.IsNull())
    {
        Send(Nid::kDropDownOpening, nullptr);
        PlaceListBox(list);
        // The lowest item of the shown text ends selected.
        bool matched = false;
        for (std::uint32_t i = list->GetItemCount(); i-- > 0;)
        {
            if (TextOf(list->GetItemDataRef(i)) == GetText())
            {
                list->SelectRange(static_cast<std::int32_t>(i), -1, true);
                list->EnsureItemVisible(static_cast<std::int32_t>(i));
                matched = true;
            }
        }
        // When no item has the shown text, item 0 is selected and scrolled into view.
        if (!matched)
        {
            list->SelectRange(0, -1, true);
            list->EnsureItemVisible(0);
        }
    }
    list->SetVisible(show);
    if (show)
    {
        // While the opening press is still held in drop-down mode, the list captures the pointer
        // from where the press was, so dragging can carry on inside the list.
        if (list->IsDropDownMode() && m_leftPressed != 0)
        {
            // This press's point, in the list as it lies now.
            const RectT<double>& bounds = list->GetBounds();
            // The press is converted again here because PlaceListBox has moved the list since
            // OnActivate took mPressPoint.
            mPressPoint = PointT<double>{mPressInControl.x - bounds.x, mPressInControl.y - bounds.y};
            list->BeginCapture(1,
                               PointT<int>{RoundHalfAwayFromZero(mPressPoint.x), RoundHalfAwayFromZero(mPressPoint.y)});
        }
        list->SetFocus(true);
    }
    return VXR_OK;
}

VxRESULT LComboBox::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    if (!conditions.IsNull() && (conditions->current & kLeftPressed) != 0 && (conditions->previous & kLeftPressed) == 0)
    {
        // Before the drop-down base opens the list, which hands this press
        // over to it.  The point comes in the parent's content coordinates.
        mPressInControl = PointT<double>{conditions->point.x - m_bounds.x, conditions->point.y - m_bounds.y};
        if (!mListBox.IsNull())
        {
            const RectT<double>& bounds = mListBox->GetBounds();
            mPressPoint = PointT<double>{mPressInControl.x - bounds.x, mPressInControl.y - bounds.y};
        }
    }
    const VxRESULT result = LDropDownControl::OnActivate(conditions);
    // The look is updated after the base, which may have opened or closed the list.
    UpdateLook();
    return result;
}

std::int32_t LComboBox::ComputeLook()
{
    // Checks run in priority order: disabled wins over dropped down, dropped down over focus, and
    // pointer-over picks the odd look of each pair.
    if (!IsEnabled(true))
        return 6;
    const bool over = m_hover != 0;
    if (!mListBox.IsNull() && mListBox->IsVisible(false))
        return over ? 5 : 4;
    if (over)
        return HasFocus() ? 3 : 2;
    return HasFocus() ? 1 : 0;
}

VxRESULT LComboBox::UpdateLook()
{
    const std::int32_t look = ComputeLook();
    // The look is changed only when the skin has it and it is not already the first visible look,
    // avoiding needless SetLook calls.
    if (HasLook(look) && GetFirstVisibleLookIndex() != look)
        SetLook(look);
    return VXR_OK;
}

VxRESULT LComboBox::ProcessKey(const RCPtr<LKeyParam>& key)
{
    if (key.IsNull())
        return VXR_NOTHING_DONE;
    const RCPtr<LControl> self(this);
    const bool open = !mListBox.IsNull() && mListBox->IsVisible(false);
    // Down or Return opens a closed list and Escape closes an open one; any other key returns
    // VXR_NOTHING_DONE so that it can be handled elsewhere.
    if (!open && (IsKey(key, Vk::kDown) || IsKey(key, Vk::kReturn)))
    {
        ShowDropDown(true);
        return VXR_OK;
    }
    if (open && IsKey(key, Vk::kEscape))
    {
        ShowDropDown(false);
        return VXR_OK;
    }
    return VXR_NOTHING_DONE;
}

VxRESULT LComboBox::OnUnhandledChildKey(const RCPtr<LKeyParam>& key)
{
    if (key.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    // The list's and the text box's keys end here: only Escape means
    // something to the combo box.
    if (IsKey(key, Vk::kEscape))
    {
        const RCPtr<LControl> self(this);
        ShowDropDown(false);
        return VXR_OK;
    }
    return VXR_NOTHING_DONE;
}

NotificationHandlerResultCode LComboBox::OnListVisibility(const RCPtr<LNotificationDistributor>& /*from*/,
                                                          const ConstRCPtr<LNotification>& /*notification*/)
{
    UpdateLook();
    return 0;
}

NotificationHandlerResultCode LComboBox::OnListItemActivated(const RCPtr<LNotificationDistributor>& /*from*/,
                                                             const ConstRCPtr<LNotification>& /*notification*/)
{
    if (mListBox.IsNull())
        return 1;
    const RCPtr<LControl> self(this);
    std::int32_t caret = mListBox->GetCaret();
    // A caret outside the list asserts and clears the selection instead of selecting an invalid
    // index.
    if (caret < 0 || static_cast<std::uint32_t>(caret) >= mListBox->GetItemCount())
    {
        VX_ASSERT_FALSE();
        caret = -1;
    }
    SetSelectedIndex(caret);
    return 1;
}

NotificationHandlerResultCode LComboBox::OnTextBoxForward(const RCPtr<LNotificationDistributor>& /*from*/,
                                                          const ConstRCPtr<LNotification>& notification)
{
    // Sends the text box's notification again, with the same id and parameter, from the combo box
    // to its own listeners.
    Send(notification->GetId(), notification->GetParam());
    return 1;
}

NotificationHandlerResultCode LComboBox::OnTextBoxValidated(const RCPtr<LNotificationDistributor>& /*from*/,
                                                            const ConstRCPtr<LNotification>& notification)
{
    const RCPtr<LControl> self(this);
    const RCPtr<LTextValidationParams> params = NotificationParam<LTextValidationParams>(notification);
    if (params.IsNull())
        VX_ASSERT_FALSE();
    else if (!mListBox.IsNull())
    {
        // The typed text selects its matching item; with no match the selection is cleared.
        SetSelectedIndex(mListBox->SelectItemByText(params->text, -1, mCaseSensitive));
        // With mAddOnValidate set, unmatched non-empty text is appended as a new item and
        // selected.
        if (mSelectedIndex < 0 && mAddOnValidate && !params->text.IsEmpty())
        {
            const std::int32_t added = AddString(params->text);
            if (added >= 0)
                SetSelectedIndex(added);
        }
    }
    // The validation is passed on whether or not the parameters were present or an item was
    // matched.
    Send(Nid::kTextBoxValidated, RCPtr<LRefCountedObject>(params));
    return 1;
}

NotificationHandlerResultCode LComboBox::OnTextBoxFocus(const RCPtr<LNotificationDistributor>& /*from*/,
                                                        const ConstRCPtr<LNotification>& notification)
{
    const RCPtr<LConditionsParam> conditions = NotificationParam<LConditionsParam>(notification);
    if (conditions.IsNull())
    {
        VX_ASSERT_FALSE();
        return 0;
    }
    // Only the moment the text box gains focus closes the list; losing focus does nothing here.
    if ((conditions->current & kHasFocus) != 0 && (conditions->previous & kHasFocus) == 0)
    {
        const RCPtr<LControl> self(this);
        ShowDropDown(false);
    }
    return 0;
}

VxRESULT LComboBox::ApplyCreateParams()
{
    const VxRESULT result = LDropDownControl::ApplyCreateParams();
    // Reset to 0 before reading, so a missing parameter leaves item 0 as the initial choice.
    mInitialSelectedIndex = 0;
    CreateParamReader(GetCreateParams()).ReadInteger(kInitialSelectedIndexParam, mInitialSelectedIndex);
    return result;
}

VxRESULT LComboBox::Initialize()
{
    if (LDropDownControl::Initialize() < 0)
        return VXR_E_FAIL;
    mListBox = GetListBox();
    if (mListBox.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const RCPtr<LControl> self(this);
    mComboHandler = MakeHandlerTable(this);
    const RCPtr<LNotificationDistributor> list(mListBox);
    RegisterHandlerOrAssert(mComboHandler, &LComboBox::OnListVisibility, list, Nid::kVisibilityConditionChange);
    RegisterHandlerOrAssert(mComboHandler, &LComboBox::OnListItemActivated, list, Nid::kItemActivated);
    const RCPtr<LTextBox> textBox = GetTextBox();
    if (!textBox.IsNull())
    {
        const RCPtr<LNotificationDistributor> source(textBox);
        RegisterHandlerOrAssert(mComboHandler, &LComboBox::OnTextBoxForward, source, Nid::kTextBoxValidating);
        RegisterHandlerOrAssert(mComboHandler, &LComboBox::OnTextBoxValidated, source, Nid::kTextBoxValidated);
        RegisterHandlerOrAssert(mComboHandler, &LComboBox::OnTextBoxForward, source, Nid::kTextBoxTextChange);
        RegisterHandlerOrAssert(mComboHandler, &LComboBox::OnTextBoxFocus, source, Nid::kHasFocusConditionChange);
    }
    // The list is set to drop-down mode and hidden before the initial items are applied.
    mListBox->SetDropDownMode(true);
    ShowDropDown(false);

    const RCPtr<LStringTable> parameters = GetCreateParams();
    if (parameters.IsNull())
        return VXR_OK;
    mListBox->ApplyItemCreateParams(parameters);
    // Example: INITIAL_SELECTED_INDEX=2 with 5 items shows item 2's text and stores 2 directly,
    // with no kSelectionChange; an index of 5 or more, or a negative one, leaves the selection at
    // -1.
    if (mInitialSelectedIndex >= 0 && static_cast<std::uint32_t>(mInitialSelectedIndex) < mListBox->GetItemCount() &&
        mListBox->SelectRange(mInitialSelectedIndex, -1, true) >= 0)
    {
        LControl::SetText(TextOf(mListBox->GetItemDataRef(static_cast<std::uint32_t>(mInitialSelectedIndex))));
        mSelectedIndex = mInitialSelectedIndex;
    }
    return VXR_OK;
}

VxRESULT LComboBox::OnCreated()
{
    const VxRESULT result = LDropDownControl::OnCreated();
    if (mListBox.IsNull())
        return result;
    // After creation the list is hidden again, fitted to the control and the look refreshed, since
    // the control's size is known only now.
    ShowDropDown(false);
    FitListBoxToControl();
    UpdateLook();
    return result;
}

VxRESULT LComboBox::FitListBoxToControl()
{
    if (mListBox.IsNull())
        return VXR_E_FAIL;
    const RCPtr<LControlDescriptor>& descriptor = mListBox->GetDescriptor();
    if (descriptor.IsNull() || descriptor->GetLayout().IsNull())
        return VXR_OK;
    const LLayoutDescriptor& skin = *descriptor->GetLayout();
    LLayoutDescriptor::LimitSpec minimum;
    LLayoutDescriptor::LimitSpec maximum;
    // An axis is touched only when the skin leaves its minimum or maximum at 0; the width minimum
    // becomes the combo box's width.
    if ((skin.XMinSizeAbs == 0.0 || skin.XMaxSizeAbs == 0.0) && mListBox->GetAxisSizeLimits(0, minimum, maximum) >= 0)
    {
        if (skin.XMinSizeAbs == 0.0)
            minimum.abs = m_bounds.width;
        mListBox->SetAxisSizeLimits(0, minimum, maximum);
    }
    if ((skin.YMinSizeAbs == 0.0 || skin.YMaxSizeAbs == 0.0) && mListBox->GetAxisSizeLimits(1, minimum, maximum) >= 0)
    {
        // The vertical minimum becomes exactly one row, with the relative part cleared so that it
        // does not add to it.
        if (skin.YMinSizeAbs == 0.0)
        {
            minimum.rel = 0.0f;
            minimum.abs = mListBox->GetRowHeight();
        }
        mListBox->SetAxisSizeLimits(1, minimum, maximum);
    }
    // Snapping to whole rows applies only when a positive maximum height is set.
    if (mListBox->GetAxisSizeLimits(1, minimum, maximum) >= 0 && maximum.abs > 0.0)
        mListBox->SnapHeightToRows();
    return VXR_OK;
}

VX_NOTIFICATION_HANDLER_CHAIN(LComboBox, LDropDownControl, mComboHandler, IsCreated())

LControl::Text LComboBox::GetToolTipText(std::int32_t argument)
{
    // When the shown text is clipped, the tooltip gives the full text instead of the base tooltip.
    if (IsTextClipped())
        return GetText();
    return LDropDownControl::GetToolTipText(argument);
}
} // namespace Vx
