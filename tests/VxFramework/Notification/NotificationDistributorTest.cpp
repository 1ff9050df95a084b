/*
 * Tests LNotificationDistributor and the clients registered with it: delivery order, and
 * registration changes made from inside a delivery. Also covered are result codes, argument
 * checks, the registry of distributors that have clients, reference counts, lifetimes, and
 * behaviour under several threads. RecordingClient appends "name:id" to a shared log, counts calls
 * in mReceived, and runs an optional mAction inside Receive. Tests script reentry through mAction
 * and read back who was reached, and in what order. The ThreeClients fixture registers a, b and c
 * for one id. Other tests build their own distributors and clients and check GetRefCount,
 * GetClientCount and GetRegistrationCount.
 */
#include "VxFramework/Notification/NotificationClient.h"
#include "VxFramework/Notification/NotificationDistributor.h"

#include "tests/VxFramework/Notification/NotificationTestSupport.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Vx::RCPtr;
using VxTest::AsReceiver;
using VxTest::CountedDistributor;
using VxTest::MakeNotification;
using VxTest::RecordingClient;

using Log = std::vector<std::string>;

// A distributor with clients a, b, c (registered in that order) for one id.
class ThreeClients : public ::testing::Test
{
public:
    // The registration order a, b, c is what the tests below rely on for newest-first delivery. An
    // ASSERT failure here ends SetUp only.
    void SetUp() override
    {
        for (const char* name : {"a", "b", "c"})
        {
            clients.push_back(Vx::MakeRCPtr<RecordingClient>(name, &log));
            ASSERT_NE(clients.back()->Register(distributor, "NID_TEST_A", 0), nullptr);
        }
    }
    // Also called by hand between reentry cases, before the clients vector is cleared.
    void TearDown() override
    {
        // Nobody in a test's actions may hold a client in a cycle.
        for (const RCPtr<RecordingClient>& client : clients)
            client->mAction = nullptr;
    }

    // The default id is the one all three fixture clients listen to. Returns Notify's result code
    // unchanged.
    Vx::VxRESULT Send(const char* id = "NID_TEST_A") { return distributor->Notify(MakeNotification(id)); }

    Log log;
    // Replaced with a fresh distributor between reentry cases so each case starts with no
    // registrations.
    RCPtr<Vx::LNotificationDistributor> distributor = Vx::MakeRCPtr<Vx::LNotificationDistributor>();
    std::vector<RCPtr<RecordingClient>> clients;
};

TEST_F(ThreeClients, NewestRegistrationIsCalledFirst)
{
    EXPECT_EQ(Send(), Vx::VXR_OK);
    // Delivery runs newest registration first: c, then b, then a.
    EXPECT_EQ(log, (Log{"c:NID_TEST_A", "b:NID_TEST_A", "a:NID_TEST_A"}));
    EXPECT_EQ(distributor->GetClientCount(), 3);
}

// What one client does inside its Receive, and who the first and the second
// delivery then reach.
struct ReentryCase
{
    const char* name;
    // Index into clients of the one that runs action: 0 is a, 1 is b, 2 is c.
    int actor;
    std::function<void(ThreeClients& fixture, RecordingClient& self)> action;
    // Client names reached by the first Send, with the ":id" part stripped; second is the same for
    // the Send after it.
    Log first;
    Log second;
};

