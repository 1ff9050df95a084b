// Looks: where the parts of a look lie for a size, which colour it shows at a
// point, and what its three drawing passes put on a JUCE surface, limited to
// the dirty region, the look's region and the renderer's clip.

#include "VxFramework/ControlBase/Look.h"

#include "VxFramework/Renderer/Renderer.h"
#include "tests/VxFramework/ControlBase/LookTestSupport.h"
#include "tests/VxFramework/Renderer/JUCE/JUCERenderingSupport.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Vx::Color;
using Vx::DockInfo;
using Vx::LLook;
using Vx::LLookDescriptor;
using Vx::LVisualPart;
using Vx::RCPtr;
using Vx::RgnLight;
using VxTest::IntRect;
using VxTest::IntSize;
using IntPoint = Vx::PointT<std::int32_t>;
using Point = Vx::PointT<double>;
using Rect = Vx::RectT<double>;

// The source path that AssertionsIn and ExpectExceptionText match against, so only assertions and
// exceptions raised in Look.cpp are counted or accepted.
const std::string kLookSource = "VxFramework/ControlBase/Look.cpp";
// GetPixel returns this where a point lies inside the look but no part covers it, and
// GetSourcePixel returns it for a part with no width.
constexpr std::uint32_t kNothing = LVisualPart::kNothing;

// The size is set before returning because the tests read part rectangles, the client rectangle
// and text line breaks, which all change with it. A failed Create is reported without stopping the
// test.
RCPtr<LLook> MakeLook(const RCPtr<LLookDescriptor>& descriptor, IntSize size, bool wordWrap = false)
{
    RCPtr<LLook> look;
    EXPECT_EQ(LLook::Create(descriptor, wordWrap, look), Vx::VXR_OK);
    look->SetSize(size);
    return look;
}

// A look whose client part is a colour at the offsets, with docked parts.
RCPtr<LLookDescriptor> ColourLook(std::uint32_t client, const DockInfo& offsets,
                                  const std::vector<RCPtr<Vx::LDockedPart>>& docked = {})
{
    // The client part's own size is 1 x 1; `offsets` alone decide its rectangle. Docked parts are
    // added in the given order, and GetPixel takes the first of them that shows at a point.
    const RCPtr<LLookDescriptor> look = LLookDescriptor::Create("look");
    look->SetClientPart(VxTest::Docked(VxTest::ColourPart(VxTest::Solid(client), {1, 1}), offsets));
    for (const RCPtr<Vx::LDockedPart>& part : docked)
        look->AddNonClientPart(part);
    return look;
}

RgnLight Region(std::initializer_list<IntRect> rects)
{
    RgnLight region;
    for (const IntRect& rect : rects)
        region.UnionRect(rect);
    return region;
}

