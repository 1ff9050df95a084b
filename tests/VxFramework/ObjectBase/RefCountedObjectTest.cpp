/*
 * Tests of the framework's intrusive reference counting through RCPtr. Counts must follow copies,
 * moves and nulls. An object whose cycle is counted as contained gets RemoveContainedReferences
 * once, when its last outside reference goes, and is then freed. Exclusive objects are copied
 * through CreateCopy when another holder takes them, misuse throws fixed error texts, and counts
 * stay exact across threads. File-scope counters record destructions and cleanups; the fixture
 * zeroes them before each test.
 */
#include "VxFramework/ObjectBase/RefCountedObject.h"

#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Destruction counter shared by Counted, Parent, Child and Registrar.
int gDestroyed = 0;
// Counted apart from the objects, so that cleanups can be checked after the
// object is gone.
int gCleanups = 0;

// Reaches the count through a virtual base, as the framework's classes do.
class IFace : public virtual Vx::LRefCountedObject
{
};

class Counted : public IFace, public virtual Vx::LRefCountedObject
{
public:
    explicit Counted(int value = 0) : mValue(value) {}
    ~Counted() override { ++gDestroyed; }
    // The copy carries value + 100, so a test can tell a copy from the original (1 becomes 101).
    Vx::RCPtr<Vx::LRefCountedObject> CreateCopy() const override { return Vx::MakeRCPtr<Counted>(mValue + 100); }
    int mValue;
};

class Other : public virtual Vx::LRefCountedObject
{
public:
    // Returns an object of another type, so taking an exclusive Other from its owner yields a copy
    // of the wrong type.
    Vx::RCPtr<Vx::LRefCountedObject> CreateCopy() const override { return Vx::MakeRCPtr<Counted>(); }
};

class Child;

// A parent whose child points back to it; that back pointer is contained.
class Parent : public virtual Vx::LRefCountedObject
{
public:
    Parent();
    ~Parent() override { ++gDestroyed; }
    Vx::VxRESULT RemoveContainedReferences() override;

    Vx::RCPtr<Child> mChild;
    // Per-object cleanup count; it goes with the object, which is why gCleanups is kept as well.
    int mCleanups = 0;
    // When true, the cleanup keeps the child's back pointer, so references remain after it.
    bool mKeepChild = false;
};

class Child : public virtual Vx::LRefCountedObject
{
public:
    ~Child() override { ++gDestroyed; }
    Vx::RCPtr<Parent> mParent;
};

Parent::Parent() : mChild(Vx::MakeRCPtr<Child>()) {}

Vx::VxRESULT Parent::RemoveContainedReferences()
{
    ++mCleanups;
    ++gCleanups;
    if (mKeepChild)
        return LRefCountedObject::RemoveContainedReferences();
    // Dropping the back pointer releases this object from inside its own cleanup.
    mChild->mParent = nullptr;
    // The contained count is lowered to match the back pointer just dropped.
    AdjustContainedRefCount(-1);
    return LRefCountedObject::RemoveContainedReferences();
}

Vx::RCPtr<Parent> MakeFamily()
{
    Vx::RCPtr<Parent> parent = Vx::MakeRCPtr<Parent>();
    parent->mChild->mParent = parent;
    // The back pointer is a second reference, and marking it contained tells the counting it
    // belongs to the cycle: two references, one contained.
    parent->AdjustContainedRefCount(1);
    return parent;
}

// Counts its cleanups; its parts take a reference and then count it as
// contained, as a distributor's client records do.
class Registrar : public virtual Vx::LRefCountedObject
{
public:
    ~Registrar() override { ++gDestroyed; }
    Vx::VxRESULT RemoveContainedReferences() override
    {
        ++mCleanups;
        return LRefCountedObject::RemoveContainedReferences();
    }

    void AddPart()
    {
        // The reference is taken before it is marked contained, and RemovePart undoes the two in
        // reverse order, so through these calls the contained count never exceeds the total.
        AddRef();
        AdjustContainedRefCount(1);
    }
    void RemovePart()
    {
        AdjustContainedRefCount(-1);
        Release();
    }

    // Atomic because one test adds and removes parts from several threads.
    std::atomic<int> mCleanups{0};
};

class RefCounting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gDestroyed = 0;
        gCleanups = 0;
    }
};
} // namespace

