// The audio output test's page on its fixture skin, playing on the simulated
// sound card shaped as the device's four-output card: what the card played
// is read back and checked sample by sample.  Showing a configuration's tab
// plays its rate with every channel silent until the operator picks
// channels; switching tabs or hiding the page stops it; the verdicts of both
// tabs make the page's result.  Faults: no card, a card that stops playing,
// a page without its configuration, a skin without the panel.

#include "Panel/UI/TestAppCommon/AudioOutTestView.h"

#include "Panel/UI/TestAppCommon/ManualVerificationTestPanel.h"
#include "VxFramework/Controls/ComboBox.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "tests/Panel/UI/TestAppCommon/AudioOutPagesSupport.h"
#include "tests/support/Assertions.h"

#include <set>
#include <sstream>
#include <stdexcept>

namespace
{
using Vx::LAudioOutTestConfigurationView;
using Vx::LAudioOutTestView;
using Vx::LAudioSignalOutTest;
using Vx::RCPtr;
using VxTest::CaptureStderr;
using namespace VxTest::AudioPages;

const char* const kFailedToFind =
    "  Failed to find audio device matching to \"RN12.*Direct hardware device without any conversions\"";

Sim::SimSoundCard OtherCard()
{
    Sim::SimSoundCard card;
    card.id = "SPK";
    card.description = "Speaker, Direct hardware device without any conversions";
    card.playback = Sim::SimPcmStream{};
    return card;
}

bool HasLine(const std::string& text, const std::string& line)
{
    std::istringstream stream(text);
    for (std::string each; std::getline(stream, each);)
    {
        if (each == line ||
            (each.size() > line.size() && each.compare(each.size() - line.size(), line.size(), line) == 0))
            return true;
    }
    return false;
}

// The rate of the card's last playback hw_params line.
std::string PlaybackRate(const std::vector<std::string>& log)
{
    std::string rate;
    for (const auto& line : log)
    {
        const auto at = line.find(" rate=");
        if (line.rfind("hw_params", 0) == 0 && at != std::string::npos)
            rate = line.substr(at + 6, line.find(' ', at + 1) - at - 6);
    }
    return rate;
}

class AudioPages : public ::testing::Test, public AudioPagesWorld
{
protected:
    void SetUp() override { sim.setCards({OtherCard(), Rn12Card(true)}); }

