// The RGB LED calibration page on the fixture skin against the simulated
// board's calibration table: reading it on activation, picking LEDs with the
// pads, balancing colours with the encoder, saving, clearing and putting the
// table back when the page is left; replies that are late or wrong, and the
// board's messages arriving while the UI thread writes.

#include "Panel/UI/TestAppCommon/RGBLEDCalibrationView.h"

#include "VxFramework/Notification/NotificationIds.h"
#include "sim/SimBoardLeds.h"
#include "tests/Panel/UI/TestAppCommon/MidiPageWorld.h"
#include "tests/support/Assertions.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using namespace std::chrono_literals;
using View = Vx::LRGBLEDCalibrationView;
using Vx::RCPtr;
using VxTest::CaptureStderr;
using Entry = Sim::SimBoardLeds::Entry;

Vx::MidiMessage Message(std::initializer_list<int> bytes)
{
    Vx::MidiMessage message;
    for (const int byte : bytes)
        message.Add(static_cast<signed char>(byte));
    return message;
}

std::vector<Entry> EntriesOf(const Vx::RGBLEDCalibrationEntries& entries)
{
    std::vector<Entry> out;
    for (const auto& entry : entries)
        out.push_back({static_cast<std::uint8_t>(entry.ledIndex),
                       static_cast<std::uint8_t>(entry.ledNumber),
                       {static_cast<std::uint8_t>(entry.color.red), static_cast<std::uint8_t>(entry.color.green),
                        static_cast<std::uint8_t>(entry.color.blue)}});
    return out;
}

class CalibrationPage : public VxTest::MidiPageWorld
{
public:
    ~CalibrationPage() override
    {
        CloseTop();
        view = nullptr;
    }

    void Start()
    {
        // The board's table: LED 32 unbalanced, the others as they come.
        auto table = leds->getTable();
        for (Entry& entry : table)
        {
            if (entry.number == 32)
                entry.color = {120, 50, 60};
        }
        leds->setTable(table);
        boardTable = table;

        CaptureStderr quiet;
        InstallManager();
        StartEngine();
        CreateMain("calibrationMain");
        ASSERT_FALSE(device.IsNull());
        view = h.Find<View>({"viewDevice", "rgbLedCalibration"});
        ASSERT_FALSE(view.IsNull());
        h.Find({"viewDevice", "elsewhere"})->SetFocus(true);
        Settle();
        quiet.Finish();
    }

    std::string Activate()
    {
        CaptureStderr capture;
        h.Find({"viewDevice", "rgbLedCalibration"})->SetFocus(true);
        Settle();
        return capture.Finish();
    }
    std::string Deactivate()
    {
        CaptureStderr capture;
        h.Find({"viewDevice", "elsewhere"})->SetFocus(true);
        Settle();
        return capture.Finish();
    }
    std::string TextOf(const char* name)
    {
        return h.Find({"viewDevice", "rgbLedCalibration", name})->GetText().GetCString();
    }
    void Click(const char* name)
    {
        VxTest::SendFrom(h.Find({"viewDevice", "rgbLedCalibration", name}), Vx::Nid::kLeftClick);
        Settle();
    }
    int PadLook(const char* pad)
    {
        const auto control = h.Find({"viewDevice", "rgbLedCalibration", "calibrationGroup", pad});
        return control->GetLookWeight(1) > 0.0f ? 1 : 0;
    }
    // The board plays the message; idles until the page took it.
    void Play(std::vector<std::uint8_t> message, const std::function<bool()>& done)
    {
        ASSERT_TRUE(board->send(message));
        ASSERT_TRUE(IdleUntil(done));
        ASSERT_TRUE(board->waitUntilIdle());
        ASSERT_TRUE(leds->waitUntilIdle());
        Settle();
    }
    static Vx::RGBLEDCalibrationColor ColorOf(const Vx::RGBLEDCalibrationEntries& data, int number)
    {
        for (const auto& entry : data)
        {
            if (entry.ledNumber == number)
                return entry.color;
        }
        return {-1, -1, -1};
    }
    static std::vector<int> Rgb(const Vx::RGBLEDCalibrationColor& color)
    {
        return {color.red, color.green, color.blue};
    }

    std::unique_ptr<Sim::SimBoardLeds> leds = std::make_unique<Sim::SimBoardLeds>(sequencer, *board);
    std::vector<Entry> boardTable;
    RCPtr<View> view;
};

