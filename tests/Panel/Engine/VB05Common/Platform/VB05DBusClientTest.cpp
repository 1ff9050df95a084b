/*
 * Tests LDBusClient against a private system bus started fresh for each test, where a BusPeer owns
 * a well-known name and answers method calls according to their member. The client under test
 * makes calls, sends messages, installs match-rule filters and path/interface/member signal
 * subscriptions, and the tests check replies, errors and the threads callbacks arrive on. They
 * also check that removing a filter or subscription waits for a callback already running, and
 * which match rules reach the bus. ClientEnd objects make the client go before the locals its
 * callbacks use, and the life-cycle tests run in child processes so their threads stay out of the
 * other tests.
 */
#include "Panel/Engine/VB05Common/Platform/VB05DBusClient.h"

#include "tests/support/CaptureStderr.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DBusTestBus.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using namespace Vx::VB05;
using namespace std::chrono_literals;
using VxTest::BusPeer;
using VxTest::CaptureStderr;
using VxTest::PrivateSystemBus;
using VxTest::WaitUntil;

// The well-known name the BusPeer claims; NewCall addresses every call to it, and the peer made in
// the vanishing test claims it again.
constexpr char kPeerName[] = "vx.test.Peer";

// Returns the calling thread's name; Linux caps thread names at 15 characters plus the terminator,
// hence the 16-byte buffer, and the zero fill leaves an empty string if the call fails.
std::string ThreadName()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// A gate a callback waits at until the test opens it.
class Gate
{
public:
    // The flag is set under the mutex before notifying, so a waiter cannot check the flag, miss
    // the notify and sleep for good; the gate never closes again, so later Wait calls return at
    // once.
    void Open()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mChanged.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // The predicate form rechecks mOpen after every wakeup, so a spurious wakeup does not pass
        // the gate.
        mChanged.wait(lock, [this] { return mOpen; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mOpen = false;
};

// Records the signals it gets: member, the int32 argument (-1 for none) and
// the thread they came on.
class RecordingListener : public DBusSignalListener
{
public:
    // One entry per delivery, in the order Signal was called.
    struct Seen
    {
        std::string member;
        std::string path;
        std::int32_t argument;
        std::string thread;
    };

    // Only a first argument of type int32 is read; a signal with no argument, or with a first
    // argument of another type, is recorded with -1.
    void Signal(DBusMessagePtr& message) override
    {
        dbus_int32_t argument = -1;
        DBusMessageIter reader;
        if (dbus_message_iter_init(message.Get(), &reader) &&
            dbus_message_iter_get_arg_type(&reader) == DBUS_TYPE_INT32)
            dbus_message_iter_get_basic(&reader, &argument);
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mSeen.push_back(Seen{dbus_message_get_member(message.Get()), dbus_message_get_path(message.Get()), argument,
                                 ThreadName()});
        }
        // Only the delivery that made mSeen one long waits, so the first signal holds the
        // delivering thread at the gate while later ones queue; mEntered tells the test the
        // callback is inside, mReturned that it came out.
        if (mGate != nullptr && mSeen.size() == 1)
        {
            mEntered = true;
            mGate->Wait();
        }
        mReturned = true;
    }

    // Returns a copy taken under the lock, so callers can iterate while deliveries keep appending.
    std::vector<Seen> GetSeen()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mSeen;
    }
    // The arguments of the signals with that member, in arrival order.
    std::vector<std::int32_t> Arguments(const std::string& member)
    {
        // For example, after Ping 1 and Pong 2 arrive, Arguments("Pong") is {2} and
        // Arguments("Ping") is {1}.
        std::vector<std::int32_t> arguments;
        for (const Seen& seen : GetSeen())
        {
            if (seen.member == member)
                arguments.push_back(seen.argument);
        }
        return arguments;
    }

    // When set, the first delivery waits at the gate.
    Gate* mGate = nullptr;
    std::atomic<bool> mEntered{false};
    std::atomic<bool> mReturned{false};

private:
    std::mutex mMutex;
    std::vector<Seen> mSeen;
};

// Ends the client, and with it every delivery and filter call, before the
// listeners and what the filters use that were declared before it go.
struct ClientEnd
{
    // A reference to the fixture's client, so the destructor drops the test's own reference, not a
    // copy of it.
    Vx::RCPtr<LDBusClient>& client;
    // Locals are destroyed in reverse order, so a ClientEnd declared after the listeners and
    // captured state runs first.
    ~ClientEnd() { client = nullptr; }
};

