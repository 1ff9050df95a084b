/*
 * Runs one request-and-reply exchange across two threads. Match opens a client with this object as
 * its receiver, arms the prefix, sends, waits on the light and copies the reply out.
 * HandleMidiMessage, on the worker, checks each captured message against the prefix and keeps the
 * first match. mLock guards the prefix, the reply and mMatched, which both threads touch.
 */
#include "Panel/Engine/TestAppCommon/MidiMatchVersion.h"

#include "VxFramework/ObjectBase/Result.h"

#include <algorithm>

namespace Vx
{
namespace
{
using Lock = std::lock_guard<std::mutex>;

// Replaces rather than appends, so the target ends up an exact copy of the source.
void CopyBytes(const IArray<signed char>& from, IArray<signed char>& to)
{
    to.RemoveAll();
    for (std::uint32_t i = 0; i < from.GetCount(); ++i)
        to.Add(*from.GetAtConst(i));
}
} // namespace

RCPtr<LMidiMatchVersion> LMidiMatchVersion::Create()
{
    return RCPtr<LMidiMatchVersion>(new LMidiMatchVersion());
}

bool LMidiMatchVersion::Match(const String& inputPortName, const String& outputPortName, const MidiMessage& request,
                              const IArray<signed char>& expectedPrefix, IArray<signed char>& replyData)
{
    // A client that does not open fails the send below.
    const RCPtr<LMidiClient> client =
        LMidiClient::Create(inputPortName, outputPortName, RCPtr<LMidiClientCallbackReceiver>(this));
    client->Open();

    {
        // Arming comes before the send, so a reply that races the send meets the new prefix and a
        // cleared flag. Resetting the light keeps a light set by an earlier exchange from
        // counting.
        const Lock lock(mLock);
        CopyBytes(expectedPrefix, mExpectedPrefix);
        mReplyData.RemoveAll();
        mMatched = false;
        mReplyLight.Reset();
    }

    bool matched = false;
    if (!Failed(client->Send(request)))
    {
        // A reply that came before the wait has left the light on.
        if (!mReplyLight.IsSet())
            mReplyLight.Wait(kReplyTimeoutMs);
        // The light, not mMatched, decides; after a timeout it is still off.
        matched = mReplyLight.IsSet();
    }
    if (matched)
    {
        const Lock lock(mLock);
        CopyBytes(mReplyData, replyData);
    }

    // Reached on every path once the client was opened, sent or not.
    client->Close();
    return matched;
}

void LMidiMatchVersion::HandleMidiMessage(const MidiMessage& message, std::uint32_t /*timeStampMs*/)
{
    const Lock lock(mLock);
    // Only the first matching reply is kept; later ones would overwrite mReplyData while Match may
    // be copying it.
    if (mMatched)
        return;
    const std::uint32_t length = message.GetCount();
    const std::uint32_t prefixLength = mExpectedPrefix.GetCount();
    // At least one byte must follow the prefix, since the loop below drops the last byte.
    if (length <= prefixLength)
        return;
    const signed char* bytes = message.GetDataConst();
    if (!std::equal(bytes, bytes + prefixLength, mExpectedPrefix.GetDataConst()))
        return;

    mReplyData.RemoveAll();
    // Keeps the bytes from the prefix's end up to the last byte, which is dropped: with a 5-byte
    // prefix and a 12-byte message, bytes 5..10 are kept, 6 in all.
    for (std::uint32_t i = prefixLength; i + 1 < length; ++i)
        mReplyData.Add(bytes[i]);
    mMatched = true;
    mReplyLight.Set();
}
} // namespace Vx
