// The MIDI labels' state between the MIDI worker, which evaluates a flood of
// messages, and the main thread, which resets the tests and shows what came
// back.  Run under ThreadSanitizer (preset tsan) this shows that every shared
// step, history and sum is taken under the label's lock and that the arrows,
// being controls, are changed on the main thread only.

#include "Panel/UI/TestAppCommon/AbsoluteControllerTestMultiLookLabel.h"
#include "Panel/UI/TestAppCommon/EncoderTestMultiLookLabel.h"

#include "tests/Panel/UI/TestAppCommon/MidiLabelTestSupport.h"
#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

namespace
{
using Vx::RCPtr;
using Board = Sim::SimControllerBoard;
using Label = Vx::LMidiCommunicatingTestModuleMultiLookLabel;

class MidiLabelThreads : public VxTest::MidiLabelWorld
{
};

TEST_F(MidiLabelThreads, ResetsDuringAFloodLeaveEveryLabelConsistent)
{
    const auto button = DescribeUnderDevice("button", "TestApp.HardwareControl.Button.Button", 0);
    h.Param(button, "MIDIIN_0", "903C7F");
    h.Param(button, "MIDIIN_1", "803C00");
    const auto encoder = DescribeUnderDevice("encoder", "TestApp.HardwareControl.Encoder", 41);
    h.Param(encoder, "MIDIIN_0", "B006");
    DescribeArrow(encoder);
    const auto dial = DescribeUnderDevice("dial", "TestApp.HardwareControl.Pot", 1);
    h.Param(dial, "MIDIIN_0", "B011");
    h.Param(dial, "MIDIIN_1", "B031");
    h.Param(dial, "IS_CIRCULAR", "true");
    DescribeArrow(dial);
    const auto platter = DescribeUnderDevice("platter", "TestApp.HardwareControl.PlatterPot", 52);
    h.Param(platter, "MIDIIN_0", "B011");
    h.Param(platter, "MIDIIN_1", "B031");
    DescribeArrow(platter);
    VxTest::CaptureStderr quiet;
    Start();
    std::vector<RCPtr<Label>> labels;
    for (const char* name : {"button", "encoder", "dial", "platter"})
    {
        labels.push_back(Find<Label>({name}));
        ASSERT_FALSE(labels.back().IsNull()) << name;
        labels.back()->SetEnableMidiInput(true);
    }

    // Every kind of message the labels take, over and over, as fast as the
    // board sends.
    Board::Script flood;
    for (int round = 0; round < 150; ++round)
    {
        for (const auto& step : Board::switchPress(0, 0x3C, std::chrono::milliseconds(0)))
            flood.push_back(step);
        for (const auto& step :
             Board::encoderTurns(0, 6, 0, {5, 5, 5, 5, 5, -5, -5, -5, -5, -5}, std::chrono::milliseconds(0)))
            flood.push_back(step);
        for (const auto& step : Board::positions14Bit(0, 0x11, 0x31, {0, 900, 1800, 2700, 3599, 3000, 2000, 1000},
                                                      std::chrono::milliseconds(0)))
            flood.push_back(step);
    }
    board->play(flood);
    int resets = 0;
    // The board may send it all within the first wait: the worker evaluates
    // long after, and the resets are meant to meet that.
    while (!board->waitUntilPlayed(std::chrono::milliseconds(1)) || resets < 5)
    {
        for (const auto& label : labels)
            label->ResetTest();
        ++resets;
        h.Idle();
    }
    Settle();

    // A reset after the flood: every label is untested at step 0 with its
    // counters cleared, and the arrows show what the main thread decided.
    for (const auto& label : labels)
        label->ResetTest();
    ASSERT_TRUE(IdleUntil([&] {
        for (const auto& label : labels)
        {
            if (label->GetLookWeight(0) != 1.0f)
                return false;
        }
        return true;
    }));
    const std::string err = quiet.Finish();
    EXPECT_GT(resets, 0);
    for (std::int32_t id : {0, 41, 1, 52})
        EXPECT_EQ(Status(id), 0) << id;
    EXPECT_EQ(labels[0]->GetCurrentStep(), 0);
    const auto encoderLabel = Find<Vx::LEncoderTestMultiLookLabel>({"encoder"});
    EXPECT_EQ(encoderLabel->GetForwardSum(), 0u);
    EXPECT_EQ(encoderLabel->GetBackwardSum(), 0u);
    EXPECT_EQ(Find<Vx::LAbsoluteControllerTestMultiLookLabel>({"dial"})->GetHistory().GetCount(), 0u);
    EXPECT_EQ(Find<Vx::LPlatterTestMultiLookLabel>({"platter"})->GetForwardSum(), 0);
    for (const char* name : {"encoder", "dial", "platter"})
    {
        const auto arrow = Find<Vx::LControl>({name, "directionArrowMultiLookLabel"});
        const auto label = Find<Label>({name});
        EXPECT_TRUE(arrow->IsVisible(false)) << name;
        EXPECT_EQ(arrow->GetLookWeight(label->GetArrowLook()), 1.0f) << name;
    }
    // No control was touched from the worker: its invalidation asserts that.
    EXPECT_EQ(VxTest::AssertionsIn(err, "ControlInvalidation.cpp"), 0) << err;
}
} // namespace
