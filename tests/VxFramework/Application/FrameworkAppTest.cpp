/*
 * Tests for the framework application base: how it registers itself as the current application,
 * its list of root windows, the exit request, the idle pass and its timer interval, Run with a
 * dispatch loop, mouse queries, status text and the measurement renderer. Most tests use a fixture
 * that builds a TestApplication over a shared log and runs its start-up. Fake OS windows and root
 * windows record their calls as strings in that log, and each test compares the log with the exact
 * sequence it expects. Worker threads only post notifications; delivery happens on the thread that
 * ticks the timer or calls ProcessIdle.
 */
#include "VxFramework/Application/FrameworkApp.h"

#include "sim/SimulatedDevice.h"
#include "tests/VxFramework/Application/ApplicationDoubles.h"
#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/NotificationRecorders.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace VxTest;

namespace
{
class ApplicationTest : public ::testing::Test
{
protected:
    // Start-up must succeed before any test body runs; ASSERT_EQ ends the test at once if it does
    // not.
    void SetUp() override
    {
        mApp = Vx::MakeRCPtr<TestApplication>(&mLog);
        ASSERT_EQ(mApp->RunApplicationStartup(), Vx::VXR_OK);
    }

    void TearDown() override
    {
        // The fixture's root window references go before the application, so releasing mApp must
        // leave no current application behind. mOSWindows stays alive until the fixture is
        // destroyed, so it outlives the root windows that point at it.
        mWindows.clear();
        mApp = nullptr;
        EXPECT_EQ(Vx::LFrameworkApp::GetApplication(), nullptr);
    }

    // A root window with an OS window, added to the application.
    Vx::RCPtr<FakeRootWindow> AddWindow(const std::string& name)
    {
        // A vector of unique_ptr keeps each OS window at a fixed address as the vector grows,
        // which matters because the root window keeps a raw pointer to it.
        mOSWindows.push_back(std::make_unique<FakeOSWindow>(name, &mLog));
        Vx::RCPtr<FakeRootWindow> window = FakeRootWindow::Create(name, &mLog, mOSWindows.back().get());
        // AddRootWindow returns the window's index, so any negative value is a failure.
        EXPECT_GE(mApp->AddRootWindow(window), 0);
        mWindows.push_back(window);
        return window;
    }

    // The index follows the order of AddWindow calls and is not range-checked.
    FakeOSWindow& OSWindow(std::size_t index) { return *mOSWindows[index]; }

    // One log shared by the application and every fake, so the order of entries across objects can
    // be checked.
    Log mLog;
    Vx::RCPtr<TestApplication> mApp;
    std::vector<std::unique_ptr<FakeOSWindow>> mOSWindows;
    std::vector<Vx::RCPtr<FakeRootWindow>> mWindows;
};
} // namespace

// Uses no fixture, so the test controls the whole lifetime of the application and can check the
// state before and after it.
TEST(FrameworkApp, IsTheCurrentApplicationForItsLifetime)
{
    Log log;
    const Vx::RCPtr<FakeControlFactory> factory = Vx::MakeRCPtr<FakeControlFactory>();
    const Vx::RCPtr<FakeStringTable> strings = Vx::MakeRCPtr<FakeStringTable>();
    EXPECT_EQ(Vx::LFrameworkApp::GetApplication(), nullptr);
    {
        Vx::RCPtr<TestApplication> app = Vx::MakeRCPtr<TestApplication>(&log, factory, strings);
        EXPECT_EQ(Vx::LFrameworkApp::GetApplication(), app.Get());
        EXPECT_EQ(app->GetControlFactory(), factory);
        EXPECT_EQ(app->GetFrameworkStringTable(), strings);
        EXPECT_TRUE(app->GetApplicationStringTable().IsNull());
        EXPECT_FALSE(app->IsExitRequested());
        // Two references: the test's own and the one the application holds; after the application
        // goes the count is back to 1.
        EXPECT_EQ(factory->GetRefCount(), 2u);
        // The centres live and die with the application.
        EXPECT_FALSE(app->GetNotificationCenter("engine").IsNull());
        EXPECT_EQ(app->FindNotificationCenter("engine"), app->GetNotificationCenter("engine"));
        EXPECT_TRUE(app->FindNotificationCenter("nowhere").IsNull());
        EXPECT_EQ(app->GetDefaultNotificationCenter()->GetName(), String("application"));
    }
    EXPECT_EQ(Vx::LFrameworkApp::GetApplication(), nullptr);
    EXPECT_EQ(factory->GetRefCount(), 1u);
    // Destroying the application must also remove every notification centre from the global
    // manager.
    EXPECT_EQ(Vx::LNotificationCenterManager::GetInstance()->GetCenterCount(), 0u);
}

