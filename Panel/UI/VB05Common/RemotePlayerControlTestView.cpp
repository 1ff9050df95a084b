/*
 * Runs the remote stop and start test. Initialize finds the instructions label, the two step
 * labels and the Start button, subscribes to the root window's message notification, creates the
 * MIDI client with the page as its receiver, and resets. Gaining focus prepares the configured
 * audio device and opens the client; losing focus releases both. On the MIDI worker,
 * HandleMidiMessage posts each configured message into the root window's queue. On the UI thread,
 * OnRemotePlayerControlMessage advances mPhase: 0 before Start is pressed, 1 waiting for stop, 2
 * waiting for start, 3 done. Step results are written into the module's parameters, and their
 * values return through SetValue to redraw the labels.
 */
#include "Panel/UI/VB05Common/RemotePlayerControlTestView.h"

#include "Panel/Engine/TestAppCommon/AudioManager.h"
#include "Panel/UI/TestAppCommon/MidiMonitorPanel.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "Panel/UI/TestAppCommon/TestStatusMultiLookLabel.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/DebugTracer.h"

#include <chrono>
#include <thread>

namespace Vx
{
namespace
{
using MessageNews = LWrapper<RemotePlaterControlMessageReceivedNotificationData, LRefCountedObject>;
} // namespace

LRemotePlayerControlTestView::LRemotePlayerControlTestView(const RCPtr<LControl>& parent, const Text& name)
    : LTestModuleView(parent, name)
{
}

LRemotePlayerControlTestView::~LRemotePlayerControlTestView() = default;

VxRESULT LRemotePlayerControlTestView::Initialize()
{
    const VxRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    mHandler = PageSupport::MakePageHandlerTable(*this, "Can not create notification handler");

    mInstructionsLabel =
        PageSupport::RequiredChild<LLabel>(*this, "instructionsLabel", "Can not find testInstructionsLabel");
    // Pairs each status label's name with its result parameter offset. This order becomes the
    // order of mEntries.
    const struct
    {
        const char* name;
        std::int32_t index;
    } steps[] = {{"remoteStopTestStatusLabel", kRemoteStopOffset}, {"remoteStartTestStatusLabel", kRemoteStartOffset}};
    for (const auto& step : steps)
    {
        TestEntry entry;
        entry.resultParamIndex = step.index;
        entry.statusLabel = PageSupport::RequiredChild<LTestStatusMultiLookLabel>(
            *this, step.name, (std::string("Can not find ") + step.name).c_str());
        mEntries.Add(entry);
    }
    mStartButton = PageSupport::RequiredChild<LButton>(*this, "startTestButton", "Can not find startTestButton");
    PageSupport::Listen(*mHandler, &LRemotePlayerControlTestView::OnStartTestButtonClicked, mStartButton,
                        Nid::kLeftClick);
    SubscribeToRootWindow();

    // Shows both steps as untested before any parameter value has come back.
    for (std::uint32_t i = 0; i < mEntries.GetCount(); ++i)
        ShowStepStatus(mEntries.GetAtConst(i)->statusLabel, kUntested);

    mMidiClient = LMidiClient::CreateForFunction(0, 0, RCPtr<LMidiClientCallbackReceiver>(this));
    VX_THROW_IF_NULL(mMidiClient.Get(), "Failed to create LMidiClient instance");
    // The client holds the page as its receiver.
    AdjustContainedRefCount(1);
    // Writes untested to all three parameters and shows the setup instructions.
    ResetTest();
    return result;
}

void LRemotePlayerControlTestView::SubscribeToRootWindow()
{
    const RCPtr<LRootWindow> window = FindRootWindow();
    {
        const std::lock_guard<std::mutex> lock(mWindowLock);
        // There is nothing to do without a window or when already subscribed to this one. This
        // lets StartListening call this on every focus gain without registering twice.
        if (window.IsNull() || window.Get() == mWindow)
            return;
    }
    // The page was made before its window existed, or moved to another one.
    if (Failed(PageSupport::TryListen(*mHandler, &LRemotePlayerControlTestView::OnRemotePlayerControlMessage, window,
                                      Nid::kRemotePlayerControlMessageReceived)))
    {
        VX_ASSERT_FALSE();
        return;
    }
    // mWindow is set only after the registration succeeded, so the worker posts only into a window
    // the page is listening to.
    const std::lock_guard<std::mutex> lock(mWindowLock);
    mWindow = window.Get();
}

VX_NOTIFICATION_HANDLER_CHAIN(LRemotePlayerControlTestView, LTestModuleView, mHandler, IsCreated())

void LRemotePlayerControlTestView::SetConfiguration(const Configuration& configuration)
{
    mRemoteStartMessage = configuration.remoteStartMessage;
    mRemoteStopMessage = configuration.remoteStopMessage;
    mOpenAudioDevice = configuration.openAudioDevice;
    mAudioDevice = configuration.audioDevice;
    mSampleRate = configuration.sampleRate;
    mAudioDevice.mName = LAudioManager::FindDeviceName(configuration.audioDevice.mName);

    // The allow list holds just the two configured messages. The client and the monitor panel get
    // the same filter.
    const RCPtr<LMidiFilterByDenyAllowPrefixLists> filter = LMidiFilterByDenyAllowPrefixLists::Create();
    Array<MidiMessage> allow;
    allow.Add(mRemoteStopMessage);
    allow.Add(mRemoteStartMessage);
    filter->SetAllowList(allow);
    // Only a client that already exists gets the filter.
    if (!mMidiClient.IsNull())
        mMidiClient->SetFilter(RCPtr<LIMidiFilter>(filter.Get()));
    const RCPtr<IMidiMonitor> monitor = GetMidiMonitor();
    if (auto* const panel = dynamic_cast<LMidiMonitorPanel*>(monitor.Get()); panel != nullptr)
        panel->SetMidiFilter(RCPtr<LIMidiFilter>(filter.Get()));
    // New messages invalidate any run in progress, so the test starts over at phase 0.
    ResetTest();
}

RCPtr<IMidiMonitor> LRemotePlayerControlTestView::GetMidiMonitor()
{
    return LMidiMonitorPanel::FindMidiMonitor(RCPtr<LControl>(this), Text("midiMonitor"));
}

void LRemotePlayerControlTestView::Attach(LParameterizedModule* parent, std::int32_t firstParamID,
                                          std::uint32_t attachIndex)
{
    IRemoteControlTest::Attach(parent, firstParamID, attachIndex);
}

VxRESULT LRemotePlayerControlTestView::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    if (!conditions.IsNull())
    {
        DebugTracer& tracer = DebugTracer::Get();
        // A gain is checked first. Conditions with no focus change only reach the base class.
        if (conditions->GainedFocus() || conditions->GainedContainsFocus())
        {
            tracer.Trace(-1, "Remote Player Control test starts listening to MIDI messages");
            StartListening();
        }
        else if (conditions->LostFocus() || conditions->LostContainsFocus())
        {
            tracer.Trace(-1, "Remote Player Control test stops listening to MIDI messages");
            StopListening();
        }
    }
    return LTestModuleView::OnActivate(conditions);
}

