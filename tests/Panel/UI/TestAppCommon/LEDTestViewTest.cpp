// The LED test page on the fixture skin, driven by the simulated board's
// encoder: every step sends what puts the board's LEDs into the state the
// page shows, and after each step the board's LEDs and the page's looks agree.

#include "Panel/UI/TestAppCommon/LEDTestView.h"

#include "Panel/UI/TestAppCommon/ManualVerificationTestPanel.h"
#include "Panel/UI/TestAppCommon/UIUtils.h"
#include "VxFramework/Notification/Holder.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "sim/SimBoardLeds.h"
#include "tests/Panel/UI/TestAppCommon/MidiPageWorld.h"
#include "tests/support/Assertions.h"

#include <chrono>
#include <thread>

namespace
{
using namespace std::chrono_literals;
using Vx::LLEDTestView;
using Vx::RCPtr;
using VxTest::CaptureStderr;
using Bytes = std::vector<int>;

Bytes BytesOfMessage(const Vx::MidiMessage& message)
{
    Bytes out;
    for (std::uint32_t i = 0; i < message.GetCount(); ++i)
        out.push_back(static_cast<unsigned char>(message.GetDataConst()[i]));
    return out;
}

struct Step
{
    LLEDTestView::LEDSubtest subtest;
    std::int32_t led;
    std::int32_t look;
    bool operator==(const Step& other) const
    {
        return subtest == other.subtest &&
               (subtest != LLEDTestView::SingleLED || (led == other.led && look == other.look));
    }
};

std::ostream& operator<<(std::ostream& out, const Step& step)
{
    return out << "subtest " << step.subtest << " (" << step.led << ", " << step.look << ")";
}

class LedPage : public VxTest::MidiPageWorld
{
public:
    ~LedPage() override
    {
        CloseTop();
        view = nullptr;
    }

    void Start()
    {
        CaptureStderr quiet;
        InstallManager();
        StartEngine();
        CreateMain("ledMain");
        ASSERT_FALSE(device.IsNull());
        view = h.Find<LLEDTestView>({"viewDevice", "ledTest"});
        ASSERT_FALSE(view.IsNull());
        device->AttachPage(view, 49);
        h.Find({"viewDevice", "elsewhere"})->SetFocus(true);
        Settle();
        quiet.Finish();
    }

    std::string Trace(const std::function<void()>& action)
    {
        CaptureStderr capture;
        action();
        return capture.Finish();
    }
    void Activate() { h.Find({"viewDevice", "ledTest"})->SetFocus(true); }
    void Deactivate() { h.Find({"viewDevice", "elsewhere"})->SetFocus(true); }
    std::string StatusText() { return h.Find({"viewDevice", "ledTest", "midiStatusLabel"})->GetText().GetCString(); }
    bool PanelVisible() { return h.Find({"viewDevice", "ledTest", "manualVerificationTest"})->IsVisible(false); }
    Step Now() { return {view->GetSubtest(), view->GetCurrentLED(), view->GetCurrentLook()}; }

    // Turns the board's encoder one detent and waits until the page took it.
    void Turn(bool up, const Step& expected)
    {
        ASSERT_TRUE(board->send({0xB0, 0x06, static_cast<std::uint8_t>(up ? 0x01 : 0x7F)}));
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!(Now() == expected) && std::chrono::steady_clock::now() < deadline)
        {
            Settle();
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_EQ(Now(), expected);
        ASSERT_TRUE(board->waitUntilIdle());
    }

    // Messages the board took since the mark.
    std::vector<Bytes> Since(std::size_t mark)
    {
        EXPECT_TRUE(board->waitUntilIdle());
        const auto all = board->getReceivedMessages();
        std::vector<Bytes> out;
        for (std::size_t i = mark; i < all.size(); ++i)
            out.emplace_back(all[i].begin(), all[i].end());
        return out;
    }
    std::size_t Mark() { return board->getReceivedMessages().size(); }

    // The look the control shows alone.
    static int ShownLook(const RCPtr<Vx::LControl>& control)
    {
        int shown = -1;
        for (std::uint32_t i = 0; i < control->GetLookCount(); ++i)
        {
            if (control->GetLookWeight(static_cast<std::int32_t>(i)) > 0.0f)
                shown = shown == -1 ? static_cast<int>(i) : -2;
        }
        return shown;
    }

