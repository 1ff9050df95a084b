// The MIDI test pages: their labels collected from the device's tables, the
// shared filter, the output keys on activation and on results, the switches
// page's keys, and a switch pressed on the board passing its label.

#include "Panel/UI/TestAppCommon/MidiTestModuleView.h"

#include "Panel/Engine/SwitchesTestDeviceSpecificInfo.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/System/KeyUtils.h"
#include "tests/Panel/UI/TestAppCommon/MidiLabelTestSupport.h"
#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Vx::RCPtr;
using Board = Sim::SimControllerBoard;
using Messages = std::vector<std::vector<int>>;
using SwitchPage = Vx::LMidiTestSequenceView<Vx::ISwitchesTest>;

// Turns each message of a filter list into its hex text, in list order, so that allow and deny
// lists compare as plain vectors of strings such as "B0" or "900F".
std::vector<std::string> Hex(const Vx::Array<Vx::MidiMessage>& list)
{
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < list.GetCount(); ++i)
        out.emplace_back(Vx::MidiMessage::ToHexString(*list.GetAtConst(i)).GetCString());
    return out;
}

// Builds pages from the device-specific tables under the device double; each test describes its
// pages first and then calls Start, because the tree is only found after the engine's first
// listing.
class MidiPages : public VxTest::MidiLabelWorld
{
protected:
    // A page with its group and one label per binding of its table, but the
    // one left out; the first label gets output messages for keys 0 and 1.
    void DescribePage(const char* name, const char* className, std::int32_t first, std::int32_t span,
                      void (Vx::SwitchesTestDeviceSpecificInfo::*add)(), const char* labelClass,
                      const std::string& leaveOut = std::string())
    {
        // The page takes the ids first to first + span - 1 and has one look; a label under it
        // takes its page's slot in that range.
        const auto page = DescribeUnderDevice(name, className, first, span, 1);
        Vx::SwitchesTestDeviceSpecificInfo table;
        (table.*add)();
        RCPtr<Vx::LControlDescriptor> group;
        for (std::uint32_t i = 0; i < table.GetCount(); ++i)
        {
            const auto& path = table.GetAtConst(i)->controlPath;
            const std::string control = path.GetAtConst(1)->GetCString();
            // The group is described once, from the first entry's first path element, and every
            // label of the table is placed under that same group.
            if (group.IsNull())
                group = h.Describe(path.GetAtConst(0)->GetCString(), page, Vx::RectT<double>{0, 0, 1000, 600},
                                   "TestApp.HardwareControl.ButtonGroup");
            // A left-out entry still advances i, so the remaining labels keep their positions; if
            // entry 0 is left out, no label gets the output keys below.
            if (control == leaveOut)
                continue;
            // Each label sits i * 20 to the right in an 18 by 18 box, so entry 3 lands at x = 60;
            // it has four looks, the result looks read by the tests.
            const auto label =
                h.Describe(control.c_str(), group, Vx::RectT<double>{i * 20.0, 0, 18, 18}, labelClass, 0xFF808080u, 4);
            if (i == 0)
            {
                // Key 0 is the message sent for an untested label, key 1 the one for a passed
                // label; both address note 0x0F, the first switch.
                h.Param(label, "MIDIOUT_0", "900F00");
                h.Param(label, "MIDIOUT_1", "900F7F");
            }
        }
    }

    // The switch page spans ids 0 to 40.
    RCPtr<SwitchPage> StartSwitchPage(const std::string& leaveOut = std::string())
    {
        // Something else to hold the focus, the window's first.
        h.Describe("elsewhere", deviceDescriptor, Vx::RectT<double>{1100, 700, 50, 50}, "Framework.Button");
        DescribePage("switchPage", "TestApp.UI.SwitchTestView", 0, 41,
                     &Vx::SwitchesTestDeviceSpecificInfo::AddButtonGroup, "TestApp.HardwareControl.Button.RGBButton",
                     leaveOut);
        Start();
        return Find<SwitchPage>({"switchPage"});
    }
};