    void Click(const RCPtr<Vx::LControl>& control) { VxTest::SendFrom(control, Vx::Nid::kLeftClick); }
    void ClickOutput(int page, int output)
    {
        Click(InPage(page, {"outputChannelSelectPanel", ("output" + std::to_string(output)).c_str()}));
    }
    std::string Status(int page) { return InPage(page, {"audioStatusLabel"})->GetText().GetCString(); }
    RCPtr<LAudioSignalOutTest> Playing(int page) { return Page(page)->GetEngine()->GetTest(); }
    void SelectTab(int index)
    {
        Click(view->GetTabControl()->GetTabButton(index));
        Settle();
    }
};

TEST_F(AudioPages, EachTabPlaysItsRateOnTheChosenChannelsOnly)
{
    CaptureStderr trace;
    Start();
    const double rates[] = {44100.0, 96000.0};
    for (int tab = 0; tab < 2; ++tab)
    {
        SCOPED_TRACE(rates[tab]);
        if (tab == 1)
            SelectTab(1);
        // The other page's test is gone; this one plays at its rate with
        // nothing selected.
        EXPECT_TRUE(Playing(1 - tab).IsNull());
        ASSERT_FALSE(Playing(tab).IsNull());
        EXPECT_TRUE(Playing(tab)->IsRunning());
        EXPECT_EQ(Page(tab)->GetConfigurationIndex(), tab);
        EXPECT_EQ(Page(tab)->GetOutputSelectPanel()->GetSelection(), 0u);
        EXPECT_EQ(PlaybackRate(sim.log(kCardId)), std::to_string(static_cast<int>(rates[tab])));
        EXPECT_EQ(Status(tab), "Playing at " + std::to_string(static_cast<int>(rates[tab])) + " Hz");
        size_t mark = RecordedFrames();
        Play(static_cast<size_t>(rates[tab] / 20));
        for (const Samples& channel : ChannelsSince(mark))
            EXPECT_TRUE(AllZero(channel));

        mark = RecordedFrames();
        ClickOutput(tab, 1);
        ClickOutput(tab, 3);
        EXPECT_EQ(Page(tab)->GetOutputSelectPanel()->GetSelection(), 0x5u);
        Play(static_cast<size_t>(rates[tab] / 4));
        const auto channels = ChannelsSince(mark);
        const size_t start = FirstAbove(channels[0], 0.5f);
        ASSERT_LT(start + static_cast<size_t>(rates[tab] / 10), channels[0].size());
        const SineReading sine = ReadSine(channels[0], rates[tab], start, channels[0].size());
        EXPECT_NEAR(sine.frequency, 1000.0, 5.0);
        EXPECT_GT(sine.peak, 0.99f);
        EXPECT_LE(sine.peak, 1.0f);
        // Channel 2 joins at the block after the second click (the worker
        // may render some between the clicks), then carries the same samples.
        const size_t joined = FirstAbove(channels[2], 0.0f);
        ASSERT_LT(joined + static_cast<size_t>(rates[tab] / 10), channels[2].size());
        EXPECT_TRUE(std::equal(channels[2].begin() + static_cast<long>(joined), channels[2].end(),
                               channels[0].begin() + static_cast<long>(joined)));
        EXPECT_TRUE(AllZero(channels[1]));
        EXPECT_TRUE(AllZero(channels[3]));
    }
    // Hiding the page stops the card.
    view->SetVisible(false);
    EXPECT_TRUE(Playing(1).IsNull());
    const auto log = sim.log(kCardId);
    const auto opened =
        std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.rfind("open ", 0) == 0; });
    EXPECT_GT(opened, 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "close"), opened) << "every stream opened is closed";
    trace.Finish();
}

TEST_F(AudioPages, ToggleAllPlaysEveryChannelAndTheNextShowingStartsSilent)
{
    CaptureStderr trace;
    Start();
    Click(InPage(0, {"outputChannelSelectPanel", "toggleAllOutputsButton"}));
    EXPECT_EQ(Page(0)->GetOutputSelectPanel()->GetSelection(), 0xFu);
    std::uint32_t mask = 0;
    EXPECT_EQ(Page(0)->GetEngine()->GetOutputMask(mask), 0);
    EXPECT_EQ(mask, 0xFu);
    const size_t mark = RecordedFrames();
    Play(8820);
    const auto channels = ChannelsSince(mark);
    const size_t start = FirstAbove(channels[0], 0.5f);
    ASSERT_LT(start + 2205, channels[0].size());
    EXPECT_NEAR(ReadSine(channels[0], 44100.0, start, channels[0].size()).frequency, 1000.0, 5.0);
    for (int c = 1; c < kOutputs; ++c)
        EXPECT_EQ(channels[static_cast<size_t>(c)], channels[0]) << c;

    // Hidden and shown again: a new test with no channel selected.
    view->SetVisible(false);
    view->SetVisible(true);
    ASSERT_FALSE(Playing(0).IsNull());
    EXPECT_EQ(Page(0)->GetOutputSelectPanel()->GetSelection(), 0u);
    EXPECT_EQ(Playing(0)->GetOutputMask(), 0u);
    trace.Finish();
}

