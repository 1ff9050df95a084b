/*
 * Checks the RgnLight rectangle-list region against a pixel model. Nodes walks a region's node
 * list, Rasterize counts how many nodes cover each pixel of a fixed PixelGrid window, and Area and
 * HasOverlap read those counts. The fixture records the live node count before each test and
 * expects the same count afterwards, so every test must give back each node it takes. Fixed cases
 * cover union, subtraction, intersection, Optimize merging, bounds, offsets, equality,
 * foreign-node removal and the node pool. Two seeded random tests then compare long mixed
 * operation sequences with the model after every step.
 */
#include "VxFramework/Utilities/Graphics/RgnLight.h"
#include "VxFramework/Utilities/Storage/VxArray.h"

#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Rect = Vx::RgnLight::Rect;

// Walks the singly linked list from GetFirstNode through next and copies each node as a Rect, so
// the vector keeps the list order.
std::vector<Rect> Nodes(const Vx::RgnLight& region)
{
    std::vector<Rect> nodes;
    for (const auto* node = region.GetFirstNode(); node != nullptr; node = node->next)
        nodes.push_back(*node);
    return nodes;
}

// Writes each node as "(left,top,right,bottom)" in list order; tests compare these strings for
// exact node lists and print them in failure messages.
std::string Describe(const Vx::RgnLight& region)
{
    std::ostringstream text;
    for (const Rect& r : Nodes(region))
        text << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
    return text.str();
}

// Pixel coverage of a region in a fixed window, with how often each pixel is covered.
class PixelGrid
{
public:
    // The window covers coordinates -64 up to but not including 128 on both axes, stored row by
    // row in kSize * kSize bytes.
    static constexpr int kOrigin = -64;
    static constexpr int kSize = 192;

    void Clear() { mCounts.fill(0); }
    // Adds delta to each pixel, so overlapping rectangles raise a pixel's count above 1; Rasterize
    // uses this to find overlap.
    void Fill(const Rect& r, int delta = 1)
    {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                At(x, y) += delta;
    }
    // Assigns rather than adds, so the grid works as a set of pixels; the models use 1 to add a
    // rectangle and 0 to remove it.
    void Set(const Rect& r, std::uint8_t value)
    {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                At(x, y) = value;
    }
    // Does no range check; callers must keep coordinates inside the window, e.g. x = -64 maps to
    // column 0.
    std::uint8_t& At(int x, int y) { return mCounts[(y - kOrigin) * kSize + (x - kOrigin)]; }
    std::uint8_t Get(int x, int y) const { return mCounts[(y - kOrigin) * kSize + (x - kOrigin)]; }
    // Half-open check against the window: right and bottom may equal 128 because those edges are
    // exclusive.
    static bool Inside(const Rect& r)
    {
        return r.left >= kOrigin && r.top >= kOrigin && r.right <= kOrigin + kSize && r.bottom <= kOrigin + kSize;
    }
    // Counts covered pixels, not coverage totals, so a pixel covered twice counts once.
    int Count() const { return static_cast<int>(std::count_if(mCounts.begin(), mCounts.end(), [](auto c) { return c != 0; })); }

    std::array<std::uint8_t, kSize * kSize> mCounts{};
};

// A node outside the window fails the test but is not filled, which keeps At from writing past the
// array.
PixelGrid Rasterize(const Vx::RgnLight& region)
{
    PixelGrid grid;
    for (const Rect& r : Nodes(region))
    {
        EXPECT_TRUE(PixelGrid::Inside(r));
        if (PixelGrid::Inside(r))
            grid.Fill(r);
    }
    return grid;
}

int Area(const Vx::RgnLight& region)
{
    return Rasterize(region).Count();
}

// Any pixel with count 2 or more means two nodes cover it.
bool HasOverlap(const Vx::RgnLight& region)
{
    const PixelGrid grid = Rasterize(region);
    return std::any_of(grid.mCounts.begin(), grid.mCounts.end(), [](auto c) { return c > 1; });
}

// Uses AddRect, which pushes each rectangle at the head of the list without checking overlap, so
// the node list runs in reverse order of the arguments.
Vx::RgnLight Region(std::initializer_list<Rect> rects)
{
    Vx::RgnLight region;
    for (const Rect& r : rects)
        region.AddRect(r);
    return region;
}

