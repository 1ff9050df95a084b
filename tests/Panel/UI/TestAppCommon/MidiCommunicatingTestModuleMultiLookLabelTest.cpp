// The MIDI-communicating test label: its configuration from create
// parameters and its step test, driven by the simulated board through the
// real MIDI client, written through the main control to the real engine and
// shown when the value comes back.

#include "Panel/UI/TestAppCommon/MidiCommunicatingTestModuleMultiLookLabel.h"

#include "tests/Panel/UI/TestAppCommon/MidiLabelTestSupport.h"
#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using Vx::LMidiCommunicatingTestModuleMultiLookLabel;
using Vx::RCPtr;
using Script = Sim::SimControllerBoard::Script;
using Label = LMidiCommunicatingTestModuleMultiLookLabel;

// The result the label returns for a key that has no messages, as the output tests show.
constexpr Vx::VxRESULT kNoMessages = static_cast<Vx::VxRESULT>(0x80000008);
// Status values as the engine holds them.
constexpr int kUntested = 0;
constexpr int kFailed = 1;
constexpr int kPassed = 2;

// Each message is sent 1 ms after the one before it, in the order given.
Script Messages(std::initializer_list<std::vector<std::uint8_t>> messages)
{
    Script script;
    for (const auto& message : messages)
        script.push_back({1ms, message});
    return script;
}

class MidiLabel : public VxTest::MidiLabelWorld
{
protected:
    // A button label at the id with its create parameters.
    void DescribeLabel(const char* name, std::int32_t id, std::vector<std::pair<const char*, const char*>> params,
                       const char* className = "TestApp.HardwareControl.Button.RGBButton")
    {
        // Each label sits under the device at its own id, with the default span and looks; each
        // pair becomes a create parameter.
        const auto label = DescribeUnderDevice(name, className, id);
        for (const auto& [key, value] : params)
            h.Param(label, key, value);
    }

    // Starts the world, then turns MIDI input on for the named label only.
    RCPtr<Label> StartWith(const char* name)
    {
        Start();
        const RCPtr<Label> label = Find<Label>({name});
        EXPECT_FALSE(label.IsNull());
        label->SetEnableMidiInput(true);
        return label;
    }
};

// Four labels show how create parameters are read into output keys and look numbers.
TEST_F(MidiLabel, CreateParametersGiveKeysInTextOrderAndTheLookNumbers)
{
    DescribeLabel("keys", 0, {{"MIDIOUT_10", "903C7F"}, {"MIDIOUT_2", "903C00"}, {"ALL_LED_ON_LOOK", "7"}});
    DescribeLabel("zeroOn", 1, {{"ALL_LED_ON_LOOK", "0"}, {"CYCLED_LED_START_LOOK", "2"}});
    DescribeLabel("cycled", 2, {{"CYCLED_LED_START_LOOK", "2"}, {"CYCLED_LED_END_LOOK", "5"}});
    DescribeLabel("reversed", 3, {{"CYCLED_LED_START_LOOK", "5"}, {"CYCLED_LED_END_LOOK", "2"}});
    Start();

    const auto keys = Find<Label>({"keys"});
    ASSERT_EQ(keys->GetOutputMessageKeyCount(), 2);
    Label::MessageList messages;
    // Keys sort as text, so MIDIOUT_10 is key 0 (90 3C 7F) and MIDIOUT_2 is key 1 (90 3C 00).
    ASSERT_EQ(keys->GetOutputMessages(0, messages), 0);
    EXPECT_EQ(VxTest::BytesOf(*messages.GetAtConst(0)), (VxTest::Bytes{0x90, 0x3C, 0x7F})) << "\"10\" sorts first";
    ASSERT_EQ(keys->GetOutputMessages(1, messages), 0);
    EXPECT_EQ(VxTest::BytesOf(*messages.GetAtConst(0)), (VxTest::Bytes{0x90, 0x3C, 0x00}));
    // The list is emptied before the missing key, so a count of 0 shows that call appended
    // nothing.
    messages.RemoveAll();
    EXPECT_EQ(keys->GetOutputMessages(2, messages), kNoMessages);
    EXPECT_EQ(messages.GetCount(), 0u);
    // With the on look at 7, the off look is 6, and the cycled start and end both fall back to 7.
    EXPECT_EQ(keys->GetAllLedOnLook(), 7);
    EXPECT_EQ(keys->GetAllLedOffLook(), 6);
    EXPECT_EQ(keys->GetCycledLedStartLook(), 7);
    EXPECT_EQ(keys->GetCycledLedEndLook(), 7);

    const auto zeroOn = Find<Label>({"zeroOn"});
    EXPECT_EQ(zeroOn->GetAllLedOffLook(), 4);
    EXPECT_EQ(zeroOn->GetCycledLedStartLook(), 0) << "start without end: both the on look";
    EXPECT_EQ(zeroOn->GetCycledLedEndLook(), 0);
    // Start 2 and end 5 give 5 - 2 + 1 = 4 cycled looks.
    EXPECT_EQ(Find<Label>({"cycled"})->GetCycledLedLookCount(), 4);
    VxTest::CaptureStderr capture;
    // A start after the end gives -1 and one assertion from the label's source.
    EXPECT_EQ(Find<Label>({"reversed"})->GetCycledLedLookCount(), -1);
    EXPECT_EQ(VxTest::AssertionsIn(capture.Finish(), "MidiCommunicatingTestModuleMultiLookLabel.cpp"), 1);
}