void LRemotePlayerControlTestView::StartListening()
{
    // Releases any earlier audio client and closes the MIDI client first, so a repeated focus gain
    // does not stack a second open.
    StopListening();
    SubscribeToRootWindow();
    if (mOpenAudioDevice)
    {
        // Opened, not streamed: the board's remote controls need the card
        // present.  A failure leaves the page waiting for messages.
        mAudioClient = LAudioDeviceClient::Create(mAudioDevice);
        if (!mAudioClient.IsNull())
            mAudioClient->PrepareStreaming(kAudioBufferFrames, mSampleRate);
    }
    // The board starts reporting its remote controls only a while after the
    // card was opened.
    std::this_thread::sleep_for(std::chrono::milliseconds(kListeningDelayMs));
    if (!mMidiClient.IsNull())
        mMidiClient->Open();
}

void LRemotePlayerControlTestView::StopListening()
{
    if (!mAudioClient.IsNull())
    {
        mAudioClient->UnprepareStreaming();
        mAudioClient = nullptr;
    }
    if (!mMidiClient.IsNull())
        mMidiClient->Close();
}

void LRemotePlayerControlTestView::HandleMidiMessage(const MidiMessage& message, std::uint32_t)
{
    RemotePlaterControlMessageReceivedNotificationData news;
    // A message equal to both configured messages sets both flags. Phase 1 then treats it as stop,
    // and phase 2 fails both steps.
    news.isRemoteStopMessage = message.IsEqual(mRemoteStopMessage);
    news.isRemoteStartMessage = message.IsEqual(mRemoteStartMessage);
    if (!news.isRemoteStopMessage && !news.isRemoteStartMessage)
        return;
    // The pointer is read under the lock, and the post happens after the lock is released.
    RCPtr<LRootWindow> window;
    {
        const std::lock_guard<std::mutex> lock(mWindowLock);
        window = RCPtr<LRootWindow>(mWindow);
    }
    if (!window.IsNull())
        window->PostNotification(Nid::kRemotePlayerControlMessageReceived, MakeRCPtr<MessageNews>(news));
}

