// The serial page on the fixture skin: the operator's scan programs the
// simulated controller board (on the simulated sequencer) and the boot
// loader's environment (the simulated tools first on PATH), both are read
// back, and the outcome reaches the serial test's parameters through the main
// control and the engine.

#include "Panel/UI/TestAppCommon/SerialTestView.h"

#include "JuceBackend/juce_linux_SequencerCalls.h"
#include "Panel/Engine/TestAppCommon/MidiManager.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/System/VirtualKeys.h"
#include "sim/SimControllerBoard.h"
#include "sim/SimSequencer.h"
#include "tests/Panel/UI/TestAppCommon/MidiPageWorld.h"

#include <stdexcept>

namespace
{
using Vx::RCPtr;
using VxTest::Bytes;
using VxTest::CaptureStderr;
// The 19-character scan the operator types: four leading characters followed by the 15 characters
// of kSerial, which is all that gets written.
constexpr const char* kScan = "ABCD123456789012345";
// The part of kScan the board and the boot loader must end up holding, and what their labels must
// show.
constexpr const char* kSerial = "123456789012345";

class SerialPage : public VxTest::MidiPageWorld
{
public:
    // The recorder is unregistered before the top window closes, so that posts made while the page
    // is torn down do not reach it; the view reference is dropped last.
    ~SerialPage() override
    {
        recorder->UnregisterAll();
        CloseTop();
        view = nullptr;
    }

    // The manager finds the board, the engine starts, the page is made and
    // attached at 100 as the device view attaches it.
    void Start(bool detect = true)
    {
        // Output from detection, engine start and page creation is swallowed so that later
        // captures in the tests hold only their own step's traces.
        CaptureStderr quiet;
        InstallManager(detect);
        StartEngine();
        CreateMain("serialMain");
        ASSERT_FALSE(device.IsNull());
        view = h.Find<Vx::LSerialTestView>({"viewDevice", "serialTest"});
        ASSERT_FALSE(view.IsNull());
        device->AttachPage(view, 100);
        Settle();
        quiet.Finish();
        // Registered only after Settle, so any result posted while the page starts is not
        // recorded; recorder->results then holds only what the test itself caused.
        recorder->Register(RCPtr<Vx::LNotificationDistributor>(static_cast<Vx::ITestModule*>(view.Get())),
                           Vx::Nid::kNewTestModuleTestResult, 0);
        // Snapshot of the board's message count after detection; NewBoardMessages returns only
        // what arrived after this point.
        detectionMessages = board->getReceivedMessages().size();
    }

    RCPtr<Vx::LControl> Child(const char* name) { return h.Find({"viewDevice", "serialTest", name}); }
    std::string TextOf(const char* name) { return Child(name)->GetText().GetCString(); }
    bool Shown(const char* name) { return Child(name)->IsVisible(false); }

    // Typed into the focused text box, one key each.
    void Type(const std::string& text)
    {
        // Focus goes to the serial box first, because keys are sent through the window and reach
        // the focused control.
        Child("serialNumberInputTextBox")->SetFocus(true);
        // Each char passes through unsigned char before widening, so a byte of 0x80 or above
        // becomes a key code from 128 to 255 instead of a sign-extended value.
        for (const char character : text)
            h.window->DispatchKey(Vx::LKeyParam::Create(
                Vx::KeyCode(static_cast<unsigned short>(static_cast<unsigned char>(character)), 0), 1));
    }

    // The click, its traces, and the values it wrote delivered.
    std::string Program()
    {
        // Captures stderr from the click through Settle, so the returned text holds the page's
        // trace lines for both programming steps.
        CaptureStderr capture;
        VxTest::SendFrom(Child("programmSerialButton"), Vx::Nid::kLeftClick);
        Settle();
        return capture.Finish();
    }

    std::vector<Bytes> NewBoardMessages()
    {
        // Waits for the simulated board to finish processing, so every message it was sent is
        // counted before the list is read.
        board->waitUntilIdle();
        std::vector<Bytes> messages;
        const auto all = board->getReceivedMessages();
        // Starts at detectionMessages; if nothing was sent since Start the result is empty.
        for (std::size_t i = detectionMessages; i < all.size(); ++i)
            messages.push_back(VxTest::BytesOf(all[i]));
        return messages;
    }

    void SetBoardSerial(const std::string& serial)
    {
        auto identity = board->getIdentity();
        // The array is zeroed first, so an empty serial leaves all-zero manufacturing data; the
        // serial must not be longer than the array.
        identity.manufacturingData = {};
        std::copy(serial.begin(), serial.end(), identity.manufacturingData.begin());
        board->setIdentity(identity);
    }