TEST_F(MidiLabel, StepsPassInOrderAndFailOnAnUnexpectedMessageWhileTesting)
{
    // on and off are note-on and note-off for one note, on0 is that note-on at velocity 0, and
    // other and third are different notes.
    const std::vector<std::uint8_t> on{0x90, 0x3C, 0x7F}, off{0x80, 0x3C, 0x00}, on0{0x90, 0x3C, 0x00},
        other{0x90, 0x3D, 0x7F}, third{0x90, 0x3E, 0x7F};
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> params;
        Script script;
        int status;
    };
    // Each case pairs a label's create parameters with the script the board plays and the status
    // the engine must end with.
    const std::vector<Case> cases{
        {"one step passes at once", {{"MIDIIN_0", "903C7F"}}, Messages({on}), kPassed},
        {"three in order pass",
         {{"MIDIIN_0", "903C7F"}, {"MIDIIN_1", "803C00"}, {"MIDIIN_2", "903E7F"}},
         Messages({on, off, third}),
         kPassed},
        {"a skipped step fails",
         {{"MIDIIN_0", "903C7F"}, {"MIDIIN_1", "803C00"}, {"MIDIIN_2", "903E7F"}},
         Messages({on, third}),
         kFailed},
        {"an unmatched message while untested does nothing",
         {{"MIDIIN_0", "903C7F"}, {"MIDIIN_1", "803C00"}},
         Messages({other}),
         kUntested},
        {"an unmatched message while testing fails",
         {{"MIDIIN_0", "903C7F"}, {"MIDIIN_1", "803C00"}},
         Messages({on, other}),
         kFailed},
        {"a note-on with velocity 0 is the note-off",
         {{"MIDIIN_0", "903C7F"}, {"MIDIIN_1", "803C00"}},
         Messages({on, on0}),
         kPassed},
        {"a note-off matches an expected note-on with velocity 0",
         {{"MIDIIN_0", "903C7F"}, {"MIDIIN_1", "903C00"}},
         Messages({on, off}),
         kPassed},
        {"an ignored prefix and an ignored message never fail",
         {{"MIDIIN_0", "903C7F"},
          {"MIDIIN_1", "803C00"},
          {"MIDI_TEST_MESSAGE_IGNORE_PREFIX", "B0"},
          {"MIDI_TEST_MESSAGE_IGNORE_SPECIFIC", "903D7F"}},
         Messages({on, {0xB0, 0x07, 0x10}, other, off}),
         kPassed},
        {"after a pass nothing counts", {{"MIDIIN_0", "903C7F"}}, Messages({on, other, third}), kPassed},
        {"after a fail nothing counts",
         {{"MIDIIN_0", "903C7F"}, {"MIDIIN_1", "803C00"}},
         Messages({on, other, off}),
         kFailed},
    };
    // Label i sits at id i, so Status(i) reads that case's result.
    for (std::size_t i = 0; i < cases.size(); ++i)
        DescribeLabel(("label" + std::to_string(i)).c_str(), static_cast<std::int32_t>(i), cases[i].params);
    Start();
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        const auto label = Find<Label>({("label" + std::to_string(i)).c_str()});
        ASSERT_FALSE(label.IsNull());
        // One label listens at a time: they all share the board's port.
        label->SetEnableMidiInput(true);
        Play(cases[i].script);
        // Input is turned off again so the next case's script does not reach this label.
        label->SetEnableMidiInput(false);
        EXPECT_EQ(Status(static_cast<std::int32_t>(i)), cases[i].status);
        // The look at the status's index reaching weight 1 shows that the label displays the
        // status once the value comes back.
        EXPECT_TRUE(IdleUntil([&] { return label->GetLookWeight(cases[i].status) == 1.0f; }))
            << "the status's look once the value came back";
    }
}

