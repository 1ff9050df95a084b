// What the OS window makes of JUCE's keys and modifiers, with the keys coming
// from the simulated device's keyboard through the real backend and xkbcommon.

#include "VxFramework/Application/OSWindowJuce.h"

#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Renderer/Renderer.h"
#include "tests/JuceBackend/DisplayTestSupport.h"
#include "tests/VxFramework/Application/ApplicationDoubles.h"
#include "tests/VxFramework/ControlBase/RootWindowHarness.h"
#include "tests/support/MalformedText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

#include <string>
#include <vector>

namespace
{
// A desktop component that keeps every key press JUCE delivers to it and returns true, so each
// press counts as handled; the key test inspects only the first press recorded after each
// simulated tap.
class KeyWindow : public juce::Component
{
public:
    KeyWindow()
    {
        // The 320 x 240 bounds match the panel the test adds, and the window goes on the desktop
        // and is shown before any key is simulated.
        setBounds(0, 0, 320, 240);
        addToDesktop(0);
        setVisible(true);
    }

    bool keyPressed(const juce::KeyPress& key) override
    {
        keys.push_back(key);
        return true;
    }

    // Key presses in arrival order; the test clears them before each case, so front() is always
    // that case's key.
    std::vector<juce::KeyPress> keys;
};

// One row of the key table: evdev codes held around the tap, the evdev code tapped, and the
// expected texts of the virtual key and of the character.
struct KeyCase
{
    std::vector<int> held;
    int key;
    const char* virtualKey;
    const char* character;
};

// Copies the text into a std::string so that EXPECT_EQ compares contents rather than two char
// pointers.
std::string Text(const Vx::KeyCode& key)
{
    return Vx::KeyCodeToText(key).GetCString();
}

class OSWindowKeys : public VxTest::JucePlatformTest
{
};
} // namespace

// The table shows that Ctrl always adds Cmd, that keys without a character give "[0]", and that
// Shift+Tab gives "Shift+[0]" while Tab alone gives "[9]"; KEY_KP8 and KEY_KP1 yield VKEY_UP and
// VKEY_END.
TEST_F(OSWindowKeys, EvdevKeysArriveAsTheFrameworksVirtualKeysThenCharacters)
{
    // With zero flip latency the simulated DRM completes page flips at once, so dispatching does
    // not wait on the display.
    sim.drm.flipLatency = std::chrono::microseconds(0);
    sim.addDsiPanel(320, 240);
    StartJuce();
    KeyWindow window;

    const KeyCase cases[] = {
        {{}, KEY_LEFT, "VKEY_LEFT", "[0]"},
        {{}, KEY_RIGHT, "VKEY_RIGHT", "[0]"},
        {{}, KEY_UP, "VKEY_UP", "[0]"},
        {{}, KEY_DOWN, "VKEY_DOWN", "[0]"},
        {{}, KEY_HOME, "VKEY_HOME", "[0]"},
        {{}, KEY_END, "VKEY_END", "[0]"},
        {{}, KEY_PAGEUP, "VKEY_PAGEUP", "[0]"},
        {{}, KEY_INSERT, "VKEY_INSERT", "[0]"},
        {{}, KEY_DELETE, "VKEY_DELETE", "[127]"},
        {{}, KEY_F1, "VKEY_F1", "[0]"},
        {{}, KEY_F5, "VKEY_F5", "[0]"},
        {{}, KEY_F12, "VKEY_F12", "[0]"},
        {{}, KEY_TAB, "VKEY_TAB", "[9]"},
        {{KEY_LEFTSHIFT}, KEY_TAB, "Shift+VKEY_TAB", "Shift+[0]"},
        {{KEY_LEFTCTRL}, KEY_TAB, "Ctrl+Cmd+VKEY_TAB", "Ctrl+Cmd+[9]"},
        {{}, KEY_ENTER, "VKEY_RETURN", "[13]"},
        {{}, KEY_ESC, "VKEY_ESCAPE", "[27]"},
        {{}, KEY_BACKSPACE, "VKEY_BACK", "[8]"},
        {{}, KEY_SPACE, "VKEY_SPACE", "[32]"},
        {{}, KEY_KPENTER, "VKEY_RETURN", "[13]"},
        {{}, KEY_KP8, "VKEY_UP", "[0]"},
        {{}, KEY_KP1, "VKEY_END", "[0]"},
        {{}, KEY_KPMINUS, "VKEY_SUBTRACT", "[45]"},
        {{}, KEY_KPPLUS, "VKEY_ADD", "[43]"},
        {{}, KEY_KPASTERISK, "VKEY_MULTIPLY", "[42]"},
        {{}, KEY_KPSLASH, "VKEY_DIVIDE", "[47]"},
        {{}, KEY_A, "VKEY_A", "[97]"},
        {{KEY_LEFTSHIFT}, KEY_A, "Shift+VKEY_A", "Shift+[65]"},
        {{KEY_LEFTCTRL}, KEY_A, "Ctrl+Cmd+VKEY_A", "Ctrl+Cmd+[1]"},
        {{KEY_LEFTALT}, KEY_X, "Alt+VKEY_X", "Alt+[120]"},
        {{}, KEY_7, "VKEY_7", "[55]"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.virtualKey);
        window.keys.clear();
        // Held keys go down before the tap and up after it, all before any dispatching, so the
        // modifier state JUCE reports comes from the queued events.
        for (auto held : c.held)
            sim.input.key((uint32_t)held, true);
        sim.input.tapKey((uint32_t)c.key);
        for (auto held : c.held)
            sim.input.key((uint32_t)held, false);
        // ASSERT ends the whole test at the first case whose key never arrives, instead of
        // checking later cases against an empty vector.
        ASSERT_TRUE(DispatchUntil([&] { return !window.keys.empty(); }));

        // One JUCE key press yields two framework codes, the virtual key and the character; only
        // the first recorded press is examined.
        const auto codes = Vx::KeyCodesFromJuceKeyPress(window.keys.front());
        EXPECT_EQ(Text(codes.virtualKey), c.virtualKey);
        EXPECT_EQ(Text(codes.character), c.character);
    }
}

