/*
 * Describes skin pieces and builds visual parts from them lazily. A visual-part descriptor checks
 * its size when constructed, and GetVisualPart charges a shared pixel budget before decoding
 * anything: once for the part's own bitmap and once for each source picture file not yet charged.
 * The charge is refunded when building fails and is kept until TakeVisualPart hands the cached
 * part back. Look descriptors collect docked non-client parts and an optional text area. Control
 * descriptors form a tree of children that can be cloned from a template and ordered by layout
 * order.
 */
#include "VxFramework/ControlBase/SkinDescriptors.h"

#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/Graphics/Bitmap.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

namespace Vx
{
LVisualPartDescriptor::LVisualPartDescriptor(const Text& name, const BitmapSource& image,
                                             const PointT<std::int32_t>& size, std::int32_t resizeType,
                                             const RCPtr<LColorizer>& colorizer, float alphaModulation,
                                             const BitmapSource& mask, const RCPtr<LVisualPartBudget>& budget)
    : mName(name), mImage(image), mSize(size), mResizeType(resizeType), mColorizer(colorizer),
      mAlphaModulation(alphaModulation), mMask(mask), mBudget(budget)
{
    // A named image fixes the size: the stated size is asserted to match, then replaced by the
    // image's width and height.
    if (!mImage.file.IsEmpty())
    {
        const PointT<std::int32_t> imageSize{mImage.width, mImage.height};
        VX_ASSERT(imageSize == mSize);
        mSize = imageSize;
    }
    // The mask must already have the final size; it is not resized.
    if (!mMask.file.IsEmpty())
        VX_ASSERT(mMask.width == mSize.x && mMask.height == mSize.y);
    VX_ASSERT(IsBuildableSize());
}

bool LVisualPartDescriptor::IsBuildableSize() const noexcept
{
    // A gradient can be drawn without any picture, so such a part needs at least one pixel per
    // side; any other part may be 0 x 0.
    const bool fromColorizerAlone =
        mImage.file.IsEmpty() && mMask.file.IsEmpty() && !mColorizer.IsNull() &&
        (mColorizer->GetType() == LColorizer::kLinearGradient || mColorizer->GetType() == LColorizer::kRadialGradient);
    const std::int32_t least = fromColorizerAlone ? 1 : 0;
    // The area is multiplied in 64 bits, so two large sides cannot overflow before the limit
    // check.
    return mSize.x >= least && mSize.x <= kMaxVisualPartSide && mSize.y >= least && mSize.y <= kMaxVisualPartSide &&
           static_cast<std::int64_t>(mSize.x) * mSize.y <= kMaxVisualPartPixels;
}

// A file's pixels are charged only for its first user, e.g. with 1000 left, a 100-pixel part using
// a new 400-pixel file and a file already in use needs 500 and leaves 500.
bool LVisualPartBudget::Charge(std::int64_t ownPixels, const std::vector<File>& files)
{
    std::int64_t needed = ownPixels;
    for (const auto& [path, pixels] : files)
    {
        if (mFileUsers.count(path) == 0)
            needed += pixels;
    }
    // All or nothing: on refusal neither the amount left nor any file's user count changes.
    if (needed > mLeft)
        return false;
    mLeft -= needed;
    // Users are counted for every file, including ones charged earlier, so Refund credits a file
    // back only when its last user leaves.
    for (const auto& file : files)
        ++mFileUsers[file.first];
    return true;
}

void LVisualPartBudget::Refund(std::int64_t ownPixels, const std::vector<File>& files)
{
    // Own pixels always come back; a file's pixels return only with its last user.
    mLeft += ownPixels;
    for (const auto& [path, pixels] : files)
    {
        const auto found = mFileUsers.find(path);
        if (found == mFileUsers.end())
        {
            // A file with no users was never charged here; after the assertion it is skipped.
            VX_ASSERT_FALSE();
            continue;
        }
        if (--found->second == 0)
        {
            mFileUsers.erase(found);
            mLeft += pixels;
        }
    }
}

LVisualPartDescriptor::~LVisualPartDescriptor() = default;

namespace
{
// The rectangle of the image file; null (after an assertion) when the file
// gives no picture.
RCPtr<LBitmap> LoadSource(const BitmapSource& source)
{
    // Loads through the shared bitmap cache, then cuts the source rectangle out of the picture.
    const RCPtr<LBitmap> image = LBitmap::LoadCached(source.file);
    if (image.IsNull())
    {
        VX_ASSERT_FALSE();
        return nullptr;
    }
    return LBitmap::CreateSubBitmap(image, RectT<std::int32_t>{source.x, source.y, source.width, source.height});
}
// The size of the part cut from the source (the whole picture when the
// rectangle is empty), read from the file's header; the file joins files
// once.  False (after an assertion) when the file gives no picture within
// the bounds.
bool SourceSize(const BitmapSource& source, PointT<std::int32_t>& size, std::vector<LVisualPartBudget::File>& files)
{
    PointT<std::int32_t> picture;
    if (!LBitmap::GetImageFileSize(source.file, picture))
    {
        VX_ASSERT_FALSE();
        return false;
    }
    // A width or height of 0 or less means the whole picture, e.g. 0 x 20 over a 64 x 64 picture
    // gives 64 x 64.
    size = source.width > 0 && source.height > 0 ? PointT<std::int32_t>{source.width, source.height} : picture;
    const bool known =
        std::any_of(files.begin(), files.end(), [&](const auto& file) { return file.first == source.file; });
    // A file is charged for its whole picture even when only a rectangle is cut from it, and is
    // listed once even when the mask and the image share it.
    if (!known)
        files.emplace_back(source.file, static_cast<std::int64_t>(picture.x) * picture.y);
    return true;
}

// Gives a charge back unless the part it paid for was kept.
struct ChargeGuard
{
    ~ChargeGuard()
    {
        if (budget != nullptr)
            budget->Refund(pixels, *files);
    }

