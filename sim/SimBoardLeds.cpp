/*
 * Simulates a controller board's LED handling for tests. The board, attached in the constructor,
 * calls received, which turns note messages into note LED levels and manufacturer SysEx into
 * calibration state, the LED table and RGB LED colours, all under one mutex that the getters also
 * take. A table request queues a pending reply. The worker thread waits on changed for that reply,
 * applies any delay, builds it with makeTableReply, distorts it as the Reply setting says, and
 * sends it through the sequencer with the lock released. waitUntilIdle returns once nothing is
 * queued and no reply is in flight.
 */
#include "sim/SimBoardLeds.h"

#include <algorithm>

namespace Sim
{

namespace
{
    constexpr uint8_t sysExStart = 0xf0;
    constexpr uint8_t sysExEnd = 0xf7;
    constexpr uint8_t allDevices = 0x7f;
    constexpr uint8_t allLedsKey = 0x75;

    constexpr uint8_t startCalibration = 0x7a;
    constexpr uint8_t calibrationData = 0x7b;
    constexpr uint8_t storeCalibration = 0x7c;
    constexpr uint8_t rn19CalibrationData = 0x03;

    constexpr SimBoardLeds::Color white { 127, 127, 127 };

    // The control surface's RGB LEDs.
    std::vector<SimBoardLeds::Entry> defaultTable()
    {
        std::vector<SimBoardLeds::Entry> table;

        // Every default entry uses index 0 and starts white.
        for (const int number : { 11, 27, 28, 29, 30, 32, 33, 34, 35, 36, 37, 38, 39, 40 })
            table.push_back ({ 0, (uint8_t) number, white });

        return table;
    }
} // namespace

SimBoardLeds::SimBoardLeds (SimSequencer& s, SimControllerBoard& b, Options o)
    : sequencer (s), board (b), options (o), table (defaultTable()), stored (table)
{
    // run can do work only after received has queued a reply, and received can be called only once
    // attach below has run.
    thread = std::thread ([this]
                          { run(); });
    board.attach (*this);
}

SimBoardLeds::SimBoardLeds (SimSequencer& s, SimControllerBoard& b)
    : SimBoardLeds (s, b, Options())
{
}

SimBoardLeds::~SimBoardLeds()
{
    // No call from the board can start once this returns.
    board.detach (*this);

    {
        const std::lock_guard<std::mutex> sl (lock);
        // stopping is set under the lock, so run cannot check its predicate and then miss the
        // flag; notify_all then wakes whichever of run's two waits it is in.
        stopping = true;
    }

    changed.notify_all();
    // The join must finish before the members run uses are destroyed.
    thread.join();
}

//==============================================================================
int SimBoardLeds::getNoteLed (int number) const
{
    const std::lock_guard<std::mutex> sl (lock);
    const auto found = noteLeds.find (number);
    // A killed note reads 0 whatever its stored level. A note never set on its own reads allNotes,
    // the level from the last all-LEDs message.
    if (deadNotes.count (number) > 0)
        return 0;
    return found != noteLeds.end() ? found->second : allNotes;
}

std::vector<int> SimBoardLeds::getLitNotes() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return { litNotes.begin(), litNotes.end() };
}

void SimBoardLeds::killNoteLed (int number)
{
    const std::lock_guard<std::mutex> sl (lock);
    deadNotes.insert (number);
}

SimBoardLeds::Color SimBoardLeds::getRgbLed (int index, int number) const
{
    const std::lock_guard<std::mutex> sl (lock);
    // When indexed is off, both storing and lookup use index 0, so the caller's index is ignored.
    const auto found = rgbLeds.find ({ options.indexed ? index : 0, number });
    return found != rgbLeds.end() ? found->second : allRgb;
}

std::vector<SimBoardLeds::Entry> SimBoardLeds::getTable() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return table;
}

void SimBoardLeds::setTable (std::vector<Entry> newTable)
{
    const std::lock_guard<std::mutex> sl (lock);
    table = std::move (newTable);
}

std::vector<SimBoardLeds::Entry> SimBoardLeds::getStoredTable() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return stored;
}

bool SimBoardLeds::isCalibrating() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return calibrating;
}

int SimBoardLeds::getBrightness() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return brightness;
}

int SimBoardLeds::getNumTableRequests() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return numTableRequests;
}

int SimBoardLeds::getNumTableWrites() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return numTableWrites;
}

int SimBoardLeds::getNumStores() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return numStores;
}

