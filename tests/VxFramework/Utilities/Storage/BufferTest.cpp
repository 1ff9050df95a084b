/*
 * Checks how LBufferT buffers choose, keep, move and give back their blocks, using an allocator
 * that counts every call, can refuse requests, and moves every reallocated block. Table-driven
 * cases give each size change an expected size, an expected capacity, and whether the allocator
 * had to be called, so a step that should reuse its block fails if it allocates. Other tests cover
 * contents and alignment across moves, the extra room Grow leaves, failed and oversized requests,
 * range checks in Fill and typed access, copies, and the string kind made by the factories. The
 * fixture resets gLog before each test, so call counts and refusals never carry over from one test
 * to the next.
 */
#include "VxFramework/Utilities/Storage/Buffer.h"

#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// An allocator that counts its calls, can be told to fail (every request, or
// those above a size), and places every block 8 bytes further or nearer than
// the last one, so that a realloc always moves the block and changes its
// alignment.
struct AllocatorLog
{
    int calls = 0;
    bool fail = false;
    std::size_t failAbove = SIZE_MAX;
    std::size_t shift = 0;
};
// Shared by every Test* function and reset by the fixture; tests read calls before and after a
// step to see whether that step reached the allocator.
AllocatorLog gLog;

// The requested size is stored kHeader bytes below the pointer handed out, and the malloc base
// pointer just below that pointer, so realloc and free can find both.
constexpr std::size_t kHeader = 16;

void* Place(std::size_t size)
{
    // The extra 8 bytes leave room for the shift, which can move the handed-out pointer up to 8
    // bytes further into the block.
    char* base = static_cast<char*>(std::malloc(size + kHeader + 8));
    if (base == nullptr)
        return nullptr;
    // XOR toggles shift between 8 and 0, so one block starts 24 bytes past its base and the next
    // 16 bytes past it. A buffer therefore cannot count on a reallocated block keeping its old
    // alignment.
    gLog.shift ^= 8;
    char* user = base + kHeader + gLog.shift;
    // memcpy stores the values without assuming that these addresses are aligned for a pointer or
    // size_t.
    std::memcpy(user - sizeof(void*), &base, sizeof base);
    std::memcpy(user - kHeader, &size, sizeof size);
    return user;
}

// Reads back the size that Place recorded for a block, so TestRealloc knows how many old bytes
// exist to copy.
std::size_t PlacedSize(void* block)
{
    std::size_t size;
    std::memcpy(&size, static_cast<char*>(block) - kHeader, sizeof size);
    return size;
}

// Frees the malloc base recorded below the block, not the shifted pointer that was handed out.
void Unplace(void* block)
{
    char* base;
    std::memcpy(&base, static_cast<char*>(block) - sizeof(void*), sizeof base);
    std::free(base);
}

// A request is refused when every request is set to fail, or when its size exceeds failAbove. At
// the default SIZE_MAX, failAbove refuses nothing.
bool Refused(std::size_t size)
{
    return gLog.fail || size > gLog.failAbove;
}

// A refused request is counted too, so a failing step still shows that the allocator was reached.
void* TestMalloc(std::size_t size)
{
    ++gLog.calls;
    return Refused(size) ? nullptr : Place(size);
}

// Goes through TestMalloc, so a calloc is counted once and obeys the same refusals before its
// bytes are zeroed.
void* TestCalloc(std::size_t count, std::size_t size)
{
    void* block = TestMalloc(count * size);
    if (block != nullptr)
        std::memset(block, 0, count * size);
    return block;
}

// Never resizes in place: a refused request returns null and leaves the old block intact, and an
// accepted one copies min(old, new) bytes into a freshly placed block before freeing the old one.
void* TestRealloc(void* block, std::size_t size)
{
    ++gLog.calls;
    if (Refused(size))
        return nullptr;
    void* moved = Place(size);
    const std::size_t old = PlacedSize(block);
    std::memcpy(moved, block, old < size ? old : size);
    Unplace(block);
    return moved;
}

