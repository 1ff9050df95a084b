/*
 * Renders into JUCE images. Each context owns two surfaces of the same size and draws into the
 * front one through a Graphics that exists between BeginDrawing and EndDrawing. An offscreen
 * context keeps its picture, SwapSurfaces exchanges the two surfaces, and Present copies the dirty
 * rectangles of the front image into the target Graphics. Opaque image copies can be deferred:
 * DeferOpaqueCopy records a source and area, and later drawing either drops covered pixels through
 * CoverDeferred or flushes the overlapped ones through WriteDeferred(area). Each step that hands
 * out, presents, swaps or saves the front image first writes whatever is still deferred.
 */
#include "VxFramework/Renderer/JUCE/JUCERenderContextInfo.h"

#include "JuceBackend/juce_linuxfb_ScreenRenderer.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Renderer/JUCE/OutputStreamImpl.h"
#include "VxFramework/Utilities/Storage/VxArray.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace Vx
{
namespace
{
// Copies a row of pixels.  The gaps between a screen's panels are rows of a
// few pixels, too short for the C library's block copy to pay for its call.
void CopyPixels(std::uint8_t* to, const std::uint8_t* from, int count)
{
    constexpr int kBlock = 4;
    constexpr std::size_t kBlockBytes = kBlock * sizeof(juce::PixelARGB);
    // Rows longer than 64 pixels take one block copy; shorter rows go four pixels at a time, then
    // singly: 10 pixels copy blocks at 0 and 4, then pixels 8 and 9.
    if (count > 64)
    {
        std::memcpy(to, from, static_cast<std::size_t>(count) * sizeof(juce::PixelARGB));
        return;
    }
    int x = 0;
    for (; x + kBlock <= count; x += kBlock)
        std::memcpy(to + x * sizeof(juce::PixelARGB), from + x * sizeof(juce::PixelARGB), kBlockBytes);
    for (; x < count; ++x)
        std::memcpy(to + x * sizeof(juce::PixelARGB), from + x * sizeof(juce::PixelARGB), sizeof(juce::PixelARGB));
}
} // namespace

// One recorded opaque copy from a source image into the front surface, written only when its
// pixels are about to be drawn over, read, presented or replaced.
struct LJUCERenderContextInfo::DeferredCopy
{
    juce::Image source;
    juce::Point<int> sourceOffset;
    // When positive and below the source height, source rows repeat with this period, so a short
    // source can fill a tall area.
    int rowPeriod = 0;
    // Front-surface pixels still to be copied.
    juce::RectangleList<int> area;
    // An area known to hold none of them: drawing within it needs no write.
    juce::Rectangle<int> clean;

    // Copies the rectangle's rows, which lie within the source once moved.
    // The target by reference: a copy's reference count would be changed
    // after the rows' stores, waiting for every one of them to complete.
    void Write(juce::Image& target, const juce::Rectangle<int>& rect) const
    {
        const juce::Image::BitmapData to(target, rect.getX(), rect.getY(), rect.getWidth(), rect.getHeight(),
                                         juce::Image::BitmapData::readWrite);
        const juce::Image::BitmapData from(source, juce::Image::BitmapData::readOnly);
        const bool periodic = rowPeriod > 0 && rowPeriod < from.height;
        // The target column moved into source coordinates; the row is moved the same way below.
        const int column = rect.getX() - sourceOffset.x;
        for (int row = 0; row < rect.getHeight(); ++row)
        {
            int sourceRow = rect.getY() + row - sourceOffset.y;
            // With a period of 4 and a source offset row of 0, target row 10 reads source row 2.
            if (periodic)
                sourceRow %= rowPeriod;
            CopyPixels(to.getLinePointer(row), from.getPixelPointer(column, sourceRow), rect.getWidth());
        }
    }
};

RCPtr<LJUCERendererOffscreenSurface> LJUCERendererOffscreenSurface::Create(const PointT<std::int32_t>& size,
                                                                           std::intptr_t windowHandle)
{
    RCPtr<LJUCERendererOffscreenSurface> surface(new LJUCERendererOffscreenSurface(windowHandle));
    // Resize is what allocates the image, so a surface from Create always has one.
    surface->Resize(size);
    return surface;
}

LJUCERendererOffscreenSurface::LJUCERendererOffscreenSurface(std::intptr_t windowHandle) : mWindowHandle(windowHandle)
{
}

LJUCERendererOffscreenSurface::~LJUCERendererOffscreenSurface()
{
    // The graphics goes first because it draws into the image.
    EndDrawing();
    ReleaseImage();
}

void LJUCERendererOffscreenSurface::BeginDrawing()
{
    VX_ASSERT(mImage != nullptr && mGraphics == nullptr);
    // Drawing needs an image and must not be begun twice; where the assertion is compiled out,
    // such a call does nothing.
    if (mImage == nullptr || mGraphics != nullptr)
        return;
    // The screens' renderer: JUCE's pixels, with solid fills and whole-pixel
    // image copies (most of a full paint) written a block at a time.
    mContext = juce::LinuxFbScreenRenderer::create(*mImage);
    mGraphics = std::make_unique<juce::Graphics>(*mContext);
}

void LJUCERendererOffscreenSurface::EndDrawing()
{
    // The Graphics uses the context, so it is destroyed before it.
    mGraphics.reset();
    mContext.reset();
}

void LJUCERendererOffscreenSurface::CreateImage(const PointT<std::int32_t>& size)
{
    VX_ASSERT(mImage == nullptr && mGraphics == nullptr);
    // A graphics open on the old image would draw into freed pixels.
    EndDrawing();
    // Sides below 1 become 1, and the image starts cleared.
    mImage = std::make_unique<juce::Image>(juce::Image::ARGB, std::max(size.x, 1), std::max(size.y, 1), true,
                                           juce::NativeImageType());
    VX_ASSERT(mImage->isValid());
}

void LJUCERendererOffscreenSurface::ReleaseImage()
{
    mImage.reset();
}

void LJUCERendererOffscreenSurface::Resize(const PointT<std::int32_t>& size)
{
    VX_ASSERT(mGraphics == nullptr);
    EndDrawing();
    ReleaseImage();
    CreateImage(size);
}

PointT<std::int32_t> LJUCERendererOffscreenSurface::GetSize() const
{
    if (mImage == nullptr)
        return PointT<std::int32_t>{0, 0};
    return PointT<std::int32_t>{mImage->getWidth(), mImage->getHeight()};
}

RCPtr<LJUCERenderContextInfo> LJUCERenderContextInfo::Create(const RectT<std::int32_t>& rect,
                                                             std::intptr_t windowHandle, bool offscreen)
{
    RCPtr<LJUCERenderContextInfo> context(new LJUCERenderContextInfo(rect, windowHandle, offscreen));
    const PointT<std::int32_t> size = context->GetSurfaceSize();
    // Larger surfaces are not allocated: their owners keep to the maximum, and
    // what lies beyond it is clipped away.
    VX_ASSERT(size.x >= rect.width && size.y >= rect.height);
    // Both surfaces get the same size, so swapping them never changes the size being drawn to.
    context->mFrontSurface = LJUCERendererOffscreenSurface::Create(size, windowHandle);
    context->mBackSurface = LJUCERendererOffscreenSurface::Create(size, windowHandle);
    return context;
}

LJUCERenderContextInfo::LJUCERenderContextInfo(const RectT<std::int32_t>& rect, std::intptr_t windowHandle,
                                               bool offscreen)
    : LRenderContextInfo(rect, windowHandle, offscreen), mDeferred(std::make_unique<DeferredCopy>())
{
}

LJUCERenderContextInfo::~LJUCERenderContextInfo()
{
    VX_ASSERT(mTargetGraphics == nullptr);
}

PointT<std::int32_t> LJUCERenderContextInfo::GetMaxSurfaceSize() const
{
    return PointT<std::int32_t>{kMaxSurfaceSide, kMaxSurfaceSide};
}

PointT<std::int32_t> LJUCERenderContextInfo::GetSurfaceSize() const
{
    const RectT<std::int32_t>& rect = GetContextRect();
    // A zero width becomes 1, and a width past the maximum becomes kMaxSurfaceSide.
    return PointT<std::int32_t>{std::clamp(rect.width, 1, kMaxSurfaceSide),
                                std::clamp(rect.height, 1, kMaxSurfaceSide)};
}

void LJUCERenderContextInfo::SetTargetGraphics(juce::Graphics* graphics)
{
    VX_ASSERT(!IsOffscreen());
    mTargetGraphics = graphics;
}

juce::Graphics* LJUCERenderContextInfo::GetGraphics() const
{
    // Offscreen and double-buffered contexts draw into the front surface; otherwise drawing goes
    // straight to the target set by SetTargetGraphics, which may be null.
    if (IsOffscreen() || mDoubleBuffered)
    {
        juce::Graphics* graphics = mFrontSurface.IsNull() ? nullptr : mFrontSurface->GetGraphics();
        VX_ASSERT(graphics != nullptr);
        return graphics;
    }
    return mTargetGraphics;
}

juce::Image* LJUCERenderContextInfo::GetFrontImage() const
{
    VX_ASSERT(IsOffscreen() || mDoubleBuffered);
    // The caller reads the pixels, so deferred copies must be in them first.
    WriteDeferred();
    juce::Image* image = mFrontSurface.IsNull() ? nullptr : mFrontSurface->GetImage();
    VX_ASSERT(image != nullptr);
    return image;
}

void LJUCERenderContextInfo::PrepareSurfaces()
{
    const PointT<std::int32_t> current = mFrontSurface->GetSize();
    const PointT<std::int32_t> wanted = GetSurfaceSize();
    // Surfaces only grow: a smaller wanted size keeps the current images, and growing recreates
    // both, cleared.
    if (current.x < wanted.x || current.y < wanted.y)
    {
        // Whatever was deferred belonged to the picture that is dropped.
        mDeferred->area.clear();
        VX_ASSERT(wanted.x >= GetContextRect().width && wanted.y >= GetContextRect().height);
        mFrontSurface->Resize(wanted);
        mBackSurface->Resize(wanted);
    }
    // Opens drawing on the front surface; drawing must not already be open there.
    mFrontSurface->BeginDrawing();
}

void LJUCERenderContextInfo::Present()
{
    WriteDeferred();
    mFrontSurface->EndDrawing();
    if (IsOffscreen())
        return;

    VX_ASSERT(mTargetGraphics != nullptr);
    const juce::Image* front = mFrontSurface->GetImage();
    if (mTargetGraphics == nullptr || front == nullptr)
        return;

    Array<RectT<std::int32_t>> rects;
    GetDirtyRegion().GetRects(rects);
    const juce::Rectangle<int> bounds = front->getBounds();
    // Each dirty rectangle is cut to the image: x of -5 and width 20 against a right edge of 100
    // gives 0 to 15. The 64-bit sum keeps x plus width from overflowing.
    for (std::uint32_t i = rects.GetCount(); i > 0; --i)
    {
        const RectT<std::int32_t>& rect = rects[i - 1];
        // Only what the front image holds: JUCE would stretch a source
        // rectangle that it has to cut.
        const juce::Rectangle<int> area = juce::Rectangle<int>::leftTopRightBottom(
            std::clamp(rect.x, 0, bounds.getRight()), std::clamp(rect.y, 0, bounds.getBottom()),
            static_cast<int>(
                std::clamp<std::int64_t>(static_cast<std::int64_t>(rect.x) + rect.width, 0, bounds.getRight())),
            static_cast<int>(
                std::clamp<std::int64_t>(static_cast<std::int64_t>(rect.y) + rect.height, 0, bounds.getBottom())));
        if (area.isEmpty())
            continue;
        // Destination and source rectangles are equal, so JUCE copies without scaling.
        mTargetGraphics->drawImage(*front, area.getX(), area.getY(), area.getWidth(), area.getHeight(), area.getX(),
                                   area.getY(), area.getWidth(), area.getHeight(), false);
    }
}

void LJUCERenderContextInfo::SwapSurfaces()
{
    // Deferred pixels belong to the current front image and must land in it before it becomes the
    // back one.
    WriteDeferred();
    mFrontSurface->EndDrawing();
    std::swap(mFrontSurface, mBackSurface);
    mFrontSurface->BeginDrawing();
}

void LJUCERenderContextInfo::DeferOpaqueCopy(const juce::Image& source, const juce::Point<int>& sourceOffset,
                                             int rowPeriod, const juce::Rectangle<int>& area)
{
    // One deferred source at a time: the previous one is written where the
    // new one does not replace it.
    mDeferred->area.subtract(area);
    WriteDeferred();
    mDeferred->source = source;
    mDeferred->sourceOffset = sourceOffset;
    mDeferred->rowPeriod = rowPeriod;
    mDeferred->area = area;
    // Nothing is yet known to be free of the new copy's pixels.
    mDeferred->clean = {};
}

void LJUCERenderContextInfo::CoverDeferred(const juce::Rectangle<int>& area)
{
    // Painting over an area makes the deferred pixels under it unnecessary; an area inside clean
    // has none to drop.
    if (!mDeferred->clean.contains(area))
        mDeferred->area.subtract(area);
}

void LJUCERenderContextInfo::WriteDeferred(const juce::Rectangle<int>& area) const
{
    DeferredCopy& deferred = *mDeferred;
    // Nothing deferred, or an area already known to be free of deferred pixels, needs no write.
    if (deferred.area.isEmpty() || deferred.clean.contains(area))
        return;
    if (deferred.area.intersectsRectangle(area))
    {
        juce::Image* target = mFrontSurface.IsNull() ? nullptr : mFrontSurface->GetImage();
        // Only the deferred pixels inside the area are written now; the rest stay deferred.
        juce::RectangleList<int> part(deferred.area);
        part.clipTo(area);
        deferred.area.subtract(area);
        if (target != nullptr)
            for (const juce::Rectangle<int>& rect : part)
                deferred.Write(*target, rect);
    }
    // After this call the area holds no deferred pixels, so later drawing within it can skip the
    // check.
    deferred.clean = area;
}

void LJUCERenderContextInfo::WriteDeferred() const
{
    DeferredCopy& deferred = *mDeferred;
    juce::Image* target = mFrontSurface.IsNull() ? nullptr : mFrontSurface->GetImage();
    if (target != nullptr)
        for (const juce::Rectangle<int>& rect : deferred.area)
            deferred.Write(*target, rect);
    deferred.area.clear();
    // Drops the reference to the source image once its pixels are written.
    deferred.source = juce::Image();
}

void LJUCERenderContextInfo::SaveAsPng(const Text& name)
{
    WriteDeferred();
    const juce::Image* image = mFrontSurface.IsNull() ? nullptr : mFrontSurface->GetImage();
    VX_ASSERT(image != nullptr);
    if (image == nullptr)
        return;
    // The file name is the given name with ".png" appended.
    OutputStreamImpl stream(std::string(name.GetCString()) + ".png");
    juce::PNGImageFormat png;
    const bool written = stream.IsOpen() && png.writeImageToStream(*image, stream);
    stream.flush();
    VX_ASSERT(written && stream.IsGood());
}
} // namespace Vx
