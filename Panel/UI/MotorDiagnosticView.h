#pragma once

#include "Panel/Engine/RN31MotorMidiProtocol.h"
#include "Panel/Engine/TestAppCommon/MidiClient.h"
#include "Panel/UI/TestAppCommon/TestModuleView.h"
#include "VxFramework/Notification/NotificationHandler.h"

namespace Vx
{
// A diagnostic page on which the operator drives the platter motor by hand:
// six buttons send the motor's start, stop, speed and direction commands to
// the control surface.  Showing the page opens its MIDI client and sets the
// motor to forward at 33 1/3 RPM with the standard parameters, without
// starting it; hiding it stops the motor and closes the client, so a click
// on a hidden page sends nothing.  It runs no test: its result is always
// untested.  Main thread only; the client has no receiver.
class LMotorDiagnosticView : public LTestModuleView
{
public:
    LMotorDiagnosticView(const RCPtr<LControl>& parent, const Text& name);
    ~LMotorDiagnosticView() override;

    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    // Throws "Null Pointer : " runtime errors without a handler table, a
    // client or one of the six buttons, and the registration's code when a
    // click cannot be registered.  A page already shown is set up as on
    // showing.
    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    using LTestModuleView::Unregister;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;
    TestResult GetTestResult() override;

    const RCPtr<LMidiClient>& GetMidiClient() const noexcept { return mMidiClient; }

    NotificationHandlerResultCode OnInstantStartClicked(const RCPtr<LNotificationDistributor>& from,
                                                        const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnInstantStopClicked(const RCPtr<LNotificationDistributor>& from,
                                                       const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnSet33RpmClicked(const RCPtr<LNotificationDistributor>& from,
                                                    const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnSet45RpmClicked(const RCPtr<LNotificationDistributor>& from,
                                                    const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnForwardClicked(const RCPtr<LNotificationDistributor>& from,
                                                   const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnReverseClicked(const RCPtr<LNotificationDistributor>& from,
                                                   const ConstRCPtr<LNotification>& notification);

private:
    void Send(const MidiMessage& message);
    void Show();
    void Hide();

    RCPtr<LNotificationHandler<LMotorDiagnosticView>> mHandler;
    RCPtr<LMidiClient> mMidiClient;
    RN31MotorMidiProtocol mProtocol;
};
} // namespace Vx