    // Every LED of the board shows what its control on the page shows.
    void ExpectBoardMatchesScreen(const std::string& where)
    {
        ASSERT_TRUE(board->waitUntilIdle());
        const auto& bindings = view->GetBindings();
        for (std::uint32_t i = 0; i < bindings.GetCount(); ++i)
        {
            const Vx::LEDBinding& binding = *bindings.GetAtConst(i);
            const auto control = Vx::UIUtils::FindControlByPath(RCPtr<Vx::LControl>(view.Get()), binding.controlPath);
            ASSERT_FALSE(control.IsNull());
            const int look = ShownLook(control);
            const Bytes off = BytesOfMessage(*binding.offLook.messages.GetAtConst(0));
            const std::string name = binding.controlPath.GetAtConst(1)->GetCString();
            if (off.size() == 3)
            {
                const int value = leds->getNoteLed(off[1]);
                EXPECT_EQ(value != 0, look == 1) << where << ": " << name << " look " << look << " board " << value;
                EXPECT_TRUE(look == 0 || look == 1) << where << ": " << name;
            }
            else
            {
                static const Sim::SimBoardLeds::Color kColors[] = {
                    {0, 0, 0}, {127, 127, 127}, {127, 0, 0}, {0, 127, 0}, {0, 0, 127}};
                ASSERT_GE(look, 0) << where << ": " << name;
                const auto color = leds->getRgbLed(0, off[9]);
                EXPECT_TRUE(color == kColors[look])
                    << where << ": " << name << " look " << look << " board " << int(color.red) << " "
                    << int(color.green) << " " << int(color.blue);
            }
        }
    }

