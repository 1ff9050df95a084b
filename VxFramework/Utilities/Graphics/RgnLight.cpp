/*
 * Keeps a region as a singly linked list of rectangle nodes and offers set operations on it. Nodes
 * come from one pool that all regions share; a mutex guards the pool, which also counts the nodes
 * in use and the most ever in use. Subtraction is the core operation: it cuts each overlapped node
 * into up to four outside pieces plus the overlap, and intersection and union are built from it.
 * Adding or appending rectangles does no cutting, so those rectangles can overlap. Optimize
 * rewrites the list into horizontal bands sorted by top, then by left, and joins neighbours within
 * and across bands to lower the node count. Spans are half-open, so rectangles that only touch do
 * not intersect.
 */
#include "VxFramework/Utilities/Graphics/RgnLight.h"

#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/ObjectBase/Mutex.h"
#include "VxFramework/ObjectBase/NoDestructor.h"
#include "VxFramework/Utilities/Storage/FixedBlockPool.h"

#include <algorithm>
#include <new>

namespace Vx
{
namespace
{
// Enough for the dirty rectangles of a busy frame; more spill to the heap.
constexpr std::uint32_t kPoolSlots = 512;

struct NodePool
{
    // Guards the pool and both counters; every function here that touches them takes it.
    Mutex mutex;
    FixedBlockPool pool{static_cast<std::uint32_t>(sizeof(RgnLight::Node))};
    // Nodes handed out and not yet freed; peak is the highest value live has reached, and stays 0
    // until the first node is handed out.
    std::uint32_t live = 0;
    std::uint32_t peak = 0;
};

// Built on first use and never destroyed: regions in static objects may free
// their nodes during exit.
NodePool& GetNodePool()
{
    static NoDestructor<NodePool> pool;
    return *pool;
}

// Both axes overlap: p is the one with the smaller start, q the other.
bool SpansOverlap(std::int32_t aStart, std::int32_t aEnd, std::int32_t bStart, std::int32_t bEnd) noexcept
{
    // Half-open spans: whichever starts first must still be running where the other starts. For
    // [0,10) and [10,20), 0 < 10 holds but 10 < 10 fails, so spans that only touch do not overlap.
    if (aStart < bStart)
        return bStart < aEnd;
    return aStart < bEnd;
}
} // namespace

RgnLight::Node* RgnLight::AllocateNode()
{
    NodePool& nodePool = GetNodePool();
    void* block;
    {
        ScopedLock lock(nodePool.mutex);
        // peak is still 0 only before the first node is handed out, so the pool's slots are set up
        // on first allocation.
        if (nodePool.peak == 0)
            nodePool.pool.Setup(kPoolSlots);
        block = nodePool.pool.Allocate();
        if (block != nullptr)
        {
            ++nodePool.live;
            nodePool.peak = std::max(nodePool.peak, nodePool.live);
        }
    }
    // Thrown after the lock's scope has ended, so the mutex is not held while the exception
    // propagates.
    if (block == nullptr)
        throw std::bad_alloc();
    // Constructed in place over the pool block; FreeNode hands the block back to the same pool.
    return new (block) Node{};
}

void RgnLight::FreeNode(Node* node) noexcept
{
    // Null is accepted so that callers can free without checking.
    if (node == nullptr)
        return;
    NodePool& nodePool = GetNodePool();
    ScopedLock lock(nodePool.mutex);
    nodePool.pool.Free(node);
    --nodePool.live;
}

std::uint32_t RgnLight::GetLiveNodeCount() noexcept
{
    NodePool& nodePool = GetNodePool();
    ScopedLock lock(nodePool.mutex);
    return nodePool.live;
}

std::uint32_t RgnLight::GetPeakNodeCount() noexcept
{
    NodePool& nodePool = GetNodePool();
    ScopedLock lock(nodePool.mutex);
    return nodePool.peak;
}

bool RgnLight::IsPoolNode(const Node* node) noexcept
{
    NodePool& nodePool = GetNodePool();
    ScopedLock lock(nodePool.mutex);
    return nodePool.pool.Contains(node);
}

RgnLight& RgnLight::operator=(RgnLight&& other) noexcept
{
    // A self-move would free the very nodes it is about to take, so it does nothing; otherwise
    // this region's nodes are freed before other's list is taken over, and other is left empty.
    if (this != &other)
    {
        Clear();
        mHead = other.mHead;
        other.mHead = nullptr;
    }
    return *this;
}

void RgnLight::AddRect(const Rect& rect)
{
    Node* node = AllocateNode();
    static_cast<Rect&>(*node) = rect;
    PushNode(node);
}

void RgnLight::Append(const RgnLight& other)
{
    // Nodes go in at the head, so walking other (even when it is this region)
    // sees only its original nodes.
    for (const Node* node = other.mHead; node != nullptr; node = node->next)
        AddRect(*node);
}

void RgnLight::Clear() noexcept
{
    Node* node = mHead;
    mHead = nullptr;
    while (node != nullptr)
    {
        Node* next = node->next;
        FreeNode(node);
        node = next;
    }
}

std::uint32_t RgnLight::GetCount() const noexcept
{
    std::uint32_t count = 0;
    for (const Node* node = mHead; node != nullptr; node = node->next)
        ++count;
    return count;
}

void RgnLight::GetRects(IArray<RectT<std::int32_t>>& rects) const
{
    // The output is cleared first, then filled in list order.
    rects.RemoveAll();
    for (const Node* node = mHead; node != nullptr; node = node->next)
        rects.Add(node->ToRectT());
}

bool RgnLight::GetBounds(Rect& bounds) const noexcept
{
    // An empty region reports a zero rectangle and false.
    if (mHead == nullptr)
    {
        bounds = Rect{0, 0, 0, 0};
        return false;
    }
    bounds = *mHead;
    // Empty nodes count toward the bounds as well, since nothing here skips them.
    for (const Node* node = mHead->next; node != nullptr; node = node->next)
    {
        bounds.left = std::min(bounds.left, node->left);
        bounds.top = std::min(bounds.top, node->top);
        bounds.right = std::max(bounds.right, node->right);
        bounds.bottom = std::max(bounds.bottom, node->bottom);
    }
    return true;
}

void RgnLight::Offset(std::int32_t dx, std::int32_t dy) noexcept
{
    if (dx == 0 && dy == 0)
        return;
    for (Node* node = mHead; node != nullptr; node = node->next)
    {
        node->left += dx;
        node->right += dx;
        node->top += dy;
        node->bottom += dy;
    }
}

bool RgnLight::Equals(const RgnLight& other) const noexcept
{
    const Node* a = mHead;
    const Node* b = other.mHead;
    // Lists are compared node by node in order, so the same rectangles in another order count as
    // different.
    for (; a != nullptr && b != nullptr; a = a->next, b = b->next)
    {
        if (static_cast<const Rect&>(*a) != static_cast<const Rect&>(*b))
            return false;
    }
    return a == nullptr && b == nullptr;
}

bool RgnLight::Intersects(const Rect& rect, const Rect& node) noexcept
{
    return SpansOverlap(rect.left, rect.right, node.left, node.right) &&
           SpansOverlap(rect.top, rect.bottom, node.top, node.bottom);
}

bool RgnLight::IntersectsRect(const Rect& rect) const noexcept
{
    // Empty rectangles, and the empty nodes below, never intersect anything.
    if (rect.IsEmpty())
        return false;
    for (const Node* node = mHead; node != nullptr; node = node->next)
    {
        if (!node->IsEmpty() && Intersects(rect, *node))
            return true;
    }
    return false;
}

bool RgnLight::IntersectsArea(const RectT<double>& rect, const PointT<double>& offset) const noexcept
{
    constexpr double kLimit = 2147483647.0;
    constexpr double kEpsilon = 2.220446049250313e-16;
    const double x = rect.x + offset.x;
    const double y = rect.y + offset.y;
    const double left = std::clamp(x, 0.0, kLimit);
    const double top = std::clamp(y, 0.0, kLimit);
    // Both edges are clamped before the width is taken, so an area reaching left of 0 is cut
    // there: x -5 with width 10 gives left 0 and width 5.
    const double width = std::clamp(x + rect.width, 0.0, kLimit) - left;
    const double height = std::clamp(y + rect.height, 0.0, kLimit) - top;
    // Written so that NaN answers false as well.
    if (!(width > kEpsilon) || !(height > kEpsilon))
        return false;
    // Edges round separately. With x 1.4 and width 0.2, the edges 1.4 and 1.6 become 1 and 2, the
    // pixel span [1,2). With x 1.2, both become 1, an empty span that intersects nothing.
    const Rect pixels{RoundHalfAwayFromZero(left), RoundHalfAwayFromZero(top), RoundHalfAwayFromZero(left + width),
                      RoundHalfAwayFromZero(top + height)};
    return IntersectsRect(pixels);
}

void RgnLight::SubtractRect(const Rect& rect, RgnLight* removed)
{
    // An empty rectangle removes nothing; cutting by it would leave empty
    // slivers in the region.
    if (rect.IsEmpty())
        return;
    // The last node the walk kept; the node after it is the one being cut, because pieces go in at
    // the head, ahead of it.
    Node* previousKept = nullptr;
    Node* node = mHead;
    while (node != nullptr)
    {
        Node* next = node->next;
        if (!Intersects(rect, *node))
        {
            previousKept = node;
            node = next;
            continue;
        }
        // The pieces outside the rectangle are pushed at the head, ahead of
        // the walk, so they are not visited again.
        if (node->top < rect.top)
        {
            // Trace {0,0,10,10} minus {5,5,15,15}: here {0,0,10,5} splits off and the node becomes
            // {0,5,10,10}. The bottom and right tests fail, and the left test adds {0,5,5,10},
            // leaving the overlap {5,5,10,10} to unlink.
            AddRect(Rect{node->left, node->top, node->right, rect.top});
            node->top = rect.top;
        }
        if (rect.bottom < node->bottom)
        {
            AddRect(Rect{node->left, rect.bottom, node->right, node->bottom});
            node->bottom = rect.bottom;
        }
        if (node->left < rect.left)
        {
            AddRect(Rect{node->left, node->top, rect.left, node->bottom});
            node->left = rect.left;
        }
        if (rect.right < node->right)
        {
            AddRect(Rect{rect.right, node->top, node->right, node->bottom});
            node->right = rect.right;
        }
        // With no kept node yet, the node is either still the head or sits behind the pieces just
        // pushed, so its predecessor is found by walking from the head.
        if (previousKept != nullptr)
            previousKept->next = next;
        else if (mHead == node)
            mHead = next;
        else
        {
            Node* predecessor = mHead;
            while (predecessor->next != node)
                predecessor = predecessor->next;
            predecessor->next = next;
        }
        // The overlap is handed over whole, so removed collects exactly the parts this region
        // loses.
        if (removed != nullptr)
            removed->PushNode(node);
        else
            FreeNode(node);
        node = next;
    }
}

void RgnLight::Subtract(const RgnLight& other, RgnLight* removed)
{
    if (&other == this || &other == removed)
    {
        // Walking a list that the subtraction changes would visit freed nodes.
        RgnLight copy;
        copy.Append(other);
        Subtract(copy, removed);
        return;
    }
    for (const Node* node = other.mHead; node != nullptr; node = node->next)
        SubtractRect(*node, removed);
}

void RgnLight::Intersect(const RgnLight& other)
{
    // Intersecting a region with itself leaves it as it is.
    if (&other == this)
        return;
    // Whatever lies inside other is moved into inside, so after the call inside holds the
    // intersection and this region holds the rest.
    RgnLight inside;
    Subtract(other, &inside);
    // The heads are swapped rather than copied, so no node is allocated again.
    Node* outside = mHead;
    mHead = inside.mHead;
    inside.mHead = outside; // freed with the temporary
}

void RgnLight::UnionRect(const Rect& rect)
{
    if (rect.IsEmpty())
        return;
    // Cutting the rectangle's area out first means the added node overlaps nothing, so a region
    // without overlaps keeps that property.
    SubtractRect(rect, nullptr);
    AddRect(rect);
}

void RgnLight::RemoveNode(Node* node) noexcept
{
    // link points at the field that holds the current node, so a head and a next field are
    // unlinked the same way.
    Node** link = &mHead;
    while (*link != nullptr && *link != node)
    {
        VX_ASSERT(node == nullptr || !Intersects(**link, *node));
        link = &(*link)->next;
    }
    // A node that is not in the list is reported by an assertion and is not freed.
    if (*link == nullptr)
    {
        VX_ASSERT_FALSE();
        return;
    }
    *link = node->next;
    FreeNode(node);
}

void RgnLight::Optimize()
{
    // Each step needs the one before: splitting needs the list sorted by top with no empty nodes,
    // and both merges work on the bands that splitting makes.
    RemoveEmptyNodes();
    SortByTop();
    SplitIntoBands();
    MergeWithinBands();
    MergeAcrossBands();
}

void RgnLight::RemoveEmptyNodes() noexcept
{
    // Empty nodes cover nothing; left in, they would break the bands apart.
    Node** link = &mHead;
    while (*link != nullptr)
    {
        Node* node = *link;
        if (node->IsEmpty())
        {
            *link = node->next;
            FreeNode(node);
        }
        else
            link = &node->next;
    }
}

void RgnLight::SortByTop() noexcept
{
    // A bubble sort that swaps only when the later top is strictly smaller, so nodes with equal
    // tops keep their order; passes repeat until one makes no swap.
    bool swapped;
    do
    {
        swapped = false;
        for (Node** link = &mHead; *link != nullptr && (*link)->next != nullptr; link = &(*link)->next)
        {
            Node* a = *link;
            Node* b = a->next;
            if (b->top < a->top)
            {
                a->next = b->next;
                b->next = a;
                *link = b;
                swapped = true;
            }
        }
    } while (swapped);
}

void RgnLight::SplitIntoBands()
{
    // The bottom of the current band, and the node after which split-off pieces go when the next
    // distinct top ends the band.
    std::int32_t bandBottom = 0;
    Node* insertAfter = nullptr;
    for (Node* p = mHead; p != nullptr; p = p->next)
    {
        // A new band starts at the head, once p lies at or below the band's bottom, or when p ends
        // no lower than it.
        if (p == mHead || p->top >= bandBottom || bandBottom >= p->bottom)
        {
            // The band runs from p's top to the nearest of the bottoms of the
            // nodes that share that top and the next top below it.
            bandBottom = p->bottom;
            insertAfter = nullptr;
            Node* s = p->next;
            while (s != nullptr && s->top == p->top)
            {
                bandBottom = std::min(bandBottom, s->bottom);
                s = s->next;
            }
            if (s != nullptr && s->top < bandBottom)
            {
                bandBottom = s->top;
                insertAfter = s;
            }
        }
        // Trace A {0,0,10,10} then B {20,5,30,8}: A's band ends at B's top 5, so A becomes
        // {0,0,10,5} and {0,5,10,10} goes after B. B then starts the band [5,8), and the piece,
        // which lies in it, is cut again at 8.
        if (p->top < bandBottom && bandBottom < p->bottom)
        {
            // The part below the band is split off and put where its top keeps
            // the list sorted; the walk splits it again when it reaches it.
            Node* piece = AllocateNode();
            piece->left = p->left;
            piece->top = bandBottom;
            piece->right = p->right;
            piece->bottom = p->bottom;
            // With no next-top node, the piece goes after the last node whose top is smaller than
            // bandBottom.
            Node* after = insertAfter;
            if (after == nullptr)
            {
                after = p;
                while (after->next != nullptr && after->next->top < bandBottom)
                    after = after->next;
            }
            piece->next = after->next;
            after->next = piece;
            p->bottom = bandBottom;
        }
    }
}

void RgnLight::MergeWithinBands() noexcept
{
    Node** bandLink = &mHead;
    while (*bandLink != nullptr)
    {
        // A band here is the run of nodes that share this top.
        const std::int32_t top = (*bandLink)->top;
        bool changed;
        do
        {
            changed = false;
            Node** link = bandLink;
            while ((*link)->next != nullptr && (*link)->next->top == top)
            {
                Node* c = *link;
                Node* n = c->next;
                // Touching counts: [0,5) and [5,9) meet because 5 <= 5, and they become [0,9).
                if (std::max(c->left, n->left) <= std::min(c->right, n->right))
                {
                    // Same band, touching or overlapping: one rectangle covers
                    // both exactly.  Overlap comes from AddRect and Append;
                    // left in a band, it would survive into the merge across
                    // bands.
                    c->left = std::min(c->left, n->left);
                    c->right = std::max(c->right, n->right);
                    c->next = n->next;
                    FreeNode(n);
                    // A grown node may now meet its predecessor: another pass.
                    changed = true;
                }
                else if (c->left > n->left)
                {
                    // Otherwise the pair is swapped so that the band ends up sorted by left;
                    // passes repeat until one changes nothing.
                    c->next = n->next;
                    n->next = c;
                    *link = n;
                    link = &n->next;
                    changed = true;
                }
                else
                    link = &c->next;
            }
        } while (changed);
        // Moves to the first node with another top, which starts the next band.
        Node* last = *bandLink;
        while (last->next != nullptr && last->next->top == top)
            last = last->next;
        bandLink = &last->next;
    }
}

void RgnLight::MergeAcrossBands() noexcept
{
    // Bands are told apart by their bottoms now: a node that took the top of
    // the band above it keeps its own band's bottom.
    const auto bandAfter = [](Node* first) -> Node* {
        Node* node = first;
        while (node->next != nullptr && node->next->bottom == first->bottom)
            node = node->next;
        return node->next;
    };
    const auto isLastOfBand = [](const Node* node, std::int32_t bottom) {
        return node->next == nullptr || node->next->bottom != bottom;
    };

    if (mHead == nullptr)
        return;
    // u walks the upper band and l the band that follows it in the list, starting with the first
    // two bands.
    Node* u = mHead;
    Node* lowerFirst = bandAfter(u);
    Node* l = lowerFirst;
    while (u != nullptr && l != nullptr)
    {
        const std::int32_t lowerBottom = lowerFirst->bottom;
        // l lies directly under u with the same sides, so l grows up to u's top and u is removed:
        // {0,0,10,5} over {0,5,10,8} becomes {0,0,10,8}.
        if (l->top == u->bottom && l->left == u->left && l->right == u->right)
        {
            l->top = u->top;
            Node* nextU = u->next;
            const bool lWasLast = isLastOfBand(l, lowerBottom);
            Node* nextL = l->next;
            RemoveNode(u);
            // When l was the lower band's last node, later upper nodes lie further right and can
            // match nothing, so u jumps to the lower band, which the check below turns into the
            // new upper band.
            u = lWasLast ? lowerFirst : nextU;
            l = nextL;
        }
        else if (isLastOfBand(l, lowerBottom))
        {
            // No node of the lower band matched u, so the next upper node is tried against the
            // whole lower band.
            u = u->next;
            l = lowerFirst;
        }
        else
            l = l->next;
        // The upper band is done: the lower band becomes the upper one, and the band after it
        // becomes the lower one.
        if (u == lowerFirst)
        {
            lowerFirst = bandAfter(lowerFirst);
            l = lowerFirst;
        }
    }
}
} // namespace Vx