TEST_F(AudioPages, TheSignalBoxSwitchesBetweenSineAndNoise)
{
    CaptureStderr trace;
    Start();
    const auto box = Vx::RCPtr<Vx::LComboBox>(dynamic_cast<Vx::LComboBox*>(InPage(0, {"signalTypeComboBox"}).Get()));
    ASSERT_FALSE(box.IsNull());
    ASSERT_EQ(box->GetItemCount(), 2u);
    EXPECT_STREQ(box->GetItemData(0)->ToString().GetCString(), "Sine wave");
    EXPECT_STREQ(box->GetItemData(1)->ToString().GetCString(), "White noise");
    EXPECT_EQ(box->GetSelectedIndex(), 0);
    EXPECT_STREQ(box->GetText().GetCString(), "Sine wave");
    EXPECT_EQ(Playing(0)->GetSignalType(), LAudioSignalOutTest::kSineWave);

    ClickOutput(0, 2);
    Play(4410);
    const size_t mark = RecordedFrames();
    EXPECT_EQ(box->SelectString("White noise"), 1);
    EXPECT_EQ(Playing(0)->GetSignalType(), LAudioSignalOutTest::kWhiteNoise);
    Play(8820);
    const auto channels = ChannelsSince(mark);
    // The noise follows the sine's last negative sample.
    size_t lastNegative = 0;
    for (size_t i = 0; i < channels[1].size(); ++i)
        lastNegative = channels[1][i] < 0.0f ? i : lastNegative;
    ASSERT_LT(lastNegative + 4410, channels[1].size());
    std::set<float> values;
    for (size_t i = lastNegative + 1; i < channels[1].size(); ++i)
    {
        ASSERT_GE(channels[1][i], 0.0f) << i;
        ASSERT_LT(channels[1][i], 1.0f) << i;
        values.insert(channels[1][i]);
    }
    EXPECT_GT(values.size(), 2000u);
    for (const int silent : {0, 2, 3})
        EXPECT_TRUE(AllZero(channels[static_cast<size_t>(silent)])) << silent;

    // Chosen while hidden: nothing reaches an engine without a test; the
    // next showing plays the choice.
    view->SetVisible(false);
    box->SelectString("Sine wave");
    EXPECT_TRUE(Playing(0).IsNull());
    box->SelectString("White noise");
    view->SetVisible(true);
    ASSERT_FALSE(Playing(0).IsNull());
    EXPECT_EQ(Playing(0)->GetSignalType(), LAudioSignalOutTest::kWhiteNoise);
    trace.Finish();
}

TEST_F(AudioPages, BothVerdictsPassedPassTheTest)
{
    CaptureStderr trace;
    Start();
    EXPECT_EQ(view->GetTestResult(), Vx::ITestModule::kUntested);
    Click(InPage(0, {"manualVerificationTest", "passButton"}));
    Settle();
    EXPECT_EQ(Value(kFirstParamID), 2);
    EXPECT_EQ(Page(0)->GetTestResult(), Vx::ITestModule::kPassed);
    // A passed page moves on to the next one, which then plays.
    EXPECT_EQ(view->GetTabControl()->GetSelectedIndex(), 1);
    EXPECT_FALSE(Playing(1).IsNull());
    EXPECT_TRUE(Playing(0).IsNull());
    EXPECT_EQ(view->GetTestResult(), Vx::ITestModule::kUntested);
    Click(InPage(1, {"manualVerificationTest", "passButton"}));
    Settle();
    EXPECT_EQ(Value(kFirstParamID + 1), 2);
    EXPECT_EQ(view->GetTestResult(), Vx::ITestModule::kPassed);

    // A failed configuration fails the test; a reset clears both.
    Click(InPage(1, {"manualVerificationTest", "failButton"}));
    Settle();
    EXPECT_EQ(view->GetTestResult(), Vx::ITestModule::kFailed);
    view->ResetTest();
    Settle();
    EXPECT_EQ(Value(kFirstParamID), 0);
    EXPECT_EQ(Value(kFirstParamID + 1), 0);
    trace.Finish();
}

