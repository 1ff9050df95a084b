/*
 * Finds which control of a tree lies under a point, and shows or hides a control's tool tip.
 * HitTest walks down from a control and converts the point into each child's frame through the
 * look rectangles and the scroll offset. When several controls are hit, the one with the higher
 * effective z-order wins; GetEffectiveZ and ContainsPoint supply the tests for each level.
 * ShowToolTip reuses a child found by the tool-tip descriptor's name, or else creates one through
 * the host's control factory.
 */
#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/ControlBase/ControlFactory.h"
#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/ControlBase/LayoutDescriptor.h"
#include "VxFramework/ControlBase/SkinDescriptors.h"
#include "VxFramework/ControlBase/ToolTip.h"
#include "VxFramework/ObjectBase/Exception.h"

#include <climits>

namespace Vx
{
namespace
{
// The skin's descriptor of tool tips.
constexpr const char* kToolTipDescriptor = "toolTip";

// True when the control has no layout or its layout clips it to the parent; only controls for
// which this is false take part in the effective z-order.
bool Clips(const LControl& control)
{
    return control.GetLayout().IsNull() || control.GetLayout()->ClipToParent;
}

// The control as a tool tip; null for none or another class.
IToolTip* AsToolTip(const RCPtr<LControl>& control)
{
    return dynamic_cast<IToolTip*>(control.Get());
}
} // namespace

// ---- Hit testing ---------------------------------------------------------------

bool LControl::ContainsPoint(const PointT<int>& point)
{
    // The point is in the control's own frame, and adding the origin moves it into the parent's
    // frame, where m_bounds lies. Example: bounds {10, 20, 30, 40} and point (5, 5) give (15, 25),
    // which is inside since 10 <= 15 < 40 and 20 <= 25 < 60.
    const PointT<int> p = point + m_bounds.GetOrigin().Round();
    return m_bounds.x <= p.x && p.x < m_bounds.x + m_bounds.width && m_bounds.y <= p.y &&
           p.y < m_bounds.y + m_bounds.height;
}

std::int32_t LControl::GetEffectiveZ() const
{
    // The highest Z_Order among this control and those of its ancestors that do not clip to their
    // parent, or INT_MIN when every one of them clips. Example: a clipping control under a parent
    // with Z_Order 3, under a grandparent with 5, gives 5.
    std::int32_t z = INT_MIN;
    bool any = false;
    for (const LControl* control = this; control != nullptr; control = control->m_parent.Get())
    {
        if (Clips(*control))
            continue;
        const std::int32_t own = control->m_layout->Z_Order;
        if (!any || own > z)
            z = own;
        any = true;
    }
    return z;
}

RCPtr<LControl> LControl::ChildAtPoint(const PointT<int>& point) const
{
    // Children are walked from the last inserted down, so the latest one that is not transparent
    // at the point (converted into its frame) wins; the result is null when there is none.
    for (std::uint32_t i = m_children.GetCount(); i-- > 0;)
    {
        const RCPtr<LControl>& child = m_children.GetAt(i, ChildControlList::kInsertionOrder);
        if (!child->IsTransparentAt(point - child->GetBounds().GetOrigin().Round()))
            return child;
    }
    return nullptr;
}

// Answers the deepest control hit at point, given in this control's frame. hitPoint receives the
// point in that control's frame and z its effective z. On entry z is the level a hit must exceed
// unless the hit control has no effective z and flag is set; both out values are written only on a
// hit.
RCPtr<LControl> LControl::HitTest(const PointT<int>& point, bool flag, PointT<int>& hitPoint, std::int32_t& z)
{
    if (!IsVisible(false))
        return nullptr;
    const bool inside = ContainsPoint(point);
    const std::int32_t ownZ = GetEffectiveZ();

    RCPtr<LControl> result;
    PointT<int> resultPoint{0, 0};
    std::int32_t resultZ = z;
    // Non-clipping descendants may lie outside this control's bounds, so the children are searched
    // even when the point misses the control itself.
    if (inside || m_nonClippingDescendants > 0)
    {
        const PointT<int> scroll = m_scrollOffset.Round();
        for (std::uint32_t look = 0; look < m_looks.GetCount(); ++look)
        {
            // Looks whose weight is not positive (zero or NaN) take no hits.
            if (!(GetLookWeight(static_cast<std::int32_t>(look)) > 0.0f))
                continue;
            const RectT<int> lookRect = GetLookBounds(static_cast<std::int32_t>(look)).Round();
            const PointT<int> content = point - lookRect.GetOrigin() + scroll;
            // From the top of the z-order down.
            for (std::uint32_t i = m_children.GetCount(); i-- > 0;)
            {
                const RCPtr<LControl> child = m_children.GetAt(i, ChildControlList::kZOrder);
                const bool loose = !Clips(*child) || child->m_nonClippingDescendants > 0;
                // A child is tried while nothing has been found yet, if either the point is inside
                // with flag set and lies in the look (or the child is docked), or this control has
                // an effective z. Children that do not clip, or that hold descendants that do not,
                // are always tried, since they may outrank an earlier hit.
                const bool tried =
                    (result.IsNull() &&
                     ((inside && flag && (lookRect.Contains(point) || child->IsDocked(3))) || ownZ != INT_MIN)) ||
                    loose;
                if (!tried)
                    continue;
                PointT<int> childPoint{0, 0};
                std::int32_t childZ = z;
                const RCPtr<LControl> found = child->HitTest(content - child->GetBounds().GetOrigin().Round(),
                                                             inside && flag, childPoint, childZ);
                if (found.IsNull())
                    continue;
                // Only a strictly higher z replaces a hit, so among equal levels the one met
                // first, highest in the z-order, stays.
                if (result.IsNull() || childZ > resultZ)
                {
                    result = found;
                    resultPoint = childPoint;
                    resultZ = childZ;
                }
            }
        }
    }
    if (!result.IsNull())
    {
        hitPoint = resultPoint;
        z = resultZ;
        return result;
    }

    // When no child was hit, this control itself is hit only if it is opaque at the point, not
    // excluded and inside its bounds.
    if (IsTransparentAt(point) || m_hitTestExcluded != 0 || !inside)
        return nullptr;
    if (!m_parent.IsNull() && Clips(*this) && !IsDocked(3))
    {
        // The point in the parent's frame must lie in its current look.
        const RectT<int> parentLook = m_parent->GetLookBounds(-1).Round();
        const PointT<int> inParent =
            point + m_bounds.GetOrigin().Round() - m_parent->GetScrollOffset().Round() + parentLook.GetOrigin();
        if (!parentLook.Contains(inParent))
            return nullptr;
    }
    // A control without an effective z is hit only under flag; one with an effective z must exceed
    // the caller's level. Example: z of INT_MIN on entry and ownZ of 2 accept the hit, and z
    // becomes 2.
    if (!((ownZ == INT_MIN && flag) || z < ownZ))
        return nullptr;
    hitPoint = point;
    z = ownZ;
    return RCPtr<LControl>(this);
}

// ---- Tool tips -----------------------------------------------------------------------

RCPtr<LControl> LControl::GetToolTipSource()
{
    LControl* control = this;
    // Climbs while the control has no text of its own and defers to its parent; the control
    // reached is the one whose text is shown.
    while (control->m_toolTipText.IsEmpty() && control->m_useParentToolTip != 0)
    {
        if (control->m_parent.IsNull())
        {
            VX_ASSERT_FALSE();
            break;
        }
        control = control->m_parent.Get();
    }
    return RCPtr<LControl>(control);
}

VxRESULT LControl::ShowToolTip(bool show, std::int32_t argument)
{
    RCPtr<LControl> existing = FindChild(kToolTipDescriptor);
    if (!show)
    {
        if (IToolTip* const tip = AsToolTip(existing))
            tip->Hide();
        return VXR_OK;
    }

    const Text text = GetToolTipText(argument);
    if (text.IsEmpty())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    if (!existing.IsNull())
    {
        // A tip hidden a moment ago still waits for its removal; one that is
        // still running only takes the new text.
        ProcessDeferredRemovals();
        // Looked up again because the deferred removals may have taken the child away.
        existing = FindChild(kToolTipDescriptor);
        if (!existing.IsNull())
        {
            if (AsToolTip(existing) == nullptr)
            {
                // A child of that name that is no tool tip is not ours to use.
                VX_ASSERT_FALSE();
                return VXR_E_FAIL;
            }
            existing->SetText(text);
            return VXR_OK;
        }
    }
    IControlHost* const host = GetControlHost();
    if (host == nullptr || host->GetControlFactory().IsNull())
        return VXR_E_FAIL;
    const RCPtr<LControlFactory>& factory = host->GetControlFactory();
    const RCPtr<LControlDescriptor>& descriptor = factory->FindControlDescriptor(kToolTipDescriptor);
    // A skin without a tool-tip descriptor gives nothing to show, which is not reported as a
    // failure.
    if (descriptor.IsNull())
        return VXR_NOTHING_DONE;
    // This control is passed as the parent of the new tool tip.
    const RCPtr<LControl> made = factory->CreateControl(descriptor, RCPtr<LControl>(this));
    if (made.IsNull())
        return VXR_E_FAIL;
    IToolTip* const tip = AsToolTip(made);
    if (tip == nullptr)
    {
        // Another class would stay as a stray child: it goes at once, unseen.
        VX_ASSERT_FALSE();
        made->Detach();
        return VXR_E_FAIL;
    }
    made->SetText(text);
    tip->Start();
    return VXR_OK;
}
} // namespace Vx
