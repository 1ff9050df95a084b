// The motor diagnostic page on its fixture skin: what showing, hiding and each
// button send through the real MIDI client, judged by what the simulated
// controller board receives and what its platter motor then does.

#include "Panel/UI/MotorDiagnosticView.h"

#include "JuceBackend/juce_linux_SequencerCalls.h"
#include "Panel/Engine/TestAppCommon/MidiManager.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "sim/SimControllerBoard.h"
#include "sim/SimPlatterMotor.h"
#include "sim/SimSequencer.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/ViewHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using Vx::RCPtr;
using Bytes = std::vector<int>;

// The manager as the application's for its lifetime.
class ScopedMidiManager
{
public:
    // Stores the manager first, then installs the provider, so the provider never hands out a
    // stale manager.
    explicit ScopedMidiManager(const RCPtr<Vx::LMidiManager>& manager)
    {
        Current() = manager;
        Vx::SetMidiManagerProvider(&Provide);
    }
    // Clears the provider before dropping the manager, so nothing is handed out after the scope
    // ends.
    ~ScopedMidiManager()
    {
        Vx::SetMidiManagerProvider(nullptr);
        Current() = nullptr;
    }
    // Not copyable: a copy's destructor would clear the provider under the original.
    ScopedMidiManager(const ScopedMidiManager&) = delete;
    ScopedMidiManager& operator=(const ScopedMidiManager&) = delete;

private:
    // One function-local static shared by all scopes, because the provider is a plain function
    // that cannot capture; a new scope replaces the old one's manager.
    static RCPtr<Vx::LMidiManager>& Current()
    {
        static RCPtr<Vx::LMidiManager> manager;
        return manager;
    }
    static RCPtr<Vx::LMidiManager> Provide() { return Current(); }
};

// Application() is called once only to read the goldens folder, from which the fixture folder is
// derived.
VxTest::HarnessSetup MotorPageSetup()
{
    // The fixture folder lies beside the views' golden pictures.
    return VxTest::ViewHarness::Application(VxTest::ViewHarness::Application().goldens + "/../fixtures/motordiag");
}

// What the start button sends.
const Bytes kStart{0xB0, 0x41, 0x00};
// What the stop button sends, and what hiding or closing a shown page sends.
const Bytes kStop{0xB0, 0x42, 0x00};
// The six messages a showing sends, in this order.
const std::vector<Bytes> kDefaults{{0xB0, 0x46, 0x00}, {0xB0, 0x45, 0x00}, {0xB0, 0x69, 0x3F},
                                   {0xB0, 0x49, 0x7F}, {0xB0, 0x6A, 0x3F}, {0xB0, 0x4A, 0x7F}};
// Every button of the page, clicked together where the test needs all of them.
constexpr const char* kButtons[] = {"instantStartButton", "instantStopButton", "set33RpmButton",
                                    "set45RpmButton",     "forwardButton",     "reverseButton"};

class MotorDiagnosticPage : public ::testing::Test
{
protected:
    MotorDiagnosticPage()
    {
        // Only the board: Midi Through would cost an inquiry's time-out.
        sequencer.removeDevice(Sim::SimSequencer::midiThroughClient);
        // The simulated board on the sequencer, with the platter motor driven by what it receives.
        board = std::make_unique<Sim::SimControllerBoard>(sequencer, "Control Surface");
        motor = std::make_unique<Sim::SimPlatterMotor>(*board);
    }
    // Closing the page first releases its client before the manager and the scope go.
    ~MotorDiagnosticPage() override
    {
        // The page's client holds the manager's ports.
        CloseTop();
        scope.reset();
        manager = nullptr;
        motor.reset();
    }