TEST_F(AudioPages, WithoutTheCardThePageSaysSoAndStaysUsable)
{
    sim.setCards({OtherCard()});
    CaptureStderr trace;
    Start();
    const std::string text = trace.Finish();
    EXPECT_TRUE(HasLine(text, kFailedToFind)) << text;
    EXPECT_TRUE(HasLine(text, "Failed to start Audio Out Test")) << text;
    EXPECT_EQ(Status(0), "No sound: the audio device could not be started");

    CaptureStderr quiet;
    ClickOutput(0, 2);
    EXPECT_EQ(Page(0)->GetOutputSelectPanel()->GetSelection(), 0x2u);
    SelectTab(1);
    EXPECT_EQ(Status(1), "No sound: the audio device could not be started");
    Click(InPage(1, {"manualVerificationTest", "failButton"}));
    Settle();
    EXPECT_EQ(Value(kFirstParamID + 1), 1);
    // The card comes back: the next showing plays.
    sim.setCards({OtherCard(), Rn12Card(true)});
    SelectTab(0);
    ASSERT_FALSE(Playing(0).IsNull());
    EXPECT_TRUE(Playing(0)->IsRunning());
    EXPECT_EQ(Status(0), "Playing at 44100 Hz");
    quiet.Finish();
}

// The card goes away under a shown page: its hardware stops (no period
// comes any more), or it is unplugged (every call fails; with a capture
// stream the audio thread then asks for nothing, without one it asks for
// periods as fast as they can be made).  The page notices within about a
// second of its clock, lets the card go and says so; nothing hangs.  The
// card's time and the page's are the test's: the card goes a period at a
// time until its fault, then the page's clock goes on 50 ms an idle pass.
TEST(AudioPagesFaults, ACardThatGoesAwayWhilePlayingIsLetGoAndThePageSaysSo)
{
    struct Case
    {
        const char* name;
        const char* logLine;
        long stall, unplug;
        bool capture;
    };
    for (const Case& c : {Case{"stalled", "stall", 20, -1, true}, Case{"unplugged", "unplug", -1, 20, true},
                          Case{"unplugged, playback only", "unplug", -1, 20, false}})
    {
        SCOPED_TRACE(c.name);
        AudioPagesWorld world;
        Sim::SimSoundCard card = Rn12Card(true);
        card.stallPlaybackPeriod = c.stall;
        card.unplugPeriod = c.unplug;
        if (!c.capture)
        {
            card.capture.reset();
            card.captureData.clear();
        }
        world.sim.setCards({card});
        CaptureStderr trace;
        world.Start();
        VxTest::SendFrom(world.InPage(0, {"outputChannelSelectPanel", "output1"}), Vx::Nid::kLeftClick);
        const RCPtr<LAudioSignalOutTest> test = world.Page(0)->GetEngine()->GetTest();
        ASSERT_FALSE(test.IsNull());
        const auto faulted = [&] {
            const auto log = world.sim.log(kCardId);
            return std::find(log.begin(), log.end(), c.logLine) != log.end();
        };
        const int streams = c.capture ? 2 : 1;
        ASSERT_TRUE(world.WaitFor([&] { return world.RunningStreams() == streams; })) << world.LogText();
        for (int period = 0; period < 40 && !faulted(); ++period)
        {
            const size_t before = world.sim.recordingSize(kCardId);
            ASSERT_EQ(world.sim.advance(kCardId, 1), streams);
            ASSERT_TRUE(world.WaitFor([&] { return world.sim.recordingSize(kCardId) > before || faulted(); }));
        }
        ASSERT_TRUE(faulted());
        // Asking as fast as periods can be made: ten times the card's rate
        // at least, however busy the machine, before each 50 ms of the page.
        const auto fastPerRound = static_cast<std::uint32_t>(test->GetSampleRate() / 20 * 10 / test->GetPeriod());
        for (int round = 0; round < 100 && !world.Page(0)->GetEngine()->GetTest().IsNull(); ++round)
        {
            if (!c.capture)
            {
                const std::uint32_t asked = test->GetRenderedPeriodCount();
                ASSERT_TRUE(world.WaitFor([&] { return test->GetRenderedPeriodCount() - asked >= fastPerRound; }));
            }
            world.h.IdleAfter(50);
        }
        const std::string text = trace.Finish();
        const auto log = world.sim.log(kCardId);
        EXPECT_TRUE(world.Page(0)->GetEngine()->GetTest().IsNull());
        EXPECT_EQ(std::string(world.InPage(0, {"audioStatusLabel"})->GetText().GetCString()),
                  "No sound: the audio device stopped playing");
        EXPECT_TRUE(HasLine(text, "Audio Out Test stopped: the audio device stopped playing")) << text;
        EXPECT_NE(std::find(log.begin(), log.end(), "close"), log.end());
        // Still usable: the operator gives the verdict.
        VxTest::SendFrom(world.InPage(0, {"manualVerificationTest", "failButton"}), Vx::Nid::kLeftClick);
        world.Settle();
        EXPECT_EQ(world.Value(kFirstParamID), 1);
    }
}