TEST_F(RefCounting, CountsFollowThePointers)
{
    Counted* raw = new Counted();
    // A newly constructed object starts at zero; the first RCPtr takes it to one.
    EXPECT_EQ(raw->GetRefCount(), 0u);
    {
        Vx::RCPtr<Counted> first(raw);
        EXPECT_EQ(raw->GetRefCount(), 1u);
        {
            Vx::RCPtr<Counted> second = first;
            // Converting to a const pointer to the virtual base adds the third reference to the
            // same count.
            Vx::ConstRCPtr<Vx::LRefCountedObject> asBase = second; // through the virtual base
            EXPECT_EQ(raw->GetRefCount(), 3u);
            EXPECT_TRUE(raw->IsShared());
            second = first; // same object: no change
            // Assigning a pointer to itself through a reference alias must also leave the count at
            // 3.
            Vx::RCPtr<Counted>& alias = first;
            first = alias;
            EXPECT_EQ(raw->GetRefCount(), 3u);
        }
        EXPECT_EQ(raw->GetRefCount(), 1u);
        EXPECT_FALSE(raw->IsShared());
        EXPECT_EQ(gDestroyed, 0);
    }
    EXPECT_EQ(gDestroyed, 1);
}

TEST_F(RefCounting, MovesAndNullsTransferWithoutTraffic)
{
    Vx::RCPtr<Counted> a = Vx::MakeRCPtr<Counted>();
    // Moving hands the reference over: the source becomes null and the count stays at 1.
    Vx::RCPtr<Counted> b = std::move(a);
    EXPECT_TRUE(a.IsNull());
    EXPECT_EQ(b->GetRefCount(), 1u);
    b = nullptr;
    EXPECT_EQ(gDestroyed, 1);
}

TEST_F(RefCounting, ContainedCycleIsFreedOnceWithOneCleanup)
{
    Parent* raw = nullptr;
    {
        Vx::RCPtr<Parent> parent = MakeFamily();
        raw = parent.Get();
        // The local pointer and the child's back pointer, which is the contained one.
        EXPECT_EQ(raw->GetRefCount(), 2u);
        EXPECT_EQ(raw->GetContainedRefCount(), 1u);
        Vx::RCPtr<Parent> another = parent; // not the last outside reference: no cleanup
        another = nullptr;
        EXPECT_EQ(raw->mCleanups, 0);
    }
    // Parent and child both went, each once.
    EXPECT_EQ(gDestroyed, 2);
}

TEST_F(RefCounting, CleanupThatLeavesReferencesIsTracedAndRetried)
{
    Vx::RCPtr<Parent> parent = MakeFamily();
    Parent* raw = parent.Get();
    raw->mKeepChild = true;
    // The failed cleanup is reported on standard error, captured here to check its text.
    VxTest::CaptureStderr capture;
    // Dropping the last outside reference runs the one cleanup; with the back pointer kept,
    // references remain, so nothing is destroyed.
    parent = nullptr;
    const std::string text = capture.Finish();
    EXPECT_EQ(raw->mCleanups, 1);
    EXPECT_EQ(gDestroyed, 0);
    EXPECT_NE(text.find("RefCount == 2 after RemoveContainedReferences (ContainedRefCount == 1)"), std::string::npos) << text;
    EXPECT_NE(text.find("JUCE Assertion failure in RefCountedObject.cpp:"), std::string::npos) << text;

    // The flag was reset: the next last outside release cleans up again.
    raw->mKeepChild = false;
    // Wrapping the raw pointer again gives a new outside reference, so releasing it is again the
    // last outside release.
    Vx::RCPtr<Parent> again(raw);
    again = nullptr;
    EXPECT_EQ(gCleanups, 2) << "the second last release ran the cleanup again";
    // Parent and child are both gone; gCleanups is read because mCleanups went with the object.
    EXPECT_EQ(gDestroyed, 2);
}