// The same JUCE flags map differently depending on the second argument: Ctrl gives kModifierCtrl
// for pointer events (false) but kModifierCtrl | kModifierCmd for key events (true). Button bits
// contribute no modifier flags.
TEST(OSWindowModifiers, PointerAndKeyEventsMapJucesModifiersAsTheFrameworkNeedsThem)
{
    using juce::ModifierKeys;
    // The button column shows the choice among several held buttons: left+right gives 1,
    // right+middle gives 4 and middle alone gives 2, so left comes before right, and right before
    // middle.
    const struct
    {
        int juce;
        std::uint32_t pointer;
        std::uint32_t key;
        int button;
    } cases[] = {
        {0, 0, 0, 0},
        {ModifierKeys::shiftModifier, Vx::kModifierShift, Vx::kModifierShift, 0},
        {ModifierKeys::ctrlModifier, Vx::kModifierCtrl, Vx::kModifierCtrl | Vx::kModifierCmd, 0},
        {ModifierKeys::altModifier, Vx::kModifierAlt, Vx::kModifierAlt, 0},
        {ModifierKeys::leftButtonModifier | ModifierKeys::rightButtonModifier, 0, 0, 1},
        {ModifierKeys::rightButtonModifier | ModifierKeys::middleButtonModifier, 0, 0, 4},
        {ModifierKeys::middleButtonModifier | ModifierKeys::shiftModifier, Vx::kModifierShift, Vx::kModifierShift, 2},
    };

    for (const auto& c : cases)
    {
        // The raw JUCE flag value identifies the failing row.
        SCOPED_TRACE(c.juce);
        const ModifierKeys modifiers(c.juce);
        EXPECT_EQ(Vx::ModifierFlagsFromJuce(modifiers, false), c.pointer);
        EXPECT_EQ(Vx::ModifierFlagsFromJuce(modifiers, true), c.key);
        EXPECT_EQ(Vx::PointerButtonFromJuce(modifiers), c.button);
    }
}