    std::unique_ptr<Sim::SimBoardLeds> leds = std::make_unique<Sim::SimBoardLeds>(sequencer, *board);
    RCPtr<LLEDTestView> view;
};

TEST_F(LedPage, TheEncoderStepsThroughEveryLedAndTheBoardShowsWhatThePageShows)
{
    Start();
    EXPECT_EQ(StatusText(), "Controller not connected");
    EXPECT_EQ(view->GetBindings().GetCount(), 45u);
    EXPECT_FALSE(PanelVisible());

    const std::string activation = Trace([&] { Activate(); });
    EXPECT_NE(activation.find("LED Test activates"), std::string::npos) << activation;
    EXPECT_EQ(StatusText(), "Controller connected: turn the encoder to step");
    EXPECT_TRUE(view->GetLEDClient()->IsOpen());

    std::size_t mark = Mark();
    Turn(true, {LLEDTestView::AllOn, 0, 0});
    EXPECT_EQ(Since(mark), (std::vector<Bytes>{{0x90, 0x75, 0x01}}));
    ExpectBoardMatchesScreen("all on");

    mark = Mark();
    Turn(true, {LLEDTestView::AllOff, 0, 0});
    EXPECT_EQ(Since(mark), (std::vector<Bytes>{{0x80, 0x75, 0x00}, {0x80, 0x75, 0x00}}));
    ExpectBoardMatchesScreen("all off");

    mark = Mark();
    Turn(true, {LLEDTestView::SingleLED, 0, 0});
    EXPECT_EQ(Since(mark), (std::vector<Bytes>{{0x90, 0x2D, 0x02}}));
    ExpectBoardMatchesScreen("first LED");

    mark = Mark();
    Turn(true, {LLEDTestView::SingleLED, 1, 0});
    EXPECT_EQ(Since(mark), (std::vector<Bytes>{{0x80, 0x2D, 0x00}, {0x90, 0x2E, 0x02}}));

    // Every LED in each of its test looks: the RGB ones in red, green and
    // blue (the wheel ring in white too), then the verdict.
    const auto& bindings = view->GetBindings();
    const Vx::MidiPortProperties port = Vx::GetMidiPortPropertiesByFunction(0, 0);
    const int dd = static_cast<unsigned char>(port.deviceID);
    const int pp = static_cast<unsigned char>(port.productID);
    for (std::int32_t led = 1; led < 45; ++led)
    {
        const auto looks =
            static_cast<std::int32_t>(bindings.GetAtConst(static_cast<std::uint32_t>(led))->testLooks.GetCount());
        for (std::int32_t look = led == 1 ? 1 : 0; look < looks; ++look)
        {
            mark = Mark();
            Turn(true, {LLEDTestView::SingleLED, led, look});
            ExpectBoardMatchesScreen("LED " + std::to_string(led) + " look " + std::to_string(look));
            if (led == 6 && look == 0)
            {
                // button05Layer in red after the previous LED went off.
                const auto sent = Since(mark);
                ASSERT_EQ(sent.size(), 2u);
                EXPECT_EQ(sent[1],
                          (Bytes{0xF0, 0x00, 0x3A, 0x51, dd, pp, 0x03, 0x00, 0x04, 0x0B, 0x7F, 0x00, 0x00, 0xF7}));
            }
        }
    }
    Turn(true, {LLEDTestView::ManualVerification, 0, 0});
    EXPECT_TRUE(PanelVisible());
    ExpectBoardMatchesScreen("verification");
    // Further turns change nothing.
    mark = Mark();
    SendAndSettle({{0xB0, 0x06, 0x01}, {0xB0, 0x06, 0x02}}); // the second is not the increment message
    EXPECT_EQ(Now(), (Step{LLEDTestView::ManualVerification, 0, 0}));
    EXPECT_TRUE(Since(mark).empty());

    // Back from the verdict: the last look of the last LED, panel hidden.
    Turn(false, {LLEDTestView::SingleLED, 44, 0});
    EXPECT_FALSE(PanelVisible());
    ExpectBoardMatchesScreen("back from the verdict");

    mark = Mark();
    const std::string deactivation = Trace([&] { Deactivate(); });
    EXPECT_NE(deactivation.find("LED Test deactivates"), std::string::npos) << deactivation;
    EXPECT_EQ(Now(), (Step{LLEDTestView::Idle, 0, 0}));
    EXPECT_EQ(Since(mark), (std::vector<Bytes>{{0x80, 0x30, 0x00}, {0x80, 0x75, 0x00}}));
    EXPECT_FALSE(view->GetLEDClient()->IsOpen());
    EXPECT_EQ(StatusText(), "Controller not connected");
    ExpectBoardMatchesScreen("deactivated");

    // Activating again starts at the beginning.
    Activate();
    Turn(true, {LLEDTestView::AllOn, 0, 0});
}

// A board whose USB LED (note 2D) is dead: the page shows that LED lit at
// all on and at its own step while the board keeps it dark, and the board's
// record of what lit leaves it out.
TEST_F(LedPage, ABoardWithADeadLedShowsItDarkWhereThePageShowsItLit)
{
    leds->killNoteLed(0x2D);
    Start();
    Activate();
    Turn(true, {LLEDTestView::AllOn, 0, 0});
    ASSERT_TRUE(board->waitUntilIdle());
    EXPECT_EQ(leds->getNoteLed(0x2D), 0);
    EXPECT_NE(leds->getNoteLed(0x2E), 0);
    Turn(true, {LLEDTestView::AllOff, 0, 0});
    for (const std::int32_t led : {0, 1})
    {
        Turn(true, {LLEDTestView::SingleLED, led, 0});
        ASSERT_TRUE(board->waitUntilIdle());
        EXPECT_EQ(leds->getNoteLed(0x2D + led), led == 0 ? 0 : 2) << led;
    }
    EXPECT_EQ(leds->getLitNotes(), (std::vector<int>{0x2E}));
}

// The window owns the page through its controls: a reference back from the
// page would keep the window, every page in it and their clients' MIDI ports
// alive after the application let go of the window at exit.
TEST_F(LedPage, ThePageKeepsNoHoldOnItsWindow)
{
    const auto outsideReferences = [this] { return h.window->GetRefCount() - h.window->GetContainedRefCount(); };
    // The window's holders before it has any page.
    const std::uint32_t empty = outsideReferences();
    Start();
    Trace([this] { Activate(); });
    // The worker's steps reach the page through the window.
    Turn(true, {LLEDTestView::AllOn, 0, 0});
    Trace([this] { Deactivate(); });

    // Without its controls the window has its first holders only, though
    // the page itself lives on.
    CloseTop();
    Settle();
    EXPECT_EQ(outsideReferences(), empty);
}

TEST_F(LedPage, StepsBackFollowTheTable)
{
    Start();
    Activate();
    const auto next = [&] { view->GotoNextSubtest(nullptr, nullptr); };
    const auto previous = [&] { view->GotoPreviousSubtest(nullptr, nullptr); };
    struct Case
    {
        const char* name;
        int forward; // increments from Idle
        Step expected;
        std::vector<Bytes> sent;
    };
    const Vx::MidiPortProperties port = Vx::GetMidiPortPropertiesByFunction(0, 0);
    const int dd = static_cast<unsigned char>(port.deviceID);
    const int pp = static_cast<unsigned char>(port.productID);
    const auto rgb = [&](int number, int r, int g, int b) {
        return Bytes{0xF0, 0x00, 0x3A, 0x51, dd, pp, 0x03, 0x00, 0x04, number, r, g, b, 0xF7};
    };
    const Case cases[] = {
        {"idle", 0, {LLEDTestView::Idle, 0, 0}, {}},
        {"all on", 1, {LLEDTestView::AllOn, 0, 0}, {}},
        {"all off goes on without all off first", 2, {LLEDTestView::AllOn, 0, 0}, {{0x90, 0x75, 0x01}}},
        {"first LED", 3, {LLEDTestView::AllOff, 0, 0}, {{0x80, 0x2D, 0x00}, {0x80, 0x75, 0x00}}},
        {"second look of an RGB LED",
         3 + 6 + 1,
         {LLEDTestView::SingleLED, 6, 0},
         {rgb(0x0B, 0, 0, 0), rgb(0x0B, 127, 0, 0)}},
        {"first look of the LED after",
         3 + 6 + 3,
         {LLEDTestView::SingleLED, 6, 2},
         {{0x80, 0x12, 0x00}, rgb(0x0B, 0, 0, 127)}},
    };
    for (const Case& c : cases)
    {
        view->ResetTest();
        for (int i = 0; i < c.forward; ++i)
            next();
        const std::size_t mark = Mark();
        previous();
        EXPECT_EQ(Now(), c.expected) << c.name;
        EXPECT_EQ(Since(mark), c.sent) << c.name;
        ExpectBoardMatchesScreen(c.name);
    }

    // From the verdict back to the wheel ring's white look, the last LED's.
    view->ResetTest();
    while (view->GetSubtest() != LLEDTestView::ManualVerification)
        next();
    EXPECT_TRUE(PanelVisible());
    previous();
    EXPECT_EQ(Now(), (Step{LLEDTestView::SingleLED, 44, 0}));
    EXPECT_FALSE(PanelVisible());

    // A reset returns to idle, clears the verdict and keeps the encoder open.
    while (view->GetSubtest() != LLEDTestView::ManualVerification)
        next();
    VxTest::SendFrom(h.Find({"viewDevice", "ledTest", "manualVerificationTest", "passButton"}), Vx::Nid::kLeftClick);
    Settle();
    EXPECT_EQ(view->GetTestResult(), Vx::ITestModule::kPassed);
    view->ResetTest();
    Settle();
    EXPECT_EQ(Now(), (Step{LLEDTestView::Idle, 0, 0}));
    EXPECT_FALSE(PanelVisible());
    EXPECT_EQ(view->GetTestResult(), Vx::ITestModule::kUntested);
    Turn(true, {LLEDTestView::AllOn, 0, 0});
}

TEST_F(LedPage, ConnectionNoticesRefreshOnlyAVisiblePageAndOthersAreRefused)
{
    Start();
    Activate();
    for (int i = 0; i < 3 + 6; ++i)
        view->GotoNextSubtest(nullptr, nullptr);
    ASSERT_EQ(Now(), (Step{LLEDTestView::SingleLED, 6, 0}));
    const auto center = h.app->GetDefaultNotificationCenter();
    const auto notice = [&](int status) {
        center->PostNotification(Vx::Nid::kMidiInputDeviceConnectionStatusChanged,
                                 Vx::MakeRCPtr<Vx::LMidiDeviceConnectionStatusChangedNotification>(
                                     Vx::StringT<char, unsigned short>("Control Surface"), status));
        Settle();
    };

    // Disconnected: nothing to send.
    std::size_t mark = Mark();
    notice(1);
    EXPECT_TRUE(Since(mark).empty());

    // Connected again: all off, then the current look once more.
    notice(0);
    const auto sent = Since(mark);
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent.front(), (Bytes{0x80, 0x75, 0x00}));
    EXPECT_EQ(sent.back()[10], 0x7F); // red again
    ExpectBoardMatchesScreen("refreshed");

