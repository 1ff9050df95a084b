/*
 * Hosts the framework's root window in a JUCE DocumentWindow. OSWindow turns JUCE mouse, key,
 * paint, resize and close callbacks into calls on its LRootWindow, and builds the window services
 * (title, invalidation, bounds, show state, focus, modal loop, cursor, pointer state) on JUCE
 * Component calls. The free helpers translate JUCE modifiers, buttons and key codes into the
 * framework's flags and virtual keys. CreateRootWindow for the main window, or AttachRenderer for
 * other windows, creates the render context and root window and registers the root window with the
 * application; until then the callbacks only record pointer state. WaitCursorScope shows the wait
 * cursor and a status text for its own lifetime.
 */
#include "VxFramework/Application/OSWindowJuce.h"

#include "JuceBackend/ValidUtf8.h"
#include "VxFramework/Application/FrameworkApp.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/ObjectBase/NoDestructor.h"
#include "VxFramework/Renderer/JUCE/JUCERenderContextInfo.h"
#include "VxFramework/Renderer/Renderer.h"
#include "VxFramework/System/VirtualKeys.h"
#include "VxFramework/Utilities/DebugTracer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Vx
{
// Names passed to LoadCursor, which asks the application for the matching cursor;
// UI_CURSOR_DEFAULT is a separate object holding the same text as UI_CURSOR_ARROW.
const StringT<char, unsigned short> UI_CURSOR_APP_STARTING("UI_CURSOR_APP_STARTING");
const StringT<char, unsigned short> UI_CURSOR_ARROW("UI_CURSOR_ARROW");
const StringT<char, unsigned short> UI_CURSOR_IBEAM("UI_CURSOR_IBEAM");
const StringT<char, unsigned short> UI_CURSOR_WAIT("UI_CURSOR_WAIT");
const StringT<char, unsigned short> UI_CURSOR_CROSS("UI_CURSOR_CROSS");
const StringT<char, unsigned short> UI_CURSOR_UP_ARROW("UI_CURSOR_UP_ARROW");
const StringT<char, unsigned short> UI_CURSOR_SIZE_ALL("UI_CURSOR_SIZE_ALL");
const StringT<char, unsigned short> UI_CURSOR_SIZE_NWSE("UI_CURSOR_SIZE_NWSE");
const StringT<char, unsigned short> UI_CURSOR_SIZE_NESW("UI_CURSOR_SIZE_NESW");
const StringT<char, unsigned short> UI_CURSOR_SIZE_WE("UI_CURSOR_SIZE_WE");
const StringT<char, unsigned short> UI_CURSOR_SIZE_NS("UI_CURSOR_SIZE_NS");
const StringT<char, unsigned short> UI_CURSOR_HAND("UI_CURSOR_HAND");
const StringT<char, unsigned short> UI_CURSOR_HELP("UI_CURSOR_HELP");
const StringT<char, unsigned short> UI_CURSOR_NO_DROP("UI_CURSOR_NO_DROP");
const StringT<char, unsigned short> UI_CURSOR_DROP_MOVE("UI_CURSOR_DROP_MOVE");
const StringT<char, unsigned short> UI_CURSOR_DROP_COPY("UI_CURSOR_DROP_COPY");
const StringT<char, unsigned short> UI_CURSOR_SPLIT_V("UI_CURSOR_SPLIT_V");
const StringT<char, unsigned short> UI_CURSOR_SPLIT_H("UI_CURSOR_SPLIT_H");
const StringT<char, unsigned short> UI_CURSOR_ROTATE("UI_CURSOR_ROTATE");
const StringT<char, unsigned short> UI_CURSOR_MAG("UI_CURSOR_MAG");
const StringT<char, unsigned short> UI_CURSOR_MAG_PLUS("UI_CURSOR_MAG_PLUS");
const StringT<char, unsigned short> UI_CURSOR_MAG_MINUS("UI_CURSOR_MAG_MINUS");
const StringT<char, unsigned short> UI_CURSOR_DEFAULT("UI_CURSOR_ARROW");

namespace
{
// The backend's key codes: the key symbol's low byte, with this flag for the
// keys that have no character.
constexpr int kExtendedKey = 0x10000000;

// Maps the low byte of an extended key code to a framework virtual key: a listed navigation or
// editing key, or a key in the function-key run. Example: low byte 0xC0 is two past 0xBE, so it
// gives kF1 + 2.
int VirtualKeyOfExtendedKey(int low)
{
    switch (low)
    {
    case 0x50:
        return Vk::kHome;
    case 0x51:
        return Vk::kLeft;
    case 0x52:
        return Vk::kUp;
    case 0x53:
        return Vk::kRight;
    case 0x54:
        return Vk::kDown;
    case 0x55:
        return Vk::kPageUp;
    case 0x56:
        return Vk::kPageDown;
    case 0x57:
        return Vk::kEnd;
    case 0x63:
        return Vk::kInsert;
    case 0xFF:
        return Vk::kDelete;
    default:
        break;
    }

    // F1 to F24 follow each other in both numberings.
    if (low >= 0xBE && low < 0xBE + 24)
        return Vk::kF1 + (low - 0xBE);

    // Any other extended byte gives 0, which KeyCodesFromJuceKeyPress still wraps into a KeyCode.
    return 0;
}
} // namespace

// With forKeyEvent set, Ctrl also sets kModifierCmd, so a key handler that tests either flag
// matches; pointer events get kModifierCtrl alone.
std::uint32_t ModifierFlagsFromJuce(const juce::ModifierKeys& modifiers, bool forKeyEvent)
{
    std::uint32_t flags = 0;

    if (modifiers.isShiftDown())
        flags |= kModifierShift;
    if (modifiers.isCtrlDown())
        flags |= forKeyEvent ? (kModifierCtrl | kModifierCmd) : kModifierCtrl;
    if (modifiers.isAltDown())
        flags |= kModifierAlt;

    return flags;
}

// Reports one button even when several are held, testing left, then right, then middle: left and
// right together give 1. The values are separate bits, so mouseDown and mouseUp can OR them into
// mHeldButtons and clear them again.
int PointerButtonFromJuce(const juce::ModifierKeys& modifiers)
{
    if (modifiers.isLeftButtonDown())
        return 1;
    if (modifiers.isRightButtonDown())
        return 4;
    if (modifiers.isMiddleButtonDown())
        return 2;
    return 0;
}

// Extended codes go to the low-byte table; every other code is matched by the switch first and the
// ranges after it, and 0 means no mapping.
int VirtualKeyFromJuceKeyCode(int juceKeyCode)
{
    if ((juceKeyCode & kExtendedKey) != 0)
        return VirtualKeyOfExtendedKey(juceKeyCode & 0xFF);

    switch (juceKeyCode)
    {
    case 8:
        return Vk::kBack;
    case 9:
        return Vk::kTab;
    case 13:
        return Vk::kReturn;
    case 27:
        return Vk::kEscape;
    case ' ':
        return Vk::kSpace;
    case '*':
        return Vk::kMultiply;
    case '+':
        return Vk::kAdd;
    case '-':
        return Vk::kSubtract;
    case 0xAD:
        return Vk::kSubtract; // the keypad's minus
    case '.':
        return Vk::kDecimal;
    case '/':
        return Vk::kDivide;
    case 0x7F:
        return Vk::kDelete;
    default:
        break;
    }

    // Digits and capitals pass through unchanged, lower case is raised ('q' gives 'Q'), and a Ctrl
    // control character gives its letter (3 gives 'C').
    if (juceKeyCode >= '0' && juceKeyCode <= '9')
        return juceKeyCode;
    if (juceKeyCode >= 'A' && juceKeyCode <= 'Z')
        return juceKeyCode;
    if (juceKeyCode >= 'a' && juceKeyCode <= 'z')
        return juceKeyCode - 'a' + 'A';
    // Ctrl with a letter gives its control character.
    if (juceKeyCode >= 1 && juceKeyCode <= 26)
        return 'A' + juceKeyCode - 1;

    return 0;
}

// One key press gives the two codes keyPressed dispatches: the virtual key from the key code and
// the typed character. Both carry the key-event modifier mask, and the character keeps only its
// low 16 bits.
JuceKeyCodes KeyCodesFromJuceKeyPress(const juce::KeyPress& key)
{
    const std::uint32_t flags = ModifierFlagsFromJuce(key.getModifiers(), true);
    const auto character = static_cast<unsigned short>(key.getTextCharacter() & 0xFFFF);
    return {KeyCode(VirtualKeyFromJuceKeyCode(key.getKeyCode()), flags), KeyCode(character, flags)};
}

// Null when no application exists; otherwise whatever the application's LoadCursor returns for the
// name.
juce::MouseCursor* LoadCursor(const StringT<char, unsigned short>& name)
{
    LFrameworkApp* app = LFrameworkApp::GetApplication();
    return app != nullptr ? app->LoadCursor(name) : nullptr;
}

// ---- OSWindow ------------------------------------------------------------------

namespace
{
// Pairs each JUCE mouse-button modifier flag with its window-services button bit; GetMouseButtons
// ORs together the bits whose flags are set.
constexpr int kButtonsOfJuce[][2] = {
    {juce::ModifierKeys::leftButtonModifier, IWindowOSServices::kButtonLeft},
    {juce::ModifierKeys::middleButtonModifier, IWindowOSServices::kButtonMiddle},
    {juce::ModifierKeys::rightButtonModifier, IWindowOSServices::kButtonRight},
};

PointT<int> PointOf(const juce::MouseEvent& event)
{
    return PointT<int>{event.x, event.y};
}

// The index of the JUCE input source the event came from, passed with every pointer call to the
// root window.
unsigned int SourceOf(const juce::MouseEvent& event)
{
    return static_cast<unsigned int>(event.source.getIndex());
}
} // namespace

// Mouse activity alone triggers no repaint; the root window asks for repaints through
// InvalidateRect, InvalidateClient and Repaint.
OSWindow::OSWindow() : juce::DocumentWindow("Root window", juce::Colour(0xFFD3D3D3), 7, true)
{
    setRepaintsOnMouseActivity(false);
    centreWithSize(getWidth(), getHeight());
    setUsingNativeTitleBar(true);
}

OSWindow::~OSWindow()
{
    if (!mRootWindow.IsNull())
    {
        // From here on this window's reference is an outside one again: the
        // last release below breaks the root window's own cycles.
        mRootWindow->AdjustContainedRefCount(-1);
        // The application is told only after the count change, so its release of the root window
        // acts as the outside reference described above.
        if (LFrameworkApp* app = LFrameworkApp::GetApplication())
            app->RemoveRootWindow(mRootWindow);
    }

    setMenuBar(nullptr);
    clearContentComponent();
    mRenderContext = nullptr;
    mRenderer = nullptr;
    mRootWindow = nullptr;
}

// Builds a renderer of the requested kind for the current client area and native handle, then
// hands it to AttachRenderer. The assertion expects the new root window to be the application's
// first one.
VxRESULT OSWindow::CreateRootWindow(int rendererKind)
{
    RectT<int> client{0, 0, 0, 0};
    GetClientRect(client);
    const RCPtr<LRenderer> renderer =
        LRenderer::CreateRenderer(rendererKind, client, reinterpret_cast<std::intptr_t>(GetNativeHandle()));
    const VxRESULT result = AttachRenderer(renderer);
    // Further windows are given their renderer by AttachRenderer.
    VX_ASSERT(IsMainWindow());
    return result;
}

// The render context is rebuilt for the current client rect; with a null renderer there is none,
// and paint then draws nothing. A new LRootWindow is made with this window as its OS services and
// registered with the application; the result is VXR_OK in every case.
VxRESULT OSWindow::AttachRenderer(const RCPtr<LRenderer>& renderer)
{
    mRenderer = renderer;

    RectT<int> client{0, 0, 0, 0};
    GetClientRect(client);
    mRenderContext = nullptr;
    if (!renderer.IsNull())
        renderer->CreateRenderContext(client, reinterpret_cast<std::intptr_t>(GetNativeHandle()), false,
                                      mRenderContext);

    const RCPtr<LRootWindow> root = LRootWindow::Create(renderer, this);
    // The root window holds this window as its services: the reference back is
    // a contained one, so that the application's release breaks the cycle.
    root->AdjustContainedRefCount(1);
    mRootWindow = root;

    if (LFrameworkApp* app = LFrameworkApp::GetApplication())
        app->AddRootWindow(mRootWindow);
    return VXR_OK;
}

// The main window is the one whose root window sits at index 0 of the application's list. Without
// a root window, an application or any registered root window, the answer is false.
bool OSWindow::IsMainWindow() const
{
    LFrameworkApp* app = LFrameworkApp::GetApplication();
    if (mRootWindow.IsNull() || app == nullptr || app->GetRootWindows().GetCount() == 0)
        return false;
    return app->GetRootWindow(0).Get() == mRootWindow.Get();
}

// Every window writes the trace line, but only the main window forwards the power key to the
// application.
void OSWindow::systemPowerKeyPressed()
{
    DebugTracer::Get().Trace(-1, "OSWindow::systemPowerKeyPressed");
    if (!IsMainWindow())
        return;
    if (LFrameworkApp* app = LFrameworkApp::GetApplication())
        app->OnPowerButtonPressed();
}

// ---- JUCE callbacks -------------------------------------------------------------

void OSWindow::StorePointer(const juce::MouseEvent& event)
{
    mPointerX = event.x;
    mPointerY = event.y;
}

// mouseDrag forwards here, so drags reach the root window as pointer moves; the position is
// recorded even with no root window attached.
void OSWindow::mouseMove(const juce::MouseEvent& event)
{
    StorePointer(event);
    if (!mRootWindow.IsNull())
        mRootWindow->PointerMove(PointOf(event), static_cast<int>(ModifierFlagsFromJuce(event.mods, false)),
                                 SourceOf(event));
}

void OSWindow::mouseDrag(const juce::MouseEvent& event)
{
    mouseMove(event);
}

// mHeldButtons is updated before the root window check, so button state is tracked from the start.
// When no control holds focus, the window makes itself a JUCE focus container before delivering
// the press. The first argument is 0 for a press; mouseUp passes 1 and mouseDoubleClick 2.
void OSWindow::mouseDown(const juce::MouseEvent& event)
{
    const int button = PointerButtonFromJuce(event.mods);
    mHeldButtons |= button;
    StorePointer(event);
    if (mRootWindow.IsNull())
        return;
    if (mRootWindow->GetFocusControl().IsNull())
        setFocusContainerType(juce::Component::FocusContainerType::focusContainer);
    mRootWindow->PointerButton(0, button, static_cast<int>(ModifierFlagsFromJuce(event.mods, false)), PointOf(event),
                               SourceOf(event));
}

// Clears only the bit that PointerButtonFromJuce reports for this event, leaving other held
// buttons set.
void OSWindow::mouseUp(const juce::MouseEvent& event)
{
    const int button = PointerButtonFromJuce(event.mods);
    mHeldButtons &= ~button;
    StorePointer(event);
    if (!mRootWindow.IsNull())
        mRootWindow->PointerButton(1, button, static_cast<int>(ModifierFlagsFromJuce(event.mods, false)),
                                   PointOf(event), SourceOf(event));
}

void OSWindow::mouseDoubleClick(const juce::MouseEvent& event)
{
    StorePointer(event);
    if (!mRootWindow.IsNull())
        mRootWindow->PointerButton(2, PointerButtonFromJuce(event.mods),
                                   static_cast<int>(ModifierFlagsFromJuce(event.mods, false)), PointOf(event),
                                   SourceOf(event));
}

bool OSWindow::keyPressed(const juce::KeyPress& key)
{
    if (mRootWindow.IsNull())
        return false;

    // The virtual key first, then the character: a control that takes only
    // one of them sees it before the other.
    const JuceKeyCodes codes = KeyCodesFromJuceKeyPress(key);
    mRootWindow->DispatchKey(LKeyParam::Create(codes.virtualKey, 1));
    // Handling the virtual key may leave the window without a root window, so it is tested again
    // before the character is sent.
    if (!mRootWindow.IsNull())
        mRootWindow->DispatchKey(LKeyParam::Create(codes.character, 1));
    // Returning false leaves the key unconsumed in JUCE, so it can still go on to other key
    // listeners and parent components.
    return false;
}

// Draws through the framework renderer instead of JUCE: the root window paints between RenderStart
// and RenderFinish, and nothing is drawn until the root window, renderer and render context all
// exist.
void OSWindow::paint(juce::Graphics& graphics)
{
    if (mRootWindow.IsNull() || mRenderer.IsNull() || mRenderContext.IsNull())
        return;

    const juce::Rectangle<int> clip = graphics.getClipBounds();
    RgnLight dirty;
    // The render context's dirty region becomes the root window's accumulated dirty area plus
    // JUCE's clip rectangle, given as left, top, right, bottom.
    mRootWindow->TakeDirtyRegion(dirty);

    RgnLight& region = mRenderContext->GetDirtyRegion();
    region.Clear();
    region.Append(dirty);
    region.AddRect(RgnLight::Rect{clip.getX(), clip.getY(), clip.getRight(), clip.getBottom()});

    // Only a JUCE render context draws into the Graphics JUCE passes in. It holds that pointer
    // until after RenderFinish and is reset to null afterwards, so no Graphics is kept once paint
    // returns.
    auto* juceContext = dynamic_cast<LJUCERenderContextInfo*>(mRenderContext.Get());
    if (juceContext != nullptr)
        juceContext->SetTargetGraphics(&graphics);

    if (mRenderer->RenderStart(mRenderContext) < 0)
        VX_ASSERT_FALSE();

    // Dirty region and clip together may cover the whole window.
    RgnLight merged;
    merged.Append(region);
    merged.Optimize();
    RgnLight::Rect whole = RgnLight::Rect::FromRectT(mRenderContext->GetContextRect());
    RgnLight::Rect bounds{0, 0, 0, 0};
    // The whole region is painted only when the merged region optimises to one rectangle equal to
    // the context rect. Example: with an 800x600 context and a full-window clip, it merges to
    // {0,0,800,600} and everything is painted; with a partial clip the root window paints only its
    // own dirty region.
    const bool isWhole = merged.GetCount() == 1 && merged.GetBounds(bounds) && bounds == whole;
    mRootWindow->Paint(isWhole ? merged : dirty);

    if (mRenderer->RenderFinish(mRenderContext) < 0)
        VX_ASSERT_FALSE();

    if (juceContext != nullptr)
        juceContext->SetTargetGraphics(nullptr);
}

// The root window gets the full component size, title bar and border included, and the render
// context's rect is resized to match before JUCE lays out the DocumentWindow's own parts.
void OSWindow::resized()
{
    if (!mRootWindow.IsNull())
    {
        const PointT<int> size{getWidth(), getHeight()};
        mRootWindow->OnWindowResized(size);
        if (!mRenderContext.IsNull())
            mRenderContext->SetContextRect(RectT<std::int32_t>{0, 0, size.x, size.y});
    }
    juce::DocumentWindow::resized();
}

// The main window does not close itself: it posts an application-exit request to the default
// notification center. Other windows leave closing to their root window's OnCloseButton.
void OSWindow::closeButtonPressed()
{
    if (IsMainWindow())
    {
        RCPtr<LNotification> request;
        LNotification::Create(request, Nid::kAppExitReq, nullptr);
        if (const RCPtr<LNotificationCenter> center = LFrameworkApp::GetApplication()->GetDefaultNotificationCenter();
            !center.IsNull())
            center->Post(request);
        return;
    }
    if (!mRootWindow.IsNull())
        mRootWindow->OnCloseButton();
}

// ---- Window services ------------------------------------------------------------

VxRESULT OSWindow::SetTitle(const StringT<char, unsigned short>& title)
{
    // Without a native peer the title is dropped; the result is VXR_OK either way.
    if (juce::ComponentPeer* peer = getPeer())
        peer->setTitle(ToJuceString(title.GetCString()));
    return VXR_OK;
}

VxRESULT OSWindow::InvalidateClient()
{
    RectT<int> client{0, 0, 0, 0};
    GetClientRect(client);
    return InvalidateRect(client);
}

VxRESULT OSWindow::InvalidateRect(const RectT<int>& rectangle)
{
    // Any thread: JUCE's repaint wants the message manager.
    const juce::MessageManagerLock lock;
    repaint(rectangle.x, rectangle.y, rectangle.width, rectangle.height);
    return VXR_OK;
}

// The client size is the component size minus the border on both sides and the title bar, with
// origin 0,0. Example: 800x600 with a 4-pixel border and a 24-pixel title bar gives 792 by 568.
VxRESULT OSWindow::GetClientRect(RectT<int>& rectangle)
{
    const juce::BorderSize<int> border = getBorderThickness();
    rectangle = RectT<int>{0, 0, getWidth() - border.getLeftAndRight(),
                           getHeight() - getTitleBarHeight() - border.getTopAndBottom()};
    return VXR_OK;
}

// The converted points are relative to this component's top-left corner, the same origin as the
// coordinates of JUCE mouse events.
PointT<int> OSWindow::ScreenToClient(const PointT<int>& screenPoint)
{
    const juce::Point<int> local = getLocalPoint(nullptr, juce::Point<int>(screenPoint.x, screenPoint.y));
    return PointT<int>{local.x, local.y};
}

PointT<int> OSWindow::ClientToScreen(const PointT<int>& clientPoint)
{
    const juce::Point<int> global = localPointToGlobal(juce::Point<int>(clientPoint.x, clientPoint.y));
    return PointT<int>{global.x, global.y};
}

VxRESULT OSWindow::SetBounds(const RectT<int>& rectangle)
{
    setBounds(rectangle.x, rectangle.y, rectangle.width, rectangle.height);
    return VXR_OK;
}

// 0 hides, 1 leaves full screen, 2, 7 and 11 minimise, 3 goes full screen, 4 and 8 bring the
// window forward without focus, and 5 and 10 show it.
VxRESULT OSWindow::ShowWindow(int showCode)
{
    switch (showCode)
    {
    case 0:
        setVisible(false);
        break;
    case 1:
        setFullScreen(false);
        break;
    case 2:
    case 7:
    case 11:
        setMinimised(true);
        break;
    case 3:
        setFullScreen(true);
        break;
    case 4:
    case 8:
        toFront(false);
        break;
    case 5:
    case 10:
        setVisible(true);
        break;
    // Code 9 acts on the current state: a minimised window is restored, a window that is neither
    // minimised nor full screen is shown, and a full-screen window leaves full screen.
    case 9:
        if (isMinimised())
            setMinimised(false);
        else if (!isFullScreen())
            setVisible(true);
        else
            setFullScreen(false);
        break;
    default:
        // 6 and codes above 11 change nothing.
        break;
    }
    return VXR_OK;
}

VxRESULT OSWindow::Repaint()
{
    repaint();
    return VXR_OK;
}

// BringToFront always takes the keyboard focus; ToFront lets the caller choose.
VxRESULT OSWindow::BringToFront()
{
    toFront(true);
    return VXR_OK;
}

VxRESULT OSWindow::ToFront(bool grabFocus)
{
    toFront(grabFocus);
    return VXR_OK;
}

// Close deletes the window, so neither the caller nor anything after this call may touch it. A
// running modal loop is ended first with the given result, which RunModalLoop then returns.
VxRESULT OSWindow::Close(int result)
{
    if (mInModalLoop)
        exitModalState(result);
    delete this;
    return VXR_OK;
}

// The SafePointer becomes null if the window is deleted while the loop runs, as Close does, so the
// flag is reset only on a window that still exists.
int OSWindow::RunModalLoop()
{
    mInModalLoop = true;
    // Close ends the loop and deletes the window before the loop returns.
    const juce::Component::SafePointer<OSWindow> alive(this);
    const int result = runModalLoop();
    if (alive != nullptr)
        mInModalLoop = false;
    return result;
}

bool OSWindow::IsActive()
{
    return isActiveWindow();
}

bool OSWindow::HasKeyboardFocus()
{
    return hasKeyboardFocus(true);
}

VxRESULT OSWindow::GrabKeyboardFocus()
{
    grabKeyboardFocus();
    return VXR_OK;
}

juce::MouseCursor* OSWindow::SetCursor(juce::MouseCursor*)
{
    // The window always shows the normal cursor; the caller gets the one it
    // replaced, kept here.
    // Never destroyed: a cursor may outlive the display it was made for.
    static NoDestructor<juce::MouseCursor> previous;
    *previous = getMouseCursor();
    // The argument is ignored. The slot is shared by every OSWindow, so each call overwrites what
    // a pointer returned earlier points to.
    setMouseCursor(juce::MouseCursor::NormalCursor);
    return &*previous;
}

// Reads the main mouse source's screen position, converts it to this component's coordinates and
// truncates it (12.7 becomes 12), storing it as the mouse callbacks do.
PointT<int> OSWindow::GetMousePosition()
{
    const juce::Point<float> local =
        getLocalPoint(nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition());
    mPointerX = static_cast<std::int32_t>(local.x);
    mPointerY = static_cast<std::int32_t>(local.y);
    return PointT<int>{mPointerX, mPointerY};
}

// While a button is down on this component or its children, the held set is rebuilt from the main
// mouse source's current modifiers; otherwise the value last left by mouseDown and mouseUp is
// returned.
int OSWindow::GetMouseButtons()
{
    VX_ASSERT(IsActive());
    if (isMouseButtonDown(true))
    {
        const juce::ModifierKeys modifiers = juce::Desktop::getInstance().getMainMouseSource().getCurrentModifiers();
        mHeldButtons = 0;
        for (const auto& pair : kButtonsOfJuce)
            if ((modifiers.getRawFlags() & pair[0]) != 0)
                mHeldButtons |= pair[1];
    }
    return mHeldButtons;
}

void* OSWindow::GetNativeHandle()
{
    return getWindowHandle();
}

// Both arguments are accepted and ignored.
VxRESULT OSWindow::SetTextEntryMode(bool, int)
{
    return VXR_OK;
}

// ---- Wait cursor ----------------------------------------------------------------

WaitCursorScope::WaitCursorScope(const StringT<char, unsigned short>& text)
{
    // The wait cursor goes on the active root window, or on the first registered one when none is
    // active; the cursor it replaces is kept for the destructor. The status text is set and an
    // idle pass runs before the constructor returns.
    LFrameworkApp* app = LFrameworkApp::GetApplication();
    if (app == nullptr)
        return;

    mRootWindow = app->GetActiveRootWindow();
    if (mRootWindow.IsNull() && app->GetRootWindows().GetCount() > 0)
        mRootWindow = app->GetRootWindow(0);
    if (!mRootWindow.IsNull())
        mPreviousCursor = mRootWindow->SetCursor(LoadCursor(UI_CURSOR_WAIT));
    app->SetStatusText(text, 1);
    app->ProcessIdle(true);
}

// Restores the cursor on the root window the constructor chose, even if another has become active
// since. With no application at construction, mRootWindow is null and only the status text is
// restored.
WaitCursorScope::~WaitCursorScope()
{
    if (!mRootWindow.IsNull())
        mRootWindow->SetCursor(mPreviousCursor);
    if (LFrameworkApp* app = LFrameworkApp::GetApplication())
        app->RestoreStatusText(0);
    mRootWindow = nullptr;
}
} // namespace Vx
