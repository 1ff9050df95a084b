/*
 * Provides the test doubles for the framework application object, each writing what it sees as
 * short tagged strings into a Log vector the test owns; the status bar double keeps a Log of its
 * own. FakeRootWindow is built through Create, which makes it its own notification distributor and
 * links it both ways with a FakeOSWindow. A close runs in three steps: RequestClose only marks it,
 * ProcessIdle delivers the queue and then calls the OS window's Close, and Close unlinks the pair
 * and removes the root window from the running LFrameworkApp. TestApplication decides exit
 * requests and runs either a loop the test supplies or the JUCE dispatch loop. IdleTimer paces the
 * application's ProcessIdle by whether work is left.
 */
#pragma once

// Stand-ins for the neighbours of the application object: the OS window, the
// root window, the status bar, the renderer, the JUCE application base and its
// idle timer.  Each does what the application object relies on and records
// what it was asked in a shared log.

#include "VxFramework/Application/FrameworkApp.h"
#include "VxFramework/Application/WindowOSServices.h"
#include "VxFramework/Renderer/Renderer.h"

#include <juce_events/juce_events.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace VxTest
{
using String = Vx::StringT<char, unsigned short>;
using Log = std::vector<std::string>;

class FakeRootWindow;

// The log pointer is not owned and must outlive the window. mRootWindow is filled in by
// FakeRootWindow::Create, not by this class.
class FakeOSWindow : public Vx::IWindowOSServices
{
public:
    FakeOSWindow(std::string name, Log* log) : mName(std::move(name)), mLog(log) {}
    virtual ~FakeOSWindow() = default;

    Vx::VxRESULT SetTitle(const String&) override { return Vx::VXR_OK; }
    // Goes through InvalidateRect, which logs nothing, so only Repaint leaves a trace in the log.
    Vx::VxRESULT InvalidateClient() override { return InvalidateRect(mClientRect); }
    Vx::VxRESULT InvalidateRect(const Vx::RectT<int>&) override { return Vx::VXR_OK; }
    Vx::VxRESULT GetClientRect(Vx::RectT<int>& rectangle) override
    {
        rectangle = mClientRect;
        return Vx::VXR_OK;
    }
    Vx::PointT<int> ScreenToClient(const Vx::PointT<int>& point) override
    {
        // Subtracts mScreenOrigin, which SetWindowRect on the root window sets; with origin
        // (100,50), screen point (130,70) becomes client point (30,20).
        return Vx::PointT<int>{point.x - mScreenOrigin.x, point.y - mScreenOrigin.y};
    }
    Vx::PointT<int> ClientToScreen(const Vx::PointT<int>& point) override
    {
        return Vx::PointT<int>{point.x + mScreenOrigin.x, point.y + mScreenOrigin.y};
    }
    Vx::VxRESULT SetBounds(const Vx::RectT<int>&) override { return Vx::VXR_OK; }
    Vx::VxRESULT ShowWindow(int) override { return Vx::VXR_OK; }
    Vx::VxRESULT Repaint() override
    {
        mLog->push_back("repaint:" + mName);
        return Vx::VXR_OK;
    }
    Vx::VxRESULT BringToFront() override { return Vx::VXR_OK; }
    Vx::VxRESULT ToFront(bool) override { return Vx::VXR_OK; }
    // Defined after FakeRootWindow: the window leaves the application's list
    // as the OS window's teardown makes it.
    Vx::VxRESULT Close(int result) override;
    int RunModalLoop() override { return 0; }
    bool IsInModalLoop() override { return false; }
    // Both activity and keyboard focus mirror mActive, which the test sets and Close clears.
    bool IsActive() override { return mActive; }
    bool HasKeyboardFocus() override { return mActive; }
    Vx::VxRESULT GrabKeyboardFocus() override { return Vx::VXR_OK; }
    // The cursor shown; the one before is returned.
    juce::MouseCursor* SetCursor(juce::MouseCursor* cursor) override
    {
        juce::MouseCursor* const replaced = mCursor;
        mCursor = cursor;
        return replaced;
    }
    Vx::PointT<int> GetMousePosition() override { return mMousePosition; }
    int GetMouseButtons() override { return mButtons; }
    void* GetNativeHandle() override { return nullptr; }
    Vx::VxRESULT SetTextEntryMode(bool, int) override { return Vx::VXR_OK; }

    std::string mName;
    Log* mLog;
    FakeRootWindow* mRootWindow = nullptr;
    bool mActive = false;
    bool mClosed = false;
    // Matches TestApplication's display area, so by default the window fills the display.
    Vx::RectT<int> mClientRect{0, 0, 800, 480};
    Vx::PointT<int> mScreenOrigin{0, 0};
    Vx::PointT<int> mMousePosition{0, 0};
    int mButtons = 0;
    juce::MouseCursor* mCursor = nullptr;
};

// Fixed metrics whatever the font: height 10, top -8, descent 2. MeasureText returns an empty
// rectangle for any text, so text measures zero wide.
class FakeMeasurementRenderer : public Vx::LMeasurementRenderer
{
public:
    Vx::VxRESULT GetFontMetrics(const Vx::RCPtr<Vx::LFont>&, std::int32_t& height, std::int32_t& top,
                                std::int32_t& descent) override
    {
        height = 10;
        top = -8;
        descent = 2;
        return Vx::VXR_OK;
    }
    Vx::RectT<float> MeasureText(const String&, const Vx::RCPtr<Vx::LFont>&) override
    {
        return Vx::RectT<float>{0, 0, 0, 0};
    }
};

// A root window: a distributor and a queue in one object, delivering its
// queue through itself, with a deferred close.
class FakeRootWindow : public Vx::LRootWindow
{
public:
    // The constructor is private, so Create is the only way in. The window is passed as its own
    // distributor. The OS window gets a plain back pointer that its Close uses to find and unlink
    // this window.
    static Vx::RCPtr<FakeRootWindow> Create(std::string name, Log* log, FakeOSWindow* osWindow)
    {
        Vx::RCPtr<FakeRootWindow> window(new FakeRootWindow(std::move(name), log, osWindow));
        window->SetDistributor(Vx::RCPtr<Vx::LNotificationDistributor>(window));
        if (osWindow != nullptr)
            osWindow->mRootWindow = window.Get();
        return window;
    }

    Vx::IWindowOSServices* GetOSWindow() const override { return mOSWindow; }
    Vx::RCPtr<Vx::LMeasurementRenderer> GetMeasurementRenderer() const override { return mRenderer; }
    // Null unless the measuring renderer also paints.
    Vx::RCPtr<Vx::LRenderer> GetRenderer() const override { return Vx::RCPtr<Vx::LRenderer>(mRenderer); }

    // The queue is processed before the deferred close, so notifications posted before
    // RequestClose still go out while the OS window is attached. The flag is cleared before Close
    // runs, so whatever Close sets off sees no close pending. Close makes the OS window forget
    // this one, so mOSWindow is null afterwards.
    bool ProcessIdle(bool sendIdle) override
    {
        const bool pending = ProcessPending(sendIdle);
        if (mClosePending && mOSWindow != nullptr)
        {
            mClosePending = false;
            mOSWindow->Close(mCloseCode);
        }
        return pending;
    }

    // Once the window has closed, mOSWindow is null, so a later request fails and logs nothing.
    // Several requests before the next idle give one close, with the last code.
    Vx::VxRESULT RequestClose(std::int32_t closeCode) override
    {
        if (mOSWindow == nullptr)
            return Vx::VXR_E_FAIL;
        mLog->push_back("request:" + mName);
        mClosePending = true;
        mCloseCode = closeCode;
        return Vx::VXR_OK;
    }

    // With no OS window the size is 1024x768. Otherwise it is the OS window's client rectangle
    // (800x480 by default), and its return code is not checked.
    Vx::PointT<int> GetClientSize() override
    {
        Vx::RectT<int> rectangle{0, 0, 1024, 768};
        if (mOSWindow != nullptr)
            mOSWindow->GetClientRect(rectangle);
        return Vx::PointT<int>{rectangle.width, rectangle.height};
    }

    void Invalidate(const Vx::RectT<int>& rectangle) override
    {
        // Example entry: "invalidate:main 0,0,800,480".
        mLog->push_back("invalidate:" + mName + " " + std::to_string(rectangle.x) + "," + std::to_string(rectangle.y) +
                        "," + std::to_string(rectangle.width) + "," + std::to_string(rectangle.height));
    }

    // An active window reports its own mouse position, taken to be in client coordinates already.
    // An inactive one converts the application's screen position: origin (100,50) and mouse
    // (130,70) give (30,20).
    Vx::PointT<int> GetPointerPosition() override
    {
        if (mOSWindow == nullptr)
            return Vx::PointT<int>{0, 0};
        if (mOSWindow->IsActive())
            return mOSWindow->GetMousePosition();
        return mOSWindow->ScreenToClient(Vx::LFrameworkApp::GetApplication()->GetMousePosition());
    }

    // The OS window's answer; the cursor passed is logged by its address's
    // presence only.
    juce::MouseCursor* SetCursor(juce::MouseCursor* cursor) override
    {
        mLog->push_back(std::string("cursor:") + (cursor == nullptr ? "null" : "set"));
        return mOSWindow == nullptr ? nullptr : mOSWindow->SetCursor(cursor);
    }

    // The OS window's buttons when there is one, else the application's.
    int GetHeldButtons() override
    {
        if (mOSWindow != nullptr)
            return mOSWindow->GetMouseButtons();
        return Vx::LFrameworkApp::GetApplication()->GetMouseButtons();
    }

    // The origin is client (0,0) mapped to screen. After SetWindowRect{100,50,640,400} this gives
    // {100,50,640,400}; with no OS window it gives {0,0,1024,768}.
    Vx::RectT<int> GetClientRect() override
    {
        const Vx::PointT<int> size = GetClientSize();
        const Vx::PointT<int> origin =
            mOSWindow != nullptr ? mOSWindow->ClientToScreen(Vx::PointT<int>{0, 0}) : Vx::PointT<int>{0, 0};
        return Vx::RectT<int>{origin.x, origin.y, size.x, size.y};
    }

    // The OS window takes the rectangle as it is.
    void SetWindowRect(const Vx::RectT<int>& rectangle) override
    {
        // Example: SetWindowRect{100,50,640,400} logs "window-rect:main 100,50,640,400" and moves
        // the OS window's origin to (100,50) with a 640x400 client rectangle.
        mLog->push_back("window-rect:" + mName + " " + std::to_string(rectangle.x) + "," + std::to_string(rectangle.y) +
                        "," + std::to_string(rectangle.width) + "," + std::to_string(rectangle.height));
        if (mOSWindow == nullptr)
            return;
        mOSWindow->mScreenOrigin = Vx::PointT<int>{rectangle.x, rectangle.y};
        mOSWindow->mClientRect = Vx::RectT<int>{0, 0, rectangle.width, rectangle.height};
    }

    // The control state is whatever the test put there; the controls' calls
    // are logged.
    Vx::RCPtr<Vx::LControl> GetTopControl() const override { return mTopControl; }
    Vx::RCPtr<Vx::LControl> GetFocusControl() const override { return mFocusControl; }
    void SetFocusControl(const Vx::RCPtr<Vx::LControl>& control) override
    {
        mLog->push_back("focus:" + std::string(control.IsNull() ? "null" : control->GetName().GetCString()));
        mFocusControl = control;
    }
    // Focus is cleared whichever control is passed, even one that did not hold it.
    void OnControlUnfocused(const Vx::RCPtr<Vx::LControl>& control) override
    {
        mLog->push_back("unfocused:" + std::string(control.IsNull() ? "null" : control->GetName().GetCString()));
        mFocusControl = nullptr;
    }
    Vx::RCPtr<Vx::LControl> GetHoverControl() const override { return mHoverControl; }
    // Always misses: found and the return are null and the point passes through unchanged. Each
    // call is logged, for example "hit-test:5,7 hover".
    Vx::RCPtr<Vx::LControl> HitTest(Vx::RCPtr<Vx::LControl>& found, const Vx::PointT<int>& point,
                                    Vx::PointT<int>& pointInControl, bool updateHover) override
    {
        mLog->push_back("hit-test:" + std::to_string(point.x) + "," + std::to_string(point.y) +
                        (updateHover ? " hover" : ""));
        found = nullptr;
        pointInControl = point;
        return nullptr;
    }
    Vx::VxRESULT ReleaseCapture(const Vx::RCPtr<Vx::LControl>& control) override
    {
        mLog->push_back("release-capture:" + std::string(control.IsNull() ? "null" : control->GetName().GetCString()));
        return Vx::VXR_OK;
    }

    // Order: clients go first, then the OS window pointer and the controls that hold this window,
    // then Detach, and only then the base class's own release.
    Vx::VxRESULT RemoveContainedReferences() override
    {
        RemoveAllClients();
        mOSWindow = nullptr;
        ClearControls();
        Detach();
        return Vx::LRefCountedObject::RemoveContainedReferences();
    }

    void ForgetOSWindow() { mOSWindow = nullptr; }
    // The controls hold the window too: a test lets go of them first.
    void ClearControls()
    {
        mTopControl = nullptr;
        mFocusControl = nullptr;
        mHoverControl = nullptr;
    }

    std::string mName;
    Log* mLog;
    FakeOSWindow* mOSWindow;
    Vx::RCPtr<Vx::LMeasurementRenderer> mRenderer;
    bool mClosePending = false;
    std::int32_t mCloseCode = 0;
    Vx::RCPtr<Vx::LControl> mTopControl;
    Vx::RCPtr<Vx::LControl> mFocusControl;
    Vx::RCPtr<Vx::LControl> mHoverControl;

private:
    FakeRootWindow(std::string name, Log* log, FakeOSWindow* osWindow)
        : mName(std::move(name)), mLog(log), mOSWindow(osWindow)
    {
    }
};

// Sets no closed state on the application directly; it reaches the application only through
// RemoveRootWindow.
inline Vx::VxRESULT FakeOSWindow::Close(int /*result*/)
{
    mLog->push_back("close:" + mName);
    mClosed = true;
    mActive = false;
    if (mRootWindow != nullptr)
    {
        // Holds a reference across the removal, so the root window stays alive while the
        // application drops it from its list.
        const Vx::RCPtr<Vx::LRootWindow> root(mRootWindow);
        // Unlinks both sides first, so the root window no longer reaches this closed window. A
        // second Close then only logs and resets the flags.
        mRootWindow->ForgetOSWindow();
        mRootWindow = nullptr;
        if (Vx::LFrameworkApp* app = Vx::LFrameworkApp::GetApplication())
            app->RemoveRootWindow(root);
    }
    return Vx::VXR_OK;
}

// Keeps its own log, separate from the shared one. The "post:" and "now:" prefixes tell queued
// text from text set at once.
class FakeStatusBar : public Vx::LStatusBar
{
public:
    Vx::VxRESULT PostStatusText(const String& text) override
    {
        mLog.push_back(std::string("post:") + text.GetCString());
        return Vx::VXR_OK;
    }
    Vx::VxRESULT SetStatusTextNow(const String& text) override
    {
        mLog.push_back(std::string("now:") + text.GetCString());
        return Vx::VXR_OK;
    }
    String GetDefaultText() const override { return mDefaultText; }

    Log mLog;
    String mDefaultText{"Ready"};
};

// Adds nothing to LControlFactory; it gives a test a concrete instance to pass.
class FakeControlFactory : public Vx::LControlFactory
{
};

// Adds nothing to LStringTable; it gives a test a concrete instance to pass.
class FakeStringTable : public Vx::LStringTable
{
};

// The JUCE application base and the test application above the framework
// object: platform answers, the exit agreement and the dispatch loop.
class TestApplication : public Vx::LFrameworkApp
{
public:
    // The base is always given the command line "--test".
    TestApplication(Log* log, const Vx::RCPtr<Vx::LControlFactory>& factory = nullptr,
                    const Vx::RCPtr<Vx::LStringTable>& strings = nullptr)
        : LFrameworkApp(factory, strings, String("--test")), mLog(log)
    {
    }

    // The exit agreement of the application base.
    Vx::NotificationHandlerResultCode Receive(const Vx::RCPtr<Vx::LNotificationDistributor>& from,
                                              const Vx::ConstRCPtr<Vx::LNotification>& notification) override
    {
        // Any notification other than the exit request trips the assertion and is then left to the
        // base.
        if (notification.IsNull() || std::strcmp(notification->GetId(), "NID_APP_EXIT_REQ") != 0)
        {
            VX_ASSERT_FALSE();
            return LFrameworkApp::Receive(from, notification);
        }
        // With mAllowExit false the request is answered 0 without reaching the base, so a test can
        // refuse to exit.
        if (!mAllowExit)
            return 0;
        const Vx::NotificationHandlerResultCode result = LFrameworkApp::Receive(from, notification);
        // Root window 0 is closed at once rather than on the next idle tick. The shared log then
        // reads "request:main", "close:main", "quit" in that order.
        const Vx::RCPtr<Vx::LRootWindow> main = GetRootWindow(0);
        if (!main.IsNull())
        {
            main->RequestClose(0);
            main->ProcessIdle(true);
        }
        ++mQuitRequests;
        mLog->push_back("quit");
        // getInstanceWithoutCreating keeps a test that has no message manager from creating one
        // just to stop it.
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            juce::MessageManager::getInstance()->stopDispatchLoop();
        return result;
    }

    // The framework part is not here; the base's own registration is.
    Vx::VxRESULT RunApplicationStartup() override
    {
        // Without this registration, exit requests never reach Receive above.
        Register(Vx::RCPtr<Vx::LNotificationDistributor>(GetDefaultNotificationCenter()), "NID_APP_EXIT_REQ", 0);
        return Vx::VXR_OK;
    }

    String GetTitleText() override { return String(); }
    String GetApplicationName() override { return String(); }
    String GetInfoText() override { return String(); }
    String GetVersionText() override { return String("1_0_0"); }
    String GetExtraText() override { return String(); }
    String GetMainControlName() override { return String("mainControl"); }
    juce::MouseCursor* LoadCursor(const String&) override { return nullptr; }
    Vx::RCPtr<Vx::LStatusBar> GetStatusBar() override { return mStatusBar; }
    int GetLanguageId() override { return 9; }
    Vx::VxRESULT GetDefaultFont(String&, float&, int&) override { return Vx::VXR_OK; }
    Vx::RectT<int> GetDisplayArea() override { return Vx::RectT<int>{0, 0, 800, 480}; }
    String GetPath(int) override { return String(); }
    int GetCurrentSkinIndex() override { return 0; }
    Vx::VxRESULT LoadSkin(int) override { return Vx::VXR_OK; }
    double GetElapsedSeconds() override { return 0.0; }
    std::uint32_t GetTickCount() override { return 0; }
    Vx::VxRESULT GetLocalTime(Vx::LocalTimeFields&) override { return Vx::VXR_OK; }
    // Records every queried key in order. A key counts as pressed only if the test put it in
    // mPressedKeys: with {5}, querying 5 then 6 gives true, false and leaves mKeyQueries as [5,6].
    Vx::VxRESULT GetKeyState(int virtualKey, bool& pressed) override
    {
        mKeyQueries.push_back(virtualKey);
        pressed = mPressedKeys.count(virtualKey) != 0;
        return Vx::VXR_OK;
    }
    int MessageBox(const String& text, const String& caption, std::uint32_t flags) override
    {
        // Logged as "message:caption:text:flags"; the answer is always 0.
        mLog->push_back(std::string("message:") + caption.GetCString() + ":" + text.GetCString() + ":" +
                        std::to_string(flags));
        return 0;
    }
    int RemoveRootWindow(const Vx::RCPtr<Vx::LRootWindow>& window) override
    {
        // mMainRootWindow is cleared before the base removes the window, so the test's handle does
        // not outlive the window's removal.
        if (!mMainRootWindow.IsNull() && mMainRootWindow == window)
            mMainRootWindow = nullptr;
        return LFrameworkApp::RemoveRootWindow(window);
    }
    Vx::IIniFileManager* GetIniFileManager() override { return nullptr; }
    Vx::IniFileHandle GetSettings(int) override { return nullptr; }
    Vx::RCPtr<Vx::LControl> CreateControls(const String&) override { return nullptr; }
    int RunModalWindow(const Vx::RCPtr<Vx::LControl>&, bool) override { return 0; }
    Vx::VxRESULT OpenWindow(const Vx::RCPtr<Vx::LControl>&, bool, bool, bool) override { return Vx::VXR_OK; }
    Vx::VxRESULT SetCursorHidden(bool) override { return Vx::VXR_OK; }
    Vx::VxRESULT SetMousePosition(const Vx::PointT<int>&) override { return Vx::VXR_OK; }
    int GetMainWindowShowMode() override { return 3; }
    Vx::VxRESULT CreateMainWindow(int) override { return Vx::VXR_OK; }
    void OnBeforeRun() override { mLog->push_back("before-run"); }
    // Logs "loop" first. With no mDispatchLoop set, the JUCE loop blocks until stopDispatchLoop,
    // for example from Receive on an exit request.
    Vx::VxRESULT RunDispatchLoop() override
    {
        mLog->push_back("loop");
        if (mDispatchLoop)
            mDispatchLoop();
        else
            juce::MessageManager::getInstance()->runDispatchLoop();
        return Vx::VXR_OK;
    }
    Vx::VxRESULT OnShutdown() override { return Vx::VXR_OK; }

    Log* mLog;
    // mAllowExit decides whether Receive honours an exit request. mQuitRequests counts the
    // requests it honoured.
    bool mAllowExit = true;
    int mQuitRequests = 0;
    std::set<int> mPressedKeys;
    std::vector<int> mKeyQueries;
    Vx::RCPtr<Vx::LStatusBar> mStatusBar;
    Vx::RCPtr<Vx::LRootWindow> mMainRootWindow;
    // When set, this replaces the JUCE dispatch loop in RunDispatchLoop.
    std::function<void()> mDispatchLoop;
};

// The shell's idle timer: 10 ms while idle, 1 ms while work is pending, no
// processing once the exit is requested.  The interval is its own, so tests
// can tick it by hand; with a message manager it also runs as a JUCE timer.
class IdleTimer : public juce::Timer
{
public:
    // Stops the JUCE timer so no callback arrives once the object is gone.
    ~IdleTimer() override { stopTimer(); }

    // Passing start forces startTimer even if mInterval is already 10.
    void Start() { SetInterval(10, true); }

    void timerCallback() override
    {
        Vx::LFrameworkApp* const app = Vx::LFrameworkApp::GetApplication();
        // With no application, or once exit is requested, the timer drops back to 10 ms and calls
        // nothing.
        if (app == nullptr || app->IsExitRequested())
        {
            SetInterval(10, false);
            return;
        }
        // Idle is sent only on a tick at the 10 ms rate. For example, ProcessIdle(true) returns
        // true, so the interval becomes 1. The next tick calls ProcessIdle(false), which returns
        // false, and the interval goes back to 10.
        const bool pending = app->ProcessIdle(mInterval == 10);
        SetInterval(pending ? 1 : 10, false);
    }

    // 0 until Start runs. Tests read this value to see the chosen rate.
    int mInterval = 0;

private:
    void SetInterval(int interval, bool start)
    {
        // An unchanged interval does not restart the JUCE timer, which would reset its countdown
        // on every tick. With no message manager only mInterval changes, and tests call
        // timerCallback by hand.
        if (!start && interval == mInterval)
            return;
        mInterval = interval;
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            startTimer(interval);
    }
};
} // namespace VxTest
