/*
 * Runs a MIDI round-trip test behind a status label. The label reads its expected and output
 * messages from its skin parameters, opens a MIDI client on its ports, and checks each incoming
 * message against the current step. Messages arrive on the client's worker, which evaluates them
 * under the recursive test lock. A status the worker decides is kept as pending and handed to the
 * main thread by a notification, because only the main thread writes the parameter that drives the
 * look; the direction arrow goes the same way. Initialize must run first.
 */
#include "Panel/UI/TestAppCommon/MidiCommunicatingTestModuleMultiLookLabel.h"

#include "Panel/Engine/TestAppCommon/AppNotificationIds.h"
#include "Panel/Engine/TestAppCommon/MidiManager.h"
#include "Panel/UI/TestAppCommon/MultiLookLabel.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ControlBase/SkinDescriptors.h"
#include "VxFramework/ControlBase/StringTable.h"
#include "VxFramework/Notification/NotificationCenter.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/DebugTracer.h"

#include <vector>

namespace Vx
{
namespace
{
using Lock = std::lock_guard<std::recursive_mutex>;

// The same code as a missing client in SendOutputMessages, so its callers cannot tell a missing
// key from that case by the code alone.
constexpr VxRESULT kNoMessages = VXR_E_FAIL;

// The payload of both worker-to-main posts: every label listens for the same ids on the
// application center, so each handler checks that the post names it.
class LabelUpdate : public virtual LRefCountedObject
{
public:
    explicit LabelUpdate(const void* label) : mLabel(label) {}
    ~LabelUpdate() override = default;
    // Compared only, never followed: a label gone before the delivery is
    // simply not found.
    const void* const mLabel;
};

// False, with value left unchanged, when the table is null or lacks the key; otherwise the key's
// text converted by ToInt.
bool CreateParamInt(const RCPtr<LStringTable>& params, const char* key, std::int32_t& value)
{
    LStringTable::Text text;
    if (params.IsNull() || !params->Lookup(LStringTable::Text(key), text))
        return false;
    value = text.ToInt();
    return true;
}
} // namespace

LMidiCommunicatingTestModuleMultiLookLabel::LMidiCommunicatingTestModuleMultiLookLabel(const RCPtr<LControl>& parent,
                                                                                       const Text& name)
    : LTestStatusMultiLookLabel(parent, name)
{
}

LMidiCommunicatingTestModuleMultiLookLabel::~LMidiCommunicatingTestModuleMultiLookLabel() = default;

std::int32_t LMidiCommunicatingTestModuleMultiLookLabel::StatusToLookIndex(ITestModule::TestResult status)
{
    return TestStatusMultiLookLabelTraits<GenericTestStatusLabelTag>::StatusToLookIndex(status);
}

VxRESULT LMidiCommunicatingTestModuleMultiLookLabel::Initialize()
{
    const VxRESULT result = LTestStatusMultiLookLabel::Initialize();
    if (result < 0)
    {
        VX_ASSERT_FALSE();
        return result;
    }
    // A missing table only asserts here: the status subscription below is then skipped and
    // mStatusHandlerRegistered stays false.
    mHandler = MakeHandlerTable(this, std::nothrow);
    if (mHandler.IsNull())
        VX_ASSERT_FALSE();

    // Read before the client exists, so the expected and output messages are in place before the
    // client can deliver anything.
    ReadCreateParams();

    mClient =
        LMidiClient::Create(GetMidiInputPortName(), GetMidiOutputPortName(), RCPtr<LMidiClientCallbackReceiver>(this));
    if (mClient.IsNull())
        ThrowNullPointer("Failed to create MIDI client", __FILE__, __LINE__);
    // The client holds the label as its receiver; RemoveContainedReferences
    // breaks that cycle.
    AdjustContainedRefCount(1);

    const RCPtr<LNotificationCenter> center = PageSupport::ApplicationCenter();
    // A failed subscription asserts but does not fail Initialize; statuses the worker decides then
    // cannot be posted.
    if (mHandler.IsNull() || center.IsNull() ||
        Failed(PageSupport::TryListen(*mHandler, &LMidiCommunicatingTestModuleMultiLookLabel::OnStatusUpdate, center,
                                      Nid::kMidiTestLabelStatusUpdate)))
        VX_ASSERT_FALSE();
    else
        mStatusHandlerRegistered = true;
    return result;
}

RCPtr<LStringTable> LMidiCommunicatingTestModuleMultiLookLabel::GetLabelParams()
{
    // The skin may give a label's parameters with its descriptor or in the
    // string table of its instance; the instance's text wins.
    const RCPtr<LControlDescriptor> descriptor = GetDescriptor();
    const RCPtr<LStringTable> described = descriptor.IsNull() ? nullptr : descriptor->GetCreateParams();
    const RCPtr<LStringTable> instance = GetCreateParams();
    if (described.IsNull())
        return instance;
    if (instance.IsNull())
        return described;
    // Example: a descriptor with A=1 and B=2 and an instance with B=3 give a new table with A=1
    // and B=3.
    LStringTable::Map entries = described->GetEntries();
    for (const auto& [key, text] : instance->GetEntries())
        entries[key] = text;
    return RCPtr<LStringTable>(new LStringTable(entries));
}

void LMidiCommunicatingTestModuleMultiLookLabel::ReadCreateParams()
{
    const RCPtr<LStringTable> params = GetLabelParams();
    if (params.IsNull())
        return;

    std::int32_t value = 0;
    if (CreateParamInt(params, "ALL_LED_ON_LOOK", value))
        mAllLedOnLook = value;
    // Without an explicit off look, it defaults to the look before the on look: ALL_LED_ON_LOOK=3
    // gives 2. With an on look of 0, the off look keeps its prior value.
    if (CreateParamInt(params, "ALL_LED_OFF_LOOK", value))
        mAllLedOffLook = value;
    else if (mAllLedOnLook != 0)
        mAllLedOffLook = mAllLedOnLook - 1;
    std::int32_t start = 0;
    std::int32_t end = 0;
    // Both bounds are needed. With either missing, the range collapses to the on look alone, so
    // GetCycledLedLookCount gives 1 unless the off look is negative.
    if (CreateParamInt(params, "CYCLED_LED_START_LOOK", start) && CreateParamInt(params, "CYCLED_LED_END_LOOK", end))
    {
        mCycledLedStartLook = start;
        mCycledLedEndLook = end;
    }
    else
    {
        mCycledLedStartLook = mAllLedOnLook;
        mCycledLedEndLook = mAllLedOnLook;
    }

    // The entries of each prefix in key order (the map's byte order): the
    // i-th is step or key i, whatever number its key carries.
    static constexpr const char* kPrefixes[] = {"MIDIOUT_", "MIDIIN_", "AUTO_MIDIOUT_",
                                                "MIDI_TEST_MESSAGE_IGNORE_SPECIFIC", "MIDI_TEST_MESSAGE_IGNORE_PREFIX"};
    for (std::size_t kind = 0; kind < std::size(kPrefixes); ++kind)
    {
        const std::string prefix(kPrefixes[kind]);
        // Example: MIDIOUT_1, MIDIOUT_10 and MIDIOUT_2 become output keys 0, 1 and 2 in that
        // order.
        std::uint32_t index = 0;
        for (const auto& [key, text] : params->GetEntries())
        {
            const std::string keyText(key.GetCString());
            // A key shorter than the prefix cannot match, and the compare checks only the leading
            // characters.
            if (keyText.size() < prefix.size() || keyText.compare(0, prefix.size(), prefix) != 0)
                continue;
            const MidiMessage message = MidiMessage::FromHexString(text);
            switch (kind)
            {
            case 0:
                AddOutputMessage(index, message);
                break;
            case 1:
                AddExpectedInputMessage(index, message);
                break;
            case 2:
                mAutomaticOutput.Add(message);
                break;
            case 3:
                mIgnoredMessages.Add(message);
                break;
            default:
                AddIgnoredMessagePrefix(message);
                break;
            }
            // Counted per prefix; only the output and expected-input kinds use it as a key.
            ++index;
        }
    }
}

VxRESULT LMidiCommunicatingTestModuleMultiLookLabel::RemoveContainedReferences()
{
    // Closes the ports and drops the client's reference back to the label, undoing the count
    // Initialize added.
    if (!mClient.IsNull())
    {
        mClient->Close();
        mClient->SetReceiver(nullptr);
        AdjustContainedRefCount(-1);
    }
    // Each subscription is dropped only if it was made, and its flag is cleared so the step is not
    // repeated.
    if (mArrowHandlerRegistered && !mHandler.IsNull())
    {
        mHandler->Unregister(RCPtr<LNotificationDistributor>(PageSupport::ApplicationCenter()),
                             Nid::kMidiTestLabelArrowUpdate);
        mArrowHandlerRegistered = false;
    }
    if (mStatusHandlerRegistered && !mHandler.IsNull())
    {
        mHandler->Unregister(RCPtr<LNotificationDistributor>(PageSupport::ApplicationCenter()),
                             Nid::kMidiTestLabelStatusUpdate);
        mStatusHandlerRegistered = false;
    }
    return LTestStatusMultiLookLabel::RemoveContainedReferences();
}

VX_NOTIFICATION_HANDLER_CHAIN(LMidiCommunicatingTestModuleMultiLookLabel, LTestStatusMultiLookLabel, mHandler,
                              IsCreated())

// ---- Input ------------------------------------------------------------------

void LMidiCommunicatingTestModuleMultiLookLabel::SetEnableMidiInput(bool enable)
{
    // Atomic because the worker reads it in HandleMidiMessage without the test lock.
    mMidiInputEnabled.store(enable);
    DebugTracer::Get().Trace(-1, "LMidiCommunicatingTestModuleMultiLookLabel %s SetEnableMidiInput(%s)",
                             GetName().GetCString(), enable ? "true" : "false");
    if (!mClient.IsNull())
        mClient->EnableCapture(enable);
}

bool LMidiCommunicatingTestModuleMultiLookLabel::IsMidiInputEnabled()
{
    return mMidiInputEnabled.load();
}

bool LMidiCommunicatingTestModuleMultiLookLabel::IsIgnored(const MidiMessage& message)
{
    for (std::uint32_t i = 0; i < mIgnoredMessages.GetCount(); ++i)
    {
        if (message.IsEqual(*mIgnoredMessages.GetAtConst(i)))
            return true;
    }
    for (std::uint32_t i = 0; i < mIgnoredPrefixes.GetCount(); ++i)
    {
        if (MidiMessage::StartsWith(message, *mIgnoredPrefixes.GetAtConst(i)))
            return true;
    }
    return false;
}

void LMidiCommunicatingTestModuleMultiLookLabel::HandleMidiMessage(const MidiMessage& message,
                                                                   std::uint32_t /*timeStampMs*/)
{
    // Checked before the lock, so disabled input returns without waiting on the lock.
    if (!mMidiInputEnabled.load())
        return;
    // The lock is recursive, so ProcessMidiInput, IsExpectedInput and GetTestResult take it again
    // on this thread without blocking.
    const Lock lock(mTestLock);
    if (IsIgnored(message))
        return;
    static_cast<void>(ProcessMidiInput(message));
}

VxRESULT LMidiCommunicatingTestModuleMultiLookLabel::ProcessMidiInput(const MidiMessage& message)
{
    const Lock lock(mTestLock);
    const auto stepCount = static_cast<std::int32_t>(mExpectedInput.size());
    TestResult status = GetTestResult();
    // A finished test ignores further input, and a label with no expected steps never evaluates.
    if (status == kFailed || status == kPassed || stepCount == 0)
        return VXR_OK;
    // Example with three steps: the first match turns untested into testing at step 1, the second
    // moves to step 2, and the third reaches step 3 and passes. With one step, the first match
    // passes directly.
    if (IsExpectedInput(static_cast<std::uint32_t>(mCurrentStep), message))
    {
        if (status == kUntested)
            SetTestResult(stepCount == 1 ? kPassed : kTesting);
        ++mCurrentStep;
        // Read again, because the write above may still be only pending; GetTestResult returns the
        // pending value.
        status = GetTestResult();
        if (status == kTesting && mCurrentStep == stepCount)
            SetTestResult(kPassed);
    }
    else if (status == kTesting)
    {
        // Only a mismatch while testing fails; stray messages before the first expected one leave
        // the test untested.
        SetTestResult(kFailed);
    }
    return VXR_OK;
}

// ---- Status -----------------------------------------------------------------

void LMidiCommunicatingTestModuleMultiLookLabel::SetTestResult(std::int8_t status)
{
    if (IsControlThread())
    {
        // The newest status: one the worker decided before is overtaken.
        const Lock lock(mTestLock);
        mPendingStatus.reset();
        WriteStatus(status);
        return;
    }
    // The worker's evaluations go on with it at once; the main thread writes
    // it, the control tree being the main thread's alone.
    const Lock lock(mTestLock);
    // Example: the worker decides testing, then passed, before delivery. The first call posts, the
    // second only replaces the pending value, and the one delivery writes passed.
    mPendingStatus = status;
    // One post at a time: its delivery writes whatever is latest then.
    if (mStatusUpdatePending.exchange(true))
        return;
    const RCPtr<LNotificationCenter> center = PageSupport::ApplicationCenter();
    // With no subscription the post would never be handled, so the flag is cleared at once. The
    // pending status then stays until a main-thread write or a reset drops it.
    if (!mStatusHandlerRegistered || center.IsNull() ||
        center->PostNotification(Nid::kMidiTestLabelStatusUpdate, RCPtr<LRefCountedObject>(new LabelUpdate(this))) < 0)
    {
        mStatusUpdatePending.store(false);
        VX_ASSERT_FALSE();
    }
}

void LMidiCommunicatingTestModuleMultiLookLabel::WriteStatus(std::int8_t status)
{
    // The status goes into the label's first parameter, the one GetTestResult reads when nothing
    // is pending.
    PageSupport::WriteTestStatus(*this, IMidiCommunicatingTestModule::GetFirstParamID(), status);
}

NotificationHandlerResultCode
LMidiCommunicatingTestModuleMultiLookLabel::OnStatusUpdate(const RCPtr<LNotificationDistributor>& /*from*/,
                                                           const ConstRCPtr<LNotification>& notification)
{
    const auto* update =
        notification.IsNull() ? nullptr : dynamic_cast<const LabelUpdate*>(notification->GetParam().Get());
    // Every label's handler receives each post on the shared id; only the label named in the
    // payload acts.
    if (update == nullptr || update->mLabel != static_cast<const void*>(this))
        return 1;
    // Cleared before the pending value is read: a status the worker sets after this point posts
    // again, and at worst that delivery finds nothing pending.
    mStatusUpdatePending.store(false);
    // Written under the lock, as a reset writes: the worker's next
    // evaluation sees the status in the model, not a gap between the two.
    const Lock lock(mTestLock);
    if (mPendingStatus.has_value())
    {
        const std::int8_t status = *mPendingStatus;
        mPendingStatus.reset();
        WriteStatus(status);
    }
    return 1;
}

ITestModule::TestResult LMidiCommunicatingTestModuleMultiLookLabel::GetTestResult()
{
    {
        const Lock lock(mTestLock);
        // A pending status is newer than the parameter, so the worker's next evaluation sees its
        // own decision before the main thread writes it.
        if (mPendingStatus.has_value())
            return static_cast<TestResult>(*mPendingStatus);
    }
    return PageSupport::ReadTestStatus(IMidiCommunicatingTestModule::GetFirstParamID());
}

VxRESULT LMidiCommunicatingTestModuleMultiLookLabel::SetValue(const ParamDescriptor& descriptor, const Variant& value)
{
    // Only the label's own parameter changes its look; any value still posts the result.
    if (IsOwnParam(descriptor))
        SetLook(StatusToLookIndex(static_cast<TestResult>(value.GetInt8())));
    PostTestResult(Variant());
    return VXR_OK;
}

std::int32_t LMidiCommunicatingTestModuleMultiLookLabel::SetValue(const ParamDescriptor& descriptor,
                                                                  const Variant& value, std::uint32_t /*flags*/)
{
    // The flags are ignored; both overloads behave alike.
    return SetValue(descriptor, value);
}

void LMidiCommunicatingTestModuleMultiLookLabel::ResetTest()
{
    {
        // The status and the step change together: an evaluation on the
        // worker sees both before or both after.
        const Lock lock(mTestLock);
        // A status the worker decided before the reset is dropped with it.
        mPendingStatus.reset();
        WriteStatus(std::int8_t{kUntested});
        mCurrentStep = 0;
        ResetTestState();
    }
    // Reopens the ports only while shown; a hidden label's reset leaves the client as it was.
    if (IsVisible(true))
        RestartMidiClient();
}

std::int32_t LMidiCommunicatingTestModuleMultiLookLabel::GetCurrentStep()
{
    const Lock lock(mTestLock);
    return mCurrentStep;
}

void LMidiCommunicatingTestModuleMultiLookLabel::SetCurrentStep(std::int32_t step)
{
    const Lock lock(mTestLock);
    mCurrentStep = step;
}

// ---- Configured messages ------------------------------------------------------

VxRESULT LMidiCommunicatingTestModuleMultiLookLabel::GetOutputMessages(std::uint32_t key, MessageList& out)
{
    const Lock lock(mTestLock);
    const auto found = mOutputMessages.find(key);
    // A missing key returns kNoMessages and leaves out unchanged.
    if (found == mOutputMessages.end())
        return kNoMessages;
    out = found->second;
    return VXR_OK;
}

VxRESULT LMidiCommunicatingTestModuleMultiLookLabel::AddOutputMessage(std::uint32_t key, const MidiMessage& message)
{
    const Lock lock(mTestLock);
    // operator[] creates the key's list on first use, so each newly added key counts in
    // GetOutputMessageKeyCount.
    mOutputMessages[key].Add(message);
    return VXR_OK;
}

std::int32_t LMidiCommunicatingTestModuleMultiLookLabel::GetOutputMessageKeyCount()
{
    const Lock lock(mTestLock);
    return static_cast<std::int32_t>(mOutputMessages.size());
}

bool LMidiCommunicatingTestModuleMultiLookLabel::IsExpectedInput(std::uint32_t step, const MidiMessage& message)
{
    const Lock lock(mTestLock);
    // Only this step's messages are accepted: at step 1, a message listed only for step 2 is a
    // mismatch.
    const auto found = mExpectedInput.find(step);
    if (found == mExpectedInput.end())
        return false;
    const MessageList& expected = found->second;
    for (std::uint32_t i = 0; i < expected.GetCount(); ++i)
    {
        const MidiMessage& candidate = *expected.GetAtConst(i);
        // A message also matches when MidiMessage::AreNoteOffEquivalent accepts it against a
        // listed one.
        if (message.IsEqual(candidate) || MidiMessage::AreNoteOffEquivalent(message, candidate))
            return true;
    }
    return false;
}

VxRESULT LMidiCommunicatingTestModuleMultiLookLabel::GetExpectedInputMessages(std::uint32_t step, MessageList& out)
{
    const Lock lock(mTestLock);
    const auto found = mExpectedInput.find(step);
    if (found == mExpectedInput.end())
        return kNoMessages;
    out = found->second;
    return VXR_OK;
}

VxRESULT LMidiCommunicatingTestModuleMultiLookLabel::AddExpectedInputMessage(std::uint32_t step,
                                                                             const MidiMessage& message)
{
    const Lock lock(mTestLock);
    mExpectedInput[step].Add(message);
    return VXR_OK;
}

std::int32_t LMidiCommunicatingTestModuleMultiLookLabel::GetExpectedInputStepCount()
{
    const Lock lock(mTestLock);
    // Counts keys, not messages: a step with several accepted messages counts once.
    return static_cast<std::int32_t>(mExpectedInput.size());
}

void LMidiCommunicatingTestModuleMultiLookLabel::AddIgnoredMessagePrefix(const MidiMessage& message)
{
    const Lock lock(mTestLock);
    mIgnoredPrefixes.Add(message);
}

// ---- Looks --------------------------------------------------------------------

std::int32_t LMidiCommunicatingTestModuleMultiLookLabel::GetAllLedOnLook()
{
    return mAllLedOnLook;
}

std::int32_t LMidiCommunicatingTestModuleMultiLookLabel::GetAllLedOffLook()
{
    return mAllLedOffLook;
}

std::int32_t LMidiCommunicatingTestModuleMultiLookLabel::GetCycledLedStartLook()
{
    return mCycledLedStartLook;
}

std::int32_t LMidiCommunicatingTestModuleMultiLookLabel::GetCycledLedEndLook()
{
    return mCycledLedEndLook;
}

std::int32_t LMidiCommunicatingTestModuleMultiLookLabel::GetCycledLedLookCount()
{
    // -1 marks an unusable setting: a negative off look, or an end below the start. Example: start
    // 4 and end 7 give 4 looks.
    if (mAllLedOffLook < 0)
        return -1;
    if (mCycledLedEndLook < mCycledLedStartLook)
    {
        VX_ASSERT_FALSE();
        return -1;
    }
    return mCycledLedEndLook - mCycledLedStartLook + 1;
}

// ---- The client ---------------------------------------------------------------

LMidiCommunicatingTestModuleMultiLookLabel::String LMidiCommunicatingTestModuleMultiLookLabel::GetMidiInputPortName()
{
    return GetMidiInputPortNameByFunction(0, 0);
}

LMidiCommunicatingTestModuleMultiLookLabel::String LMidiCommunicatingTestModuleMultiLookLabel::GetMidiOutputPortName()
{
    return GetMidiOutputPortNameByFunction(0, 0);
}

VxRESULT LMidiCommunicatingTestModuleMultiLookLabel::RestartMidiClient()
{
    if (mClient.IsNull())
        return VXR_E_FAIL;
    // The filter and capture are set before each Open, so a restart applies the latest
    // SetMidiFilter and the current visibility.
    mClient->SetFilter(mFilter);
    mClient->EnableCapture(IsVisible(true));
    return mClient->Open();
}

void LMidiCommunicatingTestModuleMultiLookLabel::CloseMidiClient()
{
    if (!mClient.IsNull())
        mClient->Close();
}

void LMidiCommunicatingTestModuleMultiLookLabel::StartMidiCommunication()
{
    RestartMidiClient();
    if (mClient.IsNull())
        return;
    // The automatic messages go out after each open; their send results are ignored.
    for (std::uint32_t i = 0; i < mAutomaticOutput.GetCount(); ++i)
        static_cast<void>(mClient->Send(*mAutomaticOutput.GetAtConst(i)));
}

VxRESULT LMidiCommunicatingTestModuleMultiLookLabel::SendOutputMessages(std::uint32_t key)
{
    MessageList messages;
    // A key without messages returns before the client is checked.
    if (GetOutputMessages(key, messages) < 0)
        return kNoMessages;
    if (mClient.IsNull())
        return VXR_E_FAIL;
    VxRESULT result = VXR_OK;
    for (std::uint32_t i = 0; i < messages.GetCount(); ++i)
    {
        result = mClient->Send(*messages.GetAtConst(i));
        // Stops at the first failed send and returns its code; VXR_OK when every send succeeds.
        if (result < 0)
            break;
    }
    return result;
}

void LMidiCommunicatingTestModuleMultiLookLabel::SetMidiFilter(const RCPtr<LIMidiFilter>& filter)
{
    // Kept so RestartMidiClient can apply it again whenever the client is reopened.
    mFilter = filter;
    if (!mClient.IsNull())
        mClient->SetFilter(filter);
}

VxRESULT LMidiCommunicatingTestModuleMultiLookLabel::RegisterIdleHandlers()
{
    // Communication starts here only when the label is both visible and enabled.
    if (IsVisible(true) && IsEnabled(true))
        StartMidiCommunication();
    return LTestStatusMultiLookLabel::RegisterIdleHandlers();
}

VxRESULT LMidiCommunicatingTestModuleMultiLookLabel::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    if (!conditions.IsNull())
    {
        // Example: previous visible and current visible and enabled give gained = enabled; the
        // label is visible, so communication starts. Losing either bit stops it.
        const std::uint32_t gained = conditions->current & ~conditions->previous;
        const std::uint32_t lost = conditions->previous & ~conditions->current;
        if (((gained & kEnabled) != 0 && IsVisible(true)) || ((gained & kVisible) != 0 && IsEnabled(true)))
            StartMidiCommunication();
        if ((lost & (kEnabled | kVisible)) != 0)
            StopMidiCommunication();
    }
    return LTestStatusMultiLookLabel::OnActivate(conditions);
}

