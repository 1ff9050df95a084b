#pragma once

#include "VxFramework/ControlBase/ModalDialog.h"
#include "VxFramework/Controls/ScrollView.h"
#include "VxFramework/Notification/NotificationHandler.h"
#include "VxFramework/ObjectBase/RefCountedObject.h"
#include "VxFramework/ObjectBase/Result.h"

#include <cstdint>

namespace Vx
{
// The parameter of NID_DIALOG_CLOSING: a client sets cancel to keep the
// dialog open.
class LCancelArgs : public LRefCountedObject
{
public:
    bool cancel = false;
};

// A top-level scroll view that runs modally in a window of its own and
// closes with a result code.  Its direct children named after the standard
// buttons close it with their code when clicked (see the k...Button names);
// the window's close button closes it with 2 (Cancel).  Clients hear
// NID_DIALOG_CLOSING (with an LCancelArgs they may veto with) and then
// NID_DIALOG_CLOSED from the dialog itself.  No type name is registered:
// code constructs a dialog (without parent), completes its creation from a
// descriptor and shows it with DoModal.  Main thread only.
class LDialog : public LScrollView, public IModalDialog
{
public:
    // The standard buttons and their results.  OK and Close close only once
    // they took the focus: a focused control that refuses to let it go (a
    // text that does not validate) keeps the dialog open.
    static constexpr const char* kOkButton = "buttonOK";         // 1
    static constexpr const char* kCloseButton = "buttonClose";   // 1
    static constexpr const char* kCancelButton = "buttonCancel"; // 2
    static constexpr const char* kAbortButton = "buttonAbort";   // 3
    static constexpr const char* kRetryButton = "buttonRetry";   // 4
    static constexpr const char* kIgnoreButton = "buttonIgnore"; // 5
    static constexpr const char* kYesButton = "buttonYes";       // 6
    static constexpr const char* kNoButton = "buttonNo";         // 7

    LDialog(const RCPtr<LControl>& parent, const Text& name);
    ~LDialog() override;

    // The scroll view's, then the clicks of the standard buttons present.  A
    // parent is an assertion (a dialog is a top-level control); the rest
    // goes on.  Answers the scroll view's result.
    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;

    // Shows the dialog in a window of its own over the active one (with a
    // close button) and blocks in that window's modal loop until it closes;
    // answers the result it closed with, or VXR_E_FAIL (after an assertion)
    // when the window could not be made.
    virtual std::int32_t DoModal();
    // Called after NID_DIALOG_CLOSED.
    virtual void OnDialogClosed() {}

    // Stores the result and sends NID_DIALOG_CLOSING; unless a client set
    // cancel, the window closes with the result at the next idle pass (which
    // ends the modal loop), NID_DIALOG_CLOSED is sent and OnDialogClosed
    // runs: 0.  Vetoed: 1, the dialog stays open (the result is kept).  A
    // dialog that is not shown (no root window, or its window is closed
    // already) has nothing to close: VXR_E_FAIL, nothing stored or sent.
    VxRESULT EndDialog(std::int32_t result) override;
    // The code given to the last EndDialog; 0 before.
    std::int32_t GetResult() const noexcept { return mResult; }

private:
    NotificationHandlerResultCode OnButtonClick(const RCPtr<LNotificationDistributor>& from,
                                                const ConstRCPtr<LNotification>& notification);

    RCPtr<LNotificationHandler<LDialog>> mDialogHandler;
    std::int32_t mResult = 0;
};
} // namespace Vx
