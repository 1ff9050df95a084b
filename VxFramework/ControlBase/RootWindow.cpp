/*
 * Hosts one control tree inside one OS window. The window owns the top control and keeps focus,
 * previous focus, hover, capture and tool-tip owner as reference-counted pointers. It forwards
 * geometry, cursor and close requests to the OS window, which it holds in an atomic pointer.
 * SetTopControl resets that state, detaches the old tree, stretches the new one over the client
 * area and offers it the focus; RemoveContainedReferences tears the tree down through
 * CreateTopControl with an empty name. Keys posted from any thread wait in a mutex-guarded queue
 * until ProcessIdle, which dispatches them, runs the notification queue, and only then performs a
 * close recorded by RequestClose or OnCloseButton.
 */
#include "VxFramework/ControlBase/RootWindow.h"

#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/ControlBase/ControlFactory.h"
#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/ControlBase/LayoutDescriptor.h"
#include "VxFramework/ControlBase/ModalDialog.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Renderer/Renderer.h"
#include "VxFramework/System/KeyUtils.h"
#include "VxFramework/Utilities/DebugTracer.h"

#include <algorithm>
#include <new>

namespace Vx
{
namespace
{
// Used as a trace argument while the caller's reference keeps the control, and so its name, alive.
const char* NameOrNull(const RCPtr<LControl>& control)
{
    return control.IsNull() ? "Null" : control->GetName().GetCString();
}

// Compares all four fields; the client rectangle's origin is in screen coordinates, so a move
// alone also counts as a difference.
bool SameRect(const RectT<int>& a, const RectT<int>& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
} // namespace

// No renderer and no OS window here, so geometry, cursor and close calls take their no-window
// paths; the key queue is bound to its own mutex either way.
LRootWindow::LRootWindow() : m_keyQueue(&m_keyQueueMutex)
{
    CreateHotKeys();
}

LRootWindow::LRootWindow(const RCPtr<LRenderer>& renderer, IWindowOSServices* osWindow)
    : m_renderer(renderer), m_osWindow(osWindow), m_keyQueue(&m_keyQueueMutex)
{
    CreateHotKeys();
}

void LRootWindow::CreateHotKeys()
{
    try
    {
        // Hot-key notifications go to the posting receiver, so a matched key is queued rather than
        // handled inside the key call.
        m_hotKeys = MakeRCPtr<LGlobalHotKeyManager>(RCPtr<LNotificationReceiver>(GetPostingReceiver()));
    }
    catch (const std::bad_alloc&)
    {
        // The window works without hot keys of its own.
        VX_ASSERT_FALSE();
    }
}

LRootWindow::~LRootWindow()
{
    m_hotKeys = nullptr;
    m_focusControl = nullptr;
    m_previousFocusControl = nullptr;
    m_hoverControl = nullptr;
    m_toolTipOwner = nullptr;
    m_captureControl = nullptr;
    m_topControl = nullptr;
    m_renderer = nullptr;
}

RCPtr<LRootWindow> LRootWindow::Create(const RCPtr<LRenderer>& renderer, IWindowOSServices* osWindow)
{
    // SetDistributor makes the window deliver the notifications of its own queue.
    RCPtr<LRootWindow> window(new LRootWindow(renderer, osWindow));
    // The queue counts this reference to its own object as contained.
    window->SetDistributor(RCPtr<LNotificationDistributor>(window));
    return window;
}

// Clearing the OS window first makes later OS-window calls here take their no-window paths; the
// empty name makes CreateTopControl detach the top control and undo its contained count, and
// Detach then drops the queue's self reference.
VxRESULT LRootWindow::RemoveContainedReferences()
{
    RemoveAllClients();
    m_osWindow = nullptr;
    CreateTopControl(StringT<char, unsigned short>());
    LNotificationQueue::Detach();
    return LRefCountedObject::RemoveContainedReferences();
}

// ---- Ownership ----------------------------------------------------------------

VxRESULT LRootWindow::SetTopControl(const RCPtr<LControl>& control)
{
    // Plain resets: no unfocus or hover-leave calls reach the old controls, and the focus branch
    // below then finds the focus empty.
    m_focusControl = nullptr;
    m_previousFocusControl = nullptr;
    m_hoverControl = nullptr;
    m_captureControl = nullptr;

    if (!m_topControl.IsNull())
    {
        // The top control's reference is part of the contained count; it is taken back here,
        // matching the increment at the end.
        AdjustContainedRefCount(-1);
        // The local copy keeps the old control alive through Detach after the member has been
        // cleared.
        const RCPtr<LControl> old = m_topControl;
        m_topControl = nullptr;
        old->Detach();
        // Hot keys came from the old control's create params, so they go with it.
        if (!m_hotKeys.IsNull())
            m_hotKeys->RemoveAll();
    }
    if (control.IsNull())
        return VXR_OK;

    m_topControl = control;
    const RCPtr<LStringTable> createParams = control->GetCreateParams();
    // The new control's "GHK" section is loaded; a control without create params loads none.
    if (!createParams.IsNull() && !m_hotKeys.IsNull())
        m_hotKeys->LoadFromCreateParams(createParams, "GHK");
    // Only a control that has no root window yet is pointed at this one.
    if (control->GetRootWindow().IsNull())
        control->SetRootWindow(RCPtr<LRootWindow>(this));

    // The top control fills the client area, whatever its skin says.
    LLayoutDescriptor::PositionSpec position[2];
    LLayoutDescriptor::SizeSpec size[2];
    // Placement is rewritten only when both axes can be read; otherwise the control keeps its own.
    if (control->GetAxisPlacement(0, position[0], size[0]) == VXR_OK &&
        control->GetAxisPlacement(1, position[1], size[1]) == VXR_OK)
    {
        // Each axis is anchored at 0 on the client origin with no offset and sized at 1.0 times
        // the client with nothing added, e.g. an 800 x 600 client gives a control at (0, 0) sized
        // 800 x 600.
        for (int axis = 0; axis < 2; ++axis)
        {
            position[axis].anchor = 0.0f;
            position[axis].reference = PositionReference::Client;
            position[axis].rel = 0.0f;
            position[axis].abs = 0.0;
            size[axis].reference = SizeReference::Client;
            size[axis].rel = 1.0f;
            size[axis].abs = 0.0;
        }
        control->SetPlacement(position[0], size[0], position[1], size[1]);
    }

    // With an OS window that already has the keyboard, the control takes the focus now; otherwise
    // only the OS window is asked to grab the keyboard.
    if (m_focusControl.IsNull())
    {
        IWindowOSServices* const window = m_osWindow.load();
        if (window == nullptr)
            VX_ASSERT_FALSE();
        else if (window->HasKeyboardFocus())
            control->SetFocus(true);
        else
            window->GrabKeyboardFocus();
    }

    // Counted as contained only once the control is installed, mirroring the decrement when it is
    // replaced.
    AdjustContainedRefCount(1);
    InvalidateAll();
    return VXR_OK;
}

VxRESULT LRootWindow::CreateTopControl(const StringT<char, unsigned short>& name)
{
    // An empty name clears the top control; RemoveContainedReferences relies on this.
    if (name.IsEmpty())
        return SetTopControl(nullptr);
    RCPtr<LControl> control;
    IControlHost* const host = GetControlHost();
    // Without a host or factory the control stays null, so after the assertion SetTopControl still
    // clears the old tree.
    if (host != nullptr && !host->GetControlFactory().IsNull())
        control = host->GetControlFactory()->CreateTopLevelControl(name, RCPtr<LRootWindow>(this));
    else
        VX_ASSERT_FALSE();
    return SetTopControl(control);
}

// ---- Focus --------------------------------------------------------------------

void LRootWindow::SetFocusControl(const RCPtr<LControl>& control)
{
    // A null is asserted but still stored, leaving the window without a focus control.
    if (control.IsNull())
        VX_ASSERT_FALSE();
    m_focusControl = control;
}

void LRootWindow::OnControlUnfocused(const RCPtr<LControl>& control)
{
    // A mismatch is only traced: the window's current focus control, not the passed one, moves
    // into the previous slot.
    if (control != m_focusControl)
        DebugTracer::Get().Trace(1, "LRootWindow::OnControlUnfocused: passed control: %s  mCurFocusedControlRCPtr: %s",
                                 NameOrNull(control), NameOrNull(m_focusControl));
    // Remembered so RestoreFocus can give the focus back to it.
    m_previousFocusControl = m_focusControl;
    m_focusControl = nullptr;
}

void LRootWindow::MoveFocusToNextWindow(const RCPtr<LKeyParam>& key)
{
    if (!IsWindowActive())
    {
        VX_ASSERT_FALSE();
        return;
    }
    IWindowOSServices* const window = m_osWindow.load();
    // Tabbing between windows is skipped while the OS window runs a modal loop.
    if (window->IsInModalLoop())
        return;
    // Shift in the key code reverses the direction; a null key means forward.
    const bool backward = !key.IsNull() && (key->key.code & KeyCode::kShift) != 0;

    IControlHost* const host = GetControlHost();
    // Root windows are counted by probing indices until the host returns null.
    std::int32_t count = 0;
    if (host != nullptr)
        while (!host->GetRootWindow(static_cast<std::uint32_t>(count)).IsNull())
            ++count;
    // With one window, or no host, the focus wraps inside this tree: the top control loses the
    // focus, then SetFocus gets true going forward and false going backward.
    if (count <= 1)
    {
        if (m_topControl.IsNull())
            return;
        const RCPtr<LControl> top = m_topControl;
        top->OnFocusLost();
        top->SetFocus(!backward);
        return;
    }
    // Scans downward from the end for this window's index.
    std::int32_t index = count - 1;
    while (index >= 0 && host->GetRootWindow(static_cast<std::uint32_t>(index)).Get() != this)
        --index;
    // Steps one place and wraps: with 3 windows and this one at 2, forward gives 3, which wraps to
    // 0; backward from 0 gives -1, which wraps to 2.
    index += backward ? -1 : 1;
    if (index < 0)
        index = count - 1;
    else if (index >= count)
        index = 0;
    const RCPtr<LRootWindow> next = host->GetRootWindow(static_cast<std::uint32_t>(index));
    // The next window is activated, so its OS window grabs the keyboard, rather than any control
    // being focused directly.
    next->Activate();
}

VxRESULT LRootWindow::Activate()
{
    // 1 rather than VXR_OK lets callers tell an already active window from a requested activation.
    if (IsWindowActive())
        return 1;
    IWindowOSServices* const window = m_osWindow.load();
    if (window == nullptr)
        return VXR_E_FAIL;
    window->GrabKeyboardFocus();
    return VXR_OK;
}

// Clears the hover; the top control is then focused and at once told that it lost the focus, the
// counterpart of RestoreFocus.
void LRootWindow::DropHoverAndFocus()
{
    UpdateHover(nullptr);
    if (m_topControl.IsNull())
        return;
    const RCPtr<LControl> top = m_topControl;
    top->SetFocus(true);
    top->OnFocusLost();
}

void LRootWindow::RestoreFocus()
{
    // The previous control is refocused only when the focus is empty and it still hangs under a
    // top control of this window; a detached control, or one in another window, falls through to
    // the top control.
    if (m_focusControl.IsNull() && !m_previousFocusControl.IsNull())
    {
        const RCPtr<LControl> previous = m_previousFocusControl;
        const RCPtr<LControl> top = previous->GetTopLevelControl();
        if (!top.IsNull() && top->GetRootWindow().Get() == this)
        {
            previous->SetFocus(true);
            return;
        }
    }
    if (!m_topControl.IsNull())
    {
        const RCPtr<LControl> top = m_topControl;
        top->SetFocus(true);
    }
}

VxRESULT LRootWindow::ProcessHotKey(const KeyCode& key)
{
    // Without a hot-key manager every key is reported as not taken.
    return m_hotKeys.IsNull() ? VXR_NOTHING_DONE : m_hotKeys->ProcessKey(key);
}

bool LRootWindow::IsWindowActive()
{
    IWindowOSServices* const window = m_osWindow.load();
    return window != nullptr && window->IsActive();
}

// ---- Window geometry ------------------------------------------------------------

RectT<int> LRootWindow::RefreshClientRect()
{
    IWindowOSServices* const window = m_osWindow.load();
    // Without an OS window the stored rectangle, initially 1024 x 768, is returned unchanged.
    RectT<int> client{0, 0, 0, 0};
    PointT<int> origin{0, 0};
    if (window != nullptr)
    {
        // Asked outside the lock: the OS window may take locks of its own.
        window->GetClientRect(client);
        origin = window->ClientToScreen(PointT<int>{0, 0});
    }
    // The lock guards m_clientRect only, not the OS-window calls above.
    const ScopedLock lock(m_mutex);
    if (window != nullptr)
        m_clientRect = RectT<int>{origin.x, origin.y, client.width, client.height};
    return m_clientRect;
}

RectT<int> LRootWindow::GetClientRect()
{
    return RefreshClientRect();
}

PointT<int> LRootWindow::GetClientSize()
{
    const RectT<int> client = RefreshClientRect();
    return PointT<int>{client.width, client.height};
}

void LRootWindow::SetWindowRect(const RectT<int>& rectangle)
{
    IWindowOSServices* const window = m_osWindow.load();
    // Skipped when the request equals the current client rectangle; that comparison also refreshes
    // the stored one.
    if (window == nullptr || SameRect(rectangle, GetClientRect()))
        return;
    window->SetBounds(rectangle);
    if (m_topControl.IsNull())
        return;
    const RCPtr<LControl> top = m_topControl;
    // A control without a layout is clipped to its parent.
    const bool clip = top->GetLayout().IsNull() || top->GetLayout()->ClipToParent;
    // Repaints the whole top control, from its own (0, 0) to the size of its bounds.
    top->InvalidateRect(RectT<double>{0.0, 0.0, top->GetBounds().width, top->GetBounds().height}, clip);
}

bool LRootWindow::ConstrainWindowSize(PointT<int>& size)
{
    PointT<int> result = size;
    if (!m_topControl.IsNull())
    {
        IControlHost* const host = GetControlHost();
        IWindowOSServices* const window = m_osWindow.load();
        RectT<int> display = host != nullptr ? host->GetDisplayArea() : RectT<int>{0, 0, 0, 0};
        const PointT<int> origin =
            window != nullptr ? window->ClientToScreen(PointT<int>{0, 0}) : PointT<int>{m_clientRect.x, m_clientRect.y};
        // The display is expressed relative to the client origin, e.g. a client at (100, 50) on
        // screen gives a display starting at (-100, -50).
        display.x = -origin.x;
        display.y = -origin.y;
        const PointT<int> pointer = host != nullptr ? host->GetMousePosition() : PointT<int>{0, 0};

        const RCPtr<LControl> top = m_topControl;
        RectT<double> rect{0.0, 0.0, static_cast<double>(size.x), static_cast<double>(size.y)};
        // The layout places the proposed size within the display, given the pointer position; a
        // failure is only asserted.
        if (CalcRectangle(top->GetLayout(), nullptr, static_cast<RectT<double>>(display),
                          PointT<double>{static_cast<double>(size.x), static_cast<double>(size.y)},
                          PointT<double>{static_cast<double>(pointer.x), static_cast<double>(pointer.y)},
                          rect) != VXR_OK)
            VX_ASSERT_FALSE();
        PointT<double> position = rect.GetOrigin();
        PointT<double> extent = rect.GetSize();
        // Minimum limits are applied before maximum ones; failures are only asserted.
        if (top->ApplyMinimumSize(position, extent) < 0)
            VX_ASSERT_FALSE();
        if (top->ApplyMaximumSize(position, extent) < 0)
            VX_ASSERT_FALSE();
        // Converts by truncation, e.g. 799.7 becomes 799.
        result = PointT<int>{static_cast<int>(extent.x), static_cast<int>(extent.y)};
    }
    // Every result, with or without a top control, is at least 1 x 1, e.g. (0, 300) becomes (1,
    // 300) and the call returns true.
    result.x = std::max(result.x, 1);
    result.y = std::max(result.y, 1);
    const bool changed = result != size;
    size = result;
    return changed;
}

void LRootWindow::OnWindowResized(const PointT<int>& /*size*/)
{
    // The size argument is not used; only the top control is told.
    if (m_topControl.IsNull())
        return;
    const RCPtr<LControl> top = m_topControl;
    top->OnWindowResized();
}

juce::MouseCursor* LRootWindow::SetCursor(juce::MouseCursor* cursor)
{
    IWindowOSServices* const window = m_osWindow.load();
    if (window == nullptr)
        return nullptr;
    // Null asks the host for the arrow cursor; without a host null goes to the OS window.
    if (cursor == nullptr)
    {
        IControlHost* const host = GetControlHost();
        if (host != nullptr)
            cursor = host->LoadCursor(StringT<char, unsigned short>("UI_CURSOR_ARROW"));
    }
    return window->SetCursor(cursor);
}

// ---- Close and the idle pass ----------------------------------------------------

VxRESULT LRootWindow::RequestClose(std::int32_t closeCode)
{
    // Only records the request; the next ProcessIdle closes, and a later request before then
    // replaces the code.
    if (m_osWindow.load() == nullptr)
        return VXR_E_FAIL;
    m_closeCode = closeCode;
    m_closePending = true;
    return VXR_OK;
}

void LRootWindow::OnCloseButton()
{
    // A dialog ends itself (its clients may keep it open); any other top
    // control's window closes with 0.
    const RCPtr<LControl> top = m_topControl;
    // dynamic_cast of a null top control yields null, so a window without a top control also
    // closes with 0.
    if (auto* const dialog = dynamic_cast<IModalDialog*>(top.Get()))
    {
        dialog->EndDialog(IModalDialog::kCloseButtonResult);
        return;
    }
    RequestClose(0);
}

bool LRootWindow::ProcessIdle(bool sendIdle)
{
    // Closing the OS window releases this window: keep it for the call.
    const RCPtr<LRootWindow> self(this);
    // Every posted key is dispatched before the notification queue runs.
    for (;;)
    {
        // The count check avoids popping an empty queue; a null pop also ends the loop.
        const RCPtr<LKeyParam> key = m_keyQueue.GetCount() == 0 ? RCPtr<LKeyParam>() : m_keyQueue.Pop();
        if (key.IsNull())
            break;
        DispatchKey(key);
    }
    // Pending notifications run while the OS window is still open.
    const bool pending = ProcessPending(sendIdle);
    IWindowOSServices* const window = m_osWindow.load();
    if (m_closePending && window != nullptr)
    {
        // The flag is cleared before Close, so re-entry during Close cannot close a second time.
        m_closePending = false;
        // The OS window deletes itself: its pointer must not be used again.
        m_osWindow = nullptr;
        window->Close(m_closeCode);
    }
    return pending;
}

// ---- State ----------------------------------------------------------------------

IWindowOSServices* LRootWindow::GetOSWindow() const
{
    return m_osWindow.load();
}
RCPtr<LMeasurementRenderer> LRootWindow::GetMeasurementRenderer() const
{
    // The measurement interface comes from the painting renderer, so both calls reach one object.
    return RCPtr<LMeasurementRenderer>(m_renderer);
}
RCPtr<LRenderer> LRootWindow::GetRenderer() const
{
    return m_renderer;
}
RCPtr<LControl> LRootWindow::GetTopControl() const
{
    return m_topControl;
}
RCPtr<LControl> LRootWindow::GetFocusControl() const
{
    return m_focusControl;
}
RCPtr<LControl> LRootWindow::GetHoverControl() const
{
    return m_hoverControl;
}
} // namespace Vx
