#pragma once

// What the menus' and the tree view's tests share: the fixture skin's pages
// "menuPage" (a "Test.MenuTarget" with a context menu in its create
// parameters), "menuBarPage" (a menu bar and a focusable button "editor") and
// "treePage", and the skin's pop-up "contextMenu" (rows of 20 at a 1 pixel
// frame, text from x 24, a check mark, the hot key at the right).

#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/ControlHarness.h"
#include "tests/support/NotificationRecorders.h"

#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/Controls/ComboMenu.h"
#include "VxFramework/Controls/MainMenu.h"
#include "VxFramework/Controls/MenuDescriptor.h"
#include "VxFramework/Controls/MenuListBoxItem.h"
#include "VxFramework/Controls/PopupMenu.h"
#include "VxFramework/Notification/Notification.h"

#include <sstream>
#include <string>
#include <vector>

namespace VxTest
{
// The text of a notification: its id, then for a menu activation the index
// and the text of the menu's first item ("NID_X 2 Cut").
inline std::string DescribeNotification(const Vx::ConstRCPtr<Vx::LNotification>& notification)
{
    std::string text = notification->GetId();
    const auto* activation = dynamic_cast<const Vx::LMenuActivationParam*>(notification->GetParam().Get());
    if (activation != nullptr)
    {
        text += " " + std::to_string(activation->item);
        if (!activation->menu.IsNull() && activation->menu->GetItemCount() > 0)
            text += std::string(" ") + activation->menu->GetItem(0)->GetText().GetCString();
    }
    return text;
}

// A control whose context menu is built from its "CONTEXT_MENU" parameters;
// it records the notifications it is handed without a distributor (menu
// activations) and answers the state queries of "NID_TOGGLE_REQ" (checked
// while mToggled) and "NID_EDIT_COPY_REQ" (enabled while mCanCopy).
class MenuTarget : public Vx::LControl
{
public:
    MenuTarget(const Vx::RCPtr<Vx::LControl>& parent, const Text& name) : LControl(parent, name) {}

    Vx::NotificationHandlerResultCode Receive(const Vx::RCPtr<Vx::LNotificationDistributor>& from,
                                              const Vx::ConstRCPtr<Vx::LNotification>& notification) override
    {
        if (from.IsNull() && !notification.IsNull())
            mActivations.push_back(DescribeNotification(notification));
        return LControl::Receive(from, notification);
    }

    Vx::VxRESULT HandleEditRequest(const Vx::RCPtr<Vx::LMenuDescriptor>& /*menu*/, std::int32_t /*index*/,
                                   const Text& notificationName, Vx::LMenuItemState& state) override
    {
        if (notificationName == "NID_TOGGLE_REQ")
        {
            state.checked = mToggled ? 1 : 0;
            return Vx::VXR_OK;
        }
        if (notificationName == "NID_EDIT_COPY_REQ")
        {
            state.enabled = mCanCopy ? 1 : 0;
            return Vx::VXR_OK;
        }
        return Vx::VXR_NOTHING_DONE;
    }

    // The menu of the create parameters as the context menu.
    void UseParameterMenu()
    {
        Vx::RCPtrArray<Vx::LMenuDescriptor> menus;
        GetContextMenuDescriptors(menus);
        if (menus.GetCount() > 0)
            SetContextMenu(menus[0]);
    }

    std::vector<std::string> mActivations;
    bool mToggled = false;
    bool mCanCopy = true;
};

// A recorder that writes each notification as DescribeNotification does and
// lets it go on to the other clients.
inline Vx::RCPtr<Recorder> MakeMenuRecorder()
{
    const auto recorder = Vx::MakeRCPtr<Recorder>(&DescribeNotification);
    recorder->mAnswer = 0;
    return recorder;
}

class MenuHarness : public ControlHarness
{
public:
    static constexpr const char* kTargetClass = "Test.MenuTarget";

    MenuHarness() { factory->RegisterControlType(kTargetClass, &Vx::CreateControl<MenuTarget>); }

