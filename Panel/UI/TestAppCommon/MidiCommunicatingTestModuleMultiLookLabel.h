#pragma once

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/Engine/TestAppCommon/MidiClient.h"
#include "Panel/Engine/TestAppCommon/TestModule.h"
#include "Panel/UI/TestAppCommon/TestStatusMultiLookLabel.h"
#include "VxFramework/MidiAndAudio/Midi/MidiFilter.h"
#include "VxFramework/MidiAndAudio/Midi/MidiMessage.h"
#include "VxFramework/Notification/NotificationHandler.h"
#include "VxFramework/Utilities/Storage/VxArray.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace Vx
{
// One physical control of a controller board on a MIDI test page (a button,
// a pad, an LED): a status label, a test module whose one parameter holds its
// status, and the receiver of its own MIDI client.  It judges what the board
// sends step by step and lights the control with configured messages.
//
// Threads: the client hands messages to HandleMidiMessage on the MIDI
// service's worker, which evaluates them; everything else runs on the main
// thread.  A status the worker decides is kept under the label's lock (the
// worker's next evaluation and GetTestResult see it at once) and handed to the
// main thread, which finds the main control and writes it there: the worker
// walks no control tree.  The per-test state
// (step, and the subclasses' histories and sums) is evaluated and reset under
// the label's lock, so a reset never lands in the middle of an evaluation.
// The worker never touches a control: changes of the direction arrow are
// recorded under the lock and applied on the main thread.
class LMidiCommunicatingTestModuleMultiLookLabel : public LTestStatusMultiLookLabel,
                                                   public virtual ITestModule,
                                                   public virtual IMidiCommunicatingTestModule,
                                                   public LMidiClientCallbackReceiver
{
public:
    using String = StringT<char, unsigned short>;
    using MessageList = Array<MidiMessage>;

    // The child that shows the operator which way to move a control.
    static constexpr const char* kDirectionArrowName = "directionArrowMultiLookLabel";

    LMidiCommunicatingTestModuleMultiLookLabel(const RCPtr<LControl>& parent, const Text& name);
    ~LMidiCommunicatingTestModuleMultiLookLabel() override;

    using LTestStatusMultiLookLabel::GetValue;
    using LTestStatusMultiLookLabel::SetValue;

    std::int32_t StatusToLookIndex(ITestModule::TestResult status) override;

    virtual void SetEnableMidiInput(bool enable);
    virtual bool IsMidiInputEnabled();
    // The status parameter's value came back: its look, then the result to
    // the page.  0.
    virtual VxRESULT SetValue(const ParamDescriptor& descriptor, const Variant& value);
    // The status in the parameter model, or the one decided on the worker
    // and not yet written; 5 without an engine.
    TestResult GetTestResult() override;
    // Writes untested, restarts at step 0 and reopens the client when shown.
    void ResetTest() override;
    // VXR_E_FAIL (the list untouched) for a key without messages.
    virtual VxRESULT GetOutputMessages(std::uint32_t key, MessageList& out);
    virtual VxRESULT AddOutputMessage(std::uint32_t key, const MidiMessage& message);
    virtual std::int32_t GetOutputMessageKeyCount();
    // Equal to one of the step's messages, or its note-off equivalent.
    virtual bool IsExpectedInput(std::uint32_t step, const MidiMessage& message);
    virtual VxRESULT GetExpectedInputMessages(std::uint32_t step, MessageList& out);
    virtual VxRESULT AddExpectedInputMessage(std::uint32_t step, const MidiMessage& message);
    virtual std::int32_t GetExpectedInputStepCount();
    virtual void AddIgnoredMessagePrefix(const MidiMessage& message);
    // Filter, capture while shown, then open: the open's result.
    virtual VxRESULT RestartMidiClient();
    virtual void CloseMidiClient();
    virtual std::int32_t GetAllLedOnLook();
    virtual std::int32_t GetAllLedOffLook();
    virtual std::int32_t GetCycledLedStartLook();
    virtual std::int32_t GetCycledLedEndLook();
    virtual std::int32_t GetCycledLedLookCount();
    // Restarts the client and sends the automatic output.
    virtual void StartMidiCommunication();
    virtual void StopMidiCommunication() {}
    void HandleMidiMessage(const MidiMessage& message, std::uint32_t timeStampMs) override;
    // The step test; the caller holds the label's lock.  0.
    virtual VxRESULT ProcessMidiInput(const MidiMessage& message);
    // Through the main control; nothing (an assertion) without one.  From
    // another thread the write is handed to the main thread, the latest
    // status winning; a reset before it is written cancels it.
    virtual void SetTestResult(std::int8_t status);
    virtual String GetMidiInputPortName();
    virtual String GetMidiOutputPortName();
    virtual std::int32_t GetCurrentStep();
    virtual void SetCurrentStep(std::int32_t step);

    // The key's messages in order up to the first failed send: the last
    // result; VXR_E_FAIL when the key has none.
    VxRESULT SendOutputMessages(std::uint32_t key);
    void SetMidiFilter(const RCPtr<LIMidiFilter>& filter);

    // The parameter model's entry: the label's own SetValue.
    std::int32_t SetValue(const ParamDescriptor& descriptor, const Variant& value, std::uint32_t flags) override;

    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    VxRESULT RegisterIdleHandlers() override;
    VxRESULT RemoveContainedReferences() override;
    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    using LTestStatusMultiLookLabel::Unregister;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;

    // The arrow's state as last decided (the control may still lag behind on
    // the main thread).
    bool IsArrowShown();
    std::int32_t GetArrowLook();

protected:
    // Serialises evaluation on the worker against resets on the main thread.
    std::recursive_mutex& GetTestLock() noexcept { return mTestLock; }
    bool IsOwnParam(const ParamDescriptor& descriptor) const
    {
        return descriptor.mParamID == IMidiCommunicatingTestModule::GetFirstParamID();
    }

    // Clears the per-test state of a subclass; called by ResetTest under the
    // label's lock, so that the next message starts a fresh test even before
    // the untested status comes back through the parameter model.
    virtual void ResetTestState() {}
    // Whether a status value coming back is still the current one: an older
    // one, overtaken by a write of the worker, must not undo its progress.
    bool IsCurrentStatus(const Variant& value) { return GetTestResult() == value.GetInt8(); }

    // The label's create parameters: its descriptor's and its instance's.
    RCPtr<LStringTable> GetLabelParams();

    // The direction arrow: found once by the subclasses that have one.
    void FindDirectionArrow();
    bool HasDirectionArrow() const noexcept { return !mDirectionArrow.IsNull(); }
    // Shows or hides the arrow with the look alone.  On the main thread it is
    // done at once; from another thread it is recorded and handed to the main
    // thread, where the latest state wins.  Nothing without an arrow.
    void SetArrowState(bool visible, std::int32_t look);

private:
    NotificationHandlerResultCode OnArrowUpdate(const RCPtr<LNotificationDistributor>& from,
                                                const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnStatusUpdate(const RCPtr<LNotificationDistributor>& from,
                                                 const ConstRCPtr<LNotification>& notification);
    // Main thread: the status through the main control.
    void WriteStatus(std::int8_t status);
    void ApplyArrowState();
    bool IsIgnored(const MidiMessage& message);
    void ReadCreateParams();

    RCPtr<LNotificationHandler<LMidiCommunicatingTestModuleMultiLookLabel>> mHandler;
    RCPtr<LMidiClient> mClient;
    std::map<std::uint32_t, MessageList> mExpectedInput;
    std::map<std::uint32_t, MessageList> mOutputMessages;
    MessageList mIgnoredMessages;
    MessageList mIgnoredPrefixes;
    MessageList mAutomaticOutput;
    RCPtr<LIMidiFilter> mFilter;
    std::int32_t mCurrentStep = 0;
    std::int32_t mAllLedOnLook = 5;
    std::int32_t mAllLedOffLook = 4;
    std::int32_t mCycledLedStartLook = 5;
    std::int32_t mCycledLedEndLook = 5;
    std::atomic<bool> mMidiInputEnabled{false};

    std::recursive_mutex mTestLock;
    RCPtr<LControl> mDirectionArrow;
    // Under mTestLock.
    bool mArrowShown = true;
    std::int32_t mArrowLook = 0;
    std::atomic<bool> mArrowUpdatePending{false};
    bool mArrowHandlerRegistered = false;
    // Under mTestLock: decided on the worker, not yet written.
    std::optional<std::int8_t> mPendingStatus;
    std::atomic<bool> mStatusUpdatePending{false};
    std::atomic<bool> mStatusHandlerRegistered{false};
};
} // namespace Vx
