/*
 * Runs a MIDI loopback check on the test's own thread for each configured pair of ports. For each
 * loop it gets the application manager's communication interface and opens both ports. It then
 * registers a handler that collects captured messages on the MIDI worker, sends 256 note messages
 * with a pause after each, waits for stragglers and compares both lists. The dispatch lock guards
 * the handler table and the sender and name the handler checks. The capture lock guards the two
 * message lists. ReleaseInterface must run before the next loop resets them.
 */
#include "Panel/Engine/TestAppCommon/MidiLoopbackTest.h"

#include "Panel/Engine/TestAppCommon/MidiManager.h"
#include "VxFramework/MidiAndAudio/Midi/MidiNotificationData.h"
#include "VxFramework/ObjectBase/Exception.h"

#include <algorithm>

namespace Vx
{
namespace
{
using DispatchLock = std::lock_guard<std::mutex>;

// Every capture notification is reported as handled, including ones dropped as foreign or empty.
constexpr NotificationHandlerResultCode kHandled = 1;
// The longest sleep between two looks at an abort request.
constexpr std::uint32_t kAbortPollMs = 10;
} // namespace

LMidiLoopbackTest::LMidiLoopbackTest(const IArray<MidiLoop>& loops) : mHandler(MakeHandlerTable(this))
{
    // The loops are copied, so the caller's array may change after construction.
    for (std::uint32_t i = 0; i < loops.GetCount(); ++i)
        mLoops.Add(*loops.GetAtConst(i));
}

LMidiLoopbackTest::~LMidiLoopbackTest() = default;

RCPtr<LMidiLoopbackTest> LMidiLoopbackTest::Create(const IArray<MidiLoop>& loops)
{
    return RCPtr<LMidiLoopbackTest>(new LMidiLoopbackTest(loops));
}

std::int32_t LMidiLoopbackTest::Run()
{
    std::int32_t result = kResultSucceeded;
    // Stops at the first loop that does not succeed; with no loops the result stays
    // kResultSucceeded.
    for (std::uint32_t i = 0; i < mLoops.GetCount() && result == kResultSucceeded; ++i)
    {
        // Records which loop is running for readers on other threads.
        mCurrentLoop = static_cast<std::int32_t>(i);
        result = RunLoop(mLoops[i]);
    }
    return result;
}

std::int32_t LMidiLoopbackTest::RunLoop(const MidiLoop& loop)
{
    Log(String("Acquiring MIDI manager"));
    const RCPtr<LMidiManager> manager = GetApplicationMidiManager();
    // Nothing has been acquired yet, so this path returns without ReleaseInterface.
    if (manager == nullptr)
    {
        VX_ASSERT_FALSE();
        return kResultFailed;
    }

    Log(String("Acquiring MIDI communication interface"));
    mComm = manager->GetCommInterface();
    bool failed = false;
    bool aborted = false;
    // From here on, every failure falls through to ReleaseInterface, so ports opened so far are
    // let go.
    if (mComm == nullptr)
    {
        VX_ASSERT_FALSE();
        failed = true;
    }

    if (!failed)
    {
        Log(String::Format("Acquiring MIDI capture port reference: %s", loop.capturePortName.GetCString()));
        if (Failed(manager->OpenCapturePort(loop.capturePortName, mCapturePort)))
        {
            VX_ASSERT_FALSE();
            failed = true;
        }
    }
    if (!failed)
    {
        Log(String::Format("Acquiring MIDI render port reference: %s", loop.renderPortName.GetCString()));
        if (Failed(manager->OpenRenderPort(loop.renderPortName, mRenderPort)))
        {
            VX_ASSERT_FALSE();
            failed = true;
        }
    }

    if (!failed)
    {
        {
            const ScopedLock lock(mCaptureLock);
            // Cleared under the capture lock because a late capture from the previous loop could
            // otherwise still append.
            mRenderedMessages.RemoveAll();
            mCapturedMessages.RemoveAll();
        }
        Log(String("Preparing MIDI messages for test"));
        PrepareMessages();
        mComm->SetMidiFilter(this, nullptr);

        Log(String("Registering notification handler for capture MIDI data"));
        VxRESULT registered = VXR_E_INVALIDARG;
        {
            const DispatchLock lock(mDispatchLock);
            // The sender and lower-case name are set before Register under the same lock, so the
            // first delivery already sees this loop's values.
            mCaptureSender = mComm.Get();
            mCaptureNameLower = loop.capturePortName.ToLower();
            registered = mHandler->Register(&LMidiLoopbackTest::OnMidiDataCaptured,
                                            RCPtr<LNotificationDistributor>(mComm), kNidMidiDataCaptured, 0);
        }
        if (Failed(registered))
        {
            VX_ASSERT_FALSE();
            failed = true;
        }
    }

    if (!failed)
    {
        Log(String::Format("Sending out MIDI data: %d messages", static_cast<int>(mRenderedMessages.GetCount())));
        // At 5 ms per message, 256 messages take about 1.28 s, followed by 1 s of settling before
        // the comparison.
        for (std::uint32_t i = 0; i < mRenderedMessages.GetCount() && !failed && !aborted; ++i)
        {
            if (Failed(mComm->Send(mRenderPort, mRenderedMessages[i])))
            {
                VX_ASSERT_FALSE();
                failed = true;
            }
            else
            {
                aborted = !SleepUnlessAborted(kSendIntervalMs);
            }
        }
        if (!failed && !aborted)
            aborted = !SleepUnlessAborted(kSettleTimeMs);
    }

    ReleaseInterface();
    // An abort wins: the captured messages are not compared.
    if (aborted)
        return kResultAborted;
    if (failed)
        return kResultFailed;
    return CompareMessages();
}

void LMidiLoopbackTest::PrepareMessages()
{
    // Key runs 0..127 with a note on then a note off each, which gives 256 messages in rising key
    // order.
    for (std::uint8_t key = 0; key < 128; ++key)
    {
        mRenderedMessages.Add(MidiMessage::Make3(0x90, key, 0x40));
        mRenderedMessages.Add(MidiMessage::Make3(0x80, key, 0x40));
    }
}

std::int32_t LMidiLoopbackTest::CompareMessages()
{
    const ScopedLock lock(mCaptureLock);
    const std::uint32_t rendered = mRenderedMessages.GetCount();
    const std::uint32_t captured = mCapturedMessages.GetCount();
    Log(String::Format("Rendered message count: %d", static_cast<int>(rendered)));
    Log(String::Format("Captured message count: %d", static_cast<int>(captured)));
    // A count mismatch fails at once without a per-message log.
    if (rendered != captured)
        return kResultFailed;

    std::int32_t result = kResultSucceeded;
    // Every index is checked, so all mismatches are logged, not just the first.
    for (std::uint32_t i = 0; i < rendered; ++i)
    {
        const MidiMessage& sent = mRenderedMessages[i];
        const MidiMessage& back = mCapturedMessages[i];
        if (sent.GetCount() != back.GetCount())
        {
            VX_ASSERT_FALSE();
            Log(String::Format("Message size verification failed: ix=%d, renderedSize=%d, capturedSize=%d",
                               static_cast<int>(i), static_cast<int>(sent.GetCount()),
                               static_cast<int>(back.GetCount())));
            result = kResultFailed;
        }
        else if (!sent.IsEqual(back))
        {
            VX_ASSERT_FALSE();
            Log(String::Format("Message data verification failed: ix=%d", static_cast<int>(i)));
            Log(String::Format("Rendered: %s", MidiMessage::ToHexString(sent).GetCString()));
            Log(String::Format("Captured: %s", MidiMessage::ToHexString(back).GetCString()));
            result = kResultFailed;
        }
    }
    return result;
}

bool LMidiLoopbackTest::SleepUnlessAborted(std::uint32_t milliseconds)
{
    // For 25 ms this sleeps 10, 10 and 5 ms, looking for an abort before each step and once more
    // after the last. For 0 ms it only looks once.
    while (milliseconds > 0)
    {
        if (IsAbortRequested())
            return false;
        const std::uint32_t step = std::min(milliseconds, kAbortPollMs);
        Sleep(step);
        milliseconds -= step;
    }
    return !IsAbortRequested();
}

void LMidiLoopbackTest::ReleaseInterface()
{
    if (mComm != nullptr)
    {
        Unregister(RCPtr<LNotificationDistributor>(mComm), kNidMidiDataCaptured);
        // Waits for a delivery in progress: no capture handler runs after it.
        mComm->SetMidiFilter(this, nullptr);
    }
    {
        const DispatchLock lock(mDispatchLock);
        // Cleared under the dispatch lock so a capture that slips past the unregistration fails
        // the sender check and is dropped.
        mCaptureSender = nullptr;
    }
    mCapturePort = nullptr;
    mRenderPort = nullptr;
    mComm = nullptr;
}

NotificationHandlerResultCode LMidiLoopbackTest::Receive(const RCPtr<LNotificationDistributor>& from,
                                                         const ConstRCPtr<LNotification>& notification)
{
    return ReceiveThroughLockedTable<LNotificationClient>(*this, mHandler, mDispatchLock, from, notification);
}

// The entry goes first, so that the worker finds no handler for what may still
// be on its way.
VxRESULT LMidiLoopbackTest::Unregister(const RCPtr<LNotificationDistributor>& from, const char* id)
{
    return UnregisterThroughLockedTable<LNotificationClient>(*this, mHandler, mDispatchLock, from, id);
}

NotificationHandlerResultCode LMidiLoopbackTest::OnMidiDataCaptured(const RCPtr<LNotificationDistributor>& from,
                                                                    const ConstRCPtr<LNotification>& notification)
{
    const RCPtr<LMidiCaptureNotificationData> data(notification->GetParam());
    if (data == nullptr)
    {
        VX_ASSERT_FALSE();
        return kHandled;
    }
    String captureName;
    {
        const DispatchLock lock(mDispatchLock);
        // A notification from another distributor, or one arriving after ReleaseInterface, is
        // ignored.
        if (from.Get() != mCaptureSender || mCaptureSender == nullptr)
        {
            VX_ASSERT_FALSE();
            return kHandled;
        }
        // The name is copied so the match below runs without the dispatch lock held.
        captureName = mCaptureNameLower;
    }
    // The loop names a part of the port's name, in any case.
    if (data->portName.ToLower().Find(captureName.GetCString()) < 0)
        return kHandled;

    // Appends in delivery order, which CompareMessages relies on to pair captured and rendered
    // messages by index.
    const ScopedLock lock(mCaptureLock);
    mCapturedMessages.Add(MidiMessage(data->message));
    return kHandled;
}
} // namespace Vx
