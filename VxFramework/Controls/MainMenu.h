#pragma once

#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/Controls/ComboMenu.h"

#include <cstdint>

namespace Vx
{
// A menu bar: a row of menu buttons (LComboMenu).  Buttons the skin places
// are fixed; more are added from the create parameters ("MENU_LABEL.<n>"
// with the "CONTEXT_MENU" menus) or by code, each cloned from the template
// button ("templateMenu", else the first fixed one) and placed right of the
// last.  Activations are queued on the root window, and the focus goes back
// to the control that had it before the bar was used, which also answers the
// edit requests.  Indices of the menu operations count the added menus only,
// except SetMenu and GetMenu.  Created for "Framework.MainMenu".
class LMainMenu : public LControl
{
public:
    static constexpr const char* kTemplatePart = "templateMenu";
    // "MENU_LABEL.<n>" beyond this is refused.
    static constexpr std::int32_t kMaxMenuLabelIndex = 255;

    LMainMenu(const RCPtr<LControl>& parent, const Text& name);
    ~LMainMenu() override;

    std::int32_t GetMenuCount() const;
    // The new menu's index among the added ones; VXR_E_INVALIDARG for an index
    // past the count or a name in use.
    VxRESULT InsertMenu(std::int32_t index, const Text& name, const Text& label, const RCPtr<LMenuDescriptor>& menu);
    // VXR_E_INVALIDARG past the added menus.
    VxRESULT RemoveMenu(std::int32_t index);
    VxRESULT RemoveAllMenus();
    // Empty past the end.
    Text GetMenuName(std::int32_t index) const;
    // By button index, fixed buttons included: VXR_E_INVALIDARG, null past the end.
    VxRESULT SetMenu(std::int32_t buttonIndex, const RCPtr<LMenuDescriptor>& menu);
    RCPtr<LMenuDescriptor> GetMenu(std::int32_t buttonIndex) const;
    // Whether it was the stored one already.
    bool SetMenuItemUpdater(const RCPtr<LMenuItemUpdater>& updater);
    const RCPtr<LControl>& GetSavedFocusControl() const noexcept { return mSavedFocusControl; }
    std::int32_t GetFixedMenuCount() const noexcept { return mFixedMenuCount; }
    // The menu buttons, fixed ones first.
    void GetButtons(RCPtrArray<LComboMenu>& out) const;

    RCPtr<LControl> FindEditTarget(std::int32_t editKind) override;
    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    VxRESULT RegisterIdleHandlers() override;
    VxRESULT HandleEditRequest(const RCPtr<LMenuDescriptor>& menu, std::int32_t index, const Text& notificationName,
                               LMenuItemState& state) override;
    VxRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor) override;
    VxRESULT Initialize() override;
    VxRESULT AttachChild(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor) override;

private:
    VxRESULT CreateMenuButton(const Text& name);
    RCPtr<LComboMenu> ButtonAt(std::int32_t buttonIndex) const;
    void PrepareButton(LComboMenu& button);

    RCPtr<LControl> mSavedFocusControl;
    RCPtr<LControlDescriptor> mTemplateDescriptor;
    RCPtr<LMenuItemUpdater> mMenuItemUpdater;
    std::int32_t mFixedMenuCount = 0;
    bool mHasTemplate = false;
};
} // namespace Vx
