/*
 * Tests the scroll view on the control harness. They cover when the bars appear and how they
 * narrow the viewport, and how bar ranges, thumbs and steps follow the client extent. They also
 * cover how bar values and the scroll offset stay in step, how extent changes are announced and
 * bad sizes handled, which bar the wheel drives, row mode, an extent that follows the children, a
 * re-applied descriptor, and pictures. ViewPage builds each page: it registers RowView, describes
 * a page holding "view" and "content", and lets a callback add to the view's descriptor before
 * CreateTop. It then looks up the view and both of its bars. Most tests use ViewPage through the
 * ScrollViewTest fixture, while the last one loads the fixture skin instead.
 */
#include "VxFramework/Controls/ScrollView.h"
#include "VxFramework/Controls/Panel.h"
#include "VxFramework/Controls/ScrollBar.h"
#include "tests/support/ControlHarness.h"

#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace VxTest;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;
using Size = Vx::PointT<double>;

namespace
{
// A view whose vertical bar counts rows of the given height.
class RowView : public Vx::LPanel
{
public:
    RowView(const RCPtr<Vx::LControl>& parent, const Text& name) : LPanel(parent, name) {}

    // Puts the vertical bar into item mode with the given row height. Both fields are set before
    // UpdateScrollBarRanges so that the recomputation sees them; a height of 0 raises one
    // assertion and leaves the range unchanged.
    void SetRows(std::int32_t height)
    {
        mVerticalItemMode = 1;
        mItemHeight = height;
        UpdateScrollBarRanges();
    }
};

// A page with "view", a 200 x 150 panel at (20, 15) with corner and bars
// 16 thick and a small child "content".
class ViewPage
{
public:
    // RowView is registered before CreateTop so that className may be "Test.RowView". The callback
    // `more` runs after "content" is described but before creation, so whatever it adds is part of
    // the created page.
    void Make(const char* className = "Framework.Panel",
              const std::function<void(const RCPtr<Vx::LControlDescriptor>&)>& more = nullptr)
    {
        h.factory->RegisterControlType("Test.RowView", &Vx::CreateControl<RowView>);
        const auto page = h.Describe("page", nullptr, Rect{0, 0, 800, 480}, "Framework.Panel");
        const auto described = h.DescribeScrollView("view", page, Rect{20, 15, 200, 150}, className);
        h.Describe("content", described, Rect{0, 0, 10, 10}, ControlHarness::kPlain, 0xFFFF0000u);
        if (more)
            more(described);
        top = h.CreateTop("page");
        ASSERT_FALSE(top.IsNull());
        view = Part<Vx::LScrollView>(top, {"view"});
        ASSERT_FALSE(view.IsNull());
        hBar = view->GetHorizontalBar();
        vBar = view->GetVerticalBar();
        ASSERT_FALSE(hBar.IsNull());
        ASSERT_FALSE(vBar.IsNull());
    }

    // The bar's value at normalized 1.0 is the top of its range in scroll units; for example, an
    // extent of 150 x 300 in a 150-high viewport gives 300 - 150 = 150.
    static double Maximum(const RCPtr<Vx::LScrollbar>& bar) { return bar->NormalizedToValue(1.0); }