TEST_F(RefCounting, ExclusiveObjectIsCopiedWhenTakenFromAnotherHolder)
{
    Vx::RCPtr<Counted> owner = Vx::MakeRCPtr<Counted>(1);
    // While exclusive, copying the pointer into another holder gives that holder a CreateCopy
    // result (value 1 + 100 = 101) instead of sharing.
    owner->SetExclusive(true);
    Vx::RCPtr<Counted> taker = owner;
    EXPECT_NE(taker.Get(), owner.Get());
    EXPECT_EQ(taker->mValue, 101);
    EXPECT_EQ(owner->GetRefCount(), 1u);
    EXPECT_EQ(taker->GetRefCount(), 1u);
    // The copy itself is shareable, not exclusive.
    EXPECT_TRUE(taker->IsShareable());
    owner->SetExclusive(false);
    Vx::RCPtr<Counted> sharer = owner;
    EXPECT_EQ(sharer.Get(), owner.Get());
}

TEST_F(RefCounting, CopyOfTheWrongTypeIsALogicErrorNamingTheType)
{
    Vx::RCPtr<Other> owner = Vx::MakeRCPtr<Other>();
    owner->SetExclusive(true);
    try
    {
        // Other's CreateCopy returns a Counted, which cannot be held as Other, so the take fails
        // with a logic error whose text names Other's type.
        Vx::RCPtr<Other> taker = owner;
        FAIL() << "no throw";
    }
    catch (const Vx::Exception<std::logic_error>& e)
    {
        const std::string expectedStart = std::string("Logic Error : ") + typeid(Other).name() +
                                          " :  : VxFramework/ObjectBase/RefCountedObject.h : Line ";
        EXPECT_EQ(std::string(e.what()).rfind(expectedStart, 0), 0u) << e.what();
    }
    // The failed take leaves the owner with its single reference.
    EXPECT_EQ(owner->GetRefCount(), 1u);
}

TEST_F(RefCounting, FailedCopyOnShareLeavesEveryCountAsItWas)
{
    // Child has no CreateCopy: taking it while exclusive and shared throws.
    Vx::RCPtr<Child> owner = Vx::MakeRCPtr<Child>();
    owner->SetExclusive(true);
    // Child keeps the base CreateCopy, which throws.
    EXPECT_THROW(Vx::RCPtr<Child> taker(owner.Get()), std::logic_error);
    EXPECT_EQ(owner->GetRefCount(), 1u);

    Vx::RCPtr<Child> previous = Vx::MakeRCPtr<Child>();
    Vx::RCPtr<Child> holder = previous;
    // The failed assignment has still released holder's old object, leaving holder null and
    // previous with only its own reference.
    EXPECT_THROW(holder = owner, std::logic_error);
    EXPECT_TRUE(holder.IsNull());
    EXPECT_EQ(owner->GetRefCount(), 1u);
    EXPECT_EQ(previous->GetRefCount(), 1u);
    previous = nullptr;
    EXPECT_EQ(gDestroyed, 1);
}

TEST_F(RefCounting, MisuseThrowsTheFixedErrors)
{
    Vx::RCPtr<Counted> a = Vx::MakeRCPtr<Counted>();
    Vx::RCPtr<Counted> b = a;
    const std::string path = " :  : VxFramework/ObjectBase/RefCountedObject.cpp : Line ";
    auto startsWith = [](const char* text, const std::string& start) { return std::string(text).rfind(start, 0) == 0; };
    try
    {
        // An object with two references cannot be made exclusive; once b is released it can be.
        a->SetExclusive(true);
        FAIL();
    }
    catch (const Vx::Exception<std::runtime_error>& e)
    {
        EXPECT_TRUE(startsWith(e.what(), "Runtime Error : " + path)) << e.what();
    }
    EXPECT_TRUE(a->IsShareable());
    b = nullptr;
    EXPECT_NO_THROW(a->SetExclusive(true));
    EXPECT_FALSE(a->IsShareable());
    a->SetExclusive(false);

    Vx::RCPtr<Other> other = Vx::MakeRCPtr<Other>();
    try
    {
        other->Undo();
        FAIL();
    }
    catch (const Vx::Exception<std::logic_error>& e)
    {
        EXPECT_TRUE(startsWith(e.what(), "Logic Error : Undo() not implemented for RefCountedObject" + path)) << e.what();
    }
    try
    {
        Vx::RCPtr<Child> child = Vx::MakeRCPtr<Child>();
        child->CreateCopy();
        FAIL();
    }
    catch (const Vx::Exception<std::logic_error>& e)
    {
        EXPECT_TRUE(startsWith(e.what(), "Logic Error : CreateCopy() not implemented for RefCountedObject" + path));
    }
    // Copy-assigning one counted object onto another through the base class throws a domain error.
    try
    {
        *static_cast<Vx::LRefCountedObject*>(a.Get()) = *static_cast<Vx::LRefCountedObject*>(other.Get());
        FAIL();
    }
    catch (const Vx::Exception<std::domain_error>& e)
    {
        EXPECT_TRUE(startsWith(e.what(), "Domain Error : Invalid Assignment of RefCountedObject" + path));
    }
}

