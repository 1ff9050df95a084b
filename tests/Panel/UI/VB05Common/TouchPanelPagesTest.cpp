// The touch panel page and its two tests on the fixture skin: fingers come
// through the root window as the display backend hands them over (one
// pointer source per finger), the encoder's steps come from the simulated
// board through the real MIDI client on the MIDI worker, and the results go
// through the engine.

#include "tests/Panel/UI/VB05Common/TouchPagesSupport.h"

#include "VxFramework/Notification/NotificationIds.h"
#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
using Vx::RCPtr;
using VxTest::CaptureStderr;

constexpr const char* kPress = "Put five fingers on the screen";
constexpr const char* kRelease = "Lift your fingers";
constexpr const char* kAsk = "Did every marker follow its finger?";

struct Finger
{
    int x;
    int y;
};
constexpr Finger kFingers[] = {{200, 300}, {400, 320}, {640, 500}, {880, 320}, {1080, 300}};

std::string Event(int time, const char* kind, const Finger& at, int source)
{
    const std::string button = std::string(kind) == "move" ? "" : " 1";
    return std::to_string(time) + " " + kind + button + " " + std::to_string(at.x) + " " + std::to_string(at.y) +
           " src=" + std::to_string(source) + "\n";
}

class TouchPanelPages : public VxTest::TouchPagesWorld
{
public:
    // Shows the follow-finger test as the encoder would.
    void ShowFollowFinger()
    {
        ctp->SetFocus(true);
        Turn({+1});
        ASSERT_TRUE(IdleUntil([&] { return ctp->GetStep() == 1; }));
    }

    std::string Instructions() { return TextOf({"followFingerTest", "instructionsLabel"}); }
    RCPtr<Vx::LControl> Marker(int index)
    {
        return h.Find({"followFingerTest", ("finger" + std::to_string(index + 1)).c_str()});
    }
    // The marker is centred on its finger by its skin.
    Vx::PointT<double> MarkerCentre(int index)
    {
        const auto bounds = Marker(index)->GetBounds();
        return {bounds.x + bounds.width / 2.0, bounds.y + bounds.height / 2.0};
    }
    bool PanelShown() { return Shown({"followFingerTest", "manualVerificationTest"}); }

    int time = 0;
    void Down(int source, const Finger& at) { h.Replay(Event(time += 10, "down", at, source)); }
    void Up(int source, const Finger& at) { h.Replay(Event(time += 10, "up", at, source)); }
    void Move(int source, const Finger& at) { h.Replay(Event(time += 10, "move", at, source)); }
    void Tap(const RCPtr<Vx::LControl>& target)
    {
        const auto origin = target->GetBounds();
        const Finger at{static_cast<int>(origin.x + 60), static_cast<int>(origin.y + 60)};
        Down(0, at);
        Up(0, at);
    }
};

