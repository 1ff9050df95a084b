#pragma once

// A page stepped by the device's encoder holds its encoder client through
// this: the client is made with the page as its receiver, and its hold on the
// page is counted as a contained reference, so that the page and its client
// can be let go together; the page's teardown closes the client, takes the
// page back from it and gives the count back.  Errors are reported at the
// caller's source position.  Main thread only.

#include "Panel/Engine/TestAppCommon/EncoderMidiClient.h"
#include "Panel/UI/TestAppCommon/EncoderStepQueue.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/ControlBase/StringTable.h"
#include "VxFramework/MidiAndAudio/Midi/MidiMessage.h"
#include "VxFramework/Notification/NotificationHandler.h"

namespace Vx
{
class EncoderClientLink
{
public:
    using Where = PageSupport::Where;

    EncoderClientLink() = default;
    EncoderClientLink(const EncoderClientLink&) = delete;
    EncoderClientLink& operator=(const EncoderClientLink&) = delete;

    // The client on the port of function 0, index 0, with the page as its
    // receiver, its hold on the page counted.  When none results, the
    // null-pointer exception with the message at the caller's position.
    void Create(LEncoderMidiClientCallbackReceiver& page, const char* message, const Where& where = Where::current());

    // Both patterns to the client, decrement first.
    void SetPatterns(const MidiMessage& decrement, const MidiMessage& increment);
    // The page's encoder messages from its create parameters (see
    // ReadEncoderMessages) kept in the two messages and handed to the
    // client; nothing is changed when either is missing or empty.
    void SetPatternsFrom(const RCPtr<LStringTable>& params, MidiMessage& decrement, MidiMessage& increment);

    // The client's result; VXR_E_FAIL without a client.
    VxRESULT Open();
    // Nothing without a client.
    void Close();

    // The page's teardown: the client closed and without its receiver, and
    // the counted hold given back (once).  The client itself stays.
    void Release(LEncoderMidiClientCallbackReceiver& page);
    // Lets go of the client.
    void Drop() { mClient = nullptr; }

    const RCPtr<LEncoderMidiClient>& GetClient() const { return mClient; }
    bool HasClient() const { return !mClient.IsNull(); }

    // The encoder-step queue's centre holds the page through the handler's
    // registration of the queue's posts: ended at the page's teardown.
    template <class Owner>
    static void StopSteps(LNotificationHandler<Owner>& handler, const EncoderStepQueue& steps)
    {
        const RCPtr<LNotificationCenter> center = EncoderStepQueue::Center();
        if (!center.IsNull())
            handler.Unregister(RCPtr<LNotificationDistributor>(center), steps.GetId());
    }

private:
    RCPtr<LEncoderMidiClient> mClient;
    bool mCounted = false;
};
} // namespace Vx