void TestFree(void* block)
{
    ++gLog.calls;
    Unplace(block);
}

// A single static table of the four functions, which TestBuffer hands to LBufferT so that all of
// its blocks come from here.
const Vx::Allocator& TestAllocator() noexcept
{
    static constexpr Vx::Allocator kAllocator{&TestMalloc, &TestCalloc, &TestRealloc, &TestFree};
    return kAllocator;
}

// Same template arguments as LBufferT, with the counting allocator fixed in place; P defaults to
// char*.
template <std::uint32_t G, std::uint32_t S, std::uint32_t A, class P = char*>
using TestBuffer = Vx::LBufferT<G, S, A, P, &TestAllocator>;

using Factory = Vx::RCPtr<Vx::LIBuffer> (*)(std::uint32_t, std::uint32_t, std::uint32_t);

class Buffers : public ::testing::Test
{
protected:
    void SetUp() override { gLog = AllocatorLog(); }
    // Clears the refusals after each test as well, so code running outside this fixture never
    // meets a refusing allocator.
    void TearDown() override
    {
        gLog.fail = false;
        gLog.failAbove = SIZE_MAX;
    }
};

// One size change applied to a buffer, with what must hold afterwards.
struct Step
{
    bool setSize;           // SetSize instead of Resize
    std::uint32_t size;
    std::uint32_t capacity; // expected afterwards
    bool allocates;         // whether the allocator is called
};

// One buffer made by create(size, reserve, 0), its capacity right after construction, and the
// steps applied to it in order.
struct PolicyCase
{
    const char* name;
    Factory create;
    std::uint32_t size;
    std::uint32_t reserve;
    std::uint32_t capacity; // after construction
    std::vector<Step> steps;
};

TEST_F(Buffers, CapacityFollowsGranularitySlackAndAlignment)
{
    // Worked through the first case: shrinking from 200 to 72 leaves 128 bytes unused and keeps
    // the block, but 71 would leave 129 and reallocates. Resizing to 0 from 71 keeps the block,
    // while 0 from 200 frees it. With granularity 1024, shrinking 2048 to 10 reallocates to 1024.
    // With alignment 16 the capacity counts 15 bytes beyond the size (5 to 20, 6 to 21), and with
    // 4096 a single byte gives 4096.
    const PolicyCase cases[] = {
        {"string grows exactly, keeps up to 128 unused", &TestBuffer<1, 128, 8>::Create, 0, 0, 0,
         {{false, 10, 10, true}, {false, 20, 20, true}, {false, 10, 20, false}, {false, 200, 200, true},
          {false, 72, 200, false}, {false, 71, 71, true}, {false, 0, 71, false}, {false, 200, 200, true},
          {false, 0, 0, true}}},
        {"reserve beyond the slack is given back", &TestBuffer<1, 128, 8>::Create, 0, 1000, 0, {}},
        {"reserve within the slack is kept", &TestBuffer<1, 128, 8>::Create, 0, 100, 100,
         {{false, 60, 100, false}, {false, 101, 101, true}}},
        {"granularity 4, no slack", &TestBuffer<4, 0, 8>::Create, 0, 0, 0,
         {{false, 5, 8, true}, {false, 8, 8, false}, {false, 6, 8, false}, {false, 4, 4, true}, {false, 0, 0, true}}},
        {"SetSize keeps a block of the same capacity only", &TestBuffer<4, 0, 8>::Create, 0, 0, 0,
         {{true, 5, 8, true}, {true, 7, 8, false}, {true, 9, 12, true}, {true, 0, 0, true}}},
        {"queue ring, 1024-byte steps", &TestBuffer<1024, 1024, 8>::Create, 0, 0, 0,
         {{false, 1, 1024, true}, {false, 1025, 2048, true}, {false, 1024, 2048, false}, {false, 10, 1024, true}}},
        {"16-aligned samples over-allocate 15 bytes", &TestBuffer<1, 0, 16, float*>::Create, 5, 0, 20,
         {{false, 5, 20, false}, {false, 6, 21, true}, {false, 5, 20, true}}},
        {"page-aligned blocks", &TestBuffer<1, 0, 4096>::Create, 0, 0, 0, {{false, 1, 4096, true}}},
        {"initial size", &TestBuffer<1, 128, 8>::Create, 33, 0, 33, {{false, 34, 34, true}}},
    };
    for (const PolicyCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The third argument, 0, asks for no flags; compare kBufferZeroFill elsewhere.
        Vx::RCPtr<Vx::LIBuffer> buffer = c.create(c.size, c.reserve, 0);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->GetSize(), c.size);
        EXPECT_EQ(buffer->GetCapacity(), c.capacity);
        for (const Step& step : c.steps)
        {
            SCOPED_TRACE(::testing::Message() << (step.setSize ? "SetSize " : "Resize ") << step.size);
            const int before = gLog.calls;
            const std::int32_t result = step.setSize ? buffer->SetSize(step.size) : buffer->Resize(step.size);
            // Success is reported by returning the new size itself.
            EXPECT_EQ(result, static_cast<std::int32_t>(step.size));
            EXPECT_EQ(buffer->GetSize(), step.size);
            EXPECT_EQ(buffer->GetCapacity(), step.capacity);
            // A step that reuses its block must not touch the allocator, and a step that changes
            // capacity must call it.
            EXPECT_EQ(gLog.calls != before, step.allocates);
            // The data pointer is null exactly when no block is held, including after a shrink to
            // 0 that gives the block back.
            EXPECT_EQ(buffer->GetData() == nullptr, step.capacity == 0);
        }
    }
}