// This test keeps its own log and OS windows, so nothing it does reaches the fixture's mLog.
TEST_F(ApplicationTest, RootWindowListKeepsIdentityAndOrder)
{
    Log log;
    FakeOSWindow osA("a", &log);
    FakeOSWindow osB("b", &log);
    const Vx::RCPtr<FakeRootWindow> a = FakeRootWindow::Create("a", &log, &osA);
    const Vx::RCPtr<FakeRootWindow> b = FakeRootWindow::Create("b", &log, &osB);
    const Vx::RCPtr<FakeRootWindow> stranger = FakeRootWindow::Create("c", &log, nullptr);

    EXPECT_EQ(mApp->AddRootWindow(a), 0);
    EXPECT_EQ(mApp->AddRootWindow(b), 1);
    // Adding a window that is already listed returns its existing index and adds no second entry.
    EXPECT_EQ(mApp->AddRootWindow(a), 0);
    EXPECT_EQ(mApp->GetRootWindows().GetCount(), 2u);
    EXPECT_EQ(mApp->GetRootWindow(1), b);
    EXPECT_TRUE(mApp->GetRootWindow(2).IsNull());
    // Any index past the end, even the largest unsigned value, gives a null window rather than an
    // error.
    EXPECT_TRUE(mApp->GetRootWindow(0xFFFFFFFFu).IsNull());

    EXPECT_EQ(mApp->RemoveRootWindow(stranger), -1);
    EXPECT_EQ(mApp->RemoveRootWindow(nullptr), -1);
    // The result is the number of windows left: 1 after removing a, 0 after removing b, and -1 for
    // a window that is not listed or is null.
    EXPECT_EQ(mApp->RemoveRootWindow(a), 1);
    EXPECT_EQ(mApp->GetRootWindow(0), b);
    EXPECT_EQ(mApp->RemoveRootWindow(a), -1);
    EXPECT_EQ(mApp->RemoveRootWindow(b), 0);
    EXPECT_TRUE(mApp->GetRootWindow(0).IsNull());

    // A null window would be called on by every idle pass: refused.
    CaptureStderr capture;
    // The refusal raises exactly one JUCE assertion in FrameworkApp.cpp and leaves the list empty;
    // an idle pass over the empty list then returns false.
    EXPECT_EQ(mApp->AddRootWindow(nullptr), static_cast<int>(Vx::VXR_E_INVALIDARG));
    EXPECT_EQ(AssertionsIn(capture.Finish(), "FrameworkApp.cpp"), 1);
    EXPECT_EQ(mApp->GetRootWindows().GetCount(), 0u);
    EXPECT_FALSE(mApp->ProcessIdle(true));
}

// When several OS windows report active, the one latest in the list wins: with windows 0 and 2
// active the answer is window 2.
TEST_F(ApplicationTest, ActiveRootWindowIsTheLastActiveOne)
{
    AddWindow("w0");
    AddWindow("w1");
    AddWindow("w2");
    EXPECT_TRUE(mApp->GetActiveRootWindow().IsNull());

    OSWindow(0).mActive = true;
    EXPECT_EQ(mApp->GetActiveRootWindow(), mWindows[0]);
    OSWindow(2).mActive = true;
    EXPECT_EQ(mApp->GetActiveRootWindow(), mWindows[2]);
    // A window that lost its OS window does not count.
    mWindows[2]->ForgetOSWindow();
    EXPECT_EQ(mApp->GetActiveRootWindow(), mWindows[0]);
}

