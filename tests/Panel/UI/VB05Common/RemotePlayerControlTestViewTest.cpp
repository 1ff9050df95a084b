// The remote player control page on the fixture skin: the simulated board's
// remote stop and start messages (or the MIDI worker's hand-over of them)
// drive the two steps; focus opens the simulated sound card and the MIDI
// client, losing it closes both.

#include "Panel/UI/VB05Common/RemotePlayerControlTestView.h"

#include "Panel/UI/TestAppCommon/MidiMonitorPanel.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "sim/alsa/SimAlsa.h"
#include "tests/Panel/UI/TestAppCommon/MidiPageWorld.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
using namespace std::chrono_literals;
using Vx::RCPtr;
using VxTest::CaptureStderr;

Vx::MidiMessage Message(std::initializer_list<int> bytes)
{
    Vx::MidiMessage message;
    for (const int byte : bytes)
        message.Add(static_cast<signed char>(byte));
    return message;
}

Sim::SimSoundCard Rn12Card()
{
    Sim::SimSoundCard card;
    card.id = "RN12";
    card.description = "RN12, USB Audio, Direct hardware device without any conversions";
    Sim::SimPcmStream playback;
    playback.channelsMin = playback.channelsMax = 4;
    playback.rates = {44100, 96000};
    card.playback = playback;
    return card;
}

class RemotePlayerControl : public VxTest::MidiPageWorld
{
public:
    ~RemotePlayerControl() override
    {
        CloseTop();
        view = nullptr;
    }

    void Start()
    {
        alsa.setCards({Rn12Card()});
        CaptureStderr quiet;
        InstallManager();
        StartEngine();
        CreateMain("remoteMain");
        ASSERT_FALSE(device.IsNull());
        view = h.Find<Vx::LRemotePlayerControlTestView>({"viewDevice", "remoteStartTest"});
        ASSERT_FALSE(view.IsNull());
        device->AttachPage(view, 63);
        // The window focused the page's button when it was made: the page
        // starts off the focus, as the device view shows it.
        h.Find({"viewDevice", "elsewhere"})->SetFocus(true);
        // As the device view configures the page.
        Vx::LRemotePlayerControlTestView::Configuration configuration;
        configuration.remoteStartMessage = Message({0x90, 0x33, 0x7F});
        configuration.remoteStopMessage = Message({0x90, 0x32, 0x7F});
        configuration.openAudioDevice = true;
        configuration.audioDevice.mName = "RN12.*Direct hardware device without any conversions";
        configuration.audioDevice.mAudioType = Vx::LAudioDevice::kAudioTypeALSA;
        configuration.sampleRate = 44100.0;
        view->SetConfiguration(configuration);
        Settle();
        quiet.Finish();
    }

    std::string TextOf(const char* name)
    {
        return h.Find({"viewDevice", "remoteStartTest", name})->GetText().GetCString();
    }
    std::vector<std::int32_t> Statuses() { return {Value(63), Value(64), Value(65)}; }
    void ClickStart()
    {
        VxTest::SendFrom(h.Find({"viewDevice", "remoteStartTest", "startTestButton"}), Vx::Nid::kLeftClick);
    }

    // Idle passes until the page reaches the phase (bounded).
    bool IdleUntilPhase(std::int32_t phase)
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (view->GetPhase() != phase && std::chrono::steady_clock::now() < deadline)
        {
            Settle();
            std::this_thread::sleep_for(2ms);
        }
        return view->GetPhase() == phase;
    }

    Sim::SimAlsa alsa;
    RCPtr<Vx::LRemotePlayerControlTestView> view;
};

