// A control tree painted on the JUCE renderer: the normal and the
// non-clipping pass, looks and hooks per dirty rectangle, children drawn
// directly and through an offscreen surface, scrolling, the surface switched
// off, failures inside a pass, and invalidation from other threads.

#include "tests/VxFramework/ControlBase/ControlDoubles.h"
#include "tests/support/CaptureStderr.h"

#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Renderer/JUCE/JUCERenderContextInfo.h"
#include "VxFramework/Renderer/JUCE/JUCERenderer.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
using Vx::LControl;
using Vx::LControlDescriptor;
using Vx::LLayoutDescriptor;
using Vx::RCPtr;
using Vx::RgnLight;
using VxTest::AssertionsIn;
using VxTest::ControlBaseHarness;
using VxTest::TestControl;
using IntRect = Vx::RectT<std::int32_t>;
using Rect = Vx::RectT<double>;
using HookCalls = std::vector<TestControl::HookCall>;

// Colours in the packed ARGB word that PixelAt returns, alpha in the top byte, so they compare
// directly with pixels read back.
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kGreen = 0xFF00FF00u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;

// Gives each row a distinct opaque colour: red rises by 20 and green falls by 20 per row, while
// blue stays fixed. Row 2 gives 0xFF28D740. Rows 0 to 9 keep both changing channels inside 0..255.
std::uint32_t RowColour(int row)
{
    return 0xFF000000u | static_cast<std::uint32_t>(row * 20) << 16 | static_cast<std::uint32_t>(255 - row * 20) << 8 |
           0x40u;
}

// Reads one pixel as a native ARGB word. A pixel never drawn on a fresh context reads as 0, which
// several tests expect.
std::uint32_t PixelAt(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getPixelARGB().getNativeARGB();
}

// Unions the rectangles into one region. An empty list gives an empty region, which PaintOn treats
// as nothing to paint.
RgnLight RegionOf(std::initializer_list<IntRect> rects)
{
    RgnLight region;
    for (const IntRect& rect : rects)
        region.UnionRect(rect);
    return region;
}

