/*
 * Runs an LED test page. When focused, it opens an LED output client and an encoder client and
 * steps through sub-tests: all on, all off, each binding's test looks in turn, then a manual
 * verification panel. Encoder increments and decrements become next and previous posts on the root
 * window, which come back to GotoNextSubtest and GotoPreviousSubtest. Each step sends the
 * bindings' MIDI messages and sets the matching controls' looks, so the screen and the device show
 * the same thing. Bindings and messages are copied from the LED test configuration at Initialize,
 * and losing focus stops the sub-test and closes the ports.
 */
#include "Panel/UI/TestAppCommon/LEDTestView.h"

#include "Panel/UI/TestAppCommon/ManualVerificationTestPanel.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/DebugTracer.h"

namespace Vx
{
namespace
{
// The same name finds the panel as a required child, as the manual verification test, and as the
// page's child test module.
const char* const kManualPanelName = "manualVerificationTest";
} // namespace

LLEDTestView::LLEDTestView(const RCPtr<LControl>& parent, const Text& name) : LTestModuleView(parent, name) {}

LLEDTestView::~LLEDTestView() = default;

VxRESULT LLEDTestView::Initialize()
{
    const VxRESULT result = LTestModuleView::Initialize();
    if (result < 0)
    {
        VX_ASSERT_FALSE();
        return result;
    }
    // The handler table must exist before any listening below registers with it.
    mHandler = PageSupport::MakePageHandlerTable(*this);
    // Does nothing while no root window can be found yet; OnActivate tries again.
    SubscribeToRootWindow();
    // Connection news goes out on the application's centre.
    IControlHost* const host = GetControlHost();
    // Without a host or a centre, the page hears no connection news and never refreshes on
    // reconnection.
    const RCPtr<LNotificationCenter> center = host != nullptr ? host->GetDefaultNotificationCenter() : nullptr;
    if (!center.IsNull())
        static_cast<void>(PageSupport::TryListen(*mHandler, &LLEDTestView::OnMidiDeviceConnectionStatusChanged, center,
                                                 Nid::kMidiInputDeviceConnectionStatusChanged));

    // The status label is optional; every later use checks it for null.
    mStatusLabel = PageSupport::OptionalChild<LLabel>(*this, "midiStatusLabel");
    // Without the panel there is no verdict to give: the page cannot work.
    mManualPanel = RCPtr<LControl>(
        PageSupport::RequiredChild<LManualVerificationTestPanel>(*this, kManualPanelName, nullptr).Get());

    const LEDTestConfiguration& configuration = LEDTestConfiguration::GetInstance();
    mBindings = configuration.GetBindings();
    mNoteOnMessages = configuration.GetNoteOnMessages();
    mNoteOffMessages = configuration.GetNoteOffMessages();
    mInitializationMessages = configuration.GetInitializationMessages();
    mTerminationMessages = configuration.GetTerminationMessages();
    // Each binding's control path is checked once here, with the given message for a missing
    // control.
    const RCPtr<LControl> self(this);
    for (std::uint32_t i = 0; i < mBindings.GetCount(); ++i)
    {
        PageSupport::RequiredChildAt<LControl>(self, mBindings.GetAtConst(i)->controlPath,
                                               "Cannot find descendent control");
    }

    // Throws the null-pointer exception when no client results; the encoder patterns come from the
    // same configuration as the LEDs.
    mEncoder.Create(*this, "Failed to create EncoderMidiClient");
    mEncoder.SetPatterns(configuration.GetEncoderDecrementMessage(), configuration.GetEncoderIncrementMessage());

    // The LED client only sends, so it gets no receiver.
    mLEDClient = LMidiClient::CreateForFunction(0, 0, nullptr);
    VX_THROW_IF_NULL(mLEDClient.Get(), "Failed to create LEDMidiClient");

    // The page's LEDs start dark, and the ports closed.
    OpenMidiDevices();
    ApplyAllOff();
    CloseMidiDevices();
    ShowManualVerification(false);
    return result;
}

void LLEDTestView::SubscribeToRootWindow()
{
    // The window is found outside the lock; the lock guards only the stored pointer, which
    // PostStep reads.
    const RCPtr<LRootWindow> window = FindRootWindow();
    {
        const std::lock_guard<std::mutex> lock(mWindowLock);
        // The same window as before returns early, so the two handlers are never registered twice.
        if (window.IsNull() || window.Get() == mWindow)
            return;
    }
    // The page was made before its window existed, or moved to another one.
    if (Failed(
            PageSupport::TryListen(*mHandler, &LLEDTestView::GotoNextSubtest, window, Nid::kLedTestGotoNextSubtest)) ||
        Failed(PageSupport::TryListen(*mHandler, &LLEDTestView::GotoPreviousSubtest, window,
                                      Nid::kLedTestGotoPrevSubtest)))
    {
        VX_ASSERT_FALSE();
        return;
    }
    // The window is stored only after both registrations succeed, so a failed attempt is tried
    // again at the next activation.
    const std::lock_guard<std::mutex> lock(mWindowLock);
    mWindow = window.Get();
}

void LLEDTestView::PostStep(const char* id)
{
    RCPtr<LRootWindow> window;
    {
        const std::lock_guard<std::mutex> lock(mWindowLock);
        // The pointer is copied under the lock and the post is made outside it; with no window,
        // the step is dropped.
        window = RCPtr<LRootWindow>(mWindow);
    }
    if (!window.IsNull())
        window->PostNotification(id, nullptr);
}

void LLEDTestView::OnEncoderDecrement()
{
    PostStep(Nid::kLedTestGotoPrevSubtest);
}

void LLEDTestView::OnEncoderIncrement()
{
    PostStep(Nid::kLedTestGotoNextSubtest);
}

VX_NOTIFICATION_HANDLER_CHAIN(LLEDTestView, LTestModuleView, mHandler, IsCreated())

void LLEDTestView::Attach(LParameterizedModule* parent, std::int32_t firstParamID, std::uint32_t attachIndex)
{
    // Attach goes to ILEDTest's version, not the view base's.
    ILEDTest::Attach(parent, firstParamID, attachIndex);
}

RCPtr<IManualVerificationTest> LLEDTestView::GetManualVerificationTest()
{
    return LManualVerificationTestPanel::FindManualVerificationTest(RCPtr<LControl>(this), Text(kManualPanelName));
}

void LLEDTestView::CollectChildTestModules(RCPtrArray<ITestModule>& out)
{
    // The manual panel, when present, is the page's only child test module.
    const RCPtr<LManualVerificationTestPanel> panel =
        PageSupport::OptionalChild<LManualVerificationTestPanel>(*this, kManualPanelName);
    if (!panel.IsNull())
        out.Add(RCPtr<ITestModule>(static_cast<ITestModule*>(panel.Get())));
}

ITestModule::TestResult LLEDTestView::GetTestResult()
{
    return LTestModuleView::GetTestResult();
}

void LLEDTestView::ResetTest()
{
    // The sub-test is stopped and the panel hidden before the base reset. The encoder is opened
    // again afterwards and its result is not checked.
    StopSubtest();
    ShowManualVerification(false);
    LTestModuleView::ResetTest();
    mEncoder.Open();
}

// ---- Ports -------------------------------------------------------------------

void LLEDTestView::OpenMidiDevices()
{
    DebugTracer& tracer = DebugTracer::Get();
    // A failed LED open is traced, but the status label still follows CanSend.
    const VxRESULT opened = mLEDClient->Open();
    if (Failed(opened))
        tracer.Trace(-1, "Failed to open MIDI render device \"%s\" to control LEDs",
                     mLEDClient->GetOutputPortName().GetCString());
    if (!mStatusLabel.IsNull())
        mStatusLabel->SetText(mStatusLabel->GetCreateParam(mLEDClient->CanSend() ? "DEVICE_CONNECTED_LABEL"
                                                                                 : "DEVICE_DISCONNECTED_LABEL"));
    // The encoder is opened only when the LED port opened, and the initialization messages are
    // sent only after both have opened.
    if (Failed(opened) || !mEncoder.HasClient())
        return;
    if (Failed(mEncoder.Open()))
    {
        tracer.Trace(-1, "Failed to open MIDI capture device \"%s\" to read encoder input",
                     mEncoder.GetClient()->GetInputPortName().GetCString());
        return;
    }
    if (Failed(mLEDClient->SendMessages(mInitializationMessages)))
        tracer.Trace(-1, "Failed to send MIDI mesages for test initialization");
}

void LLEDTestView::CloseMidiDevices()
{
    if (!mLEDClient.IsNull())
    {
        // Termination messages go out before the port closes. The encoder is closed in any case,
        // and the label shows disconnected.
        if (Failed(mLEDClient->SendMessages(mTerminationMessages)))
            DebugTracer::Get().Trace(-1, "Failed to send MIDI messages for test termination");
        mLEDClient->Close();
    }
    mEncoder.Close();
    if (!mStatusLabel.IsNull())
        mStatusLabel->SetText(mStatusLabel->GetCreateParam("DEVICE_DISCONNECTED_LABEL"));
}

// ---- Looks -------------------------------------------------------------------

void LLEDTestView::ApplyLook(const LEDBinding& binding, const LEDBinding::Look& look)
{
    // The look's messages are sent even when the control is not found; only the look change needs
    // the control.
    const RCPtr<LControl> control = PageSupport::FindControlAt(RCPtr<LControl>(this), binding.controlPath);
    static_cast<void>(mLEDClient->SendMessages(look.messages));
    if (!control.IsNull())
        control->SetLook(look.lookIndex);
}

void LLEDTestView::ApplyAll(const Array<MidiMessage>& common, bool on)
{
    // An empty common list sends each binding's own on or off messages. With 3 bindings and no
    // note-on list, ApplyAllOn sends three sets of on-look messages. Otherwise the common list
    // alone is sent once.
    if (common.GetCount() == 0)
    {
        for (std::uint32_t i = 0; i < mBindings.GetCount(); ++i)
        {
            const LEDBinding& binding = *mBindings.GetAtConst(i);
            static_cast<void>(mLEDClient->SendMessages(on ? binding.onLook.messages : binding.offLook.messages));
        }
    }
    else
    {
        static_cast<void>(mLEDClient->SendMessages(common));
    }
    const RCPtr<LControl> self(this);
    // The controls' looks are set the same way whichever messages were sent.
    for (std::uint32_t i = 0; i < mBindings.GetCount(); ++i)
    {
        const LEDBinding& binding = *mBindings.GetAtConst(i);
        const RCPtr<LControl> control = PageSupport::FindControlAt(self, binding.controlPath);
        if (!control.IsNull())
            control->SetLook(on ? binding.onLook.lookIndex : binding.offLook.lookIndex);
    }
}

void LLEDTestView::ApplyAllOn()
{
    ApplyAll(mNoteOnMessages, true);
}

void LLEDTestView::ApplyAllOff()
{
    ApplyAll(mNoteOffMessages, false);
}

// ---- Sub-tests ---------------------------------------------------------------

void LLEDTestView::EnterIdle()
{
    ApplyAllOff();
    mSubtest = Idle;
}

void LLEDTestView::EnterAllOn()
{
    ApplyAllOn();
    mSubtest = AllOn;
}

void LLEDTestView::EnterAllOff()
{
    ApplyAllOff();
    mSubtest = AllOff;
}

void LLEDTestView::EnterSingleLED(std::int32_t led, std::int32_t look)
{
    // Precondition: led is a valid binding index and look is below that binding's test-look count.
    // FirstStep, NextStep, PreviousStep and LastStep give only such pairs.
    const LEDBinding& binding = *mBindings.GetAtConst(static_cast<std::uint32_t>(led));
    ApplyLook(binding, *binding.testLooks.GetAtConst(static_cast<std::uint32_t>(look)));
    mSubtest = SingleLED;
    mCurrentLED = led;
    mCurrentLook = look;
}

void LLEDTestView::LeaveSingleLED()
{
    // Only turns the current LED off and leaves mSubtest as it is; every caller enters another
    // state next.
    const LEDBinding& binding = *mBindings.GetAtConst(static_cast<std::uint32_t>(mCurrentLED));
    ApplyLook(binding, binding.offLook);
}

void LLEDTestView::EnterManualVerification()
{
    // Every LED is switched off, then the panel is shown and focused for the operator's verdict.
    ApplyAllOff();
    mSubtest = ManualVerification;
    ShowManualVerification(true);
}

void LLEDTestView::ShowManualVerification(bool show)
{
    if (mManualPanel.IsNull())
        return;
    mManualPanel->SetVisible(show);
    if (show)
        mManualPanel->SetFocus(true);
}

bool LLEDTestView::FirstStep(std::int32_t& led, std::int32_t& look) const
{
    // The first binding with at least one test look; bindings with none are skipped. False when no
    // binding has any, which sends the test straight to manual verification.
    for (std::uint32_t i = 0; i < mBindings.GetCount(); ++i)
    {
        if (mBindings.GetAtConst(i)->testLooks.GetCount() > 0)
        {
            led = static_cast<std::int32_t>(i);
            look = 0;
            return true;
        }
    }
    return false;
}

bool LLEDTestView::LastStep(std::int32_t& led, std::int32_t& look) const
{
    // The count-down form also works for zero bindings, where the loop body never runs.
    for (std::uint32_t i = mBindings.GetCount(); i-- > 0;)
    {
        const std::uint32_t looks = mBindings.GetAtConst(i)->testLooks.GetCount();
        if (looks > 0)
        {
            led = static_cast<std::int32_t>(i);
            look = static_cast<std::int32_t>(looks - 1);
            return true;
        }
    }
    return false;
}

bool LLEDTestView::NextStep(std::int32_t& led, std::int32_t& look) const
{
    const auto looks = [this](std::int32_t i) {
        return static_cast<std::int32_t>(mBindings.GetAtConst(static_cast<std::uint32_t>(i))->testLooks.GetCount());
    };
    // With test-look counts [2, 0, 1], the steps run (0,0), (0,1), (2,0): binding 1 is skipped,
    // and after (2,0) NextStep is false.
    if (mCurrentLook + 1 < looks(mCurrentLED))
    {
        led = mCurrentLED;
        look = mCurrentLook + 1;
        return true;
    }
    for (std::int32_t i = mCurrentLED + 1; i < static_cast<std::int32_t>(mBindings.GetCount()); ++i)
    {
        if (looks(i) > 0)
        {
            led = i;
            look = 0;
            return true;
        }
    }
    return false;
}

bool LLEDTestView::PreviousStep(std::int32_t& led, std::int32_t& look) const
{
    // With the same counts [2, 0, 1], the step before (2,0) is (0,1), the last look of the nearest
    // earlier binding with looks.
    if (mCurrentLook > 0)
    {
        led = mCurrentLED;
        look = mCurrentLook - 1;
        return true;
    }
    for (std::int32_t i = mCurrentLED - 1; i >= 0; --i)
    {
        const auto count =
            static_cast<std::int32_t>(mBindings.GetAtConst(static_cast<std::uint32_t>(i))->testLooks.GetCount());
        if (count > 0)
        {
            led = i;
            look = count - 1;
            return true;
        }
    }
    return false;
}

NotificationHandlerResultCode LLEDTestView::GotoNextSubtest(const RCPtr<LNotificationDistributor>&,
                                                            const ConstRCPtr<LNotification>&)
{
    std::int32_t led = 0;
    std::int32_t look = 0;
    // Forward order: Idle, all on, all off, each single-LED step, then manual verification, which
    // stays where it is.
    switch (mSubtest)
    {
    case Idle:
        EnterAllOn();
        break;
    case AllOn:
        ApplyAllOff();
        EnterAllOff();
        break;
    case AllOff:
        if (FirstStep(led, look))
            EnterSingleLED(led, look);
        else
            EnterManualVerification();
        break;
    case SingleLED:
        LeaveSingleLED();
        if (NextStep(led, look))
            EnterSingleLED(led, look);
        else
            EnterManualVerification();
        break;
    case ManualVerification:
        break;
    }
    // Every path reports 1, whether the state moved or not.
    return 1;
}

NotificationHandlerResultCode LLEDTestView::GotoPreviousSubtest(const RCPtr<LNotificationDistributor>&,
                                                                const ConstRCPtr<LNotification>&)
{
    std::int32_t led = 0;
    std::int32_t look = 0;
    // Backward order: Idle and all on stay. All off goes back to all on, and a single step goes to
    // the previous one or to all off. Manual verification hides the panel and goes to the last
    // single step, or to all off when there is none.
    switch (mSubtest)
    {
    case Idle:
    case AllOn:
        break;
    case AllOff:
        EnterAllOn();
        break;
    case SingleLED:
        LeaveSingleLED();
        if (PreviousStep(led, look))
            EnterSingleLED(led, look);
        else
            EnterAllOff();
        break;
    case ManualVerification:
        ShowManualVerification(false);
        if (LastStep(led, look))
            EnterSingleLED(led, look);
        else
            EnterAllOff();
        break;
    }
    return 1;
}

void LLEDTestView::StopSubtest()
{
    // Each state is left in the same way it is left when stepping, then the page returns to Idle
    // with everything off.
    switch (mSubtest)
    {
    case Idle:
        break;
    case AllOn:
        ApplyAllOff();
        EnterIdle();
        break;
    case AllOff:
        EnterIdle();
        break;
    case SingleLED:
        LeaveSingleLED();
        EnterIdle();
        break;
    case ManualVerification:
        ShowManualVerification(false);
        EnterIdle();
        break;
    }
}

void LLEDTestView::RefreshSubtest()
{
    // Sends the current state again: a single step redoes its LED's look, and manual verification
    // shows the panel again.
    switch (mSubtest)
    {
    case Idle:
        EnterIdle();
        break;
    case AllOn:
        ApplyAllOff();
        EnterAllOn();
        break;
    case AllOff:
        EnterAllOff();
        break;
    case SingleLED:
        LeaveSingleLED();
        EnterSingleLED(mCurrentLED, mCurrentLook);
        break;
    case ManualVerification:
        ShowManualVerification(false);
        EnterManualVerification();
        break;
    }
}

NotificationHandlerResultCode
LLEDTestView::OnMidiDeviceConnectionStatusChanged(const RCPtr<LNotificationDistributor>&,
                                                  const ConstRCPtr<LNotification>& notification)
{
    // A hidden page ignores connection news and keeps its state.
    if (!IsVisible(false))
        return 1;
    const auto* const payload = dynamic_cast<const LMidiDeviceConnectionStatusChangedNotification*>(
        notification.IsNull() ? nullptr : notification->GetParam().Get());
    if (payload == nullptr)
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    // Only a connection refreshes: the device may come back in any state, so everything is
    // switched off and the current sub-test is sent again. A disconnection changes nothing.
    if (payload->status == LMidiDeviceConnectionStatusChangedNotification::kConnected)
    {
        ApplyAllOff();
        RefreshSubtest();
    }
    return 1;
}

VxRESULT LLEDTestView::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    // Without conditions or an LED client, activation changes only the base.
    if (!conditions.IsNull() && !mLEDClient.IsNull())
    {
        DebugTracer& tracer = DebugTracer::Get();
        if (conditions->GainedFocus() || conditions->GainedContainsFocus())
        {
            tracer.Trace(-1, "LED Test activates");
            // Subscribing again catches a root window that appeared, or changed, after Initialize.
            SubscribeToRootWindow();
            OpenMidiDevices();
            // Each activation starts again from Idle.
            StopSubtest();
        }
        else if (conditions->LostFocus() || conditions->LostContainsFocus())
        {
            tracer.Trace(-1, "LED Test deactivates");
            // Stopping first sends the off messages while the port is still open.
            StopSubtest();
            CloseMidiDevices();
        }
    }
    return LTestModuleView::OnActivate(conditions);
}

VxRESULT LLEDTestView::RemoveContainedReferences()
{
    // The page no longer hears the encoder, even when shown again.
    mEncoder.Release(*this);
    // The client is let go only after Release has closed it and taken the page back from it.
    mEncoder.Drop();
    if (!mLEDClient.IsNull())
        mLEDClient->Close();
    {
        const std::lock_guard<std::mutex> lock(mWindowLock);
        // Clearing the pointer makes later PostStep calls do nothing.
        mWindow = nullptr;
    }
    return LTestModuleView::RemoveContainedReferences();
}
} // namespace Vx
