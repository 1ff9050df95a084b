// The display page on the fixture skin: the simulated board's encoder walks
// the test pictures and backlight levels (the backlight file behind the path
// seam, range 0 ... 255), and the verification panel ends the walk.

#include "tests/Panel/UI/VB05Common/TouchPagesSupport.h"

#include "VxFramework/Notification/NotificationIds.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace
{
using Vx::RCPtr;
using VxTest::CaptureStderr;

class DisplayPage : public VxTest::TouchPagesWorld
{
public:
    void StartFocused(const char* backlight = "153")
    {
        Start(backlight);
        display->SetVisible(true);
        display->SetFocus(true);
        Settle();
    }
    // Turns one detent and idles until the view's step equals the expected one, naming that step
    // if it never does; a failed ASSERT here returns only from this helper, so the calling test
    // goes on.
    void Step(int detent, std::int32_t expected)
    {
        Turn({detent});
        ASSERT_TRUE(IdleUntil([&] { return display->GetStep() == expected; })) << expected;
    }
    RCPtr<Vx::LControl> Pictures() { return h.Find({"displayTest"}); }
    bool PanelShown() { return Shown({"viewDevice", "displayView", "manualVerificationTest"}); }
};

TEST_F(DisplayPage, TheEncoderWalksThePicturesAndBacklightLevelsToTheVerdict)
{
    // With the backlight file at 153, the view saves 60, since 153 of 255 is 60 %; at step 0 the
    // pictures and the verification panel are hidden.
    StartFocused();
    EXPECT_EQ(display->GetSavedBacklight(), 60);
    EXPECT_FALSE(Pictures()->IsVisible(false));
    EXPECT_FALSE(PanelShown());

    struct Row
    {
        std::int32_t step;
        std::int32_t look;
        const char* backlight; // 100 % and 25 % of 255
        const char* golden;
    };
    // Steps 1 to 3 run at full 255 and step 4 dims to 64, which is 25 % of 255 (63.75) rounded;
    // each look index is the step minus one.
    const Row rows[] = {{1, 0, "255", "touchpages-display-step1"},
                        {2, 1, "255", "touchpages-display-step2"},
                        {3, 2, "255", "touchpages-display-step3"},
                        {4, 3, "64", "touchpages-display-step4"}};
    for (const Row& row : rows)
    {
        Step(+1, row.step);
        EXPECT_TRUE(Pictures()->IsVisible(false)) << row.step;
        EXPECT_EQ(Pictures()->GetFirstVisibleLookIndex(), row.look) << row.step;
        EXPECT_EQ(Backlight(), row.backlight) << row.step;
        EXPECT_FALSE(PanelShown()) << row.step;
        h.ExpectPicture(row.golden);
    }

    // Step 5 hides the pictures and shows the verification panel, but the dim 64 stays until the
    // restore falls due.
    Step(+1, 5);
    EXPECT_FALSE(Pictures()->IsVisible(false));
    EXPECT_TRUE(PanelShown());
    h.ExpectPicture("touchpages-display-step5");
    // The saved level comes back 50 ms after the panel (on the application's
    // clock), not before.
    h.Advance(49);
    Settle();
    EXPECT_EQ(Backlight(), "64");
    EXPECT_TRUE(display->IsRestorePending());
    // One more millisecond reaches the 50 ms, so the saved 153 is written back and the view holds
    // no idle request any longer.
    h.Advance(1);
    Settle();
    EXPECT_EQ(Backlight(), "153");
    EXPECT_FALSE(display->IsRestorePending());
    EXPECT_EQ(display->GetIdleRequestCount(), 0);

    // Past the end nothing moves: the detent back after it, taken in order,
    // lands on the step before the last.
    Turn({+1});
    // Stepping back lands on 4, so the extra detent at step 5 changed nothing.
    Step(-1, 4);
    Step(+1, 5);

    VxTest::SendFrom(h.Find({"viewDevice", "displayView", "manualVerificationTest", "passButton"}),
                     Vx::Nid::kLeftClick);
    Settle();
    EXPECT_EQ(Value(49), 2);
    EXPECT_EQ(display->GetTestResult(), Vx::ITestModule::kPassed);

    // Back down to the start: each step as before, the saved level at 0.
    for (const std::int32_t step : {4, 3, 2, 1})
        Step(-1, step);
    // Step 1 is still at full level; only step 0 writes the saved 153 back.
    EXPECT_EQ(Backlight(), "255");
    Step(-1, 0);
    EXPECT_EQ(Backlight(), "153");
    EXPECT_FALSE(Pictures()->IsVisible(false));
    // Before the start nothing moves either.
    Turn({-1});
    Step(+1, 1);
    Step(-1, 0);

    // Moving the focus to a sibling makes the view log that it stops listening, and a later detent
    // leaves it at step 0.
    CaptureStderr leaving;
    h.Find({"viewDevice", "elsewhere"})->SetFocus(true);
    EXPECT_NE(leaving.Finish().find("LDisplayTestView stops listening to encoder"), std::string::npos);
    TurnAndSettle({+1});
    EXPECT_EQ(display->GetStep(), 0);
}

// From every step, including 5 with its restore still pending, ResetTest goes straight to step 0
// and writes 153 with no pending restore and no idle request left.
TEST_F(DisplayPage, AResetFromAnyStepRestoresTheSavedLevelAtOnce)
{
    StartFocused();
    for (const std::int32_t step : {1, 2, 3, 4, 5})
    {
        display->SetDisplayStep(step);
        display->ResetTest();
        EXPECT_EQ(display->GetStep(), 0) << step;
        EXPECT_EQ(Backlight(), "153") << step;
        EXPECT_FALSE(Pictures()->IsVisible(false)) << step;
        EXPECT_FALSE(PanelShown()) << step;
        EXPECT_FALSE(display->IsRestorePending()) << step;
        EXPECT_EQ(display->GetIdleRequestCount(), 0) << step;
    }
    EXPECT_EQ(Value(49), 0);
}

// Step 5 is set twice, then step 4 comes before the restore is due; the restore is dropped, so 60
// ms later the level is still 64.
TEST_F(DisplayPage, LeavingTheLastStepEarlyKeepsTheNewStepsLevel)
{
    StartFocused();
    for (const std::int32_t step : {1, 2, 3, 4, 5, 5})
        display->SetDisplayStep(step);
    // Back before the restore was due: the dim level stays.
    display->SetDisplayStep(4);
    EXPECT_FALSE(display->IsRestorePending());
    h.Advance(60);
    Settle();
    EXPECT_EQ(Backlight(), "64");
    EXPECT_EQ(display->GetIdleRequestCount(), 0);
}

TEST_F(DisplayPage, AnUnreadableBacklightIsSavedAsFull)
{
    // Not a level: the read fails.
    StartFocused("-1\n");
    // The failed read leaves the saved level at 100 %, so step 0 writes 255 where 153 would have
    // been written.
    EXPECT_EQ(display->GetSavedBacklight(), 100);
    display->SetDisplayStep(4);
    EXPECT_EQ(Backlight(), "64");
    display->SetDisplayStep(0);
    EXPECT_EQ(Backlight(), "255");
}

TEST_F(DisplayPage, StepsFromAnotherThreadApplyOnTheMainThread)
{
    StartFocused();
    // Encoder calls from the worker only queue steps: right after the join the step is still 0 and
    // the level 153, and Settle on the main thread applies 0 + 3 - 1 = 2, shown as look 1.
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            display->OnEncoderIncrement();
        display->OnEncoderDecrement();
    });
    worker.join();
    EXPECT_EQ(display->GetStep(), 0);
    EXPECT_EQ(Backlight(), "153");
    Settle();
    EXPECT_EQ(display->GetStep(), 2);
    EXPECT_EQ(Pictures()->GetFirstVisibleLookIndex(), 1);
}

