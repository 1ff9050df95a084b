// How a control paints itself, its looks and its children, directly or
// through an offscreen surface that keeps the pixels of its scrolling
// children between passes.

#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Renderer/Renderer.h"
#include "VxFramework/Utilities/DebugTracer.h"

#include <algorithm>

namespace Vx
{
namespace
{
// 0, 1 or 2 docked axes.
int DockedAxes(const LControl& control)
{
    // A control without a layout counts as undocked, so PaintChildGroup puts it in group 0.
    const RCPtr<LLayoutDescriptor>& layout = control.GetLayout();
    if (layout.IsNull())
        return 0;
    return (layout->XIsDocked ? 1 : 0) + (layout->YIsDocked ? 1 : 0);
}

// A control reaches the second pass once, however many ways lead to it.
void AppendOnce(RCPtrArray<LControl>& list, const RCPtr<LControl>& control)
{
    // Compares RCPtr values, so a control reached both through CollectNonClippingDescendants and
    // through the loop at the end of Paint is listed once.
    for (std::uint32_t i = 0; i < list.GetCount(); ++i)
    {
        if (list[i] == control)
            return;
    }
    list.Add(control);
}

void SetFactor(const RCPtr<LRenderer>& renderer, float factor)
{
    // With no current context the opacity factor is left unset and the call does nothing.
    const RCPtr<LRenderContextInfo> context = renderer->GetCurrentContext();
    if (!context.IsNull())
        context->GetState().factor = factor;
}

// The state moved by the offset, the clip staying where it is.
PushClipRequest Offset(const PointT<double>& offset)
{
    PushClipRequest request;
    request.flavor = 2;
    request.offset = offset;
    return request;
}

// One pass over a surface.  Left by an exception, the pass still ends, so
// that the surface does not stay the renderer's current context and make
// every later paint fail.
class SurfacePass
{
public:
    SurfacePass(const RCPtr<LRenderer>& renderer, const RCPtr<LRenderContextInfo>& surface)
        : mRenderer(renderer), mSurface(surface)
    {
        // Rendering into the surface starts at construction, and either Finish or the destructor
        // must end it.
        mRenderer->RenderStart(mSurface);
    }

    ~SurfacePass()
    {
        // Finish already ended the pass, so it is not ended a second time.
        if (mFinished)
            return;
        try
        {
            mRenderer->RenderFinish(mSurface);
        }
        catch (...)
        {
            // A destructor must not throw; the mismatch was asserted.
        }
    }

    SurfacePass(const SurfacePass&) = delete;
    SurfacePass& operator=(const SurfacePass&) = delete;

