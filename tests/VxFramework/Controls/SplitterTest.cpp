// The splitters: the drag along each one's axis within the range the target
// and the dependent pane give, the target following and the splitter's
// reference to it restored, a window resize that leaves the splitter out of
// its range, the looks and cursors, bad skin relations and the pictures.

#include "tests/VxFramework/Controls/ButtonsSupport.h"

#include "tests/support/CaptureStderr.h"

#include "VxFramework/Controls/Splitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace VxTest;
using Vx::LSplitterBase;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;
using Position = Vx::LLayoutDescriptor::PositionSpec;
using Size = Vx::LLayoutDescriptor::SizeSpec;
using Limit = Vx::LLayoutDescriptor::LimitSpec;

namespace
{
constexpr double kUnlimited = 4503599627370496.0;

struct PanesSetup
{
    // Framework.SplitterV between panes side by side, else
    // Framework.SplitterH between panes one above the other.
    bool vertical = true;
    // The first pane's size along the axis and its minimum; the second
    // pane's minimum; maximums (0: none).
    double firstSize = 200;
    double firstMinimum = 50;
    double firstMaximum = 0;
    double secondMinimum = 100;
    double secondMaximum = 0;
    bool focusable = false;
    // Whether the second pane is placed against the splitter, or from 208 on
    // its own.
    bool secondFollows = true;
    // The splitter's own position along the axis.
    Position splitPosition{0.0f, Vx::PositionReference::NamedControl, "first", 1.0f, 0.0, false};
};

// On a page as large as the window, along the axis: "first" (from 0, its own
// size), the splitter "split" 8 thick at its end, and "second" from the
// splitter's end to the page's far edge, in that layout order; across, all
// three fill the page.  The splitter has seven looks of their own colours.
class PanesHarness : public ButtonsHarness
{
public:
    explicit PanesHarness(const PanesSetup& setup = {}) : setup(setup)
    {
        for (int axis = 0; axis < 2; ++axis)
        {
            Size size = Layout(page).GetSizeSpec(axis);
            size.reference = Vx::SizeReference::Client;
            size.rel = 1.0f;
            size.abs = 0.0;
            Layout(page).SetSizeSpec(axis, size);
        }
        const int along = setup.vertical ? 0 : 1;
        const int across = 1 - along;
        const auto fill = [&](const RCPtr<Vx::LControlDescriptor>& descriptor) {
            Size size{Vx::SizeReference::Parent, "", 1.0f, 0.0};
            Layout(descriptor).SetSizeSpec(across, size);
        };
        const auto limits = [&](const RCPtr<Vx::LControlDescriptor>& descriptor, double minimum, double maximum) {
            Layout(descriptor).SetMinimumSpec(along, Limit{Vx::LimitReference::Self, "", 0.0f, minimum});
            Layout(descriptor).SetMaximumSpec(along, Limit{Vx::LimitReference::Self, "", 0.0f, maximum});
        };

        const auto first = Describe("first", page, Rect{0, 0, setup.firstSize, setup.firstSize}, kPlain, 0xFFC03030u);
        fill(first);
        limits(first, setup.firstMinimum, setup.firstMaximum);
        Layout(first).LayoutOrder = 0;

        const auto split = DescribeWithLooks("split", setup.vertical ? "Framework.SplitterV" : "Framework.SplitterH",
                                             Rect{0, 0, 8, 8}, 7);
        Layout(split).SetPositionSpec(along, setup.splitPosition);
        fill(split);
        Layout(split).LayoutOrder = 1;
        if (!setup.focusable)
            Param(split, "NOT_FOCUSABLE", "true");

        const auto second = Describe("second", page, Rect{0, 0, 0, 0}, kPlain, 0xFF30A040u);
        Layout(second).SetPositionSpec(
            along, setup.secondFollows ? Position{0.0f, Vx::PositionReference::NamedControl, "split", 1.0f, 0.0}
                                       : Position{0.0f, Vx::PositionReference::Client, "", 0.0f, 208.0});
        Layout(second).SetSizeSpec(along, Size{Vx::SizeReference::Parent, "", 1.0f, 0.0});
        fill(second);
        limits(second, setup.secondMinimum, setup.secondMaximum);
        Layout(second).LayoutOrder = 2;
    }