TEST_F(TouchPanelPages, FiveFingersFollowedThenLiftedAskForTheVerdict)
{
    Start();
    ShowFollowFinger();
    ASSERT_EQ(follow->GetMarkerCount(), 5u);
    EXPECT_EQ(Instructions(), kPress);

    for (int finger = 0; finger < 5; ++finger)
    {
        EXPECT_EQ(Instructions(), kPress) << finger;
        Down(finger, kFingers[finger]);
        EXPECT_TRUE(Marker(finger)->IsVisible(false)) << finger;
        EXPECT_EQ(Marker(finger)->GetFirstVisibleLookIndex(), 1) << finger;
        EXPECT_EQ(MarkerCentre(finger).x, kFingers[finger].x) << finger;
        EXPECT_EQ(MarkerCentre(finger).y, kFingers[finger].y) << finger;
    }
    EXPECT_EQ(Instructions(), kRelease);
    EXPECT_EQ(follow->GetMostPressedCount(), 5u);
    h.ExpectPicture("touchpages-follow-five-fingers");

    // A finger that moves takes only its own marker along.
    Move(2, {700, 560});
    EXPECT_EQ(MarkerCentre(2).x, 700);
    EXPECT_EQ(MarkerCentre(2).y, 560);
    for (const int other : {0, 1, 3, 4})
        EXPECT_EQ(MarkerCentre(other).x, kFingers[other].x) << other;

    // A sixth finger has no marker and counts for nothing.
    Down(5, {640, 700});
    Move(5, {650, 710});
    Up(5, {650, 710});
    EXPECT_EQ(follow->GetMostPressedCount(), 5u);
    EXPECT_EQ(Instructions(), kRelease);

    // Lifted and put down again at a new place.
    Up(0, kFingers[0]);
    EXPECT_FALSE(Marker(0)->IsVisible(false));
    Down(0, {260, 200});
    EXPECT_TRUE(Marker(0)->IsVisible(false));
    EXPECT_EQ(MarkerCentre(0).x, 260);

    Up(0, {260, 200});
    for (int finger = 1; finger < 4; ++finger)
    {
        Up(finger, finger == 2 ? Finger{700, 560} : kFingers[finger]);
        EXPECT_EQ(Instructions(), kRelease) << finger;
        EXPECT_FALSE(PanelShown()) << finger;
    }
    Up(4, kFingers[4]);
    EXPECT_EQ(Instructions(), kAsk);
    EXPECT_TRUE(PanelShown());
    for (int finger = 0; finger < 5; ++finger)
        EXPECT_FALSE(Marker(finger)->IsVisible(false)) << finger;
    EXPECT_FALSE(follow->HoldsCapture());

    // The operator's verdict passes the test, and the page brings up the
    // match-finger test.
    VxTest::SendFrom(h.Find({"followFingerTest", "manualVerificationTest", "passButton"}), Vx::Nid::kLeftClick);
    Settle();
    EXPECT_EQ(Value(50), 2);
    EXPECT_EQ(follow->GetTestResult(), Vx::ITestModule::kPassed);
    EXPECT_EQ(ctp->GetStep(), 2);
    EXPECT_FALSE(follow->IsVisible(false));
    EXPECT_TRUE(match->IsVisible(false));

    // Showing it again starts afresh: panel hidden, verdict reset.
    ctp->SetStep(1);
    Settle();
    EXPECT_EQ(Instructions(), kPress);
    EXPECT_FALSE(PanelShown());
    EXPECT_EQ(follow->GetMostPressedCount(), 0u);
    EXPECT_EQ(Value(50), 0);
}

TEST_F(TouchPanelPages, FourFingersNeverCompleteTheTest)
{
    Start();
    ShowFollowFinger();
    // One finger alone drags its marker.
    Down(0, kFingers[0]);
    Move(0, {300, 420});
    EXPECT_EQ(MarkerCentre(0).x, 300);
    EXPECT_EQ(MarkerCentre(0).y, 420);
    Up(0, {300, 420});
    for (int round = 0; round < 2; ++round)
    {
        for (int finger = 0; finger < 4; ++finger)
            Down(finger, kFingers[finger]);
        for (int finger = 0; finger < 4; ++finger)
            Up(finger, kFingers[finger]);
    }
    EXPECT_EQ(Instructions(), kPress);
    EXPECT_FALSE(PanelShown());
    EXPECT_EQ(follow->GetMostPressedCount(), 4u);
    // With every finger up the page keeps no capture from the lifts.
    for (int finger = 0; finger < 5; ++finger)
        EXPECT_FALSE(Marker(finger)->IsVisible(false)) << finger;
}

TEST_F(TouchPanelPages, TouchesWhileTheTestIsHiddenLeaveItAlone)
{
    Start();
    ASSERT_EQ(ctp->GetStep(), 0);
    ASSERT_FALSE(follow->IsVisible(false));
    for (int finger = 0; finger < 5; ++finger)
        Down(finger, kFingers[finger]);
    for (int finger = 0; finger < 5; ++finger)
        Up(finger, kFingers[finger]);
    EXPECT_EQ(follow->GetMostPressedCount(), 0u);
    EXPECT_EQ(Instructions(), kPress);
    EXPECT_FALSE(PanelShown());
    EXPECT_EQ(Value(50), 0);
}

