/*
 * Turns the bytes the sequencer delivers to the board's client into whole MIDI messages, records
 * each one, shows it to attached parts and to the channel-message listener, and queues identity
 * requests for a worker thread that answers them after the set delay. Manufacturing-data writes
 * addressed to the board are applied at once, under the lock, as the bytes arrive. A second thread
 * plays scripts of timed messages out of the board's port. One mutex guards all state, and both
 * threads release it around every send, because the sequencer calls the listener under its own
 * lock, which then takes this one.
 */
#include "sim/SimControllerBoard.h"

#include <algorithm>

namespace Sim
{

namespace
{
    constexpr uint8_t sysExStart = 0xf0;
    constexpr uint8_t sysExEnd = 0xf7;
    constexpr uint8_t universalNonRealTime = 0x7e;
    constexpr uint8_t allDevices = 0x7f;
    constexpr uint8_t setManufacturingData = 0x79;

    // A board's input buffer is small; an endless message is thrown away.
    constexpr size_t maxSysExSize = 4096;

    // Bytes a message with this status byte has, or 0 for none that this board knows.
    size_t messageSize (uint8_t status)
    {
        // Channel messages: program change (Cx) and channel pressure (Dx) carry one data byte and
        // the rest carry two, so C5 gives 2 and 93 gives 3.
        if (status < 0xf0)
        {
            const auto type = status & 0xf0;
            return type == 0xc0 || type == 0xd0 ? 2 : 3;
        }

        // System common: F1 and F3 carry one data byte and F2 carries two. Every other status,
        // including tune request and stray F7, stands alone. F0 never gets here, because received
        // starts a System Exclusive message for it first.
        switch (status)
        {
            case 0xf1:
            case 0xf3:
                return 2;
            case 0xf2:
                return 3;
            default:
                return 1;
        }
    }
} // namespace

// Registers the client with one port named after the board and routes what reaches it to received.
// The two threads start last because they use the members set before them.
SimControllerBoard::SimControllerBoard (SimSequencer& s, std::string n, int clientNumber)
    : sequencer (s), name (std::move (n))
{
    client = sequencer.addDevice (name, { { name + " MIDI 1" } }, clientNumber);
    sequencer.setDeviceListener (client, [this] (int, const Bytes& bytes)
                                 { received (bytes); });
    thread = std::thread ([this]
                          { run(); });
    player = std::thread ([this]
                          { playScripts(); });
}

SimControllerBoard::~SimControllerBoard()
{
    // No listener call can start once this returns.
    sequencer.setDeviceListener (client, {});

    {
        // stopping is set under the lock, so neither thread can miss it between checking its wait
        // predicate and starting to wait.
        const std::lock_guard<std::mutex> sl (lock);
        stopping = true;
    }

    changed.notify_all();
    scriptsChanged.notify_all();
    // Both threads are joined before the device is removed, since either may still be sending from
    // the client.
    thread.join();
    player.join();
    sequencer.removeDevice (client);
}

void SimControllerBoard::unplug()
{
    // The device goes first, so parts hear of the unplug only once nothing more can reach the
    // board. They are told under the board's lock, as Part expects.
    sequencer.removeDevice (client);

    const std::lock_guard<std::mutex> sl (lock);

    for (auto* part : parts)
        part->unplugged();
}

void SimControllerBoard::plugIn()
{
    // The listener is set again only when the sequencer hands back the same client number;
    // otherwise the board stays without one.
    if (sequencer.addDevice (name, { { name + " MIDI 1" } }, client) == client)
        sequencer.setDeviceListener (client, [this] (int, const Bytes& bytes)
                                     { received (bytes); });
}

//==============================================================================
SimControllerBoard::Identity SimControllerBoard::getIdentity() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return identity;
}

void SimControllerBoard::setIdentity (const Identity& newIdentity)
{
    const std::lock_guard<std::mutex> sl (lock);
    identity = newIdentity;
}

