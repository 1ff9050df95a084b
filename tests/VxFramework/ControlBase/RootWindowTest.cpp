// The root window: its top control, focus and idle pass; pointer, wheel and
// key events replayed through it against golden traces; invalidation,
// painting and a screenshot through the real paint path.

#include "tests/VxFramework/ControlBase/ControlInputDoubles.h"
#include "tests/VxFramework/ControlBase/LookTestSupport.h"
#include "tests/VxFramework/ControlBase/RootWindowHarness.h"
#include "tests/VxFramework/Renderer/JUCE/JUCERenderingSupport.h"
#include "tests/support/CaptureStderr.h"

#include "VxFramework/ControlBase/ToolTip.h"
#include "VxFramework/Notification/Notification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Vx::LControl;
using Vx::LControlDescriptor;
using Vx::RCPtr;
using Vx::RgnLight;
using VxTest::AssertionsIn;
using VxTest::CallControl;
using VxTest::IntPoint;
using VxTest::IntRect;
using VxTest::RootWindowHarness;
using VxTest::Trace;
using Rect = Vx::RectT<double>;

// The macro has to be defined when this file is compiled; each replayed script reads, or with
// VX_UPDATE_GOLDEN writes, the golden trace at this directory plus "/<script name>.trace".
const std::string kGoldenDir = VX_ROOTWINDOW_GOLDEN_DIR;

// Walks the region's singly linked nodes from GetFirstNode through next, converting each node to
// an IntRect in list order. An empty region yields an empty vector, which is what the invalidation
// cases compare against when a rectangle is clipped away entirely.
std::vector<IntRect> RectsOf(const RgnLight& region)
{
    std::vector<IntRect> rects;
    for (const RgnLight::Node* node = region.GetFirstNode(); node != nullptr; node = node->next)
        rects.push_back(node->ToRectT());
    return rects;
}

// Sums width times height over the region's rectangles, widening to long long before multiplying
// so that large rectangles cannot overflow int. The sum is the covered area only because the
// region keeps its rectangles disjoint, which a test below checks.
long long AreaOf(const RgnLight& region)
{
    long long area = 0;
    for (const IntRect& rect : RectsOf(region))
        area += static_cast<long long>(rect.width) * rect.height;
    return area;
}

// ---- Ownership, focus and the idle pass ------------------------------------------------

class RootWindowOwnership : public ::testing::Test
{
protected:
    // Builds two skin trees under the skin root: "first" at (30, 40) with children "one" and
    // "two", and "second" with "three" and "four". The first-listed child of each is the one the
    // window focuses. Nothing is created until a test calls CreateTop.
    void SetUp() override
    {
        const RCPtr<LControlDescriptor> first = h.Describe("first", nullptr, Rect{30, 40, 50, 60});
        h.Describe("one", first, Rect{0, 0, 10, 10});
        h.Describe("two", first, Rect{20, 0, 10, 10});
        const RCPtr<LControlDescriptor> second = h.Describe("second", nullptr, Rect{5, 5, 20, 20});
        h.Describe("three", second, Rect{0, 0, 10, 10});
        h.Describe("four", second, Rect{10, 0, 10, 10});
    }

    RootWindowHarness h;
};

TEST_F(RootWindowOwnership, ANewTopControlFillsTheClientAndTakesTheFocusWhileTheOldStateIsDroppedSilently)
{
    // CreateTop makes the skin's control and installs it as the window's top control. The
    // expectations below show it is resized to the 800 x 480 client and focused at once.
    const RCPtr<LControl> first = h.CreateTop("first");
    ASSERT_FALSE(first.IsNull());
    EXPECT_EQ(first->GetBounds().x, 0.0) << "placed at the client origin, whatever the skin says";
    EXPECT_EQ(first->GetBounds().width, 800.0);
    EXPECT_EQ(first->GetBounds().height, 480.0);
    EXPECT_EQ(h.window->GetFocusControl().Get(), first->FindChild("one").Get()) << "the first focusable control";

    // Hover, capture and the window's focus record all point at "two", so replacing the tree must
    // drop all three. SetFocusControl changes only the window's record: "one" keeps its own focus,
    // as the trace below shows. TakeTrace discards these calls' notes so the next expectation sees
    // only what the replacement causes.
    const RCPtr<LControl> two = first->FindChild("two");
    h.window->UpdateHover(two);
    h.window->SetCapture(two);
    h.window->SetFocusControl(two);
    h.TakeTrace();

    // Replacing the top control detaches the old tree. The window clears its hover, capture and
    // focus without calling the controls, then gives focus to the new tree's first focusable
    // control, "three".
    const RCPtr<LControl> second = h.CreateTop("second");
    // The old tree's own Detach gives up the focus that "one" really holds;
    // "two", which the window had recorded, hears nothing.
    EXPECT_EQ(h.TakeTrace(), (Trace{"first: focus-lost", "one: focus-lost"}))
        << "no leave, capture-lost or focus-lost from the window";
    EXPECT_TRUE(first->GetRootWindow().IsNull()) << "the old top control is detached";
    EXPECT_TRUE(h.window->GetHoverControl().IsNull());
    EXPECT_TRUE(h.window->GetCaptureControl().IsNull());
    EXPECT_EQ(h.window->GetFocusControl().Get(), second->FindChild("three").Get());

    // Without the keyboard focus the window asks the OS window for it instead.
    h.osWindow.mKeyboardFocus = false;
    // With mKeyboardFocus false the new tree gets no focus control. Instead the window asks the OS
    // window once, which RecordingOSWindow counts in mFocusGrabs.
    h.CreateTop("first");
    EXPECT_TRUE(h.window->GetFocusControl().IsNull());
    EXPECT_EQ(h.osWindow.mFocusGrabs, 1);
}

TEST_F(RootWindowOwnership, UnfocusingAnotherControlTracesTheMismatchAndStillClearsTheFocus)
{
    const RCPtr<LControl> top = h.CreateTop("first");
    const RCPtr<LControl> one = top->FindChild("one");
    const RCPtr<LControl> two = top->FindChild("two");
    ASSERT_EQ(h.window->GetFocusControl().Get(), one.Get());

    // Collects stderr until Finish, so the trace line written by OnControlUnfocused can be
    // searched for.
    VxTest::CaptureStderr capture;
    // Reports "two" as unfocused while the window names "one". The expectations show the window
    // logs both names, clears the focus anyway and keeps "one" as the previous focus.
    h.window->OnControlUnfocused(two);
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("LRootWindow::OnControlUnfocused: passed control: two  mCurFocusedControlRCPtr: one"),
              std::string::npos)
        << log;
    EXPECT_TRUE(h.window->GetFocusControl().IsNull());
    EXPECT_EQ(h.window->GetPreviousFocusControl().Get(), one.Get());
}