TEST_F(RemotePlayerControl, StopThenStartFromTheBoardPassesBothSteps)
{
    Start();
    EXPECT_STREQ(view->GetAudioDevice().mName.GetCString(),
                 "RN12, USB Audio, Direct hardware device without any conversions");
    EXPECT_EQ(TextOf("instructionsLabel"), "Press Start");
    EXPECT_EQ(TextOf("remoteStopTestStatusLabel"), "Remote stop: untested");

    CaptureStderr capture;
    h.Find({"viewDevice", "remoteStartTest", "startTestButton"})->SetFocus(true);
    const std::string trace = capture.Finish();
    EXPECT_NE(trace.find("Remote Player Control test starts listening to MIDI messages"), std::string::npos) << trace;
    ASSERT_FALSE(view->GetAudioClient().IsNull());
    EXPECT_EQ(view->GetAudioClient()->GetBufferSize(), 256);
    EXPECT_TRUE(view->GetMidiClient()->IsOpen());

    ClickStart();
    Settle();
    EXPECT_EQ(view->GetPhase(), 1);
    EXPECT_EQ(Statuses(), (std::vector<std::int32_t>{0, 3, 0}));
    EXPECT_EQ(TextOf("instructionsLabel"), "Press remote stop");
    EXPECT_EQ(TextOf("remoteStopTestStatusLabel"), "Remote stop: testing");

    // Another velocity is neither control: the filter drops it.
    ASSERT_TRUE(board->send({0x90, 0x33, 0x40}));
    ASSERT_TRUE(board->send({0x90, 0x32, 0x7F}));
    ASSERT_TRUE(IdleUntilPhase(2));
    EXPECT_EQ(Statuses(), (std::vector<std::int32_t>{0, 2, 3}));
    ASSERT_TRUE(board->send({0x90, 0x33, 0x7F}));
    ASSERT_TRUE(IdleUntilPhase(3));
    EXPECT_EQ(Statuses(), (std::vector<std::int32_t>{2, 2, 2}));
    EXPECT_EQ(TextOf("instructionsLabel"), "Completed");
    EXPECT_EQ(TextOf("remoteStopTestStatusLabel"), "Remote stop: passed");
    EXPECT_EQ(TextOf("remoteStartTestStatusLabel"), "Remote start: passed");
    EXPECT_EQ(view->GetTestResult(), Vx::ITestModule::kPassed);

    // Leaving the page closes MIDI and the card.
    CaptureStderr leaving;
    h.Find({"viewDevice", "elsewhere"})->SetFocus(true);
    const std::string left = leaving.Finish();
    EXPECT_NE(left.find("Remote Player Control test stops listening to MIDI messages"), std::string::npos) << left;
    EXPECT_TRUE(view->GetAudioClient().IsNull());
    EXPECT_FALSE(view->GetMidiClient()->IsOpen());
    // The card was opened at the configured rate and is closed again.
    const auto log = alsa.log("RN12");
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string& line) { return line.find("rate=44100") != std::string::npos; }),
              log.end());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "close");
}

// The window owns the page through its controls: a reference back from the
// page would keep the window, every page in it and their clients' MIDI ports
// alive after the application let go of the window at exit.
TEST_F(RemotePlayerControl, ShowingThePageKeepsNoHoldOnItsWindow)
{
    const auto outsideReferences = [this] { return h.window->GetRefCount() - h.window->GetContainedRefCount(); };
    // The window's holders before it has any page.
    const std::uint32_t empty = outsideReferences();
    Start();

    CaptureStderr quiet;
    h.Find({"viewDevice", "remoteStartTest", "startTestButton"})->SetFocus(true);
    ASSERT_TRUE(view->GetMidiClient()->IsOpen());
    // The worker's news reach the page through the window.
    ClickStart();
    Settle();
    ASSERT_TRUE(board->send({0x90, 0x32, 0x7F}));
    EXPECT_TRUE(IdleUntilPhase(2));
    h.Find({"viewDevice", "elsewhere"})->SetFocus(true);
    quiet.Finish();
    EXPECT_FALSE(view->GetMidiClient()->IsOpen());

    // Without its controls the window has its first holders only, though
    // the page itself lives on.
    CloseTop();
    Settle();
    EXPECT_EQ(outsideReferences(), empty);
}

TEST_F(RemotePlayerControl, AnyMessageOutOfTurnFailsBothSteps)
{
    const auto stop = Message({0x90, 0x32, 0x7F});
    const auto start = Message({0x90, 0x33, 0x7F});
    struct Case
    {
        const char* name;
        bool pressStart;
        std::vector<Vx::MidiMessage> messages;
        std::vector<std::int32_t> statuses;
        std::int32_t phase;
    };
    const Case cases[] = {
        {"before the start button", false, {stop}, {1, 1, 1}, 3},
        {"start first", true, {start}, {1, 1, 1}, 3},
        {"stop twice", true, {stop, stop}, {1, 1, 1}, 3},
        {"after completion nothing changes", true, {stop, start, stop, start}, {2, 2, 2}, 3},
        {"stop only", true, {stop}, {0, 2, 3}, 2},
    };
    Start();
    // The page's window takes the worker's news once the page is shown.
    h.Find({"viewDevice", "remoteStartTest", "startTestButton"})->SetFocus(true);
    for (const Case& c : cases)
    {
        view->ResetTest();
        Settle();
        if (c.pressStart)
            ClickStart();
        for (const auto& message : c.messages)
        {
            // As the MIDI worker hands it over; taken at the next idle pass.
            view->HandleMidiMessage(message, 0);
            Settle();
        }
        EXPECT_EQ(Statuses(), c.statuses) << c.name;
        EXPECT_EQ(view->GetPhase(), c.phase) << c.name;
    }
    // The start button after completion starts again.
    ClickStart();
    Settle();
    EXPECT_EQ(view->GetPhase(), 1);
    EXPECT_EQ(Statuses(), (std::vector<std::int32_t>{0, 3, 0}));
}
} // namespace