    void Finish()
    {
        // Set before the call, so that if RenderFinish throws, the destructor does not call it
        // again.
        mFinished = true;
        mRenderer->RenderFinish(mSurface);
    }

private:
    RCPtr<LRenderer> mRenderer;
    RCPtr<LRenderContextInfo> mSurface;
    bool mFinished = false;
};
} // namespace

VxRESULT LControl::Paint(const RCPtr<LRenderer>& renderer, const RgnLight& dirty, RCPtrArray<LControl>& nonClipping,
                         bool nonClippingPass)
{
    // A clipping control belongs to the normal pass, a non-clipping one to
    // the second.
    if (renderer.IsNull() || nonClippingPass == ClipsToParent())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    // A hidden control paints nothing and collects no non-clipping descendants either.
    if (!IsVisible(false))
        return VXR_OK;
    // Holds this control in an RCPtr until Paint returns.
    const RCPtr<LControl> self(this);

    // The second pass paints the whole control; the clip there is the
    // control's bounds, so intersecting changes nothing but keeps the push
    // from meeting an empty intersection.
    const RectT<double> area = m_bounds.GetIntersection(renderer->GetClipRect());
    // No part of the control is inside the clip, but its non-clipping descendants may lie outside
    // its bounds, so they are still handed to the second pass.
    if (area.IsEmpty())
    {
        CollectNonClippingDescendants(nonClipping);
        return VXR_OK;
    }

    {
        // Clips to the control's bounds for every step below; the block ends this clip before the
        // paint count rises.
        const ScopedRenderClip own(renderer, m_bounds, area, nullptr, true);
        SetFactor(renderer, m_opacity);
        const PointT<double> origin = renderer->GetOrigin();
        // The dirty region is in outer coordinates and the clip in local ones, hence the origin. A
        // control the dirt misses draws nothing but still hands on its non-clipping descendants.
        if (!dirty.IntersectsArea(renderer->GetClipRect(), origin))
        {
            CollectNonClippingDescendants(nonClipping);
        }
        else
        {
            RgnLight surfaceDirt;
            // With a surface, the dirt inside the visible content is cleared on the surface now,
            // before any look draws, and PaintChildrenIntoSurface re-renders it later.
            if (m_offscreen != 0 && !m_surface.IsNull())
                TakeVisibleSurfaceDirt(renderer, surfaceDirt);

            if (m_looks.GetCount() != m_lookWeights.GetCount())
                VX_ASSERT_FALSE();
            // Looks and weights pair up by index, and any extra entries in the longer array are
            // ignored.
            const std::uint32_t lookCount = std::min(m_looks.GetCount(), m_lookWeights.GetCount());
            // A look shows when it exists and has a positive weight, and that weight scales the
            // control's opacity while it draws.
            const auto shown = [this](std::uint32_t i) { return !m_looks[i].IsNull() && m_lookWeights[i] > 0.0f; };

            // Every shown look draws its client part before any look draws its non-client parts.
            for (std::uint32_t i = 0; i < lookCount; ++i)
            {
                if (!shown(i))
                    continue;
                SetFactor(renderer, m_opacity * m_lookWeights[i]);
                m_looks[i]->DrawClientPart(renderer, dirty);
            }
            for (std::uint32_t i = 0; i < lookCount; ++i)
            {
                if (!shown(i))
                    continue;
                SetFactor(renderer, m_opacity * m_lookWeights[i]);
                m_looks[i]->DrawNonClientParts(renderer, dirty);
            }
            // Goes back to the plain opacity after the per-look factors.
            SetFactor(renderer, m_opacity);

            // The hooks draw once per dirty rectangle, clipped to it.
            const auto eachDirtyRectangle = [&](VxRESULT (LControl::*hook)(const RCPtr<LRenderer>&)) {
                // The clip bounds stay the whole control in local coordinates; only the clip
                // rectangle narrows to each dirty rectangle.
                const RectT<double> whole{0.0, 0.0, m_bounds.width, m_bounds.height};
                for (const RgnLight::Node* node = dirty.GetFirstNode(); node != nullptr; node = node->next)
                {
                    // Example: with origin (100, 50), a dirty node at (120, 60, 40x20) becomes
                    // (20, 10, 40x20) locally. Nodes outside the current clip are skipped.
                    const RectT<double> local = static_cast<RectT<double>>(node->ToRectT()) - origin;
                    if (local.GetIntersection(renderer->GetClipRect()).IsEmpty())
                        continue;
                    const ScopedRenderClip rectangle(renderer, whole, local, nullptr, true);
                    (this->*hook)(renderer);
                }
            };
            eachDirtyRectangle(&LControl::PaintOverlay);

            // Text moves with the scroll offset only when the text scrolls.
            const PointT<double> textOffset = m_textScrolls != 0 ? m_scrollOffset : PointT<double>{0.0, 0.0};
            bool anyShown = false;
            for (std::uint32_t i = 0; i < lookCount; ++i)
            {
                if (!shown(i))
                    continue;
                anyShown = true;
                SetFactor(renderer, m_opacity * m_lookWeights[i]);
                m_looks[i]->DrawTextForeground(renderer, dirty, textOffset);
                // Children paint after each shown look's text, inside that look's bounds. With a
                // surface, only the first call renders into it; later calls copy the same pixels.
                if (m_children.GetCount() > 0)
                    PaintChildren(renderer, dirty, nonClipping, static_cast<std::int32_t>(i), surfaceDirt);
            }
            // Without a look to show, the children still show, in the whole
            // control.
            if (!anyShown && m_children.GetCount() > 0)
            {
                SetFactor(renderer, m_opacity);
                PaintChildren(renderer, dirty, nonClipping, -1, surfaceDirt);
            }
            SetFactor(renderer, m_opacity);
            eachDirtyRectangle(&LControl::PaintContent);

            // Non-clipping direct children join the second-pass list even when the dirt missed
            // them here.
            for (std::uint32_t i = 0; i < m_children.GetCount(); ++i)
            {
                const RCPtr<LControl>& child = m_children.GetAt(i, ChildControlList::kZOrder);
                if (child->IsVisible(false) && !child->ClipsToParent())
                    AppendOnce(nonClipping, child);
            }
        }
    }
    // Counted only for a visible control whose bounds meet the clip; DumpSurface puts this count
    // into its file names.
    ++m_paintCount;
    return VXR_OK;
}

void LControl::PaintChildren(const RCPtr<LRenderer>& renderer, const RgnLight& dirty, RCPtrArray<LControl>& nonClipping,
                             std::int32_t lookIndex, RgnLight& surfaceDirt)
{
    // Paint checks for children before every call, so reaching this means a caller skipped that
    // check.
    if (m_children.GetCount() == 0)
    {
        VX_ASSERT_FALSE();
        return;
    }
    // Group 0, the undocked clipping children, is rendered into the surface and copied. Groups 1
    // and 2 are always painted directly over the copied pixels.
    const bool throughSurface = m_offscreen != 0 && !m_surface.IsNull();
    std::uint32_t next = 0;
    // The surface is brought up to date first, even when the look bounds below lie outside the
    // clip.
    if (throughSurface)
        next = PaintChildrenIntoSurface(renderer, nonClipping, surfaceDirt);

    // A lookIndex of -1 asks for the bounds of the whole control.
    const RectT<double> client = GetLookBounds(lookIndex);
    const bool canPaint = !client.GetIntersection(renderer->GetClipRect()).IsEmpty();
    if (!canPaint)
    {
        // Nothing is drawn, but the walk still goes through the groups so that non-clipping
        // descendants of clipping children are collected.
        for (int group = throughSurface ? 1 : 0; group < 3; ++group)
            next = PaintChildGroup(renderer, dirty, nonClipping, next, group, false);
        return;
    }
    // The content frame: the client origin less the scroll offset, clipped
    // to the client area.  Children docked on an axis have the scroll offset
    // in their bounds, so they stay where they are on screen.
    const ScopedRenderClip clientArea(renderer, client, client, nullptr, true);
    const ScopedRenderClip content(renderer, Offset(-m_scrollOffset));
    if (throughSurface)
    {
        // The surface's pixels where the control is dirty, at their content
        // positions.
        const PointT<double> origin = renderer->GetOrigin();
        const RectT<double> clip = renderer->GetClipRect();
        for (const RgnLight::Node* node = dirty.GetFirstNode(); node != nullptr; node = node->next)
        {
            // Each dirty node is moved into local coordinates, then cut to the clip and to the
            // content the surface holds.
            const RectT<double> part = (static_cast<RectT<double>>(node->ToRectT()) - origin)
                                           .GetIntersection(clip)
                                           .GetIntersection(m_surfaceContent);
            if (part.IsEmpty())
                continue;
            const RectT<std::int32_t> target = part.Round();
            // Example: with the surface content at (0, 100), a part at (10, 120, 40x20) is drawn
            // at (10, 120) from surface pixels at (10, 20).
            const RectT<std::int32_t> source = target - m_surfaceContent.GetOrigin().Round();
            renderer->DrawRenderContext(m_surface, target.GetOrigin(), source);
        }
    }
    for (int group = throughSurface ? 1 : 0; group < 3; ++group)
        next = PaintChildGroup(renderer, dirty, nonClipping, next, group, true);
}

std::uint32_t LControl::PaintChildrenIntoSurface(const RCPtr<LRenderer>& renderer, RCPtrArray<LControl>& nonClipping,
                                                 RgnLight& surfaceDirt)
{
    // Nothing to render: the surface already holds the children.
    if (surfaceDirt.IsEmpty())
        return PaintChildGroup(renderer, surfaceDirt, nonClipping, 0, 0, false);

    // Returns the index just past group 0 in z-order, whether that group was painted or only
    // walked.
    std::uint32_t next = 0;
    try
    {
        // surfaceDirt is in surface coordinates, as TakeVisibleSurfaceDirt left it, and is already
        // cleared on the surface.
        SurfacePass pass(renderer, m_surface);
        DumpSurface(0x4, 0);
        {
            const PointT<std::int32_t> size = m_surface->GetContextRect().GetSize();
            const RectT<double> surface{0.0, 0.0, static_cast<double>(size.x), static_cast<double>(size.y)};
            const ScopedRenderClip surfaceArea(renderer, surface, surface, nullptr, true);
            // Children draw at content positions, and shifting by the negative surface origin
            // lands them on surface pixels: with origin (0, 100), content y 130 becomes surface y
            // 30.
            const ScopedRenderClip content(renderer, Offset(-m_surfaceContent.GetOrigin()));
            // surfaceDirt serves as the children's dirty region, so only what touches it redraws.
            next = PaintChildGroup(renderer, surfaceDirt, nonClipping, 0, 0, true);
        }
        DumpSurface(0x4, 1);
        // Ended here rather than by the destructor, so that a throwing RenderFinish reaches the
        // catch below.
        pass.Finish();
    }
    catch (...)
    {
        // What was cleared but not drawn is still to be drawn.
        const PointT<std::int32_t> held = m_surfaceContent.GetOrigin().Round();
        // The dirt goes back into m_surfaceDirty in content coordinates, so a later paint tries
        // again.
        for (const RgnLight::Node* node = surfaceDirt.GetFirstNode(); node != nullptr; node = node->next)
            m_surfaceDirty.UnionRect(
                RgnLight::Rect{node->left + held.x, node->top + held.y, node->right + held.x, node->bottom + held.y});
        throw;
    }
    // A further look copies the same pixels.
    surfaceDirt.Clear();
    return next;
}

std::uint32_t LControl::PaintChildGroup(const RCPtr<LRenderer>& renderer, const RgnLight& dirty,
                                        RCPtrArray<LControl>& nonClipping, std::uint32_t from, int group, bool paint)
{
    // Z-order puts the clipping children first, undocked before docked on
    // one axis before docked on both; each group ends where the next begins.
    std::uint32_t i = from;
    // Stops at the first child that does not clip or that has a different dock count; the index
    // returned is where the next group starts. With paint false, only the non-clipping descendants
    // of visible children are collected.
    for (; i < m_children.GetCount(); ++i)
    {
        const RCPtr<LControl> child = m_children.GetAt(i, ChildControlList::kZOrder);
        if (!child->ClipsToParent() || DockedAxes(*child) != group)
            break;
        if (paint)
            child->Paint(renderer, dirty, nonClipping, false);
        else if (child->IsVisible(false))
            child->CollectNonClippingDescendants(nonClipping);
    }
    return i;
}

void LControl::CollectNonClippingDescendants(RCPtrArray<LControl>& out) const
{
    // m_nonClippingDescendants lets a subtree without any be skipped without walking it.
    if (m_nonClippingDescendants <= 0)
        return;
    // A collected control collects its own when it is painted.
    for (std::uint32_t i = 0; i < m_children.GetCount(); ++i)
    {
        const RCPtr<LControl>& child = m_children.GetAt(i, ChildControlList::kZOrder);
        // A hidden child is skipped together with its whole subtree.
        if (!child->IsVisible(false))
            continue;
        if (!child->ClipsToParent())
            AppendOnce(out, child);
        else
            child->CollectNonClippingDescendants(out);
    }
}

void LControl::TakeVisibleSurfaceDirt(const RCPtr<LRenderer>& renderer, RgnLight& out)
{
    out.Clear();
    // The rounded visible content rectangle, in content coordinates like m_surfaceDirty.
    const RgnLight::Rect visible = RgnLight::Rect::FromRectT(GetVisibleContentRect().Round());
    RgnLight kept;
    for (const RgnLight::Node* node = m_surfaceDirty.GetFirstNode(); node != nullptr; node = node->next)
    {
        // A dirty rectangle that touches the visible part moves out whole, even where it reaches
        // past it. The rest stays in m_surfaceDirty until scrolling brings it into view, and an
        // empty visible rectangle keeps everything.
        if (!visible.IsEmpty() && RgnLight::Intersects(visible, *node))
            out.AddRect(*node);
        else
            kept.AddRect(*node);
    }
    m_surfaceDirty = std::move(kept);
    if (out.IsEmpty())
        return;
    const PointT<std::int32_t> held = m_surfaceContent.GetOrigin().Round();
    // Moved into surface coordinates: with the content origin at (0, 100), a dirty rectangle at y
    // 150 becomes y 50.
    out.Offset(-held.x, -held.y);

    // The rectangles are cleared on the surface in a pass of their own, so the children later draw
    // over fresh pixels.
    SurfacePass pass(renderer, m_surface);
    DumpSurface(0x1, 0);
    for (const RgnLight::Node* node = out.GetFirstNode(); node != nullptr; node = node->next)
        renderer->ClearRectangle(node->ToRectT());
    DumpSurface(0x1, 2);
    pass.Finish();
}

void LControl::DumpSurface(std::uint32_t flag, std::int32_t step)
{
    // Nothing is written unless SetDebugDump set this phase's flag.
    if ((m_debugDumpFlags & flag) == 0 || m_surface.IsNull())
        return;
    const char* phase = flag == 0x1 ? "ClearDirtyRegions" : flag == 0x4 ? "DrawChildren" : "UNKNOWN";
    const Text stepText = Text::Format("%s_%d", phase, step);
    // Example: a control named root_list at paint count 12 gives root_list__000012__DrawChildren_1
    // in the dump folder.
    const Text name = Text::Format("%s__%06u__%s", m_debugName.GetCString(), m_paintCount, stepText.GetCString());
    m_surface->SaveAsPng(m_debugDumpFolder + Text("/") + name);
}

void LControl::SetDebugDump(std::uint32_t flags, const Text& folder)
{
    m_debugDumpFlags = flags;
    m_debugDumpFolder = folder;
    Text name = m_name;
    // The name is built from the root down, each ancestor prefixed with an underscore: item in
    // panel in root becomes root_panel_item.
    for (const LControl* ancestor = m_parent.Get(); ancestor != nullptr; ancestor = ancestor->m_parent.Get())
        name = ancestor->m_name + Text("_") + name;
    m_debugName = name;
}

// ---- The offscreen surface ----------------------------------------------------------

bool LControl::IsSurfaceTooSmall(const RectT<double>& content) const
{
    // Compared with the largest surface reported when offscreen rendering was turned on; content
    // exactly at the limit still fits.
    return content.width > m_surfaceMaxWidth || content.height > m_surfaceMaxHeight;
}

void LControl::ResetSurface(const RectT<double>& content)
{
    // Throws away the surface's pixels. The surface is resized to the rounded content, all of it
    // counts as held area, and the whole content is invalidated for re-rendering.
    m_surfaceContent = content;
    const RectT<std::int32_t> rounded = content.Round();
    m_surface->SetContextRect(RectT<std::int32_t>{0, 0, rounded.width, rounded.height});
    m_surfaceArea.Clear();
    m_surfaceArea.AddRect(rounded);
    m_surfaceDirty.Clear();
    InvalidateSurface(content, true);
}

VxRESULT LControl::SetOffscreenRendering(bool on)
{
    if (!on)
    {
        // Turning it off when already off, or on when already on, returns VXR_NOTHING_DONE.
        if (m_offscreen == 0)
            return VXR_NOTHING_DONE;
        m_offscreen = 0;
        // Dropping the surface and invalidating the control makes the next paint draw the children
        // directly.
        m_surface = nullptr;
        m_surfaceArea.Clear();
        m_surfaceDirty.Clear();
        Invalidate();
        return VXR_OK;
    }
    if (m_offscreen != 0)
        return VXR_NOTHING_DONE;
    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    const RCPtr<LRenderer> renderer = rootWindow.IsNull() ? RCPtr<LRenderer>() : rootWindow->GetRenderer();
    if (renderer.IsNull())
        return VXR_E_FAIL;
    RCPtr<LRenderContextInfo> surface;
    // The small context is resized later by ResetSurface; for now it supplies the renderer's
    // largest surface size.
    const VxRESULT created = renderer->CreateRenderContext(RectT<std::int32_t>{0, 0, 128, 128}, 0, true, surface);
    if (Failed(created))
        return created;
    if (surface.IsNull())
        return VXR_E_FAIL;
    const PointT<std::int32_t> largest = surface->GetMaxSurfaceSize();
    m_surfaceMaxWidth = largest.x;
    m_surfaceMaxHeight = largest.y;
    const RectT<double> content = GetVisibleContentRect();
    // Content larger than that limit leaves offscreen rendering off, and the new context is not
    // kept.
    if (IsSurfaceTooSmall(content))
        return VXR_E_FAIL;
    m_offscreen = 1;
    m_surface = surface;
    ResetSurface(content);
    return VXR_OK;
}

void LControl::UpdateOffscreenSurface()
{
    if (m_offscreen == 0 || m_surface.IsNull())
    {
        VX_ASSERT_FALSE();
        return;
    }
    const RectT<double> content = GetVisibleContentRect();
    // A control that outgrows the limit falls back to direct painting instead of failing.
    if (IsSurfaceTooSmall(content))
    {
        DebugTracer::Get().Trace(1, "Needed offscreen surface size is larger than max size renderer supports.");
        DebugTracer::Get().Trace(1, "Offscreen rendering will be shut off for the control \"%s\"", m_name.GetCString());
        SetOffscreenRendering(false);
        return;
    }
    ResetSurface(content);
}

void LControl::GetSurfaceDirtyRegion(RgnLight& out) const
{
    out.Clear();
    // A copy in surface coordinates; m_surfaceDirty itself stays in content coordinates.
    out.Append(m_surfaceDirty);
    const PointT<std::int32_t> held = m_surfaceContent.GetOrigin().Round();
    out.Offset(-held.x, -held.y);
}

VxRESULT LControl::OnBoundsChanged()
{
    m_boundsChanging = 0;
    if (m_offscreen != 0 && !m_surface.IsNull())
    {
        const RectT<double> now = GetLookBounds(-1);
        // Only a change of size rebuilds the surface; a move alone keeps its pixels.
        if (now.width != m_boundsBeforeChange.width || now.height != m_boundsBeforeChange.height)
            UpdateOffscreenSurface();
    }
    return VXR_OK;
}

VxRESULT LControl::OnScrollOffsetChanged(const PointT<double>& /*oldOffset*/, const PointT<double>& /*newOffset*/)
{
    if (m_offscreen == 0 || m_surface.IsNull())
        return VXR_OK;
    const RectT<double> content = GetVisibleContentRect();
    if (IsSurfaceTooSmall(content))
        VX_ASSERT_FALSE();
    const RectT<std::int32_t> rounded = content.Round();

    // The pixels move with the content; without a renderer to move them
    // everything is rendered again.
    const PointT<std::int32_t> shift = m_surfaceContent.GetOrigin().Round() - rounded.GetOrigin();
    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    const RCPtr<LRenderer> renderer = rootWindow.IsNull() ? RCPtr<LRenderer>() : rootWindow->GetRenderer();
    if (renderer.IsNull() || Failed(renderer->ScrollRenderContext(m_surface, shift)))
        m_surfaceArea.Clear();

    RgnLight now;
    now.AddRect(rounded);
    // Only held area inside the new content rectangle stays valid.
    m_surfaceArea.Intersect(now);
    m_surfaceContent = content;
    RgnLight exposed;
    exposed.AddRect(rounded);
    // Example: held y 100 to 400 and new content y 140 to 440 leave 140 to 400 valid and expose
    // 400 to 440, which alone is re-rendered.
    exposed.Subtract(m_surfaceArea, nullptr);
    m_surfaceArea.Clear();
    m_surfaceArea.AddRect(rounded);
    // The control itself was invalidated by the scroll.
    for (const RgnLight::Node* node = exposed.GetFirstNode(); node != nullptr; node = node->next)
        InvalidateSurface(static_cast<RectT<double>>(node->ToRectT()), false);
    return VXR_OK;
}
} // namespace Vx
