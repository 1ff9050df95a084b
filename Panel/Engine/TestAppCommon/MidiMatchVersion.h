#pragma once

#include "Panel/Engine/TestAppCommon/MidiClient.h"
#include "VxFramework/MidiAndAudio/Midi/MidiMessage.h"
#include "VxFramework/Utilities/Storage/StringT.h"
#include "VxFramework/Utilities/Storage/VxArray.h"
#include "VxFramework/Utilities/Threading/EventData.h"

#include <cstdint>
#include <mutex>

namespace Vx
{
// One request-and-reply exchange with a controller board: sends a request and
// waits for a captured message that begins with an expected prefix, then
// hands back the bytes after the prefix (without the reply's last byte, the
// F7 of a System Exclusive reply).
class LMidiMatchVersion : public LMidiClientCallbackReceiver
{
public:
    using String = StringT<char, unsigned short>;

    // How long Match waits for the reply.
    static constexpr std::uint32_t kReplyTimeoutMs = 4000;

    static RCPtr<LMidiMatchVersion> Create();
    ~LMidiMatchVersion() override = default;

    // True when a matching reply arrived in time; its data is then copied to
    // replyData, which is otherwise left as it was.  False at once when the
    // request cannot be sent.  The first matching reply counts; later ones
    // are ignored.
    bool Match(const String& inputPortName, const String& outputPortName, const MidiMessage& request,
               const IArray<signed char>& expectedPrefix, IArray<signed char>& replyData);

    // On the MIDI worker, for every captured message of the client.
    void HandleMidiMessage(const MidiMessage& message, std::uint32_t timeStampMs) override;

private:
    LMidiMatchVersion() = default;

    TrafficLight mReplyLight;
    // The worker writes the reply while Match sets the prefix up and copies
    // the reply out.
    std::mutex mLock;
    Array<signed char> mExpectedPrefix;
    Array<signed char> mReplyData;
    bool mMatched = false;
};
} // namespace Vx
