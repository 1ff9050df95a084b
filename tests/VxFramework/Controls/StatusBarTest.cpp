// The status bar: texts posted from other threads and shown at the next idle
// tick (only the newest), texts shown at once, the default text, the
// application's status-text operations, and bars missing their parts.

#include "tests/VxFramework/Controls/ButtonsSupport.h"

#include "tests/support/CaptureStderr.h"

#include "VxFramework/Controls/Label.h"
#include "VxFramework/Controls/StatusBar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace VxTest;
using Vx::LStatusBar;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;
using Texts = std::vector<std::string>;

namespace
{
// A label that logs every text it is given (main thread only).
class LoggingLabel : public Vx::LLabel
{
public:
    using LLabel::LLabel;

    // Records the text before forwarding it, so the log keeps every delivery in call order, a
    // repeated text included, and the caller gets the base label's result.
    Vx::VxRESULT SetText(const Text& text) override
    {
        Log().push_back(text.GetCString());
        return LLabel::SetText(text);
    }

    static Texts& Log()
    {
        // One function-local log is shared by every LoggingLabel and by every test in the process,
        // so the fixture empties it itself. Nothing guards it, so only the main thread may touch
        // it; the tests read it from the main thread only after joining their posters.
        static Texts log;
        return log;
    }
};

// The status bar "status" along the page's bottom with its label "label1"
// (class and "LABEL" as given; none for a null class).
struct StatusFixture
{
    // A null labelClass leaves out label1, and a null labelText leaves out the LABEL string; the
    // bad-input tests use each of these.
    explicit StatusFixture(const char* labelClass = "Test.LoggingLabel", const char* labelText = "Ready")
    {
        // The default label1 class is the logging label, registered under a test name so the page
        // can make it.
        h.factory->RegisterControlType("Test.LoggingLabel", &Vx::CreateControl<LoggingLabel>);
        const auto status = h.DescribeWithLooks("status", "Framework.StatusBar", Rect{0, 440, 800, 40}, 1);
        if (labelClass != nullptr)
            h.DescribeWithLooks("label1", labelClass, Rect{4, 4, 600, 32}, 1, status);
        if (labelText != nullptr)
            h.factory->SetString("Framework.StatusBar|label1", "LABEL", labelText);
        // The log is cleared before CreatePage to drop entries left by an earlier test.
        LoggingLabel::Log().clear();
        h.CreatePage();
        bar = h.Get<LStatusBar>({"status"});
        // It is cleared again after creation, so the text set while the page was built ("Ready" by
        // default) is not in the log the tests check.
        LoggingLabel::Log().clear();
    }

    // The application-operations test gives the app a reference to this bar. The destructor body
    // runs before h and bar are destroyed, so the app stops pointing at the bar before the harness
    // goes.
    ~StatusFixture() { h.app->mStatusBar = nullptr; }

    // This dereferences the label without a check, so it is used only where the bar has one.
    std::string Shown() const { return bar->GetLabel()->GetText().GetCString(); }