TEST_F(RefCounting, DownwardConversionIsChecked)
{
    Vx::RCPtr<Vx::LRefCountedObject> base = Vx::MakeRCPtr<Counted>(7);
    // Constructing a derived pointer from a base pointer converts with a check: the right type
    // shares the object (count 2), and a wrong type gives null.
    Vx::RCPtr<Counted> down(base);
    ASSERT_FALSE(down.IsNull());
    EXPECT_EQ(down->mValue, 7);
    EXPECT_EQ(base->GetRefCount(), 2u);

    Vx::RCPtr<Other> wrong(base);
    EXPECT_TRUE(wrong.IsNull());
    // The checked cast macro throws on a wrong type instead of giving null, but passes a null
    // pointer through as null.
    EXPECT_THROW(VX_CHECKED_RCPTR_CAST(Other, base), std::logic_error);
    EXPECT_TRUE(VX_CHECKED_RCPTR_CAST(Other, Vx::RCPtr<Vx::LRefCountedObject>()).IsNull());
    EXPECT_EQ(base->GetRefCount(), 2u);
}

TEST_F(RefCounting, CountsStayExactAcrossThreads)
{
    Vx::RCPtr<Counted> shared = Vx::MakeRCPtr<Counted>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([shared] {
            for (int i = 0; i < 100000; ++i)
            {
                Vx::RCPtr<Counted> copy = shared;
                Vx::RCPtr<IFace> face = copy;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(shared->GetRefCount(), 1u);
    EXPECT_EQ(gDestroyed, 0);
}

TEST_F(RefCounting, LastReleaseOnAnotherThreadDestroysOnce)
{
    for (int round = 0; round < 200; ++round)
    {
        Vx::RCPtr<Parent> parent = MakeFamily();
        // Three holders release at once from three threads, and whichever is last must clean up
        // and free parent and child exactly once: 200 rounds give 400 destructions.
        std::thread a([p = parent]() mutable { p = nullptr; });
        std::thread b([p = parent]() mutable { p = nullptr; });
        parent = nullptr;
        a.join();
        b.join();
    }
    EXPECT_EQ(gDestroyed, 400);
}

TEST_F(RefCounting, ReleasesThatAreNotTheLastNeverCleanUpWhilePartsComeAndGo)
{
    Vx::RCPtr<Registrar> owner = Vx::MakeRCPtr<Registrar>();
    Registrar* raw = owner.Get();
    // A standing part, so that any cleanup shows in the count.
    raw->AddPart();
    constexpr int kRounds = 100000;
    // The latch makes all four threads start together, so holds and part changes overlap.
    std::latch start(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
    {
        // A holder that takes and drops its own reference, as a delivery does.
        threads.emplace_back([raw, &start] {
            start.arrive_and_wait();
            // Each round makes and drops an outside reference; none is the last, since owner still
            // holds one.
            for (int i = 0; i < kRounds; ++i)
                Vx::RCPtr<Registrar> hold(raw);
        });
        threads.emplace_back([raw, &start] {
            start.arrive_and_wait();
            for (int i = 0; i < kRounds; ++i)
            {
                raw->AddPart();
                raw->RemovePart();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(raw->mCleanups.load(), 0) << "a release that was not the last cleaned up";
    // The owner's reference plus the standing part, of which one is contained.
    EXPECT_EQ(raw->GetRefCount(), 2u);
    EXPECT_EQ(raw->GetContainedRefCount(), 1u);
    // Removing the standing part leaves only the owner's reference, so the object lives until
    // owner is cleared.
    raw->RemovePart();
    EXPECT_EQ(gDestroyed, 0);
    owner = nullptr;
    EXPECT_EQ(gDestroyed, 1);
}