// Each test gets its own harness, a JUCE renderer installed on the harness window, and an 800 x
// 480 screen context to paint into.
class Painting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The renderer must exist before MakeScreen, which creates the screen context through it.
        renderer = new Vx::LJUCERenderer();
        harness.window->mRenderer = renderer;
        screen = MakeScreen();
    }

    // Deletes JUCE's DeletedAtShutdown objects after every test, so none carry over into the next
    // one.
    void TearDown() override { juce::DeletedAtShutdown::deleteAll(); }

    // Each call yields a new blank context. Tests call it again when they need a picture whose
    // untouched pixels read 0.
    RCPtr<Vx::LJUCERenderContextInfo> MakeScreen()
    {
        RCPtr<Vx::LRenderContextInfo> made;
        EXPECT_EQ(renderer->CreateRenderContext(IntRect{0, 0, 800, 480}, 0, true, made), Vx::VXR_OK);
        return RCPtr<Vx::LJUCERenderContextInfo>(made);
    }

    // A page filling the window, white.
    RCPtr<LControlDescriptor> Page()
    {
        const RCPtr<LControlDescriptor> page = harness.Describe("page", nullptr, ControlBaseHarness::kControlClass,
                                                                {VxTest::LookDescriptor(Offsets(0), nullptr, kWhite)});
        // The page's size follows the client at factor 1.0 with nothing added, so it fills the
        // whole 800 x 480 window.
        LLayoutDescriptor& layout = *page->GetLayout();
        layout.XSizeReference = Vx::SizeReference::Client;
        layout.XSizeRel = 1.0f;
        layout.XSizeAbs = 0;
        layout.YSizeReference = Vx::SizeReference::Client;
        layout.YSizeRel = 1.0f;
        layout.YSizeAbs = 0;
        return page;
    }

    // A child at the rectangle of its parent's content, in one colour whose
    // client part is inset on every side.
    RCPtr<LControlDescriptor> Box(const char* name, const RCPtr<LControlDescriptor>& parent, const Rect& rect,
                                  std::uint32_t argb, std::int32_t inset = 0)
    {
        const RCPtr<LControlDescriptor> box = harness.Describe(name, parent, ControlBaseHarness::kControlClass,
                                                               {VxTest::LookDescriptor(Offsets(inset), nullptr, argb)});
        // Position and size are absolute, from the parent's content origin. For a parent with
        // inset 4, that origin lies 4 pixels in.
        LLayoutDescriptor& layout = *box->GetLayout();
        layout.XPositionAbs = rect.x;
        layout.YPositionAbs = rect.y;
        layout.XSizeAbs = rect.width;
        layout.YSizeAbs = rect.height;
        return box;
    }

    // Left and top move in by inset, and right and bottom by minus inset. So inset 4 on a 200 x
    // 100 box leaves a 192 x 92 client part.
    static Vx::DockInfo Offsets(std::int32_t inset) { return VxTest::Offsets(inset, inset, -inset, -inset); }

    // Walks down by name from top, one FindChild per step, and casts the last control to the test
    // double. An empty path gives top itself.
    TestControl& Find(const RCPtr<LControl>& top, std::initializer_list<const char*> path)
    {
        RCPtr<LControl> control = top;
        for (const char* name : path)
            control = control->FindChild(name);
        return VxTest::AsTest(control);
    }

    // Both passes over the region, as the root window runs them: the top
    // control, then every control handed back, from its parent's content
    // origin.  A failure still ends the pass.
    void PaintScreen(const RCPtr<LControl>& top, const RgnLight& dirty, bool secondPass = true)
    {
        PaintOn(screen, top, dirty, secondPass);
    }

    void PaintOn(const RCPtr<Vx::LJUCERenderContextInfo>& target, const RCPtr<LControl>& top, const RgnLight& dirty,
                 bool secondPass = true)
    {
        RgnLight::Rect box{};
        // A region without bounds returns before RenderStart, so no pass is opened for it.
        if (!dirty.GetBounds(box))
            return;
        renderer->RenderStart(target);
        try
        {
            // The clip is scoped inside the try, so it is popped before RenderFinish on both the
            // normal and the throwing path.
            const Vx::ScopedRenderClip client(renderer, Rect{0, 0, 800, 480}, static_cast<Rect>(box.ToRectT()), nullptr,
                                              false);
            // Cleared on each pass, so afterwards handedBack holds only what this pass returned.
            // Tests read it after the call.
            handedBack.RemoveAll();
            // On failure, ASSERT returns from this void function and leaves the try normally, so
            // RenderFinish below still runs.
            ASSERT_EQ(top->Paint(renderer, dirty, handedBack, false), Vx::VXR_OK);
            if (secondPass)
                PaintHandedBack(dirty);
        }
        catch (...)
        {
            // The pass is closed before rethrowing. Otherwise the renderer would stay inside a
            // pass with state pushed, which the surface failure test checks for.
            renderer->RenderFinish(target);
            throw;
        }
        renderer->RenderFinish(target);
    }

    void PaintHandedBack(const RgnLight& dirty)
    {
        // The nested passes may hand back more; those are not needed here.
        std::vector<RCPtr<LControl>> list;
        for (const RCPtr<LControl>& control : handedBack)
            list.push_back(control);
        for (const RCPtr<LControl>& control : list)
        {
            const RCPtr<LControl>& parent = control->GetParent();
            // The child is painted from its parent's content origin in window pixels, less the
            // parent's scroll. For green, red's origin 10,10 plus a zero look offset puts green's
            // 80,80 at window 90,90.
            const Vx::PointT<double> origin =
                static_cast<Vx::PointT<double>>(parent->GetRectInRootWindow().GetOrigin().Round() +
                                                parent->GetLookBounds(-1).GetOrigin().Round()) -
                parent->GetScrollOffset();
            Vx::PushClipRequest offset;
            offset.flavor = 2;
            offset.offset = origin;
            const Vx::ScopedRenderClip at(renderer, offset);
            // The control's opacity becomes the current state's factor for this nested paint only.
            renderer->GetCurrentContext()->GetState().factor = control->GetOpacity();
            Vx::RCPtrArray<LControl> nested;
            // true marks the second pass. A handed-back control painted with false is refused, as
            // the first Overlapping test shows.
            EXPECT_EQ(control->Paint(renderer, dirty, nested, true), Vx::VXR_OK);
        }
    }

    void PaintAll(const RCPtr<LControl>& top) { PaintScreen(top, RegionOf({IntRect{0, 0, 800, 480}})); }

    // The window's invalidations since the last call, as its dirty region.
    RgnLight TakeDirty()
    {
        RgnLight dirty;
        for (const std::string& line : harness.TakeLog())
        {
            IntRect rect{};
            // Only lines of the form invalidate:main x,y,w,h are kept. Any other log line is
            // dropped, and the whole log is consumed either way.
            if (std::sscanf(line.c_str(), "invalidate:main %d,%d,%d,%d", &rect.x, &rect.y, &rect.width, &rect.height) ==
                4)
                dirty.UnionRect(rect);
        }
        return dirty;
    }

    // A copy, so later passes on the screen do not change a picture already taken.
    juce::Image Picture() const { return screen->GetFrontImage()->createCopy(); }

    ControlBaseHarness harness;
    RCPtr<Vx::LJUCERenderer> renderer;
    RCPtr<Vx::LJUCERenderContextInfo> screen;
    // Filled by each first pass with the controls that still have to be painted in the second.
    Vx::RCPtrArray<LControl> handedBack;
};