// A mismatch in the static live node count at TearDown reports a leak in whatever test just ran.
class RgnLightTest : public ::testing::Test
{
protected:
    void SetUp() override { mLiveAtStart = Vx::RgnLight::GetLiveNodeCount(); }
    void TearDown() override { EXPECT_EQ(Vx::RgnLight::GetLiveNodeCount(), mLiveAtStart) << "nodes leaked"; }

    std::uint32_t mLiveAtStart = 0;
};
} // namespace

TEST_F(RgnLightTest, UnionKeepsRectanglesApart)
{
    Vx::RgnLight region;
    region.UnionRect(Rect{0, 0, 10, 10});
    region.UnionRect(Rect{5, 5, 15, 15});
    // The two 10 by 10 squares share a 5 by 5 corner, so 100 + 100 - 25 = 175; the second union
    // adds only the uncovered part.
    EXPECT_EQ(Area(region), 175);
    EXPECT_FALSE(HasOverlap(region));

    const std::string before = Describe(region);
    // Width 0 here and height 0 in the next call; the node list must stay identical, not just
    // cover the same area.
    region.UnionRect(Rect{3, 3, 3, 8});
    region.UnionRect(Rect{3, 3, 8, 3});
    EXPECT_EQ(Describe(region), before) << "an empty rectangle changed the region";
}

TEST_F(RgnLightTest, SubtractingFromInsideOneNodeLeavesFourPieces)
{
    Vx::RgnLight region = Region({{0, 0, 30, 30}});
    Vx::RgnLight removed;
    region.SubtractRect(Rect{10, 10, 20, 20}, &removed);
    // A 10 by 10 hole in a 30 by 30 square leaves 900 - 100 = 800 pixels in four nodes, and
    // removed gets exactly the hole.
    EXPECT_EQ(region.GetCount(), 4u);
    EXPECT_EQ(Area(region), 800);
    EXPECT_EQ(Nodes(removed), (std::vector<Rect>{{10, 10, 20, 20}}));

    // An empty rectangle removes nothing and leaves no slivers.
    region.SubtractRect(Rect{5, 5, 5, 25}, nullptr);
    EXPECT_EQ(region.GetCount(), 4u);
}

TEST_F(RgnLightTest, IntersectWithEmptyOrCoveringRegion)
{
    Vx::RgnLight region = Region({{0, 0, 10, 10}, {20, 0, 30, 5}});
    // This rectangle lies inside the PixelGrid window, so rasterizing it stays valid.
    Vx::RgnLight everything = Region({{-60, -60, 120, 120}});
    region.Intersect(everything);
    EXPECT_EQ(Area(region), 150);
    // Intersecting a region with itself passes the same object as both target and argument and
    // must keep all 150 pixels.
    region.Intersect(region);
    EXPECT_EQ(Area(region), 150);

    // Intersecting with an empty region removes every node.
    Vx::RgnLight nothing;
    region.Intersect(nothing);
    EXPECT_TRUE(region.IsEmpty());
}

TEST_F(RgnLightTest, SubtractingARegionFromItselfEmptiesIt)
{
    Vx::RgnLight region = Region({{0, 0, 10, 10}, {20, 0, 30, 5}});
    Vx::RgnLight removed;
    // Self-subtraction again passes one object twice; every pixel, 100 + 50, ends up in removed.
    region.Subtract(region, &removed);
    EXPECT_TRUE(region.IsEmpty());
    EXPECT_EQ(Area(removed), 150);
    // Here the target, the argument and the removed output are one region, and the expected area
    // stays 150.
    removed.Subtract(removed, &removed);
    EXPECT_EQ(Area(removed), 150);
}