TEST_F(MidiLabel, ResetStartsAgainAtStepZeroAndDisabledInputChangesNothing)
{
    // Two steps: the press's note-on, then the release's note-off.
    DescribeLabel("button", 0, {{"MIDIIN_0", "903C7F"}, {"MIDIIN_1", "803C00"}});
    const auto label = StartWith("button");
    Play(Sim::SimControllerBoard::switchPress(0, 0x3C));
    ASSERT_EQ(Status(0), kPassed);

    // Reset writes untested at once, as Status is read without settling, and it rewinds the label
    // to step 0.
    label->ResetTest();
    EXPECT_EQ(Status(0), kUntested);
    EXPECT_EQ(label->GetCurrentStep(), 0);
    ASSERT_TRUE(IdleUntil([&] { return label->GetLookWeight(0) == 1.0f; }));
    // The release alone is step 1, not step 0.
    Play(Messages({{0x80, 0x3C, 0x00}}));
    EXPECT_EQ(Status(0), kUntested);
    Play(Sim::SimControllerBoard::switchPress(0, 0x3C));
    EXPECT_EQ(Status(0), kPassed);

    label->ResetTest();
    // With input off, the same press leaves the label untested.
    label->SetEnableMidiInput(false);
    EXPECT_FALSE(label->IsMidiInputEnabled());
    Play(Sim::SimControllerBoard::switchPress(0, 0x3C));
    EXPECT_EQ(Status(0), kUntested);
}

// The MIDI worker decides a status but never walks the control tree to the
// main control: the main thread writes it.  The worker's next evaluation
// sees it at once; a reset before it is written drops it; of several, the
// latest is written.
TEST_F(MidiLabel, AStatusDecidedOnAnotherThreadIsWrittenByTheMainThread)
{
    // An in-between status; only the last of the statuses set on the worker, kFailed, may reach
    // the engine.
    constexpr int kTesting = 3;
    DescribeLabel("button", 0, {{"MIDIIN_0", "903C7F"}, {"MIDIIN_1", "803C00"}});
    const auto label = StartWith("button");
    // The statuses are set on a fresh thread that is joined before returning, so the label has
    // them, but only the main thread's idle passes write them.
    const auto onWorker = [&](std::initializer_list<int> statuses) {
        std::thread([&] {
            for (const int status : statuses)
                label->SetTestResult(static_cast<std::int8_t>(status));
        }).join();
    };

    onWorker({kPassed});
    EXPECT_EQ(label->GetTestResult(), kPassed);
    // No idle has run yet, so the engine still holds untested.
    EXPECT_EQ(Status(0), kUntested) << "written from the other thread";
    ASSERT_TRUE(IdleUntil([&] { return Status(0) == kPassed; }));
    EXPECT_TRUE(IdleUntil([&] { return label->GetLookWeight(kPassed) == 1.0f; }));

    onWorker({kFailed});
    // The reset comes before any idle, so the pending kFailed is dropped: three idles later the
    // engine and the label are both untested.
    label->ResetTest();
    for (int i = 0; i < 3; ++i)
        h.Idle();
    EXPECT_EQ(Status(0), kUntested);
    EXPECT_EQ(label->GetTestResult(), kUntested);

    onWorker({kTesting, kFailed});
    ASSERT_TRUE(IdleUntil([&] { return Status(0) == kFailed; }));
    EXPECT_EQ(label->GetTestResult(), kFailed);
}