TEST_F(ThreeClients, RegistrationChangesDuringDeliveryFollowTheWalk)
{
    // Trace of "unregisters an older client": c runs, then b, whose action removes a, so the walk
    // ends without a, and the second delivery again reaches c and b. In "unregisters a newer
    // client", b removes c after the walk has passed c, so a is still reached and only the second
    // delivery misses c.
    const std::vector<ReentryCase> cases = {
        {"unregisters itself", 1,
         [](ThreeClients& f, RecordingClient& self) { self.Unregister(f.distributor, "NID_TEST_A"); },
         {"c", "b", "a"},
         {"c", "a"}},
        {"unregisters an older client", 2,
         [](ThreeClients& f, RecordingClient&) { f.clients[0]->Unregister(f.distributor, "NID_TEST_A"); },
         {"c", "b"},
         {"c", "b"}},
        {"unregisters a newer client", 1,
         [](ThreeClients& f, RecordingClient&) { f.clients[2]->Unregister(f.distributor, "NID_TEST_A"); },
         {"c", "b", "a"},
         {"b", "a"}},
        {"the newest unregisters everyone", 2,
         [](ThreeClients& f, RecordingClient&) {
             for (const RCPtr<RecordingClient>& client : f.clients)
                 client->Unregister(f.distributor, "NID_TEST_A");
         },
         {"c"},
         {}},
        {"registers a new client", 1,
         [](ThreeClients& f, RecordingClient&) {
             // The size check registers d only once. d is newest, so the second delivery starts
             // with it, while the first walk, already running, never reaches it.
             if (f.clients.size() == 3)
             {
                 f.clients.push_back(Vx::MakeRCPtr<RecordingClient>("d", &f.log));
                 f.clients.back()->Register(f.distributor, "NID_TEST_A", 0);
             }
         },
         {"c", "b", "a"},
         {"d", "c", "b", "a"}},
        {"delivers the same id again once", 1,
         [](ThreeClients& f, RecordingClient& self) {
             // mReceived is 1 only on b's first call, so the nested Send runs once. b's call
             // inside the nested walk sees 2 and does nothing.
             if (self.mReceived == 1)
                 f.Send();
         },
         // The nested delivery runs its own walk; the outer one still reaches a.
         {"c", "b", "c", "b", "a", "a"},
         {"c", "b", "a"}},
    };
    for (const ReentryCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case resets by hand: TearDown clears actions, then a new distributor and SetUp give
        // three fresh registrations.
        TearDown();
        clients.clear();
        log.clear();
        distributor = Vx::MakeRCPtr<Vx::LNotificationDistributor>();
        SetUp();
        // c is captured by reference. That is valid because cases outlives every Send in this loop
        // body.
        clients[static_cast<std::size_t>(c.actor)]->mAction =
            [this, &c](RecordingClient& self, const RCPtr<Vx::LNotificationDistributor>&,
                       const Vx::ConstRCPtr<Vx::LNotification>&) { c.action(*this, self); };
        Send();
        Log first;
        // Strip from ":" onward so entries compare by client name only.
        for (const std::string& entry : log)
            first.push_back(entry.substr(0, entry.find(':')));
        EXPECT_EQ(first, c.first);
        log.clear();
        Send();
        Log second;
        for (const std::string& entry : log)
            second.push_back(entry.substr(0, entry.find(':')));
        EXPECT_EQ(second, c.second);
    }
}

TEST_F(ThreeClients, ResultCodesOfNotify)
{
    // An id with no clients gives NOTHING_DONE, and a null notification is refused as an invalid
    // argument.
    EXPECT_EQ(Send("NID_TEST_NOBODY"), Vx::VXR_NOTHING_DONE);
    EXPECT_EQ(distributor->Notify(nullptr), Vx::VXR_E_INVALIDARG);
    for (const RCPtr<RecordingClient>& client : clients)
        EXPECT_EQ(client->Unregister(distributor, "NID_TEST_A"), Vx::VXR_OK);
    // The pool stays, empty.
    EXPECT_FALSE(distributor->FindClientPool(Vx::InternNotificationId("NID_TEST_A")).IsNull());
    // An empty pool counts like no pool: NOTHING_DONE and nothing logged.
    EXPECT_EQ(Send(), Vx::VXR_NOTHING_DONE);
    EXPECT_TRUE(log.empty());
}