using SizeChange = std::int32_t (Vx::IBuffer::*)(std::uint32_t);

// Resizes through a member pointer, so Resize and Grow share the same checks. Each step must keep
// the bytes written by the step before it and meet the alignment A, even though TestRealloc always
// moves the block and shifts its offset by 8.
template <std::uint32_t A>
void CheckContentsSurviveMovesAndStayAligned(SizeChange change)
{
    // Slack 0, so most size changes in the list below reallocate and therefore move.
    TestBuffer<1, 0, A> buffer(0, 0, 0);
    std::vector<char> expected;
    for (std::uint32_t size : {3u, 40u, 41u, 7u, 300u, 299u, 1u, 500u})
    {
        // Worked out before the change: only bytes that existed in the old contents and still fit
        // in the new size can be compared.
        const std::uint32_t kept = std::min<std::uint32_t>(size, static_cast<std::uint32_t>(expected.size()));
        ASSERT_EQ((buffer.*change)(size), static_cast<std::int32_t>(size));
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(buffer.GetData()) % A, 0u) << size;
        if (kept != 0)
        {
            ASSERT_EQ(std::memcmp(buffer.GetData(), expected.data(), kept), 0) << size;
        }
        expected.resize(size);
        for (std::uint32_t i = 0; i < size; ++i)
            expected[i] = static_cast<char>(i * 7 + size);
        std::memcpy(buffer.GetData(), expected.data(), size);
    }
}

TEST_F(Buffers, ResizeKeepsContentsAndAlignmentWhenTheBlockMoves)
{
    // Grow can leave room beyond the requested size, so contents and alignment must also survive
    // its larger blocks.
    for (SizeChange change : {&Vx::IBuffer::Resize, &Vx::IBuffer::Grow})
    {
        SCOPED_TRACE(change == &Vx::IBuffer::Grow ? "Grow" : "Resize");
        CheckContentsSurviveMovesAndStayAligned<8>(change);
        CheckContentsSurviveMovesAndStayAligned<16>(change);
        CheckContentsSurviveMovesAndStayAligned<4096>(change);
    }
}

