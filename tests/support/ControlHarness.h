#pragma once

// The harness of the stock controls' tests (ControlHarness) and what it
// shares with the views' (ViewHarness.h): WindowHarness, one real root window
// as the application shows it.
//
// - The application: an InputApplication (ControlInputDoubles.h) over the
//   control factory, with the test clock (Advance), a display area of the
//   window's size, the default font "DejaVu Sans" 14 and a log of the keys
//   that reach the window's and the application's hot keys (app->mHotKeys).
//   The controls read all of it through Vx::IControlHost, as they read the
//   real application's.
// - The factory: the skin and string tables read from a resource folder
//   (Skins.xml, StringTables.xml, FrameworkStrings.xml; language 9), then the
//   framework's start-up registrations (the stock types and the panel for
//   unregistered classes, LFrameworkApp::RunApplicationStartup), then the
//   application's own when the setup names them, and "Test.Plain", a
//   TestControl with the control base's own input handling.  Descriptors
//   built in code (Describe) join the current skin.
// - The window: an LRootWindow with a JUCE renderer in a RecordingOSWindow
//   (RootWindowHarness.h) of the setup's size at the screen's origin.
// - Input: Replay runs the root-window harness's replay format (pointer,
//   buttons, wheel, keys at absolute times of the test clock) through the
//   root window's own entry points; Key dispatches one key.
// - Pictures: Picture paints the whole window as the OS window's paint does;
//   ExpectPicture compares it with <golden folder>/<name>.png.  To write the
//   references anew, run the tests with VX_UPDATE_GOLDEN=1 in the
//   environment (ctest -L <area>, or the test executable with a filter) and
//   look at the pictures before committing them.
//
// A control test:
//
//     VxTest::ControlHarness h; // fixtures/skin, 800 x 480
//     const auto top = h.CreateTop("scrollPage");
//     const auto bar = h.Find<Vx::LScrollbar>({"view", "vBar"});
//     h.Replay("0 down 1 228 30\n"
//              "10 up 1 228 30\n");
//     h.IdleAfter(500);
//     h.ExpectPicture("scroll-page-stepped");

#include "tests/VxFramework/ControlBase/ControlInputDoubles.h"
#include "tests/VxFramework/ControlBase/RootWindowHarness.h"

#include "VxFramework/ControlBase/ControlFactory.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/Renderer/JUCE/JUCERenderer.h"

#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <thread>

namespace VxTest
{
// What a harness window is made of.
struct HarnessSetup
{
    // The resource folder the skin and string tables are read from; empty
    // for a skin built in code only.
    std::string resources;
    // Where ExpectPicture finds the golden pictures.
    std::string goldens;
    IntPoint windowSize{800, 480};
    // The application's registrations, run after the framework's; none when
    // null.
    void (*registerApplicationTypes)(Vx::LControlFactory& factory) = nullptr;
};

class WindowHarness
{
public:
    // A TestControl: the control base's own input handling and painting.
    static constexpr const char* kPlain = "Test.Plain";

    explicit WindowHarness(const HarnessSetup& setup);
    virtual ~WindowHarness();
    WindowHarness(const WindowHarness&) = delete;
    WindowHarness& operator=(const WindowHarness&) = delete;

    // ---- The skin

    // A descriptor of the class under the parent (the current skin's root
    // when null) at the rectangle (absolute position and size in the
    // parent's client area), with looks opaque over their whole area: the
    // first of the colour, the others white.
    Vx::RCPtr<Vx::LControlDescriptor> Describe(const char* name, const Vx::RCPtr<Vx::LControlDescriptor>& parent,
                                               const Vx::RectT<double>& rect, const char* className = kPlain,
                                               std::uint32_t argb = 0xFF808080u, int looks = 1);
    static Vx::LLayoutDescriptor& Layout(const Vx::RCPtr<Vx::LControlDescriptor>& descriptor);
    // A create parameter of the descriptor (the control's string table).
    static void Param(const Vx::RCPtr<Vx::LControlDescriptor>& descriptor, const char* key, const char* value);

    // ---- Controls

    // The current skin's top-level control of the name as the window's top
    // control; null when the skin has none.
    Vx::RCPtr<Vx::LControl> CreateTop(const char* name);
    Vx::RCPtr<Vx::LControl> Top() const { return window->GetTopControl(); }
    // The control at the path of names below the top control; null when a
    // name is missing or the control is no T.
    template <class T = Vx::LControl>
    Vx::RCPtr<T> Find(std::initializer_list<const char*> path) const;
    // The focused control's name, "none" without one.
    std::string FocusName() const;

    // ---- The clock and idle passes