void SimBoardLeds::setReply (Reply newReply)
{
    const std::lock_guard<std::mutex> sl (lock);
    reply = newReply;
}

void SimBoardLeds::setReplyDelay (std::chrono::milliseconds delay)
{
    const std::lock_guard<std::mutex> sl (lock);
    replyDelay = delay;
}

SimBoardLeds::Bytes SimBoardLeds::makeTableReply (const SimControllerBoard::Identity& identity, uint8_t messageId, const std::vector<Entry>& entries, bool indexed)
{
    Bytes reply;
    reply.push_back (sysExStart);

    for (const auto byte : identity.manufacturerId)
        reply.push_back (byte);

    reply.push_back (identity.deviceId);
    reply.push_back (identity.productId);
    reply.push_back (messageId);

    // The length is split into two 7-bit bytes, high part first. For example, 200 indexed entries
    // give 1000 bytes, sent as 7 and 104 (7 * 128 + 104 = 1000); lengths of 16384 or more wrap.
    const auto length = entries.size() * (indexed ? 5 : 4);
    reply.push_back ((uint8_t) ((length >> 7) & 0x7f));
    reply.push_back ((uint8_t) (length & 0x7f));

    for (const auto& entry : entries)
    {
        if (indexed)
            reply.push_back (entry.index);

        reply.push_back (entry.number);
        reply.push_back (entry.color.red);
        reply.push_back (entry.color.green);
        reply.push_back (entry.color.blue);
    }

    reply.push_back (sysExEnd);
    return reply;
}

bool SimBoardLeds::play (const Bytes& message)
{
    return sequencer.sendFromDevice (board.getClient(), 0, message);
}

bool SimBoardLeds::waitUntilIdle (std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> sl (lock);
    return changed.wait_for (sl, limit, [this]
                             { return pending.empty() && ! busy; });
}

//==============================================================================
void SimBoardLeds::received (const Bytes& message, const SimControllerBoard::Identity& identity)
{
    const std::lock_guard<std::mutex> sl (lock);

    // These are three-byte MIDI note-off and note-on messages, with status 0x8n or 0x9n. A note-on
    // with velocity 0 counts as off.
    if (message.size() == 3 && (message[0] & 0xe0) == 0x80)
    {
        const bool on = (message[0] & 0xf0) == 0x90 && message[2] != 0;

        if (message[1] == allLedsKey)
        {
            // Clearing the per-LED maps makes every LED fall back to allNotes and allRgb.
            noteLeds.clear();
            rgbLeds.clear();
            allNotes = on ? message[2] : 0;
            allRgb = on ? white : Color {};
        }
        else if (deadNotes.count (message[1]) == 0)
        {
            // litNotes records any note ever lit: neither an off message nor unplugged removes it.
            noteLeds[message[1]] = on ? message[2] : 0;
            if (on)
                litNotes.insert (message[1]);
        }

        return;
    }

    // F0 <manufacturer id> dd pp cc lh ll <payload> F7, for this board
    const auto& id = identity.manufacturerId;
    const auto header = 1 + id.size();

    // header + 6 covers the five fixed bytes after the id plus F7, so the payload may be empty.
    // For example, a three-byte id needs at least 10 bytes.
    if (message.size() < header + 6 || message.front() != sysExStart || message.back() != sysExEnd
        || ! std::equal (id.begin(), id.end(), message.begin() + 1))
        return;

    const auto deviceId = message[header];
    // The declared length must equal the payload size exactly, or the message is ignored.
    const auto length = (size_t) ((message[header + 3] << 7) | message[header + 4]);
    const Bytes payload (message.begin() + (long) header + 5, message.end() - 1);

    if ((deviceId != identity.deviceId && deviceId != allDevices) || message[header + 1] != identity.productId
        || length != payload.size())
        return;

    const auto command = message[header + 2];
    // This is decided before takeMakerMessage changes any state. In the rn19 variant, a
    // start-calibration with one brightness byte both starts calibration and asks for the table.
    const bool answer = command == (options.rn19Variant ? startCalibration : calibrationData) && payload.size() <= 1;
    takeMakerMessage (command, payload);

    if (answer)
    {
        // Requests are counted even when reply is none.
        ++numTableRequests;

        if (reply != Reply::none)
        {
            // The table is copied now, so writes that arrive before the reply is sent do not
            // change it.
            pending.push_back ({ identity, table });
            changed.notify_all();
        }
    }
}