// Page, a red box with a green child that does not clip to it and reaches
// into a blue sibling that lies above the red one.
class Overlapping : public Painting
{
protected:
    void SetUp() override
    {
        Painting::SetUp();
        const RCPtr<LControlDescriptor> page = Page();
        const RCPtr<LControlDescriptor> red = Box("red", page, {10, 10, 100, 100}, kRed);
        // Green spans window 90..140 on both axes. That runs past red's edge at 110 and into blue,
        // which starts at 100.
        Box("green", red, {80, 80, 50, 50}, kGreen)->GetLayout()->ClipToParent = false;
        Box("blue", page, {100, 100, 100, 100}, kBlue);
        top = harness.CreateTop("page");
    }

    RCPtr<LControl> top;
};

TEST_F(Overlapping, AControlThatDoesNotClipIsPaintedInTheSecondPassAboveItsParentsSiblings)
{
    TestControl& green = Find(top, {"red", "green"});
    // The first pass alone leaves green to the caller: red still shows at 95,95, and blue covers
    // 120,120. The full paint then puts green over blue at 120,120, while 150,150, beyond green,
    // stays blue.
    PaintScreen(top, RegionOf({IntRect{0, 0, 800, 480}}), false);
    ASSERT_EQ(handedBack.GetCount(), 1u);
    EXPECT_EQ(handedBack[0].Get(), &green);
    juce::Image picture = Picture();
    EXPECT_EQ(PixelAt(picture, 50, 50), kRed);
    EXPECT_EQ(PixelAt(picture, 95, 95), kRed) << "not drawn by its parent";
    EXPECT_EQ(PixelAt(picture, 120, 120), kBlue);
    EXPECT_EQ(PixelAt(picture, 5, 5), kWhite);
    EXPECT_EQ(green.GetPaintCount(), 0u);

    PaintAll(top);
    picture = Picture();
    EXPECT_EQ(PixelAt(picture, 95, 95), kGreen);
    EXPECT_EQ(PixelAt(picture, 120, 120), kGreen) << "above the blue sibling";
    EXPECT_EQ(PixelAt(picture, 150, 150), kBlue);
    EXPECT_EQ(green.GetPaintCount(), 1u);

    // Each control belongs to one pass.
    VxTest::CaptureStderr capture;
    // A handed-back control painted in the first pass, and the top painted in the second, are each
    // refused with one assertion. Neither adds anything to list.
    Vx::RCPtrArray<LControl> list;
    renderer->RenderStart(screen);
    EXPECT_EQ(green.Paint(renderer, RegionOf({IntRect{0, 0, 800, 480}}), list, false), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(top->Paint(renderer, RegionOf({IntRect{0, 0, 800, 480}}), list, true), Vx::VXR_E_INVALIDARG);
    renderer->RenderFinish(screen);
    EXPECT_EQ(AssertionsIn(capture.Finish()), 2);
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(PixelAt(Picture(), 120, 120), kGreen) << "nothing drawn";
}

TEST_F(Overlapping, AnInvisibleControlDrawsAndCollectsNothing)
{
    TestControl& red = Find(top, {"red"});
    // Hiding red keeps it and its whole subtree out of the pass, including the non-clipping child
    // that would otherwise be handed back.
    red.SetVisible(false);
    PaintAll(top);
    EXPECT_EQ(handedBack.GetCount(), 0u) << "its non-clipping child is hidden with it";
    EXPECT_EQ(red.GetPaintCount(), 0u);
    EXPECT_EQ(PixelAt(Picture(), 50, 50), kWhite);

    // Asked directly, on a picture of its own.
    screen = MakeScreen();
    Vx::RCPtrArray<LControl> list;
    renderer->RenderStart(screen);
    EXPECT_EQ(red.Paint(renderer, RegionOf({IntRect{0, 0, 800, 480}}), list, false), Vx::VXR_OK);
    renderer->RenderFinish(screen);
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(PixelAt(Picture(), 50, 50), 0u);
}

TEST_F(Overlapping, InvalidationsOfAClippingChildStopAtItsParent)
{
    TestControl& green = Find(top, {"red", "green"});
    TestControl& red = Find(top, {"red"});
    green.SetClipToParent(true);
    (void)harness.TakeLog();
    // Green sits at 80,80 inside red. Its 30,30 is window 120,120, wholly outside red's 10..110,
    // so nothing is sent. Then 10,10,20,20 is window 100..120, which is cut to 100,100,10,10.
    EXPECT_EQ(green.InvalidateRect(Rect{30, 30, 10, 10}, true), Vx::VXR_NOTHING_DONE) << "outside red";
    EXPECT_TRUE(harness.TakeLog().empty());
    EXPECT_EQ(green.InvalidateRect(Rect{10, 10, 20, 20}, true), Vx::VXR_OK);
    EXPECT_EQ(harness.TakeLog(), (VxTest::Log{"invalidate:main 100,100,10,10"})) << "cut at red's edge";

    green.SetClipToParent(false);
    (void)harness.TakeLog();
    // Once green no longer clips, the same rectangle reaches the window uncut. Hiding red still
    // stops it.
    EXPECT_EQ(green.InvalidateRect(Rect{30, 30, 10, 10}, true), Vx::VXR_OK);
    EXPECT_EQ(harness.TakeLog(), (VxTest::Log{"invalidate:main 120,120,10,10"}));
    red.SetVisible(false);
    (void)harness.TakeLog();
    EXPECT_EQ(green.Invalidate(), Vx::VXR_NOTHING_DONE) << "hidden with its parent";
    EXPECT_TRUE(harness.TakeLog().empty());
}

TEST_F(Painting, HooksDrawOncePerDirtyRectangleAroundTheChildren)
{
    const RCPtr<LControlDescriptor> page = Page();
    // Panel covers window 100..300 by 100..200. Inner lands at 100,100 and untouched at 250,150.
    // Outside lands at 400,100, past panel's width.
    const RCPtr<LControlDescriptor> panel = Box("panel", page, {100, 100, 200, 100}, kRed);
    Box("inner", panel, {0, 0, 50, 50}, kGreen);
    Box("untouched", panel, {150, 50, 50, 50}, kBlue);
    Box("outside", panel, {300, 0, 10, 10}, kBlue);
    const RCPtr<LControl> top = harness.CreateTop("page");
    HookCalls calls;
    for (const char* name : {"inner", "untouched", "outside"})
        Find(top, {"panel", name}).mHookLog = &calls;
    Find(top, {"panel"}).mHookLog = &calls;

    // The first dirty rectangle meets panel, and inner, only at 100,100,10,10. The second lies
    // inside panel alone. The third misses panel. So panel's hooks run twice and inner's once.
    PaintScreen(top, RegionOf({IntRect{90, 90, 20, 20}, IntRect{250, 110, 10, 10}, IntRect{500, 400, 10, 10}}));
    std::vector<std::string> order;
    std::multiset<std::pair<std::string, std::string>> clips;
    for (const TestControl::HookCall& call : calls)
    {
        order.push_back(call.what);
        clips.insert({call.what, std::to_string(call.clip.x) + "," + std::to_string(call.clip.y) + "," +
                                     std::to_string(call.clip.width) + "," + std::to_string(call.clip.height)});
    }
    // Overlays run as each look is finished, and contents run after the control's children, so
    // inner's calls nest between panel's.
    EXPECT_EQ(order, (std::vector<std::string>{"overlay:panel", "overlay:panel", "overlay:inner", "content:inner",
                                               "content:panel", "content:panel"}))
        << "overlays after the looks, contents after the children";
    EXPECT_EQ(clips, (std::multiset<std::pair<std::string, std::string>>{{"overlay:panel", "100,100,10,10"},
                                                                         {"overlay:panel", "250,110,10,10"},
                                                                         {"overlay:inner", "100,100,10,10"},
                                                                         {"content:inner", "100,100,10,10"},
                                                                         {"content:panel", "100,100,10,10"},
                                                                         {"content:panel", "250,110,10,10"}}));
    EXPECT_EQ(Find(top, {"panel", "inner"}).GetPaintCount(), 1u);
    EXPECT_EQ(Find(top, {"panel", "untouched"}).GetPaintCount(), 1u) << "visible, though not dirty";
    EXPECT_EQ(Find(top, {"panel", "outside"}).GetPaintCount(), 0u) << "clipped away";
    const juce::Image picture = Picture();
    EXPECT_EQ(PixelAt(picture, 105, 105), kGreen);
    EXPECT_EQ(PixelAt(picture, 255, 115), kRed);
    // 120,120 lies inside inner but outside every dirty rectangle. On the fresh screen it stays 0,
    // so the paint drew only inside the region.
    EXPECT_EQ(PixelAt(picture, 120, 120), 0u) << "not dirty, not drawn";
}

TEST_F(Painting, LooksAreDrawnAtTheirWeightTimesTheControlsOpacity)
{
    const RCPtr<TestControl> control = TestControl::Create(nullptr, "blend");
    control->Place({0, 0, 40, 40});
    // Red at weight 0.5 over a blank screen gives alpha of about 128 at opacity 1 and about 64 at
    // opacity 0.5. Blue at weight 0 leaves the blue channel at 0.
    control->AddWeightedLook(VxTest::MakeLook(Offsets(0), nullptr, false, kRed), 0.5f);
    control->AddWeightedLook(VxTest::MakeLook(Offsets(0), nullptr, false, kBlue), 0.0f);

    struct Case
    {
        float opacity;
        int alpha;
    };
    for (const Case c : {Case{1.0f, 128}, Case{0.5f, 64}})
    {
        SCOPED_TRACE(c.opacity);
        control->SetOpacity(c.opacity);
        // A fresh screen for each case, so the second case is not blended over the first.
        screen = MakeScreen();
        PaintAll(control);
        const juce::Colour pixel = Picture().getPixelAt(20, 20);
        EXPECT_NEAR(pixel.getAlpha(), c.alpha, 1);
        EXPECT_EQ(pixel.getBlue(), 0) << "a look of weight 0 is not drawn";
        EXPECT_GT(pixel.getRed(), 250);
    }
}

// A scroll area of ten rows, 192 x 20 each, in a surface of its own, inside
// a client part inset by 4, with a header docked on both axes over them.
class ScrollArea : public Painting
{
protected:
    void SetUp() override
    {
        Painting::SetUp();
        const RCPtr<LControlDescriptor> page = Page();
        // Area at 50,50, 200 x 100 with inset 4, so its client is window 54..246 by 54..146, that
        // is 192 x 92. The ten rows stack to 200 pixels, more than the 92 shown.
        const RCPtr<LControlDescriptor> area = Box("area", page, {50, 50, 200, 100}, kWhite, 4);
        for (int row = 0; row < 10; ++row)
            Box(kRows[row], area, {0, 20.0 * row, 192, 20}, RowColour(row));
        // Docked on both axes, the header stays at the client's top, window rows 54..60, whatever
        // the scroll.
        LLayoutDescriptor& header = *Box("header", area, {0, 0, 192, 6}, kRed)->GetLayout();
        header.XIsDocked = true;
        header.YIsDocked = true;
        top = harness.CreateTop("page");
        // Only the rows log hooks; the area and the header do not.
        for (const char* row : kRows)
            Find(top, {"area", row}).mHookLog = &calls;
        scroller = &Find(top, {"area"});
    }

    // The rows' content calls, as one region (surface pixels), emptied.
    RgnLight TakeRowPaints()
    {
        // Only rows' content calls are counted. calls is emptied, so the next take sees new work
        // only.
        RgnLight painted;
        for (const TestControl::HookCall& call : calls)
            if (call.what.rfind("content:row", 0) == 0)
                painted.UnionRect(call.clip);
        calls.clear();
        return painted;
    }

    // Rect fields are left, top, right, bottom, as the strip check bears out: {0, 82, 192, 92} has
    // an area of 192 x 10.
    static RgnLight::Rect BoundsOf(const RgnLight& region)
    {
        RgnLight::Rect bounds{};
        region.GetBounds(bounds);
        return bounds;
    }

    static std::uint32_t AreaOf(const RgnLight& region)
    {
        std::uint32_t area = 0;
        // Adds up each node's area, which measures the region only while its nodes do not overlap.
        // The scrolled strip gives 192 x 10 = 1920.
        for (const RgnLight::Node* node = region.GetFirstNode(); node != nullptr; node = node->next)
            area += static_cast<std::uint32_t>((node->right - node->left) * (node->bottom - node->top));
        return area;
    }

    // The same tree painted from scratch without a surface.
    ::testing::AssertionResult MatchesDirectPainting()
    {
        // Taken before anything is repainted, so it is the picture the surface produced.
        const juce::Image withSurface = Picture();
        const bool wasOn = scroller->IsOffscreenRendering();
        // The reference is painted with the surface off, onto its own fresh context, so the screen
        // itself is not touched.
        scroller->SetOffscreenRendering(false);
        const RCPtr<Vx::LJUCERenderContextInfo> reference = MakeScreen();
        PaintOn(reference, top, RegionOf({IntRect{0, 0, 800, 480}}));
        const juce::Image direct = reference->GetFrontImage()->createCopy();
        // Back as it was: a surface holding everything, nothing to repaint.
        if (wasOn)
        {
            // Switching the surface back on and painting everything refills it. calls and the log
            // are cleared afterwards, so the caller's next TakeRowPaints and TakeDirty see only
            // its own changes.
            scroller->SetOffscreenRendering(true);
            PaintAll(top);
        }
        calls.clear();
        (void)harness.TakeLog();
        // Scans row by row and reports the first differing pixel with both values.
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 800; ++x)
                if (PixelAt(withSurface, x, y) != PixelAt(direct, x, y))
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") is " << std::hex << PixelAt(withSurface, x, y)
                           << ", painted directly " << PixelAt(direct, x, y);
        return ::testing::AssertionSuccess();
    }

    static constexpr const char* kRows[10] = {"row0", "row1", "row2", "row3", "row4",
                                              "row5", "row6", "row7", "row8", "row9"};
    RCPtr<LControl> top;
    TestControl* scroller = nullptr;
    HookCalls calls;
};