    // Null means there is nothing to refund: no charge was made, or it was kept.
    LVisualPartBudget* budget;
    std::int64_t pixels;
    // Points to GetVisualPart's local list, which is declared before the guard and so outlives it.
    const std::vector<LVisualPartBudget::File>* files;
};
} // namespace

RCPtr<LVisualPart> LVisualPartDescriptor::GetVisualPart()
{
    // Built once and cached; later calls return the same part until TakeVisualPart releases it.
    if (!mVisualPart.IsNull())
        return mVisualPart;
    // Left out: nothing is built at a size no screen shows, or at none.
    if (!IsBuildableSize() || mRefused)
        return nullptr;

    // What the part will hold, known before anything is decoded: the
    // pictures it is cut from, and its own bitmap when it is colourised.
    std::vector<LVisualPartBudget::File> files;
    PointT<std::int32_t> maskSize;
    if (!mMask.file.IsEmpty() && !SourceSize(mMask, maskSize, files))
        return nullptr;
    PointT<std::int32_t> imageSize;
    if (!mImage.file.IsEmpty() && !SourceSize(mImage, imageSize, files))
        return nullptr;
    // The part takes the image's size, else the mask's, else the descriptor's own.
    const PointT<std::int32_t> partSize = !mImage.file.IsEmpty() ? imageSize : !mMask.file.IsEmpty() ? maskSize : mSize;
    // A colourised part gets its own bitmap whenever there is a picture to colour or a gradient to
    // draw, e.g. a 32 x 16 colourised image charges 512 own pixels besides its file.
    const bool ownBitmap = !mColorizer.IsNull() && (!mImage.file.IsEmpty() || !mMask.file.IsEmpty() ||
                                                    mColorizer->GetType() == LColorizer::kLinearGradient ||
                                                    mColorizer->GetType() == LColorizer::kRadialGradient);
    const std::int64_t ownPixels = ownBitmap ? static_cast<std::int64_t>(partSize.x) * partSize.y : 0;
    // Armed only once a charge succeeds; from then on every return below refunds it.
    ChargeGuard charge{nullptr, ownPixels, &files};
    if (!mBudget.IsNull())
    {
        if (!mBudget->Charge(ownPixels, files))
        {
            VX_ASSERT_FALSE();
            // The refusal is remembered, so later calls return null without asking the budget
            // again.
            mRefused = true;
            return nullptr;
        }
        charge.budget = mBudget.Get();
    }

    RCPtr<LBitmap> mask;
    if (!mMask.file.IsEmpty())
    {
        mask = LoadSource(mMask);
        if (mask.IsNull())
            return nullptr;
    }
    RCPtr<LVisualPart> part;
    if (mImage.file.IsEmpty())
    {
        // A mask without an image and without a colorizer gives nothing to build; the guard
        // refunds the charge.
        if (mColorizer.IsNull())
            return nullptr;
        part = new LVisualPart(mName, nullptr, mResizeType, mAlphaModulation, mColorizer, mSize, mask);
    }
    else
    {
        const RCPtr<LBitmap> bitmap = LoadSource(mImage);
        if (bitmap.IsNull())
            return nullptr;
        // The part takes the size of the cut bitmap, not mSize.
        part = new LVisualPart(mName, bitmap, mResizeType, mAlphaModulation, mColorizer,
                               PointT<std::int32_t>{bitmap->GetWidth(), bitmap->GetHeight()}, mask);
    }
    mVisualPart = part;
    // Disarms the guard; the charge is recorded so TakeVisualPart can refund exactly this amount.
    charge.budget = nullptr;
    mChargedPixels = ownPixels;
    mChargedFiles = std::move(files);
    part->SetDescriptor(RCPtr<LVisualPartDescriptor>(this));
    // The cache's reference belongs to the cycle through the back reference.
    part->AdjustContainedRefCount(1);
    return part;
}

RCPtr<LVisualPart> LVisualPartDescriptor::TakeVisualPart(const LVisualPart* part) noexcept
{
    // Only the cached part can be taken; any other pointer, or null, leaves the charge in place.
    if (mVisualPart.Get() != part || part == nullptr)
        return nullptr;
    if (!mBudget.IsNull())
        mBudget->Refund(mChargedPixels, mChargedFiles);
    mChargedPixels = 0;
    mChargedFiles.clear();
    // Moving out empties the cache, so the next GetVisualPart builds and charges a new part.
    return std::move(mVisualPart);
}

LDockedPart::LDockedPart(const RCPtr<LVisualPartDescriptor>& part, const DockInfo& dock) : mPart(part), mDock(dock)
{
    // The mask must fit in four bits, 0 to 15.
    VX_ASSERT(dock.edgeMask <= 15);
}

LDockedPart::~LDockedPart() = default;

LLookDescriptor::LLookDescriptor(const Text& name) : mName(name) {}

LLookDescriptor::~LLookDescriptor() = default;

RCPtr<LLookDescriptor> LLookDescriptor::Create(const Text& name)
{
    // Allocation failure becomes a null result instead of an exception.
    try
    {
        return RCPtr<LLookDescriptor>(new LLookDescriptor(name));
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

VxRESULT LLookDescriptor::AddNonClientPart(const RCPtr<LDockedPart>& part)
{
    // Add returns an index or a failure code; only a failure is passed on.
    const VxRESULT index = mNonClientParts.Add(part);
    return Failed(index) ? index : VXR_OK;
}

void LLookDescriptor::SetTextArea(const TextArea& area, const RCPtr<LVisualPartDescriptor>& foregroundPart)
{
    mTextArea = area;
    mTextForegroundPart = foregroundPart;
    // A separate flag marks the text area as set, even when the area holds default values.
    mHasTextArea = true;
}

bool LControlDescriptor::LayoutLessFunctor::operator()(const RCPtr<LControlDescriptor>& a,
                                                       const RCPtr<LControlDescriptor>& b) const
{
    // A missing descriptor or layout sorts as order 0.
    const auto order = [](const RCPtr<LControlDescriptor>& descriptor) {
        if (descriptor.IsNull() || descriptor->GetLayout().IsNull())
            return std::int32_t{0};
        return descriptor->GetLayout()->LayoutOrder;
    };
    return order(a) < order(b);
}

LControlDescriptor::LControlDescriptor(const Text& className, const Text& name, LControlDescriptor* parent)
    : mClassName(className), mName(name), mParent(parent)
{
}

LControlDescriptor::~LControlDescriptor() = default;

RCPtr<LControlDescriptor> LControlDescriptor::Clone(const RCPtr<LControlDescriptor>& templateDescriptor,
                                                    const Text& name)
{
    if (templateDescriptor.IsNull())
    {
        VX_ASSERT_FALSE();
        return nullptr;
    }
    const LControlDescriptor& source = *templateDescriptor;
    // An empty name keeps the template's; the parent pointer is copied as is, and the clone is not
    // added to that parent's children.
    RCPtr<LControlDescriptor> clone(
        new LControlDescriptor(source.mClassName, name.IsEmpty() ? source.mName : name, source.mParent));
    // The child array is copied; the children themselves are shared.
    clone->mChildren = source.mChildren;
    clone->mSkin = source.mSkin;
    clone->mLayout = source.mLayout;
    clone->mCreateParams = source.mCreateParams;
    clone->mCreator = source.mCreator;
    return clone;
}

RCPtr<LControlDescriptor> LControlDescriptor::Create(const RCPtr<LControlDescriptor>& templateDescriptor,
                                                     const Text& name, const RCPtr<LLayoutDescriptor>& layout)
{
    // A clone whose layout is replaced, even by a null layout.
    RCPtr<LControlDescriptor> descriptor = Clone(templateDescriptor, name);
    if (!descriptor.IsNull())
        descriptor->mLayout = layout;
    return descriptor;
}

VxRESULT LControlDescriptor::SortChildren()
{
    // Fewer than two children are already in order.
    const std::uint32_t count = mChildren.GetCount();
    if (count < 2)
        return VXR_OK;
    std::vector<RCPtr<LControlDescriptor>> sorted;
    sorted.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        sorted.push_back(mChildren[i]);
    // Stable, so children with equal layout order keep the order they were added in.
    std::stable_sort(sorted.begin(), sorted.end(), LayoutLessFunctor());
    // Written back in place; the child count does not change.
    for (std::uint32_t i = 0; i < count; ++i)
        mChildren[i] = sorted[i];
    return VXR_OK;
}

VxRESULT LControlDescriptor::AddChild(const RCPtr<LControlDescriptor>& child)
{
    // Null children are refused up front; any failure from Add is returned as is.
    if (child.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    const VxRESULT index = mChildren.Add(child);
    return Failed(index) ? index : VXR_OK;
}
} // namespace Vx