TEST_F(ApplicationTest, ExitRequestPostedFromAWorkerClosesTheWindowsAtTheNextTick)
{
    AddWindow("w0");
    AddWindow("w1");
    AddWindow("w2");
    IdleTimer timer;
    timer.Start();

    const Vx::RCPtr<Vx::LNotificationCenter> center = mApp->GetDefaultNotificationCenter();
    // The lambda copies the RCPtr, so the worker holds its own reference to the centre; the post
    // must succeed from a thread other than the one that delivers.
    std::thread worker([center] { EXPECT_EQ(center->PostNotification("NID_APP_EXIT_REQ", nullptr), Vx::VXR_OK); });
    worker.join();
    // Posted, not delivered: nothing happens before the tick.
    EXPECT_FALSE(mApp->IsExitRequested());
    EXPECT_TRUE(mLog.empty());

    CaptureStderr capture;
    // The tick is driven by calling timerCallback directly, which makes the whole exit sequence
    // run on this thread.
    timer.timerCallback();
    const std::string err = capture.Finish();

    // Windows 2 and 1 are asked by the framework, window 0 by the application
    // base, which closes it at once; the walk over the windows closes the rest.
    EXPECT_EQ(mLog, (Log{"request:w2", "request:w1", "request:w0", "close:w0", "quit", "close:w2", "close:w1"}));
    // Two framework assertions are expected during the exit; streaming err shows the captured
    // stderr if the count is wrong.
    EXPECT_EQ(AssertionsIn(err, "FrameworkApp.cpp"), 2) << err;
    EXPECT_TRUE(mApp->IsExitRequested());
    EXPECT_EQ(mApp->GetRootWindows().GetCount(), 0u);
    // The application base is asked to quit exactly once, even though three windows were closed.
    EXPECT_EQ(mApp->mQuitRequests, 1);
    EXPECT_EQ(timer.mInterval, 10);

    // From now on the timer does no processing.
    const auto client = Vx::MakeRCPtr<RecordingClient>("late", nullptr);
    // A client registered after the exit must receive nothing, because ticks after an exit request
    // deliver nothing.
    client->Register(Vx::RCPtr<Vx::LNotificationDistributor>(center), "NID_LATE", 0);
    center->PostNotification("NID_LATE", nullptr);
    timer.timerCallback();
    EXPECT_EQ(client->mReceived.load(), 0);
    EXPECT_EQ(timer.mInterval, 10);
    EXPECT_TRUE(mApp->IsExitRequested());
}

TEST_F(ApplicationTest, ExitRequestWaitsForTheApplicationsAgreement)
{
    AddWindow("w0");
    AddWindow("w1");
    // With mAllowExit false the application refuses the request, so no window is asked or closed
    // and the list keeps both windows.
    mApp->mAllowExit = false;
    mApp->GetDefaultNotificationCenter()->PostNotification("NID_APP_EXIT_REQ", nullptr);
    EXPECT_FALSE(mApp->ProcessIdle(true));
    EXPECT_FALSE(mApp->IsExitRequested());
    EXPECT_TRUE(mLog.empty());
    EXPECT_EQ(mApp->GetRootWindows().GetCount(), 2u);
}

TEST_F(ApplicationTest, OtherNotificationsChangeNothing)
{
    AddWindow("w0");
    AddWindow("w1");
    Vx::RCPtr<Vx::LNotification> other;
    Vx::LNotification::Create(other, "NID_SOMETHING_ELSE", nullptr);
    const Vx::RCPtr<Vx::LNotificationDistributor> center(mApp->GetDefaultNotificationCenter());

    // Qualified calls reach the base-class Receive directly; an unknown id and a null notification
    // both return 0 and change nothing.
    EXPECT_EQ(mApp->LFrameworkApp::Receive(center, other), 0);
    EXPECT_EQ(mApp->LFrameworkApp::Receive(center, nullptr), 0);
    EXPECT_FALSE(mApp->IsExitRequested());
    EXPECT_TRUE(mLog.empty());
}