TEST_F(ScrollArea, ScrollingRendersOnlyTheUncoveredStripIntoTheSurface)
{
    ASSERT_EQ(scroller->SetOffscreenRendering(true), Vx::VXR_OK);
    // Switching the surface on a second time returns VXR_NOTHING_DONE.
    EXPECT_EQ(scroller->SetOffscreenRendering(true), Vx::VXR_NOTHING_DONE);
    PaintAll(top);
    // Rendered in surface pixels from 0,0: the 192 x 92 client, not all 200 rows.
    EXPECT_EQ(BoundsOf(TakeRowPaints()), (RgnLight::Rect{0, 0, 192, 92})) << "the visible rows, in the surface";
    EXPECT_TRUE(MatchesDirectPainting());
    RgnLight left;
    scroller->GetSurfaceDirtyRegion(left);
    EXPECT_TRUE(left.IsEmpty());

    (void)harness.TakeLog();
    // After a scroll of 10, content y = window y - 54 + 10. Window 60 is content 16 (row 0), and
    // window 145 is content 101 (row 5, 100..120). Only the strip that comes into view, surface
    // rows 82..92, is rendered anew.
    scroller->SetScrollOffset({0, 10});
    PaintScreen(top, TakeDirty());
    const RgnLight strip = TakeRowPaints();
    EXPECT_EQ(BoundsOf(strip), (RgnLight::Rect{0, 82, 192, 92})) << "the bottom 10 rows of pixels";
    EXPECT_EQ(AreaOf(strip), 192u * 10u);
    const juce::Image picture = Picture();
    EXPECT_EQ(PixelAt(picture, 60, 54), kRed) << "the docked header stays";
    EXPECT_EQ(PixelAt(picture, 60, 60), RowColour(0)) << "content 16";
    EXPECT_EQ(PixelAt(picture, 60, 145), RowColour(5)) << "content 101";
    EXPECT_TRUE(MatchesDirectPainting());

    // A row's own change reaches its place in the scrolled surface.
    (void)harness.TakeLog();
    // Row 3 covers content 60..80. Less the scroll of 10, that is surface 50..70.
    Find(top, {"area", "row3"}).Invalidate();
    RgnLight dirt;
    scroller->GetSurfaceDirtyRegion(dirt);
    EXPECT_EQ(BoundsOf(dirt), (RgnLight::Rect{0, 50, 192, 70}));
    PaintScreen(top, TakeDirty());
    EXPECT_EQ(BoundsOf(TakeRowPaints()), (RgnLight::Rect{0, 50, 192, 70}));
    EXPECT_TRUE(MatchesDirectPainting());

    // A row that goes leaves nothing behind in the surface.
    (void)harness.TakeLog();
    // Hiding row 3 has to clear its surface pixels. Window y 110 is content 66, inside 60..80, and
    // reads white afterwards.
    Find(top, {"area", "row3"}).SetVisible(false);
    PaintScreen(top, TakeDirty());
    EXPECT_EQ(PixelAt(Picture(), 60, 110), kWhite) << "content 66, where the row was";
    EXPECT_TRUE(MatchesDirectPainting());
}