// The two ways a tree gives up its focus.  A skin reload drops it through the
// top control while the window still names the focused control, which is
// recorded as the previous focus for the reload to restore.  Replacing or
// dropping the top control (as the window's teardown does) clears the
// window's focus first, without a word to the controls; the old tree then
// gives up its own focus as it is detached, so the focused control hears the
// loss after the window has let it go, and the window traces the mismatch.
TEST_F(RootWindowOwnership, TheOldTreeHearsItsFocusLossBeforeAReloadButAfterTheWindowLetsGoOfIt)
{
    const RCPtr<LControl> first = h.CreateTop("first");
    const RCPtr<LControl> one = first->FindChild("one");
    ASSERT_EQ(h.window->GetFocusControl().Get(), one.Get());
    // Both the top control and "one" hold the control-level focus here. With mNoteWindowFocus each
    // focus-lost note also records what the window names as its focus at that moment, which is
    // what tells the two paths apart.
    for (LControl* control : {first.Get(), one.Get()})
        dynamic_cast<CallControl&>(*control).mNoteWindowFocus = true;
    h.TakeTrace();

    {
        VxTest::CaptureStderr capture;
        // The reload path. The controls hear their loss while the window still names "one", and no
        // OnControlUnfocused line is logged, so the window sees no mismatch.
        h.window->DropHoverAndFocus();
        EXPECT_EQ(capture.Finish().find("OnControlUnfocused"), std::string::npos);
    }
    EXPECT_EQ(h.TakeTrace(), (Trace{"first: focus-lost (window: one)", "one: focus-lost (window: one)"}));
    EXPECT_TRUE(h.window->GetFocusControl().IsNull());
    EXPECT_EQ(h.window->GetPreviousFocusControl().Get(), one.Get());
    // RestoreFocus brings the focus back to the recorded previous control, so the second path
    // starts from the same state as the first.
    h.window->RestoreFocus();
    ASSERT_EQ(h.window->GetFocusControl().Get(), one.Get());
    h.TakeTrace();

    VxTest::CaptureStderr capture;
    // The teardown path. The window clears its focus first, so both notes see Null and the
    // detached "one" then reports a mismatch. The previous focus is not kept either.
    h.window->SetTopControl(nullptr);
    const std::string log = capture.Finish();
    EXPECT_EQ(h.TakeTrace(), (Trace{"first: focus-lost (window: Null)", "one: focus-lost (window: Null)"}));
    EXPECT_NE(log.find("LRootWindow::OnControlUnfocused: passed control: one  mCurFocusedControlRCPtr: Null"),
              std::string::npos)
        << log;
    EXPECT_TRUE(h.window->GetFocusControl().IsNull());
    EXPECT_TRUE(h.window->GetPreviousFocusControl().IsNull()) << "nothing of the old tree is kept for a restore";
    EXPECT_FALSE(one->HasFocus());
    EXPECT_FALSE(first->HasFocus());
}