// A fresh bus for every test, a peer that answers calls, and a client.
class DBusClientTest : public ::testing::Test
{
protected:
    // Skips the test, with the reason, when the private bus cannot start; the peer is connected
    // and given its handler before the client exists, so the client's first call finds the name
    // owned.
    void SetUp() override
    {
        std::string why;
        if (!PrivateSystemBus::Start(why))
            GTEST_SKIP() << why;
        mPeer = std::make_unique<BusPeer>(kPeerName);
        ASSERT_TRUE(mPeer->IsConnected());
        // The handler captures this, which stays valid because TearDown resets the peer before the
        // fixture goes.
        mPeer->SetCallHandler([this](BusPeer& peer, DBusMessage* call) { Answer(peer, call); });
        mClient = Vx::MakeRCPtr<LDBusClient>();
    }

    // The client goes first so that none of its calls or callbacks is still running when the peer
    // and then the bus are taken down.
    void TearDown() override
    {
        mClient = nullptr;
        mPeer.reset();
        PrivateSystemBus::Stop();
    }

    // Echo: the text back; Fail: an error; Ignore: never answered; Vanish:
    // the peer leaves the bus.
    void Answer(BusPeer& peer, DBusMessage* call)
    {
        // Every call is recorded before it is handled, Ignore and Vanish included, so tests can
        // wait on Calls() to know a call reached the peer; mNoReply keeps each call's no-reply
        // flag at the same index.
        const std::string member = dbus_message_get_member(call);
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mCalls.push_back(member);
            mNoReply.push_back(dbus_message_get_no_reply(call) != FALSE);
        }
        if (member == "Echo")
        {
            // If the call carries no string, dbus_message_get_args fails and text stays "", so
            // Echo answers with an empty string.
            const char* text = "";
            dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
            peer.Reply(call, {text});
        }
        else if (member == "Fail")
            peer.ReplyError(call, "vx.test.Error.Refused", "refused politely");
        else if (member == "Vanish")
            peer.Close();
    }

    std::vector<std::string> Calls()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mCalls;
    }

    // EXPECT rather than ASSERT because ASSERT macros only work in functions returning void; on
    // failure the test is marked failed and the empty handle is still returned.
    static DBusMessagePtr NewCall(const char* method, const char* text = nullptr)
    {
        DBusMessagePtr call;
        EXPECT_TRUE(NewMethodCall(call, kPeerName, "/vx/test", "vx.test.Peer", method));
        if (text != nullptr)
            dbus_message_append_args(call.Get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
        return call;
    }

    // The reply's text, or "error <name>: <message>".
    static std::string Outcome(LDBusClient& client, DBusMessagePtr& call, std::int32_t timeout = 20000)
    {
        // A set error wins over a reply, and a null reply with no error is reported on its own, so
        // a client that fails without saying why shows up in the comparison; for example, the Fail
        // call gives "error vx.test.Error.Refused: refused politely".
        DBusError error;
        dbus_error_init(&error);
        const DBusMessagePtr reply = client.Call(call, &error, timeout);
        std::string outcome;
        if (dbus_error_is_set(&error))
            outcome = std::string("error ") + error.name + ": " + error.message;
        else if (!reply)
            outcome = "null without an error";
        else
        {
            const char* text = "";
            dbus_message_get_args(reply.Get(), nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
            outcome = text;
        }
        // Frees the error's name and message after they have been copied into outcome.
        dbus_error_free(&error);
        return outcome;
    }

    // Every request the client sent before this has reached the bus.
    void Sync()
    {
        // An ASSERT in a helper only ends the helper, so a failed Sync marks the test failed but
        // the caller carries on.
        DBusMessagePtr call = NewCall("Echo", "sync");
        ASSERT_EQ(Outcome(*mClient, call), "sync");
    }

    std::unique_ptr<BusPeer> mPeer;
    Vx::RCPtr<LDBusClient> mClient;
    // Guards mCalls and mNoReply, which Answer fills and the tests read.
    std::mutex mMutex;
    std::vector<std::string> mCalls;
    std::vector<bool> mNoReply;
};

//==============================================================================
TEST_F(DBusClientTest, CallsFromWorkerThreadsGetTheirOwnReplies)
{
    // Eight threads of 25 calls give 200 calls, each with its own text such as "3/17", so a reply
    // routed to the wrong caller shows as a mismatch and right ends below 200.
    constexpr int kThreads = 8;
    constexpr int kCalls = 25;
    std::vector<std::thread> threads;
    std::atomic<int> right{0};
    std::atomic<int> handlesLeft{0};
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i)
            {
                const std::string text = std::to_string(t) + "/" + std::to_string(i);
                DBusMessagePtr call = NewCall("Echo", text.c_str());
                if (Outcome(*mClient, call) == text)
                    ++right;
                // A queued call takes the message out of the caller's handle.
                if (call)
                    ++handlesLeft;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(right, kThreads * kCalls);
    // Zero means no call left its message in the caller's handle after Call returned.
    EXPECT_EQ(handlesLeft, 0);
}

TEST_F(DBusClientTest, FailuresCarryTheirErrors)
{
    // The peer's error name and message come back unchanged in the DBusError.
    DBusMessagePtr refused = NewCall("Fail");
    EXPECT_EQ(Outcome(*mClient, refused), "error vx.test.Error.Refused: refused politely");

    // Nobody answers: libdbus times the call out.
    DBusMessagePtr ignored = NewCall("Ignore");
    // rfind with position 0 only tests that the outcome starts with the prefix; the text after it
    // is libdbus's own, and 300 keeps the wait short.
    EXPECT_EQ(Outcome(*mClient, ignored, 300).rfind("error org.freedesktop.DBus.Error.NoReply: ", 0), 0u);

    // An empty handle: the call fails with this error and nothing reaches the peer.
    DBusMessagePtr none;
    EXPECT_EQ(Outcome(*mClient, none), "error out of memory: no memory");

    DBusMessagePtr unknown;
    // Nobody owns this name, so the bus answers ServiceUnknown and the peer never sees the call.
    ASSERT_TRUE(NewMethodCall(unknown, "vx.test.Nobody", "/", "vx.test.Peer", "Echo"));
    EXPECT_EQ(Outcome(*mClient, unknown).rfind("error org.freedesktop.DBus.Error.ServiceUnknown: ", 0), 0u);

    // Only these two reach the peer: the empty handle and the call to the unowned name stop
    // earlier.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Fail", "Ignore"}));
}

TEST_F(DBusClientTest, CallMethodPrintsItsFailuresAndSendsNothingItCannotWrite)
{
    // Collects what is written to stderr until Finish.
    CaptureStderr capture;
    DBusMessagePtr unwritable = NewCall("Echo");
    // The float argument is expected to fail to append, so this Echo is never sent; the only Echo
    // in the peer's log is the one Sync makes.
    CallMethod(unwritable, *mClient, Vx::Variant(1.5f));
    DBusMessagePtr refused = NewCall("Fail");
    CallMethod(refused, *mClient, "argument");
    // Sync's round trip comes after both earlier calls, so their output is expected in the capture
    // by the time it is read.
    Sync();
    const std::string err = capture.Finish();
    EXPECT_NE(err.find("DBUS: failed to append args to message\n"), std::string::npos) << err;
    EXPECT_NE(err.find("DBUS: method call failed: refused politely\n"), std::string::npos) << err;
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Fail", "Echo"}));
}

TEST_F(DBusClientTest, SendMarksAMethodCallAsExpectingNoReply)
{
    DBusMessagePtr call = NewCall("Ignore");
    // Send is expected to set the no-reply flag on a method call, which the peer records as true.
    mClient->Send(call);
    // Send does not wait, so the test polls until the peer has the call.
    ASSERT_TRUE(WaitUntil([&] { return !Calls().empty(); }));
    // Reading the fields directly needs the fixture mutex, as Calls() takes it.
    const std::lock_guard<std::mutex> lock(mMutex);
    EXPECT_EQ(mCalls, std::vector<std::string>{"Ignore"});
    EXPECT_EQ(mNoReply, std::vector<bool>{true});
}

// A filter runs on the dispatch thread; a call made there is sent and
// awaited on that thread without waiting for itself.
TEST_F(DBusClientTest, AFilterCallbackCanCallOnTheDispatchThread)
{
    std::mutex mutex;
    std::string seen;
    // Declared after mutex and seen, so the client and its filter end before they do.
    const ClientEnd end{mClient};
    const bool added = mClient->AddFilter("type='signal',interface='vx.test.Trigger'", [&](DBusMessagePtr& message) {
        if (dbus_message_is_signal(message.Get(), "vx.test.Trigger", "Go"))
        {
            // The expected text "DBusClient: from the filter (handle kept)" shows the thread's
            // name, that the echo came back, and that on this path call still holds its message
            // after Call, unlike on worker threads.
            DBusMessagePtr call = NewCall("Echo", "from the filter");
            const std::string outcome = Outcome(*mClient, call);
            const std::lock_guard<std::mutex> lock(mutex);
            seen = ThreadName() + ": " + outcome + (call ? " (handle kept)" : "");
        }
        // NOT_YET_HANDLED leaves the message for any other filters and handlers.
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    });
    ASSERT_TRUE(added);
    // Sync first so the filter's match rule is on the bus before the signal goes out; otherwise
    // the bus need not route the signal to the client.
    Sync();
    mPeer->EmitSignal("/vx/test", "vx.test.Trigger", "Go");
    ASSERT_TRUE(WaitUntil([&] {
        const std::lock_guard<std::mutex> lock(mutex);
        return !seen.empty();
    }));
    EXPECT_EQ(seen, "DBusClient: from the filter (handle kept)");
}

TEST_F(DBusClientTest, FiltersAreKeptOnePerRuleAndRemovedOnce)
{
    const std::string rule = "type='signal',interface='vx.test.Counted'";
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    const ClientEnd end{mClient};
    ASSERT_TRUE(mClient->AddFilter(rule, [&](DBusMessagePtr& message) {
        if (dbus_message_is_signal(message.Get(), "vx.test.Counted", "Tick"))
            ++first;
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }));
    // A second filter for the same rule is refused and its callback never runs, which second
    // staying 0 confirms.
    EXPECT_FALSE(mClient->AddFilter(rule, [&](DBusMessagePtr&) {
        ++second;
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }));
    // This rule is refused as well.
    EXPECT_FALSE(mClient->AddFilter("type='signal',member='\xFF'",
                                    [](DBusMessagePtr&) { return DBUS_HANDLER_RESULT_NOT_YET_HANDLED; }));
    // Removing a rule that was never added changes nothing; the Tick below still reaches the first
    // filter.
    mClient->RemoveFilter("type='signal',interface='vx.test.Unknown'");
    Sync();
    mPeer->EmitSignal("/vx/test", "vx.test.Counted", "Tick");
    ASSERT_TRUE(WaitUntil([&] { return first == 1; }));

    mClient->RemoveFilter(rule);
    // The second removal of the same rule is expected to change nothing.
    mClient->RemoveFilter(rule);
    mPeer->EmitSignal("/vx/test", "vx.test.Counted", "Tick");
    // The peer emits the Tick before answering the Sync Echo, so a filter still installed would
    // have seen it by the time Sync returns.
    Sync();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

// So that its owner may go right afterwards.
TEST_F(DBusClientTest, RemovingAFilterWaitsForItsRunningCallback)
{
    const std::string rule = "type='signal',interface='vx.test.Slow'";
    Gate gate;
    std::atomic<bool> entered{false};
    std::atomic<bool> returned{false};
    const ClientEnd end{mClient};
    // The callback holds the dispatch thread at the gate until the test opens it.
    ASSERT_TRUE(mClient->AddFilter(rule, [&](DBusMessagePtr& message) {
        if (dbus_message_is_signal(message.Get(), "vx.test.Slow", "Go"))
        {
            entered = true;
            gate.Wait();
            returned = true;
        }
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }));
    Sync();
    mPeer->EmitSignal("/vx/test", "vx.test.Slow", "Go");
    ASSERT_TRUE(WaitUntil([&] { return entered.load(); }));

    std::atomic<bool> removed{false};
    // Published from inside the thread so WaitUntilAsleep can find it; it is 0 until then.
    std::atomic<pid_t> removerId{0};
    // Written by the remover and read after join, which orders the two accesses.
    bool returnedFirst = false;
    std::thread remover([&] {
        removerId = VxTest::CurrentThreadId();
        mClient->RemoveFilter(rule);
        returnedFirst = returned.load();
        removed = true;
    });
    // Asleep in RemoveFilter while the callback runs.
    EXPECT_TRUE(VxTest::WaitUntilAsleep(removerId));
    // RemoveFilter has not returned while the callback is held at the gate.
    EXPECT_FALSE(removed.load());
    gate.Open();
    remover.join();
    // True means RemoveFilter returned only after the callback had.
    EXPECT_TRUE(returnedFirst);
}

//==============================================================================
TEST_F(DBusClientTest, SubscriptionsMatchByPathInterfaceAndMemberWithEmptyForAny)
{
    // The subscription's three fields, the emitted signal's three fields, and whether the case's
    // own listener should receive it.
    struct Case
    {
        const char* path;
        const char* interface;
        const char* member;
        const char* signalPath;
        const char* signalInterface;
        const char* signalMember;
        bool matches;
    };
    // Empty strings and null pointers both act as wildcards, as the fifth to seventh cases show,
    // while the last shows a path must match whole: "/vx" does not take "/vx/a".
    const Case cases[] = {
        {"/vx/a", "vx.test.One", "Ping", "/vx/a", "vx.test.One", "Ping", true},
        {"/vx/a", "vx.test.One", "Ping", "/vx/b", "vx.test.One", "Ping", false},
        {"/vx/a", "vx.test.One", "Ping", "/vx/a", "vx.test.Two", "Ping", false},
        {"/vx/a", "vx.test.One", "Ping", "/vx/a", "vx.test.One", "Pong", false},
        {"/vx/a", "", "Ping", "/vx/a", "vx.test.Two", "Ping", true},
        {"/vx/a", nullptr, nullptr, "/vx/a", "vx.test.Two", "Pong", true},
        {"", "vx.test.One", "", "/vx/z", "vx.test.One", "Any", true},
        {"/vx", "", "", "/vx/a", "vx.test.One", "Ping", false},
    };
    // Added last, so that it gets every signal the case's subscription does not.
    RecordingListener others;
    // Held by unique_ptr so each listener keeps its address while the vector grows; the client is
    // given raw pointers.
    std::vector<std::unique_ptr<RecordingListener>> listeners;
    const ClientEnd end{mClient};
    // Sent as the signal's int32 argument, 1 to 8, tying each signal to its case.
    int number = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + " " + (c.interface ? c.interface : "(null)") + " " +
                     (c.member ? c.member : "(null)") + " <- " + c.signalPath + " " + c.signalInterface + " " +
                     c.signalMember);
        RecordingListener& listener = *listeners.emplace_back(std::make_unique<RecordingListener>());
        ASSERT_TRUE(mClient->AddSignalListener(c.path, c.interface, c.member, &listener));
        ASSERT_TRUE(mClient->AddSignalListener(nullptr, nullptr, nullptr, &others));
        Sync();
        ++number;
        mPeer->EmitSignal(c.signalPath, c.signalInterface, c.signalMember, number);
        // Waits until the signal reached either listener, so a case that should not match is known
        // to have been delivered elsewhere rather than lost.
        ASSERT_TRUE(WaitUntil([&] {
            for (RecordingListener* each : {&listener, &others})
            {
                for (const auto& seen : each->GetSeen())
                {
                    if (seen.argument == number)
                        return true;
                }
            }
            return false;
        }));
        EXPECT_EQ(listener.Arguments(c.signalMember),
                  (c.matches ? std::vector<std::int32_t>{number} : std::vector<std::int32_t>{}));
        // Both subscriptions are removed with the same four values they were added with, so each
        // case starts with only its own pair.
        mClient->RemoveSignalListener(c.path, c.interface, c.member, &listener);
        mClient->RemoveSignalListener(nullptr, nullptr, nullptr, &others);
        // Listener deliveries come on the thread named DBusNotify, not on the filter dispatch
        // thread.
        for (const auto& seen : listener.GetSeen())
            EXPECT_EQ(seen.thread, "DBusNotify");
    }
}

