// The simulator's touch scripts: what a line means, and which lines are
// refused with their number.

#include "sim/SimTouchScript.h"

#include "sim/SimControllerBoard.h"
#include "sim/SimInput.h"
#include "sim/SimSequencer.h"
#include "sim/SimulatedDevice.h"

#include <gtest/gtest.h>

#include <libinput.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using Sim::TouchScript;
using Sim::TouchStep;
using Kind = TouchStep::Kind;

// Each step kind must come out of parse with its time, kind, coordinates, key code, source line,
// bytes and name, in script order. The text also mixes in a comment, a blank line, a CRLF ending,
// leading and repeated spaces, and relative "+ms" times.
TEST(TouchScript, ReadsEveryKindOfStepInOrder)
{
    const std::string text = "# a comment, then a blank line\n"
                             "\n"
                             "0 tap 640 44\r\n"
                             "  250   down 0 0\n"
                             "250 move 1279 799\n"
                             "300 up\n"
                             "400 key enter\n"
                             "400 key 116\n"
                             "500 midi 90 0f 7F 80 0F 00\n"
                             "600 unplug\n"
                             "700 plug\n"
                             "800 midi F0 7E 7F 06 01 F7 c0 05 FE\n"
                             "+0 shot ui-page-2\n"
                             "+150 tap 1 1\n"
                             "+10 supply off\n"
                             "+10 supply on\n"
                             "+10 bus-restart\n";
    std::vector<TouchStep> steps;
    std::string error = "left over";
    ASSERT_TRUE(TouchScript::parse(text, steps, error)) << error;
    EXPECT_TRUE(error.empty());
    // The 17 lines, less the comment and the blank line, leave 15 steps.
    ASSERT_EQ(steps.size(), 15u);
    using Bytes = std::vector<uint8_t>;
    // Fields that a kind does not use are expected at their zero or empty defaults. The default
    // name "" lets every row except the shot's leave it out.
    const struct
    {
        uint32_t time;
        Kind kind;
        int x, y;
        uint32_t key;
        int line;
        Bytes bytes;
        const char* name = "";
    } expected[] = {{0, Kind::tap, 640, 44, 0, 3, {}},
                    {250, Kind::down, 0, 0, 0, 4, {}},
                    {250, Kind::move, 1279, 799, 0, 5, {}},
                    {300, Kind::up, 0, 0, 0, 6, {}},
                    {400, Kind::key, 0, 0, KEY_ENTER, 7, {}},
                    {400, Kind::key, 0, 0, KEY_POWER, 8, {}},
                    {500, Kind::midi, 0, 0, 0, 9, {0x90, 0x0F, 0x7F, 0x80, 0x0F, 0x00}},
                    {600, Kind::unplug, 0, 0, 0, 10, {}},
                    {700, Kind::plug, 0, 0, 0, 11, {}},
                    {800, Kind::midi, 0, 0, 0, 12, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7, 0xC0, 0x05, 0xFE}},
                    {800, Kind::shot, 0, 0, 0, 13, {}, "ui-page-2"},
                    {950, Kind::tap, 1, 1, 0, 14, {}},
                    {960, Kind::supplyOff, 0, 0, 0, 15, {}},
                    {970, Kind::supplyOn, 0, 0, 0, 16, {}},
                    {980, Kind::busRestart, 0, 0, 0, 17, {}}};
    for (size_t i = 0; i < steps.size(); ++i)
    {
        // Puts the step's index into any failure message from this pass of the loop.
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].time, expected[i].time);
        EXPECT_EQ(steps[i].kind, expected[i].kind);
        EXPECT_EQ(steps[i].x, expected[i].x);
        EXPECT_EQ(steps[i].y, expected[i].y);
        EXPECT_EQ(steps[i].keyCode, expected[i].key);
        EXPECT_EQ(steps[i].line, expected[i].line);
        EXPECT_EQ(steps[i].bytes, expected[i].bytes);
        EXPECT_EQ(steps[i].name, expected[i].name);
    }
}

