/*
 * Runs a menu bar whose buttons are its LComboMenu children: the skin's own buttons come first and
 * are counted as fixed, and menus added at run time follow them, so a menu index is a button index
 * minus mFixedMenuCount. New buttons are built by CreateMenuButton from a template descriptor (the
 * template part, or else a fixed button's descriptor) and placed right of the last button.
 * InsertMenu and RemoveMenu never reorder children; they shift menus, texts and names along
 * existing buttons, creating or detaching only the last one. ApplyDescriptor detaches the added
 * buttons and rebuilds them after the skin is applied again, and Initialize adds one menu per
 * "MENU_LABEL.<n>" parameter paired with a context menu descriptor.
 */
#include "VxFramework/Controls/MainMenu.h"

#include "VxFramework/ControlBase/ControlFactory.h"
#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/ControlBase/LayoutDescriptor.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/ControlBase/StringTable.h"
#include "VxFramework/ObjectBase/Exception.h"

#include <cstring>
#include <vector>

namespace Vx
{
namespace
{
// Create parameter prefix read in Initialize; the number after it is the label's position, matched
// to the context menu descriptor at the same position.
constexpr const char kLabelPrefix[] = "MENU_LABEL.";

// A button's menu, text and name, captured so they can move to a neighbouring button or be put
// back on a button made again.
struct AddedMenu
{
    RCPtr<LMenuDescriptor> menu;
    LControl::Text text;
    LControl::Text name;
};
} // namespace

LMainMenu::LMainMenu(const RCPtr<LControl>& parent, const Text& name) : LControl(parent, name) {}

LMainMenu::~LMainMenu()
{
    mSavedFocusControl = nullptr;
    mTemplateDescriptor = nullptr;
    mMenuItemUpdater = nullptr;
}

// ---- Buttons ------------------------------------------------------------------------------

void LMainMenu::GetButtons(RCPtrArray<LComboMenu>& out) const
{
    // Appends without clearing out; insertion order keeps the fixed buttons ahead of added ones,
    // which every index in this class relies on.
    for (std::uint32_t i = 0; i < m_children.GetCount(); ++i)
    {
        const RCPtr<LControl>& child = m_children.GetAt(i, ChildControlList::kInsertionOrder);
        LComboMenu* const button = dynamic_cast<LComboMenu*>(child.Get());
        if (button != nullptr)
            out.Add(RCPtr<LComboMenu>(button));
    }
}

RCPtr<LComboMenu> LMainMenu::ButtonAt(std::int32_t buttonIndex) const
{
    // Takes a button index with fixed buttons included, and rebuilds the button list on each call.
    RCPtrArray<LComboMenu> buttons;
    GetButtons(buttons);
    if (buttonIndex < 0 || static_cast<std::uint32_t>(buttonIndex) >= buttons.GetCount())
        return nullptr;
    return buttons[static_cast<std::uint32_t>(buttonIndex)];
}

std::int32_t LMainMenu::GetMenuCount() const
{
    RCPtrArray<LComboMenu> buttons;
    GetButtons(buttons);
    // Fixed buttons are not menus: 5 buttons with 2 fixed give 3.
    return static_cast<std::int32_t>(buttons.GetCount()) - mFixedMenuCount;
}

LMainMenu::Text LMainMenu::GetMenuName(std::int32_t index) const
{
    if (index < 0 || index >= GetMenuCount())
        return Text();
    // Menu index 0 is button mFixedMenuCount.
    const RCPtr<LComboMenu> button = ButtonAt(index + mFixedMenuCount);
    if (button.IsNull())
    {
        VX_ASSERT_FALSE();
        return Text();
    }
    return button->GetName();
}

VxRESULT LMainMenu::SetMenu(std::int32_t buttonIndex, const RCPtr<LMenuDescriptor>& menu)
{
    const RCPtr<LComboMenu> button = ButtonAt(buttonIndex);
    if (button.IsNull())
        return VXR_E_INVALIDARG;
    return button->SetMenu(menu);
}

RCPtr<LMenuDescriptor> LMainMenu::GetMenu(std::int32_t buttonIndex) const
{
    const RCPtr<LComboMenu> button = ButtonAt(buttonIndex);
    return button.IsNull() ? nullptr : button->GetMenu();
}

bool LMainMenu::SetMenuItemUpdater(const RCPtr<LMenuItemUpdater>& updater)
{
    // Returns whether the updater was already this object, not whether setting it worked.
    const bool same = updater.Get() == mMenuItemUpdater.Get();
    mMenuItemUpdater = updater;
    return same;
}

void LMainMenu::PrepareButton(LComboMenu& button)
{
    // Every fixed button in Initialize and every created button passes here.
    button.SetFocusBoundary(true);
    button.SetMenuItemUpdater(GetMenuItemUpdater());
}

VxRESULT LMainMenu::CreateMenuButton(const Text& name)
{
    // Button names must be unique among parts, since buttons are looked up and renamed by name.
    if (!FindPart(*this, name.GetCString()).IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    IControlHost* const host = GetControlHost();
    if (host == nullptr || host->GetControlFactory().IsNull() || mTemplateDescriptor.IsNull() ||
        mTemplateDescriptor->GetLayout().IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    RCPtr<LLayoutDescriptor> layout;
    mTemplateDescriptor->GetLayout()->Clone(layout);
    // With a template part and no menus yet, the first added button keeps the template's own
    // layout; otherwise the clone is anchored to the last button's right edge so it does not
    // overlap the buttons already there.
    if (GetMenuCount() > 0 || !mHasTemplate)
    {
        RCPtrArray<LComboMenu> buttons;
        GetButtons(buttons);
        if (buttons.GetCount() == 0)
        {
            VX_ASSERT_FALSE();
        }
        else
        {
            // Right of the last button.
            layout->XPlacementAnchor = 0.0f;
            layout->XPositionReference = PositionReference::NamedControl;
            layout->XPositionControlName = buttons[buttons.GetCount() - 1]->GetName();
            layout->XPositionRel = 1.0f;
            layout->XPositionAbs = 0.0;
        }
    }
    const RCPtr<LControlDescriptor> descriptor = LControlDescriptor::Create(mTemplateDescriptor, name, layout);
    if (descriptor.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const RCPtr<LControl> self(this);
    const RCPtr<LControl> created = host->GetControlFactory()->CreateControl(descriptor, self);
    const RCPtr<LComboMenu> button(dynamic_cast<LComboMenu*>(created.Get()));
    // A control of another type or with another parent is detached, so a failed creation leaves no
    // stray child.
    if (button.IsNull() || button->GetParent().Get() != this)
    {
        VX_ASSERT_FALSE();
        if (!created.IsNull())
            created->Detach();
        return VXR_E_FAIL;
    }
    PrepareButton(*button);
    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    if (!rootWindow.IsNull())
        button->SetActivationTarget(RCPtr<LNotificationQueue>(rootWindow));
    return VXR_OK;
}

VxRESULT LMainMenu::InsertMenu(std::int32_t index, const Text& name, const Text& label,
                               const RCPtr<LMenuDescriptor>& menu)
{
    const std::int32_t count = GetMenuCount();
    if (index < 0 || index > count)
        return VXR_E_INVALIDARG;
    const RCPtr<LControl> self(this);
    std::int32_t position = -1;
    {
        RCPtrArray<LComboMenu> buttons;
        GetButtons(buttons);
        if (index == count)
        {
            // Appending: the new button's index will be the current button count.
            position = static_cast<std::int32_t>(buttons.GetCount());
        }
        else
        {
            const Text at = GetMenuName(index);
            for (std::uint32_t i = buttons.GetCount(); i-- > 0;)
            {
                if (buttons[i]->GetName() == at)
                {
                    position = static_cast<std::int32_t>(i);
                    break;
                }
            }
            // Also rejects -1, which means no button carried the name.
            if (position < mFixedMenuCount)
                return VXR_E_INVALIDARG;
        }
    }
    if (CreateMenuButton(name) < 0)
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    RCPtrArray<LComboMenu> buttons;
    GetButtons(buttons);
    // Moves each menu one button right, from the new last button down to position. Fixed 1,
    // buttons F,A,B, inserting N at index 1: position 2; N is made as button 3, takes B's menu and
    // text and is renamed "B"; button 2 then becomes N, giving F,A,N,B and returning 1.
    for (std::int32_t d = static_cast<std::int32_t>(buttons.GetCount()) - 1; d > position; --d)
    {
        const RCPtr<LComboMenu>& to = buttons[static_cast<std::uint32_t>(d)];
        const RCPtr<LComboMenu>& from = buttons[static_cast<std::uint32_t>(d - 1)];
        const RCPtr<LMenuDescriptor> moved = from->GetMenu();
        if (!moved.IsNull())
            to->SetMenu(moved);
        to->SetText(from->GetText());
        // Names stay unique while they shift.
        const Text fromName = from->GetName();
        // The "_" suffix frees fromName before to takes it, so two children never share a name.
        GetChildren().RenameChild(RCPtr<LControl>(from), fromName + Text("_"));
        GetChildren().RenameChild(RCPtr<LControl>(to), fromName);
    }
    const RCPtr<LComboMenu>& button = buttons[static_cast<std::uint32_t>(position)];
    button->SetText(label);
    if (!menu.IsNull())
        button->SetMenu(menu);
    if (!(button->GetName() == name))
        GetChildren().RenameChild(RCPtr<LControl>(button), name);
    return position - mFixedMenuCount;
}

VxRESULT LMainMenu::RemoveMenu(std::int32_t index)
{
    if (index < 0 || index >= GetMenuCount())
        return VXR_E_INVALIDARG;
    const RCPtr<LControl> self(this);
    RCPtrArray<LComboMenu> buttons;
    GetButtons(buttons);
    const std::int32_t first = index + mFixedMenuCount;
    const std::int32_t last = static_cast<std::int32_t>(buttons.GetCount()) - 1;
    // The menus after the removed one, in button order; after[k] belongs to button first + 1 + k.
    std::vector<AddedMenu> after;
    for (std::int32_t b = first + 1; b <= last; ++b)
    {
        const RCPtr<LComboMenu>& button = buttons[static_cast<std::uint32_t>(b)];
        after.push_back(AddedMenu{button->GetMenu(), button->GetText(), button->GetName()});
    }
    // Only the last button is removed; every following menu then moves one button left, from the
    // end down, so each name is freed before it is reused. Fixed 1, buttons F,A,B,C, removing
    // index 0: C's button goes, button 2 becomes C, button 1 becomes B.
    buttons[static_cast<std::uint32_t>(last)]->Detach();
    for (std::int32_t b = last - 1; b >= first; --b)
    {
        const RCPtr<LComboMenu>& button = buttons[static_cast<std::uint32_t>(b)];
        const AddedMenu& next = after[static_cast<std::size_t>(b - first)];
        if (!next.menu.IsNull())
            button->SetMenu(next.menu);
        button->SetText(next.text);
        GetChildren().RenameChild(RCPtr<LControl>(button), next.name);
    }
    return VXR_OK;
}

VxRESULT LMainMenu::RemoveAllMenus()
{
    VxRESULT result = VXR_OK;
    // From the last menu down, so each removal only detaches the last button without shifting;
    // stops at the first failure and returns it.
    for (std::int32_t i = GetMenuCount(); i-- > 0;)
    {
        result = RemoveMenu(i);
        if (result < 0)
            break;
    }
    return result;
}

// ---- Overrides ----------------------------------------------------------------------------

RCPtr<LControl> LMainMenu::FindEditTarget(std::int32_t editKind)
{
    // Edit commands go first to the control that had focus before the menu bar took it.
    if (!mSavedFocusControl.IsNull() && mSavedFocusControl->IsEditTarget(editKind))
        return mSavedFocusControl;
    return m_parent.IsNull() ? nullptr : m_parent->FindEditTarget(editKind);
}

VxRESULT LMainMenu::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    if (conditions.IsNull())
        return VXR_OK;
    // Only when focus first enters the menu bar, so moving between buttons keeps the control that
    // had focus before.
    if ((conditions->current & kContainsFocus) != 0 && (conditions->previous & kContainsFocus) == 0)
    {
        const RCPtr<LRootWindow> rootWindow = FindRootWindow();
        if (!rootWindow.IsNull())
            mSavedFocusControl = rootWindow->GetPreviousFocusControl();
    }
    return VXR_OK;
}

VxRESULT LMainMenu::RegisterIdleHandlers()
{
    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    RCPtrArray<LComboMenu> buttons;
    GetButtons(buttons);
    // Fixed and added buttons alike are pointed at the current root window, which may be null.
    for (std::uint32_t i = buttons.GetCount(); i-- > 0;)
        buttons[i]->SetActivationTarget(RCPtr<LNotificationQueue>(rootWindow));
    return LControl::RegisterIdleHandlers();
}

VxRESULT LMainMenu::HandleEditRequest(const RCPtr<LMenuDescriptor>& menu, std::int32_t index,
                                      const Text& notificationName, LMenuItemState& state)
{
    // Without an updater nothing is done; with one, its control answers the request.
    if (mMenuItemUpdater.IsNull())
        return VXR_NOTHING_DONE;
    const RCPtr<LControl>& control = mMenuItemUpdater->GetControl();
    if (control.IsNull())
        return VXR_E_FAIL;
    return control->HandleEditRequest(menu, index, notificationName, state);
}

VxRESULT LMainMenu::AttachChild(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor)
{
    if (child.IsNull())
    {
        // A null child is the template part's descriptor alone: it is recorded and nothing is
        // attached.
        if (!descriptor.IsNull() && descriptor->GetName() == kTemplatePart)
        {
            mTemplateDescriptor = descriptor;
            mHasTemplate = true;
        }
        return VXR_OK;
    }
    if (descriptor.IsNull())
        return VXR_OK;
    const VxRESULT result = LControl::AttachChild(child, descriptor);
    // With no template part seen yet, the first combo-menu child's descriptor serves as template.
    if (mTemplateDescriptor.IsNull() && dynamic_cast<LComboMenu*>(child.Get()) != nullptr)
        mTemplateDescriptor = descriptor;
    return result;
}

VxRESULT LMainMenu::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    if (!IsCreated())
        return LControl::ApplyDescriptor(descriptor);
    const RCPtr<LControl> self(this);
    // The added buttons are not the skin's: they are made again after it.
    std::vector<AddedMenu> added;
    RCPtrArray<LComboMenu> buttons;
    GetButtons(buttons);
    // Only buttons past the fixed ones are captured and detached; the skin rebuilds its own.
    for (std::uint32_t i = static_cast<std::uint32_t>(mFixedMenuCount); i < buttons.GetCount(); ++i)
    {
        added.push_back(AddedMenu{buttons[i]->GetMenu(), buttons[i]->GetText(), buttons[i]->GetName()});
        buttons[i]->Detach();
    }
    const RCPtr<LControlDescriptor> keptTemplate = mTemplateDescriptor;
    const VxRESULT result = LControl::ApplyDescriptor(descriptor);
    // Applying the skin again may leave no template; the earlier one is kept so the added buttons
    // can be made again.
    if (mTemplateDescriptor.IsNull())
        mTemplateDescriptor = keptTemplate;
    // Rebuilt in their old order, each placed right of the one before.
    for (const AddedMenu& menu : added)
    {
        if (CreateMenuButton(menu.name) < 0)
        {
            VX_ASSERT_FALSE();
            continue;
        }
        const RCPtr<LComboMenu> button = FindPart<LComboMenu>(*this, menu.name.GetCString());
        if (button.IsNull())
            continue;
        if (!menu.menu.IsNull())
            button->SetMenu(menu.menu);
        button->SetText(menu.text);
    }
    if (GetMenuCount() != static_cast<std::int32_t>(added.size()))
        VX_ASSERT_FALSE();
    return result;
}

VxRESULT LMainMenu::Initialize()
{
    const VxRESULT base = LControl::Initialize();
    if (base < 0)
        return base;
    const RCPtr<LControl> self(this);
    SetNotFocusable(true);
    // Walked last to first, so without a template part the template is the first fixed button's
    // descriptor; a template part found anywhere replaces it and is detached rather than counted
    // as fixed.
    for (std::uint32_t i = m_children.GetCount(); i-- > 0;)
    {
        const RCPtr<LControl> child = m_children.GetAt(i, ChildControlList::kInsertionOrder);
        LComboMenu* const button = dynamic_cast<LComboMenu*>(child.Get());
        if (button == nullptr)
            continue;
        if (child->GetName() == kTemplatePart)
        {
            mTemplateDescriptor = child->GetDescriptor();
            mHasTemplate = true;
            child->Detach();
            continue;
        }
        PrepareButton(*button);
        ++mFixedMenuCount;
        if (mTemplateDescriptor.IsNull())
            mTemplateDescriptor = child->GetDescriptor();
    }
    const RCPtr<LStringTable> parameters = CollectCreateParams(*this);
    if (parameters.IsNull())
        return VXR_OK;
    const std::vector<CreateParamReader::IndexedParam> found =
        CreateParamReader(parameters).ReadIndexed(kLabelPrefix, kMaxMenuLabelIndex);
    // Sized to the number found; a larger index asserts and grows the list. MENU_LABEL.0 and
    // MENU_LABEL.2 give three labels, the middle one empty.
    std::vector<Text> labels(found.size());
    for (const auto& [index, value] : found)
    {
        if (index < 0)
        {
            // A negative, huge or malformed index would write before the
            // list or grow it without bound.
            VX_ASSERT_FALSE();
            continue;
        }
        if (static_cast<std::size_t>(index) >= labels.size())
        {
            VX_ASSERT_FALSE();
            labels.resize(static_cast<std::size_t>(index) + 1);
        }
        labels[static_cast<std::size_t>(index)] = value;
    }
    RCPtrArray<LMenuDescriptor> menus;
    if (GetContextMenuDescriptors(menus) < 0)
    {
        VX_ASSERT_FALSE();
        return VXR_OK;
    }
    if (labels.empty() && menus.GetCount() == 0)
        return VXR_OK;
    // Labels and context menu descriptors pair one to one; on a mismatch no menu is added, though
    // the call still reports success.
    if (menus.GetCount() != labels.size())
    {
        VX_ASSERT_FALSE();
        return VXR_OK;
    }
    std::int32_t failures = 0;
    for (std::uint32_t i = 0; i < menus.GetCount(); ++i)
    {
        // Each label is both name and text. Failures are subtracted so later menus take the index
        // a failed one would have had: if menu 1 fails, menu 2 is inserted at index 1.
        if (InsertMenu(static_cast<std::int32_t>(i) - failures, labels[i], labels[i], menus[i]) < 0)
            ++failures;
    }
    return VXR_OK;
}
} // namespace Vx
