#pragma once

// The LEDs of a simulated controller board: each LED's state from the notes
// that reach it (80 nn 00 off, 90 nn vv on, 90 75 01 all on, 80 75 00 all
// off) and the RGB LEDs' colours from the set-RGB-LED message, and the RGB
// calibration table: 7A starts calibration at a brightness, 7B without entries
// is answered with the table, 7B with entries replaces it, 7C stores it, and a
// stored table is what the board has again after an unplug.  RN19-variant
// boards answer 7A itself with the table (message id 7A) and take their table
// with command 03 while calibrating.  Tests tell it to answer late, never, or
// with a reply that is wrong in one way, and make it play what the board's
// controls send.

#include "sim/SimControllerBoard.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace Sim
{

class SimBoardLeds final : private SimControllerBoard::Part
{
public:
    using Bytes = SimControllerBoard::Bytes;

    struct Options
    {
        /** RGB LED and calibration payloads begin with an LED index byte. */
        bool indexed = false;
        bool rn19Variant = false;
        /** The command of the set-RGB-LED message. */
        uint8_t rgbLedCommand = 0x03;
    };

    struct Color
    {
        uint8_t red = 0, green = 0, blue = 0;
        bool operator== (const Color& other) const { return red == other.red && green == other.green && blue == other.blue; }
    };

    /** One row of the calibration table. */
    struct Entry
    {
        uint8_t index = 0;
        uint8_t number = 0;
        Color color { 127, 127, 127 };
        bool operator== (const Entry& other) const { return index == other.index && number == other.number && color == other.color; }
    };

    /** What the board answers a request for its table with. */
    enum class Reply
    {
        table,
        none,
        otherManufacturer,
        otherProduct,
        lengthOneMore, // the length counts one byte more than follows
        notWholeEntries, // the last entry's last byte is missing, and the length says so
        noEntries
    };

    /** Attaches itself to the board; its table holds the board's 14 RGB LEDs
        at 127, 127, 127, stored. */
    SimBoardLeds (SimSequencer& sequencer, SimControllerBoard& board, Options options);
    SimBoardLeds (SimSequencer& sequencer, SimControllerBoard& board);
    ~SimBoardLeds() override;

    SimBoardLeds (const SimBoardLeds&) = delete;
    SimBoardLeds& operator= (const SimBoardLeds&) = delete;

    //==========================================================================
    /** The LED of a note: its last velocity, 0 when off. */
    int getNoteLed (int number) const;
    /** An RGB LED's colour (white after all on, dark after all off). */
    Color getRgbLed (int index, int number) const;
    /** The note LEDs that lit at their own note-on so far, in order of number. */
    std::vector<int> getLitNotes() const;

    /** The note LED's driver channel is dead: it never lights, whatever the
        board is sent. */
    void killNoteLed (int number);

    //==========================================================================
    std::vector<Entry> getTable() const;
    void setTable (std::vector<Entry> table);
    std::vector<Entry> getStoredTable() const;
    bool isCalibrating() const;
    /** The brightness of the last start, in percent; -1 before one. */
    int getBrightness() const;
    int getNumTableRequests() const;
    int getNumTableWrites() const;
    int getNumStores() const;

    void setReply (Reply reply);
    void setReplyDelay (std::chrono::milliseconds delay);

    /** The reply with a table, for the board's identity. */
    static Bytes makeTableReply (const SimControllerBoard::Identity& identity, uint8_t messageId, const std::vector<Entry>& table, bool indexed);

    //==========================================================================
    /** The board sends a message, as its encoder or pads do. */
    bool play (const Bytes& message);

    /** Waits until every reply due is sent; false when limit passes first. */
    bool waitUntilIdle (std::chrono::milliseconds limit = std::chrono::seconds (5));

private:
    void received (const Bytes& message, const SimControllerBoard::Identity& identity) override;
    void unplugged() override;
    void takeMakerMessage (uint8_t command, const Bytes& payload);
    bool takeTable (const Bytes& payload);
    void run();

    SimSequencer& sequencer;
    SimControllerBoard& board;
    const Options options;

    mutable std::mutex lock;
    std::condition_variable changed;
    std::map<int, int> noteLeds;
    std::set<int> litNotes, deadNotes;
    int allNotes = 0;
    std::map<std::pair<int, int>, Color> rgbLeds;
    Color allRgb;
    std::vector<Entry> table, stored;
    bool calibrating = false;
    int brightness = -1;
    int numTableRequests = 0, numTableWrites = 0, numStores = 0;
    Reply reply = Reply::table;
    std::chrono::milliseconds replyDelay { 0 };

    struct Due
    {
        SimControllerBoard::Identity identity;
        std::vector<Entry> table; // as it was when asked
    };

    std::deque<Due> pending;
    bool busy = false;
    bool stopping = false;
    std::thread thread;
};

} // namespace Sim
