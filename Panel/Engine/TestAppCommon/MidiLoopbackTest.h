#pragma once

#include "Panel/Engine/TestAppCommon/ThreadedTest.h"
#include "VxFramework/MidiAndAudio/Midi/MidiCommInterface.h"
#include "VxFramework/MidiAndAudio/Midi/MidiMessage.h"
#include "VxFramework/Notification/NotificationClient.h"
#include "VxFramework/Notification/NotificationHandler.h"
#include "VxFramework/ObjectBase/Mutex.h"
#include "VxFramework/Utilities/Storage/StringT.h"
#include "VxFramework/Utilities/Storage/VxArray.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Vx
{
// Checks looped-back MIDI wiring: for each pair of ports, 256 notes go out of
// the render port and exactly the same bytes must come back, in order, on the
// capture port.  The first loop that fails ends the test.
class LMidiLoopbackTest : public LThreadedTest, public LNotificationClient
{
public:
    using String = StringT<char, unsigned short>;

    struct MidiLoop
    {
        String capturePortName;
        String renderPortName;
    };

    // Notes sent per loop, the pause after each and the time left for the
    // last ones to come back.
    static constexpr std::int32_t kMessageCount = 256;
    static constexpr std::uint32_t kSendIntervalMs = 5;
    static constexpr std::uint32_t kSettleTimeMs = 1000;

    static RCPtr<LMidiLoopbackTest> Create(const IArray<MidiLoop>& loops);
    ~LMidiLoopbackTest() override;

    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;

protected:
    // 0 when every loop passed (also with no loops), else -1, or -2 when the
    // test was aborted while a loop ran.
    std::int32_t Run() override;

private:
    explicit LMidiLoopbackTest(const IArray<MidiLoop>& loops);

    std::int32_t RunLoop(const MidiLoop& loop);
    // The messages the loop sends: note on and off for every key, rising.
    void PrepareMessages();
    // What came back against what was sent, every mismatch logged.
    std::int32_t CompareMessages();
    // Sleeps in short steps; false when an abort was asked for meanwhile.
    bool SleepUnlessAborted(std::uint32_t milliseconds);
    // Leaves the interface and lets go of the ports; no capture handler runs
    // once it returns.
    void ReleaseInterface();

    NotificationHandlerResultCode OnMidiDataCaptured(const RCPtr<LNotificationDistributor>& from,
                                                     const ConstRCPtr<LNotification>& notification);

    RCPtr<LNotificationHandler<LMidiLoopbackTest>> mHandler;
    Array<MidiLoop> mLoops;
    RCPtr<LMidiCommInterface> mComm;
    RCPtr<LRefCountedObject> mCapturePort;
    RCPtr<LRefCountedObject> mRenderPort;
    Array<MidiMessage> mRenderedMessages;
    Array<MidiMessage> mCapturedMessages;
    std::atomic<std::int32_t> mCurrentLoop{0};
    Mutex mCaptureLock;

    // The capture handler's view of the running loop, set before its
    // registration and read under the dispatch lock.
    LNotificationDistributor* mCaptureSender = nullptr;
    String mCaptureNameLower;
    // The MIDI worker looks handlers up while the test's thread registers
    // and leaves; never held while a handler runs.
    std::mutex mDispatchLock;
};
} // namespace Vx