TEST_F(CalibrationPage, PickBalanceAndSaveAgainstTheBoard)
{
    Start();
    EXPECT_EQ(view->GetDataState(), View::NoData);
    EXPECT_EQ(TextOf("stateBrightnessLabel"), "Brightness 100 %");
    EXPECT_EQ(TextOf("stateRedLabel"), "N/A");

    const std::string trace = Activate();
    EXPECT_NE(trace.find("RGB LED Calibration Page activates"), std::string::npos) << trace;
    EXPECT_EQ(leds->getBrightness(), 100);
    EXPECT_EQ(leds->getNumTableRequests(), 1);
    EXPECT_EQ(view->GetDataState(), View::Selecting);
    EXPECT_EQ(EntriesOf(view->GetDeviceData()), boardTable);
    EXPECT_FALSE(h.Find({"viewDevice", "rgbLedCalibration", "errorLabel"})->IsVisible(false));

    // Pad 1 picks LED 32.
    Play({0x90, 0x20, 0x7F}, [&] { return PadLook("button33Pad01") == 1; });
    ASSERT_EQ(view->GetSelectedLEDs().size(), 1u);
    EXPECT_EQ(view->GetSelectedLEDs()[0].ledNumber, 32);
    EXPECT_EQ(TextOf("stateRedLabel"), "R: 120");
    EXPECT_EQ(TextOf("stateGreenLabel"), "G: 50");
    EXPECT_EQ(PadLook("button34Pad02"), 0);

    // Red, one step up in Simple mode: 120, 50, 60 becomes 127, 47, 57 on
    // the board at once.
    Click("selectRedButton");
    EXPECT_EQ(view->GetSelection(), View::Red);
    Play({0xB0, 0x06, 0x01}, [&] { return TextOf("stateRedLabel") == "R: 127"; });
    EXPECT_EQ(view->GetDataState(), View::Adjusting);
    EXPECT_EQ(Rgb(ColorOf(view->GetWorkingData(), 32)), (std::vector<int>{127, 47, 57}));
    EXPECT_EQ(TextOf("stateBlueLabel"), "B: 57");
    EXPECT_EQ(leds->getTable(), EntriesOf(view->GetWorkingData()));
    h.ExpectPicture("ledviews-calibration-adjusting");

    // Save: the board stores the working table, which is read back.
    const int stores = leds->getNumStores();
    const auto working = view->GetWorkingData();
    Click("saveButton");
    EXPECT_EQ(leds->getNumStores(), stores + 1);
    EXPECT_EQ(leds->getStoredTable(), EntriesOf(working));
    EXPECT_EQ(EntriesOf(view->GetDeviceData()), EntriesOf(working));
    EXPECT_EQ(view->GetDataState(), View::Selecting);
    EXPECT_TRUE(view->GetSelectedLEDs().empty());
    EXPECT_EQ(PadLook("button33Pad01"), 0);

    // Clear: every LED neutral, stored.
    Click("clearButton");
    for (const Entry& entry : leds->getStoredTable())
        EXPECT_TRUE(entry.color == (Sim::SimBoardLeds::Color{127, 127, 127})) << int(entry.number);
    EXPECT_EQ(EntriesOf(view->GetDeviceData()), leds->getStoredTable());
}

// The window owns the page through its controls: a reference back from the
// page would keep the window, every page in it and their clients' MIDI ports
// alive after the application let go of the window at exit.
TEST_F(CalibrationPage, ThePageKeepsNoHoldOnItsWindow)
{
    const auto outsideReferences = [this] { return h.window->GetRefCount() - h.window->GetContainedRefCount(); };
    // The window's holders before it has any page.
    const std::uint32_t empty = outsideReferences();
    Start();
    Activate();
    Deactivate();

    // Without its controls the window has its first holders only, though
    // the page itself lives on.
    CloseTop();
    Settle();
    EXPECT_EQ(outsideReferences(), empty);
}

TEST_F(CalibrationPage, LeavingPutsTheTableAsReadBackAndSwitchesAllOff)
{
    Start();
    Activate();
    Play({0x90, 0x20, 0x7F}, [&] { return PadLook("button33Pad01") == 1; });
    Click("selectBlueButton");
    Play({0xB0, 0x06, 0x7F}, [&] { return TextOf("stateBlueLabel") != "B: 60"; });
    ASSERT_NE(leds->getTable(), boardTable);

    const std::size_t mark = board->getReceivedMessages().size();
    const int stores = leds->getNumStores();
    const std::string trace = Deactivate();
    EXPECT_NE(trace.find("RGB LED Calibration Page deactivates"), std::string::npos) << trace;
    EXPECT_NE(trace.find("  Sending ALL LEDS OFF message"), std::string::npos) << trace;
    ASSERT_TRUE(board->waitUntilIdle());
    EXPECT_EQ(leds->getTable(), boardTable);
    EXPECT_EQ(leds->getStoredTable(), boardTable);
    EXPECT_EQ(leds->getNumStores(), stores + 1);
    const auto received = board->getReceivedMessages();
    ASSERT_EQ(received.size(), mark + 3);
    EXPECT_EQ(received[mark + 1][6], 0x7C);
    EXPECT_EQ(received.back(), (std::vector<std::uint8_t>{0x80, 0x75, 0x00}));
    EXPECT_FALSE(view->GetMidiClient()->IsOpen());
}

