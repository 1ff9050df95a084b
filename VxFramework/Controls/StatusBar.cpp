/*
 * Shows one line of status text in a label part, either queued through the bar's own notification
 * queue and applied on a later idle tick, or applied at once. Initialize registers OnSetStatusText
 * for posted kSetStatusText notifications, with the bar itself as distributor, takes an idle
 * request and reads the label's default text. ProcessIdle delivers whatever was posted since the
 * last tick, and each delivery overwrites the label. RemoveContainedReferences detaches the queue
 * and gives back the idle request before the control's own references are released.
 */
#include "VxFramework/Controls/StatusBar.h"

#include "VxFramework/Application/WindowOSServices.h"
#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"

namespace Vx
{
namespace
{

using StatusText = LWrapperStringable<StringT<char, unsigned short>, &StringToString, LTaggableObject>;
} // namespace

LStatusBar::LStatusBar(const RCPtr<LControl>& parent, const Text& name) : LControl(parent, name) {}

LStatusBar::LStatusBar() = default;

LStatusBar::~LStatusBar()
{
    mLabel = nullptr;
    mStatusHandler = nullptr;
}

VxRESULT LStatusBar::Initialize()
{
    // The base's result is what gets returned, but the steps below run even when that result is a
    // failure.
    const VxRESULT result = LControl::Initialize();
    // Serves as the distributor to register with, and holds a reference to the bar while it is
    // being wired up.
    const RCPtr<LNotificationDistributor> self(this);
    mStatusHandler = MakeHandlerTable(this);
    // Posted only, newest wins: of the texts queued between two ticks only
    // the last is shown.
    if (Failed(
            mStatusHandler->Register(&LStatusBar::OnSetStatusText, self, Nid::kSetStatusText, kNotificationPostedOnly)))
        VX_ASSERT_FALSE();
    // The queue delivers through the status bar; it counts that reference
    // to its own object itself.
    if (Failed(SetDistributor(self)))
        VX_ASSERT_FALSE();
    // The flag pairs this single idle request with the single release in
    // RemoveContainedReferences, so calling Initialize again takes no second request.
    if (!mHoldsIdle)
    {
        mHoldsIdle = true;
        RequestIdle();
    }

    mLabel = FindRequiredPart<LLabel>(*this, kLabelPart);
    // Without the label part, mDefaultText is never read and posted texts are accepted but set
    // nowhere.
    if (mLabel.IsNull())
        return result;
    // A missing "LABEL" parameter asserts, and execution still continues.
    if (CreateParamReader(mLabel->GetCreateParams()).ReadText(kLabelParam, mDefaultText) == ParamRead::kMissing)
        VX_ASSERT_FALSE();
    return result;
}

VxRESULT LStatusBar::ApplyCreateParams()
{
    const VxRESULT result = LControl::ApplyCreateParams();
    // Set after the base has applied its parameters, so the bar ends up not focusable whatever
    // those parameters set.
    SetNotFocusable(true);
    return result;
}

VxRESULT LStatusBar::ProcessIdle()
{
    const VxRESULT result = LControl::ProcessIdle();
    // Each pending kSetStatusText reaches OnSetStatusText, which writes the label, so the last
    // text delivered is the one that remains.
    ProcessPending(false);
    return result;
}

VxRESULT LStatusBar::RemoveContainedReferences()
{
    // The last outside reference keeps the bar alive here; one more would
    // make the base's check of that count fail.
    LNotificationQueue::Detach();
    if (mHoldsIdle)
    {
        mHoldsIdle = false;
        // Released only while a request is counted, so the count can't be driven below zero.
        if (GetIdleRequestCount() > 0)
            ReleaseIdle();
    }
    return LControl::RemoveContainedReferences();
}

VxRESULT LStatusBar::PostStatusText(const StringT<char, unsigned short>& text)
{
    // The text travels as a ref-counted StatusText parameter, which OnSetStatusText casts back.
    return PostNotification(Nid::kSetStatusText, RCPtr<LRefCountedObject>(new StatusText(text)));
}

VxRESULT LStatusBar::SetStatusTextNow(const StringT<char, unsigned short>& text)
{
    // Keeps the bar alive while pending handlers run and the window repaints.
    const RCPtr<LControl> self(this);
    // An older post delivered later would replace this text.
    ProcessPending(false);
    // Queued posts have already been delivered when this fails.
    if (mLabel.IsNull())
        return VXR_E_FAIL;
    mLabel->SetText(text);
    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    if (!rootWindow.IsNull())
    {
        // Invalidating everything and repainting right away shows the text without waiting for the
        // next idle paint; without a root window, only the label changes.
        rootWindow->InvalidateAll();
        if (IWindowOSServices* const osWindow = rootWindow->GetOSWindow())
            osWindow->Repaint();
    }
    return VXR_OK;
}

StringT<char, unsigned short> LStatusBar::GetDefaultText() const
{
    return mDefaultText;
}

NotificationHandlerResultCode LStatusBar::OnSetStatusText(const RCPtr<LNotificationDistributor>& from,
                                                          const ConstRCPtr<LNotification>& notification)
{
    // Only the bar's own queue is expected to deliver here; any other sender asserts, but its text
    // is still applied.
    if (from.Get() != static_cast<LNotificationDistributor*>(this))
        VX_ASSERT_FALSE();
    const StatusText* const text =
        notification.IsNull() ? nullptr : dynamic_cast<const StatusText*>(notification->GetParam().Get());
    if (text == nullptr)
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    if (!mLabel.IsNull())
        mLabel->SetText(*text);
    return 1;
}

VX_NOTIFICATION_HANDLER_CHAIN(LStatusBar, LControl, mStatusHandler, IsCreated())
} // namespace Vx