TEST(OSWindowCursors, TheDefaultCursorNameIsTheArrowsTextInABufferOfItsOwn)
{
    EXPECT_EQ(std::string(Vx::UI_CURSOR_DEFAULT.GetCString()), "UI_CURSOR_ARROW");
    // The texts match but the pointers must differ, so the default cursor's name has storage of
    // its own.
    EXPECT_NE(Vx::UI_CURSOR_DEFAULT.GetCString(), Vx::UI_CURSOR_ARROW.GetCString());
    EXPECT_EQ(std::string(Vx::UI_CURSOR_MAG_MINUS.GetCString()), "UI_CURSOR_MAG_MINUS");
}

//==============================================================================
// The OS window on the simulated device, hosting a root window of an
// application double.
namespace
{
// An application double that writes power-button presses and cursor loads into the shared log;
// LoadCursor returns the same wait cursor for every name.
class WindowApplication : public VxTest::TestApplication
{
public:
    using TestApplication::TestApplication;

    void OnPowerButtonPressed() override { mLog->push_back("power button"); }

    juce::MouseCursor* LoadCursor(const String& name) override
    {
        mLog->push_back(std::string("load cursor:") + name.GetCString());
        return &mWaitCursor;
    }

    // Owned by the application, so the pointer LoadCursor hands out remains valid for as long as
    // the application does.
    juce::MouseCursor mWaitCursor{juce::MouseCursor::WaitCursor};
};

class OSWindowTest : public VxTest::JucePlatformTest
{
protected:
    void SetUp() override
    {
        sim.drm.flipLatency = std::chrono::microseconds(0);
        sim.addDsiPanel(320, 240);
        StartJuce();
        // The fake status bar is set before startup, and a failed startup ends the test in SetUp.
        mStatusBar = Vx::MakeRCPtr<VxTest::FakeStatusBar>();
        mApp = Vx::MakeRCPtr<WindowApplication>(&mLog);
        mApp->mStatusBar = mStatusBar;
        ASSERT_EQ(mApp->RunApplicationStartup(), Vx::VXR_OK);
    }

    void TearDown() override
    {
        // SafePointer yields null once a test has already deleted a window, so these deletes have
        // nothing to do in that case; the windows go before the application that lists their root
        // windows.
        delete mMain.getComponent();
        delete mSecond.getComponent();
        mApp = nullptr;
        mStatusBar = nullptr;
        JucePlatformTest::TearDown();
    }

    // The main window over the whole screen, and a second window beside it.
    void OpenWindows()
    {
        // The two windows split the 320-pixel panel: the main one takes x 0..199 and the second x
        // 200..319. Show code 5 makes each visible without full screen.
        auto* main = new Vx::OSWindow();
        main->SetBounds(Vx::RectT<int>{0, 0, 200, 240});
        main->ShowWindow(5);
        ASSERT_EQ(main->CreateRootWindow(Vx::LRenderer::kJUCERendererKind), Vx::VXR_OK);
        mMain = main;

        auto* second = new Vx::OSWindow();
        second->SetBounds(Vx::RectT<int>{200, 0, 120, 240});
        second->ShowWindow(5);
        // The second window does not create its root window the way the main one does; it is given
        // a JUCE renderer sized to its client area of 120 x 240.
        ASSERT_EQ(second->AttachRenderer(Vx::LRenderer::CreateRenderer(Vx::LRenderer::kJUCERendererKind,
                                                                       Vx::RectT<int>{0, 0, 120, 240}, 0)),
                  Vx::VXR_OK);
        mSecond = second;
        // Returns only after both windows have painted, so the tests start from a shown screen.
        ASSERT_TRUE(WaitUntilPainted());
    }

    VxTest::Log mLog;
    Vx::RCPtr<VxTest::FakeStatusBar> mStatusBar;
    Vx::RCPtr<WindowApplication> mApp;
    // SafePointers become null when their window is deleted, which lets tests check that a close
    // or a modal loop destroyed the window.
    juce::Component::SafePointer<Vx::OSWindow> mMain;
    juce::Component::SafePointer<Vx::OSWindow> mSecond;
};

// Linear search for an exact log entry, anywhere in the log.
bool Contains(const VxTest::Log& log, const std::string& entry)
{
    return std::find(log.begin(), log.end(), entry) != log.end();
}
} // namespace