    // With detect false the manager is made but finds no ports, so the page has no board to send
    // to.
    void InstallManager(bool detect = true)
    {
        const VxTest::CaptureStderr quiet;
        // The old scope goes first, because its destructor clears the provider and would undo the
        // new one.
        scope.reset();
        manager = Vx::LMidiManager::Create();
        scope = std::make_unique<ScopedMidiManager>(manager);
        if (detect)
        {
            ASSERT_EQ(manager->DetectPorts(), 0);
        }
        // The detection's identity request is not the page's.
        board->waitUntilIdle();
        // From here on Received reports only what the page sends.
        seen = board->getReceivedMessages().size();
    }
    // The page is found but stays hidden here; its client opens only when it is shown.
    void Start(const char* top = "motorMain")
    {
        VxTest::CaptureStderr quiet;
        h.CreateTop(top);
        quiet.Finish();
        view = h.Find<Vx::LMotorDiagnosticView>({"pageHolder", "motorDiagnostic"});
        ASSERT_FALSE(view.IsNull());
    }
    // Replacing the top with an empty one closes the page; when the page was shown, closing it
    // sends a stop.
    void CloseTop()
    {
        view = nullptr;
        if (!h.window.IsNull())
            h.window->CreateTopControl(Vx::StringT<char, unsigned short>());
    }
    // Toggles the page's holder, not the page itself; the page follows its holder.
    void Show(bool shown)
    {
        const VxTest::CaptureStderr quiet;
        h.Find({"pageHolder"})->SetVisible(shown);
    }
    // A click notification from the button itself, with no pointer position.
    void Click(const char* button)
    {
        const VxTest::CaptureStderr quiet;
        VxTest::SendFrom(h.Find({"pageHolder", "motorDiagnostic", button}), Vx::Nid::kLeftClick);
    }
    // What reached the board since the last call.
    std::vector<Bytes> Received()
    {
        // Waits for the board to take in every message sent so far, so none is missed and reported
        // on the next call.
        board->waitUntilIdle();
        const auto messages = board->getReceivedMessages();
        std::vector<Bytes> out;
        for (std::size_t i = seen; i < messages.size(); ++i)
            out.emplace_back(messages[i].begin(), messages[i].end());
        seen = messages.size();
        return out;
    }
    // Polls every 2 ms for up to 5 s and returns the condition's last evaluation.
    static bool WaitFor(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        return condition();
    }

    Sim::SimSequencer sequencer;
    // Installed on the simulated sequencer for the fixture's lifetime.
    juce::ScopedSequencerCalls installed{sequencer};
    std::unique_ptr<Sim::SimControllerBoard> board;
    std::unique_ptr<Sim::SimPlatterMotor> motor;
    RCPtr<Vx::LMidiManager> manager;
    std::unique_ptr<ScopedMidiManager> scope;
    VxTest::ViewHarness h{MotorPageSetup()};
    RCPtr<Vx::LMotorDiagnosticView> view;
    std::size_t seen = 0;
};

TEST_F(MotorDiagnosticPage, ShowingSetsTheMotorUpWithoutStartingItAndHidingStopsIt)
{
    InstallManager();
    Start();
    // A page made hidden sends nothing, and its client stays closed.
    EXPECT_TRUE(Received().empty());
    EXPECT_FALSE(view->GetMidiClient()->IsOpen());

    Show(true);
    EXPECT_TRUE(view->GetMidiClient()->IsOpen());
    // Showing sends the six set-up messages and leaves the motor stopped, never started.
    EXPECT_EQ(Received(), kDefaults);
    EXPECT_FALSE(motor->isRunning());
    EXPECT_EQ(motor->getNumStarts(), 0);
    EXPECT_EQ(motor->getDirection(), 0);
    EXPECT_EQ(motor->getSpeed(), 0);
    EXPECT_EQ(motor->getParameterA(), 8191);
    EXPECT_EQ(motor->getParameterB(), 8191);
    h.ExpectPicture("motordiag-page");

    Show(false);
    // Hiding sends the stop alone, and closes the client.
    EXPECT_EQ(Received(), std::vector<Bytes>{kStop});
    EXPECT_FALSE(view->GetMidiClient()->IsOpen());
    EXPECT_EQ(motor->getNumStops(), 1);

    // Shown again, it sets the motor up again.
    Show(true);
    EXPECT_EQ(Received(), kDefaults);
    // Showing again repeats the set-up and leaves the result untested.
    EXPECT_EQ(view->GetTestResult(), Vx::ITestModule::kUntested);
}

TEST_F(MotorDiagnosticPage, EachButtonSendsItsCommandAndTheMotorFollows)
{
    InstallManager();
    Start();
    Show(true);
    Received();
    struct Case
    {
        const char* button;
        Bytes sent;
        bool running;
        int direction;
        int speed;
    };
    // In this order each click changes what the motor does.
    const Case cases[] = {
        {"set45RpmButton", {0xB0, 0x45, 0x01}, false, 0, 1}, {"reverseButton", {0xB0, 0x46, 0x01}, false, 1, 1},
        {"instantStartButton", kStart, true, 1, 1},          {"set33RpmButton", {0xB0, 0x45, 0x00}, true, 1, 0},
        {"forwardButton", {0xB0, 0x46, 0x00}, true, 0, 0},   {"instantStopButton", kStop, false, 0, 0},
    };
    // Each click sends exactly one message, and the motor's state follows it before the next
    // click.
    for (const Case& c : cases)
    {
        Click(c.button);
        EXPECT_EQ(Received(), std::vector<Bytes>{c.sent}) << c.button;
        EXPECT_EQ(motor->isRunning(), c.running) << c.button;
        EXPECT_EQ(motor->getDirection(), c.direction) << c.button;
        EXPECT_EQ(motor->getSpeed(), c.speed) << c.button;
        EXPECT_EQ(view->GetTestResult(), Vx::ITestModule::kUntested) << c.button;
    }
    // Over the six clicks the motor starts once and stops once.
    EXPECT_EQ(motor->getNumStarts(), 1);
    EXPECT_EQ(motor->getNumStops(), 1);
}