TEST_F(TouchPanelPages, ASkinWithFourMarkersAsksForFourFingers)
{
    // The follow-finger test of a skin built here, with four markers.
    const auto main = h.Describe("fourMain", nullptr, {0, 0, 1280, 800}, "TestApp.MainControl");
    const auto view = h.Describe("followFingerTest", main, {0, 0, 1280, 800}, "TestApp.FollowFingerTest");
    const auto label = h.Describe("instructionsLabel", view, {0, 40, 1280, 60}, "Framework.Label");
    // Its texts are the fixture's, under the same class and name.
    static_cast<void>(label);
    for (int marker = 0; marker < 4; ++marker)
    {
        const std::string name = "finger" + std::to_string(marker + 1);
        h.Describe(name.c_str(), view, {100.0 + 200 * marker, 400, 120, 120}, "TestApp.Multitouch.FollowFinger",
                   0xFF808080u, 2);
    }
    const auto panel =
        h.Describe("manualVerificationTest", view, {340, 300, 600, 160}, "TestApp.ManualVerificationTest");
    h.Describe("passButton", panel, {40, 40, 240, 80}, "Framework.Button");
    h.Describe("failButton", panel, {320, 40, 240, 80}, "Framework.Button");

    CaptureStderr capture;
    StartEngine();
    h.CreateTop("fourMain");
    const std::string trace = capture.Finish();
    EXPECT_NE(trace.find("FollowFingerTestView.cpp"), std::string::npos) << trace;
    const auto four = h.Find<Vx::LFollowFingerTestView>({"followFingerTest"});
    ASSERT_FALSE(four.IsNull());
    ASSERT_EQ(four->GetMarkerCount(), 4u);
    for (int finger = 0; finger < 4; ++finger)
        Down(finger, kFingers[finger]);
    EXPECT_EQ(TextOf({"followFingerTest", "instructionsLabel"}), kRelease);
    // The fifth finger is one too many for this skin.
    Down(4, kFingers[4]);
    Up(4, kFingers[4]);
    for (int finger = 0; finger < 4; ++finger)
        Up(finger, kFingers[finger]);
    EXPECT_EQ(TextOf({"followFingerTest", "instructionsLabel"}), kAsk);
    EXPECT_TRUE(Shown({"followFingerTest", "manualVerificationTest"}));
}

TEST_F(TouchPanelPages, ViewsWithoutTheirPartsFailClearly)
{
    // Without its instructions the follow-finger test cannot be made.
    const auto main = h.Describe("bareMain", nullptr, {0, 0, 1280, 800}, "TestApp.MainControl");
    h.Describe("followFingerTest", main, {0, 0, 1280, 800}, "TestApp.FollowFingerTest");
    CaptureStderr quiet;
    StartEngine();
    try
    {
        h.CreateTop("bareMain");
        ADD_FAILURE() << "no exception";
    }
    catch (const std::exception& error)
    {
        const std::string text = error.what();
        EXPECT_NE(text.find("Null Pointer : Failed to find instructionsLabel :  : "
                            "Panel/UI/VB05Common/FollowFingerTestView.cpp : Line "),
                  std::string::npos)
            << text;
    }
}

TEST_F(TouchPanelPages, TargetsTappedInOrderPassOnTheLastAndPostOnce)
{
    Start();
    ctp->SetFocus(true);
    Turn({+1, +1});
    ASSERT_TRUE(IdleUntil([&] { return ctp->GetStep() == 2; }));
    ASSERT_EQ(match->GetTargets().GetCount(), 5u);
    const RCPtr<VxTest::ResultRecorder> results = Vx::MakeRCPtr<VxTest::ResultRecorder>();
    results->Register(RCPtr<Vx::LNotificationDistributor>(match.Get()), Vx::Nid::kNewTestModuleTestResult, 0);

    for (std::uint32_t target = 0; target < 4; ++target)
    {
        Tap(match->GetTargets()[target]);
        Settle();
        EXPECT_EQ(Value(51), 0) << target;
        // The targets hit so far stay hit while the result comes back 0.
        for (std::uint32_t hit = 0; hit <= target; ++hit)
            EXPECT_EQ(match->GetTargets()[hit]->GetFirstVisibleLookIndex(), 1) << target << " " << hit;
        EXPECT_EQ(match->GetTargets()[4]->GetFirstVisibleLookIndex(), 0) << target;
    }
    // A target hit again changes nothing.
    Tap(match->GetTargets()[1]);
    Settle();
    EXPECT_EQ(Value(51), 0);
    EXPECT_TRUE(results->results.empty());

    Tap(match->GetTargets()[4]);
    Settle();
    EXPECT_EQ(Value(51), 2);
    EXPECT_EQ(results->results, (std::vector<std::int32_t>{2}));
    EXPECT_EQ(match->GetTestResult(), Vx::ITestModule::kPassed);
    // A finished match-finger test hides both tests.
    EXPECT_EQ(ctp->GetStep(), 0);
    EXPECT_FALSE(match->IsVisible(false));
    results->Unregister(RCPtr<Vx::LNotificationDistributor>(match.Get()), Vx::Nid::kNewTestModuleTestResult);
}