TEST_F(OSWindowTest, TheRootWindowsAreTheApplicationsAndOnlyTheFirstIsTheMainWindow)
{
    OpenWindows();
    ASSERT_EQ(mApp->GetRootWindows().GetCount(), 2u);
    EXPECT_EQ(mApp->GetRootWindow(0), mMain->GetRootWindow());
    EXPECT_EQ(mApp->GetRootWindow(1), mSecond->GetRootWindow());
    EXPECT_TRUE(mMain->IsMainWindow());
    EXPECT_FALSE(mSecond->IsMainWindow());
    // The root window's OS services are the main OSWindow itself.
    EXPECT_EQ(mMain->GetRootWindow()->GetOSWindow(), static_cast<Vx::IWindowOSServices*>(mMain.getComponent()));

    delete mSecond.getComponent();
    EXPECT_EQ(mApp->GetRootWindows().GetCount(), 1u) << "a window takes its root window along";

    // Only the JUCE renderer exists.
    const std::unique_ptr<Vx::OSWindow> third(new Vx::OSWindow());
    // A kind other than the JUCE renderer's throws, leaves the window without a root window and
    // leaves the application's count at one.
    EXPECT_THROW(third->CreateRootWindow(2), Vx::Exception<std::domain_error>);
    EXPECT_TRUE(third->GetRootWindow().IsNull());
    EXPECT_EQ(mApp->GetRootWindows().GetCount(), 1u);
}

TEST_F(OSWindowTest, OnlyTheMainWindowsCloseButtonRequestsTheExit)
{
    OpenWindows();

    // The second window's close request is handled without a quit request, even after the
    // notification centres have run.
    mSecond->closeButtonPressed();
    Vx::LFrameworkApp::ProcessNotificationCenters(false);
    EXPECT_EQ(mApp->mQuitRequests, 0);
    // The second window's root window closes it at its next idle pass.
    mApp->ProcessIdle(false);
    // The second window was deleted during the idle pass, so its SafePointer is now null.
    EXPECT_EQ(mSecond.getComponent(), nullptr);

    mMain->closeButtonPressed();
    Vx::LFrameworkApp::ProcessNotificationCenters(false);
    EXPECT_EQ(mApp->mQuitRequests, 1);
}

TEST_F(OSWindowTest, ThePowerKeyReachesTheApplicationThroughTheMainWindowOnly)
{
    OpenWindows();

    // The pointer is where the first finger was.
    for (const int x : {250, 50})
    {
        // Touch coordinates are scaled from pixels to a 0..4096 axis: x 250 gives 3200, inside the
        // second window; x 50 gives 640, inside the main window.
        sim.input.touchDown(0, x * 4096.0 / 320, 100 * 4096.0 / 240);
        sim.input.touchUp(0);
        sim.input.tapKey(KEY_POWER);
        sim.input.queueEventOfType(0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        // The log is not cleared between iterations, so the entry must be absent after the tap at
        // x 250 and present only once the tap at x 50 has made the main window the pointer's.
        EXPECT_EQ(Contains(mLog, "power button"), x == 50) << x;
    }
}

TEST_F(OSWindowTest, ShowCodesChangeVisibilityAndFullScreen)
{
    OpenWindows();
    // Each row gives the state expected after a code: 0 hides, 3 goes full screen, 1 and 9 show
    // the window and leave full screen, and 6 shows it while keeping the full-screen state it
    // finds (false after 12, true after 3).
    struct
    {
        int code;
        bool visible;
        bool fullScreen;
    } const steps[] = {
        {0, false, false}, {5, true, false},  {3, true, true},  {1, true, false},  {3, true, true},
        {9, true, false},  {0, false, false}, {9, true, false}, {10, true, false}, {12, true, false},
        {6, true, false},  {3, true, true},   {6, true, true},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.code);
        EXPECT_EQ(mMain->ShowWindow(step.code), Vx::VXR_OK);
        EXPECT_EQ(mMain->isVisible(), step.visible);
        EXPECT_EQ(mMain->isFullScreen(), step.fullScreen);
    }
}

