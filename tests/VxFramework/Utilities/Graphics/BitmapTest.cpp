// Bitmaps on JUCE images: the path cache, sub-bitmaps, fills, colourising and
// pixel access, checked on the pixels of image files the tests write.

#include "VxFramework/Utilities/Graphics/Bitmap.h"

#include "VxFramework/ControlBase/Colorizer.h"
#include "VxFramework/Utilities/Graphics/ImageFileSize.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/MalformedText.h"
#include "tests/support/ScopedFolders.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using Vx::Color;
using Vx::LBitmap;
using Vx::RCPtr;
using Text = Vx::StringT<char, unsigned short>;
using Rect = Vx::RectT<std::int32_t>;
using Size = Vx::PointT<std::int32_t>;

// One step of an 8-bit channel as a float; it is the default tolerance for colour comparisons.
constexpr float kChannelStep = 1.0f / 255.0f;

// Builds a Color from four channels in the 0 to 1 range used throughout.
Color MakeColor(float red, float green, float blue, float alpha)
{
    Color color;
    color.red = red;
    color.green = green;
    color.blue = blue;
    color.alpha = alpha;
    return color;
}

RCPtr<Vx::LColorizer> Solid(const Color& color)
{
    // A solid colorizer of kind 0 in the given colour, with zeroed points and a default second
    // colour.
    return RCPtr<Vx::LColorizer>(new Vx::LColorizer("solid", 0, color, 0, 0, 0, 0, Color()));
}

RCPtr<Vx::LColorizer> Gradient(const Color& from, const Color& to)
{
    // A colorizer of kind 1 running from point (0, 0) to point (1, 1).
    return RCPtr<Vx::LColorizer>(new Vx::LColorizer("gradient", 1, from, 0, 0, 1, 1, to));
}

// A gradient colorizer of any kind, made from two packed ARGB colours, with its start and end
// points given as fractions of the fill's width and height.
RCPtr<Vx::LColorizer> Gradient(std::int32_t type, std::uint32_t from, std::uint32_t to, float startX, float startY,
                               float endX, float endY)
{
    return RCPtr<Vx::LColorizer>(
        new Vx::LColorizer("gradient", type, Color(from), startX, startY, endX, endY, Color(to)));
}

// Compares every channel, alpha included, within the tolerance, which is one 8-bit step unless
// given.
void ExpectColorNear(const Color& actual, const Color& expected, float tolerance = kChannelStep)
{
    EXPECT_NEAR(actual.red, expected.red, tolerance);
    EXPECT_NEAR(actual.green, expected.green, tolerance);
    EXPECT_NEAR(actual.blue, expected.blue, tolerance);
    EXPECT_NEAR(actual.alpha, expected.alpha, tolerance);
}

// The stored 32-bit pixel as unsigned, so it can be compared with ARGB hex constants and shifted
// to take out channels.
std::uint32_t RawPixel(const Vx::IPixelBuffer<std::int32_t>& buffer, int x, int y)
{
    return static_cast<std::uint32_t>(*buffer.GetPixel(x, y));
}

// An image whose every pixel tells its position: red = x, green = y, blue 7.
juce::Image PositionImage(juce::Image::PixelFormat format, int width, int height)
{
    // Created cleared; x and y are cast to 8 bits, so positions of 256 or more would wrap.
    juce::Image image(format, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt(x, y, juce::Colour(static_cast<juce::uint8>(x), static_cast<juce::uint8>(y), 7));
    return image;
}

class Bitmaps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Counts fixtures in this process; together with the process id it gives each test its own
        // folder.
        static int sequence = 0;
        mDirectory = std::filesystem::temp_directory_path()
            / ("vx-bitmaps-" + std::to_string(getpid()) + "-" + std::to_string(++sequence));
        std::filesystem::create_directories(mDirectory);
    }

    // Removes the folder and every file the test wrote.
    void TearDown() override { std::filesystem::remove_all(mDirectory); }

    Text Write(const std::string& name, const juce::Image& image)
    {
        const std::string path = (mDirectory / name).string();
        const juce::File file(path);
        // A JUCE FileOutputStream on an existing file writes after its old contents, so the file
        // is deleted first to replace it; the cache test depends on this when it rewrites a file.
        file.deleteFile();
        juce::FileOutputStream stream(file);
        EXPECT_TRUE(stream.openedOk());
        bool written = false;
        // The extension picks the encoder; any name not ending in .jpg is written as PNG.
        if (name.ends_with(".jpg"))
        {
            juce::JPEGImageFormat jpeg;
            // Best JPEG quality keeps the lossy error small; the tests still allow a few steps of
            // tolerance on JPEG pixels.
            jpeg.setQuality(1.0f);
            written = jpeg.writeImageToStream(image, stream);
        }
        else
        {
            juce::PNGImageFormat png;
            written = png.writeImageToStream(image, stream);
        }
        EXPECT_TRUE(written);
        // Flushes so the whole file is on disk before a loader opens it, while this stream is
        // still open.
        stream.flush();
        return Text(path.c_str());
    }

    Text WriteSolid(const std::string& name, juce::Colour colour, int width = 8, int height = 8)
    {
        // An ARGB image filled with one colour, 8 by 8 unless given.
        juce::Image image(juce::Image::ARGB, width, height, true);
        image.clear(image.getBounds(), colour);
        return Write(name, image);
    }

    std::filesystem::path mDirectory;
};