// ---- The direction arrow -----------------------------------------------------

void LMidiCommunicatingTestModuleMultiLookLabel::FindDirectionArrow()
{
    // The arrow is optional; without it, every arrow update returns at once.
    if (const RCPtr<LMultiLookLabel> arrow = PageSupport::OptionalChild<LMultiLookLabel>(*this, kDirectionArrowName);
        !arrow.IsNull())
        mDirectionArrow = RCPtr<LControl>(arrow.Get());
    // Subscribes once, and only when an arrow and a handler table exist.
    if (mDirectionArrow.IsNull() || mHandler.IsNull() || mArrowHandlerRegistered)
        return;
    const RCPtr<LNotificationCenter> center = PageSupport::ApplicationCenter();
    if (center.IsNull())
        return;
    PageSupport::Listen(*mHandler, &LMidiCommunicatingTestModuleMultiLookLabel::OnArrowUpdate, center,
                        Nid::kMidiTestLabelArrowUpdate);
    mArrowHandlerRegistered = true;
}

void LMidiCommunicatingTestModuleMultiLookLabel::SetArrowState(bool visible, std::int32_t look)
{
    if (mDirectionArrow.IsNull())
        return;
    {
        // Stored first under the lock, so a later apply on the main thread uses the latest pair.
        const Lock lock(mTestLock);
        mArrowShown = visible;
        mArrowLook = look;
    }
    if (IsControlThread())
    {
        ApplyArrowState();
        return;
    }
    // One post at a time: its delivery applies whatever is latest then.
    if (mArrowUpdatePending.exchange(true))
        return;
    const RCPtr<LNotificationCenter> center = PageSupport::ApplicationCenter();
    // A failed post clears the flag so that the next call can try again.
    if (center.IsNull() ||
        center->PostNotification(Nid::kMidiTestLabelArrowUpdate, RCPtr<LRefCountedObject>(new LabelUpdate(this))) < 0)
    {
        mArrowUpdatePending.store(false);
        VX_ASSERT_FALSE();
    }
}