TEST_F(ThreeClients, ReceiverThatThrowsEndsTheDeliveryWithNoLockHeld)
{
    clients[1]->mAction = [](RecordingClient&, const RCPtr<Vx::LNotificationDistributor>&,
                             const Vx::ConstRCPtr<Vx::LNotification>&) { throw std::runtime_error("boom"); };
    // c and b were reached and b threw, so a was never called; the exception leaves Notify.
    EXPECT_THROW(Send(), std::runtime_error);
    EXPECT_EQ(log, (Log{"c:NID_TEST_A", "b:NID_TEST_A"}));
    // Another thread can still register and deliver.
    std::thread other([this] {
        // Made with no log, so only its mReceived count is checked.
        const RCPtr<RecordingClient> late = Vx::MakeRCPtr<RecordingClient>("late", nullptr);
        EXPECT_NE(late->Register(distributor, "NID_TEST_B", 0), nullptr);
        EXPECT_EQ(Send("NID_TEST_B"), Vx::VXR_OK);
        EXPECT_EQ(late->mReceived, 1);
    });
    other.join();
}

TEST(NotificationClient, RegisteringTwiceKeepsOneRecordWithTheNewFlags)
{
    const RCPtr<Vx::LNotificationDistributor> distributor = Vx::MakeRCPtr<Vx::LNotificationDistributor>();
    const RCPtr<RecordingClient> client = Vx::MakeRCPtr<RecordingClient>("a", nullptr);
    const char* id = Vx::InternNotificationId("NID_TEST_A");
    // Register returns the interned id pointer, the same one InternNotificationId gives for that
    // string.
    EXPECT_EQ(client->Register(distributor, "NID_TEST_A", 0), id);
    // A second Register for the same pair updates the flags to 6 rather than adding a record.
    EXPECT_EQ(client->Register(distributor, "NID_TEST_A", 6), id);
    EXPECT_EQ(client->GetRegistrationCount(), 1);
    EXPECT_EQ(client->GetDistributorCount(), 1u);
    EXPECT_EQ(distributor->GetClientCount(), 1);
    std::uint32_t flags = 0;
    EXPECT_EQ(distributor->GetClientFlags(AsReceiver(client), "NID_TEST_A", flags), Vx::VXR_OK);
    EXPECT_EQ(flags, 6u);
    // The pool for the id reports 6 as well.
    EXPECT_EQ(distributor->FindClientPool(id)->GetFlags(), 6u);
    EXPECT_EQ(client->Unregister(distributor, "NID_TEST_A"), Vx::VXR_OK);
    EXPECT_FALSE(distributor->HasClient(AsReceiver(client)));
    EXPECT_EQ(client->GetRegistrationCount(), 0);
    EXPECT_EQ(client->GetDistributorCount(), 0u);
    // Once the record is gone, the flag lookup fails with E_FAIL.
    EXPECT_EQ(distributor->GetClientFlags(AsReceiver(client), "NID_TEST_A", flags), Vx::VXR_E_FAIL);
    // Only the records held references: both are back to their holders' one.
    EXPECT_EQ(client->GetRefCount(), 1u);
    EXPECT_EQ(distributor->GetRefCount(), 1u);
}