// The children's own invalidations during a scroll are folded into the
// area's: what the scroll dirties must still cover the area and whatever of
// it does not clip to it, with and without a surface.
TEST_F(ScrollArea, AScrollDirtiesTheWholeAreaAndWhatStandsOutOfIt)
{
    TestControl& header = Find(top, {"area", "header"});
    LLayoutDescriptor::PositionSpec position;
    LLayoutDescriptor::SizeSpec size;
    ASSERT_EQ(header.GetAxisPlacement(0, position, size), Vx::VXR_OK);
    // At width 230, the header, no longer clipped, runs past the area's right edge at 250 to 284.
    // That leaves a 34 x 6 overhang at window 250,54.
    size.abs = 230.0;
    header.SetAxisPlacement(0, position, size);
    header.SetClipToParent(false);

    for (const bool surface : {false, true})
    {
        SCOPED_TRACE(surface);
        // Each round restarts from scroll 0 and a full paint, so the scroll of 30 starts from the
        // same picture with and without a surface.
        scroller->SetOffscreenRendering(surface);
        scroller->SetScrollOffset({0, 0});
        PaintAll(top);
        (void)harness.TakeLog();
        scroller->SetScrollOffset({0, 30});
        const RgnLight dirty = TakeDirty();
        // What the scroll must dirty is the area's window rectangle plus the overhang. Anything
        // left after subtracting dirty was missed.
        RgnLight missed = RegionOf({IntRect{50, 50, 200, 100}, IntRect{250, 54, 34, 6}});
        missed.Subtract(dirty, nullptr);
        EXPECT_TRUE(missed.IsEmpty()) << "the area and the header's overhang";
        PaintScreen(top, dirty);
        EXPECT_EQ(PixelAt(Picture(), 270, 57), kRed) << "the overhang";
        // After a scroll of 30, window y 70 is content 70 - 54 + 30 = 46, inside row 2 (40..60).
        EXPECT_EQ(PixelAt(Picture(), 60, 70), RowColour(2)) << "content 46";
        EXPECT_TRUE(MatchesDirectPainting());
    }
}