TEST_F(TouchPanelPages, TheModelsValueRedrawsTheTargetsAndShowingResetsThem)
{
    Start();
    ctp->SetStep(2);
    Settle();
    // The model's values, as the main control hands them back.
    match->SetValue(Vx::ParamDescriptor(51), Vx::Variant(static_cast<std::int8_t>(2)), 0);
    for (std::uint32_t target = 0; target < 5; ++target)
        EXPECT_EQ(match->GetTargets()[target]->GetFirstVisibleLookIndex(), 1) << target;
    // Another parameter's value is not the result.
    match->SetValue(Vx::ParamDescriptor(50), Vx::Variant(static_cast<std::int8_t>(0)), 0);
    EXPECT_EQ(match->GetTargets()[0]->GetFirstVisibleLookIndex(), 1);
    match->SetValue(Vx::ParamDescriptor(51), Vx::Variant(static_cast<std::int8_t>(0)), 0);
    for (std::uint32_t target = 0; target < 5; ++target)
        EXPECT_EQ(match->GetTargets()[target]->GetFirstVisibleLookIndex(), 0) << target;

    Tap(match->GetTargets()[0]);
    ctp->SetStep(0);
    ctp->SetStep(2);
    Settle();
    EXPECT_EQ(match->GetTargets()[0]->GetFirstVisibleLookIndex(), 0);
    EXPECT_EQ(Value(51), 0);
}

TEST_F(TouchPanelPages, TheEncoderWalksFollowMatchAndNeither)
{
    Start();
    // Not listening without the focus.
    TurnAndSettle({+1});
    EXPECT_EQ(ctp->GetStep(), 0);
    CaptureStderr capture;
    ctp->SetFocus(true);
    EXPECT_NE(capture.Finish().find("LCTPTestView starts listening to encoder"), std::string::npos);

    struct Case
    {
        int detent;
        std::int32_t step;
    };
    // From the start: back does nothing; forward 1, 2, 0; back from 2 to 1.
    const Case cases[] = {{-1, 0}, {+1, 1}, {+1, 2}, {+1, 0}, {+1, 1}, {+1, 2}, {-1, 1}, {-1, 0}, {-1, 0}};
    for (const Case& test : cases)
    {
        // Settled, so that a detent that moves nothing has been let go.
        TurnAndSettle({test.detent});
        EXPECT_TRUE(IdleUntil([&] { return ctp->GetStep() == test.step; })) << test.detent << " " << test.step;
        Settle();
        EXPECT_EQ(ctp->GetStep(), test.step);
        EXPECT_EQ(follow->IsVisible(false), test.step == 1);
        EXPECT_EQ(match->IsVisible(false), test.step == 2);
    }

    // Other messages of the encoder's controller are not steps.
    SendAndSettle({{0xB0, 0x06, 0x02}, {0xB0, 0x07, 0x01}});
    EXPECT_EQ(ctp->GetStep(), 0);

    CaptureStderr leaving;
    h.Find({"viewDevice", "elsewhere"})->SetFocus(true);
    EXPECT_NE(leaving.Finish().find("LCTPTestView stops listening to encoder"), std::string::npos);
    TurnAndSettle({+1});
    EXPECT_EQ(ctp->GetStep(), 0);
}

// A shown test takes the focus from the page at the operator's first touch;
// the encoder still closes it (the only way out of a test that cannot
// finish), and the page stops listening once neither test is shown.
TEST_F(TouchPanelPages, TheEncoderStillClosesATestThatTookTheFocus)
{
    Start();
    ctp->SetFocus(true);
    for (const std::int32_t step : {1, 2})
    {
        Turn({+1});
        EXPECT_TRUE(IdleUntil([&] { return ctp->GetStep() == step; })) << step;
    }
    h.Find({"viewDevice", "elsewhere"})->SetFocus(true);
    Settle();
    ASSERT_TRUE(match->IsVisible(false));

    CaptureStderr closing;
    Turn({+1});
    EXPECT_TRUE(IdleUntil([&] { return ctp->GetStep() == 0; }));
    Settle();
    EXPECT_FALSE(match->IsVisible(false));
    EXPECT_NE(closing.Finish().find("LCTPTestView stops listening to encoder"), std::string::npos);
    TurnAndSettle({+1});
    EXPECT_EQ(ctp->GetStep(), 0);
}