    ControlHarness h;
    RCPtr<Vx::LControl> top;
    RCPtr<Vx::LScrollView> view;
    RCPtr<Vx::LScrollbar> hBar;
    RCPtr<Vx::LScrollbar> vBar;
};

// Combines the gtest fixture with ViewPage, so tests call Make and use h, view and the bars
// directly.
class ScrollViewTest : public ::testing::Test, public ViewPage
{
};

TEST_F(ScrollViewTest, TheBarsShowWhenTheContentDoesNotFit)
{
    Make();
    struct Case
    {
        Size extent;
        bool h;
        bool v;
        Rect viewport;
    };
    // The view is 200 x 150 with bars 16 thick. For 300 x 140, the width needs the horizontal bar,
    // which leaves 134 < 140 in height, so the vertical bar follows and leaves a width of 184. For
    // 184 x 300, the vertical bar leaves exactly 184, so no horizontal bar is needed.
    const Case cases[] = {
        {{300, 140}, true, true, {0, 0, 184, 134}}, // taller only by less than the bar
        {{0, 0}, false, false, {0, 0, 200, 150}},     {{150, 300}, false, true, {0, 0, 184, 150}},
        {{200, 150}, false, false, {0, 0, 200, 150}}, {{300, 100}, true, false, {0, 0, 200, 134}},
        {{200, 151}, true, true, {0, 0, 184, 134}}, // the vertical bar crowds out the width
        {{184, 300}, false, true, {0, 0, 184, 150}},  {{100, 100}, false, false, {0, 0, 200, 150}},
    };
    for (const Case& c : cases)
    {
        CaptureStderr capture;
        view->SetClientExtent(c.extent);
        EXPECT_EQ(AssertionsIn(capture.Finish()), 0);
        EXPECT_EQ(hBar->IsVisible(false), c.h) << c.extent.x << " x " << c.extent.y;
        EXPECT_EQ(vBar->IsVisible(false), c.v) << c.extent.x << " x " << c.extent.y;
        // The drag bounds are read here as the viewport left over after the bars.
        const Rect viewport = view->GetDragBounds(nullptr);
        EXPECT_EQ(viewport.width, c.viewport.width) << c.extent.x << " x " << c.extent.y;
        EXPECT_EQ(viewport.height, c.viewport.height) << c.extent.x << " x " << c.extent.y;
        // The bars lie along the viewport's edges.
        if (c.v)
        {
            // The vertical bar starts at x 184 = 200 - 16, and the horizontal bar at y 134 = 150 -
            // 16.
            EXPECT_EQ(vBar->GetBounds(), (Rect{184, 0, 16, viewport.height}));
        }
        if (c.h)
        {
            EXPECT_EQ(hBar->GetBounds(), (Rect{0, 134, viewport.width, 16}));
        }
    }
}

TEST_F(ScrollViewTest, BarRangesFollowExtentAndViewport)
{
    Make();
    // Never set: unbounded scrolling, ranges down to minus the viewport.
    EXPECT_EQ(view->GetScrollBounds(), (Rect{0, 0, 4503599627370496.0, 4503599627370496.0}));
    // With no extent set, each maximum is the extent minus the viewport, here 0 - 150 and 0 - 200.
    EXPECT_EQ(Maximum(vBar), -150.0);
    EXPECT_EQ(Maximum(hBar), -200.0);
    EXPECT_EQ(vBar->GetThumbSize(), 1.0);

    // Only the vertical bar shows, leaving a viewport of 184 x 150. The maximum is 300 - 150 =
    // 150, the thumb 150 / 300 = 0.5, the page step the viewport over the maximum (150 / 150), and
    // the line step a tenth of that (15 / 150). The scroll bounds are 0 wide because 150 < 184.
    view->SetClientExtent(Size{150, 300}); // 184 x 150 visible
    EXPECT_EQ(Maximum(vBar), 150.0);
    EXPECT_EQ(vBar->GetThumbSize(), 0.5);
    EXPECT_EQ(vBar->GetPageStep(), 1.0);
    EXPECT_NEAR(vBar->GetLineStep(), 0.1, 1e-7);
    EXPECT_EQ(view->GetScrollBounds(), (Rect{0, 0, 0, 150}));

    // Both bars show, leaving 184 x 134: the vertical maximum is 600 - 134 = 466, the horizontal
    // 400 - 184 = 216, and the page steps are viewport over maximum.
    view->SetClientExtent(Size{400, 600}); // 184 x 134 visible
    EXPECT_EQ(Maximum(vBar), 466.0);
    EXPECT_EQ(Maximum(hBar), 216.0);
    EXPECT_FLOAT_EQ(static_cast<float>(vBar->GetThumbSize()), 134.0f / 600.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(hBar->GetPageStep()), 184.0f / 216.0f);
}

TEST_F(ScrollViewTest, BarsAndScrollOffsetMoveTogether)
{
    Make();
    view->SetClientExtent(Size{400, 600});
    const auto recorder = Vx::MakeRCPtr<Recorder>();
    recorder->Listen(RCPtr<Vx::LNotificationDistributor>(view), {"NID_SCROLL_OFFSET_CHANGE"});

    // 0.5 of the vertical maximum of 466 is 233.
    vBar->SetValue(0.5);
    EXPECT_EQ(view->GetScrollOffset(), (Size{0, 233}));
    // Setting the offset moves the horizontal bar to 100 / 216. The recorder sees one change per
    // call, so the bar's own change does not come back.
    view->SetScrollOffset(Size{100, 233});
    EXPECT_DOUBLE_EQ(hBar->GetValue(), 100.0 / 216.0);
    EXPECT_EQ(view->GetScrollOffset(), (Size{100, 233})) << "the bar's change does not come back";
    EXPECT_EQ(recorder->mIds.size(), 2u);

    // Less content: the offset stays within the new range.
    view->SetClientExtent(Size{400, 300});
    // With 300 high the vertical maximum is 300 - 134 = 166, so 233 is clamped to 166 and the bar
    // sits at 1.0, while x 100 still fits within 216.
    EXPECT_EQ(view->GetScrollOffset(), (Size{100, 166}));
    EXPECT_EQ(vBar->GetValue(), 1.0);
    // None at all: back to the origin, bars hidden.  (The horizontal bar
    // moves first, so the vertical offset is briefly beyond its range, which
    // is asserted.)
    view->SetClientExtent(Size{0, 0});
    EXPECT_EQ(view->GetScrollOffset(), (Size{0, 0}));
    EXPECT_FALSE(vBar->IsVisible(false));
    recorder->UnregisterAll();
}

TEST_F(ScrollViewTest, AnExtentChangeIsAnnouncedOnceAndBadSizesCountAsNone)
{
    Make();
    const auto recorder = Vx::MakeRCPtr<Recorder>();
    recorder->Listen(RCPtr<Vx::LNotificationDistributor>(view), {"NID_CLIENT_EXTENT_CHANGE"});
    struct Case
    {
        Size extent;
        Vx::VxRESULT result;
        int assertions;
        Size stored;
    };
    // The cases run in order on one view, so each compares with the extent before it: the second
    // 401 x 600 is a duplicate. A negative size is stored as 0 with one assertion, and NaN and
    // infinity each assert once.
    const Case cases[] = {
        {{0, 0}, Vx::VXR_NOTHING_DONE, 0, {0, 0}},
        {{1e-16, 2e-15}, Vx::VXR_NOTHING_DONE, 0, {0, 0}}, // below ten epsilons: no change
        {{401, 600}, Vx::VXR_OK, 0, {401, 600}},
        {{401, 600}, Vx::VXR_NOTHING_DONE, 0, {401, 600}},
        {{-5, 600}, Vx::VXR_OK, 1, {0, 600}},
        {{NAN, INFINITY}, Vx::VXR_OK, 2, {0, 0}},
    };
    std::size_t sent = 0;
    for (const Case& c : cases)
    {
        CaptureStderr capture;
        EXPECT_EQ(view->SetClientExtent(c.extent), c.result) << c.extent.x;
        EXPECT_EQ(AssertionsIn(capture.Finish()), c.assertions) << c.extent.x;
        EXPECT_EQ(view->GetClientExtent(), c.stored) << c.extent.x;
        // Only VXR_OK is announced, so the count of NID_CLIENT_EXTENT_CHANGE grows with it.
        sent += c.result == Vx::VXR_OK ? 1 : 0;
        EXPECT_EQ(recorder->mIds.size(), sent) << c.extent.x;
    }
    recorder->UnregisterAll();
}

TEST_F(ScrollViewTest, TheWheelStepsTheBarItChooses)
{
    Make();
    view->SetClientExtent(Size{400, 600});
    struct Case
    {
        int modifiers;
        unsigned int direction;
        int axis;
        bool page;
        bool forward;
    };
    // In these cases directions 0 and 1 step the vertical bar forward and back, and directions 2
    // and 3 the horizontal bar. Alt moves directions 0 and 1 to the horizontal bar, and Shift
    // steps a page instead of a line.
    const Case cases[] = {
        {0, 0, 1, false, true},
        {0, 1, 1, false, false},
        {static_cast<int>(Vx::kModifierAlt), 0, 0, false, true},
        {static_cast<int>(Vx::kModifierShift), 0, 1, true, true},
        {static_cast<int>(Vx::kModifierShift | Vx::kModifierAlt), 1, 0, true, false},
        {0, 2, 0, false, true},
        {0, 3, 0, false, false},
    };
    for (const Case& c : cases)
    {
        // 108 is half of 216 and 233 half of 466, so both bars sit at 0.5 before every case.
        view->SetScrollOffset(Size{108, 233}); // both bars at 0.5
        const RCPtr<Vx::LScrollbar>& bar = c.axis == 0 ? hBar : vBar;
        const double step = c.page ? bar->GetPageStep() : bar->GetLineStep();
        // For a vertical line step of 13.4 / 466: 466 × (0.5 + 13.4 / 466) = 246.4, which rounds
        // to 246. The clamp keeps a page beyond either end at 0 or the maximum.
        const double expected = std::round(Maximum(bar) * std::clamp(0.5 + (c.forward ? step : -step), 0.0, 1.0));
        // The window point (70, 60) lies inside the view, which spans from (20, 15) to (220, 165).
        h.window->MouseWheel(Vx::PointT<int>{70, 60}, c.modifiers, c.direction);
        const Size offset = view->GetScrollOffset();
        EXPECT_EQ(c.axis == 0 ? offset.x : offset.y, expected) << c.modifiers << " " << c.direction;
        EXPECT_EQ(c.axis == 0 ? offset.y : offset.x, c.axis == 0 ? 233 : 108) << "the other axis stays";
    }

    // Without bars the wheel is not the view's.
    view->SetScrollOffset(Size{0, 0});
    view->SetClientExtent(Size{0, 0});
    h.window->MouseWheel(Vx::PointT<int>{70, 60}, 0, 0);
    EXPECT_EQ(view->GetScrollOffset(), (Size{0, 0}));
}

TEST_F(ScrollViewTest, RowModeCountsWholeRows)
{
    Make("Test.RowView");
    auto& rows = dynamic_cast<RowView&>(*view);
    view->SetClientExtent(Size{0, 360});
    // 360 / 36 gives 10 rows and 150 / 36 gives 4 whole visible rows. The maximum is therefore 10
    // - 4 = 6 rows, the line step 1 / 6, the page step 4 / 6 and the thumb 4 / 10.
    rows.SetRows(36); // 10 rows, 4 of them visible in 150
    EXPECT_EQ(Maximum(vBar), 6.0);
    EXPECT_DOUBLE_EQ(vBar->GetLineStep(), 1.0 / 6.0);
    EXPECT_DOUBLE_EQ(vBar->GetPageStep(), 4.0 / 6.0);
    EXPECT_DOUBLE_EQ(vBar->GetThumbSize(), 0.4);
    vBar->SetValue(2.7 / 6.0);
    // 2.7 rows falls to row 2, which is 2 × 36 = 72.
    EXPECT_EQ(view->GetScrollOffset().y, 72.0) << "row 2, not 2.7";

    CaptureStderr capture;
    rows.SetRows(0);
    EXPECT_EQ(AssertionsIn(capture.Finish()), 1) << "rows without height";
    EXPECT_EQ(Maximum(vBar), 6.0);
}

TEST(ScrollView, TheExtentCanFollowTheChildren)
{
    struct Case
    {
        const char* x;
        const char* y;
        Size extent;
    };
    // The flags are matched regardless of case and surrounding spaces; "no" or no parameter leaves
    // that axis at 0. The extent reaches the farthest undocked child: x 10 + 300 = 310 from "a",
    // and y 100 + 400 = 500 from the hidden "b".
    const Case cases[] = {
        {"True", " TRUE ", {310, 500}},
        {"true", "no", {310, 0}},
        {nullptr, "true", {0, 500}},
    };
    for (const Case& c : cases)
    {
        ViewPage fresh;
        // The lambda runs inside fresh.Make before creation, so the children it describes exist on
        // the created view.
        fresh.Make("Framework.Panel", [&](const RCPtr<Vx::LControlDescriptor>& view) {
            if (c.x != nullptr)
                ControlHarness::Param(view, "AUTO_CLIENT_EXTENT_X", c.x);
            ControlHarness::Param(view, "AUTO_CLIENT_EXTENT_Y", c.y);
            fresh.h.Describe("a", view, Rect{10, 20, 300, 40});
            // Hidden children count; docked ones do not.
            ControlHarness::Layout(fresh.h.Describe("b", view, Rect{0, 100, 50, 400})).IsVisible = false;
            auto& docked = ControlHarness::Layout(fresh.h.Describe("c", view, Rect{0, 0, 1000, 1000}));
            docked.XIsDocked = docked.YIsDocked = true;
        });
        EXPECT_EQ(fresh.view->GetClientExtent(), c.extent) << c.y;
    }

    // A child that moves takes the extent with it.
    ViewPage moving;
    moving.Make("Framework.Panel", [&](const RCPtr<Vx::LControlDescriptor>& view) {
        ControlHarness::Param(view, "AUTO_CLIENT_EXTENT_X", "true");
        ControlHarness::Param(view, "AUTO_CLIENT_EXTENT_Y", "true");
        moving.h.Describe("a", view, Rect{10, 20, 300, 40});
    });
    // The extent is 10 + 300 across and 20 + 40 down; 310 exceeds 200, so the horizontal bar
    // shows.
    EXPECT_EQ(moving.view->GetClientExtent(), (Size{310, 60}));
    EXPECT_TRUE(moving.hBar->IsVisible(false));
    const RCPtr<Vx::LControl> a = moving.view->FindChild("a");
    Vx::LLayoutDescriptor::PositionSpec position;
    Vx::LLayoutDescriptor::SizeSpec size;
    // Axis 1 is the vertical placement. Moving "a" to 300 puts its bottom at 340, which exceeds
    // the 134 left beside the horizontal bar.
    ASSERT_GE(a->GetAxisPlacement(1, position, size), 0);
    position.abs = 300;
    a->SetAxisPlacement(1, position, size);
    EXPECT_EQ(moving.view->GetClientExtent(), (Size{310, 340}));
    EXPECT_TRUE(moving.vBar->IsVisible(false));
}

TEST_F(ScrollViewTest, ASkinAppliedAgainKeepsOneSubscriptionPerBar)
{
    Make();
    view->SetClientExtent(Size{400, 600});
    // Counts the NID_VALUE_CHANGE clients of a bar, or 0 if the bar has no pool for that id.
    const auto clients = [](const RCPtr<Vx::LScrollbar>& bar) {
        const auto pool = bar->FindClientPool(Vx::InternNotificationId("NID_VALUE_CHANGE"));
        return pool.IsNull() ? 0u : pool->GetClientCount();
    };
    EXPECT_EQ(clients(vBar), 1u);
    // Applying the descriptor twice shows that re-application adds no second subscription to
    // either bar.
    for (int i = 0; i < 2; ++i)
        EXPECT_GE(view->ApplyDescriptor(view->GetDescriptor()), 0);
    EXPECT_EQ(clients(vBar), 1u);
    EXPECT_EQ(clients(hBar), 1u);
    EXPECT_TRUE(vBar->IsVisible(false));
    vBar->SetValue(0.5);
    // The one remaining subscription still drives the offset: 0.5 × 466 = 233.
    EXPECT_EQ(view->GetScrollOffset().y, 233.0);
}

TEST_F(ScrollViewTest, AScrolledViewMatchesItsPicture)
{
    // Four 200 x 150 tiles in two rows and two columns cover the extent of 400 x 300.
    Make("Framework.Panel", [&](const RCPtr<Vx::LControlDescriptor>& view) {
        h.Describe("red", view, Rect{0, 0, 200, 150}, ControlHarness::kPlain, 0xFFC02020u);
        h.Describe("green", view, Rect{200, 0, 200, 150}, ControlHarness::kPlain, 0xFF20C020u);
        h.Describe("blue", view, Rect{0, 150, 200, 150}, ControlHarness::kPlain, 0xFF2020C0u);
        h.Describe("yellow", view, Rect{200, 150, 200, 150}, ControlHarness::kPlain, 0xFFC0C020u);
    });
    // A 240 x 180 window takes in the view at (20, 15) with a margin of 20 and 15 on each side.
    h.osWindow.mClientSize = IntPoint{240, 180};
    view->SetClientExtent(Size{400, 300});
    view->SetScrollOffset(Size{150, 100});
    EXPECT_EQ(vBar->GetBounds().height, 134.0);
    CaptureStderr capture;
    const juce::Image image = h.Picture();
    EXPECT_EQ(AssertionsIn(capture.Finish()), 0);
    h.ExpectPicture(image, "scroll-view-scrolled", 2);
}
} // namespace