TEST_F(Buffers, GrowLeavesRoomThatResizeGivesBack)
{
    struct GrowStep
    {
        bool grow; // Grow instead of Resize
        std::uint32_t size;
        std::uint32_t capacity; // expected afterwards
        bool allocates;
    };
    struct GrowCase
    {
        const char* name;
        Factory create;
        std::uint32_t size;
        std::vector<GrowStep> steps;
    };
    // Grow gives the new size plus half of it, rounded down: 11 becomes 16, 17 becomes 25, and
    // 1000 becomes 1500. A later Resize keeps that room only while the unused part is within the
    // slack: 20 in 25 is kept, but 1001 in 1500 leaves 499 unused and shrinks to 1001.
    const GrowCase cases[] = {
        {"string buffer",
         &TestBuffer<1, 128, 8>::Create,
         10,
         {{true, 11, 16, true},  // half the size again
          {true, 16, 16, false}, // the room is used in place
          {true, 5, 16, false},  // a smaller size keeps the block
          {true, 17, 25, true},
          {false, 20, 25, false}, // Resize keeps what the slack allows
          {true, 1000, 1500, true},
          {false, 1001, 1001, true}}}, // and gives back the rest
        {"granularity 4, empty at first",
         &TestBuffer<4, 0, 8>::Create,
         0,
         {{true, 10, 12, true}, {true, 13, 20, true}, {true, 20, 20, false}}},
        {"16-aligned samples", &TestBuffer<1, 0, 16, float*>::Create, 5, {{true, 6, 24, true}}},
    };
    for (const GrowCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vx::RCPtr<Vx::LIBuffer> buffer = c.create(c.size, 0, 0);
        ASSERT_NE(buffer, nullptr);
        for (const GrowStep& step : c.steps)
        {
            SCOPED_TRACE(::testing::Message() << (step.grow ? "Grow " : "Resize ") << step.size);
            const int before = gLog.calls;
            const std::int32_t result = step.grow ? buffer->Grow(step.size) : buffer->Resize(step.size);
            EXPECT_EQ(result, static_cast<std::int32_t>(step.size));
            EXPECT_EQ(buffer->GetSize(), step.size);
            EXPECT_EQ(buffer->GetCapacity(), step.capacity);
            EXPECT_EQ(gLog.calls != before, step.allocates);
        }
    }

    // Where the room cannot be had, the exact size still can.
    TestBuffer<1, 0, 8> buffer(1000, 0, 0);
    std::memset(buffer.GetData(), 'g', 1000);
    // Growing to 1100 would ask for 1650 bytes, which is above the limit, so Grow must fall back
    // to exactly 1100, which fits under 1200, and still keep the 1000 bytes already written.
    gLog.failAbove = 1200;
    EXPECT_EQ(buffer.Grow(1100), 1100);
    EXPECT_EQ(buffer.GetCapacity(), 1100u);
    EXPECT_EQ(std::string(static_cast<const char*>(buffer.GetData()), 1000), std::string(1000, 'g'));
}

// Under granularity 4, sizes 6 and 7 both round up to a capacity of 8, so SetSize(7) must keep the
// same pointer and the same bytes.
TEST_F(Buffers, SetSizeToTheSameCapacityKeepsTheBlock)
{
    TestBuffer<4, 0, 8> buffer(6, 0, Vx::kBufferZeroFill);
    EXPECT_EQ(std::string(static_cast<const char*>(buffer.GetData()), 6), std::string(6, '\0'));
    std::memcpy(buffer.GetData(), "abcdef", 6);
    void* const data = buffer.GetData();
    ASSERT_EQ(buffer.SetSize(7), 7);
    EXPECT_EQ(buffer.GetData(), data);
    EXPECT_EQ(std::memcmp(buffer.GetData(), "abcdef", 6), 0);
}

