#include "VxFramework/Controls/Dialog.h"

#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"

#include <cstring>
#include <new>

namespace Vx
{
namespace
{
struct StandardButton
{
    const char* name;
    std::int32_t result;
    // The button takes the focus first, and a refusal keeps the dialog open.
    bool takesFocus;
};

constexpr StandardButton kStandardButtons[] = {
    {LDialog::kOkButton, 1, true},     {LDialog::kCloseButton, 1, true},  {LDialog::kCancelButton, 2, false},
    {LDialog::kAbortButton, 3, false}, {LDialog::kRetryButton, 4, false}, {LDialog::kIgnoreButton, 5, false},
    {LDialog::kYesButton, 6, false},   {LDialog::kNoButton, 7, false},
};

const StandardButton* FindStandardButton(const LControl::Text& name)
{
    for (const StandardButton& button : kStandardButtons)
    {
        if (std::strcmp(name.GetCString(), button.name) == 0)
            return &button;
    }
    return nullptr;
}
} // namespace

LDialog::LDialog(const RCPtr<LControl>& parent, const Text& name) : LScrollView(parent, name) {}

LDialog::~LDialog()
{
    mDialogHandler = nullptr;
}

VxRESULT LDialog::Initialize()
{
    const VxRESULT result = LScrollView::Initialize();
    if (!m_parent.IsNull())
        VX_ASSERT_FALSE();
    mDialogHandler = MakeHandlerTable(this, std::nothrow);
    if (mDialogHandler.IsNull())
    {
        VX_ASSERT_FALSE();
        return result;
    }
    // From the last name to the first, as the buttons have always been
    // looked up.
    for (std::size_t i = std::size(kStandardButtons); i-- > 0;)
    {
        const RCPtr<LControl> button = FindPart(*this, kStandardButtons[i].name);
        if (!button.IsNull())
            RegisterHandlerOrAssert(mDialogHandler, &LDialog::OnButtonClick, RCPtr<LNotificationDistributor>(button),
                                    Nid::kLeftClick);
    }
    return result;
}

std::int32_t LDialog::DoModal()
{
    IControlHost* const host = GetControlHost();
    if (host == nullptr)
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    // The loop runs for as long as the window is open: the dialog stays.
    const RCPtr<LControl> self(this);
    return host->RunModalWindow(self, true);
}

VxRESULT LDialog::EndDialog(std::int32_t result)
{
    // Clients may drop their references to the dialog while they hear of it.
    const RCPtr<LControl> self(this);
    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    if (rootWindow.IsNull() || rootWindow->GetOSWindow() == nullptr)
        return VXR_E_FAIL;

    mResult = result;
    const RCPtr<LCancelArgs> args(new LCancelArgs());
    if (!Send(Nid::kDialogClosing, args))
        return VXR_E_FAIL;
    if (args->cancel)
        return VXR_NOTHING_DONE;

    // A client may have closed the window meanwhile: then nothing closes here.
    const VxRESULT closed = rootWindow->RequestClose(result);
    if (Failed(closed))
        return closed;
    Send(Nid::kDialogClosed);
    OnDialogClosed();
    return VXR_OK;
}

NotificationHandlerResultCode LDialog::OnButtonClick(const RCPtr<LNotificationDistributor>& from,
                                                     const ConstRCPtr<LNotification>& /*notification*/)
{
    const RCPtr<LControl> button(dynamic_cast<LControl*>(from.Get()));
    if (button.IsNull())
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    const StandardButton* const standard = FindStandardButton(button->GetName());
    if (standard == nullptr)
        return 1;
    if (standard->takesFocus && Failed(button->SetFocus(true)))
        return 1;
    EndDialog(standard->result);
    return 1;
}

VX_NOTIFICATION_HANDLER_CHAIN(LDialog, LScrollView, mDialogHandler, IsCreated())
} // namespace Vx