// The smallest rectangle of the pixels with ink (alpha at least 64).
IntRect InkBounds(const juce::Image& image)
{
    // Each bound starts past its extreme: left and top at the image size, so any inked pixel
    // lowers them, and right and bottom at -1, which marks "no ink found".
    int left = image.getWidth();
    int top = image.getHeight();
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (VxTest::AlphaAt(image, x, y) >= 64)
            {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    // Right and bottom are inclusive, hence the +1. For example, ink in columns 4..7 gives x 4 and
    // width 4. An image with no ink gives an empty rectangle, so tests can check height 0.
    return right < 0 ? IntRect{0, 0, 0, 0} : IntRect{left, top, right - left + 1, bottom - top + 1};
}

// A look placed on a 64 x 48 surface at `at`, as a control paints it.
class LookDrawing : public VxTest::JUCERendering
{
protected:
    juce::Image DrawAt(IntPoint at, IntSize size, const std::function<void()>& body)
    {
        // Each call replaces the fixture's context with a fresh, transparent 64 x 48 surface, so
        // no earlier drawing carries over.
        context = MakeContext(IntRect{0, 0, 64, 48}, true);
        return Paint([&] {
            const Rect bounds{static_cast<double>(at.x), static_cast<double>(at.y), static_cast<double>(size.x),
                              static_cast<double>(size.y)};
            // The same rectangle serves as both the look's frame and its clip, so look coordinate
            // (0,0) lands at `at`. This push is the single state level that DomainErrorOf expects
            // to remain.
            const Vx::ScopedRenderClip push(renderer, bounds, bounds, nullptr);
            body();
        });
    }

    // A dirty region covering the whole surface, so only the look's region and the renderer's clip
    // limit drawing.
    const RgnLight everything = Region({IntRect{0, 0, 64, 48}});
};

// Edge bits as the cases use them: 1 left, 2 top, 4 right, 8 bottom. Each case docks one part in a
// 100 x 40 look and checks its rectangle.
TEST(Look, DockedPartsArePlacedAgainstTheEdges)
{
    struct Case
    {
        const char* name;
        IntSize partSize;
        DockInfo dock;
        IntRect expected;
    };
    // Dock 8 with its own 30 x 6 size: x = (100 - 30) / 2 = 35 and y = 40 - 6 = 34. The part
    // itself keeps its 10 x 40 size.
    DockInfo sized = VxTest::Dock(8);
    sized.hasWidth = true;
    sized.width = 30;
    sized.hasHeight = true;
    sized.height = 6;
    // Worked values: right inset x = 100 - 2 - 10 = 88. Centred x = (100 - 11) / 2 = 44 and y =
    // (40 - 20) / 2 = 10. Wider x = (100 - 101) / 2, truncated to 0. Stretched width = 100 - 3 - 3
    // = 94. Top and bottom give height 40 - 5 - 5 = 30 and x = (100 - 10) / 2 = 45.
    const Case cases[] = {
        {"left edge", {10, 40}, VxTest::Dock(1), {0, 0, 10, 40}},
        {"right edge, inset", {10, 40}, VxTest::Dock(4, 0, 0, -2), {88, 0, 10, 40}},
        {"no edge: centred both ways", {11, 20}, VxTest::Dock(0), {44, 10, 11, 20}},
        {"wider than the look: halves truncated", {101, 40}, VxTest::Dock(0), {0, 0, 101, 40}},
        {"left and right: stretched", {10, 40}, VxTest::Dock(1 | 4, 3, 0, -3), {3, 0, 94, 40}},
        {"top and bottom, centred across", {10, 8}, VxTest::Dock(2 | 8, 0, 5, 0, -5), {45, 5, 10, 30}},
        {"the dock's own size", {10, 40}, sized, {35, 34, 30, 6}},
        {"offsets beyond the look", {10, 40}, VxTest::Dock(1 | 2, 150, -60), {150, -60, 10, 40}},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        const RCPtr<LLook> look = MakeLook(
            ColourLook(0xFF000000u, VxTest::Dock(15),
                       {VxTest::Docked(VxTest::ColourPart(VxTest::Solid(0xFF00FF00u), row.partSize), row.dock)}),
            {100, 40});
        ASSERT_EQ(look->GetNonClientRects().GetCount(), 1u);
        // The rectangle is not clipped to the look, as the last case shows with 150, -60.
        EXPECT_EQ(look->GetNonClientRects()[0], row.expected);
        // Docking changes only the rectangle; the part's own size stays as its descriptor gave it.
        EXPECT_EQ(look->GetNonClientParts()[0]->GetSize(), row.partSize);
    }
}

TEST(Look, TheColourAtAPointComesFromTheFirstPartThatShowsThere)
{
    // The first docked part is blue with zero alpha. The second and third both dock right, so they
    // overlap at x 90..99.
    const RCPtr<LLook> look = MakeLook(
        ColourLook(0xFFFF0000u, VxTest::Dock(15, 0, 0, 0, 0),
                   {VxTest::Docked(VxTest::ColourPart(VxTest::Solid(0x000000FFu), {10, 40}), VxTest::Dock(1)),
                    VxTest::Docked(VxTest::ColourPart(VxTest::Solid(0xFF0000FFu), {10, 40}), VxTest::Dock(4)),
                    VxTest::Docked(VxTest::ColourPart(VxTest::Solid(0xFF00FF00u), {10, 40}), VxTest::Dock(4))}),
        {100, 40});
    EXPECT_EQ(look->GetPixel({5, 5}), 0xFFFF0000u) << "a transparent docked part shows the client part";
    EXPECT_EQ(look->GetPixel({95, 5}), 0xFF0000FFu) << "the first docked part in order";
    // y 40 equals the look's height, so the point is just outside.
    EXPECT_EQ(look->GetPixel({50, 40}), 0x00FFFFFFu) << "outside the look";

    // A client bitmap shows over the client part where it is not transparent.
    RCPtr<Vx::LBitmap> picture = Vx::LBitmap::CreateFilled(IntSize{100, 40}, Color(0x00000000u));
    *Vx::LBitmap::GetWritablePixelBuffer(picture)->GetPixel(50, 20) = static_cast<std::int32_t>(0xFF00FF00u);
    // With the third argument true, the bitmap is drawn instead of the client part (see
    // AClientBitmapIsDrawnOverOrInsteadOfTheClientPart). Only pixel (50,20) of the bitmap is
    // opaque.
    EXPECT_EQ(look->SetClientBitmap(picture, LVisualPart::kStretch, true), Vx::VXR_OK);
    EXPECT_EQ(look->GetPixel({50, 20}), 0xFF00FF00u);
    // Sampling falls through the bitmap's transparent pixel to the client part, even though
    // drawing would skip that part.
    EXPECT_EQ(look->GetPixel({50, 21}), 0xFFFF0000u) << "sampled even when the bitmap replaces it";
}

TEST(Look, ClientBitmapsAndTextForegroundPartsAreSetByTheControl)
{
    // An inset of 2 on a 20 x 10 look gives a 16 x 6 client rectangle. The 16 x 6 picture matches
    // it, so no size assertion is raised here.
    const RCPtr<LLook> look = MakeLook(ColourLook(0xFFFF0000u, VxTest::Dock(15, 2, 2, -2, -2)), {20, 10});
    const RCPtr<Vx::LBitmap> picture = VxTest::PatternBitmap(16, 6);
    EXPECT_EQ(look->SetClientBitmap(nullptr, LVisualPart::kStretch, false), 1) << "there was none";
    EXPECT_EQ(look->SetClientBitmap(picture, LVisualPart::kCenter, false), Vx::VXR_OK);
    ASSERT_FALSE(look->GetClientBitmapPart().IsNull());
    EXPECT_EQ(look->GetClientBitmapPart()->GetResizeType(), LVisualPart::kCenter);
    EXPECT_EQ(look->GetClientBitmapPart()->GetBitmap().Get(), picture.Get());
    EXPECT_EQ(look->SetClientBitmap(nullptr, LVisualPart::kStretch, false), Vx::VXR_OK);
    EXPECT_TRUE(look->GetClientBitmapPart().IsNull());

    VxTest::CaptureStderr capture;
    // A null text-foreground part is rejected with one assertion written to stderr from Look.cpp,
    // and the earlier part stays in place.
    EXPECT_EQ(look->SetTextForegroundPart(nullptr), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(VxTest::AssertionsIn(capture.Finish(), kLookSource), 1);
    const RCPtr<LVisualPart> white = VxTest::ColourPart(VxTest::Solid(0xFFFFFFFFu), {1, 1})->GetVisualPart();
    EXPECT_EQ(look->SetTextForegroundPart(white), Vx::VXR_OK);
    EXPECT_EQ(look->GetTextForegroundPart().Get(), white.Get());
}

TEST(Look, APartThatCannotBeBuiltLeavesTheLookAsItWas)
{
    const RCPtr<LLook> look = MakeLook(ColourLook(0xFFFF0000u, VxTest::Dock(15, 1, 1, -1, -1)), {20, 10});
    const RCPtr<LLookDescriptor> before = look->GetDescriptor();

    // A colour laid over both an image and a mask.
    const std::string dir = VX_LOOK_FIXTURE_DIR;
    // Arguments in order: name, image, size, resize type, colorizer, alpha modulation, mask. Here
    // an image, a colour and a mask are all given, which SetDescriptor rejects by throwing.
    const RCPtr<Vx::LVisualPartDescriptor> both(new Vx::LVisualPartDescriptor(
        "both", VxTest::ImageFile(dir + "/edge.png", 4, 16), {4, 16}, LVisualPart::kStretch, VxTest::Solid(0xFF000000u),
        1.0f, VxTest::ImageFile(dir + "/edge.png", 4, 16)));
    const RCPtr<LLookDescriptor> broken =
        ColourLook(0xFF00FF00u, VxTest::Dock(15), {VxTest::Docked(both, VxTest::Dock(1))});
    EXPECT_THROW(look->SetDescriptor(broken, false), std::domain_error);
    EXPECT_EQ(look->GetDescriptor().Get(), before.Get());
    // The client rectangle is still the old one: inset 1 on 20 x 10 gives 1, 1, 18, 8. This shows
    // layout was not redone for the rejected descriptor.
    EXPECT_EQ(look->GetClientRect(), (IntRect{1, 1, 18, 8}));
    EXPECT_EQ(look->GetNonClientParts().GetCount(), 0u);
    EXPECT_EQ(look->GetPixel({5, 5}), 0xFFFF0000u);
}

// Measures every byte `advance` pixels wide; lines are 20 high.
class FixedAdvance : public Vx::LMeasurementRenderer
{
public:
    Vx::VxRESULT GetFontMetrics(const RCPtr<Vx::LFont>&, std::int32_t& height, std::int32_t& top,
                                std::int32_t& descent) override
    {
        // Ascent 16 plus descent 4 equals the line height of 20.
        height = 20;
        top = -16;
        descent = 4;
        return Vx::VXR_OK;
    }
    Vx::RectT<float> MeasureText(const VxTest::Text& text, const RCPtr<Vx::LFont>&) override
    {
        // The rectangle's top is the ascent above the baseline, and its width is `advance` times
        // the byte count. With advance 10, "aa bb" measures 50.
        return Vx::RectT<float>{0.0f, -16.0f, advance * static_cast<float>(text.GetLength()), 20.0f};
    }
    float advance = 10.0f;
};

TEST(Look, TextIsLaidOutInTheTextAreaAndKeptUntilSomethingItDependsOnChanges)
{
    const RCPtr<FixedAdvance> measure(new FixedAdvance());
    const VxTest::ScopedMeasurementRenderer installed(measure);
    const RCPtr<LLookDescriptor> descriptor = ColourLook(0xFF000000u, VxTest::Dock(15));
    Vx::LLookDescriptor::TextArea area = VxTest::WholeTextArea(0.0f, 0.0f);
    // The insets leave a text box 60 - 5 - 5 = 50 wide over the look's full height of 50.
    area.leftAbs = 5;
    area.rightAbs = -5;
    descriptor->SetTextArea(area, VxTest::ColourPart(VxTest::Solid(0xFFFFFFFFu), {1, 1}));
    const RCPtr<LLook> look = MakeLook(descriptor, {60, 50}, true);
    // A font of its own: fonts keep the metrics they were first measured with.
    look->SetFont(Vx::LFont::GetFont("Fixed Advance", 0, 10.0f));
    EXPECT_EQ(look->SetText("aa bb cc"), 1);
    const RCPtr<Vx::LFontText> text = look->GetText();
    EXPECT_EQ(text->GetBoxSize(), (IntSize{50, 50}));
    // At 10 per byte, "aa bb" is 50 and fits the box, but "aa bb cc" is 80 and does not, so "cc"
    // starts the second line.
    EXPECT_EQ(text->GetLineCount(), 2u) << "\"aa bb\" fits in 50";
    EXPECT_EQ(text->GetLineText(1), "cc");

    // Wider glyphs from here on: only what discards the lines breaks them anew.
    measure->advance = 30.0f;
    Vx::LLookDescriptor::TextArea centred = area;
    centred.horizontalAlignment = 0.5f;
    centred.verticalAlignment = 1.0f;
    const RCPtr<LLookDescriptor> moved = ColourLook(0xFF000000u, VxTest::Dock(15));
    moved->SetTextArea(centred, descriptor->GetTextForegroundPart());
    // Only the alignment changes. The lines are kept even though "aa bb" now measures 150, but
    // they are placed again using the new widths.
    look->SetDescriptor(moved, true);
    ASSERT_EQ(text->GetLineCount(), 2u) << "an alignment keeps the lines";
    // "cc" now measures 60, so centring in the 50-wide box gives x = (50 - 60) / 2 = -5. Bottom
    // alignment puts the 40 of lines at 10, so the second line starts at y 30.
    EXPECT_EQ(text->GetLineRect(1), (Vx::RectT<float>{-5.0f, 30.0f, 60.0f, 20.0f})) << "but places them again";
    EXPECT_EQ(look->SetText("aa bb cc"), 0) << "the same text";
    EXPECT_EQ(text->GetLineCount(), 2u);
    look->SetSize({61, 50});
    // The box becomes 51 wide. At 30 per byte even "aa bb" (150) no longer fits, so each word
    // takes its own line.
    EXPECT_EQ(text->GetLineCount(), 3u) << "a new width breaks them again";
}

TEST_F(LookDrawing, PartsAreDrawnInTheirRectanglesWhereDirty)
{
    // The look sits at (10,5) with its client at look (2,2) size 36 x 26, which is surface x
    // 12..47 and y 7..32. The green part covers look x 0..3, which is surface x 10..13.
    const RCPtr<LLook> look = MakeLook(
        ColourLook(VxTest::kRed, VxTest::Dock(15, 2, 2, -2, -2),
                   {VxTest::Docked(VxTest::ColourPart(VxTest::Solid(VxTest::kGreen), {4, 30}), VxTest::Dock(1))}),
        {40, 30});
    const auto drawBoth = [&](const RgnLight& dirty) {
        return DrawAt({10, 5}, {40, 30}, [&] {
            EXPECT_EQ(look->DrawClientPart(renderer, dirty), 0);
            EXPECT_EQ(look->DrawNonClientParts(renderer, dirty), 0);
        });
    };
    const juce::Image all = drawBoth(everything);
    EXPECT_EQ(VxTest::PixelAt(all, 12, 7), VxTest::kGreen) << "docked parts over the client part";
    EXPECT_EQ(VxTest::PixelAt(all, 14, 7), VxTest::kRed);
    // (47,32) is the client's last pixel; one step right at (48,32) falls in the 2-pixel inset
    // that nothing covers.
    EXPECT_EQ(VxTest::PixelAt(all, 47, 32), VxTest::kRed);
    EXPECT_EQ(VxTest::PixelAt(all, 48, 32), VxTest::kTransparent);
    EXPECT_EQ(VxTest::PixelAt(all, 14, 6), VxTest::kTransparent);

    // Only the dirty rectangles, in the context's coordinates.
    EXPECT_TRUE(VxTest::OnlyAreaIs(drawBoth(Region({IntRect{20, 0, 6, 20}})), IntRect{20, 7, 6, 13}, VxTest::kRed));

    // With a region the look paints only inside it, in its own coordinates.
    look->GetRegion().UnionRect(IntRect{0, 0, 8, 8});
    const juce::Image regional = drawBoth(Region({IntRect{12, 0, 30, 30}}));
    // (13,6) is look (3,1), inside the green part, the region and the dirty area. (17,12) is look
    // (7,7), inside the client.
    EXPECT_EQ(VxTest::PixelAt(regional, 13, 6), VxTest::kGreen);
    EXPECT_EQ(VxTest::PixelAt(regional, 17, 12), VxTest::kRed);
    EXPECT_EQ(VxTest::PixelAt(regional, 11, 6), VxTest::kTransparent) << "not dirty";
    EXPECT_EQ(VxTest::PixelAt(regional, 18, 12), VxTest::kTransparent) << "outside the region";
    EXPECT_EQ(VxTest::PixelAt(regional, 17, 13), VxTest::kTransparent) << "outside the region";
}

TEST_F(LookDrawing, ALookWithoutClientPartHasNoClientToDrawOrSample)
{
    const RCPtr<LLookDescriptor> descriptor = LLookDescriptor::Create("bare");
    descriptor->AddNonClientPart(
        VxTest::Docked(VxTest::ColourPart(VxTest::Solid(VxTest::kBlue), {10, 10}), VxTest::Dock(1 | 2)));
    const RCPtr<LLook> look = MakeLook(descriptor, {40, 20});
    // Without a client part the client rectangle is the whole look. DrawClientPart still returns 0
    // with nothing to draw.
    EXPECT_EQ(look->GetClientRect(), (IntRect{0, 0, 40, 20})) << "laid out as if its offsets were 0";
    EXPECT_TRUE(look->GetClientPart().IsNull());
    EXPECT_EQ(look->GetPixel({5, 5}), VxTest::kBlue);
    // (20,15) is inside the look but outside the 10 x 10 part docked at the top-left.
    EXPECT_EQ(look->GetPixel({20, 15}), kNothing);
    const juce::Image drawn = DrawAt({0, 0}, {40, 20}, [&] {
        EXPECT_EQ(look->DrawClientPart(renderer, everything), 0);
        EXPECT_EQ(look->DrawNonClientParts(renderer, everything), 0);
    });
    EXPECT_TRUE(VxTest::OnlyAreaIs(drawn, IntRect{0, 0, 10, 10}, VxTest::kBlue));
}

TEST_F(LookDrawing, TheRenderersClipLimitsEveryPart)
{
    const RCPtr<LLook> look = MakeLook(ColourLook(VxTest::kRed, VxTest::Dock(15)), {40, 30});
    const juce::Image clipped = DrawAt({10, 5}, {40, 30}, [&] {
        // The inner push is relative to the outer one. Its clip at 5,5 lands at surface (15,10),
        // and every part the look draws stays inside it.
        const Vx::ScopedRenderClip inner(renderer, Rect{0, 0, 40, 30}, Rect{5, 5, 10, 10}, nullptr);
        look->DrawClientPart(renderer, everything);
    });
    EXPECT_TRUE(VxTest::OnlyAreaIs(clipped, IntRect{15, 10, 10, 10}, VxTest::kRed));
}

TEST_F(LookDrawing, AClientBitmapIsDrawnOverOrInsteadOfTheClientPart)
{
    const RCPtr<LLook> look = MakeLook(ColourLook(VxTest::kRed, VxTest::Dock(15)), {20, 10});
    // The third argument is false, so this bitmap is drawn over the client part rather than
    // instead of it.
    look->SetClientBitmap(VxTest::PatternBitmap(20, 10), LVisualPart::kStretch, false);
    VxTest::CaptureStderr capture;
    // This replaces the 20 x 10 bitmap. A 4 x 4 bitmap differs from the 20 x 10 client rectangle,
    // which raises one assertion in VisualPart.cpp but still sets it.
    look->SetClientBitmap(VxTest::PatternBitmap(4, 4), LVisualPart::kCenter, false);
    EXPECT_EQ(VxTest::AssertionsIn(capture.Finish(), "VxFramework/ControlBase/VisualPart.cpp"), 1)
        << "a bitmap of another size than the client rectangle";
    const juce::Image over = DrawAt({0, 0}, {20, 10}, [&] { look->DrawClientPart(renderer, everything); });
    EXPECT_EQ(VxTest::PixelAt(over, 0, 0), VxTest::kRed);
    // Centring 4 x 4 in 20 x 10 puts it at (8,3), so surface (9,4) shows bitmap pixel (1,1).
    EXPECT_EQ(VxTest::PixelAt(over, 9, 4), VxTest::PatternPixel(1, 1));

    look->SetClientBitmap(VxTest::PatternBitmap(20, 10), LVisualPart::kStretch, true);
    look->SetClientBitmap(VxTest::PatternBitmap(4, 4), LVisualPart::kCenter, true);
    const juce::Image instead = DrawAt({0, 0}, {20, 10}, [&] { look->DrawClientPart(renderer, everything); });
    // When the bitmap is drawn instead of the client part, the red fill is absent wherever the
    // centred bitmap does not reach.
    EXPECT_EQ(VxTest::PixelAt(instead, 0, 0), VxTest::kTransparent);
    EXPECT_EQ(VxTest::PixelAt(instead, 9, 4), VxTest::PatternPixel(1, 1));
}

class TextDrawing : public LookDrawing
{
protected:
    void SetUp() override
    {
        LookDrawing::SetUp();
        // The drawing renderer also measures, so line layout matches what is drawn.
        measurement = std::make_unique<VxTest::ScopedMeasurementRenderer>(renderer);
        const RCPtr<LLookDescriptor> descriptor = ColourLook(0xFF000000u, VxTest::Dock(15));
        Vx::LLookDescriptor::TextArea area = VxTest::WholeTextArea(0.0f, 0.0f);
        // With both alignments 0, text starts at the top-left of the area, which is (4,10) on the
        // 60 x 40 look.
        area.topAbs = 10;
        area.leftAbs = 4;
        descriptor->SetTextArea(area, VxTest::ColourPart(VxTest::Solid(0xFFFFFFFFu), {1, 1}));
        look = MakeLook(descriptor, {60, 40});
        look->SetFont(Vx::LFont::GetFont("DejaVu Sans", 0, 12.0f));
        look->SetText("Ml");
    }
    void TearDown() override
    {
        // Torn down in reverse order of SetUp: the look first, then the measurement provider, then
        // the base fixture.
        look = nullptr;
        measurement.reset();
        LookDrawing::TearDown();
    }

    juce::Image DrawText(const RgnLight& dirty, Point offset = {0, 0})
    {
        return DrawAt({0, 0}, {60, 40}, [&] { EXPECT_EQ(look->DrawTextForeground(renderer, dirty, offset), 0); });
    }

    // Throws the domain error of a text-foreground part that is not a solid colour.
    std::string DomainErrorOf(const RgnLight& dirty)
    {
        std::string text;
        DrawAt({0, 0}, {60, 40}, [&] {
            // The message is captured inside the paint. The depth check that follows shows the
            // look popped its own state pushes while the exception passed through.
            text = VxTest::ThrownText<std::domain_error>([&] { look->DrawTextForeground(renderer, dirty, {0, 0}); });
            EXPECT_EQ(renderer->GetStateDepth(), 1) << "the look's pushes are popped";
        });
        return text;
    }

    std::unique_ptr<VxTest::ScopedMeasurementRenderer> measurement;
    RCPtr<LLook> look;
};

TEST_F(TextDrawing, LinesAreDrawnInTheForegroundColourInsideTheTextArea)
{
    const juce::Image drawn = DrawText(everything);
    const IntRect ink = InkBounds(drawn);
    EXPECT_GE(ink.x, 4);
    EXPECT_GE(ink.y, 10);
    EXPECT_LT(ink.x, 8);
    // White, stored premultiplied: every channel equals the alpha.
    for (int y = 0; y < drawn.getHeight(); ++y)
        for (int x = 0; x < drawn.getWidth(); ++x)
            ASSERT_EQ(VxTest::RawPixelAt(drawn, x, y), (VxTest::RawPixelAt(drawn, x, y) >> 24) * 0x01010101u);

    // The offset moves the lines, clipped to the text area.
    const IntRect moved = InkBounds(DrawText(everything, {-2, -3}));
    // The offset is subtracted: (-2,-3) moves the ink right by 2 and down by 3.
    EXPECT_EQ(moved.x, ink.x + 2);
    EXPECT_EQ(moved.y, ink.y + 3);
    EXPECT_EQ(InkBounds(DrawText(everything, {0, 30})).height, 0) << "moved above the area";

    // Nothing outside the dirty region; nothing without a text area.
    EXPECT_EQ(InkBounds(DrawText(Region({IntRect{0, 0, 60, 10}}))).height, 0);
    const RCPtr<LLook> plain = MakeLook(ColourLook(0xFF000000u, VxTest::Dock(15)), {60, 40});
    // A look without a text area returns 1 and draws nothing.
    DrawAt({0, 0}, {60, 40}, [&] { EXPECT_EQ(plain->DrawTextForeground(renderer, everything, {0, 0}), 1); });
}

TEST_F(TextDrawing, AForegroundPartWithoutOwnSizeDrawsTheTextTransparent)
{
    // A width of 0 leaves the part without its own size; both drawing and sampling then give
    // nothing.
    look->SetTextForegroundPart(VxTest::ColourPart(VxTest::Solid(0xFFFFFFFFu), {0, 1})->GetVisualPart());
    EXPECT_EQ(InkBounds(DrawText(everything)).height, 0);
    EXPECT_EQ(look->GetTextForegroundPart()->GetSourcePixel({0, 0}), kNothing);
}

TEST_F(TextDrawing, AForegroundPartThatIsNotASolidColourThrowsOnlyWhereTextIsDirty)
{
    // aboveText stops at row 9 and misses the text area, so drawing there does not throw. overText
    // reaches rows 10 and 11, so the same part throws once text is dirty.
    const RgnLight aboveText = Region({IntRect{0, 0, 60, 10}});
    const RgnLight overText = Region({IntRect{0, 0, 60, 12}});
    const std::string kDomain = "Domain Error";

    look->SetTextForegroundPart(RCPtr<LVisualPart>(new LVisualPart(
        "picture", VxTest::PatternBitmap(2, 2), LVisualPart::kStretch, 1.0f, nullptr, {2, 2}, nullptr)));
    DrawText(aboveText);
    VxTest::ExpectExceptionText(DomainErrorOf(overText), kDomain,
                                "Bitmap fill for text foreground part not yet implemented.", kLookSource);

    // A gradient is built into a bitmap: the same error.
    look->SetTextForegroundPart(RCPtr<LVisualPart>(
        new LVisualPart("gradient", nullptr, LVisualPart::kStretch, 1.0f,
                        VxTest::Gradient(Vx::LColorizer::kLinearGradient, 0xFF102030u, 0xFF102030u), {2, 2}, nullptr)));
    VxTest::ExpectExceptionText(DomainErrorOf(overText), kDomain,
                                "Bitmap fill for text foreground part not yet implemented.", kLookSource);

    // A colour part whose colorizer is a gradient (which building never
    // leaves) has its own message.
    class GradientColourPart : public LVisualPart
    {
    public:
        GradientColourPart()
            : LVisualPart("gradient", nullptr, kStretch, 1.0f, VxTest::Solid(0xFFFFFFFFu), {2, 2}, nullptr)
        {
            // mColorizer is replaced after the base constructor built the part from a solid
            // colour. This leaves a colour part holding a gradient, which the part's own building
            // does not produce.
            mColorizer = VxTest::Gradient(Vx::LColorizer::kRadialGradient, 0xFF000000u, 0xFFFFFFFFu);
        }
    };
    look->SetTextForegroundPart(RCPtr<LVisualPart>(new GradientColourPart()));
    DrawText(aboveText);
    VxTest::ExpectExceptionText(DomainErrorOf(overText), kDomain,
                                "Gradient fill for text foreground part not yet implemented.", kLookSource);
}

TEST_F(TextDrawing, AForegroundPartWithoutColorizerDrawsNothing)
{
    look->SetTextForegroundPart(
        RCPtr<LVisualPart>(new LVisualPart("bare", nullptr, LVisualPart::kStretch, 1.0f, nullptr, {2, 2}, nullptr)));
    VxTest::CaptureStderr capture;
    // Two dirty rectangles side by side, each covering half the look.
    EXPECT_EQ(InkBounds(DrawText(Region({IntRect{0, 0, 30, 40}, IntRect{30, 0, 30, 40}}))).height, 0);
    EXPECT_EQ(VxTest::AssertionsIn(capture.Finish(), kLookSource), 2) << "one per dirty rectangle";
}

TEST_F(LookDrawing, TheFixtureSkinsLookMatchesItsPicture)
{
    // The context is resized to the fixture look's 160 x 48 instead of DrawAt's 64 x 48 surface.
    context = MakeContext(IntRect{0, 0, VxTest::kFixtureLookSize.x, VxTest::kFixtureLookSize.y}, true);
    VxTest::PaintFixtureLook(renderer, context);
    const juce::Image picture = context->GetFrontImage()->createCopy();
    EXPECT_EQ(VxTest::PixelAt(picture, 80, 40), 0xFF203048u) << "the client part";
    // (21,24) lies inside the 12 x 12 disc docked 16 from the left. (80,40) lies within the client
    // inset of 4 from the 48-pixel height.
    EXPECT_EQ(VxTest::PixelAt(picture, 21, 24), 0xFFFF8020u) << "the disc";
    VxTest::ExpectMatchesGolden(picture, "fixture-button", 24);
}
} // namespace