    ButtonsHarness h;
    RCPtr<LStatusBar> bar;
};

TEST(StatusBar, ShowsLabel1sLabelTextAsItsDefaultAndIsNotFocusable)
{
    StatusFixture f;
    ASSERT_FALSE(f.bar.IsNull());
    ASSERT_FALSE(f.bar->GetLabel().IsNull());
    EXPECT_EQ(f.bar->GetDefaultText(), "Ready");
    EXPECT_EQ(f.Shown(), "Ready");
    EXPECT_TRUE(f.bar->IsNotFocusable(false));
    EXPECT_TRUE(f.bar->GetLabel()->IsNotFocusable(false));
}

// A post is left pending when the fixture is destroyed, with no idle tick to take it. Any
// assertion written to stderr during the teardown is counted.
TEST(StatusBar, AWindowWithAStatusBarHoldingTheIdleTickIsTornDownWithoutAnAssertion)
{
    CaptureStderr capture;
    {
        StatusFixture f;
        f.bar->PostStatusText("Pending");
    }
    EXPECT_EQ(AssertionsIn(capture.Finish()), 0);
}

// All three posts finish before the main thread ticks, so the first tick finds only the newest.
TEST(StatusBar, OfThreeTextsPostedFromAnotherThreadBetweenTwoTicksOnlyTheThirdIsShown)
{
    StatusFixture f;
    std::thread poster([&] {
        for (const char* text : {"one", "two", "three"})
            EXPECT_EQ(f.bar->PostStatusText(text), Vx::VXR_OK);
    });
    poster.join();
    EXPECT_EQ(f.Shown(), "Ready") << "nothing before the tick";
    f.h.IdleAfter(10);
    // Only "three" reaches the label, so "one" and "two" were replaced rather than queued.
    EXPECT_EQ(LoggingLabel::Log(), Texts{"three"});
    f.h.IdleAfter(10);
    // The second tick adds nothing, so a delivered text is not delivered again.
    EXPECT_EQ(LoggingLabel::Log(), Texts{"three"});
}

TEST(StatusBar, TextsPostedWhileTheMainThreadTicksArriveInOrderEndingWithTheLast)
{
    StatusFixture f;
    constexpr int kTexts = 300;
    // The flag is atomic because the poster writes it while the main thread's loop reads it.
    std::atomic<bool> done{false};
    std::thread poster([&] {
        for (int i = 0; i < kTexts; ++i)
            f.bar->PostStatusText(("text " + std::to_string(i)).c_str());
        done = true;
    });
    // The main thread ticks while posts keep arriving, so the log holds some of the 300 texts, and
    // which ones depends on the timing.
    while (!done)
        f.h.IdleAfter(10);
    poster.join();
    // A final tick after the join delivers whatever was posted after the loop's last tick.
    f.h.IdleAfter(10);
    EXPECT_EQ(f.Shown(), "text " + std::to_string(kTexts - 1));
    int last = -1;
    for (const std::string& text : LoggingLabel::Log())
    {
        // substr(5) skips the five characters of "text ", so "text 42" yields 42. The numbers must
        // rise strictly; a repeat would also fail.
        const int number = std::stoi(text.substr(5));
        EXPECT_GT(number, last) << "an older text never follows a newer one";
        last = number;
    }
}

// SetStatusTextNow runs with a post still pending and no tick in between.
TEST(StatusBar, SetStatusTextNowDeliversTheQueuedPostFirstKeepsItsOwnTextAndRepaintsTheWindow)
{
    StatusFixture f;
    ASSERT_EQ(f.bar->PostStatusText("posted"), Vx::VXR_OK);
    Vx::RgnLight dirty;
    // The first take empties the dirty region, so the second holds only what SetStatusTextNow
    // dirtied.
    f.h.window->TakeDirtyRegion(dirty);
    EXPECT_EQ(f.bar->SetStatusTextNow("now"), Vx::VXR_OK);
    EXPECT_EQ(LoggingLabel::Log(), (Texts{"posted", "now"}));
    f.h.window->TakeDirtyRegion(dirty);
    Vx::RgnLight::Rect bounds{};
    ASSERT_TRUE(dirty.GetBounds(bounds));
    // The bounds cover the whole 800 x 480 window, not just the bar's strip from y 440 to 480.
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.top, 0);
    EXPECT_EQ(bounds.right, 800);
    EXPECT_EQ(bounds.bottom, 480);
    // Later ticks must not bring back "posted": the label keeps "now" and the log stays at two
    // entries.
    f.h.RunIdle(50);
    EXPECT_EQ(f.Shown(), "now");
    EXPECT_EQ(LoggingLabel::Log().size(), 2u);
}