TEST_F(Bitmaps, CachedBitmapIsSharedWhileHeldAndReloadedAfterwards)
{
    const Text path = WriteSolid("part.png", juce::Colours::red);
    // Loads by path; the returned bitmap's path and cache key are both that path text.
    RCPtr<LBitmap> first = LBitmap::LoadCached(path);
    ASSERT_FALSE(first.IsNull());
    EXPECT_TRUE(first->IsValid());
    // A loaded file's rectangle is its whole image, placed at the origin.
    EXPECT_EQ(first->GetRect(), (Rect{0, 0, 8, 8}));
    EXPECT_EQ(first->GetPath(), path);
    EXPECT_EQ(first->GetKey(), path);

    // While held, the cache answers and the file is not read again.
    WriteSolid("part.png", juce::Colours::blue);
    // The same object, and still red: the blue file written above was not read.
    RCPtr<LBitmap> second = LBitmap::LoadCached(path);
    EXPECT_EQ(first, second);
    ExpectColorNear(LBitmap::GetPixelColor(second, 3, 3), MakeColor(1, 0, 0, 1));

    // A sub-bitmap holds its owner, and so the cache entry.
    RCPtr<LBitmap> part = LBitmap::CreateSubBitmap(first, Rect{1, 1, 2, 2});
    // With both references dropped, the sub-bitmap still holds its parent, so the cache answers
    // with that parent.
    first = nullptr;
    second = nullptr;
    EXPECT_EQ(LBitmap::LoadCached(path), part->GetParent());

    // Once nobody holds it, the next load reads the file again.
    part = nullptr;
    // The earlier entry was released, so this load reads the blue file.
    const RCPtr<LBitmap> reloaded = LBitmap::LoadCached(path);
    ASSERT_FALSE(reloaded.IsNull());
    ExpectColorNear(LBitmap::GetPixelColor(reloaded, 3, 3), MakeColor(0, 0, 1, 1));
}

TEST_F(Bitmaps, PathsThatGiveNoImageAreRefused)
{
    const std::string notImage = (mDirectory / "notes.png").string();
    juce::File(notImage).replaceWithText("not an image");
    // Each path fails in a different way: a name that is no file path, a missing file, a file that
    // is no image, a folder and the empty string.
    const std::vector<std::string> paths = {"::builtin", (mDirectory / "missing.png").string(), notImage,
                                            mDirectory.string(), ""};
    for (const std::string& path : paths)
    {
        SCOPED_TRACE(path);
        VxTest::CaptureStderr capture;
        EXPECT_TRUE(LBitmap::LoadCached(path.c_str()).IsNull());
        // The constructor does not throw on a bad path; it leaves an invalid bitmap with no image.
        const LBitmap direct(path.c_str(), "key");
        EXPECT_FALSE(direct.IsValid());
        EXPECT_EQ(direct.GetImage(), nullptr);
        // Each failure is reported with the name of the bitmap source file.
        EXPECT_NE(capture.Finish().find("Bitmap.cpp"), std::string::npos);
    }
}

// The size a file names is read before anything is decoded, the way each
// format's decoder finds it; a header that names none gives no size.
TEST(ImageFileSize, HeadersGiveTheSizeTheDecoderWouldMake)
{
    using VxTest::GifHeader;
    using VxTest::JpegHeader;
    using VxTest::PngHeader;
    // Header bytes of a 640 x 480 JPEG, split at byte 20 so that cases can insert other segments
    // between its start and its frame.
    const std::string jpeg = JpegHeader(640, 480);
    const std::string start = jpeg.substr(0, 20);
    const std::string frame = jpeg.substr(20);
    // A GIF header built by hand for the palette case; the table gives its expected size.
    std::string gifWithPalette("GIF87a\x01\x00\x01\x00\x81\x00\x00", 13);
    gifWithPalette += std::string(12, '\0') + "x" + std::string(",\0\0\0\0\x05\x00\x07\x00\x00", 10);
    const struct
    {
        const char* name;
        std::string bytes;
        bool read;
        Size size;
    } cases[] = {
        {"PNG", PngHeader(12000, 9000), true, {12000, 9000}},
        {"PNG of width 0", PngHeader(0, 10), false, {}},
        {"PNG beyond the int range", PngHeader(0x80000000u, 1), false, {}},
        {"PNG without IHDR first",
         std::string("\x89PNG\r\n\x1a\n\0\0\0\x0DIDAT", 16) + std::string(13, '\x7F'),
         false,
         {}},
        {"PNG cut short", PngHeader(5, 5).substr(0, 20), false, {}},
        {"JPEG", jpeg, true, {640, 480}},
        {"JPEG, Huffman table and fill bytes first",
         start + std::string("\xFF\xC4\x00\x04\xC0\x01\xFF\xFF", 8) + frame,
         true,
         {640, 480}},
        {"JPEG, stray bytes and a stuffed zero first", start + std::string("ab\xFF\x00", 4) + frame, true, {640, 480}},
        {"JPEG, a scan before any frame", start + std::string("\xFF\xDA\x00\x02", 4) + frame, false, {}},
        {"JPEG ending before its frame", start + std::string(4, '\0'), false, {}},
        {"JPEG, a segment longer than the file", start + std::string("\xFF\xE1\xFF\xFF", 4) + frame, false, {}},
        {"JPEG of height 0", JpegHeader(640, 0), false, {}},
        {"GIF", GifHeader(60000, 50000), true, {60000, 50000}},
        {"GIF with a palette and a stray byte", gifWithPalette, true, {5, 7}},
        {"GIF without an image", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14), false, {}},
        {"GIF of screen width 0", std::string("GIF89a\x00\x00\x01\x00\x00\x00\x00,", 14), false, {}},
        {"text", "not an image at all, not one", false, {}},
        {"nothing", "", false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::MemoryInputStream stream(c.bytes.data(), c.bytes.size(), false);
        // Set to -1 so that a successful read has to write both values.
        Size size{-1, -1};
        EXPECT_EQ(Vx::ReadImageFileSize(stream, size), c.read);
        // The size is checked only on success; what a failed read leaves in it is not tested.
        if (c.read)
        {
            EXPECT_EQ(size, c.size);
        }
    }
}

// Files the loader reads: the size from the header is the decoded one.
TEST_F(Bitmaps, WrittenFilesGiveTheirSizeFromTheHeader)
{
    // One lossy and one lossless format, both written from an RGB image without alpha.
    for (const char* name : {"photo.jpg", "picture.png"})
    {
        SCOPED_TRACE(name);
        const Text path = Write(name, PositionImage(juce::Image::RGB, 37, 21));
        Size size;
        // The size read from the header must match the rectangle of the decoded bitmap.
        ASSERT_TRUE(LBitmap::GetImageFileSize(path, size));
        EXPECT_EQ(size, (Size{37, 21}));
        const RCPtr<LBitmap> bitmap = LBitmap::LoadCached(path);
        ASSERT_FALSE(bitmap.IsNull());
        EXPECT_EQ(bitmap->GetRect(), (Rect{0, 0, 37, 21}));
    }
}