TEST_F(Buffers, FailedAllocationKeepsTheOldBlockAndReportsFailure)
{
    TestBuffer<1, 0, 16> buffer(10, 0, 0);
    std::memcpy(buffer.GetData(), "0123456789", 10);
    void* const data = buffer.GetData();
    gLog.fail = true;
    // With every request refused, each size change reports out-of-memory and leaves size, capacity
    // (25 is 10 plus the 15 alignment bytes), pointer and contents as they were.
    EXPECT_EQ(buffer.Resize(1000), Vx::VXR_E_OUTOFMEMORY);
    EXPECT_EQ(buffer.SetSize(1000), Vx::VXR_E_OUTOFMEMORY);
    EXPECT_EQ(buffer.Grow(1000), Vx::VXR_E_OUTOFMEMORY);
    EXPECT_EQ(buffer.GetSize(), 10u);
    EXPECT_EQ(buffer.GetCapacity(), 25u);
    EXPECT_EQ(buffer.GetData(), data);
    EXPECT_EQ(std::memcmp(buffer.GetData(), "0123456789", 10), 0);
    // A buffer whose first block cannot be allocated is not created at all.
    EXPECT_EQ((TestBuffer<1, 128, 8>::Create(5, 0, 0)), nullptr);
    gLog.fail = false;
    EXPECT_EQ(buffer.Resize(1000), 1000);
    EXPECT_EQ(std::memcmp(buffer.GetData(), "0123456789", 10), 0);

    // Sizes that cannot be reported as a result are refused without allocating.
    const int before = gLog.calls;
    // 0x80000000 and larger do not fit in the int32 result that carries the size, so they are
    // rejected before any call to the allocator.
    EXPECT_EQ(buffer.Resize(0x80000000u), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(buffer.SetSize(0xFFFFFFFFu), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(buffer.Grow(0x80000000u), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(gLog.calls, before);
    EXPECT_EQ(buffer.GetSize(), 1000u);
    EXPECT_EQ(Vx::LIBuffer::Create(0x80000000u), nullptr);
}

// One Fill or Fill16 call on a 7-byte buffer filled with '.', with the result, the bytes
// afterwards, and whether an assertion message must appear on stderr.
struct FillCase
{
    bool sixteen;
    std::uint32_t offset;
    // -1 fills from offset to the end of the used bytes; Fill16 counts in 2-byte units.
    std::int32_t count;
    Vx::VxRESULT result;
    const char* after; // the 7 bytes afterwards, '.' for untouched
    bool asserts;
};

TEST_F(Buffers, FillChecksItsRange)
{
    // Fill at offset 7 covers nothing and succeeds, while offset 8 is past the end. Fill16 from
    // offset 2 to the end covers bytes 2 to 5, leaving byte 6, and logs an assertion yet still
    // returns OK. A count of 0x7FFFFFFF units, or an offset of 0xFFFFFFFF, cannot fit and is
    // refused.
    const FillCase cases[] = {
        {false, 2, -1, Vx::VXR_OK, "..xxxxx", false},
        {false, 7, -1, Vx::VXR_OK, ".......", false},
        {false, 8, -1, Vx::VXR_E_INVALIDARG, ".......", true},
        {false, 1, 3, Vx::VXR_OK, ".xxx...", false},
        {false, 5, 3, Vx::VXR_E_INVALIDARG, ".......", true},
        {false, 0xFFFFFFFFu, 2, Vx::VXR_E_INVALIDARG, ".......", true},
        {true, 1, 2, Vx::VXR_OK, ".xyxy..", false},
        {true, 1, -1, Vx::VXR_OK, ".xyxyxy", false},
        {true, 2, -1, Vx::VXR_OK, "..xyxy.", true}, // odd byte left out
        {true, 4, 2, Vx::VXR_E_INVALIDARG, ".......", true},
        {true, 8, -1, Vx::VXR_E_INVALIDARG, ".......", true},
        {true, 2, 0x7FFFFFFF, Vx::VXR_E_INVALIDARG, ".......", true},
    };
    std::uint16_t unit;
    // Copying from "xy" puts 'x' at the lower address whatever the byte order, so the expected
    // text reads "xy" on every platform.
    std::memcpy(&unit, "xy", 2);
    for (const FillCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << (c.sixteen ? "Fill16 " : "Fill ") << c.offset << ", " << c.count);
        TestBuffer<1, 0, 8> buffer(7, 0, 0);
        std::memset(buffer.GetData(), '.', 7);
        VxTest::CaptureStderr capture;
        const Vx::VxRESULT result = c.sixteen ? buffer.Fill16(unit, c.offset, c.count) : buffer.Fill('x', c.offset, c.count);
        const std::string err = capture.Finish();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(std::string(static_cast<const char*>(buffer.GetData()), 7), c.after);
        // Assertions are detected by their logged text, since none of these cases aborts.
        EXPECT_EQ(err.find("JUCE Assertion failure in Buffer.h:") != std::string::npos, c.asserts) << err;
    }
}

TEST_F(Buffers, TypedAccessStaysInsideTheUsedBytes)
{
    // With 6 used bytes, a uint16_t at offset 4 ends exactly at byte 6, and one at offset 5 would
    // end at 7. A uint32_t at 0xFFFFFFFE would wrap past 2^32 if the end were computed in 32 bits,
    // and must still be refused.
    Vx::LByteBuffer buffer(6, 0, Vx::kBufferZeroFill);
    EXPECT_NE(buffer.GetDataAt<std::uint16_t>(4), nullptr);
    VxTest::CaptureStderr capture;
    EXPECT_EQ(buffer.GetDataAt<std::uint16_t>(5), nullptr);
    const Vx::LByteBuffer& constBuffer = buffer;
    EXPECT_EQ(constBuffer.GetDataAt<char>(6), nullptr);
    EXPECT_EQ(buffer.GetDataAt<std::uint32_t>(0xFFFFFFFEu), nullptr);
    const std::string err = capture.Finish();
    EXPECT_NE(err.find("JUCE Assertion failure in Buffer.h:"), std::string::npos);
}

TEST_F(Buffers, CopiesAreIndependentAndShareable)
{
    // The buffer is made through a static Create that returns the base LIBuffer pointer, and it
    // holds "hello".
    Vx::RCPtr<Vx::LIBuffer> original = Vx::LByteBuffer::Create(5);
    std::memcpy(original->GetData(), "hello", 5);

    Vx::RCPtr<Vx::LIBuffer> copy(VX_CHECKED_RCPTR_CAST(Vx::LIBuffer, original->CreateCopy()));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->GetData(), original->GetData());
    EXPECT_EQ(copy->GetSize(), 5u);
    // The copy is a new object with its own block, held only by this pointer.
    EXPECT_TRUE(copy->IsShareable());
    EXPECT_EQ(copy->GetRefCount(), 1u);
    static_cast<char*>(copy->GetData())[0] = 'j';
    EXPECT_EQ(std::memcmp(original->GetData(), "hello", 5), 0);
    // A copy keeps the kind of buffer it was made from.
    EXPECT_NE(dynamic_cast<Vx::LByteBuffer*>(copy.Get()), nullptr);

    struct ResizedCase
    {
        std::uint32_t size;
        std::uint32_t offset;
        std::string bytes;
    };
    // Each resized copy takes size bytes starting at offset and fills past the original's 5 bytes
    // with zeros. {8, 2} gives "llo" and five zeros, and an offset at or past the end gives only
    // zeros.
    const ResizedCase cases[] = {
        {3, 1, "ell"}, {8, 2, std::string("llo\0\0\0\0\0", 8)}, {4, 5, std::string(4, '\0')},
        {2, 100, std::string(2, '\0')}, {0, 0, ""},
    };
    for (const ResizedCase& c : cases)
    {
        Vx::RCPtr<Vx::LIBuffer> resized = original->CreateResizedCopy(c.size, c.offset);
        ASSERT_NE(resized, nullptr);
        EXPECT_EQ(std::string(static_cast<const char*>(resized->GetData()), resized->GetSize()), c.bytes)
            << c.size << ", " << c.offset;
    }

    // A smart pointer that takes an exclusive buffer from its holder gets a copy.
    original->SetExclusive(true);
    // With the original exclusive, copying the smart pointer yields a separate buffer with the
    // same bytes, and the original's reference count stays at 1.
    Vx::RCPtr<Vx::LIBuffer> second = original;
    EXPECT_NE(second.Get(), original.Get());
    EXPECT_EQ(std::memcmp(second->GetData(), "hello", 5), 0);
    EXPECT_EQ(original->GetRefCount(), 1u);
    original->SetExclusive(false);
}

TEST_F(Buffers, StringBufferFactoryMakesTheStringKind)
{
    // The base class factory produces the string kind, and the zero-fill flag clears its 4 bytes.
    Vx::RCPtr<Vx::LIBuffer> buffer = Vx::LIBuffer::Create(4, 0, Vx::kBufferZeroFill);
    ASSERT_NE(buffer, nullptr);
    EXPECT_NE(dynamic_cast<Vx::LStringBuffer*>(buffer.Get()), nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(buffer->GetData()), 4), std::string(4, '\0'));
    EXPECT_EQ(buffer->Resize(100), 100);
    // Shrinking from 100 to 1 keeps the block of 100.
    EXPECT_EQ(buffer->Resize(1), 1);
    EXPECT_EQ(buffer->GetCapacity(), 100u);
}
} // namespace

