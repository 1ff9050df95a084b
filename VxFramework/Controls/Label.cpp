/*
 * Runs the label and the tool-tip pop-up. A label never takes the focus, and it offers its own
 * text as its tip when a look cuts the text off. A tip moves from hidden to waiting to shown, and
 * back to hidden, on idle passes it asks for in Start. Each step compares unsigned tick
 * differences against the delays below. The time a visible tip was last hidden is kept once for
 * all tips; a tip started soon after that time skips the wait. Each tip is placed at the pointer
 * and kept inside the root window's client area, and Hide hands it to its parent for deferred
 * removal.
 */
#include "VxFramework/Controls/Label.h"

#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/ControlBase/LayoutDescriptor.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/ObjectBase/NoDestructor.h"

#include <algorithm>

namespace Vx
{
namespace
{
// Waiting longer than this shows the tip; showing longer hides it.
constexpr std::uint32_t kShowDelayMs = 500;
constexpr std::uint32_t kShowTimeMs = 5000;
// A tip started within this time after another was hidden shows at once,
// so that moving along a row of controls does not wait at each.
constexpr std::uint32_t kFollowOnMs = 49;
// Below the pointer, clear of its arrow.
constexpr int kPointerOffsetY = 20;
// The tip stays this much narrower than the window.
constexpr int kWindowMargin = 8;

// Gives 0 when there is no control host, so times taken without one all count as tick 0.
std::uint32_t NowMs()
{
    IControlHost* const host = GetControlHost();
    return host == nullptr ? 0u : host->GetTickCount();
}

// With known false, no visible tip has been hidden yet, so the next tip always waits.
struct LastHide
{
    bool known = false;
    std::uint32_t time = 0;
};

LastHide& GetLastHide()
{
    // A single record that every tip reads in Start and writes in Hide.
    static NoDestructor<LastHide> last;
    return *last;
}

// Moves [start, start + extent) back inside [0, limit), the start never
// below 0.
double PushInside(double start, double extent, double limit)
{
    // For example, start 700, extent 150 and limit 800 give 650; extent 900 gives -100, which is
    // then raised to 0.
    if (start + extent > limit)
        start = limit - extent;
    return std::max(start, 0.0);
}
} // namespace

// ---- LLabel -------------------------------------------------------------------

LLabel::LLabel(const RCPtr<LControl>& parent, const Text& name) : LControl(parent, name) {}

LLabel::~LLabel() = default;

VxRESULT LLabel::OnCreated()
{
    const VxRESULT result = LControl::OnCreated();
    SetNotFocusable(true);
    return result;
}

LControl::Text LLabel::GetToolTipText(std::int32_t argument)
{
    // Without looks nothing can cut the text off.
    if (GetLookCount() > 0 && IsTextClipped())
        return GetText();
    return LControl::GetToolTipText(argument);
}

// ---- LToolTip -----------------------------------------------------------------

LToolTip::LToolTip(const RCPtr<LControl>& parent, const Text& name) : LControl(parent, name) {}

LToolTip::~LToolTip() = default;

bool LToolTip::IsTransparentAt(const PointT<std::int32_t>& /*point*/)
{
    return false;
}

VxRESULT LToolTip::ApplyCreateParams()
{
    SetNotFocusable(true);
    return VXR_OK;
}

VxRESULT LToolTip::OnCreated()
{
    const VxRESULT result = LControl::OnCreated();
    SetVisible(false);
    return result;
}

void LToolTip::ForgetLastHideTime() noexcept
{
    GetLastHide() = LastHide{};
}

void LToolTip::Start()
{
    // Holds a reference to the tip for the length of the call.
    const RCPtr<LControl> self(this);
    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    if (!rootWindow.IsNull())
    {
        LLayoutDescriptor::LimitSpec minimum;
        LLayoutDescriptor::LimitSpec maximum;
        // Width is limited only when the present limits can be read. For example, a client width
        // of 600 gives at most 592, and a window narrower than 8 gives 0.
        if (Succeeded(GetAxisSizeLimits(0, minimum, maximum)))
        {
            maximum.reference = LimitReference::Self;
            maximum.controlName = Text();
            maximum.rel = 0.0f;
            maximum.abs = std::max(0, rootWindow->GetClientSize().x - kWindowMargin);
            SetAxisSizeLimits(0, minimum, maximum);
        }
    }
    const std::uint32_t now = NowMs();
    mStateTime = now;
    const LastHide& last = GetLastHide();
    // Unsigned, so a tip hidden at tick 1000 and started at 1049 shows at once (49 is not above
    // 49), while one started at 1050 waits.
    if (!last.known || now - last.time > kFollowOnMs)
    {
        mState = kWaiting;
    }
    else
    {
        mState = kShown;
        PlaceAtPointer();
        SetVisible(true);
    }
    // Start may run again on a tip that already asked for idle passes; asking only once keeps it
    // to a single ReleaseIdle in Hide.
    if (!mIdleRequested)
    {
        mIdleRequested = true;
        RequestIdle();
    }
}

void LToolTip::Hide()
{
    const RCPtr<LControl> self(this);
    if (mState != kHidden)
    {
        mState = kHidden;
        // A detached tip has lost its idle requests already.
        if (mIdleRequested && GetIdleRequestCount() > 0)
            ReleaseIdle();
        mIdleRequested = false;
    }
    // Only a tip that was really on screen records the time, so one hidden while still waiting
    // does not let the next tip skip its wait.
    if (IsVisible(false))
        GetLastHide() = LastHide{true, NowMs()};
    SetVisible(false);
    if (!m_parent.IsNull())
        m_parent->RemoveChildDeferred(self);
}

VxRESULT LToolTip::ProcessIdle()
{
    const VxRESULT result = LControl::ProcessIdle();
    const std::uint32_t now = NowMs();
    if (mState == kWaiting)
    {
        // Shows on the first pass more than 500 ticks after Start. A start at tick 4294967000 and
        // a pass at tick 204 differ by 500 across the wrap, so that pass still waits.
        if (now - mStateTime <= kShowDelayMs)
            return result;
        mStateTime = now;
        mState = kShown;
        PlaceAtPointer();
        SetVisible(true);
    }
    else if (mState == kShown)
    {
        // The shown time counts from the moment of showing, because mStateTime was reset when the
        // tip appeared.
        if (now - mStateTime <= kShowTimeMs)
            return result;
        Hide();
    }
    return result;
}

void LToolTip::PlaceAtPointer()
{
    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    if (rootWindow.IsNull())
        return;
    const PointT<int> pointer = rootWindow->GetPointerPosition();
    const PointT<int> client = rootWindow->GetClientSize();
    // The pointer (100, 50) gives (100, 70) in root coordinates, moved left or up only if the tip
    // would run past the client area.
    const PointT<double> inRoot{PushInside(pointer.x, m_bounds.width, client.x),
                                PushInside(pointer.y + kPointerOffsetY, m_bounds.height, client.y)};
    const PointT<double> origin = m_parent.IsNull() ? PointT<double>::Zero : m_parent->GetContentOriginInRoot();

    LLayoutDescriptor::PositionSpec position[2];
    LLayoutDescriptor::SizeSpec size[2];
    for (int axis = 0; axis < 2; ++axis)
    {
        // If either axis cannot be read, nothing is applied and the tip keeps its old place.
        if (Failed(GetAxisPlacement(axis, position[axis], size[axis])))
            return;
        // Measured from the parent's content origin, whatever the skin gave.
        position[axis].reference = PositionReference::Client;
        position[axis].controlName = Text();
        position[axis].anchor = 0.0f;
        position[axis].rel = 0.0f;
        position[axis].docked = false;
        // With the parent's content origin at (40, 10), the root point (100, 70) becomes (60, 60).
        position[axis].abs = inRoot.OnAxis(axis) - origin.OnAxis(axis);
    }
    SetPlacement(position[0], size[0], position[1], size[1]);
}
} // namespace Vx