TEST_F(CalibrationPage, EncoderStepsAndBrightnessWrap)
{
    const auto increment = Message({0xB0, 0x06});
    const auto decrement = Message({0xB0, 0x06});
    const struct
    {
        int value;
        bool gives;
        int step;
    } steps[] = {{0x7F, true, -1}, {0x01, true, 1},   {0x41, true, -63}, {0x3F, true, 63},
                 {0x00, true, 0},  {0x40, true, -64}, {0xEF, false, 99}, {0x80, false, 99}};
    for (const auto& s : steps)
    {
        std::int32_t step = 99;
        EXPECT_EQ(View::DecodeEncoderStep(Message({0xB0, 0x06, s.value}), decrement, increment, step), s.gives)
            << s.value;
        EXPECT_EQ(step, s.step) << s.value;
    }
    std::int32_t step = 0;
    EXPECT_FALSE(View::DecodeEncoderStep(Message({0xB0, 0x07, 0x01}), decrement, increment, step));
    EXPECT_FALSE(View::DecodeEncoderStep(Message({0xB0, 0x06}), decrement, increment, step));

    // A fast turn down never brightens: the delta stays within a byte.
    EXPECT_EQ(View::ColorDelta(-13, View::Simple), -127);
    EXPECT_EQ(View::ColorDelta(13, View::Simple), 127);
    EXPECT_EQ(View::ColorDelta(-64, View::Fine), -64);
    EXPECT_EQ(View::ColorDelta(-1, View::Simple), -10);

    Start();
    Activate();
    const struct
    {
        int from;
        int step;
        int to;
    } brightness[] = {{3, 1, 0}, {0, -1, 3}, {0, -5, 3}, {1, 6, 3}, {2, 3, 1}};
    for (const auto& b : brightness)
    {
        // As the MIDI worker hands them over.
        while (view->GetBrightnessIndex() != b.from)
            view->HandleMidiMessage(Message({0xB0, 0x06, 0x01}), 0);
        view->HandleMidiMessage(Message({0xB0, 0x06, b.step & 0x7F}), 0);
        EXPECT_EQ(view->GetBrightnessIndex(), b.to) << b.from << " " << b.step;
        ASSERT_TRUE(leds->waitUntilIdle());
        EXPECT_EQ(leds->getBrightness(), (b.to + 1) * 25);
    }
    Settle();
    EXPECT_EQ(TextOf("stateBrightnessLabel"), "Brightness 50 %");

    // Step size: one step flips it.
    Click("selectAdjustmentButton");
    view->HandleMidiMessage(Message({0xB0, 0x06, 0x7F}), 0);
    Settle();
    EXPECT_EQ(view->GetAdjustmentMode(), View::Fine);
    EXPECT_EQ(TextOf("stateAdjustmentLabel"), "Steps of 1");
    view->HandleMidiMessage(Message({0xB0, 0x06, 0x01}), 0);
    EXPECT_EQ(view->GetAdjustmentMode(), View::Simple);

    // Thirteen steps down at once on red: red goes down, not up.
    Play({0x90, 0x20, 0x7F}, [&] { return PadLook("button33Pad01") == 1; });
    Click("selectRedButton");
    view->HandleMidiMessage(Message({0xB0, 0x06, 0x80 - 13}), 0);
    EXPECT_EQ(Rgb(ColorOf(view->GetWorkingData(), 32)), (std::vector<int>{60, 117, 127}));

    // A second press in Adjusting starts a new selection with that LED; two
    // presses in Selecting pick and drop it.
    Play({0x90, 0x21, 0x7F}, [&] { return PadLook("button34Pad02") == 1; });
    ASSERT_EQ(view->GetSelectedLEDs().size(), 1u);
    EXPECT_EQ(view->GetSelectedLEDs()[0].ledNumber, 33);
    EXPECT_EQ(PadLook("button33Pad01"), 0);
    Play({0x90, 0x21, 0x40}, [&] { return PadLook("button34Pad02") == 0; });
    EXPECT_TRUE(view->GetSelectedLEDs().empty());
    // With nothing picked a colour step changes nothing but is still sent.
    const auto before = view->GetWorkingData();
    const int writes = leds->getNumTableWrites();
    view->HandleMidiMessage(Message({0xB0, 0x06, 0x01}), 0);
    ASSERT_TRUE(leds->waitUntilIdle());
    EXPECT_EQ(EntriesOf(view->GetWorkingData()), EntriesOf(before));
    EXPECT_EQ(leds->getNumTableWrites(), writes + 1);
}