TEST(NotificationClient, BadArgumentsAreRefused)
{
    const RCPtr<Vx::LNotificationDistributor> distributor = Vx::MakeRCPtr<Vx::LNotificationDistributor>();
    const RCPtr<RecordingClient> client = Vx::MakeRCPtr<RecordingClient>("a", nullptr);
    // Each refusal below is expected to raise an assertion report on stderr. The capture collects
    // these reports for the checks at the end.
    VxTest::CaptureStderr capture;
    EXPECT_EQ(client->Register(RCPtr<Vx::LNotificationDistributor>(), "NID_TEST_A", 0), nullptr);
    EXPECT_EQ(client->Register(distributor, "", 0), nullptr);
    EXPECT_EQ(distributor->AddClient(nullptr, "NID_TEST_A", 0), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(distributor->RemoveClient(nullptr, "NID_TEST_A"), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(distributor->RemoveClient(AsReceiver(client), ""), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(distributor->RemoveClientFromAll(nullptr), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(client->GetRegistrationCount(), 0);
    // Without registrations Unregister does not even look at the distributor.
    EXPECT_EQ(client->Unregister(RCPtr<Vx::LNotificationDistributor>(), "NID_TEST_A"), Vx::VXR_NOTHING_DONE);
    ASSERT_NE(client->Register(distributor, "NID_TEST_A", 0), nullptr);
    // Once the client has a registration, a null distributor is refused rather than ignored.
    EXPECT_EQ(client->Unregister(RCPtr<Vx::LNotificationDistributor>(), "NID_TEST_A"), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(client->Unregister(distributor, nullptr), Vx::VXR_E_INVALIDARG);
    // An id this client never registered is NOTHING_DONE, not an error.
    EXPECT_EQ(client->Unregister(distributor, "NID_TEST_OTHER"), Vx::VXR_NOTHING_DONE);
    const std::string err = capture.Finish();
    // Both the client's and the distributor's source files must have reported an assertion.
    EXPECT_NE(err.find("JUCE Assertion failure in NotificationClient.cpp:"), std::string::npos) << err;
    EXPECT_NE(err.find("JUCE Assertion failure in NotificationDistributor.cpp:"), std::string::npos) << err;
    EXPECT_EQ(client->GetRegistrationCount(), 1);
    client->UnregisterAll();
}

TEST(NotificationClient, PostedOnlyClientIsSkippedBySynchronousDelivery)
{
    Log log;
    const RCPtr<Vx::LNotificationDistributor> distributor = Vx::MakeRCPtr<Vx::LNotificationDistributor>();
    const RCPtr<RecordingClient> posted = Vx::MakeRCPtr<RecordingClient>("posted", &log);
    const RCPtr<RecordingClient> normal = Vx::MakeRCPtr<RecordingClient>("normal", &log);
    // kNotificationPostedOnly marks a record that synchronous Notify passes over.
    posted->Register(distributor, "NID_TEST_A", Vx::kNotificationPostedOnly);
    normal->Register(distributor, "NID_TEST_A", 0);
    EXPECT_EQ(distributor->Notify(MakeNotification("NID_TEST_A")), Vx::VXR_OK);
    EXPECT_EQ(log, Log{"normal:NID_TEST_A"});
    normal->Unregister(distributor, "NID_TEST_A");
    // A pool with only skipped records still counts as delivered.
    EXPECT_EQ(distributor->Notify(MakeNotification("NID_TEST_A")), Vx::VXR_OK);
    // Still one entry: the posted-only client was skipped again.
    EXPECT_EQ(log.size(), 1u);
}

TEST(NotificationDistributorRegistry, HoldsADistributorExactlyWhileItHasClients)
{
    const RCPtr<Vx::LNotificationDistributor> distributor = Vx::MakeRCPtr<Vx::LNotificationDistributor>();
    const RCPtr<RecordingClient> client = Vx::MakeRCPtr<RecordingClient>("a", nullptr);
    EXPECT_FALSE(distributor->IsInRegistry());
    client->Register(distributor, "NID_TEST_A", 0);
    client->Register(distributor, "NID_TEST_B", 0);
    EXPECT_TRUE(distributor->IsInRegistry());
    // Registry, two records: all of them the distributor's own parts.
    EXPECT_EQ(distributor->GetRefCount(), 4u);
    // Outside references are therefore 4 - 3 = 1, the test's RCPtr; the last concurrency test
    // checks the same difference.
    EXPECT_EQ(distributor->GetContainedRefCount(), 3u);
    client->Unregister(distributor, "NID_TEST_A");
    EXPECT_TRUE(distributor->IsInRegistry());
    client->Unregister(distributor, "NID_TEST_B");
    // The distributor leaves the registry only when its last registration goes, not one id at a
    // time.
    EXPECT_FALSE(distributor->IsInRegistry());
    // Back to 1 once the registry and both records have released their references.
    EXPECT_EQ(distributor->GetRefCount(), 1u);
    client->Register(distributor, "NID_TEST_A", 0);
    EXPECT_TRUE(distributor->IsInRegistry());
    client->UnregisterAll();
    EXPECT_FALSE(distributor->IsInRegistry());
}

TEST(NotificationLifetime, ClientLeavesEveryDistributorWhenItsLastOutsideReferenceGoes)
{
    int destroyed = 0;
    std::vector<RCPtr<Vx::LNotificationDistributor>> distributors;
    // destroyed is a counter the client bumps on destruction, checked after client is nulled.
    RCPtr<RecordingClient> client = Vx::MakeRCPtr<RecordingClient>("a", nullptr, &destroyed);
    for (int i = 0; i < 3; ++i)
    {
        distributors.push_back(Vx::MakeRCPtr<Vx::LNotificationDistributor>());
        client->Register(distributors.back(), "NID_TEST_A", 0);
        client->Register(distributors.back(), "NID_TEST_B", 0);
    }
    EXPECT_EQ(client->GetRegistrationCount(), 6);
    // 7 = the test's pointer plus one reference per registration record (3 distributors × 2 ids).
    EXPECT_EQ(client->GetRefCount(), 7u);
    // Dropping the only outside reference destroys the client despite its six records. Each
    // distributor then has no clients, is out of the registry, and delivers to nobody.
    client = nullptr;
    EXPECT_EQ(destroyed, 1);
    for (const RCPtr<Vx::LNotificationDistributor>& distributor : distributors)
    {
        EXPECT_EQ(distributor->GetClientCount(), 0);
        EXPECT_FALSE(distributor->IsInRegistry());
        EXPECT_EQ(distributor->GetRefCount(), 1u);
        EXPECT_EQ(distributor->Notify(MakeNotification("NID_TEST_A")), Vx::VXR_NOTHING_DONE);
    }
}

TEST(NotificationLifetime, DistributorLetsItsClientsGoWhenItsLastOutsideReferenceGoes)
{
    int distributorsDestroyed = 0;
    int clientsDestroyed = 0;
    RCPtr<Vx::LNotificationDistributor> distributor = Vx::MakeRCPtr<CountedDistributor>(&distributorsDestroyed);
    const RCPtr<Vx::LNotificationDistributor> other = Vx::MakeRCPtr<Vx::LNotificationDistributor>();
    RCPtr<RecordingClient> client = Vx::MakeRCPtr<RecordingClient>("a", nullptr, &clientsDestroyed);
    client->Register(distributor, "NID_TEST_A", 0);
    client->Register(distributor, "NID_TEST_B", 0);
    client->Register(other, "NID_TEST_A", 0);
    // Destroying the distributor ends its two registrations on the client, leaving only the one
    // with other.
    distributor = nullptr;
    EXPECT_EQ(distributorsDestroyed, 1);
    EXPECT_EQ(client->GetRegistrationCount(), 1);
    EXPECT_EQ(client->GetDistributorCount(), 1u);
    client = nullptr;
    EXPECT_EQ(clientsDestroyed, 1);
    // The client's destruction then empties other as well.
    EXPECT_EQ(other->GetClientCount(), 0);
}

TEST(NotificationLifetime, DistributorWithAPostingReceiverIsFreed)
{
    int destroyed = 0;
    RCPtr<Vx::LNotificationDistributor> distributor = Vx::MakeRCPtr<CountedDistributor>(&destroyed);
    RCPtr<Vx::LNotificationQueue> queue = Vx::MakeRCPtr<Vx::LNotificationQueue>();
    // The queue's posting receiver is a client of the distributor. Releasing the distributor must
    // still destroy it while the queue is alive.
    EXPECT_EQ(distributor->AddClient(queue->GetPostingReceiver(), "NID_TEST_A", 0), Vx::VXR_OK);
    distributor = nullptr;
    EXPECT_EQ(destroyed, 1);
    queue = nullptr;
}

TEST(NotificationLifetime, DistributorReleasedByItsOwnReceiverOutlivesTheDelivery)
{
    Log log;
    int destroyed = 0;
    RCPtr<Vx::LNotificationDistributor> distributor = Vx::MakeRCPtr<CountedDistributor>(&destroyed);
    const RCPtr<RecordingClient> older = Vx::MakeRCPtr<RecordingClient>("older", &log);
    const RCPtr<RecordingClient> newer = Vx::MakeRCPtr<RecordingClient>("newer", &log);
    older->Register(distributor, "NID_TEST_A", 0);
    newer->Register(distributor, "NID_TEST_A", 0);
    newer->mAction = [&distributor](RecordingClient&, const RCPtr<Vx::LNotificationDistributor>&,
                                    const Vx::ConstRCPtr<Vx::LNotification>&) { distributor = nullptr; };
    // Notify is called through a raw pointer because newer's action nulls the test's RCPtr in the
    // middle of the delivery.
    Vx::LNotificationDistributor* raw = distributor.Get();
    EXPECT_EQ(raw->Notify(MakeNotification("NID_TEST_A")), Vx::VXR_OK);
    // The delivery finished on a live object, then it went.
    EXPECT_EQ(log, (Log{"newer:NID_TEST_A", "older:NID_TEST_A"}));
    EXPECT_EQ(destroyed, 1);
    // The distributor's destruction ended both clients' registrations.
    EXPECT_EQ(older->GetRegistrationCount(), 0);
    EXPECT_EQ(newer->GetRegistrationCount(), 0);
    // Clears the lambda, which captures distributor by reference, before the locals go out of
    // scope.
    newer->mAction = nullptr;
}

TEST(NotificationConcurrency, DistributorsOnSeveralThreadsEnterAndLeaveTheRegistry)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([] {
            const RCPtr<Vx::LNotificationDistributor> distributor = Vx::MakeRCPtr<Vx::LNotificationDistributor>();
            const RCPtr<RecordingClient> client = Vx::MakeRCPtr<RecordingClient>("c", nullptr);
            // Each of the 4 threads has its own distributor and client and goes in and out of the
            // registry 500 times.
            for (int i = 0; i < 500; ++i)
            {
                client->Register(distributor, "NID_TEST_A", 0);
                EXPECT_TRUE(distributor->IsInRegistry());
                client->Unregister(distributor, "NID_TEST_A");
                EXPECT_FALSE(distributor->IsInRegistry());
            }
            // After the last Unregister, only the thread's own reference to its distributor
            // remains.
            EXPECT_EQ(distributor->GetRefCount(), 1u);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
}

TEST(NotificationConcurrency, DeliveriesOnSeveralThreadsWhileClientsComeAndGo)
{
    const RCPtr<Vx::LNotificationDistributor> distributor = Vx::MakeRCPtr<Vx::LNotificationDistributor>();
    std::vector<RCPtr<RecordingClient>> steady;
    // Atomic because the two sender threads run the steady clients' actions at the same time.
    std::atomic<int> calls{0};
    for (int i = 0; i < 4; ++i)
    {
        steady.push_back(Vx::MakeRCPtr<RecordingClient>("steady", nullptr));
        steady.back()->mAction = [&calls](RecordingClient&, const RCPtr<Vx::LNotificationDistributor>&,
                                          const Vx::ConstRCPtr<Vx::LNotification>&) { ++calls; };
        steady.back()->Register(distributor, "NID_TEST_A", 0);
    }
    constexpr int kSends = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
    {
        // Two senders each deliver 2000 times, reusing one notification.
        threads.emplace_back([&distributor] {
            const RCPtr<Vx::LNotification> notification = MakeNotification("NID_TEST_A");
            for (int i = 0; i < kSends; ++i)
                distributor->Notify(notification);
        });
    }
    threads.emplace_back([&distributor] {
        // Its own client each time: a client registers on one thread at a time.
        for (int i = 0; i < 500; ++i)
        {
            const RCPtr<RecordingClient> transient = Vx::MakeRCPtr<RecordingClient>("transient", nullptr);
            transient->Register(distributor, "NID_TEST_A", 0);
            transient->Unregister(distributor, "NID_TEST_A");
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    // Every steady client is reached by every delivery, whatever moved around it.
    EXPECT_EQ(calls.load(), 2 * kSends * 4);
    // Every transient client has left; only the four steady ones remain.
    EXPECT_EQ(distributor->GetClientCount(), 4);
    for (const RCPtr<RecordingClient>& client : steady)
        client->mAction = nullptr;
}

// Every registration adds a contained reference to the distributor while each
// delivery drops its own hold on it.  None of those releases is the last
// outside one: the owner still holds the distributor, which keeps its clients.
TEST(NotificationConcurrency, RegistrationsCrossingDeliveriesNeverEmptyTheDistributor)
{
    const RCPtr<Vx::LNotificationDistributor> distributor = Vx::MakeRCPtr<Vx::LNotificationDistributor>();
    std::vector<RCPtr<RecordingClient>> steady;
    for (int i = 0; i < 4; ++i)
    {
        steady.push_back(Vx::MakeRCPtr<RecordingClient>("steady", nullptr));
        ASSERT_NE(steady.back()->Register(distributor, "NID_TEST_A", 0), nullptr);
    }
    constexpr int kSenders = 2;
    constexpr int kSends = 2000;
    constexpr int kRegistrars = 2;
    constexpr int kBatch = 16;
    // Latch of 4, so senders and registrars start together.
    std::latch start(kSenders + kRegistrars);
    // Counts senders still running; registrars keep looping until it reaches zero.
    std::atomic<int> sending{kSenders};
    std::atomic<int> lost{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kSenders; ++t)
    {
        threads.emplace_back([&distributor, &start, &sending] {
            const RCPtr<Vx::LNotification> notification = MakeNotification("NID_TEST_A");
            start.arrive_and_wait();
            for (int i = 0; i < kSends; ++i)
                distributor->Notify(notification);
            --sending;
        });
    }
    for (int t = 0; t < kRegistrars; ++t)
    {
        // Fresh clients, a batch at a time, for as long as the deliveries go
        // on.  They listen to an id nobody sends, so that the deliveries stay
        // short and cross as many registrations as they can.
        threads.emplace_back([&distributor, &start, &sending, &lost] {
            start.arrive_and_wait();
            // A do-while, so each registrar does at least one batch even if the senders have
            // already finished.
            do
            {
                std::vector<RCPtr<RecordingClient>> batch;
                for (int i = 0; i < kBatch; ++i)
                {
                    batch.push_back(Vx::MakeRCPtr<RecordingClient>("fresh", nullptr));
                    batch.back()->Register(distributor, "NID_TEST_B", 0);
                }
                for (const RCPtr<RecordingClient>& client : batch)
                    lost += 1 - client->GetRegistrationCount();
                // Each client's last release takes its registration with it.
            } while (sending.load() > 0);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(lost.load(), 0) << "fresh clients were dropped by the distributor";
    EXPECT_EQ(distributor->GetClientCount(), 4);
    for (const RCPtr<RecordingClient>& client : steady)
    {
        EXPECT_EQ(client->GetRegistrationCount(), 1);
        // Each steady client received every delivery: 2 senders × 2000 = 4000.
        EXPECT_EQ(client->mReceived.load(), kSenders * kSends);
    }
    // The same difference as in the registry test: total references minus contained ones must be
    // exactly 1.
    EXPECT_EQ(distributor->GetRefCount() - distributor->GetContainedRefCount(), 1u) << "only the owner's is outside";
}
} // namespace