// Each case is one script and the exact message parse must give for it, "line N: ..." counted from
// 1.
TEST(TouchScript, RefusesWhatItCannotTakeWithTheLinesNumber)
{
    // Times must be whole milliseconds that fit in 32 bits and never go back. "99999999999" is too
    // big, and "4294967295" followed by "+1" overflows, so the "+1" is refused. Touch coordinates
    // must lie on the 1280 x 800 screen, so x runs 0 to 1279 and y 0 to 799. Fingers go from 0 to
    // 9. A midi message must begin with a status byte and carry its full set of data bytes. F0
    // must reach F7 with no other status byte in between.
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"tap 1 2\n", "line 1: \"tap\" is no time in ms"},
        {"-5 tap 1 2\n", "line 1: \"-5\" is no time in ms"},
        {"99999999999 tap 1 2\n", "line 1: \"99999999999\" is no time in ms"},
        {"10 tap 1 2\n5 tap 1 2\n", "line 2: the time goes back"},
        {"10\n", "line 1: no step after the time"},
        {"10 swipe 1 2\n", "line 1: \"swipe\" is no step (tap, down, move, up, key, midi, unplug, plug, shot, supply, "
                           "bus-restart, wait)"},
        {"+ tap 1 2\n", "line 1: \"+\" is no time in ms"},
        {"+-5 tap 1 2\n", "line 1: \"+-5\" is no time in ms"},
        {"4294967295 tap 1 2\n+1 tap 1 2\n", "line 2: \"+1\" is no time in ms"},
        {"10 shot\n", "line 1: shot needs the picture's name"},
        {"10 shot Main\n", "line 1: \"Main\" is no picture name (a-z, 0-9, '-'; not screen-)"},
        {"10 shot ../x\n", "line 1: \"../x\" is no picture name (a-z, 0-9, '-'; not screen-)"},
        {"10 shot -x\n", "line 1: \"-x\" is no picture name (a-z, 0-9, '-'; not screen-)"},
        {"10 shot screen-1\n", "line 1: \"screen-1\" is no picture name (a-z, 0-9, '-'; not screen-)"},
        {"10 shot a b\n", "line 1: \"b\" is one word too many"},
        {"10 shot a\n+5 shot a\n", "line 2: the picture \"a\" is named already (line 1)"},
        {"10 tap 1\n", "line 1: tap needs <x> <y>"},
        {"10 tap 1 2 3\n", "line 1: \"3\" is one word too many"},
        {"10 tap x 2\n", "line 1: \"x\" is no coordinate"},
        {"10 tap 1280 0\n", "line 1: (1280, 0) is off the 1280 x 800 screen"},
        {"\n10 tap 0 800\n", "line 2: (0, 800) is off the 1280 x 800 screen"},
        {"10 tap -1 5\n", "line 1: (-1, 5) is off the 1280 x 800 screen"},
        {"10 move 1 2\n", "line 1: move without a finger down"},
        {"10 up\n", "line 1: up without a finger down"},
        {"10 down 1 2\n20 tap 3 4\n30 up\n", "line 2: a finger is down already (line 1)"},
        {"10 down 1 2\n20 up now\n", "line 2: \"now\" is one word too many"},
        {"# start\n10 down 1 2\n20 move 3 4\n", "line 2: the finger put down here never lifts"},
        {"10 key\n", "line 1: key needs a key"},
        {"10 key shift\n", "line 1: \"shift\" is no key"},
        {"10 key 0\n", "line 1: \"0\" is no key"},
        {"10 key 99999\n", "line 1: \"99999\" is no key"},
        {"10 midi\n", "line 1: midi needs the bytes the board sends"},
        {"10 midi 90 0F 7G\n", "line 1: \"7G\" is no byte (two hex digits)"},
        {"10 midi 90 F 7F\n", "line 1: \"F\" is no byte (two hex digits)"},
        {"10 midi 90 00F 7F\n", "line 1: \"00F\" is no byte (two hex digits)"},
        {"10 midi 90 -1 7F\n", "line 1: \"-1\" is no byte (two hex digits)"},
        {"10 midi 0F 7F\n", "line 1: \"0F\" starts no message (no status byte)"},
        {"10 midi 90 0F 7F 0F 00\n", "line 1: \"0F\" starts no message (no status byte)"},
        {"10 midi 90 0F\n", "line 1: the message from \"90\" is cut short"},
        {"10 midi 90 0F 80 0F 00\n", "line 1: the message from \"90\" is cut short by \"80\""},
        {"10 midi F0 7E 7F\n", "line 1: the message from \"F0\" is cut short"},
        {"10 midi F0 7E F8 F7\n", "line 1: the message from \"F0\" is cut short by \"F8\""},
        {"10 midi F7\n", "line 1: \"F7\" is no status a message starts with"},
        {"10 midi F4\n", "line 1: \"F4\" is no status a message starts with"},
        {"10 unplug\n20 midi 90 0F 7F\n", "line 2: the board is unplugged (line 1)"},
        {"10 unplug\n20 unplug\n", "line 2: the board is unplugged already (line 1)"},
        {"10 plug\n", "line 1: the board is plugged in already"},
        {"10 unplug 1\n", "line 1: \"1\" is one word too many"},
        {"10 supply\n", "line 1: supply needs on or off"},
        {"10 supply down\n", "line 1: supply needs on or off"},
        {"10 supply on\n", "line 1: the supply is plugged in already"},
        {"10 supply off\n20 supply off\n", "line 2: the supply is pulled out already (line 1)"},
        {"10 supply off now\n", "line 1: \"now\" is one word too many"},
        {"10 bus-restart now\n", "line 1: \"now\" is one word too many"},
        {"10 down 1 2 finger 10\n", "line 1: \"10\" is no finger (0 to 9)"},
        {"10 down 1 2 finger\n", "line 1: \"finger\" is one word too many"},
        {"10 tap 1 2 finger 1\n", "line 1: \"finger\" is one word too many"},
        {"10 down 1 2 finger 1\n20 down 3 4 finger 1\n", "line 2: finger 1 is down already (line 1)"},
        {"10 down 1 2 finger 1\n20 tap 3 4\n", "line 2: a finger is down already (line 1)"},
        {"10 down 1 2 finger 1\n20 up\n", "line 2: up without a finger down"},
        {"10 up finger 2\n", "line 1: up without finger 2 down"},
        {"10 move 1 2 finger 3\n", "line 1: move without finger 3 down"},
        {"10 down 1 2\n20 down 1 2 finger 4\n30 up\n", "line 2: the finger put down here never lifts"},
        {"10 wait\n", "line 1: wait needs test <path> <result>, tool <tool> [<argument> ...], page <path>, board, "
                      "bus or sound <ms>"},
        {"10 wait for a/b passed\n", "line 1: wait needs test <path> <result>, tool <tool> [<argument> ...], page "
                                     "<path>, board, bus or sound <ms>"},
        {"10 wait test a/b\n", "line 1: wait test needs the test's path and a result"},
        {"10 wait test a/b within 5\n", "line 1: wait test needs the test's path and a result"},
        {"10 wait test a/b done\n",
         "line 1: \"done\" is no result (untested, failed, passed, testing, inconclusive, ended)"},
        {"10 wait test a//b passed\n", "line 1: \"a//b\" is no test's path (names joined by '/')"},
        {"10 wait test a/b/ passed\n", "line 1: \"a/b/\" is no test's path (names joined by '/')"},
        {"10 wait test a/b passed now\n", "line 1: \"now\" is one word too many"},
        {"10 wait test a/b passed within\n", "line 1: within needs the bound in ms"},
        {"10 wait test a/b passed within 0\n", "line 1: \"0\" is no bound in ms (1 to 3600000)"},
        {"10 wait test a/b passed within 3600001\n", "line 1: \"3600001\" is no bound in ms (1 to 3600000)"},
        {"10 wait test a/b passed within 5s\n", "line 1: \"5s\" is no bound in ms (1 to 3600000)"},
        {"10 wait tool\n", "line 1: wait tool needs the tool's name"},
        {"10 wait tool within 500\n", "line 1: wait tool needs the tool's name"},
        {"10 wait tool /sbin/poweroff\n", "line 1: \"/sbin/poweroff\" is no tool's name (no '/')"},
        {"10 wait page\n", "line 1: wait page needs the test's path"},
        {"10 wait page within 500\n", "line 1: wait page needs the test's path"},
        {"10 wait page /a\n", "line 1: \"/a\" is no test's path (names joined by '/')"},
        {"10 wait page a/b passed\n", "line 1: \"passed\" is one word too many"},
        {"10 wait board now\n", "line 1: \"now\" is one word too many"},
        {"10 wait board within\n", "line 1: within needs the bound in ms"},
        {"10 unplug\n20 wait board\n", "line 2: the board is unplugged (line 1)"},
        {"10 wait bus\n", "line 1: wait bus needs a bus-restart before it"},
        {"10 wait bus within 500\n", "line 1: wait bus needs a bus-restart before it"},
        {"10 bus-restart\n20 wait bus now\n", "line 2: \"now\" is one word too many"},
        {"10 wait sound\n", "line 1: wait sound needs how long in ms"},
        {"10 wait sound within 500\n", "line 1: wait sound needs how long in ms"},
        {"10 wait sound 0\n", "line 1: \"0\" is no length of sound in ms (1 to 3600000)"},
        {"10 wait sound 2s\n", "line 1: \"2s\" is no length of sound in ms (1 to 3600000)"},
        {"10 wait sound 3600001\n", "line 1: \"3600001\" is no length of sound in ms (1 to 3600000)"},
        {"10 wait sound 500 loud\n", "line 1: \"loud\" is one word too many"},
        {"10 wait sound 500 within 0\n", "line 1: \"0\" is no bound in ms (1 to 3600000)"},
    };
    for (const auto& c : cases)
    {
        // Starts with one step in the vector so the test can show that a failed parse neither
        // clears the caller's steps nor appends to them.
        std::vector<TouchStep> steps{TouchStep{}};
        std::string error;
        // Streaming c.text names the failing case in the report.
        EXPECT_FALSE(TouchScript::parse(c.text, steps, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(steps.size(), 1u) << "the steps are left as they were";
    }
}

// A wait names what it waits for and for how long at most; its time counts
// like any step's.
TEST(TouchScript, AWaitReadsItsConditionAndItsBound)
{
    // Times trace as 100, then 100 for "+0", then 105, 110 and 115, and the later "+0" lines stay
    // at 115. After "wait tool" every word up to "within" belongs to the tool call. "wait bus" is
    // accepted only because a bus-restart comes before it.
    const std::string text = "100 wait test viewDevice/device/mediaTest ended\n"
                             "+0 wait test followFingerTest passed within 500\n"
                             "+5 wait tool poweroff\n"
                             "+5 wait tool ip link set eth0 within 90000\n"
                             "+5 wait page viewDevice/ui/switchTest\n"
                             "+0 wait board within 10000\n"
                             "+0 wait sound 3000\n"
                             "+0 bus-restart\n"
                             "+0 wait bus\n";
    std::vector<TouchStep> steps;
    std::string error;
    ASSERT_TRUE(TouchScript::parse(text, steps, error)) << error;
    // Eight waits plus the bus-restart at index 7.
    ASSERT_EQ(steps.size(), 9u);
    // The bus's restart is no wait.
    EXPECT_EQ(steps[7].kind, Kind::busRestart);
    steps.erase(steps.begin() + 7);
    using Condition = TouchStep::Condition;
    using Words = std::vector<std::string>;
    // When no "within" is given the bound is 60000 ms. Only a sound condition sets sound.
    // "described" is the exact text describeWait returns for each condition.
    const struct
    {
        uint32_t time;
        Condition condition;
        const char* name;
        const char* result;
        Words words;
        uint32_t sound;
        uint32_t within;
        const char* described;
    } expected[] = {
        {100,
         Condition::result,
         "viewDevice/device/mediaTest",
         "ended",
         {},
         0,
         60000,
         "the test viewDevice/device/mediaTest to end"},
        {100, Condition::result, "followFingerTest", "passed", {}, 0, 500, "the test followFingerTest to be passed"},
        {105, Condition::toolCall, "", "", {"poweroff"}, 0, 60000, "a call of \"poweroff\" in the tools' log"},
        {110,
         Condition::toolCall,
         "",
         "",
         {"ip", "link", "set", "eth0"},
         0,
         90000,
         "a call of \"ip link set eth0\" in the tools' log"},
        {115,
         Condition::page,
         "viewDevice/ui/switchTest",
         "",
         {},
         0,
         60000,
         "the page of viewDevice/ui/switchTest on the screen"},
        {115, Condition::board, "", "", {}, 0, 10000, "the board's port open in the application"},
        {115, Condition::sound, "", "", {}, 3000, 60000, "3000 ms of sound from the card's outputs"},
        {115, Condition::bus, "", "", {}, 0, 60000, "the application letting go of the old bus"},
    };
    for (size_t i = 0; i < steps.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].kind, Kind::wait);
        EXPECT_EQ(steps[i].time, expected[i].time);
        EXPECT_EQ(steps[i].condition, expected[i].condition);
        EXPECT_EQ(steps[i].name, expected[i].name);
        EXPECT_EQ(steps[i].result, expected[i].result);
        EXPECT_EQ(steps[i].words, expected[i].words);
        EXPECT_EQ(steps[i].sound, expected[i].sound);
        EXPECT_EQ(steps[i].within, expected[i].within);
        EXPECT_EQ(steps[i].describeWait(), expected[i].described);
        // For text parsed without a file, where() is just "line N". Index 7 after the erase is the
        // ninth line of the script, so it gets i + 2.
        EXPECT_EQ(steps[i].where(), "line " + std::to_string(i < 7 ? i + 1 : i + 2));
    }
}