TEST_F(MidiPages, EachPageCollectsItsTableAndSharesOneFilter)
{
    DescribePage("platterPage", "TestApp.UI.PlatterTestView", 52, 2,
                 &Vx::SwitchesTestDeviceSpecificInfo::AddPlatterGroup, "TestApp.HardwareControl.PlatterPot");
    DescribePage("switchPage", "TestApp.UI.SwitchTestView", 0, 41, &Vx::SwitchesTestDeviceSpecificInfo::AddButtonGroup,
                 "TestApp.HardwareControl.Button.RGBButton");
    DescribePage("potPage", "TestApp.UI.PotTestView", 44, 3, &Vx::SwitchesTestDeviceSpecificInfo::AddPotGroup,
                 "TestApp.HardwareControl.Pot");
    DescribePage("encoderPage", "TestApp.UI.EncoderView", 41, 3, &Vx::SwitchesTestDeviceSpecificInfo::AddEncoderGroup,
                 "TestApp.HardwareControl.Encoder");
    VxTest::CaptureStderr capture;
    // Stderr is captured so that assertions raised from MidiTestModuleView.cpp while the pages
    // collect their tables can be counted.
    Start();
    const std::string err = capture.Finish();
    EXPECT_EQ(VxTest::AssertionsIn(err, "MidiTestModuleView.cpp"), 0) << err;

    const auto platter = Find<Vx::LMidiTestSequenceView<Vx::IPlatterTest>>({"platterPage"});
    const auto switches = Find<SwitchPage>({"switchPage"});
    const auto pots = Find<Vx::LMidiTestSequenceView<Vx::IPotsTest>>({"potPage"});
    const auto encoders = Find<Vx::LMidiTestSequenceView<Vx::IEncodersTest>>({"encoderPage"});
    ASSERT_FALSE(platter.IsNull() || switches.IsNull() || pots.IsNull() || encoders.IsNull());
    EXPECT_EQ(platter->GetLabels().GetCount(), 1u);
    EXPECT_EQ(switches->GetLabels().GetCount(), 40u);
    EXPECT_EQ(pots->GetLabels().GetCount(), 2u);
    EXPECT_EQ(encoders->GetLabels().GetCount(), 2u);
    EXPECT_EQ(switches->GetChildTestModules().GetCount(), 40u);
    for (std::uint32_t i = 0; i < 40; ++i)
        EXPECT_FALSE((*switches->GetLabels().GetAtConst(i))->IsMidiInputEnabled()) << "off until activated";
    // Forty labels fill ids 0 to 39 of the 41-wide switch page, so slot 40 has no module.
    EXPECT_TRUE(switches->GetMidiCommunicatingTestModule(40).IsNull());
    EXPECT_FALSE(switches->GetMidiCommunicatingTestModule(39).IsNull());
    EXPECT_FALSE(platter->GetMidiCommunicatingTestModule().IsNull());
    EXPECT_TRUE(switches->GetMidiMonitor().IsNull()) << "no monitor panel yet";
    // The labels took the ids of their page's slots.
    EXPECT_EQ(switches->GetMidiCommunicatingTestModule(39)->GetFirstParamID(), 39);
    // The encoder page starts at 41, so its second label takes 41 + 1 = 42.
    EXPECT_EQ(encoders->GetMidiCommunicatingTestModule(1)->GetFirstParamID(), 42);
    EXPECT_EQ(platter->GetMidiCommunicatingTestModule()->GetFirstParamID(), 52);

    // Allow lists: the expected messages less their last byte; the pots' whole.
    EXPECT_EQ(Hex(platter->GetMidiFilter()->GetAllowList()), (std::vector<std::string>{"B0", "B0"}));
    EXPECT_EQ(Hex(platter->GetMidiFilter()->GetDenyList()), (std::vector<std::string>{"B036", "B037", "E0"}));
    const auto switchAllow = Hex(switches->GetMidiFilter()->GetAllowList());
    // Two entries per switch label: with 40 labels that gives 80, the note-on and note-off
    // prefixes of note 0x0F coming first.
    ASSERT_EQ(switchAllow.size(), 80u);
    EXPECT_EQ(switchAllow[0], "900F");
    EXPECT_EQ(switchAllow[1], "800F");
    EXPECT_EQ(Hex(switches->GetMidiFilter()->GetDenyList()), (std::vector<std::string>{"B0", "E0"}));
    // The pot page's list holds whole messages and no deny list, unlike the other pages, which
    // deny the messages that belong to their neighbours' controls.
    EXPECT_EQ(Hex(pots->GetMidiFilter()->GetAllowList()), (std::vector<std::string>{"B007", "B008", "B028"}));
    EXPECT_TRUE(pots->GetMidiFilter()->GetDenyList().GetCount() == 0);
    EXPECT_EQ(Hex(encoders->GetMidiFilter()->GetAllowList()), (std::vector<std::string>{"B0", "B0"}));
    EXPECT_EQ(Hex(encoders->GetMidiFilter()->GetDenyList()),
              (std::vector<std::string>{"B011", "B031", "B036", "B037", "E0"}));
}