TEST_F(ScrollArea, ContentBeyondTheLargestSurfaceSwitchesItOffOnce)
{
    ASSERT_EQ(scroller->SetOffscreenRendering(true), Vx::VXR_OK);
    PaintAll(top);
    (void)TakeRowPaints();
    LLayoutDescriptor::PositionSpec position;
    LLayoutDescriptor::SizeSpec size;
    ASSERT_EQ(scroller->GetAxisPlacement(0, position, size), Vx::VXR_OK);

    VxTest::CaptureStderr capture;
    // Two widths past the limit in a row. The message is counted once, so the second resize does
    // not log it again.
    for (const double width : {5000.0, 5001.0})
    {
        size.abs = width;
        scroller->SetAxisPlacement(0, position, size);
    }
    const std::string logged = capture.Finish();
    EXPECT_EQ(VxTest::CountOf(logged, "Needed offscreen surface size is larger than max size renderer supports.\n"
                                      "Offscreen rendering will be shut off for the control \"area\"\n"),
              1)
        << logged;
    EXPECT_FALSE(scroller->IsOffscreenRendering());
    // Switching the surface back on fails while the content is still too large, and leaves it off.
    EXPECT_EQ(scroller->SetOffscreenRendering(true), Vx::VXR_E_FAIL) << "still too large";
    EXPECT_FALSE(scroller->IsOffscreenRendering());

    // Painted directly from now on, in window coordinates.
    PaintAll(top);
    // Without a surface, row paints arrive in window pixels: the client from 54,54 to 246,146.
    EXPECT_EQ(BoundsOf(TakeRowPaints()), (RgnLight::Rect{54, 54, 246, 146}));
    EXPECT_EQ(PixelAt(Picture(), 60, 60), RowColour(0));
    EXPECT_TRUE(MatchesDirectPainting());
}