TEST_F(AudioPages, ChannelsTheCardLacksPlayNowhere)
{
    Sim::SimSoundCard card = Rn12Card(true);
    card.playback->channelsMin = card.playback->channelsMax = 2;
    sim.setCards({card});
    CaptureStderr trace;
    Start();
    ClickOutput(0, 3);
    ClickOutput(0, 4);
    EXPECT_EQ(Playing(0)->GetOutputMask(), 0xCu);
    size_t mark = RecordedFrames(2);
    Play(4410, 2);
    auto channels = ChannelsSince(mark, 2);
    EXPECT_TRUE(AllZero(channels[0]));
    EXPECT_TRUE(AllZero(channels[1]));
    ClickOutput(0, 2);
    mark = RecordedFrames(2);
    Play(8820, 2);
    channels = ChannelsSince(mark, 2);
    EXPECT_TRUE(AllZero(channels[0]));
    EXPECT_LT(FirstAbove(channels[1], 0.5f), channels[1].size());
    trace.Finish();
}

// A page told a configuration that does not exist plays nothing: an empty
// pattern would match whatever card comes first.
TEST_F(AudioPages, APageWithoutAConfigurationPlaysNothing)
{
    CaptureStderr trace;
    Start();
    view->SetVisible(false);
    Page(0)->Attach(device.Get(), kFirstParamID, 2);
    EXPECT_EQ(Page(0)->GetConfigurationIndex(), 2);
    sim.clearRecordings();
    view->SetVisible(true);
    const std::string text = trace.Finish();
    EXPECT_TRUE(Playing(0).IsNull());
    EXPECT_TRUE(sim.log(kCardId).empty());
    EXPECT_TRUE(sim.log("SPK").empty());
    EXPECT_EQ(VxTest::AssertionsIn(text, "AudioSignalOutTestConfigurationProvider.cpp"), 1) << text;
    EXPECT_TRUE(HasLine(text, "Failed to start Audio Out Test")) << text;
    EXPECT_EQ(Status(0), "No sound: the audio device could not be started");
}

TEST_F(AudioPages, ThePageAsTheOperatorSeesIt)
{
    CaptureStderr trace;
    Start();
    ClickOutput(0, 1);
    ClickOutput(0, 3);
    Settle();
    h.ExpectPicture("audio-out-page-outputs-1-3");

    // The operator opens the signal box and picks the noise.
    h.Replay("10 down 1 540 436\n20 up 1 540 436\n");
    Settle();
    h.ExpectPicture("audio-out-page-signal-list");
    h.Replay("30 down 1 540 552\n40 up 1 540 552\n");
    Settle();
    EXPECT_EQ(Playing(0)->GetSignalType(), LAudioSignalOutTest::kWhiteNoise);
    trace.Finish();
}