// A key no control used: a sibling's own hot key first, then the window's
// (its top control's "GHK." entries), then the application's.  The window's
// and the application's are posted and arrive at the next idle tick.
TEST(RootWindowHotKeys, AKeyReachesASiblingThenTheWindowThenTheApplicationAtTheNextIdleTick)
{
    // Virtual key codes of the function keys, built into KeyCode values with no modifiers.
    constexpr int kF5 = 0x74;
    constexpr int kF6 = 0x75;
    constexpr int kF7 = 0x76;
    constexpr int kF8 = 0x77;
    // One key per case, with the notes expected from the sibling's InputLog and the notification
    // ids expected at the window's and at the application's recorders.
    struct Case
    {
        int key;
        Trace sibling;
        Trace window;
        Trace application;
    };
    // F5 is bound in all three places, F6 in the window and the application,
    // F7 in the application only.
    const Case cases[] = {
        {kF5, {"b: NID_SIBLING_F5"}, {}, {}},
        {kF6, {}, {"NID_WINDOW_F6"}, {}},
        {kF7, {}, {}, {"NID_APP_F7"}},
        {kF8, {}, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        // A fresh harness per case, so hot keys and posted notifications of one case cannot reach
        // the next.
        RootWindowHarness h;
        const char* const input = VxTest::InputHarness::kInputClass;
        // The page and its children use the input harness's control class. Their calls go to an
        // InputLog instead of the shared trace.
        h.factory->RegisterControlType(input, &Vx::CreateControl<VxTest::InputControl>);
        const RCPtr<LControlDescriptor> page = h.Describe("page", nullptr, Rect{0, 0, 800, 480}, 0, input);
        // The page's "GHK." parameters become the window's hot keys. Only F5 and F6 are bound at
        // the window.
        RootWindowHarness::Param(page, "GHK.NID_WINDOW_F5", "VKEY_F5");
        RootWindowHarness::Param(page, "GHK.NID_WINDOW_F6", "VKEY_F6");
        h.Describe("a", page, Rect{0, 0, 50, 20}, 0, input);
        // The "LHK." parameter binds F5 as b's own hot key. It is reached from a, b's focused
        // sibling, because a does not use the key.
        RootWindowHarness::Param(h.Describe("b", page, Rect{60, 0, 50, 20}, 0, input), "LHK.NID_SIBLING_F5", "VKEY_F5");
        ASSERT_EQ(h.app->GetHotKeys()->AddHotKey(Vx::KeyCode(kF5, 0), "NID_APP_F5"), Vx::VXR_OK);
        ASSERT_EQ(h.app->GetHotKeys()->AddHotKey(Vx::KeyCode(kF6, 0), "NID_APP_F6"), Vx::VXR_OK);
        ASSERT_EQ(h.app->GetHotKeys()->AddHotKey(Vx::KeyCode(kF7, 0), "NID_APP_F7"), Vx::VXR_OK);
        const RCPtr<LControl> top = h.CreateTop("page");
        ASSERT_FALSE(top.IsNull());
        VxTest::InputLog sibling;
        for (const char* name : {"a", "b"})
            dynamic_cast<VxTest::InputControl&>(*top->FindChild(name)).mLog = &sibling;
        // The key dispatch starts at the focus control, so a must hold the focus before the key is
        // sent.
        ASSERT_EQ(top->FindChild("a")->SetFocus(true), Vx::VXR_OK);

        // Both recorders listen for all five ids, so a notification arriving at the wrong
        // distributor shows up as an unexpected id.
        const auto window = Vx::MakeRCPtr<VxTest::Recorder>();
        window->Listen(RCPtr<Vx::LNotificationDistributor>(h.window),
                       {"NID_WINDOW_F5", "NID_WINDOW_F6", "NID_APP_F5", "NID_APP_F6", "NID_APP_F7"});
        const auto application = Vx::MakeRCPtr<VxTest::Recorder>();
        application->Listen(RCPtr<Vx::LNotificationDistributor>(h.app->GetDefaultNotificationCenter()),
                            {"NID_WINDOW_F5", "NID_WINDOW_F6", "NID_APP_F5", "NID_APP_F6", "NID_APP_F7"});

        // For F5 the sibling's note is already in the log right after dispatch. The window's and
        // application's notifications are only posted at this point, as the two empty checks below
        // show.
        h.window->DispatchKey(Vx::LKeyParam::Create(Vx::KeyCode(c.key, 0), 0));
        const auto processKey = [](const std::string& line) { return line.find("ProcessKey") != std::string::npos; };
        // The input controls also log each ProcessKey call. These lines are removed so that only
        // the hot-key notes are compared with the expected sibling trace.
        sibling.erase(std::remove_if(sibling.begin(), sibling.end(), processKey), sibling.end());
        EXPECT_EQ(sibling, c.sibling);
        EXPECT_TRUE(window->mIds.empty());
        EXPECT_TRUE(application->mIds.empty());
        // The application's idle pass delivers what was posted. A key bound nowhere, such as F8,
        // leaves all three lists empty.
        h.app->ProcessIdle(false);
        EXPECT_EQ(window->mIds, c.window);
        EXPECT_EQ(application->mIds, c.application);
        // Recorders stay registered with their distributors until unregistered, so they are
        // removed before the harness is torn down.
        window->UnregisterAll();
        application->UnregisterAll();
    }
}

// A new top control brings its own window hot keys; the old ones go.
TEST(RootWindowHotKeys, ANewTopControlReplacesTheWindowHotKeys)
{
    RootWindowHarness h;
    const char* const input = VxTest::InputHarness::kInputClass;
    h.factory->RegisterControlType(input, &Vx::CreateControl<VxTest::InputControl>);
    RootWindowHarness::Param(h.Describe("first", nullptr, Rect{0, 0, 800, 480}, 0, input), "GHK.NID_FIRST", "VKEY_F5");
    RootWindowHarness::Param(h.Describe("second", nullptr, Rect{0, 0, 800, 480}, 0, input), "GHK.NID_SECOND",
                             "Ctrl+VKEY_S");
    // The same manager is held across both top controls, showing that it is refilled rather than
    // replaced.
    const Vx::RCPtr<Vx::LGlobalHotKeyManager>& hotKeys = h.window->GetHotKeys();
    ASSERT_FALSE(hotKeys.IsNull());

    h.CreateTop("first");
    EXPECT_TRUE(hotKeys->HasHotKey("NID_FIRST"));
    h.CreateTop("second");
    EXPECT_FALSE(hotKeys->HasHotKey("NID_FIRST"));
    // The second page's "Ctrl+VKEY_S" binding is looked up through the KeyCode the test builds for
    // it, with the Ctrl modifier flag.
    EXPECT_EQ(hotKeys->FindNotificationForKey(Vx::KeyCode(0x53, Vx::kModifierCtrl)), "NID_SECOND");
    h.window->SetTopControl(nullptr);
    EXPECT_FALSE(hotKeys->HasHotKey("NID_SECOND"));
}

// Requests are deferred. Of 3 and 7 only the last code, 7, is passed to Close. The second idle
// pass finds nothing left to close, so mCloses holds one entry.
TEST_F(RootWindowOwnership, CloseRequestsAreCarriedOutOnceByTheNextIdlePassWithTheLastCode)
{
    h.CreateTop("first");
    EXPECT_EQ(h.window->RequestClose(3), Vx::VXR_OK);
    EXPECT_EQ(h.window->RequestClose(7), Vx::VXR_OK);
    EXPECT_TRUE(h.osWindow.mCloses.empty()) << "deferred";
    h.window->ProcessIdle(true);
    h.window->ProcessIdle(true);
    EXPECT_EQ(h.osWindow.mCloses, std::vector<int>{7});
    EXPECT_EQ(h.window->GetOSWindow(), nullptr) << "a closed OS window is never used again";
    EXPECT_EQ(h.window->RequestClose(1), Vx::VXR_E_FAIL);
}

// A raw pointer is kept because h.window is cleared, leaving the application's reference as the
// last outside one. mOnClose drops it from inside Close, during ProcessIdle. ProcessIdle then
// returns false and the application has no window 0.
TEST_F(RootWindowOwnership, AWindowReleasedByItsOwnCloseSurvivesTheIdlePassThatClosedIt)
{
    h.CreateTop("first");
    // The OS window's teardown drops the application's reference, the last
    // one from outside (ASan reports a use after free if the window goes
    // under its own call).
    Vx::LRootWindow* const raw = h.window.Get();
    h.osWindow.mOnClose = [this, raw] { h.app->RemoveRootWindow(RCPtr<Vx::LRootWindow>(raw)); };
    h.window = nullptr;
    raw->RequestClose(0);
    EXPECT_FALSE(raw->ProcessIdle(true));
    EXPECT_EQ(h.osWindow.mCloses, std::vector<int>{0});
    EXPECT_TRUE(h.app->GetRootWindow(0).IsNull());
}

// Each dimension below 1 is raised to 1, and the return value says whether anything changed. For
// example {-5, 9} becomes {1, 9} with true, while {5, 7} is left alone with false.
TEST_F(RootWindowOwnership, WindowSizesAreConstrainedToAtLeastOnePixel)
{
    struct Case
    {
        IntPoint proposed;
        IntPoint expected;
        bool changed;
    };
    for (const Case& c : {Case{{0, 0}, {1, 1}, true}, Case{{-5, 9}, {1, 9}, true}, Case{{5, 7}, {5, 7}, false}})
    {
        IntPoint size = c.proposed;
        EXPECT_EQ(h.window->ConstrainWindowSize(size), c.changed) << c.proposed.x << "x" << c.proposed.y;
        EXPECT_EQ(size, c.expected);
    }
    // A top control that fills the client takes the proposed size as it is.
    h.CreateTop("first");
    IntPoint size{640, 200};
    EXPECT_FALSE(h.window->ConstrainWindowSize(size));
    EXPECT_EQ(size, (IntPoint{640, 200}));
}

// Four threads each post 100 keys coded as thread << 8 | index; for example, thread 2's sixth key
// is 0x205. Nothing is delivered until the main thread's idle pass.
TEST_F(RootWindowOwnership, KeysPostedFromOtherThreadsReachTheFocusControlInOrderOnTheNextIdlePass)
{
    h.CreateTop("first");
    h.TakeTrace();
    std::vector<std::thread> threads;
    for (std::uint32_t t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (std::uint32_t i = 0; i < 100; ++i)
            {
                Vx::KeyCode key;
                key.code = t << 8 | i;
                h.window->PostKey(Vx::LKeyParam::Create(key, 1));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(h.TakeTrace(), Trace{}) << "nothing before the idle pass";
    // ProcessIdle(false) still drains the posted keys. They go to "one", the focus control, so
    // each line reads "one: key 0x...".
    h.window->ProcessIdle(false);
    const Trace keys = h.TakeTrace();
    ASSERT_EQ(keys.size(), 400u);
    // For each thread, the low byte of its keys must not decrease. Keys of different threads may
    // interleave in any way.
    unsigned int last[4] = {0, 0, 0, 0};
    for (const std::string& line : keys)
    {
        unsigned int code = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "one: key 0x%x", &code), 1) << line;
        const unsigned int thread = code >> 8;
        EXPECT_GE(code & 0xFF, last[thread]) << "each thread's keys in order";
        last[thread] = code & 0xFF;
    }
}

// The recorder listens on the window itself. A posted notification is delivered by any idle pass,
// but NID_IDLE is sent only when ProcessIdle is given true. The false pass returns false here.
TEST_F(RootWindowOwnership, AnIdlePassWithoutIdleDeliversPostedNotificationsOnly)
{
    const RCPtr<VxTest::Recorder> recorder(new VxTest::Recorder());
    recorder->Listen(RCPtr<Vx::LNotificationDistributor>(h.window), {"NID_IDLE", "NID_TEST"});
    h.window->PostNotification("NID_TEST", nullptr);
    EXPECT_FALSE(h.window->ProcessIdle(false));
    EXPECT_EQ(recorder->mIds, std::vector<std::string>{"NID_TEST"});
    h.window->ProcessIdle(true);
    EXPECT_EQ(recorder->mIds, (std::vector<std::string>{"NID_TEST", "NID_IDLE"}));
    recorder->UnregisterAll();
}

TEST_F(RootWindowOwnership, ShiftTabInTheOnlyWindowWrapsToTheLastControlAndASkinChangeRestoresTheFocus)
{
    const RCPtr<LControl> top = h.CreateTop("first");
    Vx::KeyCode shiftTab;
    // Built from the same code as the plain tab key below, with the shift flag added.
    shiftTab.code = 0x20090000u | Vx::KeyCode::kShift;
    // From "one", the first control, a backward move with a single root window wraps to the last
    // control, "two".
    h.window->MoveFocusToNextWindow(Vx::LKeyParam::Create(shiftTab, 1));
    EXPECT_EQ(h.window->GetFocusControl().Get(), top->FindChild("two").Get());

    // Inside a modal loop nothing moves.
    h.osWindow.mModalDepth = 1;
    Vx::KeyCode tab;
    tab.code = 0x20090000u;
    h.window->MoveFocusToNextWindow(Vx::LKeyParam::Create(tab, 1));
    EXPECT_EQ(h.window->GetFocusControl().Get(), top->FindChild("two").Get());

    h.window->UpdateHover(top->FindChild("one"));
    // Clears both hover and focus, recording "two" as the previous focus for RestoreFocus below.
    h.window->DropHoverAndFocus();
    EXPECT_TRUE(h.window->GetHoverControl().IsNull());
    EXPECT_TRUE(h.window->GetFocusControl().IsNull());
    h.window->RestoreFocus();
    EXPECT_EQ(h.window->GetFocusControl().Get(), top->FindChild("two").Get()) << "the control that had it";
}

TEST_F(RootWindowOwnership, GeometryCursorAndTextInputGoToTheOSWindow)
{
    const RCPtr<LControl> top = h.CreateTop("first");
    // Only the screen origin moves. GetClientRect reports the client in screen coordinates, 40,30
    // plus the 800 x 480 size.
    h.osWindow.mScreenOrigin = IntPoint{40, 30};
    const IntRect client = h.window->GetClientRect();
    EXPECT_EQ(VxTest::RectText(client), "40,30,800,480");
    // Setting the rectangle the window already has reaches SetBounds not at all.
    h.window->SetWindowRect(client);
    EXPECT_TRUE(h.osWindow.mBounds.empty()) << "the same rectangle moves nothing";
    // Drops earlier invalidations, so the check below sees only those caused by the resize.
    h.osWindow.TakeInvalidations();
    h.window->SetWindowRect(IntRect{0, 0, 400, 300});
    ASSERT_EQ(h.osWindow.mBounds.size(), 1u);
    EXPECT_EQ(VxTest::RectText(h.osWindow.mBounds[0]), "0,0,400,300");
    EXPECT_FALSE(h.osWindow.TakeInvalidations().empty()) << "the top control repaints";

    // The harness's address serves as a distinct cursor value. RecordingOSWindow only stores and
    // returns it.
    juce::MouseCursor* const hand = reinterpret_cast<juce::MouseCursor*>(&h);
    EXPECT_EQ(h.window->SetCursor(hand), nullptr);
    EXPECT_EQ(h.window->SetCursor(nullptr), hand) << "the replaced cursor";

    // "one" is the focus control. The first call, from "two", records nothing, while the turn-off
    // from "two" is still passed through as "off 7".
    h.window->SetTextInputActive(true, top->FindChild("two"), 5);
    h.window->SetTextInputActive(true, top->FindChild("one"), 6);
    h.window->SetTextInputActive(false, top->FindChild("two"), 7);
    EXPECT_EQ(h.osWindow.mTextEntry, (std::vector<std::string>{"on 6", "off 7"}))
        << "only the focus control turns it on";
}

TEST_F(RootWindowOwnership, TabPastTheLastControlActivatesTheNextRootWindow)
{
    h.CreateTop("first");
    // A second OS window that is not active, registered with the application after the harness's
    // own, so it is window 1.
    VxTest::RecordingOSWindow otherOS;
    otherOS.mActive = false;
    const RCPtr<Vx::LRootWindow> other = Vx::LRootWindow::Create(RCPtr<Vx::LRenderer>(h.renderer), &otherOS);
    h.app->AddRootWindow(other);

    Vx::KeyCode tab;
    tab.code = 0x20090000u;
    // Tab past "two", the last control of window 0, moves on to window 1, which asks its OS window
    // for the keyboard focus.
    h.window->MoveFocusToNextWindow(Vx::LKeyParam::Create(tab, 1));
    EXPECT_EQ(otherOS.mFocusGrabs, 1) << "window 1 after window 0";

    // From the inactive window nothing moves.
    VxTest::CaptureStderr capture;
    // From a window whose OS window is not active the move asserts once and grabs nothing in
    // window 0.
    other->MoveFocusToNextWindow(Vx::LKeyParam::Create(tab, 1));
    EXPECT_EQ(AssertionsIn(capture.Finish()), 1);
    EXPECT_EQ(h.osWindow.mFocusGrabs, 0);
    // The second window is removed before otherOS, a local, goes out of scope.
    h.app->RemoveRootWindow(other);
}

// ---- Input dispatch ----------------------------------------------------------------------

// A page with a control that has a tool tip (a), one that takes the
// capture (b) with two children that use b's tool tip, one that leaves
// wheel events to others (c).
class RootWindowInput : public ::testing::Test
{
protected:
    // The page fills the client. b spans (200, 10) to (400, 210) in the window, inner (220, 30) to
    // (260, 70), inner2 (300, 110) to (340, 150), and c starts at (10, 300). The scripts' points
    // are chosen inside these rectangles. The tool-tip texts are factory strings keyed by class
    // and name.
    void SetUp() override
    {
        const RCPtr<LControlDescriptor> page = h.Describe("page", nullptr, Rect{0, 0, 800, 480});
        h.Describe("a", page, Rect{10, 10, 100, 100});
        const RCPtr<LControlDescriptor> b = h.Describe("b", page, Rect{200, 10, 200, 200});
        RootWindowHarness::Param(h.Describe("inner", b, Rect{20, 20, 40, 40}), "USE_PARENT_TOOLTIP", "true");
        RootWindowHarness::Param(h.Describe("inner2", b, Rect{100, 100, 40, 40}), "USE_PARENT_TOOLTIP", "true");
        h.Describe("c", page, Rect{10, 300, 100, 100});
        h.factory->SetString("Test.Control|a", "TOOLTIP", "Tip A");
        h.factory->SetString("Test.Control|b", "TOOLTIP", "Tip B");
        top = h.CreateTop("page");
        // b takes the capture on each press and releases it when the last held button goes up. c
        // answers wheel events with VXR_NOTHING_DONE, so the window passes them on.
        RootWindowHarness::Find(top, {"b"}).mCaptures = true;
        RootWindowHarness::Find(top, {"c"}).mWheelResult = Vx::VXR_NOTHING_DONE;
        // a holds the focus, so the keys and the wheel events c declines in the scripts go to a.
        h.window->SetFocusControl(top->FindChild("a"));
        h.TakeTrace();
    }

    RootWindowHarness h;
    RCPtr<LControl> top;
};

// name is both the golden file's stem and, after the dash replacement below, the test's name.
// events is a replay script.
struct Script
{
    const char* name;
    const char* events;
};

class RootWindowReplayed : public RootWindowInput, public ::testing::WithParamInterface<Script>
{
};

TEST_P(RootWindowReplayed, TheControlCallsMatchTheGoldenTrace)
{
    VxTest::CaptureStderr capture;
    h.Replay(GetParam().events);
    // Besides the control calls, the golden file records how many assertions the replay printed
    // and how many sources still hold buttons 1 and 8 afterwards.
    Trace trace = h.TakeTrace();
    trace.push_back("assertions: " + std::to_string(AssertionsIn(capture.Finish())));
    trace.push_back("sources holding 1: " + std::to_string(h.window->CountSourcesHolding(1)) +
                    ", 8: " + std::to_string(h.window->CountSourcesHolding(8)));
    const std::string mismatch = VxTest::CompareWithGolden(kGoldenDir + "/" + GetParam().name + ".trace", trace);
    EXPECT_EQ(mismatch, "");
}

INSTANTIATE_TEST_SUITE_P(Scripts, RootWindowReplayed,
                         ::testing::Values(
                             // Hover and tool tips: children that use b's tip do not show it
                             // again; while b holds the capture only b can be hovered; a release
                             // without capture is not delivered.
                             Script{"hover-capture", R"(
            0 move 50 50        # a
            10 move 350 50      # b
            20 move 230 40      # inner
            30 move 310 130     # inner2
            40 down 1 350 50    # b, not moved there first
            50 move 230 40      # inner, while b holds the capture
            60 move 350 50      # b again
            70 up 1 350 50
            80 up 1 240 60      # inner, without capture
        )"},
                             // A double click arrives as a flagged press whose release carries
                             // the flag; the next pair carries none.  Button 8 is held but never
                             // delivered.
                             Script{"double-click", R"(
            0 move 350 50
            10 down 1 350 50
            20 up 1 350 50
            30 double 1 350 50
            40 up 1 350 50
            50 down 4 350 50 mods=0x8
            60 up 4 350 50
            70 down 8 350 50 src=3
        )"},
                             // Source 10 and event type 5 are assertions and still delivered;
                             // an unknown wheel direction is horizontal, and a wheel event that
                             // c leaves goes to the focus control; any key hides the tool tip.
                             Script{"bad-input", R"(
            0 move 50 50
            10 down 1 50 50 src=10
            20 button 5 1 50 50 src=2
            30 wheel 7 15 315
            40 wheel 0 15 315
            50 key 0x41
        )"}),
                         [](const ::testing::TestParamInfo<Script>& info) {
                             // Parameterised test names may hold only letters, digits and
                             // underscores, so "hover-capture" becomes "hover_capture".
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST_F(RootWindowInput, EventsWhileTheWindowIsInactiveAreDropped)
{
    // With the OS window inactive, the move, press and wheel reach no control. The held mask does
    // not change either, although the replay still updates osWindow's buttons.
    h.osWindow.mActive = false;
    h.Replay("0 move 50 50\n10 down 1 50 50\n20 wheel 0 50 50\n");
    EXPECT_EQ(h.TakeTrace(), Trace{});
    EXPECT_EQ(h.window->CountSourcesHolding(1), 0) << "no mask changes";
    // Keys do not depend on the pointer.
    h.Replay("30 key 0x41");
    // The key still reaches a, the focus control, while the window is inactive.
    EXPECT_EQ(h.TakeTrace(), Trace{"a: key 0x41"});
}

TEST_F(RootWindowInput, CaptureRequestsThatAreWrongAreAssertionsWithTheDocumentedOutcome)
{
    const RCPtr<LControl> a = top->FindChild("a");
    const RCPtr<LControl> c = top->FindChild("c");
    VxTest::CaptureStderr capture;
    // A null capture is rejected with VXR_E_INVALIDARG and leaves no capture.
    EXPECT_EQ(h.window->SetCapture(nullptr), Vx::VXR_E_INVALIDARG);
    EXPECT_TRUE(h.window->GetCaptureControl().IsNull());
    // The second SetCapture by the holder itself succeeds, but a first hears capture-lost, as the
    // trace below shows.
    EXPECT_EQ(h.window->SetCapture(a), Vx::VXR_OK);
    EXPECT_EQ(h.window->SetCapture(a), Vx::VXR_OK);
    // Releasing on behalf of c, which does not hold the capture, still returns OK and clears a's
    // capture. Two of these calls print assertions.
    EXPECT_EQ(h.window->ReleaseCapture(c), Vx::VXR_OK);
    EXPECT_TRUE(h.window->GetCaptureControl().IsNull()) << "cleared all the same";
    EXPECT_EQ(AssertionsIn(capture.Finish()), 2);
    EXPECT_EQ(h.TakeTrace(), Trace{"a: capture-lost"}) << "the holder hears of a second capture, even its own";
}

TEST_F(RootWindowInput, TheHeldMasksCountTheSourcesHoldingEveryBit)
{
    // Source 0 holds 1, source 1 holds 5 (bits 1 and 4), and source 9 holds 4.
    h.Replay("0 down 1 50 50 src=0\n1 down 5 50 50 src=1\n2 down 4 50 50 src=9\n");
    struct Case
    {
        int mask;
        int sources;
    };
    // Counts the sources whose held buttons include every bit of the mask. Mask 0 counts all ten
    // sources, mask 5 only source 1, and mask 2 none.
    for (const Case& c : {Case{0, 10}, Case{1, 2}, Case{4, 2}, Case{5, 1}, Case{2, 0}})
        EXPECT_EQ(h.window->CountSourcesHolding(c.mask), c.sources) << "mask " << c.mask;
}

// Stands in for the stock tool tip: shown when started, hidden and handed
// to its parent for removal when asked.
class ToolTipDouble : public VxTest::TestControl, public Vx::IToolTip
{
public:
    using TestControl::TestControl;

    // The root window starts the tool tip after creating it, so starting only has to make it
    // visible.
    void Start() override { SetVisible(true); }
    void Hide() override
    {
        SetVisible(false);
        // Removal is deferred to the parent. The idle pass carries it out, as the test below
        // checks.
        GetParent()->RemoveChildDeferred(RCPtr<LControl>(this));
    }
};

TEST_F(RootWindowInput, AToolTipIsStartedThroughTheFactorysToolTipClassAndRemovedWhenHidden)
{
    CallControl& a = RootWindowHarness::Find(top, {"a"});
    // With mRealToolTip the control's own ShowToolTip runs, so a tool-tip control is actually
    // created.
    a.mRealToolTip = true;
    // No "toolTip" descriptor in the skin: nothing is made.
    h.Replay("0 move 50 50");
    // Without a "toolTip" descriptor in the skin, the first hover over a creates no child.
    EXPECT_TRUE(a.FindChild("toolTip").IsNull());

    h.Describe("toolTip", nullptr, Rect{0, 0, 60, 20}, 0xFFFFFFE0u, "Framework.ToolTip");
    h.factory->RegisterControlType("Framework.ToolTip", &Vx::CreateControl<ToolTipDouble>);
    // The pointer leaves a and comes back, so a's tool tip is shown again, now that the class is
    // registered. The tool tip is created as a child of a, with a's factory string as its text.
    h.Replay("30 move 600 400\n40 move 50 50");
    const RCPtr<LControl> tip = a.FindChild("toolTip");
    ASSERT_FALSE(tip.IsNull());
    EXPECT_STREQ(tip->GetText().GetCString(), "Tip A");
    EXPECT_TRUE(tip->IsVisible(false));
    // Leaving a hides the tool tip. ToolTipDouble::Hide then asks a to remove it later.
    h.Replay("50 move 600 400");
    EXPECT_FALSE(tip->IsVisible(false));
    h.window->ProcessIdle(true);
    EXPECT_TRUE(a.FindChild("toolTip").IsNull()) << "removed by the idle pass";
}

TEST(RootWindowToolTip, ADescriptorOfAClassThatIsNoToolTipIsAssertedAndShowsNothing)
{
    RootWindowHarness h;
    h.Describe("owner", nullptr, Rect{0, 0, 100, 100});
    h.factory->SetString("Harness|owner", "TOOLTIP", "Tip");
    h.Describe("toolTip", nullptr, Rect{0, 0, 60, 20}, 0xFFFFFFE0u, "Framework.ToolTip");
    // The class is a plain TestControl, not an IToolTip, so the created control cannot serve as a
    // tool tip.
    h.factory->RegisterControlType("Framework.ToolTip", &Vx::CreateControl<VxTest::TestControl>);
    const RCPtr<LControl> top = h.CreateTop("owner");
    RootWindowHarness::Find(top, {}).mRealToolTip = true;
    VxTest::CaptureStderr capture;
    // ShowToolTip fails with one assertion and removes the created control at once, not at an idle
    // pass.
    EXPECT_EQ(top->ShowToolTip(true, 0), Vx::VXR_E_FAIL);
    EXPECT_EQ(AssertionsIn(capture.Finish()), 1);
    EXPECT_TRUE(top->FindChild("toolTip").IsNull()) << "the stray control goes at once";
}

TEST(RootWindowToolTipSource, AControlThatUsesItsParentsTipWithoutAParentIsItsOwnSource)
{
    RootWindowHarness h;
    // A top control has no parent, so USE_PARENT_TOOLTIP cannot be followed. GetToolTipSource then
    // asserts once and returns the control itself.
    RootWindowHarness::Param(h.Describe("lonely", nullptr, Rect{0, 0, 10, 10}), "USE_PARENT_TOOLTIP", "true");
    const RCPtr<LControl> top = h.CreateTop("lonely");
    VxTest::CaptureStderr capture;
    EXPECT_EQ(top->GetToolTipSource().Get(), top.Get());
    EXPECT_EQ(AssertionsIn(capture.Finish()), 1);
}

// ---- Invalidation and painting --------------------------------------------------------------

TEST(RootWindowInvalidation, RectanglesAreClippedToTheClientAreaBeforeTheyReachTheRegionAndTheOSWindow)
{
    RootWindowHarness h;
    struct Case
    {
        IntRect invalid;
        std::vector<IntRect> expected;
    };
    // Each invalid rectangle is clipped to the 800 x 480 client. For example (-10, -10, 20, 20)
    // keeps (0, 0, 10, 10). The last case spans x from -2147483647 to 0, so nothing remains and
    // the sum does not overflow. Empty results reach neither the region nor the OS window.
    const Case cases[] = {
        {{-10, -10, 20, 20}, {{0, 0, 10, 10}}},
        {{790, 470, 50, 50}, {{790, 470, 10, 10}}},
        {{900, 10, 10, 10}, {}},
        {{10, 10, 0, 10}, {}},
        {{-2147483647, 0, 2147483647, 5}, {}},
    };
    for (const Case& c : cases)
    {
        // Each case takes the region and the OS window's record afterwards, so no case sees
        // another's rectangles.
        h.window->Invalidate(c.invalid);
        RgnLight dirty;
        h.window->TakeDirtyRegion(dirty);
        EXPECT_EQ(RectsOf(dirty), c.expected) << VxTest::RectText(c.invalid);
        EXPECT_EQ(h.osWindow.TakeInvalidations(), c.expected) << VxTest::RectText(c.invalid);
    }
}

TEST(RootWindowInvalidation, OverlappingRectanglesLeaveDisjointRectanglesCoveringTheirUnionUntilTaken)
{
    RootWindowHarness h;
    h.window->Invalidate(IntRect{0, 0, 20, 20});
    h.window->Invalidate(IntRect{10, 10, 20, 20});
    RgnLight dirty;
    h.window->TakeDirtyRegion(dirty);
    // Two 20 x 20 squares overlapping by 10 x 10 cover 400 + 400 - 100 = 700 pixels. This equals
    // the summed area only if no pixel is counted twice.
    EXPECT_EQ(AreaOf(dirty), 400 + 400 - 100);
    const std::vector<IntRect> rects = RectsOf(dirty);
    // Every pair of rectangles must be disjoint, which is what makes AreaOf a true area.
    for (std::size_t i = 0; i < rects.size(); ++i)
        for (std::size_t j = i + 1; j < rects.size(); ++j)
            EXPECT_FALSE(
                RgnLight::Intersects(RgnLight::Rect::FromRectT(rects[i]), RgnLight::Rect::FromRectT(rects[j])));
    // Taking the region empties it, so a second take gives an empty region.
    h.window->TakeDirtyRegion(dirty);
    EXPECT_TRUE(dirty.IsEmpty());
}

class RootWindowPainting : public ::testing::Test
{
protected:
    // An ARGB image of the client's size, cleared to transparent, that PaintAll draws into.
    RootWindowPainting() : image(juce::Image::ARGB, 800, 480, true) {}

    // The OS window's paint with the stderr of the pass.
    std::string PaintAll()
    {
        VxTest::CaptureStderr capture;
        // InvalidateAll makes the whole client dirty, so Paint draws all of it. The stderr of the
        // pass is returned so tests can count assertions in it.
        h.window->InvalidateAll();
        h.Paint(image);
        return capture.Finish();
    }

    RootWindowHarness h;
    juce::Image image;
};

TEST_F(RootWindowPainting, ControlsHandedBackArePaintedByZOrderThenListOrderWithTheirOpacity)
{
    // The page is opaque white. Four children that do not clip to it sit at x = 10, 40, 70 and
    // 100, with z-orders 5, 1, 5 and 0.
    const RCPtr<LControlDescriptor> page = h.Describe("page", nullptr, Rect{0, 0, 800, 480}, 0xFFFFFFFFu);
    const struct
    {
        const char* name;
        int z;
    } loose[] = {{"z5a", 5}, {"z1", 1}, {"z5b", 5}, {"z0", 0}};
    int x = 0;
    for (const auto& entry : loose)
    {
        const RCPtr<LControlDescriptor> child = h.Describe(entry.name, page, Rect{10.0 + x, 10, 20, 20}, 0xFF0000FFu);
        child->GetLayout()->ClipToParent = false;
        child->GetLayout()->Z_Order = entry.z;
        x += 30;
    }
    const RCPtr<LControl> top = h.CreateTop("page");
    std::vector<VxTest::TestControl::HookCall> hooks;
    std::vector<float> factors;
    for (const auto& entry : loose)
        RootWindowHarness::Find(top, {entry.name}).mHookLog = &hooks;
    // At half opacity, z1's blue is drawn over the white page, so at (45, 15) red comes out near
    // 0xFF * 0.5, about 0x80, while blue stays at 0xFF.
    RootWindowHarness::Find(top, {"z1"}).SetOpacity(0.5f);

    EXPECT_EQ(AssertionsIn(PaintAll()), 0) << "no state left changed";
    // Only the hooks whose text starts with "content:" give the paint order. The rest of each
    // hook's text is the control's name.
    std::vector<std::string> order;
    for (const auto& hook : hooks)
        if (hook.what.rfind("content:", 0) == 0)
            order.push_back(hook.what.substr(8));
    // Ascending z-order, with the two z-order 5 controls kept in list order.
    EXPECT_EQ(order, (std::vector<std::string>{"z0", "z1", "z5a", "z5b"}));
    const juce::Colour half = image.getPixelAt(45, 15);
    EXPECT_NEAR(half.getRed(), 0x80, 2) << "blue at half weight over white";
    EXPECT_NEAR(half.getBlue(), 0xFF, 2);
    EXPECT_EQ(image.getPixelAt(15, 15).getARGB(), 0xFF0000FFu) << "the others opaque";
}

TEST_F(RootWindowPainting, APaintDuringAnotherPaintIsPutOffByInvalidatingTheClient)
{
    h.Describe("page", nullptr, Rect{0, 0, 800, 480}, 0xFFFF0000u);
    h.CreateTop("page");
    const RCPtr<Vx::LJUCERenderContextInfo> context =
        Vx::LJUCERenderContextInfo::Create(IntRect{0, 0, 800, 480}, 0, true);
    // A render pass is started and a clip pushed, so the renderer is already mid-paint when the
    // window's Paint is called.
    h.renderer->RenderStart(RCPtr<Vx::LRenderContextInfo>(context));
    h.renderer->PushClip();
    RgnLight dirty;
    dirty.UnionRect(IntRect{0, 0, 800, 480});
    h.window->Paint(dirty);
    // Instead of drawing, the window asks the OS window to invalidate the whole client once, so
    // the paint comes back later.
    EXPECT_EQ(h.osWindow.ClientInvalidations(), 1);
    // The context's front image stays untouched at (5, 5).
    EXPECT_EQ(context->GetFrontImage()->getPixelAt(5, 5).getARGB(), 0u) << "nothing painted";
    // Pops the clip and finishes the pass, balancing the start above.
    h.renderer->PopClip();
    h.renderer->RenderFinish(RCPtr<Vx::LRenderContextInfo>(context));
}

TEST_F(RootWindowPainting, InvalidatingFromFourThreadsWhileTheMainThreadPaintsLosesNoRectangle)
{
    h.Describe("page", nullptr, Rect{0, 0, 800, 480}, 0xFF00FF00u);
    h.CreateTop("page");
    // Paints the whole client once first, so the dirty region left from creating the page cannot
    // count towards the rectangles checked below.
    PaintAll();
    std::atomic<int> running{4};
    std::vector<std::thread> threads;
    // Thread t covers a 100 x 400 block in 10 x 10 steps: i % 10 picks the column and i / 10 the
    // row, 10 columns by 40 rows.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t, &running] {
            // Thread t covers columns t * 100 to t * 100 + 99, rows 0 to 399.
            for (int i = 0; i < 400; ++i)
                h.window->Invalidate(IntRect{t * 100 + i % 10 * 10, i / 10 * 10, 10, 10});
            // Decremented after the thread's last Invalidate, so once running reaches 0 only the
            // final paint is needed.
            --running;
        });
    RgnLight seen;
    const auto paint = [&] {
        for (const IntRect& rect : RectsOf(h.Paint(image)))
            seen.UnionRect(rect);
    };
    // The main thread keeps taking and painting the dirty region while the threads still add to
    // it. Each painted rectangle goes into seen.
    while (running > 0)
        paint();
    for (std::thread& thread : threads)
        thread.join();
    // Paints whatever was invalidated between the last loop pass and the joins.
    paint();
    // Four blocks of 100 x 400 give 160000 pixels, and the bounds are exactly 0..400 on both axes.
    EXPECT_EQ(AreaOf(seen), 4 * 100 * 400) << "every invalidated pixel painted, nothing else";
    RgnLight::Rect bounds{0, 0, 0, 0};
    ASSERT_TRUE(seen.GetBounds(bounds));
    EXPECT_EQ(bounds, (RgnLight::Rect{0, 0, 400, 400}));
}

TEST_F(RootWindowPainting, TheFixtureSkinsMainControlMatchesItsScreenshot)
{
    // The font, client and image size are fixed so the rendering can match the stored screenshot.
    h.app->mFontName = "DejaVu Sans";
    h.osWindow.mClientSize = IntPoint{240, 96};
    image = juce::Image(juce::Image::ARGB, 240, 96, true);
    const RCPtr<LControlDescriptor> main = h.Describe("mainControl", nullptr, Rect{0, 0, 10, 10}, 0);
    main->GetSkin()->lookList->Add(VxTest::FixtureButtonLook());
    // A semi-transparent white badge reaching past the main control's 10 x 10 skin size. The top
    // control is resized to the 240 x 96 client, so the badge still lies inside it.
    const RCPtr<LControlDescriptor> badge = h.Describe("badge", main, Rect{180, 60, 40, 24}, 0xC0FFFFFFu);
    badge->GetLayout()->ClipToParent = false;
    const RCPtr<LControl> top = h.CreateTop("mainControl");
    top->SetText("Main");
    EXPECT_EQ(AssertionsIn(PaintAll()), 0);
    // The image is compared with the golden screenshot "root-window-main", with the third argument
    // passed as 24.
    VxTest::ExpectMatchesGolden(image, "root-window-main", 24);
}
} // namespace

namespace
{
// ---- Hit testing ------------------------------------------------------------------------

// A page with a panel whose look is inset by 10 and scrolled by (5, 0); in
// it a clipped child partly outside the look, a docked child, and a child
// that does not clip, with z-order 3, reaching over a later sibling of the
// panel.
class RootWindowHitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The panel's look is inset by 10 on each side, leaving (110, 110) to (290, 290) in the
        // window. With the scroll of (5, 0) its content starts at (105, 110), so edge spans (275,
        // 130) to (335, 150) and popup (255, 260) to (355, 300). later covers (310, 250) to (410,
        // 350).
        const RCPtr<LControlDescriptor> page = h.Describe("page", nullptr, Rect{0, 0, 800, 480});
        const RCPtr<LControlDescriptor> panel = h.Describe("panel", page, Rect{100, 100, 200, 200}, 0);
        panel->GetSkin()->lookList->Add(VxTest::LookDescriptor(VxTest::Offsets(10, 10, -10, -10)));
        h.Describe("edge", panel, Rect{170, 20, 60, 20});
        const RCPtr<LControlDescriptor> popup = h.Describe("popup", panel, Rect{150, 150, 100, 40});
        popup->GetLayout()->ClipToParent = false;
        popup->GetLayout()->Z_Order = 3;
        h.Describe("later", page, Rect{310, 250, 100, 100});
        top = h.CreateTop("page");
        // The scroll offset is set on the created panel after creation, shifting its children 5 to
        // the left.
        h.window->GetTopControl()->FindChild("panel")->SetScrollOffset(Vx::PointT<double>{5, 0});
    }

    // Returns the found control's name and the point in that control's coordinates, or "none" when
    // nothing is hit. inControl starts at (-1, -1), so a value the hit test leaves unset would be
    // visible.
    std::string HitAt(int x, int y)
    {
        RCPtr<LControl> found;
        IntPoint inControl{-1, -1};
        h.window->HitTest(found, IntPoint{x, y}, inControl, false);
        if (found.IsNull())
            return "none";
        return std::string(found->GetName().GetCString()) + " " + std::to_string(inControl.x) + "," +
               std::to_string(inControl.y);
    }

    RootWindowHarness h;
    RCPtr<LControl> top;
};