    RCPtr<LSplitterBase> Build()
    {
        CreatePage();
        splitter = Get<LSplitterBase>({"split"});
        return splitter;
    }

    int Along() const { return setup.vertical ? 0 : 1; }
    // Position and size of a control along the axis.
    double At(const char* name) const { return Get<Vx::LControl>({name})->GetBounds().PositionOnAxis(Along()); }
    double Extent(const char* name) const { return Get<Vx::LControl>({name})->GetBounds().ExtentOnAxis(Along()); }

    // A point in the window at the coordinate along the axis, 100 across.
    std::string Point(double along) const
    {
        const int value = static_cast<int>(along);
        return setup.vertical ? std::to_string(value) + " 100" : "100 " + std::to_string(value);
    }

    // Presses the splitter 4 into it, moves the pointer to the coordinates
    // along the axis in turn and, with release, lets go at the last.
    void Drag(std::initializer_list<double> path, bool release = true)
    {
        const double start = At("split") + 4;
        std::string script = "0 move " + Point(start) + "\n10 down 1 " + Point(start) + "\n";
        int time = 20;
        double last = start;
        for (const double along : path)
        {
            script += std::to_string(time) + " move " + Point(along) + "\n";
            time += 10;
            last = along;
        }
        if (release)
            script += std::to_string(time) + " up 1 " + Point(last) + "\n";
        ReplayFrom(script);
    }

    void ResizeWindow(int width, int height)
    {
        osWindow.mClientSize = IntPoint{width, height};
        window->OnWindowResized(IntPoint{width, height});
    }

    Position SplitPosition() const
    {
        Position position;
        Size size;
        splitter->GetAxisPlacement(Along(), position, size);
        return position;
    }