TEST_F(OSWindowTest, WindowServicesAnswerInTheWindowsOwnCoordinates)
{
    OpenWindows();
    Vx::RectT<int> client{-1, -1, -1, -1};
    EXPECT_EQ(mSecond->GetClientRect(client), Vx::VXR_OK);
    // Client coordinates start at the window's own origin and cover its full 120 x 240 bounds.
    EXPECT_EQ(client, (Vx::RectT<int>{0, 0, 120, 240})) << "the native title bar takes no room";

    const Vx::PointT<int> screen = mSecond->ClientToScreen(Vx::PointT<int>{5, 7});
    // The window's origin (200, 0) is added: (5, 7) becomes (205, 7), and ScreenToClient takes it
    // back.
    EXPECT_EQ(screen, (Vx::PointT<int>{205, 7}));
    EXPECT_EQ(mSecond->ScreenToClient(screen), (Vx::PointT<int>{5, 7}));

    EXPECT_EQ(mSecond->SetTitle("Kalibrierung \xC3\xBC"), Vx::VXR_OK);
    // A title from outside that is no valid UTF-8 is made valid before JUCE copies it.
    EXPECT_EQ(mSecond->SetTitle(VxTest::kMalformedName.c_str()), Vx::VXR_OK);
    // The return codes are all the test checks here; no native handle is exposed.
    EXPECT_EQ(mSecond->GetNativeHandle(), nullptr);
    EXPECT_EQ(mSecond->SetTextEntryMode(true, 3), Vx::VXR_OK);

    // The pointer is where the first finger was.
    sim.input.touchDown(0, 250 * 4096.0 / 320, 100 * 4096.0 / 240);
    // The finger at screen x 250 lands at client x 50 in the second window, which starts at x 200.
    ASSERT_TRUE(DispatchUntil([&] { return mSecond->GetMousePosition() == Vx::PointT<int>{50, 100}; }));
    EXPECT_EQ(mSecond->GetHeldButtons(), Vx::IWindowOSServices::kButtonLeft);
    sim.input.touchUp(0);
    ASSERT_TRUE(DispatchUntil([&] { return mSecond->GetHeldButtons() == 0; }));
}