// A path from a skin or another program that is no valid UTF-8 reaches JUCE
// made valid: the file of that name is the one read.
TEST_F(Bitmaps, APathThatIsNoValidUtf8IsReadMadeValid)
{
    // The file is written under the name made valid and then opened below through the malformed
    // name.
    WriteSolid(VxTest::kMalformedNameMadeValid + ".png", juce::Colours::red, 5, 3);
    const Text path((mDirectory / (VxTest::kMalformedName + ".png")).string().c_str());
    Size size;
    ASSERT_TRUE(LBitmap::GetImageFileSize(path, size));
    EXPECT_EQ(size, (Size{5, 3}));
    const RCPtr<LBitmap> bitmap = LBitmap::LoadCached(path);
    ASSERT_FALSE(bitmap.IsNull());
    EXPECT_EQ(bitmap->GetRect(), (Rect{0, 0, 5, 3}));
    // The bitmap keeps the path as it was given, not the version made valid.
    EXPECT_EQ(bitmap->GetPath(), path);
    // A bitmap constructed directly goes through the same path conversion.
    const LBitmap direct(path, "key");
    EXPECT_TRUE(direct.IsValid());
}

// The working folder and the home folder are named by whoever started the
// program: a relative path, a path in "~" and an absolute one (each load asked
// JUCE for the working folder, which it decoded unchecked) are read in the
// folder whose name was made valid.
TEST_F(Bitmaps, PathsUnderFoldersNamedByNoValidUtf8AreReadMadeValid)
{
    // The folder under the malformed name is the one entered, while the file sits in the folder
    // under its valid form.
    const std::string folder = (mDirectory / VxTest::kMalformedName).string();
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(mDirectory / VxTest::kMalformedNameMadeValid);
    WriteSolid(VxTest::kMalformedNameMadeValid + "/dot.png", juce::Colours::red, 5, 3);
    // The working folder and home are both set to the malformed folder for the loop and restored
    // when these scoped objects end.
    const VxTest::ScopedWorkingFolder working(folder);
    ASSERT_TRUE(working.Entered());
    const VxTest::ScopedHome home(folder);
    for (const std::string& path : {std::string("dot.png"), std::string("~/dot.png"), folder + "/dot.png"})
    {
        // The trace shows only the first 40 characters of each path.
        SCOPED_TRACE(path.substr(0, 40));
        const RCPtr<LBitmap> bitmap = LBitmap::LoadCached(Text(path.c_str()));
        ASSERT_FALSE(bitmap.IsNull());
        EXPECT_EQ(bitmap->GetRect(), (Rect{0, 0, 5, 3}));
    }
}