TEST_F(RgnLightTest, OptimizeMergesBands)
{
    struct Case
    {
        std::vector<Rect> input; // pushed in this order, so the list runs backwards
        std::vector<Rect> expected;
    };
    // Case one: after reversal the list is {0,0,10,10},{10,0,20,10}, same rows and touching, so
    // they merge into one 20 wide node. Case three: heights differ, so the result is split into a
    // 20 wide band of rows 0 to 10 and a 10 wide band below.
    const Case cases[] = {
        {{{10, 0, 20, 10}, {0, 0, 10, 10}}, {{0, 0, 20, 10}}},
        {{{0, 10, 10, 20}, {0, 0, 10, 10}}, {{0, 0, 10, 20}}},
        {{{10, 0, 20, 10}, {0, 0, 10, 20}}, {{0, 0, 20, 10}, {0, 10, 10, 20}}},
        {{{0, 0, 5, 5}, {7, 7, 7, 9}}, {{0, 0, 5, 5}}},
        // Three touching pieces, the grown node meeting its predecessor.
        {{{5, 0, 10, 4}, {10, 0, 20, 4}, {0, 0, 3, 4}, {3, 0, 5, 4}}, {{0, 0, 20, 4}}},
        // Added over each other without a check: a paint's clip over the dirty
        // rectangle inside it, and a band with one node inside another.
        {{{5, 5, 10, 10}, {0, 0, 20, 20}}, {{0, 0, 20, 20}}},
        {{{0, 0, 10, 4}, {2, 0, 4, 4}, {8, 0, 14, 4}}, {{0, 0, 14, 4}}},
    };
    // Each case starts from a fresh region so Optimize sees only that case's input order.
    for (const auto& c : cases)
    {
        Vx::RgnLight region;
        for (const Rect& r : c.input)
            region.AddRect(r);
        region.Optimize();
        EXPECT_EQ(Nodes(region), c.expected) << Describe(region);
    }
}

TEST_F(RgnLightTest, BoundsOffsetEqualsAndTests)
{
    Vx::RgnLight region;
    Rect bounds{1, 2, 3, 4};
    // On an empty region GetBounds returns false and also overwrites the {1,2,3,4} it was given
    // with zeros.
    EXPECT_FALSE(region.GetBounds(bounds));
    EXPECT_EQ(bounds, (Rect{0, 0, 0, 0}));

    region.AddRect(Vx::RectT<int>{0, 0, 10, 10});
    region.AddRect(Rect{20, -5, 25, 3});
    ASSERT_TRUE(region.GetBounds(bounds));
    // Bounds combine the extremes of both nodes: left 0 and top -5 from different nodes, right 25,
    // bottom 10.
    EXPECT_EQ(bounds, (Rect{0, -5, 25, 10}));

    Vx::RgnLight copy;
    // Appending twice restores the original order, so the copy of the copy equals the region while
    // the single copy does not.
    copy.Append(region);
    EXPECT_FALSE(copy.Equals(region)) << "Append reverses the order";
    Vx::RgnLight copyOfCopy;
    copyOfCopy.Append(copy);
    EXPECT_TRUE(copyOfCopy.Equals(region));
    EXPECT_TRUE(Vx::RgnLight().Equals(Vx::RgnLight()));

    // A zero offset must leave the nodes unchanged.
    region.Offset(0, 0);
    EXPECT_TRUE(copyOfCopy.Equals(region));
    Vx::Array<Vx::RectT<int>> rects;
    // The placeholder must be gone afterwards: GetRects replaces the array's contents, giving a
    // count of 2.
    rects.Add({1, 1, 1, 1});
    region.GetRects(rects);
    ASSERT_EQ(rects.GetCount(), 2u);
    // GetRects gives left, top, width and height: node {20,-5,25,3} becomes width 25 - 20 = 5 and
    // height 3 - (-5) = 8.
    EXPECT_EQ(rects[0], (Vx::RectT<int>{20, -5, 5, 8}));
    EXPECT_EQ(rects[1], (Vx::RectT<int>{0, 0, 10, 10}));
    region.Offset(3, -2);
    // Offset moves every node by (3,-2) and keeps the list order.
    EXPECT_EQ(Nodes(region), (std::vector<Rect>{{23, -7, 28, 1}, {3, -2, 13, 8}}));

    // Node {3,-2,13,8} covers pixel (12,7), which the probe starts at; moving the probe one column
    // right to 13 misses it.
    EXPECT_TRUE(region.IntersectsRect(Rect{12, 7, 20, 20}));
    EXPECT_FALSE(region.IntersectsRect(Rect{13, 7, 20, 20}));
    EXPECT_FALSE(region.IntersectsRect(Rect{5, 5, 5, 5})) << "an empty rectangle touches nothing";
    // The area is offset by the point first: a 1 by 1 area at (3,2) lies inside node {3,-2,13,8}.
    // The zero-width area below touches nothing.
    EXPECT_TRUE(region.IntersectsArea(Vx::RectT<double>{0, 0, 1, 1}, Vx::PointT<double>{3, 2}));
    EXPECT_FALSE(region.IntersectsArea(Vx::RectT<double>{-50, -50, 40, 40}, Vx::PointT<double>{0, 0}));
    EXPECT_FALSE(region.IntersectsArea(Vx::RectT<double>{4, 4, 0, 5}, Vx::PointT<double>{0, 0}));
}