TEST_F(MidiLabel, OutputGoesToTheBoardAutomaticallyWhenShownAndByKey)
{
    // The AUTO_MIDIOUT keys go out whenever the label is shown; MIDIOUT_0 goes out only on
    // request.
    DescribeLabel("led", 0, {{"AUTO_MIDIOUT_0", "903C7F"}, {"AUTO_MIDIOUT_1", "913C7F"}, {"MIDIOUT_0", "903C00"}});
    const auto label = StartWith("led");
    // Starting shows the label, which sends both automatic messages in key order.
    EXPECT_EQ(BoardMessages(), (std::vector<std::vector<int>>{{0x90, 0x3C, 0x7F}, {0x91, 0x3C, 0x7F}}));

    // Clears the board's list so the checks that follow see only what is sent after this point.
    ClearBoardMessages();
    // Hiding sends nothing, and showing again resends both automatic messages.
    label->SetVisible(false);
    h.Idle();
    EXPECT_TRUE(BoardMessages().empty());
    label->SetVisible(true);
    h.Idle();
    EXPECT_EQ(BoardMessages(), (std::vector<std::vector<int>>{{0x90, 0x3C, 0x7F}, {0x91, 0x3C, 0x7F}}))
        << "shown again";

    ClearBoardMessages();
    EXPECT_EQ(label->SendOutputMessages(0), 0);
    // Key 1 has no messages: the call returns kNoMessages and nothing reaches the board.
    EXPECT_EQ(label->SendOutputMessages(1), kNoMessages);
    EXPECT_EQ(BoardMessages(), (std::vector<std::vector<int>>{{0x90, 0x3C, 0x00}}));
}

TEST_F(MidiLabel, BadInputIsRefusedWithoutACrash)
{
    // The G in the first step is not hex.
    DescribeLabel("button", 0, {{"MIDIIN_0", "9G3C7F"}, {"MIDIIN_1", "803C00"}});
    VxTest::CaptureStderr quiet;
    const auto label = StartWith("button");
    quiet.Finish();
    Label::MessageList expected;
    ASSERT_EQ(label->GetExpectedInputMessages(0, expected), 0);
    // Step 0 stays in the list, but as an empty message.
    EXPECT_EQ(expected.GetAtConst(0)->GetCount(), 0u) << "bad hex gives an empty message";

    // Short messages and System Exclusive match no step: nothing while untested.
    Play(Messages({{0xF8}, {0xC0, 0x05}, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}}));
    EXPECT_EQ(Status(0), kUntested);

    // A label outside a main control writes nothing and asserts.
    VxTest::CaptureStderr capture;
    // Detached from the main control, SetTestResult and ResetTest each assert once, for two in
    // all, and the engine keeps untested.
    label->SetParent(nullptr);
    label->SetTestResult(2);
    label->ResetTest();
    const std::string err = capture.Finish();
    EXPECT_EQ(VxTest::AssertionsIn(err, "MidiCommunicatingTestModuleMultiLookLabel.cpp"), 2) << err;
    EXPECT_EQ(Status(0), kUntested);
}
} // namespace