void LMidiCommunicatingTestModuleMultiLookLabel::ApplyArrowState()
{
    bool visible = true;
    std::int32_t look = 0;
    {
        // Copied under the lock and applied outside it, so the lock is not held while the arrow
        // control changes.
        const Lock lock(mTestLock);
        visible = mArrowShown;
        look = mArrowLook;
    }
    if (mDirectionArrow.IsNull())
        return;
    mDirectionArrow->SetLook(look);
    mDirectionArrow->SetVisible(visible);
}

NotificationHandlerResultCode
LMidiCommunicatingTestModuleMultiLookLabel::OnArrowUpdate(const RCPtr<LNotificationDistributor>& /*from*/,
                                                          const ConstRCPtr<LNotification>& notification)
{
    const auto* update =
        notification.IsNull() ? nullptr : dynamic_cast<const LabelUpdate*>(notification->GetParam().Get());
    // Filtered like the status post: only the label named in the payload applies its arrow.
    if (update != nullptr && update->mLabel == static_cast<const void*>(this))
    {
        mArrowUpdatePending.store(false);
        ApplyArrowState();
    }
    return 1;
}

bool LMidiCommunicatingTestModuleMultiLookLabel::IsArrowShown()
{
    const Lock lock(mTestLock);
    return mArrowShown;
}

std::int32_t LMidiCommunicatingTestModuleMultiLookLabel::GetArrowLook()
{
    const Lock lock(mTestLock);
    return mArrowLook;
}
} // namespace Vx
