/*
 * Keeps a scrolling control's content size (the client extent), decides which of its optional
 * scroll-bar parts show, and keeps the bars and the scroll offset in step. The extent is either
 * set directly or computed from the children's bounds in an auto mode. Either way it reaches
 * SetClientExtent, whose OnClientExtentChanged runs UpdateLayout. UpdateLayout picks bar
 * visibility, then UpdateScrollBarRanges sets each bar's range, thumb and steps and may move the
 * offset. A bar movement arrives through mViewHandler as a scroll offset. An offset change is
 * written back to the bars with their notification suspended. The flags mViewInLayout,
 * mInSetScrollOffset and mViewBoundsChanging keep child-geometry reports from re-entering layout
 * while the view itself lays out, scrolls or resizes.
 */
#include "VxFramework/Controls/ScrollView.h"

#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/System/KeyUtils.h"
#include "VxFramework/Utilities/Computation/MathUtils.h"

#include <algorithm>
#include <cmath>

namespace Vx
{
namespace
{
// SetClientExtent treats a change smaller than this on both axes as no change.
constexpr double kExtentTolerance = 2.220446049250313e-15;
// Bound that GetScrollBounds reports on an axis whose client extent is 0, in place of the scroll
// range.
constexpr double kUnbounded = 4503599627370496.0;
} // namespace

LScrollView::LScrollView(const RCPtr<LControl>& parent, const Text& name) : LControl(parent, name) {}

LScrollView::~LScrollView()
{
    mCorner = nullptr;
    mVBar = nullptr;
    mHBar = nullptr;
    mViewHandler = nullptr;
}

// A negative base result is failure: it is asserted and returned before any part is looked up or
// bound.
VxRESULT LScrollView::Initialize()
{
    const VxRESULT result = LControl::Initialize();
    if (result < 0)
    {
        VX_ASSERT_FALSE();
        return result;
    }
    // Must exist before BindParts, which subscribes it to each bar's value changes.
    mViewHandler = MakeHandlerTable(this);
    FindParts();
    return BindParts();
}

void LScrollView::FindParts()
{
    // Every part is optional: most panels have no bars.
    mCorner = FindPart(*this, kCornerPart);
    mHBar = FindPart<LScrollbar>(*this, kHorizontalBarPart);
    mVBar = FindPart<LScrollbar>(*this, kVerticalBarPart);
}

// Thicknesses come from the corner's skin layout if there is one, else from each bar's current
// bounds. The layout then runs once with them.
VxRESULT LScrollView::BindParts()
{
    // Reset so that binding again after a new skin does not keep the old skin's thickness.
    mVerticalBarThickness = 0.0;
    mHorizontalBarThickness = 0.0;
    if (!mCorner.IsNull())
    {
        // The skin's sizes, not the current ones: a hidden bar has none.
        const RCPtr<LControlDescriptor>& descriptor = mCorner->GetDescriptor();
        if (!descriptor.IsNull() && !descriptor->GetLayout().IsNull())
        {
            // The corner's width is the vertical bar's thickness and its height the horizontal
            // bar's.
            mVerticalBarThickness = descriptor->GetLayout()->XSizeAbs;
            mHorizontalBarThickness = descriptor->GetLayout()->YSizeAbs;
        }
    }
    for (int axis = 0; axis < 2; ++axis)
    {
        const RCPtr<LScrollbar>& bar = BarOn(axis);
        if (bar.IsNull())
            continue;
        // A skin applied again keeps the one subscription.
        if (!IsCreated())
            RegisterHandlerOrAssert(mViewHandler, &LScrollView::OnScrollBarValueChange, bar, Nid::kValueChange);
        double& thickness = BarThicknessOn(axis);
        if (thickness == 0.0)
            thickness = bar->GetBounds().ExtentOnAxis(1 - axis);
    }
    UpdateLayout();
    return VXR_OK;
}

// ---- Extent ------------------------------------------------------------------------

VxRESULT LScrollView::SetClientExtent(const PointT<double>& extent)
{
    PointT<double> checked = extent;
    for (int axis = 0; axis < 2; ++axis)
    {
        // The negated test also catches NaN, which fails every comparison; positive infinity
        // passes it, so isinf is needed as well.
        if (!(checked.OnAxis(axis) >= 0.0) || std::isinf(checked.OnAxis(axis)))
        {
            // Content of a negative or endless size would wreck every range.
            VX_ASSERT_FALSE();
            checked.OnAxis(axis) = 0.0;
        }
    }
    // Unchanged on both axes: VXR_NOTHING_DONE, with no layout and no notification.
    if (std::fabs(checked.x - mClientExtent.x) < kExtentTolerance &&
        std::fabs(checked.y - mClientExtent.y) < kExtentTolerance)
        return VXR_NOTHING_DONE;
    // Holds a reference to this control for the rest of the call, across the layout callbacks and
    // the notification.
    const RCPtr<LControl> self(this);
    mClientExtent = checked;
    // Layout runs before the notification, so receivers already see the new bars and ranges.
    OnClientExtentChanged();
    Send(Nid::kClientExtentChange);
    return VXR_OK;
}

VxRESULT LScrollView::OnClientExtentChanged()
{
    UpdateLayout();
    if (IsOffscreenRendering())
        UpdateOffscreenSurface();
    return VXR_OK;
}

// Mode 0 leaves the current extent as it is, since UpdateClientExtent then does nothing.
VxRESULT LScrollView::SetAutoClientExtent(std::int32_t mode, std::int32_t extraX, std::int32_t extraY)
{
    mAutoExtentMode = mode;
    mAutoExtentExtraX = extraX;
    mAutoExtentExtraY = extraY;
    UpdateClientExtent();
    return VXR_OK;
}

PointT<double> LScrollView::GetChildrenExtent() const
{
    PointT<double> extent{0.0, 0.0};
    // Counts down from GetCount; the post-decrement test also ends at once when there are no
    // children.
    for (std::uint32_t i = m_children.GetCount(); i-- > 0;)
    {
        const RCPtr<LControl>& child = m_children.GetAt(i, ChildControlList::kInsertionOrder);
        const RectT<double>& bounds = child->GetBounds();
        const double x = RoundHalfAwayFromZero<double>(bounds.x);
        const double y = RoundHalfAwayFromZero<double>(bounds.y);
        const double width = RoundHalfAwayFromZero<double>(bounds.width);
        const double height = RoundHalfAwayFromZero<double>(bounds.height);
        if (!child->IsDocked(0))
            extent.x = std::max(extent.x, x + width);
        if (!child->IsDocked(1))
            extent.y = std::max(extent.y, y + height);
    }
    return extent;
}

// Example: children extent (300, 200), extraX 8, mode 1 gives (308, current y); only the chosen
// axes are replaced.
VxRESULT LScrollView::UpdateClientExtent()
{
    if (mAutoExtentMode == 0)
        return VXR_NOTHING_DONE;
    PointT<double> computed = GetChildrenExtent();
    computed.x += mAutoExtentExtraX;
    computed.y += mAutoExtentExtraY;
    PointT<double> extent = mClientExtent;
    switch (mAutoExtentMode)
    {
    case 1:
        extent.x = computed.x;
        break;
    case 2:
        extent.y = computed.y;
        break;
    case 3:
        extent = computed;
        break;
    default:
        // An unknown mode leaves the extent untouched and still reports VXR_OK.
        VX_ASSERT_FALSE();
        return VXR_OK;
    }
    return SetClientExtent(extent);
}

// ---- Bars ------------------------------------------------------------------------------

PointT<double> LScrollView::GetScrollBarThickness() const
{
    if (!mCorner.IsNull())
        return PointT<double>{mCorner->GetBounds().width, mCorner->GetBounds().height};
    return PointT<double>{mVBar.IsNull() ? 0.0 : mVBar->GetBounds().width,
                          mHBar.IsNull() ? 0.0 : mHBar->GetBounds().height};
}

RectT<double> LScrollView::GetDragBounds(const RCPtr<LControl>& /*child*/)
{
    // Example: look 200 by 100 with only the vertical bar shown at thickness 16 gives a viewport
    // 184 by 100; the clamps keep it from going negative.
    RectT<double> viewport = GetLookBounds(-1);
    const PointT<double> thickness = GetScrollBarThickness();
    if (!mVBar.IsNull() && mVBar->IsVisible(false))
        viewport.width -= thickness.x;
    if (!mHBar.IsNull() && mHBar->IsVisible(false))
        viewport.height -= thickness.y;
    viewport.width = std::max(0.0, viewport.width);
    viewport.height = std::max(0.0, viewport.height);
    return viewport;
}

// Example: extent 500 across a viewport 184 wide gives a range of 316; content that fits gives 0.
PointT<double> LScrollView::GetScrollRange()
{
    const RectT<double> viewport = GetDragBounds(nullptr);
    return PointT<double>{std::max(0.0, mClientExtent.x - viewport.width),
                          std::max(0.0, mClientExtent.y - viewport.height)};
}

RectT<double> LScrollView::GetScrollBounds()
{
    const PointT<double> range = GetScrollRange();
    return RectT<double>{0.0, 0.0, mClientExtent.x > 0.0 ? range.x : kUnbounded,
                         mClientExtent.y > 0.0 ? range.y : kUnbounded};
}

// Visibility is decided against the full area with no bars, rebuilt by adding back the thickness
// of each bar currently taking space. A horizontal bar can force the vertical one, so the vertical
// need is tested again. Example: full 200 by 100, bars 16, extent 210 by 90. Vertical is not
// needed (90 <= 100). Horizontal is (210 > 200). Vertical is then tested again against 100 - 16 =
// 84 and is needed.
VxRESULT LScrollView::UpdateLayout()
{
    // Re-entry guard: the nested calls from UpdateClientExtent, bar changes and the hooks below
    // return here at once.
    if (mViewInLayout)
        return VXR_NOTHING_DONE;
    mViewInLayout = true;
    const RCPtr<LControl> self(this);

    const PointT<double> thickness = GetScrollBarThickness();
    const bool hadWidth = thickness.x > 0.0;
    const bool hadHeight = thickness.y > 0.0;
    const RectT<double> viewport = GetDragBounds(nullptr);
    const double fullWidth = viewport.width + (hadWidth ? mVerticalBarThickness : 0.0);
    const double fullHeight = viewport.height + (hadHeight ? mHorizontalBarThickness : 0.0);

    // Brings an auto extent up to date before it is compared. While the guard is set, the
    // UpdateLayout reached through SetClientExtent does nothing.
    UpdateClientExtent();

    bool needV = mClientExtent.y > fullHeight;
    const double availableWidth = needV ? fullWidth - mVerticalBarThickness : fullWidth;
    const bool needH = mClientExtent.x > availableWidth;
    if (needH && !needV)
        needV = mClientExtent.y > fullHeight - mHorizontalBarThickness;
    // Vertical first, then horizontal; either call is a no-op for a missing bar or one already in
    // that state.
    SetScrollBarVisible(1, needV);
    SetScrollBarVisible(0, needH);

    // Ranges depend on the viewport, so they are set only after visibility is final.
    UpdateScrollBarRanges();

    // Compares whether a bar took space on entry with whether it shows now, and tells derived
    // classes of each switch.
    if (hadWidth != (!mVBar.IsNull() && mVBar->IsVisible(false)))
        OnScrollBarVisibilityChanged(1);
    if (hadHeight != (!mHBar.IsNull() && mHBar->IsVisible(false)))
        OnScrollBarVisibilityChanged(0);

    // The client-area hook runs only if the viewport rectangle actually changed.
    const RectT<double> after = GetDragBounds(nullptr);
    if (after.x != viewport.x || after.y != viewport.y || after.width != viewport.width ||
        after.height != viewport.height)
        OnClientAreaChanged();

    // Recomputed after the hooks above have run. With the guard still set, a changed extent is
    // stored and sent but starts no second pass.
    UpdateClientExtent();
    mViewInLayout = false;
    return VXR_OK;
}

// A bar is shown or hidden by giving its target a cross-axis size of the bar thickness, or 0. The
// target is the corner when present, else the bar. The bar's visibility is expected to follow from
// that layout change.
void LScrollView::SetScrollBarVisible(int axis, bool show)
{
    const RCPtr<LScrollbar>& bar = BarOn(axis);
    if (bar.IsNull() || bar->IsVisible(false) == show)
        return;
    const RCPtr<LControl> target = mCorner.IsNull() ? RCPtr<LControl>(bar) : mCorner;
    // The cross axis: the horizontal bar's height, the vertical bar's width.
    const int cross = 1 - axis;
    const double thickness = BarThicknessOn(axis);
    LLayoutDescriptor::PositionSpec position;
    LLayoutDescriptor::SizeSpec size;
    if (target->GetAxisPlacement(cross, position, size) < 0)
    {
        VX_ASSERT_FALSE();
        return;
    }
    // The size becomes an absolute size of its own, dropping any reference to a named control.
    size.reference = SizeReference::Self;
    size.controlName = Text();
    // Whole pixels only: a thickness of 16.7 gives 16.
    size.abs = show ? std::trunc(thickness) : 0.0;
    target->SetAxisPlacement(cross, position, size);
    // Only showing with zero thickness may leave the bar hidden; any other mismatch is asserted.
    if (bar->IsVisible(false) != show && !(show && thickness == 0.0))
        VX_ASSERT_FALSE();
}

void LScrollView::UpdateScrollBarRanges()
{
    UpdateBarRange(0);
    UpdateBarRange(1);
}

// Pixel mode sets the bar's range in pixels and its thumb and steps as fractions. Item mode
// (vertical only) counts whole rows. Afterwards the scroll offset follows the bar's normalized
// value.
void LScrollView::UpdateBarRange(int axis)
{
    const RCPtr<LScrollbar> bar = BarOn(axis);
    // A bar not attached to a parent is left alone.
    if (bar.IsNull() || bar->GetParent().IsNull())
        return;
    const RectT<double> viewport = GetDragBounds(nullptr);
    if (axis == 1 && mVerticalItemMode != 0)
    {
        if (mVerticalItemMode != 1)
            VX_ASSERT_FALSE();
        // Rows of no height would make every count endless.
        if (mItemHeight <= 0)
        {
            VX_ASSERT_FALSE();
            return;
        }
        const std::int64_t items = static_cast<std::int64_t>(mClientExtent.y / mItemHeight);
        const std::int64_t visible = static_cast<std::int64_t>(viewport.height / mItemHeight);
        const double line = items > visible ? 1.0 / static_cast<double>(items - visible) : 1.0;
        bar->SetLineStep(line);
        bar->SetPageStep(std::min(1.0, static_cast<double>(visible) * line));
        bar->SetThumbSize(items > visible ? static_cast<double>(visible) / static_cast<double>(items) : 1.0);
        const double maxItem = items > visible ? static_cast<double>(items - visible) : 0.0;
        // Read in items under the old range, so the bar keeps its row after the range changes;
        // clamped to the new maxItem.
        const double current = bar->NormalizedToValue(bar->GetValue());
        // Calls LControl's version directly, skipping LScrollbar's own override.
        bar->LControl::SetValueRange(0, 0.0, maxItem);
        bar->SetValue(bar->ValueToNormalized(std::min(maxItem, current)));
        return;
    }

    const double size = viewport.ExtentOnAxis(axis);
    const double extent = mClientExtent.OnAxis(axis);
    const double range = extent - size;
    float thumb = 1.0f;
    float page = 1.0f;
    // Example: extent 500 in a 184 viewport gives thumb 0.368, page 184/316 ≈ 0.582 and line about
    // 0.058. Content that fits keeps thumb and page at 1.
    if (extent > size)
    {
        thumb = static_cast<float>(size / extent);
        page = std::clamp(static_cast<float>(size / (extent - size)), 0.0f, 1.0f);
    }
    bar->SetValueRange(0, 0.0, range);
    bar->SetThumbSize(thumb);
    bar->SetPageStep(page);
    bar->SetLineStep(static_cast<double>(page / 10.0f));
    // Example: range 316 with the bar at 0.5 gives an offset of 158; the offset moves only when it
    // differs.
    const double offset = std::max(0.0, RoundHalfAwayFromZero<double>(GetScrollRange().OnAxis(axis) * bar->GetValue()));
    if (offset != m_scrollOffset.OnAxis(axis))
        SetScrollOffsetAxis(axis, offset);
}

// Turns a bar's new value into a scroll offset; senders other than the two bars are ignored.
NotificationHandlerResultCode LScrollView::OnScrollBarValueChange(const RCPtr<LNotificationDistributor>& from,
                                                                  const ConstRCPtr<LNotification>& /*notification*/)
{
    const int axis = from.Get() == static_cast<LNotificationDistributor*>(mHBar.Get())   ? 0
                     : from.Get() == static_cast<LNotificationDistributor*>(mVBar.Get()) ? 1
                                                                                         : -1;
    if (axis < 0)
        return 1;
    const RCPtr<LScrollbar>& bar = BarOn(axis);
    const double value = bar->NormalizedToValue(bar->GetValue());
    // In item mode the offset snaps to whole rows: 3.7 items with rows of 20 gives 60. Otherwise
    // it is rounded pixels.
    const double offset =
        axis == 1 && mVerticalItemMode != 0 ? std::trunc(value) * mItemHeight : RoundHalfAwayFromZero<double>(value);
    SetScrollOffsetAxis(axis, offset);
    return 1;
}

// Each bar is set to offset divided by range, e.g. 158 / 316 = 0.5. The base runs after both bars.
VxRESULT LScrollView::OnScrollOffsetChanged(const PointT<double>& oldOffset, const PointT<double>& newOffset)
{
    for (int axis = 0; axis < 2; ++axis)
    {
        const RCPtr<LScrollbar> bar = BarOn(axis);
        if (bar.IsNull() || mViewHandler.IsNull())
            continue;
        // The bar's change must not come back as a scroll.
        const LNotificationHandler<LScrollView>::SuspendRegistration suspended(
            mViewHandler, RCPtr<LNotificationDistributor>(bar), Nid::kValueChange);
        const double range = GetScrollRange().OnAxis(axis);
        const double offset = newOffset.OnAxis(axis);
        if (range > 0.0)
            bar->SetValue(offset / range);
        else
        {
            // With nothing to scroll the offset is expected to be 0; the bar is put at its start
            // either way.
            if (offset != 0.0)
                VX_ASSERT_FALSE();
            bar->SetValue(0.0);
        }
    }
    return LControl::OnScrollOffsetChanged(oldOffset, newOffset);
}

// ---- Wheel -------------------------------------------------------------------------------

VxRESULT LScrollView::ProcessMouseWheel(const RCPtr<LMouseWheelParam>& param)
{
    const bool h = !mHBar.IsNull() && mHBar->IsVisible(false);
    const bool v = !mVBar.IsNull() && mVBar->IsVisible(false);
    if ((!h && !v) || param.IsNull() || param->direction > 1)
        return VXR_NOTHING_DONE;
    const RCPtr<LScrollbar>& bar = !h ? mVBar : !v ? mHBar : (param->modifiers & kModifierAlt) != 0 ? mHBar : mVBar;
    const bool forward = param->direction == 0;
    if ((param->modifiers & kModifierShift) != 0)
        bar->PageStep(forward);
    else
        bar->LineStep(forward);
    return VXR_OK;
}

// Takes directions 2 (forward) and 3. The horizontal bar is preferred and the vertical one is used
// when it is the only bar shown.
VxRESULT LScrollView::ProcessHorizontalMouseWheel(const RCPtr<LMouseWheelParam>& param)
{
    const bool h = !mHBar.IsNull() && mHBar->IsVisible(false);
    const bool v = !mVBar.IsNull() && mVBar->IsVisible(false);
    if ((!h && !v) || param.IsNull() || (param->direction != 2 && param->direction != 3))
        return VXR_NOTHING_DONE;
    const RCPtr<LScrollbar>& bar = h ? mHBar : mVBar;
    const bool forward = param->direction == 2;
    if ((param->modifiers & kModifierShift) != 0)
        bar->PageStep(forward);
    else
        bar->LineStep(forward);
    return VXR_OK;
}

// ---- Geometry ------------------------------------------------------------------------------

RectT<double> LScrollView::GetVisibleContentRect()
{
    const RectT<double> look = GetLookBounds(-1);
    const RgnLight::Rect children = GetChildrenBounds();
    const bool any = children.right >= children.left && children.bottom >= children.top;
    const double width = any ? std::min(look.width, static_cast<double>(children.right)) : 1.0;
    const double height = any ? std::min(look.height, static_cast<double>(children.bottom)) : 1.0;
    return RectT<double>{std::max(0.0, m_scrollOffset.x), std::max(0.0, m_scrollOffset.y), std::max(1.0, width),
                         std::max(1.0, height)};
}

// Without a layout the minimum is 0 by 0. Per axis, a maximum tied to a named control other than
// "Self" yields the children's extent, and any other maximum yields its absolute value.
PointT<double> LScrollView::GetMinimumSize()
{
    PointT<double> minimum{0.0, 0.0};
    if (m_layout.IsNull())
        return minimum;
    for (int axis = 0; axis < 2; ++axis)
    {
        const LLayoutDescriptor::LimitSpec maximum = m_layout->GetMaximumSpec(axis);
        if (maximum.reference == LimitReference::NamedControl && maximum.controlName != "Self")
            minimum.OnAxis(axis) = GetChildrenExtent().OnAxis(axis);
        else
            minimum.OnAxis(axis) = maximum.abs;
    }
    return minimum;
}

// ---- Other overrides -----------------------------------------------------------------------

VxRESULT LScrollView::OnBoundsChanging()
{
    // While set, child-geometry reports are ignored; the extent and layout are redone once in
    // OnBoundsChanged.
    mViewBoundsChanging = true;
    return LControl::OnBoundsChanging();
}

// The base runs first, then the flag is cleared so the final extent and layout work on the settled
// bounds.
VxRESULT LScrollView::OnBoundsChanged()
{
    const VxRESULT result = LControl::OnBoundsChanged();
    mViewBoundsChanging = false;
    UpdateClientExtent();
    UpdateLayout();
    return result;
}

PointT<double> LScrollView::SetScrollOffset(const PointT<double>& offset)
{
    // Child-geometry reports during the base call are ignored, so children moved by the scroll are
    // not taken as content changes.
    mInSetScrollOffset = true;
    const PointT<double> result = LControl::SetScrollOffset(offset);
    mInSetScrollOffset = false;
    return result;
}

void LScrollView::OnChildGeometryChanged(const RCPtr<LControl>& child)
{
    if (mViewInLayout || mInSetScrollOffset || mViewBoundsChanging || child.IsNull())
        return;
    // The bars and the corner decide the viewport; the rest is content.
    if (child->IsDocked(3))
        UpdateLayout();
    else
        UpdateClientExtent();
}

// The view reacts to the child before the base handles the invalidation.
VxRESULT LScrollView::InvalidateChild(const RCPtr<LControl>& child)
{
    OnChildGeometryChanged(child);
    return LControl::InvalidateChild(child);
}

VxRESULT LScrollView::OnChildChanged(const RCPtr<LControl>& child)
{
    // Outside its own layout the base re-lays out this control instead of
    // telling InvalidateChild; the view hears of the child all the same.
    const bool viaInvalidate = m_inLayout != 0;
    const VxRESULT result = LControl::OnChildChanged(child);
    if (!viaInvalidate)
        OnChildGeometryChanged(child);
    return result;
}

VxRESULT LScrollView::OnChildRemoved(const RCPtr<LControl>& child, std::int32_t formerIndex)
{
    const VxRESULT result = LControl::OnChildRemoved(child, formerIndex);
    // Only while the control tree has a root window.
    if (!GetTopLevelControl()->GetRootWindow().IsNull())
        UpdateClientExtent();
    return result;
}

// Before creation this is just the base. After it, the auto mode is switched off while the skin is
// applied and the parts are found and bound again. The mode is then restored and the extent,
// layout and bounds are redone. BindParts does not subscribe again once created.
VxRESULT LScrollView::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    if (!IsCreated())
        return LControl::ApplyDescriptor(descriptor);
    // A new skin: the parts are bound again with the extent held still.
    const std::int32_t mode = mAutoExtentMode;
    mAutoExtentMode = 0;
    const VxRESULT result = LControl::ApplyDescriptor(descriptor);
    FindParts();
    if (!mViewHandler.IsNull())
        BindParts();
    mAutoExtentMode = mode;
    UpdateClientExtent();
    UpdateLayout();
    OnBoundsChanged();
    return result;
}

VxRESULT LScrollView::ApplyCreateParams()
{
    const VxRESULT result = LControl::ApplyCreateParams();
    const RCPtr<LStringTable> parameters =
        m_descriptor.IsNull() ? RCPtr<LStringTable>() : m_descriptor->GetCreateParams();
    if (parameters.IsNull())
        return result;
    const CreateParamReader reader(parameters);
    // X adds 1 and Y adds 2, so both give mode 3, matching UpdateClientExtent's cases. The extras
    // are reset to 0.
    mAutoExtentMode = (reader.IsTrue(kAutoClientExtentXParam, FlagTrim::kTrimmed) ? 1 : 0) +
                      (reader.IsTrue(kAutoClientExtentYParam, FlagTrim::kTrimmed) ? 2 : 0);
    mAutoExtentExtraX = 0;
    mAutoExtentExtraY = 0;
    UpdateClientExtent();
    return result;
}

// Defines Receive and Unregister through mViewHandler, chaining to LControl's, depending on
// IsCreated().
VX_NOTIFICATION_HANDLER_CHAIN(LScrollView, LControl, mViewHandler, IsCreated())
} // namespace Vx
