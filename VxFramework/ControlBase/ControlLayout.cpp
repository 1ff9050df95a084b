// A control's geometry: the size-limit passes of its layout (minimums with
// the text fit and the room its children need, maximums), its frames, the
// layout run and its ripple, scrolling and the animations.

#include "VxFramework/ControlBase/Control.h"

#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/Computation/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vx
{
namespace
{
using LimitSpec = LLayoutDescriptor::LimitSpec;

// Sizes below this count as empty.
constexpr double kTinyExtent = 1.0 / 4503599627370496.0; // 2^-52

double Round(double value)
{
    return RoundHalfAwayFromZero<double>(value);
}

// True only for a limit measured against the name "Children": the union of child controls that
// GetLimitRectangle builds and GetChildrenMargin pads.
bool IsChildren(const LimitSpec& spec)
{
    return spec.reference == LimitReference::NamedControl && spec.controlName == "Children";
}

// The growth that makes a text of the excess more pixels fit an area whose
// edges move by span times the growth.  A span of zero or less would divide
// by zero or shrink the control: no growth then.
double TextGrowth(float excess, float span)
{
    if (!(span > 0.0f))
    {
        VX_ASSERT_FALSE();
        return 0.0;
    }
    // Example: an excess of 30 over a span of 0.5 gives ceil(60) = 60 pixels of growth. The 32-bit
    // cast checks the range before the value turns back into a double.
    return static_cast<double>(
        RangeCheckedCast<std::int32_t>(std::ceil(static_cast<double>(excess) / static_cast<double>(span))));
}
} // namespace

// Raises a minimum on one axis so the current look's text fits its text area, whose edges are the
// control's size times a relative part plus an absolute part. Axis 0 has to run first: the Y pass
// measures the text wrapped at size.x, which ApplyMinimumSize has already raised in its X pass.
double LControl::FitText(int axis, double minimum, const PointT<double>& size)
{
    const RCPtr<LLook> look = FindCurrentLook();
    // Without a look, its text or its descriptor there is nothing to measure, and the minimum
    // comes back unchanged.
    if (look.IsNull() || look->GetText().IsNull() || look->GetDescriptor().IsNull())
        return minimum;
    const LLookDescriptor::TextArea& area = look->GetDescriptor()->GetTextArea();
    LFontText& text = *look->GetText();
    const double w = size.x;
    const double h = size.y;

    if (axis == 0)
    {
        const std::int32_t type = m_layout->TextOverflowXType;
        // A wrapping text adds nothing across: its lines break at whatever width the layout gives,
        // and only the height pass can grow the control.
        if (type == TextOverflowType::Wrap)
            return minimum;
        // Only Wrap and Expand are handled on X; any other type keeps the minimum as given.
        if (type != TextOverflowType::Expand)
        {
            VX_ASSERT_FALSE();
            return minimum;
        }
        const float areaWidth =
            RangeCheckedCast<float>((w * area.rightRel + area.rightAbs) - (w * area.leftRel + area.leftAbs));
        // Measured unwrapped: the control grows to the widest line.
        if (text.GetWordWrap())
            text.SetWordWrap(false);
        // Pixels by which the widest line overruns the area, rounded up; zero or less means the
        // line already fits.
        const float excess = std::ceil(static_cast<float>(text.GetMaxLineWidth()) - areaWidth);
        if (excess > 0.0f)
        {
            // Example: w 100, a relative span of 1 and an excess of 30 give a growth of 30, so the
            // minimum becomes at least 130.
            minimum = std::max(minimum, TextGrowth(excess, area.rightRel - area.leftRel) + w);
            // A maximum below that wraps the text instead.
            if (m_layout->XMaxSizeReference == LimitReference::Self && m_layout->XMaxSizeAbs > 0.0 &&
                m_layout->XMaxSizeAbs < minimum)
            {
                // Only a positive self maximum caps the growth here. The word wrap turned on below
                // stays set on the text, so the Y pass then measures the wrapped lines at the
                // capped width.
                minimum = m_layout->XMaxSizeAbs;
                text.SetWordWrap(true);
            }
        }
        return minimum;
    }

    const float areaHeight =
        RangeCheckedCast<float>((h * area.bottomRel + area.bottomAbs) - (h * area.topRel + area.topAbs));
    // At the width the X pass left.
    const std::int32_t wrapWidth = RangeCheckedCast<std::int32_t>(std::trunc(w));
    const float excess = std::ceil(static_cast<float>(text.GetWrappedHeight(wrapWidth)) - areaHeight);
    if (excess > 0.0f)
        minimum = std::max(minimum, TextGrowth(excess, area.bottomRel - area.topRel) + h);
    return minimum;
}

// Builds the rectangle a non-self size limit is measured against. That is the child whose name the
// spec gives, or otherwise, for the name "Children", the union of all children. Rectangles are in
// the coordinates of this control's parent, shifted by position, the origin the layout pass has
// reached so far.
RectT<double> LControl::GetLimitRectangle(const LimitSpec& spec, int axis, const PointT<double>& position,
                                          bool maximumPass) const
{
    // Fraction of the extent that stays put when the control is resized: 0 keeps the near edge, 1
    // keeps the far edge.
    const double anchor = m_layout->OnAxis(axis).anchor;
    // A child's rectangle in this control's parent's coordinates, at the new
    // position.
    const auto placed = [&](const RCPtr<LControl>& child, bool docking) {
        RectT<double> rect = child->GetClippedBoundsInParent() + position;
        // Children docked on this axis are moved back by this control's scroll offset on it. The
        // first child seeding a union is placed without that shift.
        if (docking && child->IsDocked(axis))
            rect.SetOnAxis(axis, rect.PositionOnAxis(axis) - m_scrollOffset.OnAxis(axis), rect.ExtentOnAxis(axis));
        return rect;
    };

    // A child with the spec's name is used even when that name is "Children".
    const RCPtr<LControl> named = FindChild(spec.controlName);
    if (!named.IsNull())
        return placed(named, true);
    // Any other name that matches no child gives RectT::Empty.
    if (!(spec.controlName == "Children"))
    {
        VX_ASSERT_FALSE();
        return RectT<double>::Empty;
    }

    // Index 0 is read without a count check; both limit passes return early when there are no
    // children.
    const RCPtr<LControl>& first = m_children.GetAt(0, ChildControlList::kInsertionOrder);
    // In the maximum pass, a first child docked on both axes yields RectT::Empty instead of a
    // union.
    if (maximumPass && first->IsDocked(3))
        return RectT<double>::Empty;
    RectT<double> rect = placed(first, false);
    // Only the axis in hand is widened; the rest stays the first child's.
    for (std::uint32_t i = m_children.GetCount(); i-- > 1;)
    {
        const RCPtr<LControl>& child = m_children.GetAt(i, ChildControlList::kInsertionOrder);
        // The minimum pass leaves out children that draw outside the parent; the maximum pass
        // counts every child. A child without a layout is always counted.
        if (!maximumPass && !child->GetLayout().IsNull() && !child->GetLayout()->ClipToParent)
            continue;
        const RectT<double> other = placed(child, true);
        const double nearEdge = std::min(rect.PositionOnAxis(axis), other.PositionOnAxis(axis));
        const double farEdge = std::max(rect.PositionOnAxis(axis) + rect.ExtentOnAxis(axis),
                                        other.PositionOnAxis(axis) + other.ExtentOnAxis(axis));
        rect.SetOnAxis(axis, nearEdge, farEdge - nearEdge);
    }
    // The union keeps only its extent; it is placed at the control's anchor.
    const double extent = rect.ExtentOnAxis(axis);
    // Example: position.x 200, anchor 0.5 and extent 80 place the union at 160..240.
    rect.SetOnAxis(axis, position.OnAxis(axis) - anchor * extent, extent);
    return rect;
}

// The room between the control's bounds and its look's client rectangle on the axis. For example,
// a 120-wide control with a 100-wide client rectangle gives 20. It is added after a children limit
// so the children fit the client area. Zero for any other limit.
double LControl::GetChildrenMargin(const LimitSpec& spec, int axis) const
{
    if (!IsChildren(spec))
        return 0.0;
    const RCPtr<LLook> look = FindCurrentLook();
    if (look.IsNull())
    {
        VX_ASSERT_FALSE();
        return 0.0;
    }
    const RectT<std::int32_t>& client = look->GetClientRect();
    const double margin = m_bounds.ExtentOnAxis(axis) - client.ExtentOnAxis(axis);
    return Round(margin);
}

// Grows position and size in place until each axis meets its minimum: either a self limit (with
// text fit unless the overflow is Clip) or a point q measured on another rectangle. Returns
// VXR_NOTHING_DONE when anything changed, VXR_OK when nothing did, and VXR_E_FAIL when an anchor
// forbids the needed growth. The next axis still runs after a failure, and a later change
// overwrites the failure code.
VxRESULT LControl::ApplyMinimumSize(PointT<double>& position, PointT<double>& size)
{
    if (m_layout.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    VxRESULT result = VXR_OK;
    for (int axis = 0; axis < 2; ++axis)
    {
        const auto fields = m_layout->OnAxis(axis);
        const float anchor = fields.anchor;
        double& pos = position.OnAxis(axis);
        double& extent = size.OnAxis(axis);

        // Read in place first: most limits are the control's own, and the
        // spec would copy its control name on every layout run.
        if (fields.minReference == LimitReference::Self)
        {
            double minimum = fields.minAbs;
            // X runs before Y, so FitText on Y reads the width this loop has already raised in
            // size.
            if (m_layout->GetTextOverflowType(axis) != TextOverflowType::Clip)
                minimum = FitText(axis, minimum, size);
            if (minimum > extent)
            {
                // The anchor's point stays where it was.
                pos -= Round(anchor * (minimum - extent));
                // Example: extent 40, minimum 100, anchor 0.5: pos moves back by 30 and the extent
                // becomes 100.
                extent = minimum;
                result = VXR_NOTHING_DONE;
            }
            continue;
        }

        // Without children a non-self limit has nothing to be measured on, which also keeps
        // GetLimitRectangle from reading a first child that is not there.
        if (m_children.GetCount() == 0)
            continue;
        const LimitSpec spec = m_layout->GetMinimumSpec(axis);
        const RectT<double> reference = GetLimitRectangle(spec, axis, position, false);
        const double referenceExtent = reference.ExtentOnAxis(axis);
        if (!(referenceExtent > 0.0))
            continue;
        // q is the point the limit asks the control to reach. Example: a reference at 10 with
        // extent 80, rel 1 and abs 5 gives 95.
        const double q = reference.PositionOnAxis(axis) + referenceExtent * spec.rel + spec.abs;
        if (q < pos)
        {
            // The near edge moves out to q: only an anchor that lets the
            // control grow towards it can.
            if (!(anchor > 0.0f && anchor <= 1.0f))
            {
                VX_ASSERT_FALSE();
                result = VXR_E_FAIL;
                continue;
            }
            const double oldPosition = pos;
            pos = q;
            // The near edge moves to q and the extent grows by the gap divided by the anchor, so
            // the anchor's point stays. Example: pos 100, extent 50, anchor 0.5, q 80 give pos 80
            // and extent 90, with the point at 125 before and after.
            extent += Round((oldPosition - q) / anchor);
            result = VXR_NOTHING_DONE;
        }
        else if (q > pos + extent)
        {
            // Moving the far edge out needs an anchor below 1; otherwise the division by 1 -
            // anchor below has no finite result.
            if (!(anchor >= 0.0f && anchor < 1.0f))
            {
                VX_ASSERT_FALSE();
                result = VXR_E_FAIL;
                continue;
            }
            // k is how far the near edge moves back so the anchor's point stays. Example: pos 0,
            // extent 100, anchor 0.5, q 140 give k 40, pos -40 and extent 180, with the point at
            // 50 both times.
            const double k = Round((q - (pos + extent)) * anchor / (1.0 - anchor));
            pos -= k;
            extent = Round(q) - pos;
            result = VXR_NOTHING_DONE;
        }
        // A children limit then adds the look's margin on this axis, and that counts as a change.
        const double margin = GetChildrenMargin(spec, axis);
        if (margin != 0.0)
        {
            extent += margin;
            result = VXR_NOTHING_DONE;
        }
    }
    return result;
}

// Shrinks position and size until each axis stays within its maximum, the mirror of
// ApplyMinimumSize with the same result codes, except that a missing layout gives VXR_OK.
// RecalcLayout runs it after the minimum pass, so where a self maximum and a minimum conflict, the
// maximum wins.
VxRESULT LControl::ApplyMaximumSize(PointT<double>& position, PointT<double>& size)
{
    if (m_layout.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_OK;
    }
    VxRESULT result = VXR_OK;
    for (int axis = 0; axis < 2; ++axis)
    {
        const auto fields = m_layout->OnAxis(axis);
        const float anchor = fields.anchor;
        double& pos = position.OnAxis(axis);
        double& extent = size.OnAxis(axis);

        if (fields.maxReference == LimitReference::Self)
        {
            const double maximum = fields.maxAbs;
            // Any value but 0 is a maximum, a negative one too.
            if (maximum != 0.0 && extent > maximum)
            {
                // Example: extent 150, maximum 100, anchor 1: pos moves forward by 50, so the far
                // edge stays.
                pos -= Round(anchor * (maximum - extent));
                extent = maximum;
                result = VXR_NOTHING_DONE;
            }
            continue;
        }

        if (m_children.GetCount() == 0)
            continue;
        const LimitSpec spec = m_layout->GetMaximumSpec(axis);
        const RectT<double> reference = GetLimitRectangle(spec, axis, position, true);
        // Skipped when the reference is empty on either axis, not only on the one in hand.
        if (reference.width <= kTinyExtent || reference.height <= kTinyExtent)
            continue;
        const double q = reference.PositionOnAxis(axis) + reference.ExtentOnAxis(axis) * spec.rel + spec.abs;
        // Only a q strictly inside the control cuts it; a q on or beyond an edge leaves the axis
        // as it is.
        if (pos < q && q < pos + extent)
        {
            // Whichever edge lies on q's side of the anchor's point moves to
            // q, so that the anchor's point stays.
            const double anchorPoint = pos + anchor * extent;
            if (q < anchorPoint)
            {
                const double oldPosition = pos;
                pos = Round(q);
                // The extent changes by the near edge's move divided by the anchor, taken through
                // a float reciprocal. An anchor of 0 puts the anchor's point on pos, where q <
                // anchorPoint cannot hold inside the control.
                extent += Round(static_cast<double>(1.0f / anchor) * (oldPosition - q));
            }
            else if (q > anchorPoint)
            {
                // The far edge moves to q. With anchor 0, pos 0, extent 100 and q 60, pos stays at
                // 0 and the extent becomes 60.
                pos -= Round((q - (pos + extent)) * anchor);
                extent = Round(q) - pos;
            }
            else
            {
                // A q exactly on the anchor's point leaves no room on either side, so the control
                // collapses to zero there.
                VX_ASSERT_FALSE();
                pos = Round(q);
                extent = 0.0;
            }
            result = VXR_NOTHING_DONE;
        }
        const double margin = GetChildrenMargin(spec, axis);
        if (margin != 0.0)
        {
            extent += margin;
            result = VXR_NOTHING_DONE;
        }
    }
    return result;
}
} // namespace Vx

// ---- Frames, layout, scrolling and animations -------------------------------

namespace Vx
{
namespace
{
// Accepts 0 for X and 1 for Y; anything else asserts and is refused.
bool IsAxis(int axis)
{
    if (axis == 0 || axis == 1)
        return true;
    VX_ASSERT_FALSE();
    return false;
}

// Milliseconds from the host's tick counter, or 0 with no host. When both the start and a step
// read 0, the step sees no time pass and moves nothing.
std::uint32_t Now()
{
    IControlHost* const host = GetControlHost();
    return host == nullptr ? 0 : host->GetTickCount();
}
} // namespace

// kind 0 asks X, 1 asks Y, 2 asks for exactly one axis, 3 for both and 4 for either. A control
// without a layout is never docked.
bool LControl::IsDocked(int kind) const
{
    if (kind < 0 || kind > 4)
    {
        VX_ASSERT_FALSE();
        return false;
    }
    if (m_layout.IsNull())
        return false;
    const bool x = m_layout->XIsDocked;
    const bool y = m_layout->YIsDocked;
    switch (kind)
    {
    case 0:
        return x;
    case 1:
        return y;
    case 2:
        return x != y;
    case 3:
        return x && y;
    default:
        return x || y;
    }
}

// A valid index picks that look; any other index, as the -1 callers pass, picks the current look.
// Without a look, or with an empty slot, the whole control at origin 0 is returned as the client
// area.
RectT<double> LControl::GetLookBounds(std::int32_t index) const
{
    // Without a reference of its own: every layout and invalidation step asks.
    const std::uint32_t count = m_looks.GetCount();
    const LLook* look = nullptr;
    if (index >= 0 && static_cast<std::uint32_t>(index) < count)
        look = m_looks[static_cast<std::uint32_t>(index)].Get();
    else if (count != 0)
        look = FindCurrentLookPointer();
    if (look == nullptr)
        return RectT<double>{0.0, 0.0, m_bounds.width, m_bounds.height};
    return static_cast<RectT<double>>(look->GetClientRect());
}

// The bounds as the parent draws them: shifted by the parent's client origin and back by its
// scroll offset. Example: x 50 under a parent with client x 4, scrolled to 20, gives 34. A control
// without a parent keeps its own bounds.
RectT<double> LControl::GetClippedBoundsInParent() const
{
    if (m_parent.IsNull())
        return m_bounds;
    const RectT<double> client = m_parent->GetLookBounds(-1);
    const PointT<double>& scroll = m_parent->GetScrollOffset();
    return RectT<double>{m_bounds.x - scroll.x + client.x, m_bounds.y - scroll.y + client.y, m_bounds.width,
                         m_bounds.height};
}

// At each ancestor, takes off its scroll offset and adds its client origin and its own origin, up
// to and including the control that has no parent.
RectT<double> LControl::GetRectInRootWindow() const
{
    RectT<double> rect = m_bounds;
    for (const LControl* ancestor = m_parent.Get(); ancestor != nullptr; ancestor = ancestor->m_parent.Get())
    {
        rect -= ancestor->m_scrollOffset;
        rect += ancestor->GetLookBounds(-1).GetOrigin();
        rect += ancestor->m_bounds.GetOrigin();
    }
    return rect;
}

// Rounds both root-window origins to whole pixels before taking their difference. A null source
// stands for this control, so the point comes back as given.
PointT<double> LControl::ConvertPointFromControl(const RCPtr<LControl>& from, const PointT<double>& point) const
{
    const auto wholeOrigin = [](const RectT<double>& rect) { return PointT<double>{Round(rect.x), Round(rect.y)}; };
    const PointT<double> fromOrigin =
        from.IsNull() ? wholeOrigin(GetRectInRootWindow()) : wholeOrigin(from->GetRectInRootWindow());
    return point + fromOrigin - wholeOrigin(GetRectInRootWindow());
}

// Shifts by the unrounded root-window origin, unlike ConvertPointFromControl.
RectT<double> LControl::LocalRectToRoot(const RectT<double>& rectangle) const
{
    return rectangle + GetRectInRootWindow().GetOrigin();
}

RectT<double> LControl::RootRectToLocal(const RectT<double>& rectangle) const
{
    return rectangle - GetRectInRootWindow().GetOrigin();
}

// The part of the content shown now: the origin is the scroll offset and the size is the client
// area's.
RectT<double> LControl::GetVisibleContentRect()
{
    const RectT<double> client = GetLookBounds(-1);
    return RectT<double>{m_scrollOffset.x, m_scrollOffset.y, client.width, client.height};
}

// Where content point (0,0) lies in root-window coordinates once the client origin and the scroll
// are applied.
PointT<double> LControl::GetContentOriginInRoot() const
{
    return GetRectInRootWindow().GetOrigin() + GetLookBounds(-1).GetOrigin() - m_scrollOffset;
}

// Union of the children not docked on either axis, each rounded to whole pixels. With no such
// child the result stays inverted: left and top at the largest int32, right and bottom at the
// smallest.
RgnLight::Rect LControl::GetChildrenBounds() const
{
    RgnLight::Rect bounds{std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(),
                          std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min()};
    for (std::uint32_t i = 0; i < m_children.GetCount(); ++i)
    {
        const RCPtr<LControl>& child = m_children.GetAt(i, ChildControlList::kInsertionOrder);
        if (child->IsDocked(4))
            continue;
        const RectT<std::int32_t> rect = child->m_bounds.Round();
        bounds.left = std::min(bounds.left, rect.x);
        bounds.top = std::min(bounds.top, rect.y);
        bounds.right = std::max(bounds.right, rect.x + rect.width);
        bounds.bottom = std::max(bounds.bottom, rect.y + rect.height);
    }
    return bounds;
}

// ---- Layout -------------------------------------------------------------------

VxRESULT LControl::RecalcLayout()
{
    if (m_layout.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    RectT<double> rect = RectT<double>::Empty;
    if (!m_parent.IsNull())
    {
        // A child is placed against its parent, with no outer rectangle, extent or free origin.
        if (Failed(CalcRectangle(m_layout, m_parent, RectT<double>::Empty, PointT<double>::Zero, PointT<double>::Zero,
                                 rect)))
        {
            VX_ASSERT_FALSE();
            return VXR_E_FAIL;
        }
    }
    else
    {
        // A top control measures against the screen, its window and the
        // pointer; one being created may borrow the application's window.
        if (m_created != 0 && m_rootWindow.IsNull())
        {
            VX_ASSERT_FALSE();
            return VXR_E_FAIL;
        }
        IControlHost* const host = GetControlHost();
        RCPtr<LRootWindow> rootWindow = m_rootWindow;
        if (rootWindow.IsNull() && host != nullptr)
            rootWindow = host->GetActiveRootWindow();
        if (rootWindow.IsNull() && host != nullptr)
            rootWindow = host->GetRootWindow(0);
        if (rootWindow.IsNull())
        {
            VX_ASSERT_FALSE();
            return VXR_E_FAIL;
        }
        // All three values are relative to the window's client origin: the display area as the
        // outer rectangle, the client size as the extent and the pointer as the free origin. With
        // no host, the client rectangle stands for the display and its origin for the pointer.
        const RectT<int> client = rootWindow->GetClientRect();
        const RectT<int> desktop = host == nullptr ? client : host->GetDisplayArea();
        const PointT<int> pointer = host == nullptr ? PointT<int>{client.x, client.y} : host->GetMousePosition();
        const RectT<double> outer{static_cast<double>(desktop.x) - client.x, static_cast<double>(desktop.y) - client.y,
                                  static_cast<double>(desktop.width), static_cast<double>(desktop.height)};
        const PointT<double> extent{static_cast<double>(client.width), static_cast<double>(client.height)};
        const PointT<double> freeOrigin{static_cast<double>(pointer.x) - client.x,
                                        static_cast<double>(pointer.y) - client.y};
        if (Failed(CalcRectangle(m_layout, nullptr, outer, extent, freeOrigin, rect)))
        {
            VX_ASSERT_FALSE();
            return VXR_E_FAIL;
        }
    }
    PointT<double> position{rect.x, rect.y};
    PointT<double> size{rect.width, rect.height};
    // Minimum before maximum. A failing pass asserts, but the changes it already made are kept.
    if (Failed(ApplyMinimumSize(position, size)))
        VX_ASSERT_FALSE();
    if (Failed(ApplyMaximumSize(position, size)))
        VX_ASSERT_FALSE();
    RectT<double> bounds{position.x, position.y, size.x, size.y};
    bounds.NormalizeAndSnap();
    // SetBounds returns VXR_NOTHING_DONE when nothing moved, which is what the sibling ripple and
    // the animation steps test for.
    return SetBounds(bounds);
}

// Stores new bounds and carries the change on: looks get the rounded size, children are re-laid
// out on a size change, later siblings are re-laid out until one moves, and the parent hears of
// it. Bounds exactly equal to the current ones return VXR_NOTHING_DONE without any notification;
// any change returns VXR_OK.
VxRESULT LControl::SetBounds(const RectT<double>& bounds)
{
    if (bounds.x == m_bounds.x && bounds.y == m_bounds.y && bounds.width == m_bounds.width &&
        bounds.height == m_bounds.height)
        return VXR_NOTHING_DONE;
    // Holds a reference, so the callbacks below cannot release this control while it runs.
    const RCPtr<LControl> self(this);
    OnBoundsChanging();
    const bool sizeChanged = bounds.width != m_bounds.width || bounds.height != m_bounds.height;
    // Invalidated before the change for the old area, and again after it for the new one.
    Invalidate();
    if (m_nonClippingDescendants > 0)
        InvalidateNonClipping();

    m_bounds = bounds;
    // Looks get whole pixels: a width of 99.5 gives 100, and -0.5 gives -1.
    const PointT<std::int32_t> pixels{RoundHalfAwayFromZero(bounds.width), RoundHalfAwayFromZero(bounds.height)};
    // Read through one pointer: indexing asks the array for its storage.
    const std::uint32_t lookCount = m_looks.GetCount();
    RCPtr<LLook>* const looks = lookCount != 0 ? &m_looks[0] : nullptr;
    for (std::uint32_t i = 0; i < lookCount; ++i)
    {
        if (!looks[i].IsNull())
            looks[i]->SetSize(pixels);
    }

    // While m_inLayout is set, OnChildChanged only invalidates, and the RecalcLayout below cannot
    // enter this block again through its own SetBounds.
    if (sizeChanged && m_inLayout == 0)
    {
        m_inLayout = 1;
        for (std::uint32_t i = 0; i < m_children.GetCount(); ++i)
        {
            const RCPtr<LControl> child = m_children.GetAt(i, ChildControlList::kInsertionOrder);
            child->OnWindowResized();
        }
        // Limits measured on the children may have moved.
        RecalcLayout();
        m_inLayout = 0;
    }

    if (!m_parent.IsNull())
    {
        const RCPtr<LControl> parent = m_parent;
        const std::int32_t index = parent->m_children.IndexOf(self, ChildControlList::kInsertionOrder);
        if (index < 0)
        {
            VX_ASSERT_FALSE();
        }
        else
        {
            // Later siblings may be placed against this one.  The first that
            // moves carries the change on through its own bounds.
            for (std::uint32_t i = static_cast<std::uint32_t>(index) + 1; i < parent->m_children.GetCount(); ++i)
            {
                const RCPtr<LControl> sibling = parent->m_children.GetAt(i, ChildControlList::kInsertionOrder);
                if (sibling->RecalcLayout() == VXR_OK)
                    break;
            }
        }
        // The parent then re-lays itself out, or only invalidates if it is in the middle of its
        // own layout.
        parent->OnChildChanged(self);
    }
    else if (!m_rootWindow.IsNull())
    {
        // A top control moves its root window. Its bounds are relative to the window's client
        // origin, so that origin is added back, rounded half away from zero.
        const RectT<int> client = m_rootWindow->GetClientRect();
        m_rootWindow->SetWindowRect(
            RectT<int>{RoundHalfAwayFromZero(m_bounds.x + client.x), RoundHalfAwayFromZero(m_bounds.y + client.y),
                       RoundHalfAwayFromZero(m_bounds.width), RoundHalfAwayFromZero(m_bounds.height)});
    }

    // A control with no area gives up focus. A NaN extent counts as no area, since the comparisons
    // are negated.
    if ((!(m_bounds.width > 0.0) || !(m_bounds.height > 0.0)) && HasFocus())
        PassFocusUp();

    Invalidate();
    if (m_nonClippingDescendants > 0)
        InvalidateNonClipping();
    OnBoundsChanged();
    return VXR_OK;
}

// Re-lays out the children from index on, in insertion order, and returns the last child's result.
// When no child is laid out, the child count cast to VxRESULT comes back.
VxRESULT LControl::RecalcLayoutFrom(std::uint32_t index)
{
    VxRESULT result = static_cast<VxRESULT>(m_children.GetCount());
    for (std::uint32_t i = index; i < m_children.GetCount(); ++i)
    {
        const RCPtr<LControl> child = m_children.GetAt(i, ChildControlList::kInsertionOrder);
        result = child->RecalcLayout();
    }
    return result;
}

// Ignores RecalcLayout's result; a resize always reports VXR_OK.
VxRESULT LControl::OnWindowResized()
{
    RecalcLayout();
    return VXR_OK;
}

// During this control's own layout a child's change only invalidates, because SetBounds re-lays
// this control out after its children.
VxRESULT LControl::OnChildChanged(const RCPtr<LControl>& child)
{
    if (m_inLayout != 0)
        return InvalidateChild(child);
    return RecalcLayout();
}

// Only docked children are re-laid out on a scroll; the others keep their bounds and are shifted
// by GetClippedBoundsInParent.
VxRESULT LControl::OnParentScrolled(const PointT<double>& /*oldOffset*/, const PointT<double>& /*newOffset*/)
{
    if (IsDocked(4))
        return RecalcLayout();
    return VXR_OK;
}

VxRESULT LControl::GetAxisPlacement(int axis, LLayoutDescriptor::PositionSpec& position,
                                    LLayoutDescriptor::SizeSpec& size) const
{
    if (!IsAxis(axis))
        return VXR_E_INVALIDARG;
    if (m_layout.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    position = m_layout->GetPositionSpec(axis);
    size = m_layout->GetSizeSpec(axis);
    return VXR_OK;
}

// Stores and applies one axis's specs. Returns VXR_OK only when the descriptor reads them back
// equal to what was given, and VXR_NOTHING_DONE otherwise.
VxRESULT LControl::SetAxisPlacement(int axis, const LLayoutDescriptor::PositionSpec& position,
                                    const LLayoutDescriptor::SizeSpec& size)
{
    if (!IsAxis(axis))
        return VXR_E_INVALIDARG;
    if (m_layout.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    // Docking moves the control between the paint groups of its siblings.
    if (position.docked != m_layout->IsDockedOn(axis) && !m_parent.IsNull())
        m_parent->m_children.Invalidate();
    m_layout->SetPositionSpec(axis, position);
    m_layout->SetSizeSpec(axis, size);
    RecalcLayout();
    return m_layout->GetPositionSpec(axis) == position && m_layout->GetSizeSpec(axis) == size ? VXR_OK
                                                                                              : VXR_NOTHING_DONE;
}

// Same as SetAxisPlacement for both axes at once, with one layout run instead of two.
VxRESULT LControl::SetPlacement(const LLayoutDescriptor::PositionSpec& xPosition,
                                const LLayoutDescriptor::SizeSpec& xSize,
                                const LLayoutDescriptor::PositionSpec& yPosition,
                                const LLayoutDescriptor::SizeSpec& ySize)
{
    if (m_layout.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    if ((xPosition.docked != m_layout->XIsDocked || yPosition.docked != m_layout->YIsDocked) && !m_parent.IsNull())
        m_parent->m_children.Invalidate();
    m_layout->SetPositionSpec(0, xPosition);
    m_layout->SetSizeSpec(0, xSize);
    m_layout->SetPositionSpec(1, yPosition);
    m_layout->SetSizeSpec(1, ySize);
    RecalcLayout();
    const bool equal = m_layout->GetPositionSpec(0) == xPosition && m_layout->GetSizeSpec(0) == xSize &&
                       m_layout->GetPositionSpec(1) == yPosition && m_layout->GetSizeSpec(1) == ySize;
    return equal ? VXR_OK : VXR_NOTHING_DONE;
}

VxRESULT LControl::GetAxisSizeLimits(int axis, LLayoutDescriptor::LimitSpec& minimum,
                                     LLayoutDescriptor::LimitSpec& maximum) const
{
    if (!IsAxis(axis))
        return VXR_E_INVALIDARG;
    if (m_layout.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    minimum = m_layout->GetMinimumSpec(axis);
    maximum = m_layout->GetMaximumSpec(axis);
    return VXR_OK;
}

// Stores both limits and re-lays out at once; the result compares the stored specs with the given
// ones, as SetAxisPlacement does.
VxRESULT LControl::SetAxisSizeLimits(int axis, const LLayoutDescriptor::LimitSpec& minimum,
                                     const LLayoutDescriptor::LimitSpec& maximum)
{
    if (!IsAxis(axis))
        return VXR_E_INVALIDARG;
    if (m_layout.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    m_layout->SetMinimumSpec(axis, minimum);
    m_layout->SetMaximumSpec(axis, maximum);
    RecalcLayout();
    return m_layout->GetMinimumSpec(axis) == minimum && m_layout->GetMaximumSpec(axis) == maximum ? VXR_OK
                                                                                                  : VXR_NOTHING_DONE;
}

// Measures the size each axis takes from its limits alone: it lays out with a zero self size,
// reads the extent, then lays out again with the saved specs. X is restored before Y is measured.
// Each axis costs two full layout runs, with their notifications.
PointT<double> LControl::GetAutoSize()
{
    PointT<double> result{0.0, 0.0};
    if (m_layout.IsNull())
    {
        VX_ASSERT_FALSE();
        return result;
    }
    for (int axis = 0; axis < 2; ++axis)
    {
        LLayoutDescriptor::PositionSpec position;
        LLayoutDescriptor::SizeSpec size;
        GetAxisPlacement(axis, position, size);
        // Nothing but the minimum limits (text, children) sizes the axis.
        LLayoutDescriptor::SizeSpec automatic = size;
        automatic.reference = SizeReference::Self;
        automatic.rel = 0.0f;
        automatic.abs = 0.0;
        SetAxisPlacement(axis, position, automatic);
        // The extent after the zero-size layout is what the minimum limits raised it to.
        result.OnAxis(axis) = m_bounds.ExtentOnAxis(axis);
        SetAxisPlacement(axis, position, size);
    }
    return result;
}

// Reports only self minimum limits; an axis limited by another rectangle gives 0 and asserts.
PointT<double> LControl::GetMinimumSize()
{
    PointT<double> result{0.0, 0.0};
    if (m_layout.IsNull())
    {
        VX_ASSERT_FALSE();
        return result;
    }
    for (int axis = 0; axis < 2; ++axis)
    {
        const LimitSpec spec = m_layout->GetMinimumSpec(axis);
        if (spec.reference == LimitReference::Self)
            result.OnAxis(axis) = spec.abs;
        else
            VX_ASSERT_FALSE();
    }
    return result;
}

// Without a layout a control counts as clipped.
bool LControl::ClipsToParent() const
{
    return m_layout.IsNull() || m_layout->ClipToParent;
}

// Returns the clipping now in force, or true when there is no layout.
bool LControl::SetClipToParent(bool clip)
{
    if (m_layout.IsNull())
    {
        VX_ASSERT_FALSE();
        return true;
    }
    if (m_layout->ClipToParent == clip)
        return clip;
    // Turning clipping on: what showed outside the parent must go.
    if (clip)
        Invalidate();
    m_layout->ClipToParent = clip;
    if (!m_parent.IsNull())
    {
        m_parent->m_children.Invalidate();
        // Each ancestor's non-clipping count is adjusted by -1 when clipping turns on and by +1
        // when it turns off. SetBounds reads m_nonClippingDescendants to decide on
        // InvalidateNonClipping.
        AdjustAncestorsNonClipping(clip ? -1 : 1);
    }
    // When clipping turns off, the invalidation comes after the flag is cleared, so the area
    // outside the parent is included.
    if (!clip)
        Invalidate();
    return clip;
}

// ---- Scrolling --------------------------------------------------------------------

class LControl::ChildInvalidationCover
{
public:
    // Sets the control's cover flag and clears its skipped flag for the cover's lifetime, saving
    // both. The destructor restores them, so covers nest. It then invalidates the whole control
    // when mAlways is set or the skipped flag was raised while the cover stood.
    ChildInvalidationCover(LControl& control, bool always)
        : mControl(control), mAlways(always), mCovering(control.mCoverChildInvalidations),
          mSkipped(control.mSkippedChildInvalidation)
    {
        control.mCoverChildInvalidations = 1;
        control.mSkippedChildInvalidation = 0;
    }
    ChildInvalidationCover(const ChildInvalidationCover&) = delete;
    ChildInvalidationCover& operator=(const ChildInvalidationCover&) = delete;
    ~ChildInvalidationCover()
    {
        const bool skipped = mControl.mSkippedChildInvalidation != 0;
        mControl.mCoverChildInvalidations = mCovering;
        mControl.mSkippedChildInvalidation = mSkipped;
        if (mAlways || skipped)
            mControl.Invalidate();
    }

private:
    LControl& mControl;
    const bool mAlways;
    // The flags as they were before this cover, restored on destruction.
    const std::uint8_t mCovering;
    const std::uint8_t mSkipped;
};

// Rounds the offset to whole pixels and, if it differs, moves the content: children hear of the
// scroll, the control's own hook runs, kScrollOffsetChange is sent and the hover is tested again.
// m_scrolling is 1 for the whole call. The stored, rounded offset is returned.
PointT<double> LControl::SetScrollOffset(const PointT<double>& offset)
{
    m_scrolling = 1;
    const PointT<double> rounded{Round(offset.x), Round(offset.y)};
    if (rounded != m_scrollOffset)
    {
        const RCPtr<LControl> self(this);
        // Non-clipping descendants are invalidated at their old place before the offset changes.
        InvalidateNonClipping();
        const PointT<double> old = m_scrollOffset;
        m_scrollOffset = rounded;
        {
            // The whole control is invalidated after the children moved:
            // their own invalidations inside it would only repeat that.
            const ChildInvalidationCover cover(*this, true);
            for (std::uint32_t i = 0; i < m_children.GetCount(); ++i)
            {
                const RCPtr<LControl> child = m_children.GetAt(i, ChildControlList::kInsertionOrder);
                // Tells code run from the child's callback whether that child is docked on either
                // axis.
                m_childDocked = child->IsDocked(4) ? 1 : 0;
                child->OnParentScrolled(old, rounded);
                m_childDocked = 0;
            }
        }
        {
            // Children that change with the offset (a list's rows) report
            // once for all.
            const ChildInvalidationCover cover(*this, false);
            OnScrollOffsetChanged(old, rounded);
        }
        Send(Nid::kScrollOffsetChange, nullptr);

        // Content moved under a resting pointer: the hover may change hands.
        const RCPtr<LRootWindow> rootWindow = FindRootWindow();
        if (!rootWindow.IsNull() && !rootWindow->GetHoverControl().IsNull())
        {
            const PointT<int> pointer = rootWindow->GetPointerPosition();
            const RectT<double> inRoot = GetRectInRootWindow();
            const PointT<double> local{pointer.x - inRoot.x, pointer.y - inRoot.y};
            // Only when the pointer lies inside this control's own rectangle, in its local
            // coordinates.
            if (RectT<double>{0.0, 0.0, m_bounds.width, m_bounds.height}.Contains(local))
            {
                RCPtr<LControl> found;
                PointT<int> inControl{0, 0};
                // A fresh hit test at the unchanged pointer; the found control and point are not
                // used here.
                rootWindow->HitTest(found, pointer, inControl, true);
            }
        }
    }
    m_scrolling = 0;
    return m_scrollOffset;
}

// Changes one axis and keeps the other. A bad axis returns the current offset unchanged.
PointT<double> LControl::SetScrollOffsetAxis(int axis, double value)
{
    if (!IsAxis(axis))
        return m_scrollOffset;
    PointT<double> offset = m_scrollOffset;
    offset.OnAxis(axis) = value;
    return SetScrollOffset(offset);
}

// ---- Animations ---------------------------------------------------------------------
//
// One step per idle pass, by the milliseconds since the last step: 1 pixel
// per millisecond.  A pass in the same millisecond as the last step moves
// nothing and ends nothing.

VxRESULT LControl::StartGrow(int axis)
{
    // Refused unless the size is self-referenced with a nonzero self maximum, since reaching that
    // maximum is what stops the growth.
    if (!IsAxis(axis))
        return VXR_E_FAIL;
    if (m_layout.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const LLayoutDescriptor::SizeSpec size = m_layout->GetSizeSpec(axis);
    const LimitSpec maximum = m_layout->GetMaximumSpec(axis);
    if (size.reference != SizeReference::Self || maximum.reference != LimitReference::Self || maximum.abs == 0.0)
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    // A second start while growing does nothing.
    if (m_growing[axis] != 0)
        return VXR_NOTHING_DONE;
    // Steps start from the shown extent cut to whole pixels, not from the stored spec, which
    // limits may have overridden.
    m_layout->OnAxis(axis).sizeAbs = std::trunc(m_bounds.ExtentOnAxis(axis));
    // Growing replaces shrinking. StopSizeAnimation releases the idle request the shrink held and
    // RequestIdle below takes a new one, so requests and releases stay paired.
    if (m_shrinking[axis] != 0)
        StopSizeAnimation(axis, false);
    m_growing[axis] = 1;
    m_sizeStepTimeMs[axis] = Now();
    RequestIdle();
    return VXR_OK;
}

VxRESULT LControl::StartShrink(int axis)
{
    if (!IsAxis(axis))
        return VXR_E_FAIL;
    if (m_layout.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const LLayoutDescriptor::SizeSpec size = m_layout->GetSizeSpec(axis);
    const LimitSpec minimum = m_layout->GetMinimumSpec(axis);
    // A shrink also ends when the extent clamps at 0 and the layout no longer changes.
    if (size.reference != SizeReference::Self || minimum.reference != LimitReference::Self)
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    if (m_shrinking[axis] != 0)
        return VXR_NOTHING_DONE;
    m_layout->OnAxis(axis).sizeAbs = std::trunc(m_bounds.ExtentOnAxis(axis));
    if (m_growing[axis] != 0)
        StopSizeAnimation(axis, true);
    m_shrinking[axis] = 1;
    m_sizeStepTimeMs[axis] = Now();
    RequestIdle();
    return VXR_OK;
}

// Starts a move of offset pixels from the position specs' absolute parts. It is refused with
// VXR_E_FAIL while a move runs, so targets never stack.
VxRESULT LControl::MoveBy(const PointT<double>& offset)
{
    if (m_layout.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    if (m_moving != 0)
        return VXR_E_FAIL;
    m_moveTarget = PointT<double>{m_layout->XPositionAbs + offset.x, m_layout->YPositionAbs + offset.y};
    m_moving = 1;
    m_moveStepTimeMs = Now();
    RequestIdle();
    return VXR_OK;
}

// Clears the chosen flag and gives back the idle request that its start took.
void LControl::StopSizeAnimation(int axis, bool growing)
{
    (growing ? m_growing : m_shrinking)[axis] = 0;
    ReleaseIdle();
}

void LControl::StepSizeAnimation(int axis)
{
    const bool growing = m_growing[axis] != 0;
    if (!growing && m_shrinking[axis] == 0)
        return;
    if (m_layout.IsNull())
    {
        StopSizeAnimation(axis, growing);
        return;
    }
    const std::uint32_t now = Now();
    // Unsigned subtraction keeps elapsed right across a wrap of the tick counter: a tick of 5
    // after a start at 4294967290 gives 11.
    const std::uint32_t elapsed = now - m_sizeStepTimeMs[axis];
    if (elapsed == 0)
        return;
    m_sizeStepTimeMs[axis] = now;
    double& extent = m_layout->OnAxis(axis).sizeAbs;
    // One pixel per millisecond: a 16 ms pass adds 16 when growing, and a shrink stops at 0.
    extent = growing ? extent + elapsed : std::max(0.0, extent - elapsed);
    // The limit holds the size: a step that changes nothing is the last.
    if (RecalcLayout() != VXR_OK)
        StopSizeAnimation(axis, growing);
}

void LControl::StepMoveAnimation()
{
    if (m_moving == 0)
        return;
    const auto stop = [this] {
        m_moving = 0;
        ReleaseIdle();
    };
    if (m_layout.IsNull())
    {
        stop();
        return;
    }
    const std::uint32_t now = Now();
    const double elapsed = static_cast<double>(now - m_moveStepTimeMs);
    if (elapsed == 0.0)
        return;
    m_moveStepTimeMs = now;
    for (int axis = 0; axis < 2; ++axis)
    {
        double& position = m_layout->OnAxis(axis).positionAbs;
        const double remaining = m_moveTarget.OnAxis(axis) - position;
        // Moves each axis by up to elapsed toward its target without overshoot. A remaining
        // distance of -5 with 16 elapsed moves -5, landing on the target.
        position += std::copysign(std::min(elapsed, std::fabs(remaining)), remaining);
    }
    // The move ends when a step leaves the bounds as they were: at the target, or where limits
    // hold the control.
    if (RecalcLayout() != VXR_OK)
        stop();
}
} // namespace Vx