TEST_F(RgnLightTest, RemoveNodeOfAnotherRegionChangesNothing)
{
    Vx::RgnLight region = Region({{0, 0, 1, 1}, {2, 2, 3, 3}});
    Vx::RgnLight other = Region({{5, 5, 6, 6}});
    VxTest::CaptureStderr capture;
    // Removing a node from another region logs an assertion naming RgnLight.cpp and leaves this
    // region's two nodes in place.
    region.RemoveNode(const_cast<Vx::RgnLight::Node*>(other.GetFirstNode()));
    EXPECT_NE(capture.Finish().find("RgnLight.cpp"), std::string::npos);
    EXPECT_EQ(region.GetCount(), 2u);
    // The first node is {2,2,3,3} because Region pushes at the head, so {0,0,1,1} remains.
    region.RemoveNode(const_cast<Vx::RgnLight::Node*>(region.GetFirstNode()));
    EXPECT_EQ(Nodes(region), (std::vector<Rect>{{0, 0, 1, 1}}));
}

TEST_F(RgnLightTest, PoolSpillsToTheHeapAfterItsSlots)
{
    std::vector<Vx::RgnLight::Node*> nodes;
    nodes.push_back(Vx::RgnLight::AllocateNode()); // sets the pool up
    // Allocation continues until one node falls outside the pool, which is the first heap node.
    while (Vx::RgnLight::IsPoolNode(nodes.back()))
        nodes.push_back(Vx::RgnLight::AllocateNode());
    Vx::RgnLight::Node* heapNode = nodes.back();
    nodes.pop_back();
    // Pool slots already live at the start plus those taken here must total 512; the heap node
    // makes the live count 513.
    EXPECT_EQ(nodes.size() + mLiveAtStart, 512u);
    EXPECT_EQ(Vx::RgnLight::GetLiveNodeCount(), 513u);
    EXPECT_GE(Vx::RgnLight::GetPeakNodeCount(), 513u);
    // A heap node starts zeroed, with no next link.
    EXPECT_EQ(heapNode->left, 0);
    EXPECT_EQ(heapNode->next, nullptr);

    // Freeing a pool slot returns it for reuse, so the next allocation hands back that same slot.
    Vx::RgnLight::FreeNode(heapNode);
    Vx::RgnLight::Node* reused = nodes.back();
    nodes.pop_back();
    Vx::RgnLight::FreeNode(reused);
    Vx::RgnLight::Node* again = Vx::RgnLight::AllocateNode();
    EXPECT_EQ(again, reused) << "the freed pool slot goes back to the ring";
    nodes.push_back(again);
    // Every node taken here is freed so TearDown sees the starting live count.
    for (auto* node : nodes)
        Vx::RgnLight::FreeNode(node);
}