// A 12000 x 12000 picture fits in a few kilobytes of PNG and would take
// 576 MB decoded: refused from its header, as is any file beyond the most
// pixels a picture may have.
TEST_F(Bitmaps, FilesOfHugePicturesAreRefusedBeforeDecoding)
{
    // Worked bounds: 2048 x 2048 = 4,194,304 pixels loads, while 2048 x 2049 = 4,196,352 is
    // refused, so the limit lies between the two; 12000 x 12000 is far beyond it.
    const struct
    {
        std::uint32_t width;
        std::uint32_t height;
        bool loaded;
    } cases[] = {
        {12000, 12000, false},
        {2048, 2049, false},
        {2048, 2048, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // The same file name is used each round with its content replaced; the previous round's
        // bitmap was released at the end of its iteration, so the cache cannot answer with it.
        const std::string path = (mDirectory / "black.png").string();
        const std::string bytes = VxTest::BlackPng(c.width, c.height);
        ASSERT_TRUE(juce::File(path).replaceWithData(bytes.data(), bytes.size()));
        VxTest::CaptureStderr capture;
        Size size;
        // The header check and the load agree, and both refuse the oversized files.
        EXPECT_EQ(LBitmap::GetImageFileSize(path.c_str(), size), c.loaded);
        const RCPtr<LBitmap> bitmap = LBitmap::LoadCached(path.c_str());
        EXPECT_EQ(bitmap.IsNull(), !c.loaded);
        // Only refused files produce a report.
        EXPECT_EQ(capture.Finish().find("Bitmap.cpp") != std::string::npos, !c.loaded);
    }
}

// JPEG and PNG files without alpha load as 3-byte pixels in JUCE; pixel access
// reads 4 bytes a pixel, so the last pixel of a row of 4 would overrun them.
TEST_F(Bitmaps, ImagesWithoutAlphaGetFourBytePixels)
{
    // Pixel (3, 2) of this image holds red 3, green 2 and blue 7, which reads as 0xFF030207 once
    // stored with full alpha.
    juce::Image rgb = PositionImage(juce::Image::RGB, 4, 3);
    // A flat colour for the JPEG, because lossy compression would blur the position pattern.
    juce::Image flat(juce::Image::RGB, 4, 3, true);
    flat.clear(flat.getBounds(), juce::Colour(0x20, 0x80, 0xC0));
    // The flag marks the lossless file, whose last pixel can be compared exactly.
    const std::vector<std::pair<Text, bool>> files = {{Write("plain.png", rgb), true},
                                                      {Write("photo.jpg", flat), false}};
    for (const auto& [path, exact] : files)
    {
        SCOPED_TRACE(path.GetCString());
        const RCPtr<LBitmap> bitmap = LBitmap::LoadCached(path);
        ASSERT_FALSE(bitmap.IsNull());
        // Loaded images are converted to ARGB whatever the file held.
        ASSERT_EQ(bitmap->GetImage()->getFormat(), juce::Image::ARGB);
        const RCPtr<Vx::LBitmapData> pixels = LBitmap::GetPixelBuffer(bitmap);
        ASSERT_EQ(pixels->GetWidth(), 4);
        ASSERT_EQ(pixels->GetHeight(), 3);
        // (3, 2) is the last pixel of the last row, the one that would fall past the data of a
        // 3-byte-per-pixel image.
        const std::uint32_t last = RawPixel(*pixels, 3, 2);
        // An image without an alpha channel reads as fully opaque.
        EXPECT_EQ(last >> 24, 0xFFu);
        if (exact)
            EXPECT_EQ(last, 0xFF030207u);
        else
            ExpectColorNear(LBitmap::GetPixelColor(bitmap, 3, 2), MakeColor(0x20 / 255.0f, 0x80 / 255.0f,
                                                                             0xC0 / 255.0f, 1),
                            3 * kChannelStep);
    }
}

TEST_F(Bitmaps, SubBitmapsAddressTheirOwnersPixels)
{
    const RCPtr<LBitmap> owner = LBitmap::LoadCached(Write("grid.png", PositionImage(juce::Image::ARGB, 64, 48)));
    ASSERT_FALSE(owner.IsNull());

    // A rectangle of zero width, even with an offset and a height, gives the whole owner: the same
    // rectangle and the same image.
    const RCPtr<LBitmap> whole = LBitmap::CreateSubBitmap(owner, Rect{3, 3, 0, 5});
    EXPECT_EQ(whole->GetRect(), owner->GetRect());
    EXPECT_EQ(whole->GetParent(), owner);
    EXPECT_EQ(whole->GetImage(), owner->GetImage());

    const RCPtr<LBitmap> outer = LBitmap::CreateSubBitmap(owner, Rect{10, 10, 30, 30});
    // Nested rectangles add up, so (10, 10) plus (5, 5) gives (15, 15), and the parent is the
    // owner itself, not outer.
    const RCPtr<LBitmap> inner = LBitmap::CreateSubBitmap(outer, Rect{5, 5, 8, 4});
    EXPECT_EQ(inner->GetRect(), (Rect{15, 15, 8, 4}));
    EXPECT_EQ(inner->GetParent(), owner);
    EXPECT_TRUE(inner->IsValid());

    const RCPtr<LBitmap> shifted = LBitmap::CreateSubBitmap(owner, Rect{10, 20, 16, 16});
    // The sub-bitmap's buffer starts at the sub-rectangle's corner and has rows as long as the
    // owner's.
    const RCPtr<Vx::LBitmapData> part = LBitmap::GetPixelBuffer(shifted);
    const RCPtr<Vx::LBitmapData> all = LBitmap::GetPixelBuffer(owner);
    EXPECT_EQ(part->GetWidth(), 16);
    EXPECT_EQ(part->GetHeight(), 16);
    EXPECT_EQ(part->GetLineStride(), all->GetLineStride());
    // Point (3, 4) of the part is point (13, 24) of the owner, the same memory.
    EXPECT_EQ(part->GetPixel(3, 4), all->GetPixel(13, 24));
    // Red 0x0D = 13 and green 0x18 = 24 are the owner coordinates, and blue is 7.
    EXPECT_EQ(RawPixel(*part, 3, 4), 0xFF0D1807u);
    ExpectColorNear(LBitmap::GetPixelColor(shifted, 3, 4), MakeColor(13 / 255.0f, 24 / 255.0f, 7 / 255.0f, 1));

    // The owner's buffer of a sub-bitmap covers the owner's whole rectangle.
    const RCPtr<Vx::LBitmapData> ownerPixels = LBitmap::GetOwnerPixelBuffer(inner);
    EXPECT_EQ(ownerPixels->GetWidth(), 64);
    EXPECT_EQ(ownerPixels->GetPixel(0, 0), all->GetPixel(0, 0));
}

// A rectangle reaching outside its parent is reported and cut to it, so that
// pixel access stays inside the image.
TEST_F(Bitmaps, SubRectanglesOutsideTheParentAreClipped)
{
    // A 40 x 30 opaque green owner, so every pixel of any clipped rectangle reads 0xFF00FF00.
    const RCPtr<LBitmap> owner = LBitmap::CreateFilled(Size{40, 30}, MakeColor(0, 1, 0, 1));
    // middle starts at (10, 10), so rectangles given to it are shifted by that amount before
    // clipping.
    const RCPtr<LBitmap> middle = LBitmap::CreateSubBitmap(owner, Rect{10, 10, 20, 10});
    struct Case
    {
        const char* name;
        RCPtr<LBitmap> source;
        Rect rect;
        Rect expected;
    };
    // Clipping is to the owner, not to the sub-bitmap in between: (25, 15) in middle is (35, 25)
    // in the owner, which cuts 10 x 10 down to 5 x 5 even though it lies outside middle's own
    // rectangle. A rectangle wholly outside becomes an empty one at the owner's far corner.
    const std::vector<Case> cases = {
        {"past the right and bottom", owner, Rect{30, 25, 20, 20}, Rect{30, 25, 10, 5}},
        {"before the left and top", owner, Rect{-5, -8, 10, 10}, Rect{0, 0, 5, 2}},
        {"a sub-bitmap's source past its owner", middle, Rect{25, 15, 10, 10}, Rect{35, 25, 5, 5}},
        {"wholly outside", owner, Rect{100, 100, 5, 5}, Rect{40, 30, 0, 0}},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        VxTest::CaptureStderr capture;
        const RCPtr<LBitmap> sub = LBitmap::CreateSubBitmap(row.source, row.rect);
        // The clipping is reported, but the sub-bitmap is still made.
        EXPECT_NE(capture.Finish().find("Bitmap.cpp"), std::string::npos);
        ASSERT_FALSE(sub.IsNull());
        EXPECT_EQ(sub->GetRect(), row.expected);
        EXPECT_EQ(sub->GetParent(), owner);

        // Captures anything printed while the clipped pixels are read, keeping it out of the test
        // output; its text is not checked.
        VxTest::CaptureStderr quiet;
        const RCPtr<Vx::LBitmapData> pixels = LBitmap::GetPixelBuffer(sub);
        EXPECT_EQ(pixels->GetWidth(), row.expected.width);
        EXPECT_EQ(pixels->GetHeight(), row.expected.height);
        for (int y = 0; y < pixels->GetHeight(); ++y)
            for (int x = 0; x < pixels->GetWidth(); ++x)
                EXPECT_EQ(RawPixel(*pixels, x, y), 0xFF00FF00u);
        quiet.Finish();
    }
}

TEST_F(Bitmaps, NothingIsMadeOfAnEmptyBitmap)
{
    // A default-constructed bitmap has no image.
    const RCPtr<LBitmap> empty(new LBitmap());
    EXPECT_FALSE(empty->IsValid());
    VxTest::CaptureStderr capture;
    // Neither an empty bitmap nor a null one yields a sub-bitmap or a copy; the reads below answer
    // with empty values instead of failing.
    EXPECT_TRUE(LBitmap::CreateSubBitmap(empty, Rect{0, 0, 1, 1}).IsNull());
    EXPECT_TRUE(LBitmap::CreateSubBitmap(nullptr, Rect{0, 0, 1, 1}).IsNull());
    EXPECT_TRUE(LBitmap::DuplicateImage(empty).IsNull());
    ExpectColorNear(LBitmap::GetPixelColor(empty, 0, 0), Color());
    // The buffer of an empty bitmap is 0 x 0 and returns no pixel, even at (0, 0).
    const RCPtr<Vx::LBitmapData> pixels = LBitmap::GetPixelBuffer(empty);
    EXPECT_EQ(pixels->GetWidth(), 0);
    EXPECT_EQ(pixels->GetHeight(), 0);
    EXPECT_EQ(pixels->GetPixel(0, 0), nullptr);
    EXPECT_EQ(LBitmap::GetPixelBuffer(nullptr)->GetPixel(0, 0), nullptr);
    // These calls report through the bitmap source file.
    EXPECT_NE(capture.Finish().find("Bitmap.cpp"), std::string::npos);
}

TEST_F(Bitmaps, FilledBitmapsHoldExactlyTheColour)
{
    // Half-transparent fills must not blend with what the new memory held.
    for (int round = 0; round < 3; ++round)
    {
        // Alpha 0.5 is stored as 0x80.
        const RCPtr<LBitmap> bitmap = LBitmap::CreateFilled(Size{33, 17}, MakeColor(1, 0.5f, 0, 0.5f));
        EXPECT_EQ(bitmap->GetRect(), (Rect{0, 0, 33, 17}));
        const RCPtr<Vx::LBitmapData> pixels = LBitmap::GetPixelBuffer(bitmap);
        const std::uint32_t first = RawPixel(*pixels, 0, 0);
        EXPECT_EQ(first >> 24, 0x80u);
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 33; ++x)
                ASSERT_EQ(RawPixel(*pixels, x, y), first);
        // Reading back undoes the premultiplication, allowing two steps for the rounding at half
        // alpha.
        ExpectColorNear(LBitmap::GetPixelColor(bitmap, 32, 16), MakeColor(1, 0.5f, 0, 0.5f), 2 * kChannelStep);
    }
}