TEST_F(ScrollArea, AFailureInsideTheSurfacePassEndsItAndLosesNoDirt)
{
    ASSERT_EQ(scroller->SetOffscreenRendering(true), Vx::VXR_OK);
    PaintAll(top);
    (void)harness.TakeLog();
    scroller->SetScrollOffset({0, 10});
    const RgnLight dirty = TakeDirty();

    TestControl& row5 = Find(top, {"area", "row5"});
    row5.mThrowInContent = true;
    // Row 5 throws from its content hook inside the surface pass. PaintOn closes the pass and
    // rethrows.
    EXPECT_THROW(PaintScreen(top, dirty), std::runtime_error);
    // No pass is left open, and no state pushed.
    renderer->RenderStart(screen);
    EXPECT_EQ(renderer->GetCurrentContext(), screen);
    EXPECT_EQ(renderer->GetStateDepth(), 0);
    renderer->RenderFinish(screen);
    RgnLight dirt;
    scroller->GetSurfaceDirtyRegion(dirt);
    // The strip uncovered by the scroll stays dirty in the surface, so the paint after the failure
    // still renders it.
    EXPECT_EQ(BoundsOf(dirt), (RgnLight::Rect{0, 82, 192, 92})) << "the strip is still to be rendered";

    row5.mThrowInContent = false;
    PaintScreen(top, dirty);
    EXPECT_TRUE(MatchesDirectPainting());
}