TEST_F(DisplayPage, WithoutThePicturesNothingChanges)
{
    // The skin has no displayTest child, only the page and its verification panel, so the steps
    // have no pictures to show.
    const auto main = h.Describe("bareMain", nullptr, {0, 0, 1280, 800}, "TestApp.MainControl");
    const auto page = h.Describe("displayView", main, {0, 152, 1280, 648}, "TestApp.UI.DisplayView");
    const auto panel =
        h.Describe("manualVerificationTest", page, {340, 300, 600, 160}, "TestApp.ManualVerificationTest");
    h.Describe("passButton", panel, {40, 40, 240, 80}, "Framework.Button");
    h.Describe("failButton", panel, {320, 40, 240, 80}, "Framework.Button");
    tree.Write(VxTest::kBacklightFile, "153");
    CaptureStderr capture;
    StartEngine();
    h.CreateTop("bareMain");
    const auto bare = h.Find<Vx::LDisplayTestView>({"displayView"});
    ASSERT_FALSE(bare.IsNull());
    capture.Finish();

    CaptureStderr assertion;
    bare->SetDisplayStep(4);
    bare->OnEncoderIncrement();
    Settle();
    const std::string trace = assertion.Finish();
    // Without the pictures the view asserts in DisplayTestView.cpp, stays at step 0 and leaves the
    // level at 153.
    EXPECT_NE(trace.find("DisplayTestView.cpp"), std::string::npos) << trace;
    EXPECT_EQ(bare->GetStep(), 0);
    EXPECT_EQ(Backlight(), "153");
    // No encoder texts: no patterns, the rest works.
    EXPECT_EQ(bare->GetSavedBacklight(), 60);
}
} // namespace