NotificationHandlerResultCode
LRemotePlayerControlTestView::OnRemotePlayerControlMessage(const RCPtr<LNotificationDistributor>&,
                                                           const ConstRCPtr<LNotification>& notification)
{
    const auto* const news =
        dynamic_cast<const MessageNews*>(notification.IsNull() ? nullptr : notification->GetParam().Get());
    // Any other parameter asserts but is still reported as handled.
    if (news == nullptr)
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    const bool stop = news->isRemoteStopMessage;
    const bool start = news->isRemoteStartMessage;
    // Phase 0 means Start was not pressed, so any message fails both steps and ends the run. Phase
    // 3 ignores messages until Start is pressed again.
    switch (mPhase)
    {
    case 0:
        SetStepStatus(kRemoteStopOffset, kFailed);
        SetStepStatus(kRemoteStartOffset, kFailed);
        SetPhase(3);
        break;
    case 1:
        // Stop is checked before start, so a message carrying both flags passes the stop step.
        if (stop)
        {
            SetStepStatus(kRemoteStopOffset, kPassed);
            SetPhase(2);
        }
        else if (start)
        {
            SetStepStatus(kRemoteStopOffset, kFailed);
            SetStepStatus(kRemoteStartOffset, kFailed);
            SetPhase(3);
        }
        break;
    case 2:
        // A second stop also overwrites the stop step's earlier pass with failed.
        if (stop)
        {
            SetStepStatus(kRemoteStartOffset, kFailed);
            SetStepStatus(kRemoteStopOffset, kFailed);
        }
        else
        {
            SetStepStatus(kRemoteStartOffset, kPassed);
        }
        SetPhase(3);
        break;
    default:
        break;
    }
    return 1;
}

NotificationHandlerResultCode
LRemotePlayerControlTestView::OnStartTestButtonClicked(const RCPtr<LNotificationDistributor>&,
                                                       const ConstRCPtr<LNotification>&)
{
    // Keeps a reference to the page while the handler runs.
    const RCPtr<LControl> self(this);
    // ResetTest leaves phase 0; SetPhase(1) then marks the stop step as testing.
    ResetTest();
    SetPhase(1);
    return 1;
}

void LRemotePlayerControlTestView::SetPhase(std::int32_t phase)
{
    mPhase = phase;
    ShowInstructions(phase);
    // Only phases 1 and 2 mark a step; phases 0 and 3 change just the instructions.
    if (phase == 1)
        SetStepStatus(kRemoteStopOffset, kTesting);
    else if (phase == 2)
        SetStepStatus(kRemoteStartOffset, kTesting);
}