TEST_F(Bitmaps, BadSizesAndFillsThrow)
{
    const RCPtr<Vx::LColorizer> red = Solid(MakeColor(1, 0, 0, 1));
    const RCPtr<Vx::LColorizer> ramp = Gradient(MakeColor(1, 0, 0, 1), MakeColor(0, 0, 1, 1));
    // A black source for the colorize cases; the last line checks that it is unchanged.
    const RCPtr<LBitmap> source = LBitmap::CreateFilled(Size{4, 4}, MakeColor(0, 0, 0, 1));
    struct Case
    {
        const char* name;
        std::function<void()> call;
        const char* kind;
    };
    // Each call names the error kind its exception text must start with: runtime errors for bad
    // sizes and null inputs, and domain errors for an unknown kind, a point that is not finite, a
    // gradient passed to Colorize and two sources at once.
    const std::vector<Case> cases = {
        {"filled, zero width",
         [] {
             LBitmap::CreateFilled(Size{0, 5}, Color());
         },
         "Runtime Error"},
        {"filled, negative height",
         [] {
             LBitmap::CreateFilled(Size{5, -1}, Color());
         },
         "Runtime Error"},
        {"filled, too large",
         [] {
             // 2^20 by 2^20 is far past the largest size allowed.
             LBitmap::CreateFilled(Size{1 << 20, 1 << 20}, Color());
         },
         "Runtime Error"},
        {"colorizer, zero size",
         [&] {
             LBitmap::CreateFromColorizer(red, Size{0, 0}, 1);
         },
         "Runtime Error"},
        {"colorizer, null",
         [] {
             LBitmap::CreateFromColorizer(nullptr, Size{2, 2}, 1);
         },
         "Runtime Error"},
        {"colorizer, unknown kind",
         [] {
             LBitmap::CreateFromColorizer(Gradient(7, 0xFF000000u, 0xFFFFFFFFu, 0, 0, 1, 1), Size{2, 2}, 1);
         },
         "Domain Error"},
        {"gradient, zero height",
         [&] {
             LBitmap::CreateFromColorizer(ramp, Size{2, 0}, 1);
         },
         "Runtime Error"},
        {"gradient, too large",
         [&] {
             LBitmap::CreateFromColorizer(ramp, Size{1 << 20, 1 << 20}, 1);
         },
         "Runtime Error"},
        {"gradient, point not finite",
         [] {
             LBitmap::CreateFromColorizer(Gradient(2, 0xFF000000u, 0xFFFFFFFFu, 0.5f, 0.5f, INFINITY, 0.5f), Size{2, 2},
                                          1);
         },
         "Domain Error"},
        {"colorize, null bitmap", [&] { LBitmap::Colorize(nullptr, red, 1); }, "Runtime Error"},
        {"colorize, null colorizer", [&] { LBitmap::Colorize(source, nullptr, 1); }, "Runtime Error"},
        {"colorize, gradient", [&] { LBitmap::Colorize(source, ramp, 1); }, "Domain Error"},
        {"colorized, two sources",
         [&] {
             // Both source arguments are given.
             LBitmap::CreateColorized(red, Size{2, 2}, source, 1, source);
         },
         "Domain Error"},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        try
        {
            // Every call must throw; reaching the next line is itself a failure.
            row.call();
            ADD_FAILURE() << "no exception";
        }
        catch (const std::exception& error)
        {
            const std::string text = error.what();
            // rfind with position 0 checks that the message begins with the kind.
            EXPECT_EQ(text.rfind(row.kind, 0), 0u) << text;
            // The message also names the source file and line where it was thrown.
            EXPECT_NE(text.find("Bitmap.cpp : Line "), std::string::npos) << text;
        }
    }
    // The gradient refused above left the source alone.
    ExpectColorNear(LBitmap::GetPixelColor(source, 1, 1), MakeColor(0, 0, 0, 1));
}

