// The output select panel built in code on the audio pages' skin: the
// operator's clicks change the channel mask and tell the panel's clients,
// the program's SetSelection tells no one, and clicks that are not the
// panel's own change nothing.

#include "Panel/UI/TestAppCommon/OutputSelectPanel.h"

#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "tests/Panel/UI/TestAppCommon/AudioOutPagesSupport.h"
#include "tests/support/Assertions.h"
#include "tests/support/NotificationRecorders.h"

#include <stdexcept>
#include <string>

namespace
{
using Vx::LButton;
using Vx::LOutputSelectPanel;
using Vx::RCPtr;
using VxTest::CaptureStderr;

constexpr const char* kPanelClass = "TestApp.AudioOutTest.ConfigurationView.OutputChannelSelectPanel";

class OutputSelect : public ::testing::Test
{
protected:
    // A panel of n output buttons "out<i>", the first two in a group below
    // it (found depth first all the same), and the toggle-all button between
    // them.
    void Make(int outputs, bool toggleAll = true)
    {
        // A page of its own each time, so that a test can make several.
        const std::string page = "panelPage" + std::to_string(mPages++);
        // Each call describes a fresh page tree: the page at the top, the panel under it, and a
        // 60-high group inside the panel that holds the first two outputs.
        const auto top = h.Describe(page.c_str(), nullptr, Vx::RectT<double>{0, 0, 1280, 800}, "Framework.Panel");
        const auto panelDescriptor = h.Describe("panel", top, Vx::RectT<double>{0, 0, 1280, 400}, kPanelClass);
        const auto group = h.Describe("group", panelDescriptor, Vx::RectT<double>{0, 0, 1280, 60}, "Framework.Panel");
        for (int i = 0; i < outputs; ++i)
        {
            const std::string name = "out" + std::to_string(i);
            // Outputs 0 and 1 go under the group and the rest go straight under the panel, which
            // is why Output() looks up two different paths. The rect puts 40 buttons to a row, so
            // i = 41 sits at x = 10 + 30 × 1 = 40 and y = 70 + 30 × 1 = 100.
            h.Describe(name.c_str(), i < 2 ? group : panelDescriptor,
                       Vx::RectT<double>{10.0 + 30 * (i % 40), 70.0 + 30 * (i / 40), 20, 20}, "Framework.Button",
                       0xFF808080u, 14);
            // The toggle-all button is described right after out1, so it comes before out2 in
            // description order. The first test checks that it still does not count as an output.
            if (i == 1 && toggleAll)
                h.Describe("toggleAllOutputsButton", panelDescriptor, Vx::RectT<double>{1200, 300, 60, 60},
                           "Framework.Button", 0xFF808080u, 14);
        }
        // With fewer than two outputs the loop never reaches i == 1, so the toggle-all button is
        // added here instead; Make(0) in the toggle-all cases relies on this.
        if (outputs < 2 && toggleAll)
            h.Describe("toggleAllOutputsButton", panelDescriptor, Vx::RectT<double>{1200, 300, 60, 60},
                       "Framework.Button", 0xFF808080u, 14);
        h.CreateTop(page.c_str());
        panel = h.Find<LOutputSelectPanel>({"panel"});
        // If no panel is found, Make stops here, before the recorder is attached to a null panel.
        ASSERT_FALSE(panel.IsNull());
        // Only kOutputSelectionChanged is recorded, so Notified() counts selection changes and
        // nothing else.
        recorder->Listen(RCPtr<Vx::LNotificationDistributor>(panel.Get()), {Vx::Nid::kOutputSelectionChanged});
    }

    // Each Make adds a registration with a panel, and they are all dropped here when the fixture
    // ends.
    ~OutputSelect() override { recorder->UnregisterAll(); }

    RCPtr<LButton> Output(int i) const
    {
        return i < 2 ? h.Find<LButton>({"panel", "group", ("out" + std::to_string(i)).c_str()})
                     : h.Find<LButton>({"panel", ("out" + std::to_string(i)).c_str()});
    }
    void Click(const RCPtr<LButton>& button) const { VxTest::SendFrom(button, Vx::Nid::kLeftClick); }
    void ToggleAll() const { Click(h.Find<LButton>({"panel", "toggleAllOutputsButton"})); }
    // Which buttons show as selected, bit i for button i (the first 32).
    std::uint32_t Checked() const
    {
        std::uint32_t mask = 0;
        const auto& buttons = panel->GetOutputButtons();
        // At most 32 buttons are read because bit i of a uint32_t cannot hold more. With 34
        // buttons, only bits 0 to 31 are filled.
        for (std::uint32_t i = 0; i < buttons.GetCount() && i < 32; ++i)
            mask |= buttons[i]->IsOn() ? 1u << i : 0u;
        return mask;
    }
    size_t Notified() const { return recorder->mIds.size(); }