    // Another payload: an assertion, nothing sent, never a crash.
    mark = Mark();
    CaptureStderr capture;
    center->PostNotification(Vx::Nid::kMidiInputDeviceConnectionStatusChanged, Vx::MakeRCPtr<Vx::LHolder<int>>(0));
    Settle();
    EXPECT_GE(VxTest::AssertionsIn(capture.Finish(), "LEDTestView.cpp"), 1);
    EXPECT_TRUE(Since(mark).empty());
    EXPECT_EQ(Now(), (Step{LLEDTestView::SingleLED, 6, 0}));

    // A hidden page ignores the news.
    h.Find({"viewDevice", "ledTest"})->SetVisible(false);
    mark = Mark();
    notice(0);
    EXPECT_TRUE(Since(mark).empty());
}

TEST_F(LedPage, APageWithoutOneOfItsLedControlsIsNotMade)
{
    CaptureStderr quiet;
    InstallManager();
    StartEngine();
    try
    {
        h.CreateTop("ledMissingBindingMain");
        ADD_FAILURE() << "created";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_NE(std::string(error.what()).find("Null Pointer : Cannot find descendent control"), std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find("Panel/UI/TestAppCommon/LEDTestView.cpp"), std::string::npos)
            << error.what();
    }
    quiet.Finish();
}

TEST_F(LedPage, PictureOfTheRedLayerButton)
{
    Start();
    Activate();
    for (int i = 0; i < 3 + 6; ++i)
        view->GotoNextSubtest(nullptr, nullptr);
    Settle();
    h.ExpectPicture("ledviews-led-single-red");
}
} // namespace