TEST_F(DBusClientTest, ASignalReachesOnlyTheFirstMatchingSubscription)
{
    RecordingListener first;
    RecordingListener second;
    const ClientEnd end{mClient};
    ASSERT_TRUE(mClient->AddSignalListener("/vx/a", "vx.test.One", "Ping", &first));
    // The wildcards make this subscription cover Ping on /vx/a too, but first, added earlier,
    // takes it.
    ASSERT_TRUE(mClient->AddSignalListener("/vx/a", "", "", &second));
    Sync();
    mPeer->EmitSignal("/vx/a", "vx.test.One", "Ping", 1);
    mPeer->EmitSignal("/vx/a", "vx.test.One", "Pong", 2);
    // Ping 1 was emitted before Pong 2, so once Pong has arrived Ping has been delivered too.
    ASSERT_TRUE(WaitUntil([&] { return second.Arguments("Pong").size() == 1; }));
    EXPECT_EQ(first.Arguments("Ping"), std::vector<std::int32_t>{1});
    EXPECT_TRUE(second.Arguments("Ping").empty());

    // With first gone, Ping falls through to the wildcard subscription.
    mClient->RemoveSignalListener("/vx/a", "vx.test.One", "Ping", &first);
    mPeer->EmitSignal("/vx/a", "vx.test.One", "Ping", 3);
    ASSERT_TRUE(WaitUntil([&] { return second.Arguments("Ping").size() == 1; }));
    EXPECT_EQ(second.Arguments("Ping"), std::vector<std::int32_t>{3});
}