TEST_F(OSWindowTest, SetCursorShowsTheNormalCursorAndHandsBackTheOneBefore)
{
    OpenWindows();
    mMain->setMouseCursor(juce::MouseCursor::CrosshairCursor);
    juce::MouseCursor wait(juce::MouseCursor::WaitCursor);
    // SetCursor hands back the crosshair that was showing and sets the normal cursor, not the wait
    // cursor it was passed.
    const juce::MouseCursor* before = mMain->SetCursor(&wait);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(*before, juce::MouseCursor(juce::MouseCursor::CrosshairCursor));
    EXPECT_EQ(mMain->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
}

TEST_F(OSWindowTest, AModalLoopRunsUntilCloseEndsItWithItsResult)
{
    // The window is never shown or given bounds; only the nested loop is under test.
    auto* window = new Vx::OSWindow();
    juce::Component::SafePointer<Vx::OSWindow> safe(window);
    EXPECT_FALSE(window->IsInModalLoop());
    bool inLoop = false;
    // The callback runs inside the nested loop RunModalLoop starts; it goes through the
    // SafePointer because Close deletes the window.
    juce::MessageManager::callAsync([&] {
        inLoop = safe->IsInModalLoop();
        safe->Close(7);
    });
    // The value passed to Close becomes the loop's result.
    EXPECT_EQ(window->RunModalLoop(), 7);
    EXPECT_TRUE(inLoop);
    EXPECT_EQ(safe.getComponent(), nullptr);
}

TEST_F(OSWindowTest, TheWaitCursorScopeShowsTheWaitCursorAndTheTextForItsLifetime)
{
    OpenWindows();
    // With one window, it is the active one or else root window 0.
    delete mSecond.getComponent();
    mMain->setMouseCursor(juce::MouseCursor::CrosshairCursor);
    {
        // The scope loads the cursor through the application by name, and sets the text either at
        // once ("now:") or by posting it ("post:").
        const Vx::WaitCursorScope scope("Loading skin");
        EXPECT_TRUE(Contains(mLog, "load cursor:UI_CURSOR_WAIT"));
        EXPECT_TRUE(Contains(mStatusBar->mLog, "now:Loading skin") || Contains(mStatusBar->mLog, "post:Loading skin"));
    }
    // When the scope ends, the normal cursor replaces the crosshair that was set before the scope.
    EXPECT_EQ(mMain->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
    EXPECT_GE(mStatusBar->mLog.size(), 2u) << "the status text is restored";
}

TEST_F(OSWindowTest, TapsAndKeysFromTheDeviceReachTheControlsThroughTheRootWindow)
{
    OpenWindows();
    VxTest::Trace trace;
    // The sink is static and shared by every CallControl, so it is set back to nullptr before
    // trace goes out of scope.
    VxTest::CallControl::Sink() = &trace;
    const Vx::RCPtr<VxTest::CallControl> pad(new VxTest::CallControl(nullptr, "pad"));
    pad->SetVisible(true);
    pad->SetEnabled(true);
    // Ups go to the control that holds the capture.
    pad->mCaptures = true;
    // The pad fills the main window as its top control, so taps at (50, 100) and (60, 90) land on
    // it.
    mMain->GetRootWindow()->SetTopControl(pad);
    // An opaque look to be hit on, and the focus for the keys.
    pad->AddWeightedLook(VxTest::MakeLook(VxTest::Offsets(0, 0, 0, 0)), 1.0f);
    mMain->GetRootWindow()->SetFocusControl(pad);
    // The root window takes input only while its window is the active one.
    mMain->BringToFront();
    ASSERT_TRUE(mMain->IsActive());
    // Counts entries that start with "pad: key" (rfind at position 0 is a prefix test); Ctrl+A
    // yields two of them.
    auto keys = [&] {
        return std::count_if(trace.begin(), trace.end(),
                             [](const std::string& s) { return s.rfind("pad: key", 0) == 0; });
    };

    // A tap of the first finger, one of the second, then Ctrl+A.
    sim.input.touchDown(0, 50 * 4096.0 / 320, 100 * 4096.0 / 240);
    // Each finger lifts before the next comes down, so the two taps arrive as separate down/up
    // pairs.
    sim.input.touchUp(0);
    sim.input.touchDown(1, 60 * 4096.0 / 320, 90 * 4096.0 / 240);
    sim.input.touchUp(1);
    sim.input.key(KEY_LEFTCTRL, true);
    sim.input.tapKey(KEY_A);
    sim.input.key(KEY_LEFTCTRL, false);
    ASSERT_TRUE(DispatchUntil([&] { return keys() == 2; }));

    VxTest::Trace relevant;
    // Keeps only downs, ups and keys, dropping the other calls the trace records.
    for (const auto& entry : trace)
        if (entry.rfind("pad: down", 0) == 0 || entry.rfind("pad: up", 0) == 0 || entry.rfind("pad: key", 0) == 0)
            relevant.push_back(entry);
    VxTest::CallControl::Sink() = nullptr;

    EXPECT_EQ(relevant, (VxTest::Trace{
                            "pad: down 1 at 50,100 dbl=0 held=1 mods=0x0 src=0",
                            "pad: up 1 at 50,100 dbl=0 held=0 mods=0x0 src=0",
                            // The held buttons are the main mouse source's (the first finger's).
                            "pad: down 1 at 60,90 dbl=0 held=0 mods=0x0 src=1",
                            "pad: up 1 at 60,90 dbl=0 held=0 mods=0x0 src=1",
                            // The virtual key first, then the character, both with Ctrl and Cmd.
                            "pad: key 0x29410000",
                            "pad: key 0x9000001",
                        }));
    // Detaches the pad before the fixture tears the windows down.
    mMain->GetRootWindow()->SetTopControl(nullptr);
}

TEST_F(OSWindowTest, PaintingShowsWhatTheRootWindowPaintsInItsDirtyRegion)
{
    OpenWindows();
    const auto green = juce::Colour(0xFF00FF00);
    const auto red = juce::Colour(0xFFFF0000);
    const Vx::RCPtr<VxTest::TestControl> pad(new VxTest::TestControl(nullptr, "pad"));
    pad->SetVisible(true);
    const Vx::RCPtr<Vx::LRootWindow>& root = mMain->GetRootWindow();
    pad->AddWeightedLook(VxTest::MakeLook(VxTest::Offsets(0, 0, 0, 0), nullptr, false, green.getARGB()), 1.0f);
    root->SetTopControl(pad);

    // Reads a pixel of the displayed scanout image in screen coordinates.
    auto shown = [&](int x, int y) { return sim.drm.getScanoutImage(Screen().getCrtcId()).getPixelAt(x, y); };
    root->InvalidateAll();
    ASSERT_TRUE(WaitUntilPainted());
    EXPECT_EQ(shown(150, 200), green);
    // x 250 lies in the second window, so the main window's green does not reach it.
    EXPECT_NE(shown(250, 200), green) << "the second window is not the main window's";

    // A look over it, which the window shows only where it is repainted.
    pad->AddWeightedLook(VxTest::MakeLook(VxTest::Offsets(0, 0, 0, 0), nullptr, false, red.getARGB()), 1.0f);
    // The rectangle covers x 10..39 and y 20..59: (39, 59) turns red, while (40, 60) and (150,
    // 200) keep the green painted earlier.
    root->Invalidate(Vx::RectT<int>{10, 20, 30, 40});
    ASSERT_TRUE(WaitUntilPainted());
    EXPECT_EQ(shown(10, 20), red);
    EXPECT_EQ(shown(39, 59), red);
    EXPECT_EQ(shown(40, 60), green);
    EXPECT_EQ(shown(150, 200), green);
    root->SetTopControl(nullptr);
}

TEST_F(OSWindowTest, AnotherThreadsInvalidationRepaintsAndResizingReachesTheRootWindow)
{
    OpenWindows();
    const auto green = juce::Colour(0xFF00FF00);
    const Vx::RCPtr<VxTest::TestControl> pad(new VxTest::TestControl(nullptr, "pad"));
    pad->SetVisible(true);
    const Vx::RCPtr<Vx::LRootWindow>& root = mMain->GetRootWindow();
    root->SetTopControl(pad);
    ASSERT_TRUE(WaitUntilPainted());
    // The look is added after the first paint, so green at (100, 100) can only come from the other
    // thread's invalidation.
    pad->AddWeightedLook(VxTest::MakeLook(VxTest::Offsets(0, 0, 0, 0), nullptr, false, green.getARGB()), 1.0f);

    // The repaint request waits for the message thread, which keeps running.
    std::atomic<bool> done{false};
    // Invalidate waits for the message thread, so the test dispatches until the thread is done and
    // only then joins; joining first would never return.
    std::thread other([&] {
        root->Invalidate(Vx::RectT<int>{0, 0, 200, 240});
        done = true;
    });
    // The flag is atomic because the other thread writes it while the dispatch predicate reads it
    // on this one.
    ASSERT_TRUE(DispatchUntil([&] { return done.load(); }));
    other.join();
    ASSERT_TRUE(WaitUntilPainted());
    EXPECT_EQ(sim.drm.getScanoutImage(Screen().getCrtcId()).getPixelAt(100, 100), green);

    // The new size reaches the root window, which lays its top control out to fill it: 150 x 200
    // at the origin.
    EXPECT_EQ(mMain->SetBounds(Vx::RectT<int>{0, 0, 150, 200}), Vx::VXR_OK);
    EXPECT_EQ(pad->GetBounds(), (Vx::RectT<double>{0, 0, 150, 200})) << "the top control fills the window";
    root->SetTopControl(nullptr);
}
