/*
 * Gives the framework application its JUCE platform side and starts and stops it. RunFrameworkApp
 * makes the shell, whose initialise loads resources, creates the application, runs its startup,
 * and opens the main window and control before starting the idle timer. Tick then drives
 * ProcessIdle until an exit request, which Receive turns into closing the main window and asking
 * JUCE to quit. Message boxes pass through a replaceable presenter, settings files open lazily
 * under per-application data folders, and an optional lock file stops a second instance.
 * GetGlobalApplication and GetShell hold the running objects until shutdown.
 */
#include "VxFramework/Application/ApplicationBaseJuce.h"

#include "JuceBackend/SystemPath.h"
#include "JuceBackend/ValidFile.h"
#include "JuceBackend/ValidUtf8.h"
#include "VxFramework/Application/OSWindowJuce.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/ObjectBase/Mutex.h"
#include "VxFramework/ObjectBase/NoDestructor.h"
#include "VxFramework/Renderer/Renderer.h"
#include "VxFramework/Utilities/Computation/MathUtils.h"
#include "VxFramework/Utilities/DebugTracer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

namespace Vx
{
namespace
{
constexpr const char* kStartupErrorText = "The application encountered problems during startup and will now close.";
constexpr const char* kStartupErrorCaption = "Error";
// The two kinds GetSettings accepts: the common application settings and the per-user settings.
constexpr int kAppSettings = 0;
constexpr int kUserSettings = 1;

using String = LFrameworkApp::String;

// Maps the buttons to a JUCE native box. OK and Cancel gives 1 for OK and 0 otherwise, Yes, No and
// Cancel passes JUCE's own answer through, and a plain message gives 0.
int ShowNativeMessageBox(const MessageBoxRequest& request)
{
    switch (request.buttons)
    {
    case MessageBoxRequest::kOkCancel:
        return juce::NativeMessageBox::showOkCancelBox(request.icon, request.title, request.message, nullptr, nullptr)
                   ? 1
                   : 0;
    case MessageBoxRequest::kYesNoCancel:
        // JUCE answers 1 for Yes, 2 for No and 0 for Cancel.
        return juce::NativeMessageBox::showYesNoCancelBox(request.icon, request.title, request.message, nullptr,
                                                          nullptr);
    case MessageBoxRequest::kMessageOnly:
        break;
    }
    juce::NativeMessageBox::showMessageBox(request.icon, request.title, request.message);
    return 0;
}

MessageBoxPresenter& CurrentPresenter()
{
    // Made on first use with the native presenter; ScopedMessageBoxPresenter swaps it out and
    // back.
    static NoDestructor<MessageBoxPresenter> presenter{MessageBoxPresenter(&ShowNativeMessageBox)};
    return *presenter;
}

juce::String ToJuce(const String& text)
{
    return ToJuceString(text.GetCString());
}

String FromJuce(const juce::String& text)
{
    return String(text.toRawUTF8());
}

// The user name of a data directory: a path seam path below JUCE's own;
// empty where there is none (no home).
String MappedSpecialLocation(juce::File::SpecialLocationType type)
{
    const juce::File folder = SpecialFolder(type);
    // A default File means JUCE found no such folder; a found path goes through MapSystemPath
    // before use.
    if (folder == juce::File())
        return String();
    return String(MapSystemPath(folder.getFullPathName().toStdString()).c_str());
}

// The directory of the running executable; empty (after an assertion) when
// the link cannot be read whole.
String ExecutableDirectory()
{
    // A failed read leaves target empty, so the result is empty. "/opt/vx/bin/app" gives
    // "/opt/vx/bin", and an executable directly under the root also gives empty.
    std::string target;
    if (!ApplicationPaths::ReadLink(MapSystemPath("/proc/self/exe"), ApplicationPaths::kLinkCapacity, target))
        VX_ASSERT_FALSE();
    const std::string::size_type slash = target.rfind('/');
    return String(slash == std::string::npos ? "" : target.substr(0, slash).c_str());
}

// Towards zero, clamped to the int range with an assertion.
int TruncateToInt(double value)
{
    constexpr double kLow = static_cast<double>(std::numeric_limits<int>::min());
    constexpr double kHigh = static_cast<double>(std::numeric_limits<int>::max());
    // The negated test also catches NaN, which fails both comparisons and then maps to 0. For
    // example 3.9 gives 3, -3.9 gives -3 and 1e10 gives the int maximum.
    if (!(value >= kLow && value <= kHigh))
    {
        VX_ASSERT_FALSE();
        return value > 0.0 ? std::numeric_limits<int>::max() : (value < 0.0 ? std::numeric_limits<int>::min() : 0);
    }
    return static_cast<int>(value);
}

// Makes the directory and its parents; false when it is not a directory
// afterwards.
bool MakeDirectories(const String& path)
{
    std::error_code error;
    // The creation error is ignored: only whether a directory stands there afterwards counts, so
    // an existing one is success.
    std::filesystem::create_directories(std::filesystem::path(path.GetCString()), error);
    return std::filesystem::is_directory(std::filesystem::path(path.GetCString()), error);
}
} // namespace

// The presenter in use moves into mPrevious and the new one takes its place. The destructor moves
// it back, so nested scopes must end in the reverse order of their start.
ScopedMessageBoxPresenter::ScopedMessageBoxPresenter(MessageBoxPresenter presenter)
    : mPrevious(std::move(CurrentPresenter()))
{
    CurrentPresenter() = std::move(presenter);
}

ScopedMessageBoxPresenter::~ScopedMessageBoxPresenter()
{
    CurrentPresenter() = std::move(mPrevious);
}

MessageBoxRequest MakeMessageBoxRequest(const String& text, const String& caption, std::uint32_t flags)
{
    MessageBoxRequest request;
    request.title = ToJuce(caption);
    request.message = ToJuce(text);
    // Any bit of 0x30 selects the question icon, else the info icon. For buttons, 0x1 wins over
    // 0x2, and any bit of 0xc also gives OK and Cancel. So 0x10 gives a question icon with a plain
    // message, and 0x3 gives OK and Cancel.
    request.icon = (flags & 0x30u) != 0 ? juce::MessageBoxIconType::QuestionIcon : juce::MessageBoxIconType::InfoIcon;
    if ((flags & 0x1u) != 0)
        request.buttons = MessageBoxRequest::kOkCancel;
    else if ((flags & 0x2u) != 0)
        request.buttons = MessageBoxRequest::kYesNoCancel;
    else if ((flags & 0xcu) != 0)
        request.buttons = MessageBoxRequest::kOkCancel;
    else
        request.buttons = MessageBoxRequest::kMessageOnly;
    return request;
}

int ShowMessageBox(const MessageBoxRequest& request)
{
    // The presenter is copied for the call, and without one the answer is 0. Only answer 1 gives 0
    // for OK and Cancel, only answer 0 gives -1 for Yes, No and Cancel, and a plain message
    // returns 0.
    const MessageBoxPresenter presenter = CurrentPresenter();
    const int answer = presenter ? presenter(request) : 0;
    switch (request.buttons)
    {
    case MessageBoxRequest::kOkCancel:
        return answer == 1 ? 0 : -1;
    case MessageBoxRequest::kYesNoCancel:
        return answer == 0 ? -1 : 0;
    case MessageBoxRequest::kMessageOnly:
        break;
    }
    return 0;
}

namespace ApplicationPaths
{
bool ReadLink(const std::string& linkPath, std::size_t capacity, std::string& target)
{
    target.clear();
    // A capacity under 2 fails at once. With 4096, a 4095-character target is accepted and a
    // 4096-character one refused; on every failure target stays empty.
    if (capacity < 2)
        return false;
    // readlink neither terminates nor says whether it cut the target: a
    // result that fills the buffer may have been cut and is refused.
    std::vector<char> buffer(capacity);
    const ssize_t length = ::readlink(linkPath.c_str(), buffer.data(), capacity);
    if (length < 0 || static_cast<std::size_t>(length) >= capacity)
        return false;
    target.assign(buffer.data(), static_cast<std::size_t>(length));
    return true;
}

String MakeLegalFileName(const String& name)
{
    std::string legal = name.GetCString();
    for (char& c : legal)
    {
        // Every listed character becomes '_', so "A/B: C" becomes "A_B_ C". The '\0' test is
        // needed because strchr also matches the list's terminator.
        if (std::strchr("\\/:*?\"<>|&;,^()", c) != nullptr && c != '\0')
            c = '_';
    }
    return String(legal.c_str());
}
} // namespace ApplicationPaths

// ---- The platform base.

LApplicationBaseJuce::LApplicationBaseJuce(const RCPtr<LControlFactory>& factory,
                                           const RCPtr<LStringTable>& stringTable, const String& commandLine)
    : LFrameworkApp(factory, stringTable, commandLine), mLastTick(juce::Time::getMillisecondCounter()),
      mSettingsManager(std::make_unique<CIniFileManagerProxy>()),
      mCursorMap{
          {"UI_CURSOR_ARROW", juce::MouseCursor::NormalCursor},
          {"UI_CURSOR_IBEAM", juce::MouseCursor::IBeamCursor},
          {"UI_CURSOR_WAIT", juce::MouseCursor::WaitCursor},
          {"UI_CURSOR_CROSS", juce::MouseCursor::CrosshairCursor},
          {"UI_CURSOR_UP_ARROW", juce::MouseCursor::TopEdgeResizeCursor},
          {"UI_CURSOR_SIZE_ALL", juce::MouseCursor::UpDownLeftRightResizeCursor},
          {"UI_CURSOR_SIZE_NWSE", juce::MouseCursor::TopLeftCornerResizeCursor},
          {"UI_CURSOR_SIZE_NESW", juce::MouseCursor::TopRightCornerResizeCursor},
          {"UI_CURSOR_SIZE_WE", juce::MouseCursor::LeftRightResizeCursor},
          {"UI_CURSOR_SIZE_NS", juce::MouseCursor::UpDownResizeCursor},
          {"UI_CURSOR_NO_DROP", juce::MouseCursor::DraggingHandCursor},
          {"UI_CURSOR_HAND", juce::MouseCursor::PointingHandCursor},
      }
{
    // The manager is ready before any GetSettings call opens a file, and mLastTick starts here, so
    // the first GetElapsedSeconds counts from construction.
    mSettingsManager->Initialize();
}

LApplicationBaseJuce::~LApplicationBaseJuce()
{
    // Open settings files are closed before the cursors go and before the manager itself is
    // destroyed.
    mSettingsManager->CloseAll();
    mCursorMap.clear();
    mCurrentCursor.reset();
    mSettingsManager.reset();
}

NotificationHandlerResultCode LApplicationBaseJuce::Receive(const RCPtr<LNotificationDistributor>& from,
                                                            const ConstRCPtr<LNotification>& notification)
{
    // Only the exit request that RunApplicationStartup registers for is expected; any other
    // notification asserts and goes to the base unchanged.
    const String id = notification.IsNull() ? String() : NotificationIdText(notification->GetId());
    if (!(id == Nid::kAppExitReq))
    {
        VX_ASSERT_FALSE();
        return LFrameworkApp::Receive(from, notification);
    }
    // A refused exit returns 0 and leaves everything running.
    if (!AllowExit())
        return 0;

    // The order matters. The base handles the request, the main root window is asked to close and
    // given one idle pass to act on it, and only then is JUCE asked to quit.
    const NotificationHandlerResultCode result = LFrameworkApp::Receive(from, notification);
    const RCPtr<LRootWindow> main = GetRootWindow(0);
    if (!main.IsNull())
    {
        main->RequestClose(0);
        main->ProcessIdle(true);
    }
    if (juce::JUCEApplicationBase* const shell = juce::JUCEApplicationBase::getInstance())
        shell->systemRequestedQuit();
    return result;
}

juce::MouseCursor* LApplicationBaseJuce::LoadCursor(const String& name)
{
    // An unknown name asserts and falls back to the normal arrow.
    int type = juce::MouseCursor::NormalCursor;
    const auto found = mCursorMap.find(name);
    if (found == mCursorMap.end())
        VX_ASSERT_FALSE();
    else
        type = found->second;

    auto cursor = std::make_unique<juce::MouseCursor>(static_cast<juce::MouseCursor::StandardCursorType>(type));
    // The stored cursor is replaced only when the new one differs, so a repeated name returns the
    // same pointer. That pointer stays owned here and is valid until the cursor changes.
    if (mCurrentCursor == nullptr || *cursor != *mCurrentCursor)
        mCurrentCursor = std::move(cursor);
    return mCurrentCursor.get();
}

VxRESULT LApplicationBaseJuce::GetDefaultFont(String& name, float& size, int& style)
{
    // A default-constructed JUCE font supplies the name, height and style flags.
    const juce::Font font;
    name = FromJuce(font.getTypefaceName());
    size = font.getHeight();
    style = font.getStyleFlags();
    return VXR_OK;
}

RectT<int> LApplicationBaseJuce::GetDisplayArea()
{
    const juce::Displays::Display* const display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // A missing primary display asserts and gives an empty rectangle; otherwise its user area is
    // returned as x, y, width and height.
    if (display == nullptr)
    {
        VX_ASSERT_FALSE();
        return RectT<int>{0, 0, 0, 0};
    }
    const juce::Rectangle<int> area = display->userArea;
    return RectT<int>{area.getX(), area.getY(), area.getWidth(), area.getHeight()};
}

String LApplicationBaseJuce::GetPath(int pathId)
{
    String path;
    switch (pathId)
    {
    case kPathExecutable:
    case kPathResources:
        // Resources are the "Resources" folder beside the executable; with no executable directory
        // the path becomes "/Resources".
        path = ExecutableDirectory();
        if (pathId == kPathResources)
            path = path + "/" + "Resources";
        break;
    case kPathCommonData:
    case kPathUserData:
    {
        // The name is made legal first: an application "Vx:Tool" under a base B ends up in
        // B/Vx_Tool/Vx_Tool.
        const String name = ApplicationPaths::MakeLegalFileName(GetApplicationName());
        const String base = MappedSpecialLocation(pathId == kPathCommonData ? juce::File::commonApplicationDataDirectory
                                                                            : juce::File::userApplicationDataDirectory);
        // Without a base (no home) there is no such folder: the names alone
        // would land below the root.  That is how the program was started, no
        // fault of its own, so it is no assertion either.
        if (base.IsEmpty())
            break;
        // Both levels are the application's name; each is made on its own so
        // that the first failing one is the one reported.
        path = base + "/" + name;
        if (!MakeDirectories(path))
            VX_ASSERT_FALSE();
        path = path + "/" + name;
        if (!MakeDirectories(path))
            VX_ASSERT_FALSE();
        break;
    }
    case kPathHome:
        path = MappedSpecialLocation(juce::File::userHomeDirectory);
        break;
    default:
        VX_THROW(std::out_of_range, "Unknown Path ID.");
    }
    // Every path, empty ones included, is traced before being returned; an unknown ID has already
    // thrown.
    DebugTracer::Get().Trace(-1, "PathID %d: %s", pathId, path.GetCString());
    return path;
}

double LApplicationBaseJuce::GetElapsedSeconds()
{
    const std::uint32_t tick = GetTickCount();
    // Unsigned, so that the counter's wrap still gives the true difference.
    mElapsedSeconds += static_cast<double>(tick - mLastTick) / 1000.0;
    mLastTick = tick;
    return mElapsedSeconds;
}

std::uint32_t LApplicationBaseJuce::GetTickCount()
{
    return juce::Time::getMillisecondCounter();
}

VxRESULT LApplicationBaseJuce::GetLocalTime(LocalTimeFields& time)
{
    const juce::Time now = juce::Time::getCurrentTime();
    // The fields are JUCE's as they are: the month counts from 0, and the day of the week counts
    // from 0 for Sunday.
    time.year = now.getYear();
    time.month = now.getMonth();
    time.dayOfWeek = now.getDayOfWeek();
    time.day = now.getDayOfMonth();
    time.hour = now.getHours();
    time.minute = now.getMinutes();
    time.second = now.getSeconds();
    time.millisecond = now.getMilliseconds();
    return VXR_OK;
}

VxRESULT LApplicationBaseJuce::GetKeyState(int virtualKey, bool& pressed)
{
    // The key is taken as a JUCE key code and tested at this moment.
    pressed = juce::KeyPress::isKeyCurrentlyDown(virtualKey);
    return VXR_OK;
}

int LApplicationBaseJuce::MessageBox(const String& text, const String& caption, std::uint32_t flags)
{
    // Returns 0 or -1, as ShowMessageBox maps the answer.
    return ShowMessageBox(MakeMessageBoxRequest(text, caption, flags));
}

int LApplicationBaseJuce::RemoveRootWindow(const RCPtr<LRootWindow>& window)
{
    // A root window that is closing has let go of its OS window already:
    // the main window also knows its root window.
    const auto* const mainOSWindow = dynamic_cast<const OSWindow*>(mMainWindow.get());
    if (mMainWindow != nullptr && !window.IsNull() &&
        (dynamic_cast<juce::DocumentWindow*>(window->GetOSWindow()) == mMainWindow.get() ||
         (mainOSWindow != nullptr && mainOSWindow->GetRootWindow().Get() == window.Get())))
    {
        // The window is on its way out and deletes itself.
        static_cast<void>(mMainWindow.release());
    }
    // The base removes the root window in either case; without a match, mMainWindow keeps owning
    // the main window.
    return LFrameworkApp::RemoveRootWindow(window);
}

namespace
{
// Before the application had a name of its own its settings lay directly in
// the data folder: that file, when it is another than path; else empty.
String UnnamedSettingsPath(int pathId, const char* fileName, const String& path)
{
    // An empty path, a missing base, or an older file that equals path after normalising all give
    // empty, so nothing is carried over onto itself.
    if (path.IsEmpty())
        return String();
    const String base = MappedSpecialLocation(pathId == LApplicationBaseJuce::kPathCommonData
                                                  ? juce::File::commonApplicationDataDirectory
                                                  : juce::File::userApplicationDataDirectory);
    if (base.IsEmpty())
        return String();
    const std::filesystem::path older = std::filesystem::path(base.GetCString()) / fileName;
    // With base B, "UserSettings.ini" and path B/App/App/UserSettings.ini, the older file is
    // B/UserSettings.ini.
    if (older.lexically_normal() == std::filesystem::path(path.GetCString()).lexically_normal())
        return String();
    return String(older.c_str());
}
} // namespace

IniFileHandle LApplicationBaseJuce::GetSettings(int kind)
{
    // Kinds other than kAppSettings and kUserSettings assert and give null.
    if (kind != kAppSettings && kind != kUserSettings)
    {
        VX_ASSERT_FALSE();
        return nullptr;
    }
    IniFileHandle* const handle = kind == kAppSettings ? &mAppSettings : &mUserSettings;
    // Each kind is opened once; later calls return the cached handle.
    if (*handle == nullptr)
    {
        const int pathId = kind == kAppSettings ? kPathCommonData : kPathUserData;
        const char* const fileName = kind == kAppSettings ? "AppSettings.ini" : "UserSettings.ini";
        const String folder = GetPath(pathId);
        // No folder (no home): the settings are kept for this run only, in a
        // file that is never written.
        String path;
        if (folder.IsEmpty())
            std::fprintf(stderr, "%s has no folder (no home): its settings are kept in memory for this run\n",
                         fileName);
        else
            path = folder + "/" + fileName;
        // A failed open leaves the handle null, so the next call tries again.
        IniFileHandle opened = nullptr;
        // The manager gets both the new path and the older unnamed file, with the version text and
        // the name; a negative result asserts.
        if (mSettingsManager->OpenCarryingOver(path, UnnamedSettingsPath(pathId, fileName, path), GetVersionText(),
                                               GetApplicationName(), opened) < 0)
            VX_ASSERT_FALSE();
        else
            *handle = opened;
    }
    return *handle;
}

RCPtr<LControl> LApplicationBaseJuce::CreateControls(const String& descriptorName)
{
    RCPtr<LControlFactory>& factory = GetControlFactory();
    // Without a factory the call asserts and gives null; otherwise the named descriptor's control
    // is built with no parent.
    if (factory.IsNull())
    {
        VX_ASSERT_FALSE();
        return nullptr;
    }
    return factory->CreateControl(factory->FindControlDescriptor(descriptorName), nullptr);
}

namespace
{
// The root window a control window takes its place and renderer from: the
// active one, else root window 0 (asserted); null when there is none.
RCPtr<LRootWindow> ParentRootWindow(LFrameworkApp& app)
{
    // A missing active window is asserted before falling back to window 0, and a missing window 0
    // asserts again.
    RCPtr<LRootWindow> parent = app.GetActiveRootWindow();
    if (parent.IsNull())
    {
        VX_ASSERT_FALSE();
        parent = app.GetRootWindow(0);
    }
    if (parent.IsNull())
        VX_ASSERT_FALSE();
    return parent;
}

// A new OS window showing the control with the buttons, its root window the
// application's newest; the window and the index, or null and -1.
struct ControlWindow
{
    OSWindow* window = nullptr;
    int index = -1;
};

ControlWindow OpenControlWindow(LFrameworkApp& app, const RCPtr<LControl>& control, int buttons)
{
    if (control.IsNull())
    {
        VX_ASSERT_FALSE();
        return {};
    }
    const RCPtr<LRootWindow> parent = ParentRootWindow(app);
    if (parent.IsNull() || parent->GetOSWindow() == nullptr)
        return {};

    auto window = std::make_unique<OSWindow>();
    // The root window count is taken before the renderer is attached. Attaching must add exactly
    // one root window, whose index is the old count.
    const std::uint32_t before = app.GetRootWindows().GetCount();
    const RectT<double>& bounds = control->GetBounds();
    const PointT<int> origin = parent->GetOSWindow()->ClientToScreen(
        PointT<int>{RoundHalfAwayFromZero(bounds.x), RoundHalfAwayFromZero(bounds.y)});
    window->setTitleBarButtonsRequired(buttons, false);
    window->setBounds(origin.x, origin.y, RoundHalfAwayFromZero(bounds.width), RoundHalfAwayFromZero(bounds.height));
    window->setIcon(LApplicationBaseJuce::GetApplicationIcon());
    window->AttachRenderer(parent->GetRenderer());
    // On this failure the unique_ptr still owns the window and destroys it on return.
    if (app.GetRootWindows().GetCount() != before + 1 || window->GetRootWindow().IsNull())
        return {};

    window->GetRootWindow()->SetTopControl(control);
    window->setVisible(true);
    window->Repaint();
    // Ownership leaves the unique_ptr here; the index is the position the new root window took.
    return {window.release(), static_cast<int>(before)};
}
} // namespace

int LApplicationBaseJuce::RunModalWindow(const RCPtr<LControl>& control, bool closeButton)
{
    // Only the close button is offered, and only when asked for.
    const ControlWindow opened = OpenControlWindow(*this, control, closeButton ? MainWindowSettings::kCloseButton : 0);
    if (opened.index < 0)
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    // The loop ends with the window's Close, which deletes it.
    return opened.window->RunModalLoop();
}

VxRESULT LApplicationBaseJuce::OpenWindow(const RCPtr<LControl>& control, bool closeButton, bool minimiseButton,
                                          bool maximiseButton)
{
    // A control without a descriptor throws before any window is made; a null control goes on and
    // fails in OpenControlWindow.
    if (!control.IsNull() && control->GetDescriptor().IsNull())
        ThrowNullPointer("Control descriptor is null", __FILE__, __LINE__);
    const int buttons = (minimiseButton ? MainWindowSettings::kMinimiseButton : 0) |
                        (maximiseButton ? MainWindowSettings::kMaximiseButton : 0) |
                        (closeButton ? MainWindowSettings::kCloseButton : 0);
    const ControlWindow opened = OpenControlWindow(*this, control, buttons);
    // Success returns the new window's index, 0 or more, in place of a result code.
    return opened.index < 0 ? VXR_E_FAIL : opened.index;
}

VxRESULT LApplicationBaseJuce::SetCursorHidden(bool hidden)
{
    if (hidden)
        juce::Desktop::getInstance().getMainMouseSource().hideCursor();
    else
        juce::Desktop::getInstance().getMainMouseSource().revealCursor();
    return VXR_OK;
}

VxRESULT LApplicationBaseJuce::SetMousePosition(const PointT<int>& screenPoint)
{
    juce::Desktop::setMousePosition(juce::Point<int>(screenPoint.x, screenPoint.y));
    return VXR_OK;
}

MainWindowSettings MainWindowSettings::FromLayout(const LLayoutDescriptor& layout)
{
    MainWindowSettings settings;
    // Size limits all tied to a named control make the window fixed, and minimum sizes all zero
    // make it resizable. Otherwise it is resizable unless minimum equals maximum on both axes. For
    // example, 800 x 600 for both, with the same references, gives a fixed window.
    if (layout.XMinSizeReference == LimitReference::NamedControl &&
        layout.XMaxSizeReference == LimitReference::NamedControl &&
        layout.YMinSizeReference == LimitReference::NamedControl &&
        layout.YMaxSizeReference == LimitReference::NamedControl)
    {
        settings.resizable = false;
    }
    else if (layout.XMinSizeAbs == 0.0 && layout.XMinSizeRel == 0.0f && layout.YMinSizeAbs == 0.0 &&
             layout.YMinSizeRel == 0.0f)
    {
        settings.resizable = true;
    }
    else
    {
        const bool fixedX = layout.XMinSizeReference == layout.XMaxSizeReference &&
                            layout.XMinSizeAbs == layout.XMaxSizeAbs && layout.XMinSizeRel == layout.XMaxSizeRel;
        const bool fixedY = layout.YMinSizeReference == layout.YMaxSizeReference &&
                            layout.YMinSizeAbs == layout.YMaxSizeAbs && layout.YMinSizeRel == layout.YMaxSizeRel;
        settings.resizable = !(fixedX && fixedY);
    }

    // Other position and size references only assert; the settings are still made from them.
    if (layout.XPositionReference != PositionReference::Parent)
        VX_ASSERT_FALSE();
    if (layout.YPositionReference != PositionReference::Parent)
        VX_ASSERT_FALSE();
    if (layout.XSizeReference != SizeReference::Parent && layout.XSizeReference != SizeReference::Self)
        VX_ASSERT_FALSE();
    if (layout.YSizeReference != SizeReference::Parent && layout.YSizeReference != SizeReference::Self)
        VX_ASSERT_FALSE();

    // Maximisable needs a resizable window whose maxima on both axes are self-referred with no
    // absolute value.
    settings.maximisable = settings.resizable && layout.XMaxSizeAbs == 0.0 && layout.YMaxSizeAbs == 0.0 &&
                           layout.XMaxSizeReference == LimitReference::Self &&
                           layout.YMaxSizeReference == LimitReference::Self;
    settings.bounds = RectT<int>{TruncateToInt(layout.XPositionAbs), TruncateToInt(layout.YPositionAbs),
                                 TruncateToInt(layout.XSizeAbs), TruncateToInt(layout.YSizeAbs)};
    // Only parent-relative sizes take a share of the display; OpenMainWindow adds that share to
    // the absolute size.
    settings.displayShare = PointT<double>{layout.XSizeReference == SizeReference::Parent ? layout.XSizeRel : 0.0,
                                           layout.YSizeReference == SizeReference::Parent ? layout.YSizeRel : 0.0};
    return settings;
}

VxRESULT LApplicationBaseJuce::CreateMainWindow(int rendererKind)
{
    static_cast<void>(GetTitleText());
    RCPtr<LControlFactory>& factory = GetControlFactory();
    const RCPtr<LControlDescriptor> descriptor =
        factory.IsNull() ? RCPtr<LControlDescriptor>() : factory->FindControlDescriptor(GetMainControlName());
    // A missing factory or an unknown main control name throws.
    if (descriptor.IsNull())
        ThrowNullPointer("Invalid Control Name", __FILE__, __LINE__);
    // A descriptor without layout is laid out by the defaults.
    const RCPtr<LLayoutDescriptor> layout =
        descriptor->GetLayout().IsNull() ? MakeRCPtr<LLayoutDescriptor>() : descriptor->GetLayout();
    return OpenMainWindow(rendererKind, MainWindowSettings::FromLayout(*layout));
}

VxRESULT LApplicationBaseJuce::OpenMainWindow(int rendererKind, const MainWindowSettings& settings)
{
    auto window = std::make_unique<OSWindow>();
    window->setResizable(settings.resizable, false);
    window->setTitleBarButtonsRequired(settings.GetTitleBarButtons(window->getDesktopWindowStyleFlags() & 7), false);
    // The display area is fetched only when there is a share: a width of 200 with a share of 0.5
    // on a display 1280 wide gives 200 + 640 = 840.
    const RectT<int> display =
        settings.displayShare == PointT<double>{0.0, 0.0} ? RectT<int>{0, 0, 0, 0} : GetDisplayArea();
    window->setBoundsConstrained(
        juce::Rectangle<int>(settings.bounds.x, settings.bounds.y,
                             settings.bounds.width + TruncateToInt(settings.displayShare.x * display.width),
                             settings.bounds.height + TruncateToInt(settings.displayShare.y * display.height)));
    window->setUsingNativeTitleBar(settings.nativeTitleBar);
    window->setBackgroundColour(settings.background);
    // Held before the root window exists, so a renderer that throws leaves
    // no window behind.
    OSWindow* const created = window.get();
    SetMainWindow(std::move(window));
    const VxRESULT result = created->CreateRootWindow(rendererKind);
    // The new window's root window must be root window 0, or this asserts; the result is returned
    // either way.
    if (GetRootWindow(0).IsNull() || GetRootWindow(0).Get() != created->GetRootWindow().Get())
        VX_ASSERT_FALSE();
    return result;
}

VxRESULT LApplicationBaseJuce::CreateMainControl()
{
    const RCPtr<LRootWindow>& main = GetRootWindow(0);
    if (main.IsNull() || GetControlFactory().IsNull())
        return VXR_E_FAIL;
    // mMainControl is set even when creating the top control failed.
    const VxRESULT result = main->CreateTopControl(GetMainControlName());
    mMainControl = main->GetTopControl();
    return result;
}

VxRESULT LApplicationBaseJuce::RunApplicationStartup()
{
    const VxRESULT result = LFrameworkApp::RunApplicationStartup();
    // The exit request is registered for only after a successful startup; Receive handles it.
    if (result >= 0)
        Register(RCPtr<LNotificationDistributor>(GetDefaultNotificationCenter()), Nid::kAppExitReq, 0);
    return result;
}

VxRESULT LApplicationBaseJuce::RunDispatchLoop()
{
    // Blocks until the message loop is stopped.
    juce::MessageManager::getInstance()->runDispatchLoop();
    return VXR_OK;
}

VxRESULT LApplicationBaseJuce::OnShutdown()
{
    // The main control is let go before the main window, and both before the base shuts down.
    mMainControl = nullptr;
    mMainWindow.reset();
    return LFrameworkApp::OnShutdown();
}

juce::Image LApplicationBaseJuce::GetApplicationIcon()
{
    // A 32 x 32 light blue square with "Vx" in black, drawn anew on each call.
    juce::Image icon(juce::Image::RGB, 32, 32, true);
    juce::Graphics graphics(icon);
    graphics.fillAll(juce::Colours::lightblue);
    graphics.setColour(juce::Colours::black);
    graphics.setFont(static_cast<float>(icon.getHeight()));
    graphics.drawText("Vx", icon.getBounds(), juce::Justification::centred, false);
    return icon;
}

RCPtr<LApplicationBaseJuce>& GetGlobalApplication()
{
    // Set by initialise and cleared by shutdown.
    static NoDestructor<RCPtr<LApplicationBaseJuce>> application;
    return *application;
}

// ---- The idle timer.

int IdleTimerBase::Tick()
{
    // Busy when ProcessIdle returns true, idle otherwise or when there is no application or its
    // exit was requested. ProcessIdle is told whether the last interval was the idle one.
    int next = kIdleInterval;
    const RCPtr<LApplicationBaseJuce>& application = GetGlobalApplication();
    if (!application.IsNull() && !application->IsExitRequested())
    {
        // Held for the pass: the exit request it delivers may drop the global.
        const RCPtr<LApplicationBaseJuce> held = application;
        next = held->ProcessIdle(mInterval == kIdleInterval) ? kBusyInterval : kIdleInterval;
    }
    // The timer restarts only when the interval changes, so a steady interval is not reset on each
    // tick.
    if (next != mInterval)
    {
        mInterval = next;
        startTimer(next);
    }
    return next;
}

// ---- The shell.

StartupErrorText GetStartupErrorText(const RCPtr<LStringTable>& stringTable)
{
    // The built-in texts come first; a string table, when there is one, is then asked for both
    // keys.
    StartupErrorText texts{String(kStartupErrorText), String(kStartupErrorCaption)};
    if (!stringTable.IsNull())
    {
        stringTable->Lookup("STARTUP_ERROR", texts.text);
        stringTable->Lookup("STARTUP_ERROR_CAPTION", texts.caption);
    }
    return texts;
}

ApplicationInstanceLock::ApplicationInstanceLock(const juce::String& applicationName)
{
    // Where JUCE 7 keeps its lock files.
    std::string directory = MapSystemPath("/var/tmp");
    struct stat status
    {
    };
    // /tmp is used when /var/tmp is missing or is no directory.
    if (::stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        directory = MapSystemPath("/tmp");
    // An application named App uses the file juceAppLock_App in that folder.
    const std::string path = directory + "/juceAppLock_" + applicationName.toStdString();

    // The folder is every user's: a link planted at the name is not followed
    // (it counts as no lock file), and the file is the owner's alone.
    mFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (mFd < 0)
    {
        // No lock file: nothing tells another instance apart, so run.
        mHeld = true;
        return;
    }
    struct flock lock
    {
    };
    // The zeroed lock covers the whole file from its start, since a length of 0 reaches past its
    // end. F_SETLK fails at once instead of waiting when another process holds the lock.
    lock.l_whence = SEEK_SET;
    lock.l_type = F_WRLCK;
    int result = 0;
    do
        result = ::fcntl(mFd, F_SETLK, &lock);
    while (result < 0 && errno == EINTR);
    // Only EACCES or EAGAIN, the answers for a lock held elsewhere, stop the start; any other
    // failure still lets this instance run. The lock lasts while mFd is open.
    mHeld = result == 0 || (errno != EACCES && errno != EAGAIN);
}

ApplicationInstanceLock::~ApplicationInstanceLock()
{
    // Closing the descriptor gives the lock back.
    if (mFd >= 0)
        ::close(mFd);
}

RCPtr<JuceFrameworkAppBase>& GetShell()
{
    // Set by RunFrameworkApp and by initialise, and cleared by shutdown and at the end of
    // RunFrameworkApp.
    static NoDestructor<RCPtr<JuceFrameworkAppBase>> shell;
    return *shell;
}

JuceFrameworkAppBase::~JuceFrameworkAppBase()
{
    // Stopped so that no Tick runs while the shell is being destroyed.
    mIdleTimer.stopTimer();
}

bool JuceFrameworkAppBase::initialiseApp()
{
    // Only a single-instance application takes the lock, which mInstanceLock then keeps for the
    // shell's lifetime.
    if (!moreThanOneInstanceAllowed())
    {
        auto lock = std::make_unique<ApplicationInstanceLock>(getApplicationName());
        if (!lock->IsHeld())
        {
            // Where JUCE writes its own debug lines.
            std::fputs(kAnotherInstanceLine, stderr);
            std::fputc('\n', stderr);
            std::fflush(stderr);
            // A second instance ends with kExitAnotherInstance, and initialise never runs.
            setApplicationReturnValue(kExitAnotherInstance);
            return false;
        }
        mInstanceLock = std::move(lock);
    }
    initialise(getCommandLineParameters());
    // A quit asked for during initialise makes the start count as failed.
    return !juce::MessageManager::getInstance()->hasStopMessageBeenSent();
}

bool JuceFrameworkAppBase::InitialiseApp(const String& /*commandLine*/)
{
    // The box says only that the start failed; the trace keeps why.
    try
    {
        return initialiseApp();
    }
    catch (const std::exception& exception)
    {
        DebugTracer::Get().Trace(-1, "%s", exception.what());
    }
    catch (...)
    {
        DebugTracer::Get().Trace(-1, "%s", "Unknown Exception");
    }
    const StartupErrorText texts = GetStartupErrorText(mStringTable);
    // With flags 0x10, MakeMessageBoxRequest gives a question icon and a plain message.
    ShowMessageBox(MakeMessageBoxRequest(texts.text, texts.caption, 0x10));
    setApplicationReturnValue(kExitStartupFailed);
    return false;
}

void JuceFrameworkAppBase::initialise(const juce::String& commandLine)
{
    // The shell is published before anything else is made.
    GetShell() = RCPtr<JuceFrameworkAppBase>(this);
    const String text = FromJuce(commandLine);

    mControlFactory = MakeRCPtr<LControlFactory>(String());
    // The resources lie next to the executable; no application object exists
    // yet to answer the path, so the base's own answer is used.
    const String resources = ExecutableDirectory() + "/" + "Resources";
    DebugTracer::Get().Trace(-1, "PathID %d: %s", LApplicationBaseJuce::kPathResources, resources.GetCString());
    // A failed load here, or any failed step below, throws; InitialiseApp turns that into the
    // startup error box.
    VX_THROW_IF_FAILED(mControlFactory->LoadResources(resources, 9));
    mStringTable = mControlFactory->GetFrameworkStringTable();

    // The application is published globally before its startup, and each later step needs the one
    // before it: startup, main window, then main control.
    RCPtr<LApplicationBaseJuce> application = CreateApplication(mControlFactory, mStringTable, text);
    VX_THROW_IF_NULL(application.Get(), "Application");
    GetGlobalApplication() = application;

    application->OnPreStartup(text);
    VX_THROW_IF_FAILED(application->RunApplicationStartup());
    application->OnPostStartup(text);
    VX_THROW_IF_FAILED(application->CreateMainWindow(application->GetMainRendererKind()));

    VX_THROW_IF_FAILED(application->CreateMainControl());

    application->OnBeforeRun();
    const RCPtr<LRootWindow>& main = application->GetRootWindow(0);
    if (!main.IsNull())
    {
        if (IWindowOSServices* const window = main->GetOSWindow())
            window->ShowWindow(application->GetMainWindowShowMode());
    }
    // The idle timer starts last, so no idle pass reaches a half-built application.
    mIdleTimer.Start(IdleTimerBase::kIdleInterval);
}

void JuceFrameworkAppBase::shutdown()
{
    // No Tick may run while the application is taken apart.
    mIdleTimer.stopTimer();
    RCPtr<LApplicationBaseJuce> application = GetGlobalApplication();
    if (!application.IsNull())
    {
        application->OnShutdown();
        GetGlobalApplication() = nullptr;
        // With the global cleared, only this local reference and the object's contained references
        // may remain; anything more asserts.
        if (application->GetRefCount() != application->GetContainedRefCount() + 1)
            VX_ASSERT_FALSE();
        application = nullptr;
    }
    mControlFactory = nullptr;
    mStringTable = nullptr;
    GetShell() = nullptr;
}

int RunFrameworkApp(juce::JUCEApplicationBase::CreateInstanceFunction createInstance)
{
    // The factory is stored in JUCE's createInstance before the shell is made from it.
    juce::JUCEApplicationBase::createInstance = createInstance;
    const String commandLine;
    int result = 0;
    {
        // JUCE's GUI support lasts for this block only, and the shell is dropped before the block
        // ends.
        const juce::ScopedJuceInitialiser_GUI gui;
        RCPtr<JuceFrameworkAppBase> shell(dynamic_cast<JuceFrameworkAppBase*>(createInstance()));
        if (shell.IsNull())
        {
            VX_ASSERT_FALSE();
            // A factory that makes no framework shell ends with kExitStartupFailed.
            return JuceFrameworkAppBase::kExitStartupFailed;
        }
        GetShell() = shell;
        if (shell->InitialiseApp(commandLine))
        {
            // Not held across shutdown, which checks that it lets go of the
            // last reference.
            LApplicationBaseJuce* const application = GetGlobalApplication().Get();
            if (application == nullptr)
                VX_ASSERT_FALSE();
            else
                application->Run();
            // Once Run returns, the shell shuts down and then the message loop is stopped.
            shell->shutdown();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
        else if (!GetGlobalApplication().IsNull())
        {
            // A start that failed half-way still closes the settings files
            // and releases the services it made, in order.
            shell->shutdown();
        }
        // The return value is whatever startup or the run set, such as kExitAnotherInstance or
        // kExitStartupFailed.
        result = shell->getApplicationReturnValue();
        GetShell() = nullptr;
        shell = nullptr;
    }
    return result;
}
} // namespace Vx
