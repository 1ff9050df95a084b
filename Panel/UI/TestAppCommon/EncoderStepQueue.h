#pragma once

#include "VxFramework/ControlBase/StringTable.h"
#include "VxFramework/MidiAndAudio/Midi/MidiMessage.h"
#include "VxFramework/Notification/NotificationCenter.h"
#include "VxFramework/Notification/NotificationHandler.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

namespace Vx
{
// Carries encoder steps from the MIDI worker to the main thread: the worker
// queues each step and posts one notification on the application's centre
// while none is pending; its delivery, on the main thread, hands every
// queued step to the page in arrival order.  Control trees are changed on
// the main thread only.
class EncoderStepQueue
{
public:
    // Steps: +1 forward, -1 back.
    using Apply = void (*)(void* page, std::int32_t step);

    EncoderStepQueue(const char* notificationId, void* page, Apply apply)
        : mId(notificationId), mPage(page), mApply(apply)
    {
    }

    // Subscribes the page's handler to the centre's posts of the id.
    template <class T>
    VxRESULT Subscribe(LNotificationHandler<T>& handler,
                       NotificationHandlerResultCode (T::*method)(const RCPtr<LNotificationDistributor>&,
                                                                  const ConstRCPtr<LNotification>&))
    {
        const RCPtr<LNotificationCenter> center = Center();
        if (center.IsNull())
            return VXR_E_FAIL;
        return handler.Register(method, RCPtr<LNotificationDistributor>(center), mId, 0);
    }

    // Any thread.  False when the step could not be handed over.
    bool Push(std::int32_t step);
    // Main thread: a post of this queue hands over the queued steps, oldest
    // first, and is true; another page's post is false.
    bool Deliver(const ConstRCPtr<LNotification>& notification);

    const char* GetId() const { return mId; }
    static RCPtr<LNotificationCenter> Center();

private:
    const char* const mId;
    void* const mPage;
    const Apply mApply;
    std::mutex mLock;
    std::deque<std::int32_t> mSteps;
    std::atomic<bool> mPending{false};
};

// The page's encoder messages from its create parameters
// "ENCODER_VALUE_DECREASED_MESSAGE" and "ENCODER_VALUE_INCREASED_MESSAGE"
// (hexadecimal); false, and both left as they were, when either is missing
// or empty.
bool ReadEncoderMessages(const RCPtr<LStringTable>& params, MidiMessage& decrement, MidiMessage& increment);
} // namespace Vx