// Random operations against a pixel-set model: every result covers exactly the
// model's pixels, and regions built without AddRect never overlap.
TEST_F(RgnLightTest, OperationsMatchAPixelModel)
{
    // A fixed seed makes every failing round and step repeat exactly.
    std::mt19937 random(20240607u);
    // Draws four coordinates in [0, extent] and orders each pair, so a result can have zero width
    // or height.
    const auto randomRect = [&](int extent) {
        std::uniform_int_distribution<int> coordinate(0, extent);
        int l = coordinate(random), r = coordinate(random), t = coordinate(random), b = coordinate(random);
        if (l > r)
            std::swap(l, r);
        if (t > b)
            std::swap(t, b);
        return Rect{l, t, r, b};
    };
    // Builds another region and its pixel set; roughly one rectangle in three goes through AddRect
    // when it is not empty, which sets overlaps.
    const auto randomRegion = [&](PixelGrid& model, bool& overlaps) {
        Vx::RgnLight region;
        model.Clear();
        overlaps = false;
        const int count = std::uniform_int_distribution<int>(0, 4)(random);
        for (int i = 0; i < count; ++i)
        {
            const Rect r = randomRect(48);
            if (random() % 3 == 0 && !r.IsEmpty())
            {
                region.AddRect(r);
                overlaps = true;
            }
            else
                region.UnionRect(r);
            model.Set(r, 1);
        }
        return region;
    };

    constexpr int kRounds = 40;
    constexpr int kStepsPerRound = 100;
    for (int round = 0; round < kRounds; ++round)
    {
        Vx::RgnLight region;
        PixelGrid model;
        bool mayOverlap = false;
        for (int step = 0; step < kStepsPerRound; ++step)
        {
            // Operations 0 and 1 both union, so unions come twice as often as each other
            // operation.
            const int operation = static_cast<int>(random() % 9);
            SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step) + " operation " +
                         std::to_string(operation));
            switch (operation)
            {
            case 0:
            case 1: {
                const Rect r = randomRect(48);
                region.UnionRect(r);
                model.Set(r, 1);
                break;
            }
            case 2: {
                const Rect r = randomRect(48);
                Vx::RgnLight removed;
                // The coverage before subtraction is needed to work out which pixels removed
                // should hold.
                PixelGrid before = Rasterize(region);
                region.SubtractRect(r, &removed);
                model.Set(r, 0);
                // What was removed is exactly the old coverage inside r.
                PixelGrid expectedRemoved;
                // Only pixels inside r that were covered before may appear in removed; comparison
                // is by covered or not, ignoring counts.
                if (!r.IsEmpty())
                    for (int y = r.top; y < r.bottom; ++y)
                        for (int x = r.left; x < r.right; ++x)
                            expectedRemoved.At(x, y) = before.Get(x, y) != 0;
                const PixelGrid actualRemoved = Rasterize(removed);
                for (int i = 0; i < PixelGrid::kSize * PixelGrid::kSize; ++i)
                    ASSERT_EQ(actualRemoved.mCounts[i] != 0, expectedRemoved.mCounts[i] != 0) << Describe(removed);
                break;
            }
            case 3: {
                PixelGrid otherModel;
                bool otherOverlaps;
                Vx::RgnLight other = randomRegion(otherModel, otherOverlaps);
                // Pixels covered by the other region leave the model.
                region.Subtract(other, nullptr);
                for (int i = 0; i < PixelGrid::kSize * PixelGrid::kSize; ++i)
                    if (otherModel.mCounts[i])
                        model.mCounts[i] = 0;
                break;
            }
            case 4: {
                PixelGrid otherModel;
                bool otherOverlaps;
                Vx::RgnLight other = randomRegion(otherModel, otherOverlaps);
                // Pixels the other region does not cover leave the model.
                region.Intersect(other);
                for (int i = 0; i < PixelGrid::kSize * PixelGrid::kSize; ++i)
                    if (!otherModel.mCounts[i])
                        model.mCounts[i] = 0;
                break;
            }
            case 5:
                region.Optimize();
                break;
            case 6: {
                const Rect r = randomRect(48);
                // AddRect only gets a nonempty rectangle, and only one step in four of this kind;
                // afterwards overlap checks are off until a Clear.
                if (!r.IsEmpty() && random() % 4 == 0)
                {
                    region.AddRect(r);
                    model.Set(r, 1);
                    mayOverlap = true;
                }
                break;
            }
            case 7: {
                // Keep the region inside the model's window.
                Rect bounds;
                if (!region.GetBounds(bounds))
                    break;
                // Steps of up to 6 in each direction; if the moved bounds would leave the window
                // the step does nothing, so Rasterize never rejects a node.
                const int dx = std::uniform_int_distribution<int>(-6, 6)(random);
                const int dy = std::uniform_int_distribution<int>(-6, 6)(random);
                if (!PixelGrid::Inside(Rect{bounds.left + dx, bounds.top + dy, bounds.right + dx, bounds.bottom + dy}))
                    break;
                region.Offset(dx, dy);
                PixelGrid moved;
                // Scanning only the old bounds is enough because the model equals the region after
                // the previous step's check.
                for (int y = bounds.top; y < bounds.bottom; ++y)
                    for (int x = bounds.left; x < bounds.right; ++x)
                        if (model.Get(x, y))
                            moved.At(x + dx, y + dy) = 1;
                model = moved;
                break;
            }
            case 8:
                // Clearing happens only one time in eight, so regions usually grow over a round.
                if (random() % 8 == 0)
                {
                    region.Clear();
                    model.Clear();
                    mayOverlap = false;
                }
                break;
            }

            // Every step the region's covered pixels must match the model; node counts above 1 are
            // allowed only once AddRect has been used.
            const PixelGrid actual = Rasterize(region);
            for (int i = 0; i < PixelGrid::kSize * PixelGrid::kSize; ++i)
            {
                ASSERT_EQ(actual.mCounts[i] != 0, model.mCounts[i] != 0)
                    << "pixel " << (i % PixelGrid::kSize + PixelGrid::kOrigin) << ","
                    << (i / PixelGrid::kSize + PixelGrid::kOrigin) << " region " << Describe(region);
                if (!mayOverlap)
                {
                    ASSERT_LE(actual.mCounts[i], 1) << "overlap in " << Describe(region);
                }
            }

            // The queries agree with the model too.
            const Rect probe = randomRect(48);
            // The model answer is whether any pixel inside the probe is set; an empty probe gives
            // false, as IntersectsRect must.
            bool modelHit = false;
            for (int y = probe.top; y < probe.bottom && !modelHit; ++y)
                for (int x = probe.left; x < probe.right && !modelHit; ++x)
                    modelHit = model.Get(x, y) != 0;
            ASSERT_EQ(region.IntersectsRect(probe), modelHit);
            Rect bounds;
            if (region.GetBounds(bounds))
            {
                ASSERT_FALSE(bounds.IsEmpty());
                // The leftmost and rightmost bound columns must each hold a model pixel, so the
                // bounds are no wider than the region.
                for (int x : {bounds.left, bounds.right - 1})
                {
                    bool column = false;
                    for (int y = bounds.top; y < bounds.bottom; ++y)
                        column = column || model.Get(x, y);
                    ASSERT_TRUE(column) << "bounds wider than the region";
                }
            }
            else
                ASSERT_EQ(model.Count(), 0);
        }
        // After a round without AddRect, Optimize may merge nodes but must not add any or make
        // them overlap.
        if (!mayOverlap)
        {
            // Optimize never adds rectangles to an overlap-free region.
            const std::uint32_t before = region.GetCount();
            region.Optimize();
            ASSERT_LE(region.GetCount(), before);
            ASSERT_FALSE(HasOverlap(region));
        }
    }
}