TEST_F(Bitmaps, ColorizedBitmapsFromColorizersAndSources)
{
    const Color blue = MakeColor(0, 0, 1, 1);
    // Without a source: the fill, its alpha scaled by the amount.
    const RCPtr<LBitmap> half = LBitmap::CreateColorized(Solid(blue), Size{6, 5}, nullptr, 0.5f, nullptr);
    EXPECT_EQ(half->GetRect(), (Rect{0, 0, 6, 5}));
    ExpectColorNear(LBitmap::GetPixelColor(half, 5, 4), MakeColor(0, 0, 1, 0.5f), 2 * kChannelStep);

    // A gradient between equal colours is a solid fill.
    const RCPtr<LBitmap> flat = LBitmap::CreateFromColorizer(Gradient(blue, blue), Size{2, 2}, 1);
    ExpectColorNear(LBitmap::GetPixelColor(flat, 1, 1), blue);

    // With one source: a colourised copy; the source keeps its pixels.
    const RCPtr<LBitmap> owner = LBitmap::CreateFilled(Size{20, 20}, MakeColor(1, 0, 0, 1));
    // A 4 x 4 part at (5, 5) of a red owner; the loop checks that the source may go in either
    // source argument.
    const RCPtr<LBitmap> part = LBitmap::CreateSubBitmap(owner, Rect{5, 5, 4, 4});
    for (const bool asSecond : {false, true})
    {
        SCOPED_TRACE(asSecond ? "second" : "first");
        // With a source the size argument is empty, and the result takes the source's rectangle.
        const RCPtr<LBitmap> copy = asSecond ? LBitmap::CreateColorized(Solid(blue), Size{}, nullptr, 1, part)
                                             : LBitmap::CreateColorized(Solid(blue), Size{}, part, 1, nullptr);
        // The copy is a bitmap of its own, with no parent and a separate image, though its
        // rectangle keeps the source's offset of (5, 5).
        EXPECT_TRUE(copy->GetParent().IsNull());
        EXPECT_NE(copy->GetImage(), owner->GetImage());
        EXPECT_EQ(copy->GetRect(), part->GetRect());
        // The copy's pixel (0, 0) is the part's corner, fully blue at amount 1, while the owner's
        // matching pixel stays red.
        ExpectColorNear(LBitmap::GetPixelColor(copy, 0, 0), blue);
        ExpectColorNear(LBitmap::GetPixelColor(owner, 5, 5), MakeColor(1, 0, 0, 1));
    }
}

// Gradient fills: each pixel takes the colour at its centre, interpolated
// premultiplied, channels rounded half away from zero.  Green 200 to red 200
// over four pixels gives 25, 75, 125 and 175 at the centres.
TEST_F(Bitmaps, GradientFillsColourEachPixelAtItsCentre)
{
    // Packed ARGB with full alpha, so premultiplying leaves these values unchanged.
    constexpr std::uint32_t kGreen = 0xFF00C800u;
    constexpr std::uint32_t kRed = 0xFFC80000u;
    constexpr std::uint32_t kOneEighth = 0xFF19AF00u; // red 25, green 175
    // Red 75 and green 125; the middle is 100 and 100, five eighths 125 and 75, and seven eighths
    // 175 and 25.
    constexpr std::uint32_t kThreeEighths = 0xFF4B7D00u;
    constexpr std::uint32_t kMiddle = 0xFF646400u;
    constexpr std::uint32_t kFiveEighths = 0xFF7D4B00u;
    constexpr std::uint32_t kSevenEighths = 0xFFAF1900u;
    constexpr std::int32_t kLinear = Vx::LColorizer::kLinearGradient;
    constexpr std::int32_t kRadial = Vx::LColorizer::kRadialGradient;
    struct Probe
    {
        int x;
        int y;
        std::uint32_t pixel; // premultiplied, as stored
    };
    struct Case
    {
        const char* name;
        RCPtr<Vx::LColorizer> colorizer;
        Size size;
        float amount;
        std::vector<Probe> probes;
    };
    // Points are fractions of the size, and each pixel is sampled at its centre. Going downwards
    // over 4 rows, row 0 lies at 0.5 / 4 = 1/8 and row 3 at 3.5 / 4 = 7/8. On the diagonal, (3, 0)
    // projects to (0.875 + 0.125) / 2 = 0.5. In the shorter gradient, pixel 2 of 8 lies at 0.3125,
    // which is (0.3125 - 0.25) / 0.5 = 1/8 of the way. In the radial case, (6, 4) is 2 from the
    // centre, so red is 200 * 2 / 4.5 = 88.9, giving 89 = 0x59, and green is 111 = 0x6F.
    const std::vector<Case> cases = {
        {"downwards",
         Gradient(kLinear, kGreen, kRed, 0, 0, 0, 1),
         Size{3, 4},
         1,
         {{0, 0, kOneEighth}, {2, 1, kThreeEighths}, {1, 2, kFiveEighths}, {2, 3, kSevenEighths}}},
        {"upwards",
         Gradient(kLinear, kGreen, kRed, 0, 1, 0, 0),
         Size{3, 4},
         1,
         {{0, 0, kSevenEighths}, {2, 1, kFiveEighths}, {1, 2, kThreeEighths}, {2, 3, kOneEighth}}},
        {"rightwards",
         Gradient(kLinear, kGreen, kRed, 0, 0, 1, 0),
         Size{4, 2},
         1,
         {{0, 1, kOneEighth}, {3, 0, kSevenEighths}}},
        {"leftwards",
         Gradient(kLinear, kGreen, kRed, 1, 0, 0, 0),
         Size{4, 2},
         1,
         {{0, 1, kSevenEighths}, {3, 0, kOneEighth}}},
        // Lines across the direction share a colour; the middle one is half way.
        {"diagonal",
         Gradient(kLinear, kGreen, kRed, 0, 0, 1, 1),
         Size{4, 4},
         1,
         {{0, 0, kOneEighth}, {3, 0, kMiddle}, {1, 2, kMiddle}, {0, 3, kMiddle}, {3, 3, kSevenEighths}}},
        // Before the start and beyond the end the colours go on unchanged.
        {"shorter than the fill",
         Gradient(kLinear, kGreen, kRed, 0.25f, 0, 0.75f, 0),
         Size{8, 1},
         1,
         {{0, 0, kGreen}, {2, 0, kOneEighth}, {5, 0, kSevenEighths}, {7, 0, kRed}}},
        // Centre at the middle pixel's centre, radius 4.5: the start colour
        // there, the end colour in the corners, two pixels off 2 / 4.5 of the way.
        {"radial",
         Gradient(kRadial, kGreen, kRed, 0.5f, 0.5f, 1, 0.5f),
         Size{9, 9},
         1,
         {{4, 4, kGreen}, {0, 0, kRed}, {8, 8, kRed}, {6, 4, 0xFF596F00u}, {4, 2, 0xFF596F00u}}},
        // Transparent to opaque white at half the alpha, premultiplied: an
        // eighth of the way gives 16 in every channel, not a darker grey.
        {"into transparency",
         Gradient(kLinear, 0x00000000u, 0xFFFFFFFFu, 0, 0, 1, 0),
         Size{4, 1},
         0.5f,
         {{0, 0, 0x10101010u}, {3, 0, 0x70707070u}}},
        {"no alpha left", Gradient(kLinear, kGreen, kRed, 0, 0, 1, 0), Size{4, 1}, 0, {{0, 0, 0u}, {3, 0, 0u}}},
        {"amount not a number", Gradient(kRadial, kGreen, kRed, 0, 0, 1, 0), Size{4, 1}, NAN, {{0, 0, 0u}, {3, 0, 0u}}},
        // One pixel across the direction, or along it.
        {"one pixel", Gradient(kLinear, kGreen, kRed, 0, 0, 0, 1), Size{1, 1}, 1, {{0, 0, kMiddle}}},
        {"one row, downwards",
         Gradient(kLinear, kGreen, kRed, 0, 0, 0, 1),
         Size{5, 1},
         1,
         {{0, 0, kMiddle}, {4, 0, kMiddle}}},
        {"one column, downwards",
         Gradient(kLinear, kGreen, kRed, 0, 0, 0, 1),
         Size{1, 4},
         1,
         {{0, 0, kOneEighth}, {0, 3, kSevenEighths}}},
        {"one pixel, radial", Gradient(kRadial, kGreen, kRed, 0.5f, 0.5f, 1, 1), Size{1, 1}, 1, {{0, 0, kGreen}}},
        // Start and end in one place: every pixel lies at the end or beyond.
        {"no length",
         Gradient(kLinear, kGreen, kRed, 0.5f, 0.5f, 0.5f, 0.5f),
         Size{3, 3},
         1,
         {{0, 0, kRed}, {1, 1, kRed}}},
        {"no radius",
         Gradient(kRadial, kGreen, kRed, 0.5f, 0.5f, 0.5f, 0.5f),
         Size{3, 3},
         1,
         {{0, 0, kRed}, {1, 1, kRed}}},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        // Made without a source at the case's size. The amount scales alpha, so 0 or NaN leaves
        // every pixel zero, and at 0.5 the 7/8 point of the transparent ramp gets 255 * 7/8 * 0.5
        // = 111.6, stored as 0x70.
        const RCPtr<LBitmap> bitmap = LBitmap::CreateColorized(row.colorizer, row.size, nullptr, row.amount, nullptr);
        ASSERT_TRUE(bitmap->IsValid());
        EXPECT_EQ(bitmap->GetRect(), (Rect{0, 0, row.size.x, row.size.y}));
        const RCPtr<Vx::LBitmapData> pixels = LBitmap::GetPixelBuffer(bitmap);
        for (const Probe& probe : row.probes)
            EXPECT_EQ(RawPixel(*pixels, probe.x, probe.y), probe.pixel)
                << std::hex << "at " << std::dec << probe.x << ", " << probe.y;
    }
}