TEST_F(ScrollArea, SurfaceDumpsNameTheControlThePaintAndTheStep)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vx-dumps-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_EQ(scroller->SetOffscreenRendering(true), Vx::VXR_OK);
    scroller->SetDebugDump(0x5, folder.c_str());
    PaintAll(top);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    // Removed before the check, so a failing comparison leaves no files behind.
    std::filesystem::remove_all(folder);
    // Each expected name joins the control path page_area, a counter, the step and an index.
    EXPECT_EQ(names, (std::set<std::string>{
                         "page_area__000000__ClearDirtyRegions_0.png", "page_area__000000__ClearDirtyRegions_2.png",
                         "page_area__000000__DrawChildren_0.png", "page_area__000000__DrawChildren_1.png"}));
}

TEST_F(Overlapping, AnotherThreadInvalidatesWindowCoordinatesOrPosts)
{
    TestControl& blue = Find(top, {"blue"});
    using Handler = Vx::LNotificationHandler<LControl>::Handler;
    // The window's NID_REPAINT_BLUE notification is routed to TestControl::OnInvalidateRequest on
    // blue.
    ASSERT_EQ(blue.GetHandler()->Register(static_cast<Handler>(&TestControl::OnInvalidateRequest), harness.window,
                                          "NID_REPAINT_BLUE", 0),
              Vx::VXR_OK);
    (void)harness.TakeLog();

    VxTest::CaptureStderr capture;
    Vx::VxRESULT walked = Vx::VXR_OK;
    // Off the main thread, blue's own Invalidate fails with one assertion. The window's Invalidate
    // of a window rectangle is logged at once. The posted notification waits.
    std::thread other([&] {
        walked = blue.Invalidate();
        harness.window->Invalidate(IntRect{1, 2, 3, 4});
        harness.window->PostNotification("NID_REPAINT_BLUE", nullptr);
    });
    other.join();
    EXPECT_EQ(AssertionsIn(capture.Finish()), 1);
    EXPECT_EQ(walked, Vx::VXR_E_FAIL) << "the tree is not walked off the main thread";
    EXPECT_EQ(harness.TakeLog(), (VxTest::Log{"invalidate:main 1,2,3,4"}));

    // Idle delivers the notification on the main thread, where blue invalidates its window
    // rectangle 100,100,100,100.
    harness.Idle();
    EXPECT_EQ(harness.TakeLog(), (VxTest::Log{"invalidate:main 100,100,100,100"})) << "on the main thread";
    blue.GetHandler()->Unregister(harness.window, "NID_REPAINT_BLUE");
}
} // namespace
