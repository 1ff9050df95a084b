/*
 * Drives the platter motor directly over MIDI from a diagnostic page. Initialize creates an
 * output-only client for function 0 and wires six buttons' left clicks to handlers, each sending
 * one message built by mProtocol. Showing the page opens the client and sends the defaults
 * (forward, the 33 speed, both parameter sets at 1.0); hiding it stops the motor and closes the
 * client. Show does nothing until the client exists, which is why Initialize calls Show for a page
 * that is already visible.
 */
#include "Panel/UI/MotorDiagnosticView.h"

#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"

#include <string>

namespace Vx
{
namespace
{
// The control surface's port pair.
constexpr std::int32_t kFunctionID = 0;
constexpr std::int32_t kFunctionIndex = 0;
// Every sender uses the board's standard motor parameters.
constexpr double kParameterValue = 1.0;
// Selectors passed to mProtocol's direction and speed message builders.
constexpr std::int32_t kForward = 0;
constexpr std::int32_t kReverse = 1;
constexpr std::int32_t kSpeed33 = 0;
constexpr std::int32_t kSpeed45 = 1;
} // namespace

LMotorDiagnosticView::LMotorDiagnosticView(const RCPtr<LControl>& parent, const Text& name)
    : LTestModuleView(parent, name)
{
}

// Releases the client before the handler table, the reverse of the order in which Initialize
// creates them.
LMotorDiagnosticView::~LMotorDiagnosticView()
{
    mMidiClient = nullptr;
    mHandler = nullptr;
}

// A failing base Initialize returns before anything is made. A failed client creation throws, and
// a missing button is reported through RequiredChild with the message built below; the handler
// table exists before any Listen call needs it.
VxRESULT LMotorDiagnosticView::Initialize()
{
    const VxRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    mHandler = PageSupport::MakePageHandlerTable(*this);
    // Output only: nothing the board sends concerns this page.
    mMidiClient = LMidiClient::CreateForFunction(kFunctionID, kFunctionIndex, nullptr);
    VX_THROW_IF_NULL(mMidiClient.Get(), "Failed to create MIDI client");

    using Handler = NotificationHandlerResultCode (LMotorDiagnosticView::*)(const RCPtr<LNotificationDistributor>&,
                                                                            const ConstRCPtr<LNotification>&);
    // Each row pairs a child control's name with the click handler bound to it; a new button needs
    // a row here and a handler.
    static constexpr struct
    {
        const char* name;
        Handler handler;
    } kButtons[] = {
        {"instantStartButton", &LMotorDiagnosticView::OnInstantStartClicked},
        {"instantStopButton", &LMotorDiagnosticView::OnInstantStopClicked},
        {"set33RpmButton", &LMotorDiagnosticView::OnSet33RpmClicked},
        {"set45RpmButton", &LMotorDiagnosticView::OnSet45RpmClicked},
        {"forwardButton", &LMotorDiagnosticView::OnForwardClicked},
        {"reverseButton", &LMotorDiagnosticView::OnReverseClicked},
    };
    for (const auto& button : kButtons)
    {
        const std::string message = std::string("Failed to find ") + button.name + " child control";
        const RCPtr<LControl> child = PageSupport::RequiredChild<LControl>(*this, button.name, message.c_str());
        PageSupport::Listen(*mHandler, button.handler, child, Nid::kLeftClick);
    }
    // A page made shown saw itself shown before its client existed; without
    // this its buttons would send nothing until it was hidden and shown again.
    if (IsVisible(true))
        Show();
    return result;
}

VX_NOTIFICATION_HANDLER_CHAIN(LMotorDiagnosticView, LTestModuleView, mHandler, IsCreated())

ITestModule::TestResult LMotorDiagnosticView::GetTestResult()
{
    // Always untested: the page only sends messages and judges nothing.
    return kUntested;
}

// Returns VXR_OK without calling the base's OnActivate.
VxRESULT LMotorDiagnosticView::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    // Only showing and hiding matter; nothing below this page needs the
    // change passed on.
    if (PageSupport::BecameShown(conditions))
        Show();
    else if (PageSupport::BecameHidden(conditions))
        Hide();
    return VXR_OK;
}

// The result of Open is ignored. Direction and speed go out as one batch, then the parameter A and
// B batches, all built by mProtocol with the value 1.0.
void LMotorDiagnosticView::Show()
{
    // The skin may show the page before Initialize made the client.
    if (mMidiClient.IsNull())
        return;
    static_cast<void>(mMidiClient->Open());
    Array<MidiMessage> defaults;
    defaults.Add(mProtocol.CreateDirectionMessage(kForward));
    defaults.Add(mProtocol.CreateSpeedMessage(kSpeed33));
    static_cast<void>(mMidiClient->SendMessages(defaults));
    static_cast<void>(mMidiClient->SendMessages(mProtocol.CreateParameterAMessages(kParameterValue)));
    static_cast<void>(mMidiClient->SendMessages(mProtocol.CreateParameterBMessages(kParameterValue)));
}

void LMotorDiagnosticView::Hide()
{
    if (mMidiClient.IsNull())
        return;
    // The stop is sent before Close, while the client is still open; sent after it, the stop would
    // be refused.
    Send(mProtocol.CreateStopMessage());
    mMidiClient->Close();
}

void LMotorDiagnosticView::Send(const MidiMessage& message)
{
    // A closed client refuses; the page has nothing to report it on.
    if (!mMidiClient.IsNull())
        static_cast<void>(mMidiClient->Send(message));
}

// Each click handler sends exactly one message through Send and returns 1.
NotificationHandlerResultCode LMotorDiagnosticView::OnInstantStartClicked(const RCPtr<LNotificationDistributor>&,
                                                                          const ConstRCPtr<LNotification>&)
{
    Send(mProtocol.CreateStartMessage());
    return 1;
}

NotificationHandlerResultCode LMotorDiagnosticView::OnInstantStopClicked(const RCPtr<LNotificationDistributor>&,
                                                                         const ConstRCPtr<LNotification>&)
{
    Send(mProtocol.CreateStopMessage());
    return 1;
}

NotificationHandlerResultCode LMotorDiagnosticView::OnSet33RpmClicked(const RCPtr<LNotificationDistributor>&,
                                                                      const ConstRCPtr<LNotification>&)
{
    Send(mProtocol.CreateSpeedMessage(kSpeed33));
    return 1;
}

NotificationHandlerResultCode LMotorDiagnosticView::OnSet45RpmClicked(const RCPtr<LNotificationDistributor>&,
                                                                      const ConstRCPtr<LNotification>&)
{
    Send(mProtocol.CreateSpeedMessage(kSpeed45));
    return 1;
}

NotificationHandlerResultCode LMotorDiagnosticView::OnForwardClicked(const RCPtr<LNotificationDistributor>&,
                                                                     const ConstRCPtr<LNotification>&)
{
    Send(mProtocol.CreateDirectionMessage(kForward));
    return 1;
}

NotificationHandlerResultCode LMotorDiagnosticView::OnReverseClicked(const RCPtr<LNotificationDistributor>&,
                                                                     const ConstRCPtr<LNotification>&)
{
    Send(mProtocol.CreateDirectionMessage(kReverse));
    return 1;
}
} // namespace Vx