// Turned round, a gradient draws the mirror image, pixel for pixel, at even
// and odd sizes.
TEST_F(Bitmaps, AGradientTurnedRoundIsItsMirrorImage)
{
    // An odd length has a middle pixel that must equal itself in both directions; the end colour
    // is half transparent, so the mirrored values also pass through premultiplication.
    for (const int length : {6, 7, 255})
    {
        for (const bool vertical : {false, true})
        {
            SCOPED_TRACE(std::to_string(length) + (vertical ? " high" : " wide"));
            const Size size = vertical ? Size{2, length} : Size{length, 2};
            // The end point lies on the far edge of the axis the gradient runs along.
            const float endX = vertical ? 0.0f : 1.0f;
            const float endY = vertical ? 1.0f : 0.0f;
            const RCPtr<LBitmap> forth = LBitmap::CreateFromColorizer(
                Gradient(Vx::LColorizer::kLinearGradient, 0xFF102030u, 0x80F0E0D0u, 0, 0, endX, endY), size, 1);
            const RCPtr<LBitmap> back = LBitmap::CreateFromColorizer(
                Gradient(Vx::LColorizer::kLinearGradient, 0xFF102030u, 0x80F0E0D0u, endX, endY, 0, 0), size, 1);
            const RCPtr<Vx::LBitmapData> a = LBitmap::GetPixelBuffer(forth);
            const RCPtr<Vx::LBitmapData> b = LBitmap::GetPixelBuffer(back);
            for (int i = 0; i < length; ++i)
            {
                const int j = length - 1 - i;
                // Compares pixel i going forth with pixel length - 1 - i coming back, on different
                // cross rows, since a gradient along one axis is constant across it.
                ASSERT_EQ(vertical ? RawPixel(*a, 1, i) : RawPixel(*a, i, 1),
                          vertical ? RawPixel(*b, 0, j) : RawPixel(*b, j, 0))
                    << i;
            }
        }
    }
}