TEST_F(CalibrationPage, RepliesThatAreMissingOrWrongTakeNothing)
{
    Start();
    const struct
    {
        const char* name;
        Sim::SimBoardLeds::Reply reply;
    } cases[] = {{"none", Sim::SimBoardLeds::Reply::none},
                 {"other manufacturer", Sim::SimBoardLeds::Reply::otherManufacturer},
                 {"other product", Sim::SimBoardLeds::Reply::otherProduct},
                 {"length one more", Sim::SimBoardLeds::Reply::lengthOneMore},
                 {"not whole entries", Sim::SimBoardLeds::Reply::notWholeEntries}};
    for (const auto& c : cases)
    {
        leds->setReply(c.reply);
        Activate();
        EXPECT_EQ(view->GetDataState(), View::NoData) << c.name;
        EXPECT_TRUE(view->GetDeviceData().empty()) << c.name;
        EXPECT_EQ(TextOf("errorLabel"), "ERROR: Failed to read calibration data from device") << c.name;
        EXPECT_TRUE(h.Find({"viewDevice", "rgbLedCalibration", "errorLabel"})->IsVisible(false)) << c.name;
        // Save only tries the read again; nothing is written or stored.
        const int stores = leds->getNumStores();
        const int writes = leds->getNumTableWrites();
        Click("saveButton");
        ASSERT_TRUE(leds->waitUntilIdle());
        EXPECT_EQ(leds->getNumStores(), stores) << c.name;
        EXPECT_EQ(leds->getNumTableWrites(), writes) << c.name;
        // Leaving stores nothing either.
        Deactivate();
        ASSERT_TRUE(leds->waitUntilIdle());
        EXPECT_EQ(leds->getNumStores(), stores) << c.name;
        EXPECT_EQ(leds->getTable(), boardTable) << c.name;
    }
    // An empty table is a table.
    leds->setReply(Sim::SimBoardLeds::Reply::noEntries);
    Activate();
    EXPECT_EQ(view->GetDataState(), View::Selecting);
    EXPECT_TRUE(view->GetDeviceData().empty());
    Deactivate();

    // Without the board the port does not open.
    leds->setReply(Sim::SimBoardLeds::Reply::table);
    board->unplug();
    Activate();
    EXPECT_EQ(view->GetDataState(), View::NoData);
    EXPECT_EQ(TextOf("errorLabel"), "ERROR: Failed to open MIDI device");
}

TEST_F(CalibrationPage, PressesWhileWritingChangeNothingAndTheWorkerRacesNothing)
{
    Start();
    Activate();
    std::atomic<bool> stop{false};
    std::atomic<int> seenWriting{0};
    std::atomic<int> changedWhileWriting{0};
    // The MIDI worker's part, on a thread of its own: pad presses and colour
    // steps while the UI thread saves, clears and reads.
    std::thread worker([&] {
        while (!stop)
        {
            if (view->GetDataState() == View::Writing)
            {
                const auto before = view->GetSelectedLEDs().size();
                view->HandleMidiMessage(Message({0x90, 0x22, 0x7F}), 0);
                const auto after = view->GetSelectedLEDs().size();
                if (view->GetDataState() == View::Writing)
                {
                    ++seenWriting;
                    if (before != after)
                        ++changedWhileWriting;
                }
            }
            else
            {
                view->HandleMidiMessage(Message({0xB0, 0x06, 0x01}), 0);
                view->HandleMidiMessage(Message({0x90, 0x23, 0x7F}), 0);
            }
            std::this_thread::sleep_for(1ms);
        }
    });
    Click("selectGreenButton");
    for (int i = 0; i < 3; ++i)
    {
        Click(i % 2 == 0 ? "saveButton" : "clearButton");
        Settle();
    }
    stop = true;
    worker.join();
    EXPECT_GT(seenWriting.load(), 0);
    EXPECT_EQ(changedWhileWriting.load(), 0);
    Deactivate();
}

TEST_F(CalibrationPage, APageWithoutOneOfItsLabelsIsNotMade)
{
    CaptureStderr quiet;
    InstallManager();
    StartEngine();
    try
    {
        h.CreateTop("calibrationMissingLabelMain");
        ADD_FAILURE() << "created";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_NE(std::string(error.what()).find("Null Pointer : Cannot find child stateBlueLabel"), std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find("Panel/UI/TestAppCommon/RGBLEDCalibrationView.cpp"), std::string::npos)
            << error.what();
    }
    quiet.Finish();
}
} // namespace