TEST_F(MotorDiagnosticPage, AClickOnTheScreenStartsTheMotorTurning)
{
    InstallManager();
    Start();
    Show(true);
    Received();
    // The start button's middle: the page area begins 128 pixels down.
    h.Replay("2000 down 1 330 308\n2010 up 1 330 308\n");
    EXPECT_EQ(Received(), std::vector<Bytes>{kStart});
    // The motor's reports come after the message, so they are waited for rather than checked at
    // once.
    EXPECT_TRUE(WaitFor([&] { return motor->getNumReports() > 0; }));
}

TEST_F(MotorDiagnosticPage, NothingIsSentWhileThePageIsHiddenOrTheBoardIsMissing)
{
    // Two passes in one fixture; each ends with CloseTop, so the next pass builds a fresh page
    // over a new manager.
    for (const bool detect : {true, false})
    {
        SCOPED_TRACE(detect ? "board found" : "no board found");
        InstallManager(detect);
        Start();
        // While the page is hidden, clicks send nothing, with or without a board.
        for (const char* button : kButtons)
            Click(button);
        EXPECT_TRUE(Received().empty());

        Show(true);
        // Without detection, showing sends nothing either.
        EXPECT_EQ(Received(), detect ? kDefaults : std::vector<Bytes>{});
        Show(false);
        // Drops the stop that hiding sent.
        Received();
        for (const char* button : kButtons)
            Click(button);
        EXPECT_TRUE(Received().empty());
        EXPECT_EQ(motor->getNumStarts(), 0);
        CloseTop();
    }
}

TEST_F(MotorDiagnosticPage, APageClosedWhileShownStopsTheMotor)
{
    InstallManager();
    Start();
    Show(true);
    Click("instantStartButton");
    // The last message, since Received also returns the set-up messages that showing sent.
    EXPECT_EQ(Received().back(), kStart);
    ASSERT_TRUE(motor->isRunning());

    // Closing the window's page hides it first.
    CloseTop();
    EXPECT_EQ(Received(), std::vector<Bytes>{kStop});
    EXPECT_FALSE(motor->isRunning());
}

TEST_F(MotorDiagnosticPage, AMissingButtonStopsTheCreationWithItsName)
{
    InstallManager();
    VxTest::CaptureStderr quiet;
    try
    {
        // The skin lacks the reverse button, so creation throws instead of returning a page.
        h.CreateTop("motorMainWithoutReverse");
        ADD_FAILURE() << "created";
    }
    catch (const std::runtime_error& error)
    {
        const std::string text = error.what();
        // The message names the missing child and the page's source file.
        EXPECT_NE(text.find("Runtime Error : Null Pointer : Failed to find reverseButton child control :  : "),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("Panel/UI/MotorDiagnosticView.cpp : Line "), std::string::npos) << text;
    }
    quiet.Finish();
    // The failed page sent nothing to the board.
    EXPECT_TRUE(Received().empty());

    // The application goes on: the whole page is made from the same skin.
    Start();
    Show(true);
    EXPECT_EQ(Received(), kDefaults);
}
TEST_F(MotorDiagnosticPage, APageMadeShownIsSetUpAsIfItHadJustBeenShown)
{
    InstallManager();
    // A top whose page sits directly under it, with no hidden holder, so the page is visible from
    // the start.
    const auto top = h.Describe("shownMain", nullptr, Vx::RectT<double>{0, 0, 1280, 800}, "Framework.Panel");
    const auto page =
        h.Describe("motorDiagnostic", top, Vx::RectT<double>{0, 128, 1280, 672}, "TestApp.Diagnostic.MotorTestView");
    // Six buttons in a row, 200 pixels apart starting at x = 40.
    double x = 40;
    for (const char* button : kButtons)
    {
        h.Describe(button, page, Vx::RectT<double>{x, 40, 180, 120}, "Framework.Button");
        x += 200;
    }
    VxTest::CaptureStderr quiet;
    h.CreateTop("shownMain");
    quiet.Finish();
    const auto shown = h.Find<Vx::LMotorDiagnosticView>({"motorDiagnostic"});
    ASSERT_FALSE(shown.IsNull());
    ASSERT_TRUE(shown->IsVisible(true));
    // Created visible, the page opens its client and sends the set-up at once, with no Show.
    EXPECT_TRUE(shown->GetMidiClient()->IsOpen());
    EXPECT_EQ(Received(), kDefaults);
    VxTest::SendFrom(h.Find({"motorDiagnostic", "instantStartButton"}), Vx::Nid::kLeftClick);
    EXPECT_EQ(Received(), std::vector<Bytes>{kStart});
    EXPECT_TRUE(motor->isRunning());
}
} // namespace