// Colourising moves every pixel of the rectangle toward the colour and keeps
// its alpha; the stored pixels stay valid premultiplied ARGB.
TEST_F(Bitmaps, ColorizeKeepsAlphaAndPremultipliedPixels)
{
    // Three pixels: opaque, half transparent at 0x80 in the same colour, and fully transparent.
    juce::Image image(juce::Image::ARGB, 3, 1, true);
    image.setPixelAt(0, 0, juce::Colour(0xFF204060u));
    image.setPixelAt(1, 0, juce::Colour(0x80204060u));
    image.setPixelAt(2, 0, juce::Colour(0x00000000u));
    const Text path = Write("alpha.png", image);
    const Color white = MakeColor(1, 1, 1, 1);

    // amount, and the proportion of the way to the colour it means
    const std::vector<std::pair<float, float>> amounts = {{0.0f, 0.0f}, {-1.0f, 0.0f}, {0.5f, 0.5f},
                                                          {1.0f, 1.0f}, {4.0f, 1.0f}};
    for (const auto& [amount, t] : amounts)
    {
        SCOPED_TRACE(amount);
        // Each round starts from the file's pixels in a duplicate with its own image.
        const RCPtr<LBitmap> bitmap = LBitmap::DuplicateImage(LBitmap::LoadCached(path));
        // Colorize returns the bitmap it changed.
        EXPECT_EQ(LBitmap::Colorize(bitmap, Solid(white), amount), bitmap);

        // A straight move from the channel toward white: at t = 0.5, 0x20 / 255 = 0.125 becomes
        // 0.125 + 0.875 * 0.5 = 0.56.
        const auto toward = [t = t](int channel) { return channel / 255.0f + (1.0f - channel / 255.0f) * t; };
        ExpectColorNear(LBitmap::GetPixelColor(bitmap, 0, 0), MakeColor(toward(0x20), toward(0x40), toward(0x60), 1),
                        1.5f * kChannelStep);
        // The half and fully transparent pixels keep their alpha.
        EXPECT_NEAR(LBitmap::GetPixelColor(bitmap, 1, 0).alpha, 0x80 / 255.0f, kChannelStep);
        EXPECT_NEAR(LBitmap::GetPixelColor(bitmap, 2, 0).alpha, 0.0f, kChannelStep);

        const RCPtr<Vx::LBitmapData> pixels = LBitmap::GetPixelBuffer(bitmap);
        for (int x = 0; x < 3; ++x)
        {
            // Premultiplied storage means no colour channel can exceed alpha, so the transparent
            // pixel's channels must all be 0.
            const std::uint32_t p = RawPixel(*pixels, x, 0);
            const std::uint32_t alpha = p >> 24;
            EXPECT_LE((p >> 16) & 0xFFu, alpha) << x;
            EXPECT_LE((p >> 8) & 0xFFu, alpha) << x;
            EXPECT_LE(p & 0xFFu, alpha) << x;
        }
    }

    // Full strength on the half-transparent pixel gives the colour at its alpha.
    const RCPtr<LBitmap> bitmap = LBitmap::DuplicateImage(LBitmap::LoadCached(path));
    // The colorizer's own alpha of 0.25 does not enter the result: the pixel keeps its alpha of
    // 0x80 and takes the colour's red, green and blue.
    LBitmap::Colorize(bitmap, Solid(MakeColor(1, 0.5f, 0, 0.25f)), 1);
    ExpectColorNear(LBitmap::GetPixelColor(bitmap, 1, 0), MakeColor(1, 0.5f, 0, 0x80 / 255.0f), 3 * kChannelStep);
}

TEST_F(Bitmaps, ColorizeChangesOnlyTheBitmapsRectangle)
{
    const RCPtr<LBitmap> owner = LBitmap::CreateFilled(Size{10, 10}, MakeColor(0, 0, 0, 1));
    // A rectangle from (2, 3), 4 wide and 5 high, covering x 2 to 5 and y 3 to 7 of the owner.
    const RCPtr<LBitmap> part = LBitmap::CreateSubBitmap(owner, Rect{2, 3, 4, 5});
    LBitmap::Colorize(part, Solid(MakeColor(0, 1, 0, 1)), 1);
    for (int y = 0; y < 10; ++y)
    {
        for (int x = 0; x < 10; ++x)
        {
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
            // GetPixelColor on the owner uses owner coordinates, so this checks the whole 10 x 10
            // image.
            ExpectColorNear(LBitmap::GetPixelColor(owner, x, y), MakeColor(0, inside ? 1.0f : 0.0f, 0, 1));
        }
    }
}

TEST_F(Bitmaps, WritablePixelsReachTheImage)
{
    const RCPtr<LBitmap> owner = LBitmap::CreateFilled(Size{8, 8}, MakeColor(0, 0, 0, 1));
    const RCPtr<LBitmap> part = LBitmap::CreateSubBitmap(owner, Rect{4, 2, 2, 2});
    {
        // The writable buffer is released at the end of this block, before the owner is read.
        const RCPtr<Vx::LBitmapData> pixels = LBitmap::GetWritablePixelBuffer(part);
        *pixels->GetPixel(1, 1) = static_cast<std::int32_t>(0xFFFF8000u);
    }
    // Pixel (1, 1) of the part at (4, 2) is pixel (5, 3) of the owner; 0xFFFF8000 reads as red 1,
    // green 0x80 and blue 0.
    ExpectColorNear(LBitmap::GetPixelColor(owner, 5, 3), MakeColor(1, 0x80 / 255.0f, 0, 1));
}

// A one-pixel buffer with no bitmap behind it: every coordinate returns its single stored pixel.
class ExternalPixels : public Vx::LPixelBuffer<std::int32_t>
{
public:
    std::int32_t GetWidth() const override { return 1; }
    std::int32_t GetHeight() const override { return 1; }
    std::int32_t GetLineStride() const override { return 4; }
    std::int32_t* GetPixel(std::int32_t, std::int32_t) override { return &mPixel; }
    const std::int32_t* GetPixel(std::int32_t, std::int32_t) const override { return &mPixel; }

private:
    std::int32_t mPixel = 0;
};

TEST_F(Bitmaps, ExternalPixelBuffersAreRefusedWithoutLeaks)
{
    const RCPtr<LBitmap> bitmap = LBitmap::CreateFilled(Size{2, 2}, Color());
    const RCPtr<Vx::LPixelBuffer<std::int32_t>> external(new ExternalPixels());
    // A buffer not made by the bitmap code is refused with a domain error.
    EXPECT_THROW(LBitmap::GetWritablePixelBuffer(bitmap, external), std::domain_error);
    // The half-built buffer let go of both again.
    EXPECT_EQ(bitmap->GetRefCount(), 1u);
    EXPECT_EQ(external->GetRefCount(), 1u);
}
} // namespace
