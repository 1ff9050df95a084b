/*
 * Routes the edit requests to the focused control and stores the clipboard content. Initialize
 * builds the handler table and registers OnCut, OnCopy, OnPaste and OnDelete on the host's default
 * notification centre. Each handler passes its operation to EditFocused, which asks the active
 * root window's focused control for an edit target and performs the operation only when that
 * target can. SetContent stores the content and copies text content to the system clipboard, while
 * GetContent replaces the stored content with the system clipboard's text.
 */
#include "VxFramework/System/ClipBoard.h"
#include "VxFramework/Notification/NotificationIds.h"

#include "JuceBackend/ValidUtf8.h"
#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/ObjectBase/Exception.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <exception>

namespace Vx
{
LClipboard::LClipboard() = default;

LClipboard::~LClipboard() = default;

RCPtr<LClipboard> LClipboard::Create()
{
    RCPtr<LClipboard> clipboard(new LClipboard());
    if (clipboard.IsNull())
        VX_ASSERT_FALSE();
    return clipboard;
}

VxRESULT LClipboard::Initialize()
{
    // The table must exist before registering, since each Register goes through it. A failed
    // registration throws out of the try, so mInitialized stays false.
    mHandler = MakeHandlerTable(this);
    try
    {
        IControlHost* const host = GetControlHost();
        // Without a host, Register receives a null centre.
        const RCPtr<LNotificationDistributor> center(host != nullptr ? host->GetDefaultNotificationCenter() : nullptr);
        VX_THROW_IF_FAILED(mHandler->Register(&LClipboard::OnCut, center, Nid::kEditCutReq, 0));
        VX_THROW_IF_FAILED(mHandler->Register(&LClipboard::OnCopy, center, Nid::kEditCopyReq, 0));
        VX_THROW_IF_FAILED(mHandler->Register(&LClipboard::OnPaste, center, Nid::kEditPasteReq, 0));
        VX_THROW_IF_FAILED(mHandler->Register(&LClipboard::OnDelete, center, Nid::kEditDeleteReq, 0));
    }
    catch (const std::exception&)
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    mInitialized = true;
    return VXR_OK;
}

// The chain receives mInitialized, which stays false until every registration has succeeded.
VX_NOTIFICATION_HANDLER_CHAIN(LClipboard, LNotificationClient, mHandler, mInitialized)

RCPtr<LControl> LClipboard::FindFocusedEditTarget(std::int32_t operation)
{
    IControlHost* const host = GetControlHost();
    if (host == nullptr)
        return nullptr;
    const RCPtr<LRootWindow> active = host->GetActiveRootWindow();
    if (active.IsNull())
        return nullptr;
    const RCPtr<LControl> focused = active->GetFocusControl();
    if (focused.IsNull())
        return nullptr;
    return focused->FindEditTarget(operation);
}

VxRESULT LClipboard::EditFocused(std::int32_t operation)
{
    const RCPtr<LControl> target = FindFocusedEditTarget(operation);
    // A target that exists but cannot perform the operation is treated like no target: the result
    // is VXR_NOTHING_DONE and PerformEdit is not called.
    if (target.IsNull() || !target->CanPerformEdit(operation))
        return VXR_NOTHING_DONE;
    return target->PerformEdit(operation);
}

bool LClipboard::CanEditFocused(std::int32_t operation)
{
    const RCPtr<LControl> target = FindFocusedEditTarget(operation);
    return !target.IsNull() && target->CanPerformEdit(operation);
}

VxRESULT LClipboard::SetContent(const RCPtr<LRefCountedObject>& content)
{
    mContent = content;
    // Only StringContent reaches the system clipboard; any other content lives in mContent alone.
    if (const auto* text = dynamic_cast<const StringContent*>(content.Get()))
        juce::SystemClipboard::copyTextToClipboard(ToJuceString(text->GetCString()));
    return VXR_OK;
}

RCPtr<LRefCountedObject> LClipboard::GetContent()
{
    // Each call rereads the system clipboard, so its text overwrites whatever SetContent stored,
    // including content that is not text.
    const juce::String text = juce::SystemClipboard::getTextFromClipboard();
    mContent = RCPtr<LRefCountedObject>(MakeRCPtr<StringContent>(String(text.toRawUTF8())));
    return mContent;
}

NotificationHandlerResultCode LClipboard::OnCut(const RCPtr<LNotificationDistributor>&,
                                                const ConstRCPtr<LNotification>&)
{
    EditFocused(kEditCut);
    // The request counts as handled (1) whatever EditFocused returned, even VXR_NOTHING_DONE.
    return 1;
}

NotificationHandlerResultCode LClipboard::OnCopy(const RCPtr<LNotificationDistributor>&,
                                                 const ConstRCPtr<LNotification>&)
{
    EditFocused(kEditCopy);
    return 1;
}

NotificationHandlerResultCode LClipboard::OnPaste(const RCPtr<LNotificationDistributor>&,
                                                  const ConstRCPtr<LNotification>&)
{
    EditFocused(kEditPaste);
    return 1;
}

NotificationHandlerResultCode LClipboard::OnDelete(const RCPtr<LNotificationDistributor>&,
                                                   const ConstRCPtr<LNotification>&)
{
    EditFocused(kEditDelete);
    return 1;
}
} // namespace Vx