TEST_F(ApplicationTest, IdleIntervalFallsTo1msWhileWorkIsPending)
{
    AddWindow("w0");
    const Vx::RCPtr<Vx::LNotificationCenter> engine = mApp->GetNotificationCenter("engine");
    const Vx::RCPtr<Vx::LNotificationDistributor> engineDistributor(engine);
    const Vx::RCPtr<Vx::LNotificationDistributor> window(mWindows[0]);

    // Each delivery posts more work until three deliveries are done.
    const auto centreWork = Vx::MakeRCPtr<RecordingClient>("centre", nullptr);
    // mReceived already counts the current delivery, so the centre posts again after its first and
    // second deliveries and stops after its third.
    centreWork->mAction = [&](auto&&...) {
        if (centreWork->mReceived < 3)
            engine->PostNotification("NID_WORK", nullptr);
    };
    centreWork->Register(engineDistributor, "NID_WORK", 0);
    const auto windowWork = Vx::MakeRCPtr<RecordingClient>("window", nullptr);
    // The window posts again only after its first delivery, so it finishes one tick before the
    // centre.
    windowWork->mAction = [&](auto&&...) {
        if (windowWork->mReceived < 2)
            mWindows[0]->PostNotification("NID_WINDOW_WORK", nullptr);
    };
    windowWork->Register(window, "NID_WINDOW_WORK", 0);
    // Idle notifications go out only on ticks that follow a 10 ms wait.
    const auto centreIdle = Vx::MakeRCPtr<RecordingClient>("centre-idle", nullptr);
    centreIdle->Register(engineDistributor, "NID_IDLE", 0);
    const auto windowIdle = Vx::MakeRCPtr<RecordingClient>("window-idle", nullptr);
    windowIdle->Register(window, "NID_IDLE", 0);

    IdleTimer timer;
    timer.Start();
    // The first tick has nothing queued, so it keeps the 10 ms interval and sends the centre one
    // idle notification.
    timer.timerCallback();
    EXPECT_EQ(timer.mInterval, 10); // nothing to do
    EXPECT_EQ(centreIdle->mReceived.load(), 1);

    // Posting from a worker checks that work queued off-thread still makes the next tick choose
    // the short interval.
    std::thread worker([&] {
        engine->PostNotification("NID_WORK", nullptr);
        mWindows[0]->PostNotification("NID_WINDOW_WORK", nullptr);
    });
    worker.join();

    struct Tick
    {
        // Counts and interval as they must be after that tick, counted from the start of the test.
        int interval; // after the tick
        int centreWork, windowWork, centreIdle, windowIdle;
    };
    const Tick ticks[] = {
        {1, 1, 1, 2, 2},  // both queues posted again during delivery
        {1, 2, 2, 2, 2},  // a 1 ms tick: no idle notification; the window is done
        {10, 3, 2, 2, 2}, // the centre is done too
        {10, 3, 2, 3, 3},
    };
    // Trace: tick 0 delivers one of each and both post again, so the interval drops to 1 ms;
    // because that tick followed a 10 ms wait, both idle counts rise to 2. Tick 1 comes after 1
    // ms, so it sends no idle notification. Tick 2 empties the queues and the interval goes back
    // to 10. Tick 3 sends idle to both again.
    for (std::size_t i = 0; i < std::size(ticks); ++i)
    {
        timer.timerCallback();
        EXPECT_EQ(timer.mInterval, ticks[i].interval) << "tick " << i;
        EXPECT_EQ(centreWork->mReceived.load(), ticks[i].centreWork) << "tick " << i;
        EXPECT_EQ(windowWork->mReceived.load(), ticks[i].windowWork) << "tick " << i;
        EXPECT_EQ(centreIdle->mReceived.load(), ticks[i].centreIdle) << "tick " << i;
        EXPECT_EQ(windowIdle->mReceived.load(), ticks[i].windowIdle) << "tick " << i;
    }
}