SimControllerBoard::Bytes SimControllerBoard::makeIdentityReply (const Identity& id)
{
    // F0 7E, the channel, the identity-reply sub-ids 06 02, then the maker's id and the product
    // id.
    Bytes reply { sysExStart, universalNonRealTime, id.sysExChannel, 0x06, 0x02 };
    reply.insert (reply.end(), id.manufacturerId.begin(), id.manufacturerId.end());
    reply.push_back (id.productId);

    // Two 7-bit bytes, high then low, count from the firmware version to the last additional byte.
    // With the default arrays and no additional data that is 4 + 1 + 4 + 16 = 25, sent as 00 19.
    const auto length = id.firmwareVersion.size() + 1 + id.reserved.size() + id.manufacturingData.size()
                        + id.additionalData.size();
    reply.push_back ((uint8_t) ((length >> 7) & 0x7f));
    reply.push_back ((uint8_t) (length & 0x7f));

    reply.insert (reply.end(), id.firmwareVersion.begin(), id.firmwareVersion.end());
    reply.push_back (id.deviceId);
    reply.insert (reply.end(), id.reserved.begin(), id.reserved.end());
    reply.insert (reply.end(), id.manufacturingData.begin(), id.manufacturingData.end());
    reply.insert (reply.end(), id.additionalData.begin(), id.additionalData.end());
    reply.push_back (sysExEnd);
    return reply;
}

void SimControllerBoard::setIdentityAnswer (std::vector<Bytes> newMessages)
{
    const std::lock_guard<std::mutex> sl (lock);
    answerMessages = std::move (newMessages);
}

void SimControllerBoard::setAnswerDelay (std::chrono::milliseconds delay)
{
    const std::lock_guard<std::mutex> sl (lock);
    answerDelay = delay;
}

void SimControllerBoard::setKeepsManufacturingData (bool keeps)
{
    const std::lock_guard<std::mutex> sl (lock);
    keepsManufacturingData = keeps;
}

int SimControllerBoard::getNumIdentityRequests() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return numIdentityRequests;
}

int SimControllerBoard::getNumManufacturingDataWrites() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return numManufacturingDataWrites;
}

std::vector<SimControllerBoard::Bytes> SimControllerBoard::getReceivedMessages() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return messages;
}

void SimControllerBoard::attach (Part& part)
{
    const std::lock_guard<std::mutex> sl (lock);
    parts.push_back (&part);
}

void SimControllerBoard::detach (Part& part)
{
    const std::lock_guard<std::mutex> sl (lock);
    // Removes every entry for the part; the board keeps only raw pointers, so this must happen
    // before the part is destroyed.
    parts.erase (std::remove (parts.begin(), parts.end(), &part), parts.end());
}

bool SimControllerBoard::waitUntilIdle (std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> sl (lock);
    // run pops a request and sets busy in the same locked step, so there is never a moment with
    // the queue empty and an answer still unsent.
    return changed.wait_for (sl, limit, [this]
                             { return pending.empty() && ! busy; });
}

void SimControllerBoard::setChannelMessageListener (ChannelMessageListener listener)
{
    const std::lock_guard<std::mutex> sl (lock);
    channelMessageListener = std::move (listener);
}

bool SimControllerBoard::send (const Bytes& bytes)
{
    return sequencer.sendFromDevice (client, 0, bytes);
}

//==============================================================================
// Under the sequencer's lock: the bytes are sorted into messages, and what
// needs an answer is left to the board's thread.
void SimControllerBoard::received (const Bytes& bytes)
{
    // The parse state in sysEx and channelMessage lasts between calls, so a message split across
    // several deliveries is still put together.
    const std::lock_guard<std::mutex> sl (lock);

    for (const auto byte : bytes)
    {
        if (byte >= 0xf8)
        {
            // Real-time bytes stand alone, also inside a System Exclusive message.
            take ({ byte });
            continue;
        }

        if (! sysEx.empty())
        {
            if (byte < 0x80)
            {
                sysEx.push_back (byte);

                // An oversized message is dropped. Data bytes after it are dropped too until the
                // next status byte, since no message is open.
                if (sysEx.size() > maxSysExSize)
                    sysEx.clear();

                continue;
            }

            if (byte == sysExEnd)
            {
                sysEx.push_back (byte);
                take (sysEx);
                sysEx.clear();
                continue;
            }

            // Another status byte: the message's end was lost.
            sysEx.clear();
        }

        if (byte == sysExStart)
        {
            // A new F0 drops any half-built channel message.
            channelMessage.clear();
            sysEx.push_back (byte);
        }
        else if (byte >= 0x80)
        {
            // Any other status byte starts a fresh message. A one-byte message, such as F6 or a
            // stray F7, is taken at once below.
            channelMessage = { byte };
            channelMessageSize = messageSize (byte);
        }
        else if (! channelMessage.empty())
        {
            channelMessage.push_back (byte);
        }

        if (! channelMessage.empty() && channelMessage.size() == channelMessageSize)
        {
            take (channelMessage);
            channelMessage.clear();
        }
    }

    // Wakes run, which is waiting for pending requests.
    changed.notify_all();
}

