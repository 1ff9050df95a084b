#pragma once

#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/Controls/Label.h"
#include "VxFramework/Notification/NotificationCenter.h"
#include "VxFramework/Notification/NotificationHandler.h"
#include "VxFramework/ObjectBase/Result.h"
#include "VxFramework/Utilities/Storage/StringT.h"

namespace Vx
{
// One line of status text in the label part "label1".  Texts are posted from
// any thread to the status bar's own queue and shown at the next idle tick,
// only the newest of several; or shown at once with a repaint of the whole
// window.  label1's "LABEL" text is the default to return to.  Created for
// "Framework.StatusBar".
//
// The queue's lock is the only synchronisation: PostStatusText may run on
// any thread, everything else on the main thread.
class LStatusBar : public LControl, public LNotificationQueue
{
public:
    static constexpr const char* kLabelPart = "label1";
    // label1's default text.
    static constexpr const char* kLabelParam = "LABEL";

    LStatusBar(const RCPtr<LControl>& parent, const Text& name);
    ~LStatusBar() override;

    // Detach is the control's; the queue's runs in RemoveContainedReferences.
    using LControl::Detach;

    // Shows what was posted since the last tick (the newest text).
    VxRESULT ProcessIdle() override;
    // Detaches the queue (dropping what waits) and lets go of the idle
    // request, then the control's references.
    VxRESULT RemoveContainedReferences() override;
    // Finds label1 and its "LABEL", subscribes to the posted texts and keeps
    // an idle request for the life of the control.  A missing label1 or
    // "LABEL" is an assertion: posts are still taken but show nowhere.
    VxRESULT Initialize() override;
    // The base's, then not focusable.
    VxRESULT ApplyCreateParams() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;

    // Any thread.  The queue's post result: 0, or negative once the queue
    // is detached (or before Initialize).
    virtual VxRESULT PostStatusText(const StringT<char, unsigned short>& text);
    // Delivers the waiting posts first, so that none overwrites this text
    // later; then shows it and repaints the whole window at once.  0, or
    // VXR_E_FAIL without label1.
    virtual VxRESULT SetStatusTextNow(const StringT<char, unsigned short>& text);
    // The text the status bar returns to.
    virtual StringT<char, unsigned short> GetDefaultText() const;

    const RCPtr<LLabel>& GetLabel() const noexcept { return mLabel; }

protected:
    // The base-object form, for status bars made outside a tree.
    LStatusBar();

private:
    NotificationHandlerResultCode OnSetStatusText(const RCPtr<LNotificationDistributor>& from,
                                                  const ConstRCPtr<LNotification>& notification);

    RCPtr<LNotificationHandler<LStatusBar>> mStatusHandler;
    RCPtr<LLabel> mLabel;
    Text mDefaultText;
    bool mHoldsIdle = false;
};
} // namespace Vx