// Under the lock.
void SimBoardLeds::takeMakerMessage (uint8_t command, const Bytes& payload)
{
    const size_t entrySize = options.indexed ? 5 : 4;

    if (command == startCalibration && payload.size() == 1)
    {
        calibrating = true;
        brightness = payload[0];
        return;
    }

    if (command == storeCalibration && payload.empty())
    {
        stored = table;
        calibrating = false;
        ++numStores;
        return;
    }

    // rn19 table writes are accepted only while calibrating.
    if (options.rn19Variant && calibrating && command == rn19CalibrationData)
    {
        takeTable (payload);
        return;
    }

    if (! options.rn19Variant && command == calibrationData && ! payload.empty())
    {
        takeTable (payload);
        return;
    }

    // This is checked last: if rgbLedCommand equals a command matched above, the earlier branch
    // takes the message.
    if (command == options.rgbLedCommand && payload.size() == entrySize)
    {
        const auto* at = payload.data();
        const int index = options.indexed ? *at++ : 0;
        rgbLeds[{ index, at[0] }] = { at[1], at[2], at[3] };
    }
}

// Under the lock: a table that is not whole entries is not taken.
bool SimBoardLeds::takeTable (const Bytes& payload)
{
    const size_t entrySize = options.indexed ? 5 : 4;

    // For example, with indexed on, 10 bytes make two entries, while 11 are refused, leaving the
    // table and numTableWrites unchanged.
    if (payload.size() % entrySize != 0)
        return false;

    std::vector<Entry> entries;

    for (auto at = payload.begin(); at != payload.end();)
    {
        Entry entry;
        entry.index = options.indexed ? *at++ : 0;
        entry.number = *at++;
        entry.color = { at[0], at[1], at[2] };
        at += 3;
        entries.push_back (entry);
    }

    table = std::move (entries);
    ++numTableWrites;
    return true;
}

void SimBoardLeds::unplugged()
{
    const std::lock_guard<std::mutex> sl (lock);
    // The table returns to the last stored one, and brightness -1 marks no calibration seen.
    // deadNotes, litNotes and the counters are kept.
    table = stored;
    calibrating = false;
    brightness = -1;
    noteLeds.clear();
    rgbLeds.clear();
    allNotes = 0;
    allRgb = {};
}

void SimBoardLeds::run()
{
    std::unique_lock<std::mutex> sl (lock);

    for (;;)
    {
        changed.wait (sl, [this]
                      { return stopping || ! pending.empty(); });

        if (stopping)
            return;

        // The reply is copied because it is popped on the next line.
        const auto due = pending.front();
        pending.pop_front();
        // busy is set before the delay, so waitUntilIdle cannot report idle between the pop and
        // the send.
        busy = true;

        // Only stopping cuts the delay short.
        if (replyDelay.count() > 0)
            changed.wait_for (sl, replyDelay, [this]
                              { return stopping; });

        if (stopping)
            return;

        auto identity = due.identity;
        auto entries = due.table;
        const auto messageId = options.rn19Variant ? startCalibration : calibrationData;

        if (reply == Reply::otherManufacturer)
            identity.manufacturerId.back() ^= 0x01;
        else if (reply == Reply::otherProduct)
            identity.productId ^= 0x01;
        else if (reply == Reply::noEntries)
            entries.clear();

        auto message = makeTableReply (identity, messageId, entries, options.indexed);
        const auto header = 1 + identity.manufacturerId.size();

        if (reply == Reply::lengthOneMore)
        {
            // Only the low length byte is raised, modulo 128 with no carry. For example, 56
            // becomes 57, and 127 becomes 0.
            message[header + 4] = (uint8_t) ((message[header + 4] + 1) & 0x7f);
        }
        else if (reply == Reply::notWholeEntries && ! entries.empty())
        {
            // This removes the last payload byte before F7 and rewrites the length. For example,
            // 14 plain entries shrink from 56 to 55 bytes, which is not a whole number of entries.
            message.erase (message.end() - 2);
            const auto length = message.size() - header - 6;
            message[header + 3] = (uint8_t) ((length >> 7) & 0x7f);
            message[header + 4] = (uint8_t) (length & 0x7f);
        }

        // Never send while holding the lock: the sequencer's listener takes it.
        sl.unlock();
        sequencer.sendFromDevice (board.getClient(), 0, message);
        sl.lock();
        // Clearing busy and notifying lets waitUntilIdle wake once the queue is empty.
        busy = false;
        changed.notify_all();
    }
}

} // namespace Sim
