// The pot, slider, encoder and platter labels: the Parts' sequences played by
// the simulated board through the real client, with the final status in the
// parameter model and the direction arrow's look.

#include "Panel/UI/TestAppCommon/AbsoluteControllerTestMultiLookLabel.h"
#include "Panel/UI/TestAppCommon/EncoderTestMultiLookLabel.h"

#include "tests/Panel/UI/TestAppCommon/MidiLabelTestSupport.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using Vx::RCPtr;
using Board = Sim::SimControllerBoard;
using Script = Board::Script;

// Plays scripts from the simulated board into pot, slider, encoder and platter test labels, then
// checks the status the model holds and the look of the direction arrow. Run describes every
// case's label under the device at an id equal to its index and starts once. It then enables MIDI
// input on one label at a time while that case's script plays. The status is read back by id, and
// the arrow is polled with IdleUntil because the arrow changes on the main thread. The constants
// match the status values in the model, and 0 is the untested value.
constexpr int kFailed = 1;
constexpr int kPassed = 2;
constexpr int kTesting = 3;

// first is taken by value, so the result is a fresh script with second's messages appended after
// first's.
Script Then(Script first, const Script& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Positions as 14-bit MSB and LSB values, msb * 128 + lsb.
std::vector<int> Pairs(std::initializer_list<std::pair<int, int>> pairs)
{
    std::vector<int> out;
    for (const auto& [msb, lsb] : pairs)
        out.push_back(msb * 128 + lsb);
    return out;
}

// Makes count positions starting at from, step apart, wrapped into 0..16383. The double modulo
// keeps negative values in range, because C++ % keeps the sign: from 5 with step -10 gives 5, then
// (-5 % 16384 + 16384) % 16384 = 16379.
std::vector<int> Steps(int from, int step, int count)
{
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        out.push_back(((from + i * step) % 16384 + 16384) % 16384);
    return out;
}

struct Case
{
    std::string name;
    const char* className;
    // Key and value pairs handed to h.Param on the case's label, such as "MIDIIN_0" with "B007".
    std::vector<std::pair<const char*, const char*>> params;
    Script script;
    int status;
    // Expected status, as read back through Status(id) after the script.
    int arrowLook; // -1: hidden
};

class TurnedControls : public VxTest::MidiLabelWorld
{
protected:
    // Each case's label at its own id, played one after the other while only
    // that label listens.
    void Run(const std::vector<Case>& cases,
             const std::function<void(Vx::LMidiCommunicatingTestModuleMultiLookLabel&, const Case&)>& check = {})
    {
        for (std::size_t i = 0; i < cases.size(); ++i)
        {
            // Label i is described at id i, which is the id Status reads back once its script has
            // played.
            const auto label = DescribeUnderDevice(("label" + std::to_string(i)).c_str(), cases[i].className,
                                                   static_cast<std::int32_t>(i));
            for (const auto& [key, value] : cases[i].params)
                h.Param(label, key, value);
            DescribeArrow(label);
        }
        // stderr is captured across start-up and every script, and the result is not checked, so
        // warnings the cases provoke do not reach the test output.
        VxTest::CaptureStderr quiet;
        Start();
        for (std::size_t i = 0; i < cases.size(); ++i)
        {
            const Case& c = cases[i];
            SCOPED_TRACE(c.name);
            const auto label =
                Find<Vx::LMidiCommunicatingTestModuleMultiLookLabel>({("label" + std::to_string(i)).c_str()});
            ASSERT_FALSE(label.IsNull());
            // Input is on only while this case plays, so no other case's messages reach this label
            // and each label starts its script untouched.
            label->SetEnableMidiInput(true);
            Play(c.script);
            label->SetEnableMidiInput(false);
            EXPECT_EQ(Status(static_cast<std::int32_t>(i)), c.status);
            const auto arrow =
                Find<Vx::LControl>({("label" + std::to_string(i)).c_str(), "directionArrowMultiLookLabel"});
            ASSERT_FALSE(arrow.IsNull());
            // The arrow is a control: the worker's decision reaches it on the
            // main thread.
            EXPECT_TRUE(IdleUntil([&] {
                // A negative arrowLook expects the arrow hidden; otherwise the arrow must be
                // visible with that look at full weight.
                return c.arrowLook < 0 ? !arrow->IsVisible(false)
                                       : arrow->IsVisible(false) && arrow->GetLookWeight(c.arrowLook) == 1.0f;
            })) << "arrow look "
                << c.arrowLook;
            // The optional check runs last, after the status and the arrow have matched, for extra
            // assertions tied to one case name.
            if (check)
                check(*label, c);
        }
        quiet.Finish();
    }
};

TEST_F(TurnedControls, SevenAndFourteenBitSweepsAndTheCircularTest)
{
    const char* pot = "TestApp.HardwareControl.Pot";
    // The 7-bit scripts below use controlChanges(0, 7, ...), and the 14-bit ones use
    // positions14Bit(0, 8, 0x28, ...) to match these MIDIIN values.
    const std::vector<std::pair<const char*, const char*>> sevenBit{{"MIDIIN_0", "B007"}};
    const std::vector<std::pair<const char*, const char*>> fourteenBit{{"MIDIIN_0", "B008"}, {"MIDIIN_1", "B028"}};
    auto reverse = fourteenBit;
    reverse.emplace_back("IS_REVERSE_POLARITY_TEST", "TRUE");
    // The circular positions 16000, 16383, 100, 2000 and 3216 move 384 + 3216 = 3600 across the
    // wrap, the same distance as 100 to 3700, and both show arrow look 1. Ending at 3215 is one
    // short and keeps look 0.
    const std::vector<std::pair<const char*, const char*>> circular{
        {"MIDIIN_0", "B011"}, {"MIDIIN_1", "B031"}, {"IS_CIRCULAR", "true"}};
    // After the circle: one position, then n each lower than the one before.
    const auto backwards = [](int n) { return Steps(3000, -10, n + 1); };

    // The expectations encode the sweep rules. Nothing counts until the top value 127 (or
    // 127/127), and the sweep must then fall without rising; repeats such as 90, 90 are allowed.
    // Another controller during a test fails it. Reverse polarity runs the sweep upward instead.
    const std::vector<Case> cases{
        {"7-bit 127, 90, 90, 40, 0 passes", pot, sevenBit, Board::controlChanges(0, 7, {127, 90, 90, 40, 0}), kPassed,
         -1},
        {"7-bit 127, 90, 100, 0 fails", pot, sevenBit, Board::controlChanges(0, 7, {127, 90, 100, 0}), kFailed, -1},
        {"7-bit 60, 30, 0 before 127 does nothing", pot, sevenBit, Board::controlChanges(0, 7, {60, 30, 0}), kTesting,
         0},
        {"7-bit 127 then 0 passes", "TestApp.HardwareControl.Slider", sevenBit, Board::controlChanges(0, 7, {127, 0}),
         kPassed, -1},
        {"7-bit another controller while testing fails", pot, sevenBit,
         Then(Board::controlChanges(0, 7, {127}), Board::controlChanges(0, 9, {3})), kFailed, -1},
        {"14-bit 127/127 to 0/0 passes", pot, fourteenBit,
         Board::positions14Bit(0, 8, 0x28, Pairs({{127, 127}, {100, 5}, {50, 0}, {0, 0}})), kPassed, -1},
        {"14-bit turning back fails", pot, fourteenBit,
         Board::positions14Bit(0, 8, 0x28, Pairs({{127, 127}, {50, 0}, {100, 5}, {0, 0}})), kFailed, -1},
        {"14-bit reverse polarity 0/0 to 127/127 passes", pot, reverse,
         Board::positions14Bit(0, 8, 0x28, Pairs({{0, 0}, {10, 0}, {90, 3}, {127, 127}})), kPassed, -1},
        {"14-bit MSB 5 with LSB 0 is appended", pot, fourteenBit,
         Board::positions14Bit(0, 8, 0x28, Pairs({{127, 127}, {5, 0}})), kTesting, 1},
        {"circular 100 to 3700 marks the circle", pot, circular,
         Board::positions14Bit(0, 0x11, 0x31, {100, 1000, 2000, 3000, 3700}), kTesting, 1},
        {"circular 16000 to 3216 over the wrap", pot, circular,
         Board::positions14Bit(0, 0x11, 0x31, {16000, 16383, 100, 2000, 3215}), kTesting, 0},
        {"circular 16000 to 3216 over the wrap marks it", pot, circular,
         Board::positions14Bit(0, 0x11, 0x31, {16000, 16383, 100, 2000, 3216}), kTesting, 1},
        {"circular: 128 backward steps pass", pot, circular,
         Then(Board::positions14Bit(0, 0x11, 0x31, {100, 2000, 3700}),
              Board::positions14Bit(0, 0x11, 0x31, backwards(128))),
         kPassed, -1},
        {"circular: 127 backward steps do not", pot, circular,
         Then(Board::positions14Bit(0, 0x11, 0x31, {100, 2000, 3700}),
              Board::positions14Bit(0, 0x11, 0x31, backwards(127))),
         kTesting, 1},
    };
    Run(cases, [](Vx::LMidiCommunicatingTestModuleMultiLookLabel& label, const Case& c) {
        if (c.name == "14-bit MSB 5 with LSB 0 is appended")
        {
            // A reference dynamic_cast throws std::bad_cast if the pot class creates some other
            // label type, so this also checks the class.
            const auto history = dynamic_cast<Vx::LAbsoluteControllerTestMultiLookLabel&>(label).GetHistory();
            ASSERT_EQ(history.GetCount(), 2u);
            EXPECT_EQ(*history.GetAtConst(0), 16256);
            EXPECT_EQ(*history.GetAtConst(1), 635);
        }
        if (c.name == "7-bit 60, 30, 0 before 127 does nothing")
        {
            // A sweep that never reached 127 must leave the history empty, not just keep the
            // testing status.
            EXPECT_EQ(dynamic_cast<Vx::LAbsoluteControllerTestMultiLookLabel&>(label).GetHistory().GetCount(), 0u);
        }
    });
}

TEST_F(TurnedControls, EncoderTurnsAndThePlatterRevolutions)
{
    const char* encoder = "TestApp.HardwareControl.Encoder";
    const char* platter = "TestApp.HardwareControl.PlatterPot";
    const std::vector<std::pair<const char*, const char*>> encoderSteps{{"MIDIIN_0", "B006"}};
    const std::vector<std::pair<const char*, const char*>> platterSteps{
        {"MIDIIN_0", "B011"}, {"MIDIIN_1", "B031"}, {"MIDI_TEST_MESSAGE_IGNORE_PREFIX", "B036"}};
    const auto turns = [](int encoding, std::vector<int> increments) {
        return Board::encoderTurns(0, 6, encoding, increments);
    };
    // Platter positions 0..3599: two seeds, a start, then the movement.
    const auto platterFrom = [](std::vector<int> positions) { return Board::positions14Bit(0, 0x11, 0x31, positions); };
    // Three zero readings come first, then twelve steps of 300 ending at 3600 % 3600 = 0, one full
    // forward turn. The both list adds twelve steps back from 3300 to 0.
    std::vector<int> revolution{0, 0, 0};
    for (int i = 1; i <= 12; ++i)
        revolution.push_back((i * 300) % 3600);
    std::vector<int> both = revolution;
    for (int i = 1; i <= 12; ++i)
        both.push_back(((12 - i) * 300) % 3600);

    // The platter reversal case reads 300 then 3400. The shortest delta there is 3100 - 3600 =
    // -500, so it counts as going backwards and the forward sum stays 0.
    const std::vector<Case> cases{
        {"encoder 5, 5, 5, 5 then four -5 pass", encoder, encoderSteps, turns(0, {1, 5, 5, 5, 5, -5, -5, -5, -5}),
         kPassed, -1},
        {"encoder forward 20 turns the arrow", encoder, encoderSteps, turns(0, {1, 5, 5, 5, 5}), kTesting, 0},
        {"encoder -1 after 10 forward fails", encoder, encoderSteps, turns(0, {1, 5, 5, -1}), kFailed, -1},
        {"encoder -1 before progress is ignored", encoder, encoderSteps, turns(0, {1, -1, 5}), kTesting, 1},
        {"encoder another controller or a note is ignored", encoder, encoderSteps,
         Then(turns(0, {1, 5}), Then(Board::encoderTurns(0, 7, 0, {-3}), Board::switchPress(0, 6))), kTesting, 1},
        {"platter one revolution each way passes", platter, platterSteps, platterFrom(both), kPassed, -1},
        {"platter forwards turns the arrow", platter, platterSteps, platterFrom(revolution), kTesting, 0},
        {"platter: the first readings only seed", platter, platterSteps, platterFrom({0, 300}), 0, 1},
        {"platter: a reversal keeps the forward sum at 0", platter, platterSteps, platterFrom({0, 0, 0, 300, 3400}),
         kTesting, 1},
        {"platter: an ignored prefix changes nothing", platter, platterSteps,
         Then(platterFrom({0, 0, 0, 300}), Board::controlChanges(0, 0x36, {5})), kTesting, 1},
    };
    Run(cases, [](Vx::LMidiCommunicatingTestModuleMultiLookLabel& label, const Case& c) {
        if (c.className != std::string("TestApp.HardwareControl.PlatterPot"))
            return;
        auto& platterLabel = dynamic_cast<Vx::LPlatterTestMultiLookLabel&>(label);
        if (c.name == "platter forwards turns the arrow")
        {
            // Twelve forward steps of 300 give 12 * 300 = 3600.
            EXPECT_EQ(platterLabel.GetForwardSum(), 3600);
        }
        if (c.name == "platter: a reversal keeps the forward sum at 0")
        {
            EXPECT_EQ(platterLabel.GetForwardSum(), 0);
        }
    });
}

TEST_F(TurnedControls, EncodingsThresholdsAndThePlattersArithmetic)
{
    struct Delta
    {
        int position;
        int previous;
        int delta;
    };
    // Deltas on the 0..3599 circle take the shorter way round: 10 from 3590 is +20 across the
    // wrap, not -3580. A half turn takes the sign opposite to the raw difference: 1800 from 0
    // gives -1800, and 0 from 1800 gives +1800.
    for (const Delta& d : {Delta{10, 3590, 20}, Delta{3590, 10, -20}, Delta{1800, 0, -1800}, Delta{0, 1800, 1800},
                           Delta{300, 0, 300}, Delta{0, 500, -500}})
        EXPECT_EQ(Vx::LPlatterTestMultiLookLabel::GetShortestDelta(d.position, d.previous), d.delta)
            << d.position << " from " << d.previous;

    // The encoder at id 41 gets no MIDIIN_0 at all. encoder2 listens on B003, which is controller
    // 3 in the decode checks below.
    DescribeUnderDevice("encoder", "TestApp.HardwareControl.Encoder", 41);
    h.Param(DescribeUnderDevice("encoder2", "TestApp.HardwareControl.Encoder", 42), "MIDIIN_0", "B003");
    h.Param(DescribeUnderDevice("platter", "TestApp.HardwareControl.PlatterPot", 52), "MIDIIN_0", "B011");
    VxTest::CaptureStderr capture;
    Start();
    const std::string err = capture.Finish();
    // The encoder without patterns and the platter without its LSB step say so.
    EXPECT_NE(err.find("EncoderTestMultiLookLabel.cpp"), std::string::npos) << err;

    const auto encoder = Find<Vx::LEncoderTestMultiLookLabel>({"encoder2"});
    // Zero is not kept; the threshold falls back to 20, while 3 is stored as given.
    encoder->SetTurnThreshold(0);
    EXPECT_EQ(encoder->GetTurnThreshold(), 20u);
    encoder->SetTurnThreshold(3);
    EXPECT_EQ(encoder->GetTurnThreshold(), 3u);
    // Each of encodings 0 to 2 must decode ±1, ±5 and ±62 back from the values the board's
    // encodeIncrement produces.
    for (int encoding : {0, 1, 2})
    {
        encoder->SetIncrementEncoding(encoding);
        for (int increment : {1, 5, 62, -1, -5, -62})
        {
            std::int32_t decoded = 0;
            const auto value = Board::encodeIncrement(encoding, increment);
            ASSERT_TRUE(encoder->DecodeIncrement(Vx::MidiMessage::Make3(0xB0, 3, value), decoded));
            EXPECT_EQ(decoded, increment) << "encoding " << encoding;
        }
    }
    std::int32_t decoded = 0;
    // Decoding is refused for another controller (4), a two-byte message, and encoding 3.
    EXPECT_FALSE(encoder->DecodeIncrement(Vx::MidiMessage::Make3(0xB0, 4, 1), decoded));
    EXPECT_FALSE(encoder->DecodeIncrement(Vx::MidiMessage::Make2(0xB0, 3), decoded));
    encoder->SetIncrementEncoding(3);
    EXPECT_FALSE(encoder->DecodeIncrement(Vx::MidiMessage::Make3(0xB0, 3, 1), decoded));

    // Encoding 1: a zero increment after progress fails.
    encoder->SetIncrementEncoding(1);
    encoder->SetEnableMidiInput(true);
    Play(Board::encoderTurns(0, 3, 1, {1, 2, 0}));
    // In {1, 2, 0} the zero arrives after the 2, so label 42 ends up failed.
    EXPECT_EQ(Status(42), kFailed);
}
} // namespace