TEST(TouchScript, TheSupplyStepsMoveTheBackupCapacitorsReading)
{
    // Replay takes a board even for supply steps, so a sequencer and board are built here; the
    // device holds the system files being read.
    Sim::SimSequencer sequencer;
    Sim::SimControllerBoard board(sequencer, "Control Surface");
    Sim::SimulatedDevice device;
    std::vector<TouchStep> steps;
    std::string error;
    // Only "off" can come first, because parse starts with the supply plugged in and refuses
    // "supply on" as already plugged.
    ASSERT_TRUE(TouchScript::parse("0 supply off\n10 supply on\n", steps, error)) << error;
    // Each call rereads the file and trims the whitespace around the number before it is turned
    // into an int.
    const auto reading = [&device] {
        return device.getSystemFile("/sys/bus/iio/devices/iio:device0/in_voltage0_raw").loadFileAsString().trim();
    };

    // The page takes 70 % of the full scale 670 as the supply plugged in.
    ASSERT_TRUE(TouchScript::replay(device, board, steps[0]));
    // Pulled out: above zero but below 469.
    EXPECT_GT(reading().getIntValue(), 0) << reading();
    EXPECT_LT(reading().getIntValue(), 469) << reading();
    ASSERT_TRUE(TouchScript::replay(device, board, steps[1]));
    // Plugged back in: from 469 up to the full scale of 670.
    EXPECT_GE(reading().getIntValue(), 469) << reading();
    EXPECT_LE(reading().getIntValue(), 670) << reading();
}