// Short buffers of the string kind take their first block from the buffer's
// own allocation; every later size change moves the bytes like a block of
// their own, and releasing either kind of block is sound (checked under the
// sanitizers).
TEST(StringBuffers, FirstBlockOfAShortBufferBehavesLikeItsOwnBlock)
{
    // Each size first takes the short first block, is copied, grown to 3 * size + 100, shrunk to 1
    // byte, released, and then made again.
    for (const std::uint32_t size : {1u, 17u, 256u, 257u})
    {
        SCOPED_TRACE(size);
        Vx::RCPtr<Vx::LStringBuffer> buffer = Vx::LStringBuffer::CreateTyped(size, 0, Vx::kBufferZeroFill);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->GetSize(), size);
        EXPECT_EQ(buffer->GetCapacity(), size);
        EXPECT_EQ(std::string(buffer->GetTypedData(), size), std::string(size, '\0'));
        std::string pattern(size, '\0');
        for (std::uint32_t i = 0; i < size; ++i)
            pattern[i] = static_cast<char>('a' + i % 26);
        std::memcpy(buffer->GetData(), pattern.data(), size);

        Vx::RCPtr<Vx::LRefCountedObject> copy = buffer->CreateCopy();
        const auto* copied = dynamic_cast<const Vx::LIBuffer*>(copy.Get());
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(std::string(static_cast<const char*>(copied->GetData()), copied->GetSize()), pattern);

        // Grown far beyond the first block, then back to a byte.
        EXPECT_EQ(buffer->Grow(3 * size + 100), static_cast<std::int32_t>(3 * size + 100));
        // Growing moves the bytes out of the first block into a larger one, and the pattern must
        // come along.
        EXPECT_EQ(std::string(buffer->GetTypedData(), size), pattern);
        EXPECT_EQ(buffer->Resize(1), 1);
        EXPECT_EQ(buffer->GetCapacity(), 1u); // more than the slack would stay unused
        EXPECT_EQ(buffer->GetTypedData()[0], 'a');

        // Released and made again.
        EXPECT_EQ(buffer->SetSize(0), 0);
        // SetSize(0) gives the block back, so there is no data at all until the next SetSize.
        EXPECT_EQ(buffer->GetData(), nullptr);
        // After the release, capacity starts again from the exact size asked for.
        EXPECT_EQ(buffer->SetSize(size), static_cast<std::int32_t>(size));
        EXPECT_EQ(buffer->GetCapacity(), size);
    }

    // A buffer whose first block is still its own, shrunk in place.
    Vx::RCPtr<Vx::LStringBuffer> text = Vx::LStringBuffer::CreateTyped(40, 0, Vx::kBufferZeroFill);
    ASSERT_NE(text, nullptr);
    std::memcpy(text->GetData(), "attached", 8);
    EXPECT_EQ(text->Resize(8), 8);
    EXPECT_EQ(text->GetCapacity(), 40u);
    EXPECT_EQ(std::string(text->GetTypedData(), 8), "attached");
}