namespace
{
TEST_F(ScrollViewTest, VisibleContentAndMinimumSizeComeFromTheUndockedChildren)
{
    // The expected minimum size takes 150 across from the right edge of "wide" (30 + 120) and 77
    // down from YMaxSizeAbs. The visible content is 150 x 25 from the offset, since "wide" reaches
    // 5 + 20 down.
    Make("Framework.Panel", [&](const RCPtr<Vx::LControlDescriptor>& view) {
        auto& layout = ControlHarness::Layout(view);
        layout.XMaxSizeReference = Vx::LimitReference::NamedControl;
        layout.XMaxSizeControlName = "Children";
        layout.YMaxSizeAbs = 77;
        h.Describe("wide", view, Rect{30, 5, 120, 20});
    });
    view->SetClientExtent(Size{400, 600});
    view->SetScrollOffset(Size{100, 233});
    // The bars and the corner are docked and do not count.
    EXPECT_EQ(view->GetVisibleContentRect(), (Rect{100, 233, 150, 25}));
    EXPECT_EQ(view->GetMinimumSize(), (Size{150, 77}));
}
} // namespace

namespace
{
// The fixture skin's scroll page in a window of its picture's size: a view of
// 200 x 150 at (20, 15) over four tiles of 200 x 150, its bars drawn from
// images.
TEST(ScrollViewFixture, TheFixtureSkinsViewScrollsByWheelAndChannelAsItsPicturesShow)
{
    // The window size goes into the setup before the harness is built from it, so the window
    // matches the size of the stored pictures.
    VxTest::HarnessSetup setup = ControlHarness::Fixture();
    setup.windowSize = IntPoint{240, 180};
    CaptureStderr loading;
    ControlHarness h(setup);
    ASSERT_FALSE(h.CreateTop("scrollPage").IsNull());
    EXPECT_EQ(AssertionsIn(loading.Finish()), 0);
    const RCPtr<Vx::LScrollView> view = h.Find<Vx::LScrollView>({"view"});
    ASSERT_FALSE(view.IsNull());
    EXPECT_EQ(view->GetClientExtent(), (Size{400, 300})) << "the tiles make the extent";
    const RCPtr<Vx::LScrollbar> vBar = view->GetVerticalBar();
    const RCPtr<Vx::LScrollbar> hBar = view->GetHorizontalBar();
    ASSERT_TRUE(vBar->IsVisible(false) && hBar->IsVisible(false));
    // These bounds match the harness page: 184 = 200 - 16 and 134 = 150 - 16.
    EXPECT_EQ(vBar->GetBounds(), (Rect{184, 0, 16, 134}));
    EXPECT_EQ(hBar->GetBounds(), (Rect{0, 134, 184, 16}));
    h.ExpectPicture("scroll-page", 2);

    // The wheel over the view steps the vertical bar a line, with Alt the
    // horizontal one; a press on the vertical channel below the thumb pages.
    h.Replay("0 wheel 0 100 80\n"
             "10 wheel 0 100 80 mods=0x40\n"
             "20 down 1 212 120\n"
             "30 up 1 212 120\n");
    // A line is a tenth of the viewport (18 across, 13 down), a page all of
    // it (134 down).
    EXPECT_EQ(view->GetScrollOffset(), (Size{18, 13 + 134}));
    // The press at (212, 120) lies in the vertical bar, which spans window x 204 to 220, and below
    // its thumb, so it pages by the full 134.
    h.ExpectPicture("scroll-page-scrolled", 2);
}
} // namespace