// A plain down, up or move uses finger 0. "finger N" picks another, and the checks below show each
// step keeps its own finger.
TEST(TouchScript, SeveralFingersAreDownAtOnceEachOnItsOwnSlot)
{
    const std::string text = "0 down 10 20\n"
                             "0 down 30 40 finger 4\n"
                             "10 move 50 60 finger 4\n"
                             "20 up\n"
                             "30 up finger 4\n";
    std::vector<TouchStep> steps;
    std::string error;
    ASSERT_TRUE(TouchScript::parse(text, steps, error)) << error;
    ASSERT_EQ(steps.size(), 5u);
    // Steps 0 and 3 have no finger word, so they are finger 0; the rest name finger 4.
    const int fingers[] = {0, 4, 4, 0, 4};
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(steps[i].finger, fingers[i]) << i;
    EXPECT_EQ(steps[2].x, 50);
    EXPECT_EQ(steps[2].y, 60);
}

// What the panel reports for the steps: "<type> <slot>" an event, in order.
std::vector<std::string> Replay(Sim::SimInput& input, const std::string& text)
{
    // A parse failure is recorded with EXPECT, so the function still replays whatever steps it got
    // and returns their events.
    std::vector<TouchStep> steps;
    std::string error;
    EXPECT_TRUE(TouchScript::parse(text, steps, error)) << error;
    // A fresh sequencer and board for each call, since replay takes a board whatever the step's
    // kind.
    Sim::SimSequencer sequencer;
    Sim::SimControllerBoard board(sequencer, "Control Surface");
    // replay's result is not checked here; only the events it leaves in input count.
    for (const auto& step : steps)
        TouchScript::replay(input, board, step);
    // All steps are replayed first, then one dispatch is made and every queued event is read in
    // the order libinput calls expect.
    input.libinputDispatch(nullptr);
    std::vector<std::string> reported;
    while (auto* event = input.libinputGetEvent(nullptr))
    {
        const int type = input.libinputEventGetType(event);
        // Frame events are skipped. Any type other than down or up is labelled "move", so the list
        // holds only touches with their slots.
        if (type != LIBINPUT_EVENT_TOUCH_FRAME)
        {
            const char* name = type == LIBINPUT_EVENT_TOUCH_DOWN ? "down"
                               : type == LIBINPUT_EVENT_TOUCH_UP ? "up"
                                                                 : "move";
            reported.push_back(
                std::string(name) + " " +
                std::to_string(input.libinputEventTouchGetSlot(input.libinputEventGetTouchEvent(event))));
        }
        // Events taken with get_event belong to the caller, so each one is destroyed once it is
        // read.
        input.libinputEventDestroy(event);
    }
    return reported;
}