TEST_F(TouchPanelPages, StepsFromAnotherThreadChangeThePageOnTheMainThreadOnly)
{
    Start();
    std::thread worker([&] {
        ctp->OnEncoderIncrement();
        ctp->OnEncoderIncrement();
        ctp->OnEncoderDecrement();
    });
    worker.join();
    // Nothing moved until the main thread's idle pass.
    EXPECT_EQ(ctp->GetStep(), 0);
    EXPECT_FALSE(follow->IsVisible(false));
    Settle();
    EXPECT_EQ(ctp->GetStep(), 1);
    EXPECT_TRUE(follow->IsVisible(false));
}

TEST_F(TouchPanelPages, ResultsWhileThePageIsHiddenMoveNoStepButArePosted)
{
    Start();
    ctp->SetStep(1);
    Settle();
    const RCPtr<VxTest::ResultRecorder> results = Vx::MakeRCPtr<VxTest::ResultRecorder>();
    results->Register(RCPtr<Vx::LNotificationDistributor>(ctp.Get()), Vx::Nid::kNewTestModuleTestResult, 0);
    ctp->SetVisible(false);
    VxTest::SendFrom(h.Find({"followFingerTest", "manualVerificationTest", "failButton"}), Vx::Nid::kLeftClick);
    Settle();
    EXPECT_EQ(Value(50), 1);
    EXPECT_EQ(ctp->GetStep(), 1);
    EXPECT_FALSE(results->results.empty());
    EXPECT_EQ(ctp->GetTestResult(), Vx::ITestModule::kFailed);

    // Untested comes back: still no step, still posted.
    ctp->SetVisible(true);
    const std::size_t before = results->results.size();
    ctp->ResetTest();
    Settle();
    EXPECT_EQ(ctp->GetStep(), 1);
    EXPECT_GT(results->results.size(), before);
    EXPECT_EQ(Value(50), 0);
    results->Unregister(RCPtr<Vx::LNotificationDistributor>(ctp.Get()), Vx::Nid::kNewTestModuleTestResult);
}

// A page let go after its window closed takes itself back from its encoder
// client and gives back the hold it counted for the client: it goes without
// an assertion, and only the test still holds the client.
TEST_F(TouchPanelPages, PagesLetGoLeaveTheirEncoderClientsFree)
{
    Start();
    ctp->SetFocus(true);
    Settle();
    const auto holders = [](const RCPtr<Vx::LEncoderMidiClient>& client) {
        return client->GetRefCount() - client->GetContainedRefCount();
    };
    const RCPtr<Vx::LEncoderMidiClient> clients[] = {ctp->GetEncoderClient(), display->GetEncoderClient()};
    for (const auto& client : clients)
        EXPECT_EQ(holders(client), 2u);
    CloseTop();
    CaptureStderr capture;
    ctp = nullptr;
    display = nullptr;
    Settle();
    EXPECT_EQ(VxTest::AssertionsIn(capture.Finish()), 0);
    for (const auto& client : clients)
        EXPECT_EQ(holders(client), 1u);
}

TEST_F(TouchPanelPages, APageWithoutItsTestsStaysUntestedAndIgnoresTheEncoder)
{
    const auto main = h.Describe("lonelyMain", nullptr, {0, 0, 1280, 800}, "TestApp.MainControl");
    const auto page = h.Describe("ctpTest", main, {0, 152, 1280, 648}, "TestApp.UI.CTPTestView");
    h.Param(page, "ENCODER_VALUE_DECREASED_MESSAGE", "B0067F");
    h.Param(page, "ENCODER_VALUE_INCREASED_MESSAGE", "B00601");
    CaptureStderr quiet;
    InstallManager();
    StartEngine();
    h.CreateTop("lonelyMain");
    const auto lonely = h.Find<Vx::LCTPTestView>({"ctpTest"});
    ASSERT_FALSE(lonely.IsNull());
    EXPECT_EQ(lonely->BindChildren(), static_cast<Vx::VxRESULT>(0x80000008));
    lonely->SetFocus(true);
    TurnAndSettle({+1, +1, -1});
    EXPECT_EQ(lonely->GetStep(), 0);
    EXPECT_EQ(lonely->GetTestResult(), Vx::ITestModule::kUntested);
    EXPECT_TRUE(lonely->GetFollowFingerTest().IsNull());
    EXPECT_TRUE(lonely->GetMatchFingerTest().IsNull());
    lonely->ResetTest();
}
} // namespace