// Called under the board's lock from received. Every message is recorded and shown to each part;
// channel and real-time messages also go to the listener. After that, only System Exclusive
// messages are checked further.
void SimControllerBoard::take (const Bytes& message)
{
    messages.push_back (message);

    for (auto* part : parts)
        part->received (message, identity);
    if (message.front() != sysExStart && channelMessageListener)
        channelMessageListener (message);

    if (message.size() < 2 || message.front() != sysExStart || message.back() != sysExEnd)
        return;

    // F0 7E dd 06 01 F7
    if (message.size() == 6 && message[1] == universalNonRealTime && message[3] == 0x06 && message[4] == 0x01)
    {
        ++numIdentityRequests;

        // A request for another channel is counted but not queued, so it is never answered.
        if (message[2] == allDevices || message[2] == identity.sysExChannel)
            pending.push_back (message);

        return;
    }

    // F0 <manufacturer id> dd pp 79 00 10 <16 bytes> F7
    const auto& id = identity.manufacturerId;
    const auto header = 1 + id.size();

    // A message is read further only if it starts with the board's maker id and has the exact
    // length for its manufacturing data. With a 3-byte id that is 1 + 3 + 5 + 16 + 1 = 26 bytes:
    // device id at 4, product at 5, command at 6, length at 7 and 8, data from 9.
    if (message.size() != header + 5 + identity.manufacturingData.size() + 1
        || ! std::equal (id.begin(), id.end(), message.begin() + 1))
        return;

    const auto deviceId = message[header];
    const auto command = message[header + 2];
    // The length is 14 bits, high seven first, so 00 10 gives 16.
    const auto length = (size_t) ((message[header + 3] << 7) | message[header + 4]);

    // The data is copied and counted only while keepsManufacturingData is true; otherwise the
    // message is taken and nothing changes.
    if ((deviceId == identity.deviceId || deviceId == allDevices) && message[header + 1] == identity.productId
        && command == setManufacturingData && length == identity.manufacturingData.size() && keepsManufacturingData)
    {
        std::copy_n (message.begin() + (long) header + 5, identity.manufacturingData.size(), identity.manufacturingData.begin());
        ++numManufacturingDataWrites;
    }
}

void SimControllerBoard::run()
{
    std::unique_lock<std::mutex> sl (lock);

    for (;;)
    {
        changed.wait (sl, [this]
                      { return stopping || ! pending.empty(); });

        if (stopping)
            return;

        // The request's bytes are not needed, because every request is answered with the whole
        // answer list.
        pending.pop_front();
        busy = true;

        // The delay ends early only when stopping is set. The lock is released while waiting, so
        // received keeps taking bytes.
        if (answerDelay.count() > 0)
            changed.wait_for (sl, answerDelay, [this]
                              { return stopping; });

        if (stopping)
            return;

        std::vector<Bytes> toSend;

        // Built from the identity as it stands after the delay. An empty answer list sends nothing
        // but still uses up the request.
        for (const auto& entry : answerMessages)
            toSend.push_back (entry.empty() ? makeIdentityReply (identity) : entry);

        // The sequencer calls the listener under its own lock, which takes
        // this one: never send while holding it.
        sl.unlock();

        for (const auto& message : toSend)
            sequencer.sendFromDevice (client, 0, message);

        sl.lock();
        busy = false;
        changed.notify_all();
    }
}