    PanesSetup setup;
    RCPtr<LSplitterBase> splitter;
};

TEST(Splitter, EachDragsAlongItsAxisAndStopsWhereAPaneReachesItsAutomaticSize)
{
    struct Case
    {
        bool vertical;
        double to;
        double first;
    };
    // Vertical: first 200 of at least 50, second of at least 100 up to the
    // page's width 800.  Horizontal: first 150 of at least 50, second up to
    // the page's height 480.  The splitter is pressed 4 into it.
    const Case cases[] = {
        {true, 304, 300},  {true, 0, 50},  {true, 790, 692},  {true, 54, 50},    {true, 696, 692},
        {false, 254, 250}, {false, 0, 50}, {false, 470, 372}, {false, 376, 372},
    };
    for (const Case& c : cases)
    {
        PanesSetup setup;
        setup.vertical = c.vertical;
        setup.firstSize = c.vertical ? 200 : 150;
        PanesHarness h(setup);
        const auto splitter = h.Build();
        ASSERT_FALSE(splitter.IsNull());
        const double extent = c.vertical ? 800 : 480;
        const Rect before = splitter->GetBounds();
        const std::string what = (c.vertical ? "V to " : "H to ") + std::to_string(c.to);

        h.Drag({c.to}, false);
        EXPECT_EQ(splitter->GetTarget(), h.Get<Vx::LControl>({"first"})) << what;
        EXPECT_EQ(h.SplitPosition().reference, Vx::PositionReference::Client) << what << ": held where it is";
        h.ReplayFrom("0 up 1 " + h.Point(c.to) + "\n");

        EXPECT_EQ(h.Extent("first"), c.first) << what;
        EXPECT_EQ(h.At("split"), c.first) << what;
        EXPECT_EQ(h.At("second"), c.first + 8) << what;
        EXPECT_EQ(h.Extent("second"), extent - c.first - 8) << what;
        // Across the axis nothing moved.
        const int across = 1 - h.Along();
        EXPECT_EQ(splitter->GetBounds().PositionOnAxis(across), before.PositionOnAxis(across)) << what;
        EXPECT_EQ(splitter->GetBounds().ExtentOnAxis(across), before.ExtentOnAxis(across)) << what;
        // At the end the splitter hangs on its target again, and the
        // target's own size is the new one.
        EXPECT_TRUE(splitter->GetTarget().IsNull()) << what;
        EXPECT_EQ(h.SplitPosition(), setup.splitPosition) << what;
        Position position;
        Size size;
        h.Get<Vx::LControl>({"first"})->GetAxisPlacement(h.Along(), position, size);
        EXPECT_EQ(size.abs, c.first) << what;
        EXPECT_EQ(splitter->GetDragMode(), 3) << what;
        EXPECT_EQ(splitter->GetDragAxes(), c.vertical ? 1u : 2u) << what;
    }
}

TEST(Splitter, EachShowsTheResizeCursorOfItsAxis)
{
    for (const bool vertical : {true, false})
    {
        PanesSetup setup;
        setup.vertical = vertical;
        PanesHarness h(setup);
        ASSERT_FALSE(h.Build().IsNull());
        const auto& cursors = h.app->mCursors;
        const char* wanted = vertical ? "UI_CURSOR_SIZE_WE" : "UI_CURSOR_SIZE_NS";
        const char* other = vertical ? "UI_CURSOR_SIZE_NS" : "UI_CURSOR_SIZE_WE";
        EXPECT_EQ(std::count(cursors.begin(), cursors.end(), wanted), 1) << vertical;
        EXPECT_EQ(std::count(cursors.begin(), cursors.end(), other), 0) << vertical;
    }
}

TEST(Splitter, MaximumSizesLimitTheRangeAndWithoutAnyLimitItIsUnbounded)
{
    struct Case
    {
        const char* what;
        double firstMaximum;
        bool alone;
        double to;
        double at;
        double rangeMax;
    };
    // Pressed at 204, 4 into the splitter: the range is the pointer's.
    const Case cases[] = {
        {"the target's maximum", 300, false, 790, 300, 304},
        {"maximum 0 is none", 0, false, 790, 692, 696},
        // Placed on its own, with nothing placed against it: no limit but 0.
        {"no limit at all", 0, true, 704, 700, kUnlimited + 4},
    };
    for (const Case& c : cases)
    {
        PanesSetup setup;
        setup.firstMaximum = c.firstMaximum;
        if (c.alone)
        {
            setup.splitPosition = Position{0.0f, Vx::PositionReference::Client, "", 0.0f, 200.0};
            setup.secondFollows = false;
        }
        PanesHarness h(setup);
        const auto splitter = h.Build();
        ASSERT_FALSE(splitter.IsNull());
        h.Drag({c.to});
        EXPECT_EQ(h.At("split"), c.at) << c.what;
        EXPECT_EQ(splitter->GetRangeMax(), c.rangeMax) << c.what;
        EXPECT_EQ(h.Extent("first"), 200.0 + (c.alone ? 0.0 : c.at - 200.0)) << c.what;
        if (c.alone)
        {
            EXPECT_EQ(splitter->GetRangeMin(), 4.0) << c.what;
        }
    }
}

TEST(Splitter, AWindowResizeThatLeavesTheSplitterOutOfRangeResizesTheTargetToTheNearerEnd)
{
    struct Case
    {
        const char* what;
        bool vertical;
        double secondMaximum;
        double dragTo;
        IntPoint window;
        double first;
    };
    const Case cases[] = {
        // Second needs 100: first 600 in a window of 500 gives way to 392.
        {"V shrink", true, 0, 604, {500, 480}, 392},
        {"V shrink within the range", true, 0, 304, {700, 480}, 300},
        {"H shrink", false, 0, 404, {800, 300}, 192},
        {"V grow past the second's maximum", true, 300, 204, {1000, 480}, 692},
    };
    for (const Case& c : cases)
    {
        PanesSetup setup;
        setup.vertical = c.vertical;
        setup.secondMaximum = c.secondMaximum;
        PanesHarness h(setup);
        ASSERT_FALSE(h.Build().IsNull());
        h.Drag({c.dragTo});
        h.ResizeWindow(c.window.x, c.window.y);
        const double extent = c.vertical ? c.window.x : c.window.y;
        EXPECT_EQ(h.Extent("first"), c.first) << c.what;
        EXPECT_EQ(h.At("split"), c.first) << c.what;
        EXPECT_EQ(h.At("second"), c.first + 8) << c.what;
        EXPECT_EQ(h.At("second") + h.Extent("second"), extent)
            << c.what << ": the second pane ends at the window's edge";
        EXPECT_EQ(h.SplitPosition(), setup.splitPosition) << c.what;
    }
}

TEST(Splitter, LooksFollowTheConditionsAsAnOffButtons)
{
    struct Step
    {
        const char* input;
        int look;
    };
    // The pointer is found over the moved splitter at the move after the
    // one that moved it.
    const std::vector<Step> plain = {
        {"", 0},
        {"0 move 204 100", 1},
        {"0 down 1 204 100", 2},
        {"0 move 250 100\n10 move 251 100", 2}, // dragged along, under the pointer
        {"0 move 0 100\n10 move 1 100", 1},     // stopped at 50, the pointer beyond it
        {"0 up 1 1 100", 0},
        {"0 move 54 100", 1},
        {"0 move 600 100", 0},
    };
    // The press takes the focus.
    const std::vector<Step> withFocus = {
        {"0 move 204 100\n10 down 1 204 100", 5},
        {"0 up 1 204 100", 4},
        {"0 move 600 100", 3},
    };
    for (const bool focusable : {false, true})
    {
        PanesSetup setup;
        setup.focusable = focusable;
        PanesHarness h(setup);
        const auto splitter = h.Build();
        ASSERT_FALSE(splitter.IsNull());
        for (const Step& step : focusable ? withFocus : plain)
        {
            h.ReplayFrom(std::string(step.input) + "\n");
            EXPECT_EQ(splitter->GetFirstVisibleLookIndex(), step.look) << step.input;
        }
        splitter->SetEnabled(false);
        EXPECT_EQ(splitter->GetFirstVisibleLookIndex(), 6) << focusable;
    }
}

TEST(Splitter, APositionThatDoesNotHangOnATargetsEndIsAssertedAndTheDragResizesNothing)
{
    struct Case
    {
        const char* what;
        Position position;
    };
    const Case cases[] = {
        {"a missing control", {0.0f, Vx::PositionReference::NamedControl, "nowhere", 1.0f, 200.0}},
        {"anchor 0.5", {0.5f, Vx::PositionReference::NamedControl, "first", 1.0f, 4.0}},
        {"relative part 0.5", {0.0f, Vx::PositionReference::NamedControl, "first", 0.5f, 100.0}},
    };
    for (const Case& c : cases)
    {
        PanesSetup setup;
        setup.splitPosition = c.position;
        PanesHarness h(setup);
        CaptureStderr creation; // a missing control is asserted by the layout too
        const auto splitter = h.Build();
        creation.Finish();
        ASSERT_FALSE(splitter.IsNull());
        const double at = h.At("split");
        const Rect second = h.Get<Vx::LControl>({"second"})->GetBounds();
        CaptureStderr capture;
        h.Drag({at + 150, at - 100});
        EXPECT_GE(AssertionsIn(capture.Finish(), "Splitter.cpp"), 1) << c.what;
        EXPECT_EQ(h.Extent("first"), 200) << c.what;
        EXPECT_EQ(h.At("split"), at) << c.what;
        EXPECT_EQ(h.Get<Vx::LControl>({"second"})->GetBounds(), second) << c.what;
        EXPECT_EQ(h.SplitPosition(), c.position) << c.what;
    }
}

TEST(SplitterPictures, NormalHoverAndPressedBeforeAndAfterADrag)
{
    PanesHarness h;
    ASSERT_FALSE(h.Build().IsNull());
    h.ExpectPicture("splitter-normal");
    h.ReplayFrom("0 move 204 100\n");
    h.ExpectPicture("splitter-hover");
    h.ReplayFrom("0 down 1 204 100\n");
    h.ExpectPicture("splitter-pressed");
    // The second move finds the pointer over the moved splitter.
    h.ReplayFrom("0 move 403 100\n10 move 404 100\n");
    ASSERT_EQ(h.splitter->GetFirstVisibleLookIndex(), LSplitterBase::kPressed);
    h.ExpectPicture("splitter-dragged-pressed");
    h.ReplayFrom("0 up 1 404 100\n10 move 700 300\n");
    h.ExpectPicture("splitter-dragged");
}
} // namespace
