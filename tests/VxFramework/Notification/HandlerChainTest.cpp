/*
 * Tests how a notification client's Receive and Unregister put a subclass's own handler table in
 * front of its base class's table. The chains are built with the VX_NOTIFICATION_HANDLER_CHAIN
 * macros and the locked helpers. Base, Derived, Skipping and Locked each append to a shared mLog
 * when one of their handlers runs. Each test registers handlers on a fresh distributor, sends one
 * notification by id, and compares the returned result code and the log. Skipping checks a chain
 * that passes over Derived's table, and Locked checks that lookups and removals wait on a mutex
 * that the handler itself runs without.
 */
#include "VxFramework/Notification/NotificationHandler.h"

#include "tests/VxFramework/Notification/NotificationTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace
{
using Vx::RCPtr;
using VxTest::MakeNotification;

using Log = std::vector<std::string>;
using Distributor = RCPtr<Vx::LNotificationDistributor>;
using Note = Vx::ConstRCPtr<Vx::LNotification>;

// Single id used by every registration and delivery here, so both tables are keyed by the same
// string.
constexpr const char* kId = "NID_VALUE_CHANGE";
// Distinct non-zero code from OnBase, so the result alone tells a test that the base table
// answered rather than an own handler returning 5.
constexpr Vx::NotificationHandlerResultCode kBaseResult = 2;

// A base class with a table of its own, chained to the plain client.
class Base : public Vx::LNotificationClient
{
public:
    // The table is made over this object, so member handlers registered in it, such as OnBase, are
    // called on it.
    Base() : mBaseTable(Vx::MakeHandlerTable(this)) {}

    Vx::NotificationHandlerResultCode Receive(const Distributor& from, const Note& notification) override;
    using LNotificationClient::Unregister;
    Vx::VxRESULT Unregister(const Distributor& from, const char* id) override;

    Vx::NotificationHandlerResultCode OnBase(const Distributor&, const Note&)
    {
        mLog.push_back("base");
        return kBaseResult;
    }

    RCPtr<Vx::LNotificationHandler<Base>> mBaseTable;
    Log mLog;
};

// The last argument is the condition for consulting the table. With true, Base's table is always
// tried before the chain falls to LNotificationClient.
VX_NOTIFICATION_HANDLER_CHAIN(Base, Vx::LNotificationClient, mBaseTable, true)

// A subclass with its own table in front of the base's.
class Derived : public Base
{
public:
    Derived() : mOwnTable(Vx::MakeHandlerTable(this, std::nothrow)) {}

    Vx::NotificationHandlerResultCode Receive(const Distributor& from, const Note& notification) override;
    using Base::Unregister;
    Vx::VxRESULT Unregister(const Distributor& from, const char* id) override;

    Vx::NotificationHandlerResultCode OnOwn(const Distributor&, const Note&)
    {
        mLog.push_back("own");
        // Set per case: 0 lets the chain pass on to Base's table, while a non-zero value such as 5
        // ends it with that value.
        return mOwnResult;
    }

    RCPtr<Vx::LNotificationHandler<Derived>> mOwnTable;
    // Gate for the own table: the chain macro below consults mOwnTable only while this is true, as
    // the "owner not ready" case shows.
    bool mReady = true;
    Vx::NotificationHandlerResultCode mOwnResult = 5;
};

VX_NOTIFICATION_HANDLER_CHAIN(Derived, Base, mOwnTable, mReady)

// A subclass of Derived whose chain goes past Derived to Base.
class Skipping : public Derived
{
public:
    Skipping() : mSkipTable(Vx::MakeHandlerTable(this)) {}

    Vx::NotificationHandlerResultCode Receive(const Distributor& from, const Note& notification) override;
    using Derived::Unregister;
    Vx::VxRESULT Unregister(const Distributor& from, const char* id) override;

    RCPtr<Vx::LNotificationHandler<Skipping>> mSkipTable;
};

// Chains Skipping's table straight to Base and names Derived as the direct base it passes over.
// Derived's table is neither searched by Receive nor emptied by Unregister, which the third test
// checks.
VX_NOTIFICATION_HANDLER_CHAIN_PAST(Skipping, Derived, Base, mSkipTable, true)

static_assert(Vx::IsDirectBaseOf<Base, Derived>::value && Vx::IsDirectBaseOf<Derived, Skipping>::value);
// A reversed pair and a class paired with itself are not direct bases.
static_assert(!Vx::IsDirectBaseOf<Derived, Base>::value && !Vx::IsDirectBaseOf<Derived, Derived>::value);
#if defined(__GNUC__) && !defined(__clang__)
// Only GCC tells the direct base from one further up.
static_assert(!Vx::IsDirectBaseOf<Base, Skipping>::value);
#endif

// A subclass whose table a worker thread reaches: lookups and removals take
// its mutex.
class Locked : public Base
{
public:
    Locked() : mOwnTable(Vx::MakeHandlerTable(this)) {}

    Vx::NotificationHandlerResultCode Receive(const Distributor& from, const Note& notification) override
    {
        // Locked uses no chain macro. The helper is told to fall back to Base and to guard the
        // lookup in mOwnTable with mMutex, and the last test shows that the lookup waits on it.
        return Vx::ReceiveThroughLockedTable<Base>(*this, mOwnTable, mMutex, from, notification);
    }
    using Base::Unregister;
    Vx::VxRESULT Unregister(const Distributor& from, const char* id) override
    {
        return Vx::UnregisterThroughLockedTable<Base>(*this, mOwnTable, mMutex, from, id);
    }

    Vx::NotificationHandlerResultCode OnOwn(const Distributor&, const Note&)
    {
        // Another thread finds the mutex free while the handler runs.
        const bool free = std::async(std::launch::async, [this] {
                              // Probes from a separate thread because std::mutex::try_lock on the
                              // thread that already owns it is undefined. A successful probe is
                              // undone at once.
                              const bool locked = mMutex.try_lock();
                              if (locked)
                                  mMutex.unlock();
                              return locked;
                          }).get();
        // The cases expect "own", so a helper still holding the mutex during the handler would
        // fail them through the log.
        mLog.push_back(free ? "own" : "own under the lock");
        return mOwnResult;
    }

    RCPtr<Vx::LNotificationHandler<Locked>> mOwnTable;
    std::mutex mMutex;
    Vx::NotificationHandlerResultCode mOwnResult = 5;
};

// One row of the chain table: what to set on a fresh owner, and the result code and log the
// Receive call must then produce.
struct ChainCase
{
    const char* name;
    // Whether OnOwn is registered in the own table; OnBase is registered in every case.
    bool ownEntry;
    bool ready;
    // False nulls mOwnTable after registration, so the own entry exists but cannot be reached.
    bool ownTable;
    Vx::NotificationHandlerResultCode ownResult;
    Vx::NotificationHandlerResultCode expected;
    Log log;
};

// Trace of "own zero result passes on": OnOwn logs "own" and returns 0. Since 0 does not end the
// chain, OnBase runs next, logs "base", and its 2 becomes the result.
const ChainCase kChainCases[] = {
    {"own non-zero result ends", true, true, true, 5, 5, {"own"}},
    {"own zero result passes on", true, true, true, 0, kBaseResult, {"own", "base"}},
    {"no own entry", false, true, true, 5, kBaseResult, {"base"}},
    {"owner not ready", true, false, true, 5, kBaseResult, {"base"}},
    {"no own table", true, true, false, 5, kBaseResult, {"base"}},
};

TEST(HandlerChain, OwnTableFirstANonZeroResultEndsElseTheBase)
{
    for (const ChainCase& c : kChainCases)
    {
        SCOPED_TRACE(c.name);
        const Distributor d = Vx::MakeRCPtr<Vx::LNotificationDistributor>();
        const RCPtr<Derived> owner = Vx::MakeRCPtr<Derived>();
        ASSERT_EQ(owner->mBaseTable->Register(&Base::OnBase, d, kId, 0), Vx::VXR_OK);
        if (c.ownEntry)
        {
            ASSERT_EQ(owner->mOwnTable->Register(&Derived::OnOwn, d, kId, 0), Vx::VXR_OK);
        }
        if (!c.ownTable)
            owner->mOwnTable = nullptr;
        // Applied after registration so only the gate, not the registration, changes between
        // cases.
        owner->mReady = c.ready;
        owner->mOwnResult = c.ownResult;
        EXPECT_EQ(owner->Receive(d, MakeNotification(kId)), c.expected);
        EXPECT_EQ(owner->mLog, c.log);
    }
}

TEST(HandlerChain, UnregisterEmptiesBothTablesAndEndsTheRegistration)
{
    const Distributor d = Vx::MakeRCPtr<Vx::LNotificationDistributor>();
    const RCPtr<Derived> owner = Vx::MakeRCPtr<Derived>();
    ASSERT_EQ(owner->mBaseTable->Register(&Base::OnBase, d, kId, 0), Vx::VXR_OK);
    ASSERT_EQ(owner->mOwnTable->Register(&Derived::OnOwn, d, kId, 0), Vx::VXR_OK);
    // As a distributor being torn down asks it.
    EXPECT_EQ(owner->Unregister(d, kId), Vx::VXR_OK);
    EXPECT_EQ(owner->mOwnTable->GetEntryCount(), 0u);
    EXPECT_EQ(owner->mBaseTable->GetEntryCount(), 0u);
    // The chained Unregister also ends the distributor's record of the client, not only the table
    // entries.
    EXPECT_FALSE(d->HasClient(RCPtr<Vx::LNotificationReceiver>(owner)));
    // With both tables empty nothing handles the id, and Receive gives 0.
    EXPECT_EQ(owner->Receive(d, MakeNotification(kId)), 0);

    // Without a table of its own the base's entry still goes.
    ASSERT_EQ(owner->mBaseTable->Register(&Base::OnBase, d, kId, 0), Vx::VXR_OK);
    // The own table is dropped before the second Unregister; the base entry must still be removed
    // through the chain.
    owner->mOwnTable = nullptr;
    EXPECT_EQ(owner->Unregister(d, kId), Vx::VXR_OK);
    EXPECT_EQ(owner->mBaseTable->GetEntryCount(), 0u);
    // Neither Unregister nor the Receive after it ran any handler.
    EXPECT_TRUE(owner->mLog.empty());
}

TEST(HandlerChain, AChainPastTheDirectBaseLeavesTheSkippedTableOutOfReceiveAndUnregister)
{
    const Distributor d = Vx::MakeRCPtr<Vx::LNotificationDistributor>();
    const RCPtr<Skipping> owner = Vx::MakeRCPtr<Skipping>();
    ASSERT_EQ(owner->mBaseTable->Register(&Base::OnBase, d, kId, 0), Vx::VXR_OK);
    ASSERT_EQ(owner->mOwnTable->Register(&Derived::OnOwn, d, kId, 0), Vx::VXR_OK);
    // OnOwn is registered in Derived's table but skipped, so only the base answers, with 2.
    EXPECT_EQ(owner->Receive(d, MakeNotification(kId)), kBaseResult);
    EXPECT_EQ(owner->mLog, Log{"base"});
    EXPECT_EQ(owner->Unregister(d, kId), Vx::VXR_OK);
    // The skipped table keeps its entry after Unregister.
    EXPECT_EQ(owner->mOwnTable->GetEntryCount(), 1u);
    EXPECT_EQ(owner->mBaseTable->GetEntryCount(), 0u);
    EXPECT_FALSE(d->HasClient(RCPtr<Vx::LNotificationReceiver>(owner)));
}

TEST(HandlerChain, LockedVariantChainsAlikeAndRunsTheHandlerWithoutTheLock)
{
    for (const ChainCase& c : kChainCases)
    {
        // Locked has no readiness flag, so the not-ready row does not apply to it.
        if (!c.ready)
            continue;
        SCOPED_TRACE(c.name);
        const Distributor d = Vx::MakeRCPtr<Vx::LNotificationDistributor>();
        const RCPtr<Locked> owner = Vx::MakeRCPtr<Locked>();
        ASSERT_EQ(owner->mBaseTable->Register(&Base::OnBase, d, kId, 0), Vx::VXR_OK);
        if (c.ownEntry)
        {
            ASSERT_EQ(owner->mOwnTable->Register(&Locked::OnOwn, d, kId, 0), Vx::VXR_OK);
        }
        if (!c.ownTable)
            owner->mOwnTable = nullptr;
        owner->mOwnResult = c.ownResult;
        EXPECT_EQ(owner->Receive(d, MakeNotification(kId)), c.expected);
        EXPECT_EQ(owner->mLog, c.log);
    }
    const RCPtr<Locked> owner = Vx::MakeRCPtr<Locked>();
    // A fresh owner with nothing registered answers even a null distributor and notification with
    // 0.
    EXPECT_EQ(owner->Receive(nullptr, nullptr), 0);
}

TEST(HandlerChain, LockedVariantWaitsForTheMutexToLookUpAndToRemove)
{
    const Distributor d = Vx::MakeRCPtr<Vx::LNotificationDistributor>();
    const RCPtr<Locked> owner = Vx::MakeRCPtr<Locked>();
    ASSERT_EQ(owner->mOwnTable->Register(&Locked::OnOwn, d, kId, 0), Vx::VXR_OK);
    ASSERT_EQ(owner->mBaseTable->Register(&Base::OnBase, d, kId, 0), Vx::VXR_OK);

    // The test thread holds the mutex, so the worker's lookup has to block on it.
    std::unique_lock<std::mutex> held(owner->mMutex);
    auto received = std::async(std::launch::async, [&] { return owner->Receive(d, MakeNotification(kId)); });
    // 50 ms without a result indicates Receive is waiting for the mutex; it is a timing check, not
    // a proof.
    EXPECT_EQ(received.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    held.unlock();
    // The own handler's 5 ends the chain, so OnBase never logs.
    EXPECT_EQ(received.get(), 5);
    EXPECT_EQ(owner->mLog, Log{"own"});

    held.lock();
    auto removed = std::async(std::launch::async, [&] { return owner->Unregister(d, kId); });
    EXPECT_EQ(removed.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // While the removal waits on the mutex, the own entry is still in the table.
    EXPECT_EQ(owner->mOwnTable->GetEntryCount(), 1u);
    held.unlock();
    EXPECT_EQ(removed.get(), Vx::VXR_OK);
    EXPECT_EQ(owner->mOwnTable->GetEntryCount(), 0u);
    EXPECT_EQ(owner->mBaseTable->GetEntryCount(), 0u);
    EXPECT_FALSE(d->HasClient(RCPtr<Vx::LNotificationReceiver>(owner)));
}
} // namespace