    // The replay with its times counted from the clock's present tick.
    void ReplayFrom(const std::string& script)
    {
        std::istringstream in(script);
        std::ostringstream out;
        const std::uint32_t base = app->mTickCount - 1000;
        std::string line;
        while (std::getline(in, line))
        {
            std::istringstream words(line);
            std::uint32_t time = 0;
            if (!(words >> time))
                continue;
            std::string rest;
            std::getline(words, rest);
            out << time + base << rest << '\n';
        }
        Replay(out.str());
    }

    // Idle passes every step milliseconds until the clock moved on by
    // milliseconds.
    void RunIdle(std::uint32_t milliseconds, std::uint32_t step = 10)
    {
        for (std::uint32_t done = 0; done < milliseconds; done += step)
            IdleAfter(std::min(step, milliseconds - done));
    }

    // "menuPage" with the target's parameter menu as its context menu.
    Vx::RCPtr<MenuTarget> CreateMenuPage()
    {
        CreateTop("menuPage");
        target = Find<MenuTarget>({"target"});
        if (!target.IsNull())
            target->UseParameterMenu();
        return target;
    }

    // A right click at the point (window coordinates); the context menu.
    Vx::RCPtr<Vx::LPopupMenu> RightClick(int x, int y)
    {
        const std::string at = std::to_string(x) + " " + std::to_string(y);
        ReplayFrom("0 move " + at + "\n10 down 4 " + at + "\n20 up 4 " + at + "\n");
        return Part<Vx::LPopupMenu>(target, {"contextMenu"});
    }

    // A left click at the point.
    void Click(int x, int y)
    {
        const std::string at = std::to_string(x) + " " + std::to_string(y);
        ReplayFrom("0 move " + at + "\n10 down 1 " + at + "\n20 up 1 " + at + "\n");
    }

    void Move(int x, int y) { ReplayFrom("0 move " + std::to_string(x) + " " + std::to_string(y) + "\n"); }

    // The centre of the popup's row p in window coordinates.
    static Vx::PointT<int> RowCentre(const Vx::RCPtr<Vx::LPopupMenu>& popup, int index)
    {
        const Vx::RectT<double> row = popup->GetItemRect(index);
        const Vx::RectT<double> inRoot = popup->LocalRectToRoot(Vx::RectT<double>{
            row.x + popup->GetLookBounds(-1).x, row.y + popup->GetLookBounds(-1).y, row.width, row.height});
        return Vx::PointT<int>{static_cast<int>(inRoot.x + 40), static_cast<int>(inRoot.y + inRoot.height / 2)};
    }

    void MoveToRow(const Vx::RCPtr<Vx::LPopupMenu>& popup, int index)
    {
        const Vx::PointT<int> at = RowCentre(popup, index);
        Move(at.x, at.y);
    }

    void ClickRow(const Vx::RCPtr<Vx::LPopupMenu>& popup, int index)
    {
        const Vx::PointT<int> at = RowCentre(popup, index);
        Click(at.x, at.y);
    }

    // The texts the popup's rows show, "-" for a separator; a disabled row's
    // text in brackets, a checked one with "*", the hot key after a bar.
    static std::vector<std::string> Rows(const Vx::RCPtr<Vx::LPopupMenu>& popup)
    {
        std::vector<std::string> rows;
        for (std::uint32_t i = 0; i < popup->GetItemCount(); ++i)
        {
            const auto& item = popup->GetMenu()->GetItem(i);
            if (item->IsSeparator())
            {
                rows.push_back("-");
                continue;
            }
            std::string text = item->GetText().GetCString();
            if (!item->IsEnabled())
                text = "(" + text + ")";
            if (item->IsChecked())
                text += "*";
            if (!item->GetHotKeyText().IsEmpty())
                text += std::string("|") + item->GetHotKeyText().GetCString();
            rows.push_back(text);
        }
        return rows;
    }

    Vx::RCPtr<MenuTarget> target;
};
} // namespace VxTest