TEST_F(ApplicationTest, IdlePassSurvivesWindowsClosingDuringIt)
{
    AddWindow("w0");
    AddWindow("w1");
    AddWindow("w2");
    // Window 2's delivery closes windows 1 and 2 at once, as a dialog ending
    // with its owner might.
    const auto closer = Vx::MakeRCPtr<RecordingClient>("closer", nullptr);
    // Closing two windows from inside one window's delivery checks that the idle pass's walk over
    // the list copes with the list shrinking under it.
    closer->mAction = [&](auto&&...) {
        OSWindow(2).Close(0);
        OSWindow(1).Close(0);
    };
    closer->Register(Vx::RCPtr<Vx::LNotificationDistributor>(mWindows[2]), "NID_CLOSE_BOTH", 0);
    mWindows[2]->PostNotification("NID_CLOSE_BOTH", nullptr);
    // Dropping the fixture's references to w1 and w2 means the application's list is the only
    // thing left holding them.
    mWindows.resize(1);

    EXPECT_FALSE(mApp->ProcessIdle(true));
    EXPECT_EQ(mApp->GetRootWindows().GetCount(), 1u);
    EXPECT_EQ(mLog, (Log{"close:w2", "close:w1"}));
}

TEST_F(ApplicationTest, RunDrawsTheMainWindowOnceBeforeTheFirstIdlePass)
{
    AddWindow("w0");
    const auto idle = Vx::MakeRCPtr<RecordingClient>("client", &mLog);
    idle->Register(Vx::RCPtr<Vx::LNotificationDistributor>(mWindows[0]), "NID_IDLE", 0);
    // An empty dispatch loop makes Run return at once instead of blocking in a message loop.
    mApp->mDispatchLoop = [] {};

    EXPECT_FALSE(mApp->Run());
    // Run invalidates the main window in full and repaints it, calls the before-run hook, runs one
    // idle pass, then the loop, then another idle pass.
    EXPECT_EQ(mLog, (Log{"invalidate:w0 0,0,800,480", "repaint:w0", "before-run", "client:NID_IDLE", "loop",
                         "client:NID_IDLE"}));
    EXPECT_FALSE(mApp->IsExitRequested());
}

TEST_F(ApplicationTest, RunWithoutWindowsStillRunsTheLoop)
{
    mApp->mDispatchLoop = [] {};
    EXPECT_FALSE(mApp->Run());
    // With no windows nothing is drawn and no idle client exists, yet the hook and the loop still
    // run.
    EXPECT_EQ(mLog, (Log{"before-run", "loop"}));
}

// Run inside JUCE's dispatch loop, on the simulated device that JUCE's
// message manager brings up.
class ApplicationRunTest : public ApplicationTest, public ::testing::WithParamInterface<int>
{
protected:
    // The simulated device gets its panel and is installed before JUCE starts, and the application
    // starts only after JUCE.
    void SetUp() override
    {
        mDevice.addDsiPanel(480, 800);
        mDevice.install();
        mJuce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        ApplicationTest::SetUp();
    }

    void TearDown() override
    {
        // Shutdown is the reverse of SetUp: application first, then JUCE, then the device.
        ApplicationTest::TearDown();
        mJuce.reset();
        mDevice.uninstall();
    }

    Sim::SimulatedDevice mDevice;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> mJuce;
};

// An exception escaping JUCE's dispatch loop is shown and ends in an orderly
// exit through the regular exit request.
TEST_P(ApplicationRunTest, ExceptionEscapingTheDispatchLoopIsShownAndEndsInAnOrderlyExit)
{
    AddWindow("w0");
    AddWindow("w1");
    const int kind = GetParam();
    int thrownAtLine = 0;
    // callAsync queues the handler, so it throws only once Run has entered JUCE's real dispatch
    // loop.
    juce::MessageManager::callAsync([kind, &thrownAtLine] {
        switch (kind)
        {
        case 0:
            // The line of the VX_THROW is recorded so that the expected message can name it.
            thrownAtLine = __LINE__ + 1;
            VX_THROW(std::runtime_error, "handler failed");
        case 1:
            throw std::out_of_range("plain standard exception");
        default:
            // A thrown value that is not a std::exception is expected to appear as "Unknown
            // Exception".
            throw 42;
        }
    });

    CaptureStderr capture;
    EXPECT_FALSE(mApp->Run());
    const std::string err = capture.Finish();

    std::string shown;
    switch (kind)
    {
    case 0:
        // A VX_THROW message joins its type, text, an empty field, the source file and the line,
        // each separated by " : ".
        shown = "Runtime Error : handler failed :  : tests/VxFramework/Application/FrameworkAppTest.cpp : Line " +
                std::to_string(thrownAtLine);
        break;
    case 1:
        shown = "plain standard exception";
        break;
    default:
        shown = "Unknown Exception";
        break;
    }
    // After the loop ends the exception is shown as a message, and then the normal exit runs: w1
    // and w0 are asked, the base closes w0 and quits, and the walk closes w1.
    EXPECT_EQ(mLog, (Log{"invalidate:w0 0,0,800,480", "repaint:w0", "before-run", "loop",
                         "message:Exception:" + shown + ":16", "request:w1", "request:w0", "close:w0", "quit",
                         "close:w1"}));
    EXPECT_EQ(AssertionsIn(err, "FrameworkApp.cpp"), 1) << err;
    EXPECT_TRUE(mApp->IsExitRequested());
    EXPECT_EQ(mApp->GetRootWindows().GetCount(), 0u);
}