TEST(TouchScript, APanelThatSensesNothingInOneCornerLosesTheFingersThere)
{
    const std::string text = "0 down 100 100\n"
                             "0 down 1200 700 finger 1\n" // in the dead corner
                             "10 move 110 110\n"
                             "10 move 1210 710 finger 1\n"
                             "20 move 1200 700\n" // slides in: lifted
                             "20 move 1210 710\n"
                             "30 move 100 100\n" // slides out: down again
                             "40 up\n"
                             "40 up finger 1\n";
    using Reported = std::vector<std::string>;
    {
        // With no dead region every step shows up, and each finger number becomes its slot.
        Sim::SimInput input;
        EXPECT_EQ(Replay(input, text),
                  (Reported{"down 0", "down 1", "move 0", "move 1", "move 0", "move 0", "move 0", "up 0", "up 1"}));
    }
    Sim::SimInput input;
    // The operator's bottom right corner from (1080, 600) on: the portrait panel's raw
    // units, column y and line 1279 - x.
    input.setDeadRegion(Sim::SimInput::Region{600.0, 0.0, 800.0, 200.0});
    // Finger 1 at (1200, 700) has y 700 in 600 to 800 and 1279 - 1200 = 79 in 0 to 200, so it is
    // dead and none of its steps appear. Finger 0 starts live at (100, 100) and its first move is
    // reported. Sliding in to (1200, 700) reports "up 0", the move inside gives nothing, and
    // sliding back out to (100, 100) reports "down 0".
    EXPECT_EQ(Replay(input, text), (Reported{"down 0", "move 0", "up 0", "down 0", "up 0"}));
}