TEST_F(MidiPages, ThirtyNineSwitchesAssertTheCountAndAreTested)
{
    VxTest::CaptureStderr capture;
    // Leaving out one switch gives 39 labels and two assertions: one for the missing path and one
    // for the count.
    const auto page = StartSwitchPage("button17Cue");
    const std::string err = capture.Finish();
    ASSERT_FALSE(page.IsNull());
    EXPECT_EQ(VxTest::AssertionsIn(err, "MidiTestModuleView.cpp"), 2) << "the path and the count: " << err;
    EXPECT_EQ(page->GetLabels().GetCount(), 39u);
}

TEST_F(MidiPages, ActivationSendsKeysByResultAndAPassWhileHiddenWaits)
{
    const auto page = StartSwitchPage();
    ASSERT_FALSE(page.IsNull());
    const auto first = *page->GetLabels().GetAtConst(0);
    // The page must start unfocused, so that the first activation can be seen alone.
    ASSERT_EQ(h.FocusName(), "elsewhere");
    EXPECT_TRUE(BoardMessages().empty()) << "nothing before the first activation";

    // Focusing the page activates it; the idle pass sends the first label's key 0, since that
    // label is still untested, and turns its input on.
    page->RequestFocus(nullptr);
    h.Idle();
    EXPECT_EQ(BoardMessages(), (Messages{{0x90, 0x0F, 0x00}})) << "an untested label's key 0";
    EXPECT_TRUE(first->IsMidiInputEnabled());

    // The first switch (note 15) pressed on the board passes and lights.
    ClearBoardMessages();
    // Note 15 is 0x0F, the note the first label's allow entries name, so the press reaches that
    // label and makes its status 2.
    Play(Board::switchPress(0, 15));
    EXPECT_EQ(Status(0), 2);
    ASSERT_TRUE(IdleUntil([&] { return first->GetLookWeight(2) == 1.0f; }));
    // Key 1 for each result that came back (testing and passed both read
    // passed from the model by then): the same LED message, never key 0.
    const Messages lit = BoardMessages();
    ASSERT_FALSE(lit.empty());
    // Every result that came back reads passed from the model, so each message is key 1 and none
    // is key 0.
    for (const auto& message : lit)
        EXPECT_EQ(message, (std::vector<int>{0x90, 0x0F, 0x7F})) << "a passed label's key 1";

    // Leaving the page: key 0 to every label, input off.
    ClearBoardMessages();
    // Moving the focus away deactivates the page: key 0 goes to the labels and their input is
    // turned off.
    Find<Vx::LControl>({"elsewhere"})->RequestFocus(nullptr);
    h.Idle();
    EXPECT_EQ(BoardMessages(), (Messages{{0x90, 0x0F, 0x00}}));
    EXPECT_FALSE(first->IsMidiInputEnabled());

    // Reset while the page is hidden: nothing is sent.
    ClearBoardMessages();
    page->SetVisible(false);
    // A reset while the page is hidden brings the label back to look 0 without sending anything to
    // the board.
    page->ResetTest();
    ASSERT_TRUE(IdleUntil([&] { return first->GetLookWeight(0) == 1.0f; }));
    EXPECT_TRUE(BoardMessages().empty());
    // A pass while hidden waits for the next activation.
    first->SetTestResult(2);
    ASSERT_TRUE(IdleUntil([&] { return first->GetLookWeight(2) == 1.0f; }));
    EXPECT_TRUE(BoardMessages().empty());
    page->SetVisible(true);
    page->RequestFocus(nullptr);
    h.Idle();
    // Reactivation sends the passed label's key 1 once, not key 0.
    EXPECT_EQ(BoardMessages(), (Messages{{0x90, 0x0F, 0x7F}}));
}

TEST_F(MidiPages, OnTheSwitchPageTabTravelsOnAsCtrlTabAndEnterStops)
{
    const auto page = StartSwitchPage();
    ASSERT_FALSE(page.IsNull());
    const auto key = [](int virtualKey, std::uint32_t modifiers) {
        return Vx::LKeyParam::Create(Vx::KeyCode(virtualKey, modifiers), 1);
    };
    const auto tab = key(0x09, 0);
    // A nonzero return passes the key on to the parents; the page rewrites the plain Tab in place
    // to Ctrl+Tab before doing so.
    EXPECT_NE(page->ProcessKey(tab), 0) << "on to the parents";
    EXPECT_EQ(tab->key, Vx::KeyCode(0x09, Vx::kModifierCtrl));
    // Ctrl+Tab and Enter are consumed by the page, which returns 0 for each of them.
    EXPECT_EQ(page->ProcessKey(key(0x09, Vx::kModifierCtrl)), 0);
    EXPECT_EQ(page->ProcessKey(key(0x0D, 0)), 0);
}
} // namespace