// Kinds 0, 1 and 2 pick the VX_THROW, standard-exception and non-exception branches.
INSTANTIATE_TEST_SUITE_P(ExceptionKinds, ApplicationRunTest, ::testing::Values(0, 1, 2));

// An exit request from a worker while JUCE's loop runs: the idle timer
// delivers it, the application base asks JUCE to quit, and Run returns.
TEST_F(ApplicationRunTest, ExitRequestDuringTheDispatchLoopEndsRun)
{
    AddWindow("w0");
    IdleTimer timer;
    timer.Start();
    const Vx::RCPtr<Vx::LNotificationCenter> center = mApp->GetDefaultNotificationCenter();
    // Declared outside the handler so that it can be joined once Run has returned.
    std::thread worker;
    // Started from inside the loop, so that the request arrives while it runs.
    juce::MessageManager::callAsync([&] {
        // Started from inside the loop, so the request is posted while Run is in progress and is
        // delivered by the running timer.
        worker = std::thread([center] { center->PostNotification("NID_APP_EXIT_REQ", nullptr); });
    });

    EXPECT_FALSE(mApp->Run());
    // Joined only after Run returns, so the worker is never still running when the fixture is torn
    // down.
    worker.join();
    EXPECT_EQ(mLog, (Log{"invalidate:w0 0,0,800,480", "repaint:w0", "before-run", "loop", "request:w0", "close:w0",
                         "quit"}));
    EXPECT_TRUE(mApp->IsExitRequested());
}

TEST_F(ApplicationTest, MousePositionAndButtonsComeFromTheActiveWindow)
{
    AddWindow("w0");
    AddWindow("w1");
    OSWindow(1).mActive = true;
    OSWindow(1).mScreenOrigin = {100, 200};
    OSWindow(1).mMousePosition = {5, 6};
    OSWindow(1).mButtons = 4;
    // The screen position is the OS window's origin plus the mouse position inside it: 100 + 5 =
    // 105 and 200 + 6 = 206.
    const Vx::PointT<int> position = mApp->GetMousePosition();
    EXPECT_EQ(position.x, 105);
    EXPECT_EQ(position.y, 206);
    EXPECT_EQ(mApp->GetMouseButtons(), 4);
    // An active window answers both queries, so no key state is read.
    EXPECT_TRUE(mApp->mKeyQueries.empty());
}

TEST_F(ApplicationTest, MouseButtonsWithoutAnActiveWindowComeFromTheKeyStates)
{
    AddWindow("w0");
    struct Case
    {
        std::set<int> pressed;
        int buttons;
    };
    // Virtual keys 1 left, 2 right, 4 middle; buttons 1 left, 2 middle, 4 right.
    const Case cases[] = {{{}, 0}, {{2}, 4}, {{4}, 2}, {{1}, 1}, {{1, 4}, 3}, {{1, 2, 4}, 7}, {{3, 5}, 0}};
    // Trace {1, 4}: left (key 1) gives button 1 and middle (key 4) gives button 2, so 3. Keys 3
    // and 5 give 0, and the keys are always read in the order 1, 4, 2.
    for (const Case& c : cases)
    {
        mApp->mPressedKeys = c.pressed;
        mApp->mKeyQueries.clear();
        EXPECT_EQ(mApp->GetMouseButtons(), c.buttons);
        EXPECT_EQ(mApp->mKeyQueries, (std::vector<int>{1, 4, 2}));
    }
}