    // The test clock moves on (tick count and elapsed seconds together).
    void Advance(std::uint32_t milliseconds) { app->Advance(milliseconds); }
    // One idle pass of the application (notification centres, then the
    // window); whether work is pending.
    bool Idle() { return app->ProcessIdle(true); }
    // The clock moves on, then one idle pass of the window.
    void IdleAfter(std::uint32_t milliseconds);
    // Idle passes, without moving the clock, until the condition holds: for
    // what a worker (the engine's, a MIDI client's) posts.  False when it never
    // did within a bound no passing case comes near.
    template <typename Condition>
    bool IdleUntil(Condition done)
    {
        using namespace std::chrono_literals;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            Idle();
            std::this_thread::sleep_for(2ms);
        }
        return done();
    }

    // ---- Input

    // The events of the replay format (RootWindowHarness.h) through the root
    // window; throws std::invalid_argument for a line it cannot read.
    void Replay(const std::string& script);
    // One key (value 1: the OS window's) through the root window.
    void Key(int virtualKey, std::uint32_t modifiers = 0, std::uint8_t value = 1);

    // ---- Pictures

    // The whole window (the OS window's client size) painted into a new
    // image, as the OS window's paint does.
    juce::Image Picture();
    // The OS window's paint of what is dirty into the image; the region
    // painted.
    Vx::RgnLight Paint(juce::Image& image);
    // Picture() against the golden picture of the name, each channel within
    // the tolerance (VX_UPDATE_GOLDEN writes it instead).
    void ExpectPicture(const std::string& name, int tolerance = 2);
    void ExpectPicture(const juce::Image& image, const std::string& name, int tolerance = 2);
    const std::string& GoldenFolder() const { return mGoldens; }

    Log log;
    RecordingOSWindow osWindow;
    Vx::RCPtr<Vx::LControlFactory> factory;
    // Where Describe adds descriptors without a parent.
    Vx::RCPtr<Vx::LControlDescriptor> skin;
    Vx::RCPtr<InputApplication> app;
    Vx::RCPtr<Vx::LJUCERenderer> renderer;
    Vx::RCPtr<Vx::LRootWindow> window;

private:
    std::string mGoldens;
};

// The stock controls' harness.  Its fixture folders lie in
// tests/VxFramework/Controls/fixtures, its goldens in
// tests/VxFramework/Controls/golden.  The fixture skin (fixtures/skin) holds
// one top-level page per control family; a family's tests add their
// descriptors (and images under fixtures/skin/images) there.
class ControlHarness : public WindowHarness
{
public:
    // The fixture skin in an 800 x 480 window.
    ControlHarness() : ControlHarness(Fixture()) {}
    explicit ControlHarness(const HarnessSetup& setup) : WindowHarness(setup) {}

    // The fixture folder of the name with the controls' goldens, 800 x 480;
    // an empty name for a skin built in code only.
    static HarnessSetup Fixture(const std::string& name = "skin");
    static std::string FixtureFolder();

    // A "Framework.ScrollBar" of the thickness across and the length along,
    // at (x, y): the buttons "dec" and "inc" at its ends, and between them a
    // "Framework.ScrollChannel" of two looks (normal, pressed) holding the
    // button "thumb" (one look each).
    Vx::RCPtr<Vx::LControlDescriptor> DescribeScrollBar(const char* name,
                                                        const Vx::RCPtr<Vx::LControlDescriptor>& parent, bool vertical,
                                                        double x, double y, double length, double thickness = 16.0);
    // A scroll view of the class at the rectangle, as skins make one: a
    // 16 x 16 "corner" at its bottom-right, the bars "vBar" and "hBar" sized
    // and placed by it, all docked on both axes, in this order (later
    // siblings measure against the corner).
    Vx::RCPtr<Vx::LControlDescriptor> DescribeScrollView(const char* name,
                                                         const Vx::RCPtr<Vx::LControlDescriptor>& parent,
                                                         const Vx::RectT<double>& rect,
                                                         const char* className = "Framework.Panel");
};

// The control at the path of names below from; null when a name is missing
// or the control is no T.
template <class T>
Vx::RCPtr<T> Part(const Vx::RCPtr<Vx::LControl>& from, std::initializer_list<const char*> path)
{
    Vx::RCPtr<Vx::LControl> control = from;
    for (const char* name : path)
    {
        if (control.IsNull())
            break;
        control = control->FindChild(name);
    }
    return Vx::RCPtr<T>(dynamic_cast<T*>(control.Get()));
}

template <class T>
Vx::RCPtr<T> WindowHarness::Find(std::initializer_list<const char*> path) const
{
    return Part<T>(Top(), path);
}

// Sends the notification with no parameter through the control's
// distributor, as the control itself would.
void SendFrom(const Vx::RCPtr<Vx::LControl>& control, const char* id);
} // namespace VxTest