// Reads a script from the source tree's sim/scripts folder into a string, 512 bytes at a time. A
// file that cannot be opened records a failure and yields empty text.
std::string ReadScript(const char* name)
{
    FILE* file = std::fopen((std::string(VX_SOURCE_DIR "/sim/scripts/") + name).c_str(), "r");
    EXPECT_NE(file, nullptr) << name;
    std::string text;
    if (file == nullptr)
        return text;
    char buffer[512];
    // fread returns 0 at end of file or on error, which ends the loop; each chunk is appended with
    // its real length n.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    std::fclose(file);
    return text;
}

TEST(TouchScript, TheSimulatorsScriptsAreReadable)
{
    std::vector<TouchStep> steps;
    std::string error;
    ASSERT_TRUE(TouchScript::parse(ReadScript("system-tab.script"), steps, error)) << error;
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].kind, Kind::tap);

    // Each of the 40 buttons pressed and released, the first once the page is
    // shown.
    ASSERT_TRUE(TouchScript::parse(ReadScript("switches.script"), steps, error)) << error;
    std::vector<TouchStep> presses;
    for (const TouchStep& step : steps)
        if (step.kind == Kind::midi)
            presses.push_back(step);
    // 40 buttons, one press and one release each.
    ASSERT_EQ(presses.size(), 80u);
    // A press is note-on 0x90 for note 0x0F at velocity 0x7F; its release is note-off 0x80 with
    // velocity 0.
    EXPECT_EQ(presses[0].bytes, (std::vector<uint8_t>{0x90, 0x0F, 0x7F}));
    EXPECT_EQ(presses[1].bytes, (std::vector<uint8_t>{0x80, 0x0F, 0x00}));
    EXPECT_EQ(steps[2].kind, Kind::wait);
    EXPECT_EQ(steps[2].condition, TouchStep::Condition::page);

    // These scripts are only required to parse; their steps are not looked at.
    for (const char* name : {"memory-run.script", "faders.script", "encoders.script", "platter.script", "run-ui.script",
                             "run-device.script", "run-system.script", "run-end.script", "motor-fan.script",
                             "replug.script", "bus-restart.script", "audio-out.script"})
        EXPECT_TRUE(TouchScript::parse(ReadScript(name), steps, error)) << name << ": " << error;

    // The whole run: the tabs' fragments and the end, one after the other.
    ASSERT_TRUE(TouchScript::parseFile(VX_SOURCE_DIR "/sim/scripts/production-run.script", steps, error)) << error;
    std::vector<TouchStep> fragment;
    ASSERT_TRUE(TouchScript::parse(ReadScript("run-ui.script"), fragment, error)) << error;
    ASSERT_GT(steps.size(), fragment.size());
    EXPECT_EQ(steps[fragment.size() - 1].time, fragment.back().time);
    EXPECT_EQ(steps.back().name, "shutdown-done");
}