//==============================================================================
void SimControllerBoard::play (Script script)
{
    {
        const std::lock_guard<std::mutex> sl (lock);
        scripts.push_back (std::move (script));
    }
    scriptsChanged.notify_all();
}

bool SimControllerBoard::waitUntilPlayed (std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> sl (lock);
    return scriptsChanged.wait_for (sl, limit, [this]
                                    { return scripts.empty() && ! playing; });
}

int SimControllerBoard::getNumPlayedSteps() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return numPlayedSteps;
}

void SimControllerBoard::playScripts()
{
    std::unique_lock<std::mutex> sl (lock);

    for (;;)
    {
        scriptsChanged.wait (sl, [this]
                             { return stopping || ! scripts.empty(); });

        if (stopping)
            return;

        Script script = std::move (scripts.front());
        scripts.pop_front();
        playing = true;

        for (const auto& step : script)
        {
            // Each step's delay counts from the previous send, and the destructor's notify cuts it
            // short.
            if (step.delay.count() > 0)
                scriptsChanged.wait_for (sl, step.delay, [this]
                                         { return stopping; });

            if (stopping)
                return;

            // The sequencer calls the board's listener under its own lock,
            // which takes this one: never send while holding it.
            sl.unlock();
            sequencer.sendFromDevice (client, 0, step.message);
            sl.lock();
            ++numPlayedSteps;
        }

        playing = false;
        scriptsChanged.notify_all();
    }
}

// With channel 1 and note 0x24 the script is 91 24 7F, then 81 24 00 (or 91 24 00 with
// releaseAsNoteOn). Each of the two steps waits gap first.
SimControllerBoard::Script SimControllerBoard::switchPress (uint8_t channel, uint8_t note, std::chrono::milliseconds gap, bool releaseAsNoteOn)
{
    const uint8_t on = (uint8_t) (0x90 | (channel & 0x0f));
    const uint8_t off = releaseAsNoteOn ? on : (uint8_t) (0x80 | (channel & 0x0f));
    return { { gap, { on, note, 0x7f } }, { gap, { off, note, 0x00 } } };
}

SimControllerBoard::Script SimControllerBoard::controlChanges (uint8_t channel, uint8_t controller, const std::vector<int>& values, std::chrono::milliseconds gap)
{
    Script script;

    // Values wrap to 7 bits, so 130 is sent as 02.
    for (const auto value : values)
        script.push_back ({ gap, { (uint8_t) (0xb0 | (channel & 0x0f)), controller, (uint8_t) (value & 0x7f) } });

    return script;
}

SimControllerBoard::Script SimControllerBoard::positions14Bit (uint8_t channel, uint8_t msbController, uint8_t lsbController, const std::vector<int>& positions, std::chrono::milliseconds gap)
{
    const uint8_t status = (uint8_t) (0xb0 | (channel & 0x0f));
    Script script;

    // Position 1000 sends 07 on the MSB controller after gap, then 68 on the LSB controller with
    // no delay, so the two arrive together.
    for (const auto position : positions)
    {
        script.push_back ({ gap, { status, msbController, (uint8_t) ((position >> 7) & 0x7f) } });
        script.push_back ({ std::chrono::milliseconds (0), { status, lsbController, (uint8_t) (position & 0x7f) } });
    }

    return script;
}

uint8_t SimControllerBoard::encodeIncrement (int encoding, int increment)
{
    // +3 gives 03, 43 and 7D in encodings 0, 1 and 2; -1 gives 7F, 3F and 01. Any other encoding
    // number is treated as 0.
    switch (encoding)
    {
        case 1:
            return (uint8_t) ((increment + 64) & 0x7f);
        case 2:
            return (uint8_t) ((-increment) & 0x7f);
        default:
            return (uint8_t) (increment & 0x7f);
    }
}

SimControllerBoard::Script SimControllerBoard::encoderTurns (uint8_t channel, uint8_t controller, int encoding, const std::vector<int>& increments, std::chrono::milliseconds gap)
{
    Script script;

    for (const auto increment : increments)
        script.push_back ({ gap,
                            { (uint8_t) (0xb0 | (channel & 0x0f)), controller, encodeIncrement (encoding, increment) } });

    return script;
}

} // namespace Sim