TEST(AudioPagesSkins, AConfigurationPageNeedsItsPanel)
{
    AudioPagesWorld world;
    const auto top = world.h.Describe("barePage", nullptr, Vx::RectT<double>{0, 0, 1280, 800}, "TestApp.MainControl");
    world.h.Describe("page", top, Vx::RectT<double>{0, 0, 1280, 600}, "TestApp.AudioOutTest.ConfigurationView");
    CaptureStderr quiet;
    try
    {
        world.h.CreateTop("barePage");
        ADD_FAILURE() << "made";
    }
    catch (const std::runtime_error& error)
    {
        const std::string text = error.what();
        EXPECT_NE(text.find("Null Pointer : Failed to find outputChannelSelectPanel"), std::string::npos) << text;
        EXPECT_NE(text.find("Panel/UI/TestAppCommon/AudioOutTestConfigurationView.cpp"), std::string::npos) << text;
    }
    quiet.Finish();
}

// A tab page that is no configuration is not one of the test's: the
// accessor asserts and gives null, and only the configurations are attached.
TEST(AudioPagesSkins, APageThatIsNoConfigurationIsLeftOut)
{
    AudioPagesWorld world;
    world.sim.setCards({});
    auto& h = world.h;
    const auto top = h.Describe("oddPage", nullptr, Vx::RectT<double>{0, 0, 1280, 800}, "Framework.Panel");
    const auto view = h.Describe("view", top, Vx::RectT<double>{0, 0, 1280, 800}, "TestApp.Device.AudioOutTestView");
    const auto tabs = h.Describe("tabControl", view, Vx::RectT<double>{0, 0, 1280, 800},
                                 "TestApp.Device.AudioOutTestView.TabControl");
    const auto buttons = h.Describe("buttonHolder", tabs, Vx::RectT<double>{0, 0, 1280, 50},
                                    "TestApp.Device.AudioOutTestView.TabControl.ButtonHolder");
    const auto pages = h.Describe("pageHolder", tabs, Vx::RectT<double>{0, 50, 1280, 750},
                                  "TestApp.Device.AudioOutTestView.TabControl.PageHolder");
    for (const char* name : {"first", "second"})
        h.Describe(name, buttons, Vx::RectT<double>{0, 0, 100, 50}, "TestApp.MultiStateButton.TestAppStatusButton");
    const auto first =
        h.Describe("first", pages, Vx::RectT<double>{0, 0, 1280, 750}, "TestApp.AudioOutTest.ConfigurationView");
    const auto panel = h.Describe("outputChannelSelectPanel", first, Vx::RectT<double>{0, 0, 600, 100},
                                  "TestApp.AudioOutTest.ConfigurationView.OutputChannelSelectPanel");
    h.Describe("toggleAllOutputsButton", panel, Vx::RectT<double>{0, 0, 100, 50}, "Framework.Button");
    h.Describe("second", pages, Vx::RectT<double>{0, 0, 1280, 750}, "Framework.Panel");
    CaptureStderr capture;
    h.CreateTop("oddPage");
    const auto audioView = h.Find<LAudioOutTestView>({"view"});
    ASSERT_FALSE(audioView.IsNull());
    capture.Finish();

    CaptureStderr assertions;
    EXPECT_FALSE(audioView->GetConfigurationModule(0).IsNull());
    EXPECT_TRUE(audioView->GetConfigurationModule(1).IsNull());
    const std::string text = assertions.Finish();
    EXPECT_EQ(VxTest::AssertionsIn(text, "TabControlTestModuleView.h"), 1) << text;
    const auto configuration = Vx::RCPtr<LAudioOutTestConfigurationView>(
        dynamic_cast<LAudioOutTestConfigurationView*>(audioView->GetConfigurationModule(0).Get()));
    ASSERT_FALSE(configuration.IsNull());
    // No verdict panel on this page: its accessor asserts as well.
    CaptureStderr attach;
    audioView->Attach(nullptr, kFirstParamID, 0);
    attach.Finish();
    EXPECT_EQ(configuration->GetConfigurationIndex(), 0);
    EXPECT_EQ(configuration->GetFirstParamID(), kFirstParamID);
}
} // namespace