// Thousands of short random sequences of unions, subtractions, intersections,
// offsets and optimisations on small coordinates, where every edge case of
// the band splitting and merging comes up often.  After every step the nodes
// are pairwise disjoint, cover exactly the model's pixels, and no operation
// has logged an assertion.
TEST_F(RgnLightTest, RandomSequencesStayDisjointAndExact)
{
    // Coordinates stay in [0, 12], so small shapes keep touching and overlapping and band edge
    // cases come up often.
    constexpr int kSequences = 4000;
    constexpr int kSteps = 16;
    constexpr int kExtent = 12;
    std::mt19937 random(7041u);
    // Both limits are inclusive, e.g. number(0, 1) gives 0 or 1 with equal chance.
    const auto number = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const auto randomRect = [&] {
        int l = number(0, kExtent), r = number(0, kExtent), t = number(0, kExtent), b = number(0, kExtent);
        if (l > r)
            std::swap(l, r);
        if (t > b)
            std::swap(t, b);
        return Rect{l, t, r, b};
    };
    // A second region built the overlap-free way, and its pixels.
    const auto randomRegion = [&](Vx::RgnLight& region, PixelGrid& pixels) {
        // Up to four unions, then Optimize half the time, so the argument is sometimes an
        // optimised list and sometimes not.
        for (int i = number(0, 4); i > 0; --i)
        {
            const Rect r = randomRect();
            region.UnionRect(r);
            pixels.Set(r, 1);
        }
        if (number(0, 1) == 0)
            region.Optimize();
    };
    // True only for a shared area: {0,0,5,5} and {5,0,8,5} give max left 5 and min right 5, which
    // is not less, so touching edges do not count.
    const auto overlapping = [](const Rect& a, const Rect& b) {
        return std::max(a.left, b.left) < std::min(a.right, b.right) &&
               std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
    };

    for (int sequence = 0; sequence < kSequences; ++sequence)
    {
        Vx::RgnLight region;
        PixelGrid model;
        std::string history;
        // Captures stderr for the whole sequence so that assertions logged by any step are counted
        // at its end.
        VxTest::CaptureStderr capture;
        for (int step = 0; step < kSteps; ++step)
        {
            switch (number(0, 7))
            {
            case 0:
            case 1:
            {
                const Rect r = randomRect();
                region.UnionRect(r);
                model.Set(r, 1);
                history += "union ";
                break;
            }
            case 2:
            {
                const Rect r = randomRect();
                region.SubtractRect(r, nullptr);
                model.Set(r, 0);
                history += "subtract-rect ";
                break;
            }
            case 3:
            {
                Vx::RgnLight other;
                PixelGrid otherPixels;
                randomRegion(other, otherPixels);
                const bool intersect = number(0, 1) == 0;
                if (intersect)
                    region.Intersect(other);
                else
                    region.Subtract(other, nullptr);
                // One rule for both cases: a pixel is cleared when its membership in the other
                // region differs from intersect, so intersect clears pixels outside other and
                // subtract clears pixels inside it.
                for (std::size_t i = 0; i < model.mCounts.size(); ++i)
                    if ((otherPixels.mCounts[i] != 0) != intersect)
                        model.mCounts[i] = 0;
                history += intersect ? "intersect " : "subtract ";
                break;
            }
            case 4:
            {
                // Shifts of at most 2, so the moved model stays inside the scanned area of -8 to
                // 20.
                const int dx = number(-2, 2), dy = number(-2, 2);
                region.Offset(dx, dy);
                PixelGrid moved;
                for (int y = -8; y < kExtent + 8; ++y)
                    for (int x = -8; x < kExtent + 8; ++x)
                        if (model.Get(x, y) != 0)
                            moved.At(x + dx, y + dy) = 1;
                model = moved;
                // Back into the small square, so that the shapes keep meeting.
                Vx::RgnLight square;
                square.UnionRect(Rect{0, 0, kExtent, kExtent});
                region.Intersect(square);
                // Clipping to the 12 by 12 square keeps coordinates small; the model clears every
                // pixel outside it over a wider range than any shift can reach.
                for (int y = -16; y < kExtent + 16; ++y)
                    for (int x = -16; x < kExtent + 16; ++x)
                        if (x < 0 || y < 0 || x >= kExtent || y >= kExtent)
                            model.At(x, y) = 0;
                history += "offset ";
                break;
            }
            case 5:
            {
                // Added without a check, as a paint adds its clip over the
                // dirty rectangles: the optimisation resolves the overlap.
                const Rect r = randomRect();
                // AddRect is given only nonempty rectangles; Optimize must then remove the overlap
                // before the disjoint check below.
                if (!r.IsEmpty())
                    region.AddRect(r);
                region.Optimize();
                model.Set(r, 1);
                history += "add+optimize ";
                break;
            }
            // Draws 6 and 7 both land here, so optimisation is as frequent as union.
            default:
                region.Optimize();
                history += "optimize ";
                break;
            }

            // Every pair of nodes is checked after every step, including right after AddRect and
            // Optimize.
            const std::vector<Rect> nodes = Nodes(region);
            for (std::size_t i = 0; i < nodes.size(); ++i)
                for (std::size_t j = i + 1; j < nodes.size(); ++j)
                    ASSERT_FALSE(overlapping(nodes[i], nodes[j]))
                        << "sequence " << sequence << " after " << history << ": " << Describe(region);
            const PixelGrid actual = Rasterize(region);
            // Counts are compared exactly, so with disjoint nodes each covered pixel must be 1, as
            // in the model.
            ASSERT_EQ(actual.mCounts, model.mCounts)
                << "sequence " << sequence << " after " << history << ": " << Describe(region);
        }
        // Any logged assertion mentioning RgnLight.cpp fails the sequence, with its operation
        // history in the message.
        const std::string log = capture.Finish();
        ASSERT_EQ(VxTest::AssertionsIn(log, "RgnLight.cpp"), 0) << "sequence " << sequence << " after " << history;
    }
}