    VxTest::ViewHarness h{VxTest::AudioPages::AudioPagesSetup()};
    RCPtr<LOutputSelectPanel> panel;
    RCPtr<VxTest::Recorder> recorder = Vx::MakeRCPtr<VxTest::Recorder>();
    // Counts the pages made so far, so that page names come out as panelPage0, panelPage1 and so
    // on, and one test can call Make several times.
    int mPages = 0;
};

TEST_F(OutputSelect, ButtonsAreTheChannelsInDepthFirstOrderWithoutTheToggleAll)
{
    Make(4);
    const auto& buttons = panel->GetOutputButtons();
    ASSERT_EQ(buttons.GetCount(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(buttons[static_cast<std::uint32_t>(i)].Get(), Output(i).Get()) << i;
    // With four outputs the all-mask has one bit per button, and nothing is selected at start.
    EXPECT_EQ(panel->GetAllMask(), 0xFu);
    EXPECT_EQ(panel->GetSelection(), 0u);
}

TEST_F(OutputSelect, EachClickOfAnOutputTogglesItsChannelAndTellsTheClients)
{
    Make(4);
    // Each click flips one bit: 0 → 0x4 → 0x5 (adding out0) → 0x1 (out2 cleared again). Every
    // click sends exactly one notification.
    Click(Output(2));
    EXPECT_EQ(panel->GetSelection(), 0x4u);
    EXPECT_EQ(Checked(), 0x4u);
    EXPECT_EQ(Notified(), 1u);
    Click(Output(0));
    EXPECT_EQ(panel->GetSelection(), 0x5u);
    Click(Output(2));
    EXPECT_EQ(panel->GetSelection(), 0x1u);
    EXPECT_EQ(Checked(), 0x1u);
    EXPECT_EQ(recorder->mIds, std::vector<std::string>(3, Vx::Nid::kOutputSelectionChanged));
}

TEST_F(OutputSelect, ToggleAllSelectsEveryChannelUnlessAllAreSelected)
{
    struct Case
    {
        int outputs;
        std::uint32_t before, after;
    };
    // If all of the panel's own channels are set, toggle-all clears to 0; otherwise it sets
    // exactly the all-mask. For example, 0x5 is a partial selection and becomes 0xF, while 0xF0
    // holds none of the four channels and becomes 0xF with the foreign bits dropped. With 34
    // outputs the mask stops at 32 bits.
    for (const Case& c : {Case{4, 0x0, 0xF}, Case{4, 0xF, 0x0}, Case{4, 0x5, 0xF}, Case{0, 0x0, 0x0},
                          Case{4, 0xF0, 0xF}, Case{34, 0x0, 0xFFFFFFFFu}, Case{34, 0xFFFFFFFFu, 0x0}})
    {
        SCOPED_TRACE(std::to_string(c.outputs) + " outputs from " + std::to_string(c.before));
        Make(c.outputs);
        panel->SetSelection(c.before);
        // The count is taken after SetSelection, so only the toggle itself is measured and it must
        // add exactly one notification, even with zero outputs.
        const size_t before = Notified();
        ToggleAll();
        EXPECT_EQ(panel->GetSelection(), c.after);
        EXPECT_EQ(Checked(), c.after & panel->GetAllMask());
        EXPECT_EQ(Notified(), before + 1);
        // Each iteration's Make attaches the recorder to a new panel. Dropping the old
        // registrations and ids lets the next case start counting from zero.
        recorder->UnregisterAll();
        recorder->mIds.clear();
    }
}

TEST_F(OutputSelect, SetSelectionShowsTheMaskAndTellsNoOne)
{
    Make(4);
    panel->SetSelection(0xA);
    EXPECT_EQ(Checked(), 0xAu);
    panel->SetSelection(0);
    EXPECT_EQ(Checked(), 0u);
    EXPECT_EQ(Notified(), 0u);
    // Bits of channels the panel lacks are kept until the operator clears a
    // channel, which keeps only the panel's own.
    panel->SetSelection(0x30);
    // 0x30 sets bits 4 and 5, but this panel only has channels 0 to 3, so no button shows as
    // checked.
    EXPECT_EQ(Checked(), 0u);
    Click(Output(1));
    // Selecting out1 adds bit 1 and keeps the foreign bits: 0x30 | 0x2 = 0x32.
    EXPECT_EQ(panel->GetSelection(), 0x32u);
    Click(Output(1));
    EXPECT_EQ(panel->GetSelection(), 0x0u);
}

// Channels past the 32nd cannot be held by the mask: their buttons stay
// unselected, a click on one changes nothing and tells no one.
TEST_F(OutputSelect, ButtonsPastThe32ndNeverSelect)
{
    Make(34);
    EXPECT_EQ(panel->GetOutputButtons().GetCount(), 34u);
    // 34 buttons exist, but the all-mask stops at bit 31.
    EXPECT_EQ(panel->GetAllMask(), 0xFFFFFFFFu);
    // out33 has no bit in the mask, so its click leaves the selection, the button and the recorder
    // all untouched.
    Click(Output(33));
    EXPECT_EQ(panel->GetSelection(), 0u);
    EXPECT_FALSE(Output(33)->IsOn());
    EXPECT_EQ(Notified(), 0u);
    Click(Output(31));
    EXPECT_EQ(panel->GetSelection(), 0x80000000u);
    // From 0x80000000, which is not the full mask, toggle-all selects every channel the mask can
    // hold. Buttons 32 and 33 still stay off.
    ToggleAll();
    EXPECT_FALSE(Output(32)->IsOn());
    EXPECT_FALSE(Output(33)->IsOn());
}

// The handlers are called directly with clicks that do not come from the panel's own buttons. Each
// call returns 1 and writes one assertion naming OutputSelectPanel.cpp, so four calls give four
// assertions, and the selection from before is left as it was.
TEST_F(OutputSelect, ClicksFromOtherControlsChangeNothing)
{
    Make(4);
    panel->SetSelection(0x3);
    RCPtr<Vx::LNotification> click;
    Vx::LNotification::Create(click, Vx::Nid::kLeftClick, RCPtr<Vx::LRefCountedObject>());
    // A button with no parent, which belongs to no panel.
    const auto foreignButton = Vx::MakeRCPtr<LButton>(RCPtr<Vx::LControl>(), Vx::LControl::Text("foreign"));
    // A control inside the panel that is not a button.
    const RCPtr<Vx::LControl> notAButton = h.Find({"panel", "group"});
    CaptureStderr capture;
    EXPECT_EQ(panel->OnOutputButtonClicked(RCPtr<Vx::LNotificationDistributor>(foreignButton.Get()), click), 1);
    EXPECT_EQ(panel->OnOutputButtonClicked(RCPtr<Vx::LNotificationDistributor>(notAButton.Get()), click), 1);
    // One of the panel's real output buttons is still foreign to the toggle-all handler.
    EXPECT_EQ(panel->OnToggleAllClicked(RCPtr<Vx::LNotificationDistributor>(Output(0).Get()), click), 1);
    EXPECT_EQ(panel->OnToggleAllClicked(RCPtr<Vx::LNotificationDistributor>(notAButton.Get()), click), 1);
    EXPECT_EQ(VxTest::AssertionsIn(capture.Finish(), "OutputSelectPanel.cpp"), 4);
    EXPECT_EQ(panel->GetSelection(), 0x3u);
    EXPECT_EQ(Checked(), 0x3u);
    EXPECT_EQ(Notified(), 0u);
}

TEST_F(OutputSelect, WithoutTheToggleAllButtonThePanelIsNotMade)
{
    CaptureStderr quiet;
    try
    {
        // Without a toggle-all button, building the panel throws a runtime_error. Its text names
        // the missing child and the panel's own source file, and the panel's stderr output is kept
        // out of the test log.
        Make(4, false);
        // Reached only if Make returned without throwing.
        ADD_FAILURE() << "made";
    }
    catch (const std::runtime_error& error)
    {
        const std::string text = error.what();
        EXPECT_NE(text.find("Null Pointer : Cannot find toggleAllOutputsButton"), std::string::npos) << text;
        EXPECT_NE(text.find("Panel/UI/TestAppCommon/OutputSelectPanel.cpp"), std::string::npos) << text;
    }
    quiet.Finish();
}
} // namespace