// Script files that include others: the included steps in their places, their
// times counting on from the step before; what is wrong named by file and line.
TEST(TouchScript, IncludedScriptsTakeTheirPlaceAndTime)
{
    namespace fs = std::filesystem;
    // The process id in the folder's name keeps concurrent test processes apart.
    const fs::path folder = fs::temp_directory_path() / ("touch-script-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // its path is returned.
    const auto write = [&folder](const char* name, const char* text) {
        std::ofstream(folder / name) << text;
        return (folder / name).string();
    };
    // part.script uses only relative times, so it takes its time from wherever it is included.
    write("part.script", "+100 tap 1 1\n+50 shot part\n");
    const std::string whole = write("whole.script", "500 tap 2 2\ninclude part.script\n+10 tap 3 3\n"
                                                    "include part2.script\n");
    write("part2.script", "# another part\n+5 key enter\n");
    write("board.script", "# the board's buttons\n+5 midi 90 0F 7F\n");
    write("unplug.script", "+5 unplug\n");
    write("supply-off.script", "+5 supply off\n");
    write("wait-board.script", "+5 wait board\n");
    write("wait-bus.script", "+5 wait bus\n");
    std::vector<TouchStep> steps;
    std::string error;
    ASSERT_TRUE(TouchScript::parseFile(whole, steps, error)) << error;
    // whole's two taps, part's tap and shot, and part2's key.
    ASSERT_EQ(steps.size(), 5u);
    // 500; part's "+100" gives 600 and its "+50" gives 650; whole's "+10" gives 660; part2's "+5"
    // gives 665.
    const uint32_t times[] = {500, 600, 650, 660, 665};
    const char* where[] = {"whole.script:1", "part.script:1", "part.script:2", "whole.script:3", "part2.script:2"};
    for (size_t i = 0; i < steps.size(); ++i)
    {
        EXPECT_EQ(steps[i].time, times[i]) << i;
        EXPECT_EQ(steps[i].where(), (folder / where[i]).string()) << i;
    }

    // A state put right across an include reads; a restart before an include
    // lets it wait for the bus.
    const std::string replug = write("replug.script", "include unplug.script\n+10 plug\n+10 midi 90 0F 7F\n"
                                                      "include supply-off.script\n+10 supply on\n"
                                                      "+10 bus-restart\ninclude wait-bus.script\n");
    // Unplug and supply off happen inside includes and are undone in the including file, and
    // bus-restart comes before the included wait. That makes seven steps: unplug, plug, midi,
    // supply off, supply on, bus-restart, wait.
    ASSERT_TRUE(TouchScript::parseFile(replug, steps, error)) << error;
    EXPECT_EQ(steps.size(), 7u);

    // A file's own problems are reported as "path: line N: ...". An unreadable include or a
    // picture named twice is reported against the file alone. bad.script including itself stops at
    // the depth limit of 8. Part.script ends at 150 ms, so a following "10" goes back. A state
    // error names where that state was set, as a full path.
    const struct
    {
        const char* text;
        const char* error; // after the folder
    } cases[] = {
        {"10 tap 1 1\ninclude\n", "/bad.script: line 2: include needs one script's file name"},
        {"include part.script now\n", "/bad.script: line 1: include needs one script's file name"},
        {"include missing.script\n", "/missing.script: cannot be read"},
        {"10 tap 1 1\ninclude bad.script\n", "/bad.script: line 2: scripts included more than 8 deep"},
        {"include part.script\n10 tap 1 1\n", "/bad.script: line 2: the time goes back"},
        {"10 tap 1 1\n20 tap 1300 1\n", "/bad.script: line 2: (1300, 1) is off the 1280 x 800 screen"},
        {"include part.script\ninclude part.script\n", "/bad.script: the picture \"part\" is named twice"},
        // The board's and the supply's state carry on into included files and back.
        {"10 unplug\ninclude board.script\n", "/board.script: line 2: the board is unplugged (@/bad.script: line 1)"},
        {"include unplug.script\n20 midi 90 0F 7F\n",
         "/bad.script: line 2: the board is unplugged (@/unplug.script: line 1)"},
        {"include unplug.script\n20 unplug\n",
         "/bad.script: line 2: the board is unplugged already (@/unplug.script: line 1)"},
        {"include unplug.script\n+5 plug\ninclude unplug.script\n+5 plug\n+5 plug\n",
         "/bad.script: line 5: the board is plugged in already"},
        {"10 supply off\ninclude supply-off.script\n",
         "/supply-off.script: line 1: the supply is pulled out already (@/bad.script: line 1)"},
        {"include supply-off.script\n+0 tap 1 1\n+0 supply off\n",
         "/bad.script: line 3: the supply is pulled out already (@/supply-off.script: line 1)"},
        {"10 unplug\ninclude wait-board.script\n",
         "/wait-board.script: line 1: the board is unplugged (@/bad.script: line 1)"},
        {"include wait-bus.script\n", "/wait-bus.script: line 1: wait bus needs a bus-restart before it"},
    };
    for (const auto& c : cases)
    {
        // bad.script is rewritten for every case; the other files stay as written above.
        const std::string bad = write("bad.script", c.text);
        // One default step, so the check below can see that a failed parseFile leaves the caller's
        // vector as it was.
        std::vector<TouchStep> kept{TouchStep{}};
        EXPECT_FALSE(TouchScript::parseFile(bad, kept, error)) << c.text;
        // "@" in a message stands for the folder.
        std::string expected = folder.string() + c.error;
        // Every "@" is replaced, since a message can name a second file besides the one in front.
        for (size_t at; (at = expected.find('@')) != std::string::npos;)
            expected.replace(at, 1, folder.string());
        EXPECT_EQ(error, expected) << c.text;
        EXPECT_EQ(kept.size(), 1u) << "the steps are left as they were";
    }
    // Reached only when no ASSERT above has ended the test early.
    fs::remove_all(folder);
}
} // namespace
