#pragma once

// A controller board of the device on the simulated sequencer: a device
// client with one port that answers the Universal Identity Request in the
// maker's reply layout and keeps the manufacturing data (the serial number)
// written to it with the maker's System Exclusive message.  Tests tell it to
// answer late, never, with other messages (malformed or foreign ones), or with
// another identity.  What it does is done on a thread of its own, as a board
// answers on its own time.

#include "sim/SimSequencer.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Sim
{

class SimControllerBoard
{
public:
    using Bytes = std::vector<uint8_t>;

    /** Who the board says it is; the defaults are a good unit's control
        surface, as the application's MIDI manager looks for it.

        Tests keep identities in tables of cases, so every member starts from a
        constant: the maker's id is copied from an array of its own rather than
        built from a braced list, whose temporary GCC 12 takes for uninitialised
        once such a table is inlined (-Wmaybe-uninitialized, an error in the
        optimised build), and the additional data has its own initialiser, so
        that designated initialisers may leave it out. */
    struct Identity
    {
        static constexpr uint8_t defaultManufacturerId[] { 0x00, 0x3a, 0x51 };

        Bytes manufacturerId = Bytes (std::begin (defaultManufacturerId), std::end (defaultManufacturerId));
        uint8_t productId = 0x0e;
        /** The device id of the reply's layout (after the firmware version). */
        uint8_t deviceId = 0x00;
        /** Requests addressed to this id or to 0x7f are answered, on this channel. */
        uint8_t sysExChannel = 0x00;
        std::array<uint8_t, 4> firmwareVersion { 1, 2, 0, 5 };
        std::array<uint8_t, 4> reserved {};
        std::array<uint8_t, 16> manufacturingData {};
        Bytes additionalData {};
    };

    /** Plugs the board in as a device client named name (its one port too),
        under the client number given or the first free one. */
    explicit SimControllerBoard (SimSequencer& sequencer, std::string name = "Control Surface", int client = -1);
    ~SimControllerBoard();

    SimControllerBoard (const SimControllerBoard&) = delete;
    SimControllerBoard& operator= (const SimControllerBoard&) = delete;

    int getClient() const noexcept { return client; }
    const std::string& getName() const noexcept { return name; }

    /** Unplugging drops the board's port and subscriptions; plugging it in
        again gives it the same client number. */
    void unplug();
    void plugIn();

    //==========================================================================
    Identity getIdentity() const;
    void setIdentity (const Identity& identity);

    /** The identity reply of this layout for an identity (the length field
        counts from the firmware version to the byte before F7). */
    static Bytes makeIdentityReply (const Identity& identity);

    /** What the board sends for each request it answers: the entries in
        order, where an empty entry stands for its own reply.  The default is
        one empty entry, the reply alone; an empty list never answers. */
    void setIdentityAnswer (std::vector<Bytes> messages);

    /** A board whose manufacturing data cannot be written: it takes the
        message and keeps what it had (true at first). */
    void setKeepsManufacturingData (bool keeps);

    /** How long the board takes before it answers. */
    void setAnswerDelay (std::chrono::milliseconds delay);

    //==========================================================================
    /** Identity requests that reached the board, answered or not. */
    int getNumIdentityRequests() const;

    /** Manufacturing-data messages the board took for itself. */
    int getNumManufacturingDataWrites() const;

    /** Every whole message that reached the board so far, in order. */
    std::vector<Bytes> getReceivedMessages() const;

    /** Waits until the board has handled everything that reached it and
        sent what it answers; false when limit passes first. */
    bool waitUntilIdle (std::chrono::milliseconds limit = std::chrono::seconds (5));

    //==========================================================================
    /** More of the board (its LEDs, say), kept in a class of its own: it sees
        every whole message that reaches the board and hears of unplugging. */
    class Part
    {
    public:
        virtual ~Part() = default;
        /** Under the board's lock (and the sequencer's): keep what is needed
            and answer from another thread, never calling back in here. */
        virtual void received (const Bytes& message, const Identity& identity) = 0;
        /** Under the board's lock: what the board keeps only while powered goes. */
        virtual void unplugged() {}
    };

    /** A part must be detached before it goes. */
    void attach (Part& part);
    void detach (Part& part);

    /** Parts of the board (the platter motor) that take channel messages: each
        whole channel message that reaches the board goes to the listener too,
        under the board's lock, so it must not send from there.  Empty removes it. */
    using ChannelMessageListener = std::function<void (const Bytes& message)>;
    void setChannelMessageListener (ChannelMessageListener listener);

    /** Sends bytes from the board's port as the board does (never call it
        from a channel message listener); false while unplugged. */
    bool send (const Bytes& bytes);

    //==========================================================================
    /** What an operator does with the board's controls, as timed messages:
        each is sent from the board's port after its delay (from the step
        before).  Scripts play in the order given, one after the other, on a
        thread of the board's own. */
    struct Step
    {
        std::chrono::milliseconds delay { 0 };
        Bytes message;
    };
    using Script = std::vector<Step>;

    void play (Script script);
    /** Waits until every script given so far has been sent; false when limit
        passes first. */
    bool waitUntilPlayed (std::chrono::milliseconds limit = std::chrono::seconds (10));
    /** Steps sent by the player so far. */
    int getNumPlayedSteps() const;

    /** A switch press: note-on with velocity 127, then note-off with velocity 0
        (as note-on velocity 0 when asked). */
    static Script switchPress (uint8_t channel, uint8_t note, std::chrono::milliseconds gap = std::chrono::milliseconds (1), bool releaseAsNoteOn = false);
    /** A 7-bit control change per value. */
    static Script controlChanges (uint8_t channel, uint8_t controller, const std::vector<int>& values, std::chrono::milliseconds gap = std::chrono::milliseconds (1));
    /** A 14-bit control per position (MSB message, then LSB message). */
    static Script positions14Bit (uint8_t channel, uint8_t msbController, uint8_t lsbController, const std::vector<int>& positions, std::chrono::milliseconds gap = std::chrono::milliseconds (1));
    /** An encoder turned by each increment, its value byte in the encoding:
        0 two's complement in 7 bits, 1 offset by 64, 2 sign inverted. */
    static Script encoderTurns (uint8_t channel, uint8_t controller, int encoding, const std::vector<int>& increments, std::chrono::milliseconds gap = std::chrono::milliseconds (1));
    static uint8_t encodeIncrement (int encoding, int increment);

private:
    void received (const Bytes& bytes);
    void take (const Bytes& message);
    void run();

    SimSequencer& sequencer;
    const std::string name;
    int client = -1; // fixed once plugged in first

    mutable std::mutex lock;
    std::condition_variable changed;
    Identity identity;
    std::vector<Bytes> answerMessages { Bytes() };
    std::chrono::milliseconds answerDelay { 0 };
    bool keepsManufacturingData = true;

    Bytes sysEx; // a System Exclusive message being put together
    Bytes channelMessage;
    size_t channelMessageSize = 0;
    std::vector<Bytes> messages;
    ChannelMessageListener channelMessageListener;
    std::deque<Bytes> pending; // requests still to be answered
    bool busy = false;
    bool stopping = false;
    int numIdentityRequests = 0;
    int numManufacturingDataWrites = 0;
    std::vector<Part*> parts;

    std::thread thread;

    std::deque<Script> scripts; // still to be played, under lock
    bool playing = false;
    int numPlayedSteps = 0;
    std::condition_variable scriptsChanged;
    void playScripts();
    std::thread player;
};

} // namespace Sim
