/*
 * Assembles the harness window: a control factory with a skin read from resources or built in
 * code, an InputApplication over that factory, and a root window painting through a JUCE renderer
 * into the recording OS window. The constructor's order matters: the skin root exists before the
 * application is made, the plain test type is registered before the framework's start-up, and the
 * application's own types come after it. The other methods mostly forward clock, idle, input and
 * painting to the application and the window. The scroll bar and scroll view builders chain layout
 * specs so that buttons, channel and thumb follow the bar, and the bars follow a docked corner.
 */
#include "tests/support/ControlHarness.h"

#include "tests/support/GoldenPicture.h"

#include "VxFramework/Application/FrameworkApp.h"
#include "VxFramework/Notification/Notification.h"

#include <gtest/gtest.h>

#include <vector>

namespace VxTest
{
WindowHarness::WindowHarness(const HarnessSetup& setup) : mGoldens(setup.goldens)
{
    factory = Vx::MakeRCPtr<Vx::LControlFactory>("Harness");
    if (!setup.resources.empty())
    {
        // Language 9 selects which string tables load; a negative result counts as a failed load.
        const Vx::VxRESULT loaded = factory->LoadResources(setup.resources.c_str(), 9);
        const std::int32_t current = factory->GetCurrentSkinIndex();
        // The index is checked as non-negative before the unsigned cast, so a -1 cannot wrap into
        // a huge index. On any failure, a failure is recorded and the code-built skin below takes
        // over.
        if (loaded >= 0 && current >= 0 && static_cast<std::uint32_t>(current) < factory->GetSkinRoots().GetCount())
            skin = factory->GetSkinRoots()[static_cast<std::uint32_t>(current)];
        else
            ADD_FAILURE() << "no skin in " << setup.resources << " (result " << loaded << ")";
    }
    // Without one, descriptors built in code make the skin.
    if (skin.IsNull())
    {
        // A bare root descriptor, added as a skin root, so that Describe always has a parent to
        // attach to.
        skin = new Vx::LControlDescriptor("Application", "skin", nullptr);
        factory->AddSkinRoot(skin);
    }
    // The application object reads the string tables as it is made.
    app = Vx::MakeRCPtr<InputApplication>(&log, factory, factory->GetFrameworkStringTable());
    // The display area sits at the origin with the window's size, matching the OS window set up
    // below.
    app->mDisplayArea = Vx::RectT<int>{0, 0, setup.windowSize.x, setup.windowSize.y};
    app->mFontName = "DejaVu Sans";
    app->mFontSize = 14.0f;
    app->mFontStyle = 0;
    // Maps kPlain to TestControl creation, so fixture and code-built descriptors of that class
    // make TestControls.
    factory->RegisterControlType(kPlain, &Vx::CreateControl<TestControl>);
    // The framework's part of the application's start-up: its registrations.
    if (app->LFrameworkApp::RunApplicationStartup() < 0)
        ADD_FAILURE() << "the framework's start-up failed";
    if (setup.registerApplicationTypes != nullptr)
        setup.registerApplicationTypes(*factory);

    // The client size is set before Create receives the OS window, and Picture later reads it back
    // for its image size.
    osWindow.mClientSize = setup.windowSize;
    renderer = new Vx::LJUCERenderer();
    window = Vx::LRootWindow::Create(Vx::RCPtr<Vx::LRenderer>(renderer), &osWindow);
    app->AddRootWindow(window);
}

WindowHarness::~WindowHarness()
{
    // Every piece is handed over together, so the order of teardown rests with that helper.
    TearDownWindow(window, app, factory, skin, renderer);
}

Vx::RCPtr<Vx::LControlDescriptor> WindowHarness::Describe(const char* name,
                                                          const Vx::RCPtr<Vx::LControlDescriptor>& parent,
                                                          const Vx::RectT<double>& rect, const char* className,
                                                          std::uint32_t argb, int looks)
{
    std::vector<Vx::RCPtr<Vx::LLookDescriptor>> lookList;
    // The first look takes the requested colour and every later one opaque white; with looks at 0
    // the descriptor has none.
    for (int i = 0; i < looks; ++i)
        lookList.push_back(LookDescriptor(Offsets(0, 0, 0, 0), nullptr, i == 0 ? argb : 0xFFFFFFFFu));
    // A null parent attaches the descriptor to the current skin root.
    return DescribeAt(parent.IsNull() ? skin : parent, className, name, rect, lookList);
}

Vx::LLayoutDescriptor& WindowHarness::Layout(const Vx::RCPtr<Vx::LControlDescriptor>& descriptor)
{
    return *descriptor->GetLayout();
}

void WindowHarness::Param(const Vx::RCPtr<Vx::LControlDescriptor>& descriptor, const char* key, const char* value)
{
    ControlBaseHarness::Param(descriptor, key, value);
}

Vx::RCPtr<Vx::LControl> WindowHarness::CreateTop(const char* name)
{
    window->CreateTopControl(String(name));
    // This is null when the skin holds no top-level control of that name.
    return window->GetTopControl();
}

std::string WindowHarness::FocusName() const
{
    const Vx::RCPtr<Vx::LControl> focus = window->GetFocusControl();
    return focus.IsNull() ? std::string("none") : std::string(focus->GetName().GetCString());
}

void WindowHarness::IdleAfter(std::uint32_t milliseconds)
{
    // The clock moves first, so that anything due within those milliseconds is seen by the single
    // idle pass.
    app->Advance(milliseconds);
    window->ProcessIdle(true);
}

void WindowHarness::Replay(const std::string& script)
{
    ReplayInput(script, *window, osWindow, *app);
}

void WindowHarness::Key(int virtualKey, std::uint32_t modifiers, std::uint8_t value)
{
    window->DispatchKey(Vx::LKeyParam::Create(Vx::KeyCode(virtualKey, modifiers), value));
}

juce::Image WindowHarness::Picture()
{
    // A cleared image of the client size; invalidating everything first makes the taken dirty
    // region the whole window, whatever was painted before.
    juce::Image image(juce::Image::ARGB, osWindow.mClientSize.x, osWindow.mClientSize.y, true);
    window->InvalidateAll();
    Vx::RgnLight dirty;
    window->TakeDirtyRegion(dirty);
    PaintRegion(*window, *renderer, osWindow, image, dirty);
    return image;
}

Vx::RgnLight WindowHarness::Paint(juce::Image& image)
{
    Vx::RgnLight dirty;
    // Only what is dirty gets painted; an empty region leaves the image untouched, and the caller
    // can check the returned region.
    window->TakeDirtyRegion(dirty);
    if (!dirty.IsEmpty())
        PaintRegion(*window, *renderer, osWindow, image, dirty);
    return dirty;
}

void WindowHarness::ExpectPicture(const std::string& name, int tolerance)
{
    ExpectPicture(Picture(), name, tolerance);
}

void WindowHarness::ExpectPicture(const juce::Image& image, const std::string& name, int tolerance)
{
    ExpectMatchesGoldenIn(mGoldens, image, name, tolerance);
}

HarnessSetup ControlHarness::Fixture(const std::string& name)
{
    HarnessSetup setup;
    // An empty name leaves resources empty, so the constructor builds the skin in code.
    if (!name.empty())
        setup.resources = FixtureFolder() + "/" + name;
    setup.goldens = VX_CONTROLS_GOLDEN_DIR;
    return setup;
}

std::string ControlHarness::FixtureFolder()
{
    return VX_CONTROLS_FIXTURE_DIR;
}

Vx::RCPtr<Vx::LControlDescriptor> ControlHarness::DescribeScrollBar(const char* name,
                                                                    const Vx::RCPtr<Vx::LControlDescriptor>& parent,
                                                                    bool vertical, double x, double y, double length,
                                                                    double thickness)
{
    // A vertical bar at (0, 0) with length 200 gets {0, 0, 16, 200}; a horizontal one gets {0, 0,
    // 200, 16}.
    const Vx::RectT<double> rect =
        vertical ? Vx::RectT<double>{x, y, thickness, length} : Vx::RectT<double>{x, y, length, thickness};
    const auto bar = Describe(name, parent, rect, "Framework.ScrollBar", 0xFF404040u);
    // Along the bar: the buttons at both ends, the channel between them.
    const int along = vertical ? 1 : 0;
    const int across = 1 - along;
    // It makes a child span the bar's full thickness: relative 1 of the parent with no absolute
    // offset.
    const auto fill = [across](Vx::LLayoutDescriptor& layout) {
        Vx::LLayoutDescriptor::SizeSpec size = layout.GetSizeSpec(across);
        size.reference = Vx::SizeReference::Parent;
        size.rel = 1.0f;
        size.abs = 0.0;
        layout.SetSizeSpec(across, size);
    };
    const auto dec = Describe("dec", bar, Vx::RectT<double>{0, 0, 16, 16}, "Framework.Button", 0xFF0000C0u);
    fill(Layout(dec));
    const auto inc = Describe("inc", bar, Vx::RectT<double>{0, 0, 16, 16}, "Framework.Button", 0xFF00C000u);
    fill(Layout(inc));
    Vx::LLayoutDescriptor::PositionSpec end = Layout(inc).GetPositionSpec(along);
    // Anchor 1 at relative position 1 puts the inc button's far edge on the bar's far end.
    end.anchor = 1.0f;
    end.rel = 1.0f;
    Layout(inc).SetPositionSpec(along, end);
    const auto channel =
        Describe("channel", bar, Vx::RectT<double>{0, 0, 16, 16}, "Framework.ScrollChannel", 0xFF202020u, 2);
    fill(Layout(channel));
    Vx::LLayoutDescriptor::PositionSpec start = Layout(channel).GetPositionSpec(along);
    // The channel starts past the 16-unit dec button, and its length is taken from the bar's
    // client size less 16.
    start.abs = 16.0;
    Layout(channel).SetPositionSpec(along, start);
    Vx::LLayoutDescriptor::SizeSpec between = Layout(channel).GetSizeSpec(along);
    between.reference = Vx::SizeReference::Client;
    between.rel = 1.0f;
    between.abs = -16.0;
    Layout(channel).SetSizeSpec(along, between);
    const auto thumb = Describe("thumb", channel, Vx::RectT<double>{0, 0, 16, 10}, "Framework.Button", 0xFFE0E0E0u);
    // The thumb's rectangle is already 10 tall for a vertical bar; for a horizontal one its width
    // is set to 10 instead.
    if (!vertical)
        thumb->GetLayout()->XSizeAbs = 10.0;
    fill(Layout(thumb));
    return bar;
}

namespace
{
// A scroll view's bar along the axis, docked against its "corner": across
// the bar it starts where the corner starts and is as thick; along it, it
// ends where the corner begins.
void DockAgainstCorner(Vx::LLayoutDescriptor& layout, int along)
{
    const int across = 1 - along;
    Vx::LLayoutDescriptor::PositionSpec position = layout.GetPositionSpec(across);
    position.reference = Vx::PositionReference::NamedControl;
    position.controlName = "corner";
    layout.SetPositionSpec(across, position);
    Vx::LLayoutDescriptor::SizeSpec thickness = layout.GetSizeSpec(across);
    thickness.reference = Vx::SizeReference::NamedControl;
    thickness.controlName = "corner";
    thickness.rel = 1.0f;
    thickness.abs = 0.0;
    layout.SetSizeSpec(across, thickness);
    Vx::LLayoutDescriptor::SizeSpec length = layout.GetSizeSpec(along);
    length.reference = Vx::SizeReference::NamedControl;
    length.controlName = "corner";
    length.abs = 0.0;
    layout.SetSizeSpec(along, length);
    // Docking on both axes is what makes these corner-relative specs take effect.
    layout.XIsDocked = layout.YIsDocked = true;
}
} // namespace

Vx::RCPtr<Vx::LControlDescriptor> ControlHarness::DescribeScrollView(const char* name,
                                                                     const Vx::RCPtr<Vx::LControlDescriptor>& parent,
                                                                     const Vx::RectT<double>& rect,
                                                                     const char* className)
{
    const auto view = Describe(name, parent, rect, className, 0xFFFFFFFFu);
    const auto corner = Describe("corner", view, Vx::RectT<double>{0, 0, 16, 16}, kPlain, 0xFF606060u);
    auto& c = Layout(corner);
    // Anchored at its own bottom-right and placed at the view's far edges, the corner sits flush
    // in the bottom-right.
    c.XPlacementAnchor = c.YPlacementAnchor = 1.0f;
    c.XPositionRel = c.YPositionRel = 1.0f;
    c.XIsDocked = c.YIsDocked = true;

    // Both bars are described with length 0 and the default thickness of 16; their real placement
    // comes from docking against the corner.
    const auto vBar = DescribeScrollBar("vBar", view, true, 0, 0, 0);
    DockAgainstCorner(Layout(vBar), 1);
    const auto hBar = DescribeScrollBar("hBar", view, false, 0, 0, 0);
    DockAgainstCorner(Layout(hBar), 0);
    return view;
}

void SendFrom(const Vx::RCPtr<Vx::LControl>& control, const char* id)
{
    Vx::RCPtr<Vx::LNotification> notification;
    // The notification carries the id and a null parameter; Notify hands it to the control's own
    // distribution.
    Vx::LNotification::Create(notification, id, nullptr);
    control->Notify(notification);
}
} // namespace VxTest