    // Parameters 100, 101 and 102; the fault cases show 100 is the overall result, 101 the
    // controller board's and 102 the boot loader's.
    std::vector<std::int32_t> Statuses() { return {Value(100), Value(101), Value(102)}; }

    RCPtr<Vx::LSerialTestView> view;
    RCPtr<VxTest::ResultRecorder> recorder = Vx::MakeRCPtr<VxTest::ResultRecorder>();
    std::size_t detectionMessages = 0;
};

TEST_F(SerialPage, AScanProgramsBothCopiesReadsThemBackAndPostsOnePassedResult)
{
    Start();
    // 0 is untested: nothing is programmed before a scan.
    EXPECT_EQ(Statuses(), (std::vector<std::int32_t>{0, 0, 0}));
    // The box stays hidden until SetReadyForScan(true) says the other tests are done.
    EXPECT_FALSE(Shown("serialNumberInputTextBox"));
    EXPECT_EQ(TextOf("instructionsLabel"), "Finish every other test first");
    EXPECT_EQ(TextOf("midiDeviceSerialTestStatusLabel"), "Controller board: N/A");

    view->SetReadyForScan(true);
    EXPECT_TRUE(Shown("serialNumberInputTextBox"));
    EXPECT_EQ(TextOf("instructionsLabel"), "Scan the serial number");
    // 18 of the 19 characters are one short of a full scan, so the program button is still hidden;
    // the 19th character shows it.
    Type(std::string(kScan, 18));
    EXPECT_FALSE(Shown("programmSerialButton"));
    Type(std::string(kScan + 18));
    EXPECT_TRUE(Shown("programmSerialButton"));
    Settle();
    h.ExpectPicture("serial-page-scanned");

    const std::string trace = Program();
    // Exactly the manufacturing data, then the read-back's inquiry.
    const auto messages = NewBoardMessages();
    // One write of the manufacturing data and one inquiry for the read-back; the detection traffic
    // is already skipped.
    ASSERT_EQ(messages.size(), 2u);
    Bytes expected{0xF0, 0x00, 0x3A, 0x51, 0x00, 0x0E, 0x79, 0x00, 0x10};
    // The 15 serial characters follow the fixed header bytes, then a zero byte and the closing
    // byte.
    for (const char c : std::string(kSerial))
        expected.push_back(c);
    expected.push_back(0x00);
    expected.push_back(0xF7);
    EXPECT_EQ(messages[0], expected);
    EXPECT_EQ(messages[1], (Bytes{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}));
    // The first four characters are written nowhere.
    EXPECT_EQ(tools.GetBootVariable("serial#"), std::optional<std::string>(kSerial));

    // All three statuses become 2, passed: both copies were read back equal.
    EXPECT_EQ(Statuses(), (std::vector<std::int32_t>{2, 2, 2}));
    // Exactly one result, 2, reaches the module's listeners.
    EXPECT_EQ(recorder->results, (std::vector<std::int32_t>{2}));
    for (const char* line :
         {"Programming MIDI serial number\n", "Reading back MIDI serial number\n", "MIDI Serial: 123456789012345\n",
          "Programming bootloader serial number\n", "Reading back bootloader serial number\n",
          "Bootloader Serial: 123456789012345\n", "ISerialTest::TestStatus: 0 -> 2\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line << trace;
    EXPECT_EQ(TextOf("midiDeviceSerialTestStatusLabel"), "Controller board: 123456789012345");
    EXPECT_EQ(TextOf("bootloaderSerialTestStatusLabel"), "Boot loader: 123456789012345");
    // After a successful program the box is cleared and the button hidden, so the same scan cannot
    // be programmed twice.
    EXPECT_EQ(TextOf("serialNumberInputTextBox"), "");
    EXPECT_FALSE(Shown("programmSerialButton"));
    h.ExpectPicture("serial-page-programmed");
}

TEST_F(SerialPage, TheButtonFollowsTheLengthAndEnterIsAbsorbed)
{
    Start();
    view->SetReadyForScan(true);
    // A twentieth character is not taken.
    Type(std::string(kScan) + "X");
    EXPECT_EQ(TextOf("serialNumberInputTextBox"), kScan);
    EXPECT_TRUE(Shown("programmSerialButton"));
    // Backspace leaves 18 characters and hides the button; typing "5" restores the last character
    // of kScan.
    h.Key(Vx::Vk::kBack);
    EXPECT_FALSE(Shown("programmSerialButton"));
    Type("5");
    EXPECT_TRUE(Shown("programmSerialButton"));

    CaptureStderr capture;
    h.Key(Vx::Vk::kReturn);
    Settle();
    const std::string trace = capture.Finish();
    // Return is handled by the view's unhandled-key path and does not start programming: the text
    // stays, the board gets no message, no fw_setenv runs and the statuses stay 0.
    EXPECT_NE(trace.find("LSerialTestView::OnUnhandledChildKey handling"), std::string::npos) << trace;
    EXPECT_EQ(TextOf("serialNumberInputTextBox"), kScan);
    EXPECT_TRUE(NewBoardMessages().empty());
    EXPECT_TRUE(tools.Calls().empty() || tools.Calls().back()[0] != "fw_setenv");
    EXPECT_EQ(Statuses(), (std::vector<std::int32_t>{0, 0, 0}));
}

TEST_F(SerialPage, ShellCharactersReachTheToolAsOneArgument)
{
    Start();
    view->SetReadyForScan(true);
    const std::string serials[] = {"it's;a $(reboot)", "`id`; rm -rf /x", "\"$HOME\" && ls |"};
    for (const std::string& serial : serials)
    {
        // Each serial is cut to 15 characters and given the four-character prefix, so every scan
        // has the full 19 characters, e.g. "it's;a $(reboot" for the first one.
        const std::string scan = "ABCD" + serial.substr(0, 15);
        Type(scan);
        ASSERT_TRUE(Shown("programmSerialButton")) << scan;
        const std::string trace = Program();
        EXPECT_EQ(Statuses(), (std::vector<std::int32_t>{2, 2, 2})) << scan << trace;
        const auto calls = tools.Calls();
        std::vector<std::string> set;
        // Keeps the last fw_setenv call, the one this iteration made.
        for (const auto& call : calls)
            if (call[0] == "fw_setenv")
                set = call;
        // The value arrives as one argv entry after "--", with quotes, semicolons and $ left
        // exactly as typed.
        EXPECT_EQ(set, (std::vector<std::string>{"fw_setenv", "--", "serial#", serial.substr(0, 15)})) << scan;
        EXPECT_EQ(tools.GetBootVariable("serial#"), std::optional<std::string>(serial.substr(0, 15)));
    }
}

TEST_F(SerialPage, ANonPrintableByteIsRefusedBeforeAnythingIsWritten)
{
    Start();
    view->SetReadyForScan(true);
    auto box = h.Find<Vx::LTextBox>({"viewDevice", "serialTest", "serialNumberInputTextBox"});
    // The literal is split because \x01 followed directly by 9 would be read as a single longer
    // hex escape; the text is 4 + 7 + 1 + 7 = 19 characters.
    box->SetText(Vx::StringT<char, unsigned short>("ABCD1234567\x01"
                                                   "9012345"));
    ASSERT_TRUE(Shown("programmSerialButton"));
    const std::string trace = Program();
    // 1 is failed for all three: the byte is refused before either copy is written.
    EXPECT_EQ(Statuses(), (std::vector<std::int32_t>{1, 1, 1})) << trace;
    EXPECT_NE(trace.find("serial number refused"), std::string::npos) << trace;
    EXPECT_TRUE(NewBoardMessages().empty());
    EXPECT_FALSE(tools.GetBootVariable("serial#").has_value());
    EXPECT_EQ(trace.find("Reading back"), std::string::npos) << "no read-back after a refusal";
}

TEST_F(SerialPage, FaultsFailTheirStepAndNeverPass)
{
    struct Case
    {
        const char* name;
        std::function<void(SerialPage&)> fault;
        std::vector<std::int32_t> statuses;
        const char* midiLabel;
        const char* bootloaderLabel;
    };
    const Case cases[] = {
        {"board absent",
         [](SerialPage& t) { t.board->unplug(); },
         {1, 1, 2},
         "Controller board: N/A",
         "Boot loader: 123456789012345"},
        {"board ignores the write",
         [](SerialPage& t) { t.board->setKeepsManufacturingData(false); },
         {1, 1, 2},
         "Controller board: N/A",
         "Boot loader: 123456789012345"},
        {"setenv fails",
         [](SerialPage& t) { t.tools.SetAnswer("fw_setenv", "", 1, "cannot write\n"); },
         {1, 2, 1},
         "Controller board: 123456789012345",
         "Boot loader: N/A"},
        {"printenv without serial#",
         [](SerialPage& t) { t.tools.SetAnswer("fw_printenv", "## Error: \"serial#\" not defined\n", 0); },
         {1, 2, 1},
         "Controller board: 123456789012345",
         "Boot loader: N/A"},
        {"printenv fails",
         [](SerialPage& t) { t.tools.SetAnswer("fw_printenv", "serial#=123456789012345\n", 1); },
         {1, 2, 1},
         "Controller board: 123456789012345",
         "Boot loader: N/A"},
    };
    Start();
    view->SetReadyForScan(true);
    for (const Case& c : cases)
    {
        // Each case starts from an unprogrammed unit: the board plugged in and keeping writes,
        // zeroed manufacturing data, default tool answers, an empty serial# and a reset test.
        board->plugIn();
        board->setKeepsManufacturingData(true);
        SetBoardSerial("");
        tools.ClearAnswer("fw_setenv");
        tools.ClearAnswer("fw_printenv");
        tools.SetBootVariable("serial#", "");
        view->ResetTest();
        Settle();
        // The fault is injected only after the reset and Settle, so the reset's read-back still
        // sees the healthy setup.
        c.fault(*this);
        Type(kScan);
        const std::string trace = Program();
        // A fault on either side fails that side and the overall result, while the other side can
        // still pass, e.g. {1, 1, 2} when only the board fails.
        EXPECT_EQ(Statuses(), c.statuses) << c.name << trace;
        EXPECT_EQ(TextOf("midiDeviceSerialTestStatusLabel"), c.midiLabel) << c.name;
        EXPECT_EQ(TextOf("bootloaderSerialTestStatusLabel"), c.bootloaderLabel) << c.name;
    }
}

TEST_F(SerialPage, AUnitThatCarriesBothNumbersShowsThemWithoutAScan)
{
    // Both copies are set before Start, so the read-back at start finds them.
    SetBoardSerial(kSerial);
    tools.SetBootVariable("serial#", kSerial);
    Start();
    // Passed without a scan, because both read-backs match.
    EXPECT_EQ(Statuses(), (std::vector<std::int32_t>{2, 2, 2}));
    EXPECT_EQ(TextOf("midiDeviceSerialTestStatusLabel"), "Controller board: 123456789012345");
    EXPECT_EQ(TextOf("bootloaderSerialTestStatusLabel"), "Boot loader: 123456789012345");
    // Reset erases nothing: it reads again and puts the focus into the box.
    view->SetReadyForScan(true);
    Type("ABC");
    // Reset re-reads both copies, which still match, so the statuses stay at 2; the typed "ABC" is
    // cleared.
    view->ResetTest();
    Settle();
    EXPECT_EQ(Statuses(), (std::vector<std::int32_t>{2, 2, 2}));
    EXPECT_EQ(TextOf("serialNumberInputTextBox"), "");
    EXPECT_EQ(h.FocusName(), "serialNumberInputTextBox");
    // The reset posts no result, because the overall result stays the same.
    EXPECT_TRUE(recorder->results.empty()) << "the result did not change";
}

TEST_F(SerialPage, ASkinFormatWithoutPlaceholderShowsAsItStands)
{
    // The label's format string holds no placeholder for the serial, only %d and %n; the label
    // must show it character for character, without formatting.
    h.factory->SetString("TestApp.System.SerialTestView|midiDeviceSerialTestStatusLabel", "LABEL", "Board %d %n");
    SetBoardSerial(kSerial);
    Start();
    EXPECT_EQ(TextOf("midiDeviceSerialTestStatusLabel"), "Board %d %n");
}

TEST_F(SerialPage, AMissingChildStopsTheCreation)
{
    StartEngine();
    // A bare skin with no device view: only the serial page, with its instructions label and a
    // wrongly typed text box.
    const auto top = h.Describe("bareSerial", nullptr, Vx::RectT<double>{0, 0, 1280, 800}, "TestApp.MainControl");
    const auto page = h.Describe("serial", top, Vx::RectT<double>{0, 0, 600, 400}, "TestApp.System.SerialTestView");
    h.Describe("instructionsLabel", page, Vx::RectT<double>{0, 0, 100, 50}, "Framework.Label");
    // Of another class than the text box.
    h.Describe("serialNumberInputTextBox", page, Vx::RectT<double>{0, 60, 100, 50}, "Framework.Label");
    CaptureStderr quiet;
    try
    {
        h.CreateTop("bareSerial");
        // Reached only if creation did not throw.
        ADD_FAILURE() << "created";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_NE(std::string(error.what()).find("Null Pointer : Cannot find child serialNumberInputTextBox"),
                  std::string::npos)
            << error.what();
        // The error also names the source file that raised it.
        EXPECT_NE(std::string(error.what()).find("SerialTestView.cpp"), std::string::npos);
    }
    quiet.Finish();
}
} // namespace
