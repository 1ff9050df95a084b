#pragma once

// Scripted operator input for the simulated device: timed touches and keys in
// the coordinates of the picture the simulator saves (1280 x 800, as the
// operator sees the panel), and what the operator does with the controller
// board, one step a line:
//
//   <ms> tap <x> <y>     a finger down and up at the point
//   <ms> down <x> <y>    a finger down
//   <ms> move <x> <y>    the finger down moves
//   <ms> up              the finger down lifts
//                        (down, move and up end with "finger <n>", n from 0
//                        to 9, for one of several fingers on the screen at
//                        once; without it they are finger 0's)
//   <ms> key <key>       a key pressed and released: enter, escape, space, tab,
//                        backspace, up, down, left, right, power, or an evdev
//                        code in decimal
//   <ms> midi <hex> ...  the board sends the bytes (two hex digits each): one
//                        or more whole MIDI messages, e.g. "90 0F 7F"
//   <ms> unplug          the board is unplugged
//   <ms> plug            the board is plugged in again
//   <ms> supply off      the device's power supply is pulled out: its backup
//                        capacitor alone holds the device up
//   <ms> supply on       the power supply is plugged in again
//   <ms> shot <name>     nothing: the step's picture is also saved as <name>.png
//                        (lower-case letters, digits and '-'; each name once)
//   <ms> bus-restart     the system bus and the Bluetooth service on it are
//                        ended and started again (by sim_app, whose run must
//                        own the bus: --fault bus-restart)
//   <ms> wait test <path> <result> [within <ms>]
//                        the next step waits until the test module at the
//                        path (as results.txt names it) has the result:
//                        untested, failed, passed, testing, inconclusive, or
//                        ended (failed, passed or inconclusive; a page that
//                        runs a sequence of tests has ended once its sequence
//                        ran to the end, and counts as testing while it runs)
//   <ms> wait tool <tool> [<argument> ...] [within <ms>]
//                        the next step waits until the tools' log holds a
//                        call of the tool whose first arguments are these
//   <ms> wait page <path> [within <ms>]
//                        the next step waits until the page of the test module
//                        at the path is on the screen (it and every control it
//                        lies in shown): a page the tab moved on to, a page
//                        that listens to the board, a question or a test
//                        shown over the page
//   <ms> wait board [within <ms>]
//                        the next step waits until the application has the
//                        board's port open both ways (after a plug: once it
//                        found the port again)
//   <ms> wait bus [within <ms>]
//                        after a bus-restart: the next step waits until the
//                        application has let go of the old bus (its Bluetooth
//                        model knows no adapter any more)
//   <ms> wait sound <ms> [within <ms>]
//                        the next step waits until the sound card's outputs
//                        have played that long since the wait began, counted
//                        from the first sample that is not silence
//                        (a wait holds at most a minute, or the bound given
//                        with "within"; its time is added to every later
//                        step's; a bound that runs out stops the run)
//
// <ms> counts from the first picture and never goes back; +<ms> counts from
// the step before (from the first picture for the first step).  Empty lines and
// lines starting with "#" are skipped.  A point off the screen, a move or up
// without its finger down, a second down of a finger or a tap while one is down, a finger still down at the end, bytes
// that are not whole messages, and a board step that the board's state rules
// out (midi or unplug while unplugged, plug while plugged in), and a supply
// step that the supply's state rules out (the supply is plugged in at the
// start), a wait for the board while it is unplugged and a wait for the bus
// without a bus-restart before it are refused like any unreadable line: with
// the line's number.  The board's, the supply's and the bus's state carry on
// through included files.

#include <cstdint>
#include <string>
#include <vector>

namespace Sim
{

class SimulatedDevice;
class SimInput;
class SimControllerBoard;

struct TouchStep
{
    static constexpr int maxFingers = 10;

    enum class Kind
    {
        tap,
        down,
        move,
        up,
        key,
        midi,
        unplug,
        plug,
        shot,
        supplyOff,
        supplyOn,
        busRestart,
        wait
    };

    /** What a wait step waits for. */
    enum class Condition
    {
        result,
        toolCall,
        page,
        board,
        bus,
        sound
    };

    /** A wait's bound when the step names none: generous, as a loaded
        machine under a sanitizer runs many times slower. */
    static constexpr uint32_t defaultWithin = 60000;
    static constexpr uint32_t maxWithin = 3600000;

    uint32_t time = 0;
    Kind kind = Kind::tap;
    int x = 0;
    int y = 0;
    /** The touch of a down, move or up: its slot on the panel. */
    int finger = 0;
    uint32_t keyCode = 0;
    // What the board sends for a midi step.
    std::vector<uint8_t> bytes;
    // The picture's name for a shot step; the test module's path for a
    // wait for a result or a page.
    std::string name;
    // A wait: what for, the result ("ended" for any end), the tool's call's
    // first words or how long the sound plays (ms), and for how long at most
    // (ms).
    Condition condition = Condition::result;
    std::string result;
    std::vector<std::string> words;
    uint32_t sound = 0;
    uint32_t within = defaultWithin;
    // The script's file (empty for a text) and line, for messages.
    std::string file;
    int line = 0;

    /** "<file>:<line>", or "line <line>" for a text's step. */
    std::string where() const;
    /** What a wait step waits for, as a message names it. */
    std::string describeWait() const;
};

struct TouchScript
{
    static constexpr int screenWidth = 1280;
    static constexpr int screenHeight = 800;

    /** The steps of the text; false with "line <n>: <why>" in error (and no
        steps) for the first line it cannot take. */
    static bool parse (const std::string& text, std::vector<TouchStep>& steps, std::string& error);

    /** The steps of the script file, with the steps of the files its
        "include <file>" lines name (beside it; their times count on from
        the step before the include, and each starts and ends with every
        finger lifted and the board plugged in) in their places; false with
        "<file>: line <n>: <why>" in error for the first line it cannot take
        (or a picture's name used twice over the files).  Each step knows
        its file. */
    static bool parseFile (const std::string& path, std::vector<TouchStep>& steps, std::string& error);

    /** Sends the step to the device panel's touch screen (its raw units are
        the portrait panel's pixels: the operator's point (x, y) is the middle
        of the pixel in column y of line 1279 - x), keyboard, controller
        board or power supply; false when the board could not send the bytes,
        and for a bus restart or a wait, which are the caller's to do. */
    static bool replay (SimulatedDevice& device, SimControllerBoard& board, const TouchStep& step);
    /** The same for a panel and keyboard alone: false for a supply step,
        which needs the device. */
    static bool replay (SimInput& input, SimControllerBoard& board, const TouchStep& step);

private:
    // What a script has done so far that rules later steps out: carried from
    // a file into the ones it includes and back.
    struct State
    {
        uint32_t lastTime = 0;
        // Where the board was unplugged and the supply pulled out (line 0:
        // they are not).
        std::string unplugFile;
        int unplugLine = 0;
        std::string supplyOffFile;
        int supplyOffLine = 0;
        // Whether a bus-restart came before: a wait for the bus needs one.
        bool busRestarted = false;
    };

    static bool parse (const std::string& text, const std::string& file, State& state, std::vector<TouchStep>& steps, std::string& error);
    static bool parseFile (const std::string& path, int depth, State& state, std::vector<TouchStep>& steps, std::string& error);
};

} // namespace Sim