// Signals that queue up while a listener is busy all arrive, in order.
TEST_F(DBusClientTest, SignalsArriveInOrderAlsoWhenTheyQueueUp)
{
    RecordingListener listener;
    Gate gate;
    // The first Seq signal waits at the gate, holding the delivery thread while the rest queue.
    listener.mGate = &gate;
    const ClientEnd end{mClient};
    ASSERT_TRUE(mClient->AddSignalListener("/vx/a", "vx.test.One", "Seq", &listener));
    Sync();
    mPeer->EmitSignal("/vx/a", "vx.test.One", "Seq", 0);
    ASSERT_TRUE(WaitUntil([&] { return listener.mEntered.load(); }));
    std::vector<std::int32_t> expected{0};
    // Signals 1 to 199 are emitted while delivery is held, so 200 are expected in all.
    for (std::int32_t i = 1; i < 200; ++i)
    {
        mPeer->EmitSignal("/vx/a", "vx.test.One", "Seq", i);
        expected.push_back(i);
    }
    // Sync makes sure all of them have reached the client before the gate opens.
    Sync();
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return listener.Arguments("Seq").size() == expected.size(); }));
    EXPECT_EQ(listener.Arguments("Seq"), expected);
}

// The match rules the client hands the bus, watched by a monitor: a removal
// of a subscription that was never made sends nothing.
TEST_F(DBusClientTest, MatchRulesReachTheBusAndAnUnknownRemovalSendsNothing)
{
    BusPeer monitor;
    ASSERT_TRUE(monitor.IsConnected());
    // The monitor sees these bus calls made by other connections, so it records the client's
    // AddMatch and RemoveMatch requests.
    ASSERT_TRUE(monitor.BecomeMonitor({"type='method_call',interface='org.freedesktop.DBus',member='AddMatch'",
                                       "type='method_call',interface='org.freedesktop.DBus',member='RemoveMatch'"}));
    const auto requests = [&] {
        std::vector<std::string> seen;
        for (const VxTest::MessageRef& message : monitor.GetRecorded())
        {
            // The monitor's own name changes come too.
            if (dbus_message_get_type(message.Get()) != DBUS_MESSAGE_TYPE_METHOD_CALL)
                continue;
            const char* rule = "";
            dbus_message_get_args(message.Get(), nullptr, DBUS_TYPE_STRING, &rule, DBUS_TYPE_INVALID);
            seen.push_back(std::string(dbus_message_get_member(message.Get())) + " " + rule);
        }
        return seen;
    };

    RecordingListener listener;
    RecordingListener stranger;
    const ClientEnd end{mClient};
    ASSERT_TRUE(mClient->AddSignalListener("/org/bluez/hci0", "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                           &listener));
    // A null path and member are left out of the rule, giving
    // "type='signal',interface='vx.test.One'".
    ASSERT_TRUE(mClient->AddSignalListener(nullptr, "vx.test.One", nullptr, &listener));
    // Not valid D-Bus names: refused before anything reaches the bus.
    CaptureStderr capture;
    // The path has characters not allowed in an object path, "no-dots" lacks the dot an interface
    // name needs, a member name may not contain a dot, and the last has no listener.
    EXPECT_FALSE(mClient->AddSignalListener("/vx/a',sender='x", nullptr, nullptr, &listener));
    EXPECT_FALSE(mClient->AddSignalListener("/vx/a", "no-dots", nullptr, &listener));
    EXPECT_FALSE(mClient->AddSignalListener("/vx/a", nullptr, "Bad.Member", &listener));
    EXPECT_FALSE(mClient->AddSignalListener("/vx/a", nullptr, nullptr, nullptr));
    // The printed text is discarded; only the return values are checked.
    capture.Finish();

    // Neither removal names an existing subscription, one having the wrong listener and the other
    // the wrong path, so no RemoveMatch is sent.
    mClient->RemoveSignalListener("/org/bluez/hci0", "org.freedesktop.DBus.Properties", "PropertiesChanged", &stranger);
    mClient->RemoveSignalListener("/org/bluez/hci1", "org.freedesktop.DBus.Properties", "PropertiesChanged", &listener);
    // The subscription is still whole.
    Sync();
    // Reaches listener through the interface-only subscription, whose path is a wildcard.
    mPeer->EmitSignal("/vx/b", "vx.test.One", "Ping", 7);
    ASSERT_TRUE(WaitUntil([&] { return listener.Arguments("Ping").size() == 1; }));

    mClient->RemoveSignalListener(nullptr, "vx.test.One", nullptr, &listener);
    // The hci0 subscription is never removed in this test, so only the interface rule has a
    // RemoveMatch.
    const std::vector<std::string> expected = {
        "AddMatch type='signal',path='/org/bluez/hci0',interface='org.freedesktop.DBus.Properties',"
        "member='PropertiesChanged'",
        "AddMatch type='signal',interface='vx.test.One'",
        "RemoveMatch type='signal',interface='vx.test.One'",
    };
    // Wait for the three requests, then Sync and compare again so any late extra request shows up.
    ASSERT_TRUE(WaitUntil([&] { return requests().size() >= expected.size(); }));
    Sync();
    EXPECT_EQ(requests(), expected);
}

// So that the listener may be destroyed right afterwards.
TEST_F(DBusClientTest, RemovingASubscriptionWaitsForADeliveryUnderWay)
{
    RecordingListener listener;
    Gate gate;
    listener.mGate = &gate;
    const ClientEnd end{mClient};
    // Null interface and member: any signal on /vx/a.
    ASSERT_TRUE(mClient->AddSignalListener("/vx/a", nullptr, nullptr, &listener));
    Sync();
    mPeer->EmitSignal("/vx/a", "vx.test.One", "Ping", 1);
    ASSERT_TRUE(WaitUntil([&] { return listener.mEntered.load(); }));

    std::atomic<bool> removed{false};
    std::atomic<pid_t> removerId{0};
    bool returnedFirst = false;
    std::thread remover([&] {
        removerId = VxTest::CurrentThreadId();
        mClient->RemoveSignalListener("/vx/a", nullptr, nullptr, &listener);
        returnedFirst = listener.mReturned.load();
        removed = true;
    });
    // Asleep in RemoveSignalListener while the delivery is under way.
    EXPECT_TRUE(VxTest::WaitUntilAsleep(removerId));
    EXPECT_FALSE(removed.load());
    gate.Open();
    remover.join();
    EXPECT_TRUE(returnedFirst);
}

//==============================================================================
TEST_F(DBusClientTest, APeerVanishingMidCallCompletesTheCallerWithAnError)
{
    // The peer closes its connection without answering, and the call is expected to complete with
    // NoReply rather than hang.
    DBusMessagePtr call = NewCall("Vanish");
    EXPECT_EQ(Outcome(*mClient, call).rfind("error org.freedesktop.DBus.Error.NoReply: ", 0), 0u);
    // The client carries on.
    auto other = std::make_unique<BusPeer>(kPeerName);
    ASSERT_TRUE(other->IsConnected());
    other->SetCallHandler([this](BusPeer& peer, DBusMessage* message) { Answer(peer, message); });
    DBusMessagePtr echo = NewCall("Echo", "still here");
    EXPECT_EQ(Outcome(*mClient, echo), "still here");
}

TEST_F(DBusClientTest, TheBusGoingAwayFailsCallsButNotTheProcess)
{
    // Written by the caller thread and read after join.
    std::string outcome;
    std::thread caller([&] {
        DBusMessagePtr call = NewCall("Ignore");
        outcome = Outcome(*mClient, call, kDBusCallTimeout);
    });
    // Wait until the peer has the Ignore call, so it is pending when the bus stops.
    ASSERT_TRUE(WaitUntil([&] { return Calls().size() == 1; }));
    PrivateSystemBus::Stop();
    caller.join();
    // Only the "error " prefix is checked.
    EXPECT_EQ(outcome.rfind("error ", 0), 0u) << outcome;

    DBusMessagePtr later = NewCall("Echo", "anyone?");
    // Once the bus is gone, later calls fail with this error.
    EXPECT_EQ(Outcome(*mClient, later), "error fail: fail");
    // The client is released here, before TearDown stops the bus again.
    mClient = nullptr;
}

TEST_F(DBusClientTest, CallsStillWaitingAtDestructionAreCompleted)
{
    // The caller uses this pointer rather than mClient, which the test thread resets while the
    // call is waiting.
    LDBusClient* const client = mClient.Get();
    std::string outcome;
    std::thread caller([&] {
        DBusMessagePtr call = NewCall("Ignore");
        outcome = Outcome(*client, call, kDBusCallTimeout);
    });
    ASSERT_TRUE(WaitUntil([&] { return Calls().size() == 1; }));
    mClient = nullptr;
    caller.join();
    // Destroying the client completes the waiting call with this error.
    EXPECT_EQ(outcome, "error fail: fail");
}

// Lock-free, so that the handler may count.
std::atomic<int> gInterruptions{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Every thread of the process with that name.
std::vector<pid_t> ThreadsNamed(const std::string& name)
{
    // Each entry of /proc/self/task is a thread id; its comm file holds the thread's name, and
    // getline drops the trailing newline. The list is empty when the directory cannot be opened.
    std::vector<pid_t> found;
    DIR* const tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return found;
    while (const dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string line;
        std::getline(comm, line);
        if (line == name)
            found.push_back(static_cast<pid_t>(std::stoi(entry->d_name)));
    }
    closedir(tasks);
    return found;
}

TEST_F(DBusClientTest, AnInterruptedPollDoesNotStopTheDispatchThread)
{
    struct sigaction action
    {
    };
    struct sigaction previous
    {
    };
    action.sa_handler = [](int) { ++gInterruptions; };
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: poll returns EINTR
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    // Reset because earlier tests run in the same process.
    gInterruptions = 0;

    // Every thread named DBusClient is signalled, not just one.
    const std::vector<pid_t> dispatchThreads = ThreadsNamed("DBusClient");
    ASSERT_FALSE(dispatchThreads.empty());
    CaptureStderr capture;
    // A signal still pending when the next one comes merges with it: each
    // round waits for its own to be handled.
    int expected = 0;
    for (int i = 0; i < 5; ++i)
    {
        for (const pid_t thread : dispatchThreads)
            syscall(SYS_tgkill, getpid(), thread, SIGUSR1);
        // The target grows by the thread count each round; with one dispatch thread it runs 1, 2,
        // 3, 4, 5.
        expected += static_cast<int>(dispatchThreads.size());
        ASSERT_TRUE(WaitUntil([expected] { return gInterruptions >= expected; })) << "round " << i;
    }
    DBusMessagePtr call = NewCall("Echo", "after the signals");
    // A call still working after the interruptions shows the dispatch loop kept running.
    EXPECT_EQ(Outcome(*mClient, call), "after the signals");
    // The absence of this message shows no dispatch loop quit on the interruptions.
    EXPECT_EQ(capture.Finish().find("DBUS: Run: exiting"), std::string::npos);
    sigaction(SIGUSR1, &previous, nullptr);
}

//==============================================================================
// Life cycles, each in a child process of its own, so that their threads
// and the process-wide client stay out of the other tests.
class DBusClientLifeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        if (!PrivateSystemBus::Start(why))
            GTEST_SKIP() << why;
    }
    void TearDown() override { PrivateSystemBus::Stop(); }

    // Points file descriptor 2 at /dev/null in the child so its error output stays out of the test
    // log; the original descriptor is closed because fd 2 keeps the file open.
    static void Quiet()
    {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(null);
    }
};

class NullListener : public DBusSignalListener
{
public:
    // Ignores every signal; only subscribing and unsubscribing matter.
    void Signal(DBusMessagePtr&) override {}
};

TEST_F(DBusClientLifeTest, TwoHundredClientsComeAndGoPromptly)
{
    // The child's return value becomes its exit status: 1 when a subscription or filter was
    // refused, 2 when a call failed.
    const VxTest::ChildResult result = VxTest::RunInChild(
        [] {
            Quiet();
            NullListener listener;
            for (int i = 0; i < 200; ++i)
            {
                // Each client is destroyed at the end of its iteration, with its subscription and
                // filter still installed.
                const Vx::RCPtr<LDBusClient> client = Vx::MakeRCPtr<LDBusClient>();
                if (!client->AddSignalListener("/vx/a", nullptr, nullptr, &listener) ||
                    !client->AddFilter("type='signal',path='/vx/a'",
                                       [](DBusMessagePtr&) { return DBUS_HANDLER_RESULT_NOT_YET_HANDLED; }))
                    return 1;
                // Every 50th client (i = 0, 50, 100, 150) makes a GetId call to the bus itself,
                // four calls in all.
                if (i % 50 == 0)
                {
                    DBusMessagePtr call;
                    NewMethodCall(call, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "GetId");
                    if (!client->Call(call, nullptr, 20000))
                        return 2;
                }
            }
            return 0;
        },
        120s);
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0) << result.status;
}

TEST_F(DBusClientLifeTest, TheProcessHasOneClient)
{
    const VxTest::ChildResult result = VxTest::RunInChild(
        [] {
            Quiet();
            const Vx::RCPtr<LDBusClient> one = LDBusClient::GetInstance();
            const Vx::RCPtr<LDBusClient> two = LDBusClient::GetInstance();
            // Two GetInstance calls must give the same non-null object.
            if (one.IsNull() || one.Get() != two.Get())
                return 1;
            DBusMessagePtr call;
            NewMethodCall(call, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId");
            return one->Call(call, nullptr, 20000) ? 0 : 2;
        },
        60s);
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0) << result.status;
}

TEST_F(DBusClientLifeTest, NoBusMeansAnExceptionWithLibdbusMessage)
{
    // With the bus stopped, making a client is expected to throw a runtime_error whose text names
    // system_bus_socket; TearDown stops the bus again.
    PrivateSystemBus::Stop();
    try
    {
        const Vx::RCPtr<LDBusClient> client = Vx::MakeRCPtr<LDBusClient>();
        ADD_FAILURE() << "made a client without a bus";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_NE(std::string(error.what()).find("system_bus_socket"), std::string::npos) << error.what();
    }
}
} // namespace