TEST(StatusBar, TheApplicationsStatusTextOperationsPostShowAndRestore)
{
    StatusFixture f;
    // The app's status operations act through mStatusBar; the fixture's destructor clears it
    // again.
    f.h.app->mStatusBar = f.bar;
    // Mode 0 posts, so the text shows only after a tick. Mode 1 shows the text at once, as the
    // next steps check.
    EXPECT_EQ(f.h.app->SetStatusText("posted", 0), Vx::VXR_OK);
    EXPECT_EQ(f.Shown(), "Ready");
    f.h.IdleAfter(10);
    EXPECT_EQ(f.Shown(), "posted");
    EXPECT_EQ(f.h.app->SetStatusText("at once", 1), Vx::VXR_OK);
    EXPECT_EQ(f.Shown(), "at once");
    // Restoring with mode 0 posts the default text and needs a tick; restoring with mode 1 shows
    // it at once.
    EXPECT_EQ(f.h.app->RestoreStatusText(0), Vx::VXR_OK);
    f.h.IdleAfter(10);
    EXPECT_EQ(f.Shown(), "Ready");
    f.h.app->SetStatusText("busy", 1);
    EXPECT_EQ(f.h.app->RestoreStatusText(1), Vx::VXR_OK);
    EXPECT_EQ(f.Shown(), "Ready");
    EXPECT_EQ(f.h.app->GetStatusText(), "Ready");
}

// With neither label1 nor LABEL, creating the page asserts once. Posts are still accepted, but the
// immediate call fails, having no label to set. Shown() is not called here because the label is
// null.
TEST(StatusBarBadInput, WithoutLabel1PostsAreTakenButShowNowhere)
{
    CaptureStderr capture;
    StatusFixture f(nullptr, nullptr);
    EXPECT_EQ(AssertionsIn(capture.Finish()), 1);
    ASSERT_FALSE(f.bar.IsNull());
    EXPECT_TRUE(f.bar->GetLabel().IsNull());
    EXPECT_EQ(f.bar->PostStatusText("lost"), Vx::VXR_OK);
    f.h.IdleAfter(10);
    EXPECT_EQ(f.bar->SetStatusTextNow("lost too"), Vx::VXR_E_FAIL);
    EXPECT_EQ(f.bar->GetDefaultText(), "");
}

// A label1 of another class is not taken as the label, so its posts go nowhere.
TEST(StatusBarBadInput, ALabel1ThatIsNoLabelOrHasNoLabelTextIsAsserted)
{
    {
        CaptureStderr capture;
        StatusFixture f("Test.Plain");
        EXPECT_EQ(AssertionsIn(capture.Finish()), 1) << "label1 of another class";
        EXPECT_TRUE(f.bar->GetLabel().IsNull());
        EXPECT_EQ(f.bar->PostStatusText("lost"), Vx::VXR_OK);
        f.h.IdleAfter(10);
    }
    {
        CaptureStderr capture;
        // A real label without LABEL asserts once and gets an empty default, yet posts still reach
        // it.
        StatusFixture f("Test.LoggingLabel", nullptr);
        EXPECT_EQ(AssertionsIn(capture.Finish()), 1) << "no LABEL";
        EXPECT_EQ(f.bar->GetDefaultText(), "");
        EXPECT_EQ(f.bar->PostStatusText("shown"), Vx::VXR_OK);
        f.h.IdleAfter(10);
        EXPECT_EQ(f.Shown(), "shown");
    }
}

// RemoveContainedReferences detaches the queue with the pending "dropped" in it. A later post from
// another thread is refused.
TEST(StatusBarBadInput, APostAfterTheQueueWasDetachedIsRefused)
{
    StatusFixture f;
    ASSERT_EQ(f.bar->PostStatusText("dropped"), Vx::VXR_OK);
    // The teardown of the bar: the queue goes with what waits in it.
    f.bar->RemoveContainedReferences();
    // late starts as VXR_OK, so the checks below can pass only if the thread stored a failure.
    Vx::VxRESULT late = Vx::VXR_OK;
    std::thread poster([&] { late = f.bar->PostStatusText("late"); });
    poster.join();
    EXPECT_LT(late, 0);
    EXPECT_EQ(late, Vx::VXR_E_FAIL);
    // Neither the detaching nor the refused post reached the label.
    EXPECT_TRUE(LoggingLabel::Log().empty());
}
} // namespace