void LRemotePlayerControlTestView::ShowInstructions(std::int32_t phase)
{
    // Indexed by phase. The text comes from the instructions label's own create parameters.
    static constexpr const char* kKeys[] = {"LABEL_TEST_SETUP", "LABEL_TEST_REMOTE_STOP", "LABEL_TEST_REMOTE_START",
                                            "LABEL_TEST_COMPLETED"};
    if (phase < 0 || phase > 3)
    {
        VX_ASSERT_FALSE();
        mInstructionsLabel->SetText(Text());
        return;
    }
    mInstructionsLabel->SetText(mInstructionsLabel->GetCreateParam(kKeys[phase]));
}

void LRemotePlayerControlTestView::SetStepStatus(std::uint32_t offset, std::int32_t status)
{
    // Every step write is followed by recomputing the overall status, so offset 0 always follows
    // the two steps.
    WriteStatus(offset, status);
    UpdateTestStatus();
}

void LRemotePlayerControlTestView::UpdateTestStatus()
{
    Array<unsigned int> offsets;
    offsets.Add(kRemoteStartOffset);
    offsets.Add(kRemoteStopOffset);
    TestResult aggregate = kUntested;
    // The overall status is built from the start and stop parameters only. On failure it asserts
    // and leaves offset 0 unchanged.
    if (!AggregateParamResults(RCPtr<LParameterizedModule>(static_cast<IRemoteControlTest*>(this)), offsets, aggregate))
    {
        VX_ASSERT_FALSE();
        return;
    }
    WriteStatus(kTestStatusOffset, aggregate);
}

void LRemotePlayerControlTestView::WriteStatus(std::uint32_t offset, std::int32_t status)
{
    PageSupport::WriteTestStatus(*this, PageSupport::ParameterAt(*this, offset), status);
}

std::int32_t LRemotePlayerControlTestView::SetValue(const ParamDescriptor& descriptor, const Variant& value,
                                                    std::uint32_t)
{
    // The parameter ID is turned into an offset from the module's first parameter. Only offsets 1
    // and 2 have entries; a change at offset 0 just posts the result.
    const std::int32_t status = value.GetInt8();
    const auto offset = static_cast<std::int32_t>(GetOffsetOf(descriptor.mParamID));
    TestEntry entry;
    if (mEntries.FindByResultParamIndex(offset, entry))
        ShowStepStatus(entry.statusLabel, status);
    PostTestResult(Variant());
    return 0;
}

void LRemotePlayerControlTestView::ShowStepStatus(const RCPtr<LTestStatusMultiLookLabel>& label, std::int32_t status)
{
    if (label.IsNull())
        return;
    // An out-of-range status asserts but is still cast and shown.
    if (status < kUntested || status > kTesting)
        VX_ASSERT_FALSE();
    const auto result = static_cast<TestResult>(status);
    const Text text = MakeTestStatusLabelText(*this, *label, result);
    label->SelectStatusLook(result);
    label->SetText(text);
}

void LRemotePlayerControlTestView::ResetTest()
{
    // Offset 0 is cleared first, then each entry's offset (1 and 2).
    WriteStatus(kTestStatusOffset, kUntested);
    for (std::uint32_t i = 0; i < mEntries.GetCount(); ++i)
        WriteStatus(static_cast<std::uint32_t>(mEntries.GetAtConst(i)->resultParamIndex), kUntested);
    SetPhase(0);
}

ITestModule::TestResult LRemotePlayerControlTestView::GetTestResult()
{
    // The page's result is the overall status at offset 0.
    return PageSupport::ReadTestStatus(PageSupport::ParameterAt(*this, kTestStatusOffset));
}

VxRESULT LRemotePlayerControlTestView::RemoveContainedReferences()
{
    // The client exists only when Initialize created it, which is also when the count was raised.
    // The client is closed and its receiver cleared before the count is dropped.
    if (!mMidiClient.IsNull())
    {
        StopListening();
        mMidiClient->SetReceiver(nullptr);
        AdjustContainedRefCount(-1);
    }
    {
        const std::lock_guard<std::mutex> lock(mWindowLock);
        // Cleared under the lock, so a late worker message finds no window and is dropped.
        mWindow = nullptr;
    }
    return LTestModuleView::RemoveContainedReferences();
}
} // namespace Vx