TEST_F(RootWindowHitTest, TheDeepestControlUnderThePointWinsWithNonClippingControlsAbove)
{
    struct Case
    {
        IntPoint point;
        const char* expected;
    };
    // The panel's content origin is (110 - 5, 110) in the window.
    const Case cases[] = {
        {{50, 50}, "page 50,50"},     {{105, 105}, "page 105,105"}, // the panel's inset look leaves its rim transparent
        {{115, 115}, "panel 15,15"},  {{280, 135}, "edge 5,5"},     // in the panel's look
        {{303, 135}, "page 303,135"},                               // the edge pokes out of the panel: not there
        {{300, 290}, "popup 45,30"},                                // outside the panel, still the popup
        {{320, 270}, "popup 65,10"},                                // above the later sibling
        {{320, 320}, "later 10,70"},  {{900, 20}, "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HitAt(c.point.x, c.point.y), c.expected) << c.point.x << "," << c.point.y;

    // A child with a z-order reports it. A child without one reports INT32_MIN.
    const RCPtr<LControl> panel = top->FindChild("panel");
    EXPECT_EQ(panel->FindChild("popup")->GetEffectiveZ(), 3);
    EXPECT_EQ(panel->FindChild("edge")->GetEffectiveZ(), INT32_MIN);
    // ChildAtPoint takes panel coordinates. (180, 30) lies in edge's rectangle (170, 20, 60, 20).
    // (5, 5) is in no child, so nothing is returned.
    EXPECT_EQ(panel->ChildAtPoint(IntPoint{180, 30}).Get(), panel->FindChild("edge").Get());
    EXPECT_TRUE(panel->ChildAtPoint(IntPoint{5, 5}).IsNull());
}

TEST_F(RootWindowHitTest, ExcludedAndHiddenControlsAreLookedThrough)
{
    const RCPtr<LControl> edge = top->FindChild("panel")->FindChild("edge");
    // With edge excluded, the point falls to the panel. Its coordinates are relative to the
    // panel's bounds: 280 - 100 = 180 and 135 - 100 = 35.
    edge->SetHitTestExcluded(true);
    EXPECT_EQ(HitAt(280, 135), "panel 180,35");
    edge->SetHitTestExcluded(false);
    // Hiding the panel also takes its popup out of hit testing, so the point that hit popup at
    // (320, 270) now hits later at 320 - 310 = 10 and 270 - 250 = 20.
    top->FindChild("panel")->SetVisible(false);
    EXPECT_EQ(HitAt(280, 135), "page 280,135");
    EXPECT_EQ(HitAt(320, 270), "later 10,20") << "the popup went with its parent";
}
} // namespace
