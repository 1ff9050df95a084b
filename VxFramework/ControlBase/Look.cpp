/*
 * Holds the visual parts of a skin look descriptor, lays them out for a pixel size, and draws or
 * samples them. SetDescriptor resolves every part before committing any of them, then lays the
 * look out again through SetSize, which computes the client rectangle, one rectangle per docked
 * part and the text box. Each drawing method first turns the dirty region and the look's own
 * region into paint rectangles. It then clips each rectangle against its target and the renderer's
 * clip, pushes that clip and draws. GetPixel samples the same layout: the docked parts in
 * descriptor order, then the client bitmap, then the client part. A text object exists only while
 * the descriptor has a text area, and SetText and SetFont act only then.
 */
#include "VxFramework/ControlBase/Look.h"

#include "VxFramework/ControlBase/Colorizer.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Renderer/Renderer.h"
#include "VxFramework/Utilities/Computation/MathUtils.h"
#include "VxFramework/Utilities/Graphics/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Vx
{
namespace
{
// Clamped to 0..high; a negative high gives 0.
std::int32_t ClampTo(std::int64_t value, std::int64_t high)
{
    // For example ClampTo(-3, 10) gives 0 and ClampTo(15, 10) gives 10; the 64-bit arguments let
    // callers add offsets without int overflow.
    return static_cast<std::int32_t>(std::max<std::int64_t>(0, std::min(value, high)));
}

// Kept in the int range: edges far outside a control stay far outside.
std::int32_t Saturate(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Towards zero, kept in the int range.
std::int32_t Truncate(double value)
{
    return RangeCheckedCast<std::int32_t>(std::trunc(value));
}

// A look coordinate relative to a corner, for the visual parts' float interface.
float Relative(std::int32_t value, std::int32_t corner)
{
    // The subtraction is done in 64 bits so two extreme ints cannot overflow; value 5 with corner
    // 10 gives -5.0f, a point left of the part.
    return RangeCheckedCast<float>(Saturate(static_cast<std::int64_t>(value) - corner));
}

PointT<float> ToFloatSize(const RectT<std::int32_t>& rect)
{
    return PointT<float>{RangeCheckedCast<float>(rect.width), RangeCheckedCast<float>(rect.height)};
}

// The part's colour at a point of the look, the part drawn over rect.
std::uint32_t PixelOf(const LVisualPart& part, const PointT<std::int32_t>& point, const RectT<std::int32_t>& rect)
{
    // The point is moved into the part's own coordinates, and the rectangle's size is passed as
    // the size the part is stretched to.
    return part.GetPixel(PointT<float>{Relative(point.x, rect.x), Relative(point.y, rect.y)}, ToFloatSize(rect));
}

bool HasAlpha(std::uint32_t argb)
{
    // Any nonzero alpha counts as showing something, so even an almost transparent pixel stops the
    // search in GetPixel.
    return (argb & 0xFF000000u) != 0;
}

// One axis of a docked part: the edges from the offsets that are given, the
// others from the part's extent; centred when neither edge is given.
void PlaceDockedAxis(bool hasLow, std::int32_t lowOffset, bool hasHigh, std::int32_t highOffset, std::int64_t extent,
                     std::int64_t partExtent, std::int32_t& position, std::int32_t& length)
{
    // With extent 100, low offset 10 and high offset -5, the edges are 10 and 95: position 10,
    // length 85. With only the high offset -5 and a part extent of 20, they are 75 and 95.
    std::int64_t low = hasLow ? lowOffset : 0;
    std::int64_t high = hasHigh ? extent + highOffset : extent;
    if (!hasLow)
        low = high - partExtent;
    if (!hasHigh)
        high = low + partExtent;
    // With extent 100 and part extent 20, low is 40 and high is 60; an odd remainder is dropped by
    // the integer division.
    if (!hasLow && !hasHigh)
    {
        low = (extent - partExtent) / 2;
        high = low + partExtent;
    }
    position = Saturate(low);
    length = Saturate(high - low);
}
} // namespace

LLook::LLook() = default;

LLook::~LLook() = default;

VxRESULT LLook::Create(const RCPtr<LLookDescriptor>& descriptor, bool wordWrap, RCPtr<LLook>& out)
{
    // out receives the look even when SetDescriptor fails, so the caller must check the result
    // before relying on the look's parts.
    RCPtr<LLook> look(new LLook());
    const VxRESULT result = look->SetDescriptor(descriptor, wordWrap);
    out = look;
    return result;
}

VxRESULT LLook::SetDescriptor(const RCPtr<LLookDescriptor>& descriptor, bool wordWrap)
{
    if (descriptor.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    // The parts first: a part that cannot be built leaves the look as it was.
    const auto partOf = [](const RCPtr<LVisualPartDescriptor>& part) {
        // A missing part descriptor yields a null visual part, not an error; the drawing and
        // sampling code skips null parts.
        return part.IsNull() ? RCPtr<LVisualPart>() : part->GetVisualPart();
    };
    const auto dockedPartOf = [&partOf](const RCPtr<LDockedPart>& docked) {
        return docked.IsNull() ? RCPtr<LVisualPart>() : partOf(docked->GetPart());
    };
    RCPtr<LVisualPart> textForegroundPart = partOf(descriptor->GetTextForegroundPart());
    RCPtr<LVisualPart> clientPart = dockedPartOf(descriptor->GetClientPart());
    const RCPtrArray<LDockedPart>& docked = descriptor->GetNonClientParts();
    ConstRCPtrArray<LVisualPart> nonClientParts;
    // Null entries are kept, so index i here matches index i of the docked array and of
    // mNonClientRects.
    for (std::uint32_t i = 0; i < docked.GetCount(); ++i)
        nonClientParts.Add(dockedPartOf(docked[i]));

    // From here on nothing can fail, so the look's members are replaced together.
    mDescriptor = descriptor;
    mTextForegroundPart = textForegroundPart;
    if (descriptor->HasTextArea())
    {
        // An existing text object is reused, so its text and font survive a change of descriptor.
        if (mText.IsNull())
            mText = new LFontText(StringT<char, unsigned short>(), nullptr);
        if (mText->GetWordWrap() != wordWrap)
            mText->SetWordWrap(wordWrap);
        const LLookDescriptor::TextArea& area = descriptor->GetTextArea();
        mText->SetHorizontalAlignment(area.horizontalAlignment);
        mText->SetVerticalAlignment(area.verticalAlignment);
    }
    else
    {
        // Without a text object, SetText and SetFont return VXR_NOTHING_DONE and
        // DrawTextForeground returns 1.
        mText = nullptr;
    }
    mClientPart = clientPart;
    mNonClientParts = nonClientParts;
    mNonClientRects.SetCount(nonClientParts.GetCount());

    // Laid out again from scratch at the size it had.
    const PointT<std::int32_t> size = mSize;
    // Zeroing the stored size keeps SetSize's equality check from returning early when the size
    // has not changed.
    mSize = PointT<std::int32_t>{0, 0};
    SetSize(size);
    return VXR_OK;
}

VxRESULT LLook::SetSize(const PointT<std::int32_t>& size)
{
    // An unchanged size leaves every rectangle and the stencil as they are.
    if (size == mSize)
        return VXR_NOTHING_DONE;
    mSize = size;
    const std::int64_t w = size.x;
    const std::int64_t h = size.y;

    // The right and bottom offsets are added: they are 0 or negative.
    DockInfo offsets;
    if (!mDescriptor.IsNull() && !mDescriptor->GetClientPart().IsNull())
        offsets = mDescriptor->GetClientPart()->GetDock();
    // With a width of 100, a left offset of 10 and a right offset of -5, x is 10 and width is
    // ClampTo(85, 90) = 85. A left offset of 150 gives x 100 and width 0.
    mClientRect.x = ClampTo(offsets.left, w);
    mClientRect.y = ClampTo(offsets.top, h);
    mClientRect.width = ClampTo(w + offsets.right - mClientRect.x, w - mClientRect.x);
    mClientRect.height = ClampTo(h + offsets.bottom - mClientRect.y, h - mClientRect.y);

    if (!mDescriptor.IsNull())
    {
        const RCPtrArray<LDockedPart>& docked = mDescriptor->GetNonClientParts();
        // The minimum guards against a descriptor whose docked array differs in length from the
        // rectangles sized in SetDescriptor.
        const std::uint32_t count = std::min(docked.GetCount(), mNonClientRects.GetCount());
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const DockInfo dock = docked[i].IsNull() ? DockInfo() : docked[i]->GetDock();
            const ConstRCPtr<LVisualPart>& part = mNonClientParts[i];
            const PointT<std::int32_t> partSize = part.IsNull() ? PointT<std::int32_t>{0, 0} : part->GetSize();
            // An explicit width or height in the dock overrides the part's own size; a null part
            // counts as 0 by 0.
            const std::int64_t partWidth = dock.hasWidth ? dock.width : partSize.x;
            const std::int64_t partHeight = dock.hasHeight ? dock.height : partSize.y;
            RectT<std::int32_t>& rect = mNonClientRects[i];
            PlaceDockedAxis((dock.edgeMask & DockInfo::kLeft) != 0, dock.left, (dock.edgeMask & DockInfo::kRight) != 0,
                            dock.right, w, partWidth, rect.x, rect.width);
            PlaceDockedAxis((dock.edgeMask & DockInfo::kTop) != 0, dock.top, (dock.edgeMask & DockInfo::kBottom) != 0,
                            dock.bottom, h, partHeight, rect.y, rect.height);
        }
    }

    if (!mText.IsNull() && !mDescriptor.IsNull())
    {
        const LLookDescriptor::TextArea& area = mDescriptor->GetTextArea();
        const float wf = RangeCheckedCast<float>(size.x);
        const float hf = RangeCheckedCast<float>(size.y);
        // Each edge is a fraction of the size plus a pixel offset. At width 200, leftRel 0 with
        // leftAbs 4 and rightRel 1 with rightAbs -4 give x0 4 and x1 196, a box 192 wide.
        const float x0 = wf * area.leftRel + static_cast<float>(area.leftAbs);
        const float x1 = wf * area.rightRel + static_cast<float>(area.rightAbs);
        const float y0 = hf * area.topRel + static_cast<float>(area.topAbs);
        const float y1 = hf * area.bottomRel + static_cast<float>(area.bottomAbs);
        mText->SetBoxSize(
            PointT<std::int32_t>{RangeCheckedCast<std::int32_t>(x1 - x0), RangeCheckedCast<std::int32_t>(y1 - y0)});
        // Truncation is towards zero, so an origin of -2.7 becomes -2 while the box size comes
        // from the unrounded difference.
        mTextOrigin = PointT<std::int32_t>{Truncate(x0), Truncate(y0)};
    }
    // The stencil is dropped on every layout change, so the client part and the text are pushed
    // without one until it is set again.
    mStencil = nullptr;
    return VXR_NOTHING_DONE;
}

VxRESULT LLook::SetText(const StringT<char, unsigned short>& text)
{
    if (mText.IsNull())
        return VXR_NOTHING_DONE;
    // The text object compares before it takes the text.
    return mText->SetText(text) ? VXR_NOTHING_DONE : VXR_OK;
}

VxRESULT LLook::SetFont(const RCPtr<LFont>& font)
{
    if (mText.IsNull())
        return VXR_NOTHING_DONE;
    const RCPtr<LFont>& current = mText->GetFont();
    // A null font and a null current font do not differ; only one of them being null does.
    bool differs = current.IsNull() != font.IsNull();
    if (!differs && !font.IsNull())
        differs = !(current->GetName() == font->GetName()) || current->GetSize() != font->GetSize() ||
                  current->GetStyle() != font->GetStyle();
    mText->SetFont(font);
    // The font is set in every case; only the returned 1 or 0 reports whether it differed.
    return differs ? 1 : 0;
}

VxRESULT LLook::SetClientBitmap(const RCPtr<LBitmap>& bitmap, std::int32_t resizeType, bool replacesClientPart)
{
    if (bitmap.IsNull())
    {
        if (mClientBitmapPart.IsNull())
            return VXR_NOTHING_DONE;
        mClientBitmapPart = nullptr;
        return VXR_OK;
    }
    // The picture part is built with the client rectangle's size at this call, and SetSize does
    // not rebuild it.
    mClientBitmapPart = new LVisualPart(StringT<char, unsigned short>(), bitmap, resizeType, 1.0f, nullptr,
                                        mClientRect.GetSize(), nullptr);
    mClientBitmapReplaces = replacesClientPart;
    return VXR_OK;
}

VxRESULT LLook::SetTextForegroundPart(const RCPtr<LVisualPart>& part)
{
    if (part.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    mTextForegroundPart = part;
    return VXR_OK;
}

std::uint32_t LLook::GetPixel(const PointT<std::int32_t>& point) const
{
    // Priority runs from the first docked part to the last, then to the client bitmap, then to the
    // client part.
    const std::uint32_t count = std::min(mNonClientParts.GetCount(), mNonClientRects.GetCount());
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const ConstRCPtr<LVisualPart>& part = mNonClientParts[i];
        if (part.IsNull())
            continue;
        const std::uint32_t colour = PixelOf(*part, point, mNonClientRects[i]);
        if (HasAlpha(colour))
            return colour;
    }
    if (!mClientBitmapPart.IsNull())
    {
        const std::uint32_t colour = PixelOf(*mClientBitmapPart, point, mClientRect);
        if (HasAlpha(colour))
            return colour;
    }
    if (mClientPart.IsNull())
        return LVisualPart::kNothing;
    // The client part's colour is returned even when its alpha is 0.
    return PixelOf(*mClientPart, point, mClientRect);
}

void LLook::GetPaintRegion(const RCPtr<LRenderer>& renderer, const RgnLight& dirty, RgnLight& out) const
{
    out.Clear();
    // An empty region means the look paints wherever the dirty region says.
    if (mRegion.IsEmpty())
    {
        out.Append(dirty);
        return;
    }
    const PointT<double> origin = renderer->GetOrigin();
    out.Append(mRegion);
    // The region is stored in look coordinates, so it is moved by the truncated renderer origin
    // into the dirty region's coordinates before they are intersected.
    out.Offset(Truncate(origin.x), Truncate(origin.y));
    out.Intersect(dirty);
    out.Optimize();
}

bool LLook::GetPaintClip(const RCPtr<LRenderer>& renderer, const RgnLight::Rect& dirtyRect,
                         const RectT<std::int32_t>& target, RectT<double>& clip)
{
    const PointT<double> origin = renderer->GetOrigin();
    // With a dirty left of 50 and an origin x of 20 the dirty edge is 30 in look coordinates. A
    // target at x 10, width 40 ends at 50, so a dirty right of 100 (80 after the origin) yields a
    // clip from 30 to 50.
    const double left = std::max(static_cast<double>(dirtyRect.left) - origin.x, static_cast<double>(target.x));
    const double top = std::max(static_cast<double>(dirtyRect.top) - origin.y, static_cast<double>(target.y));
    const double right = std::min(static_cast<double>(dirtyRect.right) - origin.x,
                                  static_cast<double>(target.x) + static_cast<double>(target.width));
    const double bottom = std::min(static_cast<double>(dirtyRect.bottom) - origin.y,
                                   static_cast<double>(target.y) + static_cast<double>(target.height));
    // The negated comparisons also reject NaN edges.
    if (!(right > left) || !(bottom > top))
        return false;
    clip = RectT<double>{left, top, right - left, bottom - top};
    // On both axes each rectangle must begin before the other ends.
    const RectT<double> current = renderer->GetClipRect();
    return clip.x < current.x + current.width && current.x < right && clip.y < current.y + current.height &&
           current.y < bottom;
}

std::int32_t LLook::DrawNonClientParts(const RCPtr<LRenderer>& renderer, const RgnLight& dirty)
{
    if (renderer.IsNull())
    {
        VX_ASSERT_FALSE();
        return 0;
    }
    RgnLight paint;
    GetPaintRegion(renderer, dirty, paint);
    std::int32_t result = 0;
    // The rectangles drawn are limited to the shorter of the parts and their layout rectangles.
    const std::uint32_t count = std::min(mNonClientParts.GetCount(), mNonClientRects.GetCount());
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const ConstRCPtr<LVisualPart>& part = mNonClientParts[i];
        if (part.IsNull())
            continue;
        const RectT<std::int32_t>& rect = mNonClientRects[i];
        for (const RgnLight::Node* node = paint.GetFirstNode(); node != nullptr; node = node->next)
        {
            RectT<double> clip;
            if (!GetPaintClip(renderer, *node, rect, clip))
                continue;
            // The push's lifetime ends with this iteration, so each dirty rectangle gets its own
            // clip around one draw.
            const ScopedRenderClip push(renderer, static_cast<RectT<double>>(rect), clip, nullptr);
            // A nonzero result from any part and any rectangle makes the whole call return 1.
            if (part->Draw(renderer, ToFloatSize(rect)) != 0)
                result = 1;
        }
    }
    return result;
}

std::int32_t LLook::DrawClientPart(const RCPtr<LRenderer>& renderer, const RgnLight& dirty)
{
    if (renderer.IsNull())
    {
        VX_ASSERT_FALSE();
        return 0;
    }
    // The client part is skipped only when a client bitmap exists and was set to replace it.
    const bool drawsClientPart = !mClientPart.IsNull() && (mClientBitmapPart.IsNull() || !mClientBitmapReplaces);
    if (!drawsClientPart && mClientBitmapPart.IsNull())
        return 0;
    RgnLight paint;
    GetPaintRegion(renderer, dirty, paint);
    std::int32_t result = 0;
    const PointT<float> size = ToFloatSize(mClientRect);
    for (const RgnLight::Node* node = paint.GetFirstNode(); node != nullptr; node = node->next)
    {
        RectT<double> clip;
        if (!GetPaintClip(renderer, *node, mClientRect, clip))
            continue;
        const ScopedRenderClip push(renderer, static_cast<RectT<double>>(mClientRect), clip, mStencil);
        if (drawsClientPart && mClientPart->Draw(renderer, size) != 0)
            result = 1;
        // The bitmap is drawn after the client part inside the same clip, so it lies over it.
        if (!mClientBitmapPart.IsNull() && mClientBitmapPart->Draw(renderer, size) != 0)
            result = 1;
    }
    return result;
}

RectT<std::int32_t> LLook::GetTextRect() const
{
    const PointT<std::int32_t> size = mText.IsNull() ? PointT<std::int32_t>{0, 0} : mText->GetBoxSize();
    return RectT<std::int32_t>{mTextOrigin.x, mTextOrigin.y, size.x, size.y};
}

std::int32_t LLook::DrawTextForeground(const RCPtr<LRenderer>& renderer, const RgnLight& dirty,
                                       const PointT<double>& offset)
{
    // A look without a text area returns 1 before the renderer is checked.
    if (mText.IsNull())
        return 1;
    if (renderer.IsNull())
    {
        VX_ASSERT_FALSE();
        return 0;
    }
    RgnLight paint;
    GetPaintRegion(renderer, dirty, paint);
    const RectT<std::int32_t> textRect = GetTextRect();
    const RectT<double> textArea = static_cast<RectT<double>>(textRect);
    const RectT<double> lookArea{0.0, 0.0, static_cast<double>(mSize.x), static_cast<double>(mSize.y)};
    for (const RgnLight::Node* node = paint.GetFirstNode(); node != nullptr; node = node->next)
    {
        RectT<double> clip;
        if (!GetPaintClip(renderer, *node, textRect, clip))
            continue;
        // The outer push covers the whole look with the stencil; the inner push below narrows
        // drawing to the text box.
        const ScopedRenderClip look(renderer, lookArea, clip, mStencil);
        // Text is drawn in one solid colour.
        const RCPtr<LVisualPart> part = mTextForegroundPart;
        // The checks run per dirty rectangle, so nothing throws when no dirty rectangle meets the
        // text box.
        if (!part.IsNull() && !part->GetBitmap().IsNull())
            VX_THROW(std::domain_error, "Bitmap fill for text foreground part not yet implemented.");
        if (part.IsNull() || part->GetColorizer().IsNull())
        {
            VX_ASSERT_FALSE();
            continue;
        }
        const std::int32_t type = part->GetColorizer()->GetType();
        if (type == LColorizer::kLinearGradient || type == LColorizer::kRadialGradient)
            VX_THROW(std::domain_error, "Gradient fill for text foreground part not yet implemented.");
        // The text box is both bounds and clip here; it has no stencil.
        const ScopedRenderClip text(renderer, textArea, textArea, nullptr);
        DrawTextLines(renderer, *part, offset);
    }
    return 0;
}

void LLook::DrawTextLines(const RCPtr<LRenderer>& renderer, const LVisualPart& part, const PointT<double>& offset)
{
    const RCPtr<LFont>& font = mText->GetFont();
    if (font.IsNull())
    {
        VX_ASSERT_FALSE();
        return;
    }
    const std::uint32_t count = mText->GetLineCount();
    // The colour is read from the part's source pixel at 0,0, so one colour is used for every
    // line.
    const Color colour(part.GetSourcePixel(PointT<std::int32_t>{0, 0}));
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const RectT<float> rect = mText->GetLineRect(i);
        // A line at x 12.6 with an offset of 3 is drawn at 9.6, rounded to an integer pixel.
        const PointT<std::int32_t> position{RoundToInt(static_cast<double>(rect.x) - offset.x),
                                            RoundToInt(static_cast<double>(rect.y) - offset.y)};
        renderer->DrawText(mText->GetLineText(i), font, position, colour);
    }
}
} // namespace Vx