TEST_F(ApplicationTest, StatusTextNeedsTheMainWindowAndAStatusBar)
{
    const Vx::RCPtr<FakeStatusBar> bar = Vx::MakeRCPtr<FakeStatusBar>();
    mApp->mStatusBar = bar;
    // No root window 0 yet.
    for (int mode : {0, 1, 2})
    {
        // Without root window 0 every mode fails, even though a status bar exists.
        EXPECT_EQ(mApp->SetStatusText("text", mode), Vx::VXR_E_FAIL);
        EXPECT_EQ(mApp->RestoreStatusText(mode), Vx::VXR_E_FAIL);
    }
    EXPECT_EQ(std::string(mApp->GetStatusText().GetCString()), "");

    AddWindow("w0");
    struct Case
    {
        int mode;
        bool restore;
        const char* call;
        int assertions;
    };
    // Mode 0 posts the text and mode 1 sets it at once. Modes 2 and -1 also set it at once but
    // raise one assertion. Restoring shows "Ready" in the same way.
    const Case cases[] = {
        {0, false, "post:Loading", 0}, {1, false, "now:Loading", 0}, {2, false, "now:Loading", 1},
        {-1, false, "now:Loading", 1}, {0, true, "post:Ready", 0},   {1, true, "now:Ready", 0},
        {2, true, "now:Ready", 1},
    };
    for (const Case& c : cases)
    {
        bar->mLog.clear();
        CaptureStderr capture;
        // Each case needs exactly one call to the bar, so the bar's log is cleared before each
        // one.
        const Vx::VxRESULT result = c.restore ? mApp->RestoreStatusText(c.mode) : mApp->SetStatusText("Loading", c.mode);
        EXPECT_EQ(AssertionsIn(capture.Finish(), "FrameworkApp.cpp"), c.assertions) << c.call;
        EXPECT_EQ(result, Vx::VXR_OK);
        EXPECT_EQ(bar->mLog, (Log{c.call}));
    }
    // The text reported after the restores is "Ready", the text the restores put back.
    EXPECT_EQ(std::string(mApp->GetStatusText().GetCString()), "Ready");

    // No status bar: every mode fails.
    mApp->mStatusBar = nullptr;
    for (int mode : {0, 1, 2})
    {
        EXPECT_EQ(mApp->SetStatusText("text", mode), Vx::VXR_E_FAIL);
        EXPECT_EQ(mApp->RestoreStatusText(mode), Vx::VXR_E_FAIL);
    }
    // Without a status bar the reported text is empty as well.
    EXPECT_EQ(std::string(mApp->GetStatusText().GetCString()), "");
}

TEST_F(ApplicationTest, MeasurementRendererIsTheMainWindows)
{
    {
        CaptureStderr capture;
        // With no windows the result is null and one assertion is raised, this one in
        // FrameworkApp.h rather than FrameworkApp.cpp.
        EXPECT_TRUE(mApp->GetMeasurementRenderer().IsNull());
        EXPECT_EQ(AssertionsIn(capture.Finish(), "FrameworkApp.h"), 1);
    }
    AddWindow("w0");
    AddWindow("w1");
    mWindows[0]->mRenderer = Vx::MakeRCPtr<FakeMeasurementRenderer>();
    mWindows[1]->mRenderer = Vx::MakeRCPtr<FakeMeasurementRenderer>();
    const Vx::RCPtr<Vx::LMeasurementRenderer> renderer = mApp->GetMeasurementRenderer();
    EXPECT_EQ(renderer, mWindows[0]->mRenderer);
    // Window 0's renderer is returned, not window 1's; two references: the window's field and the
    // local.
    EXPECT_EQ(renderer->GetRefCount(), 2u);
}
