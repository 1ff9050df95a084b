// The test-run link: a one-test page runs its test through a real engine
// with a scripted test body; the link writes its status and log through the
// route at the top of the page's tree, keeping only its own test's
// notifications; and its failures are reported at the caller's position.

#include "Panel/UI/TestAppCommon/TestRunLink.h"

#include "Panel/Engine/TestAppCommon/TestFactory.h"
#include "VxFramework/Notification/NotificationCenter.h"
#include "tests/VxFramework/Notification/NotificationTestSupport.h"
#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"

#include "tests/Panel/UI/HeldTestDouble.h"
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using Vx::RCPtr;
using Vx::TestRunEvent;
using Text = Vx::StringT<char, unsigned short>;

// The link is created with these two parameter ids, and RouteTop sorts its recorded writes by
// them, so the two values only need to differ.
constexpr std::int32_t kStatusID = 11;
constexpr std::int32_t kLogID = 12;

using Script = VxTest::HeldScript;
using ScriptedTest = VxTest::HeldTest;

// The top of the page's tree is its route: it keeps every write.
class RouteTop : public Vx::LControl, public Vx::PageSupport::IParameterRoute
{
public:
    using LControl::LControl;
    // Keeps every write in arrival order with no filtering. Each test clears `writes` itself
    // before the run it checks.
    void WriteParameterValue(const Vx::ParamDescriptor& descriptor, const Vx::Variant& value) override
    {
        writes.emplace_back(descriptor.mParamID, value);
    }

    // The statuses written, in order.
    std::vector<std::int32_t> Statuses() const
    {
        // Each status value is read back as an 8-bit integer, the type StatusOf returns. Log
        // writes are skipped, so the result holds only the status sequence, for example {kTesting,
        // kPassed}.
        std::vector<std::int32_t> statuses;
        for (const auto& [id, value] : writes)
        {
            if (id == kStatusID)
                statuses.push_back(value.GetInt8());
        }
        return statuses;
    }
    // The last log written.
    std::vector<std::string> Log() const
    {
        // Only the last log write counts, because each kLogID write clears `lines` and rebuilds
        // it. A log grows by whole rewrites, so writes of ["Started X"] and then ["Started X",
        // "one"] leave the second.
        std::vector<std::string> lines;
        for (const auto& [id, value] : writes)
        {
            if (id != kLogID)
                continue;
            lines.clear();
            for (std::uint32_t i = 0; i < value.GetArrayCount(); ++i)
            {
                Vx::Variant line;
                value.GetArrayElement(i, line);
                // An element that holds no string becomes an empty line instead of a null
                // dereference.
                lines.emplace_back(line.GetString() != nullptr ? line.GetString() : "");
            }
        }
        return lines;
    }

    // Pairs of parameter id and written value, from every WriteParameterValue call since the last
    // clear.
    std::vector<std::pair<std::int32_t, Vx::Variant>> writes;
};

// The fixture installs this as the route finder, so each write the link makes is looked up through
// the view's top-level control. A top that is not a RouteTop gives the route a null pointer from
// the dynamic_cast.
RCPtr<Vx::PageSupport::IParameterRoute> TopRoute(const Vx::LControl& view)
{
    return RCPtr<Vx::PageSupport::IParameterRoute>(dynamic_cast<RouteTop*>(view.GetTopLevelControl().Get()));
}

// A page that runs one test, as the link serves it.
class OneTestPage : public Vx::LControl
{
public:
    // The handler table is bound to this page, and Listen registers OnTestRun on it. Receive then
    // forwards every notification into the table, which is the only path by which test-run
    // notifications reach the link.
    OneTestPage(const RCPtr<Vx::LControl>& parent, const Text& name)
        : LControl(parent, name), mTable(Vx::MakeRCPtr<Vx::LNotificationHandler<OneTestPage>>(this))
    {
        Vx::TestRunLink::Listen(*mTable, &OneTestPage::OnTestRun);
    }
    Vx::NotificationHandlerResultCode Receive(const RCPtr<Vx::LNotificationDistributor>& from,
                                              const Vx::ConstRCPtr<Vx::LNotification>& notification) override
    {
        return mTable->Receive(from, notification);
    }
    Vx::NotificationHandlerResultCode OnTestRun(const RCPtr<Vx::LNotificationDistributor>&,
                                                const Vx::ConstRCPtr<Vx::LNotification>& notification)
    {
        // Follow returns kNone for notifications that are not this link's own test's. Those are
        // not recorded, so `kinds` lists only the link's events, in delivery order.
        const TestRunEvent event = link.Follow(*this, notification);
        if (event.kind != TestRunEvent::kNone)
            kinds.push_back(event.kind);
        return 1;
    }

    RCPtr<Vx::LNotificationHandler<OneTestPage>> mTable;
    Vx::TestRunLink link;
    std::vector<TestRunEvent::Kind> kinds;
};

class TestRunLinkTest : public ::testing::Test
{
protected:
    // The provider lambdas capture nothing and read the static factories, which lets AddTest
    // register ids after the providers are installed.
    TestRunLinkTest()
    {
        sEngineFactory = Vx::MakeRCPtr<Vx::LTestEngineFactory>();
        sTestFactory = Vx::MakeRCPtr<Vx::LTestFactory>();
        Vx::SetTestFactoryProviders([] { return sEngineFactory; }, [] { return sTestFactory; });
        Vx::PageSupport::SetParameterRouteFinder(&TopRoute);
    }
    ~TestRunLinkTest() override
    {
        // The order matters here. Every script is opened so no scripted test stays held, and the
        // link is released while the tree still exists. Only then are the tree's references and
        // the global finder and providers cleared, so the next test starts with none installed.
        for (const auto& script : scripts)
            script->open = true;
        page->link.Release();
        top->RemoveContainedReferences();
        Vx::PageSupport::SetParameterRouteFinder(nullptr);
        Vx::SetTestFactoryProviders(nullptr, nullptr);
        sEngineFactory = nullptr;
        sTestFactory = nullptr;
    }

    std::shared_ptr<Script> AddTest(const char* testId)
    {
        // The default single line "one" is the middle line every Log check expects. The script is
        // shared with the test factory, so a test can change its result or open it after Start.
        auto script = std::make_shared<Script>();
        script->lines = {"one"};
        scripts.push_back(script);
        const Text id(testId);
        sEngineFactory->Register(id, [id] { return Vx::MakeRCPtr<Vx::LTestEngine>(id); });
        sTestFactory->Register(id, [script] { return RCPtr<Vx::LThreadedTest>(new ScriptedTest(script)); });
        return script;
    }

    // The idle tick's deliveries until done() holds, at most 20 s.
    static bool PumpUntil(const std::function<bool()>& done)
    {
        // Notifications are delivered on this thread. The loop sleeps 1 ms only when a pass
        // processed nothing. At the deadline it returns one last check of done() instead of
        // failing outright.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return done();
            if (!Vx::LNotificationCenterManager::GetInstance()->ProcessPending(false))
                std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    static inline RCPtr<Vx::LTestEngineFactory> sEngineFactory;
    static inline RCPtr<Vx::LTestFactory> sTestFactory;

    std::vector<std::shared_ptr<Script>> scripts;
    RCPtr<RouteTop> top = Vx::MakeRCPtr<RouteTop>(nullptr, Text("top"));
    RCPtr<OneTestPage> page = Vx::MakeRCPtr<OneTestPage>(top, Text("page"));
};

TEST_F(TestRunLinkTest, ARunShowsTestingThenItsResultAndItsLogAndAnotherTestChangesNothing)
{
    const struct
    {
        const char* testId;
        std::int32_t result;
        Vx::ITestModule::TestResult status;
        const char* name;
    } cases[] = {
        {"TID_LINK_PASS", Vx::LThreadedTest::kResultSucceeded, Vx::ITestModule::kPassed, "succeeded"},
        {"TID_LINK_FAIL", Vx::LThreadedTest::kResultFailed, Vx::ITestModule::kFailed, "failed"},
        {"TID_LINK_ABORTED", Vx::LThreadedTest::kResultAborted, Vx::ITestModule::kFailed, "aborted"},
        {"TID_LINK_INCONCLUSIVE", Vx::LThreadedTest::kResultInconclusive, Vx::ITestModule::kInconclusive,
         "inconclusive"},
    };
    // Each case runs a fresh id through the same link. Aborted maps to the kFailed status but
    // keeps "aborted" in its log line.
    for (const auto& c : cases)
    {
        const std::shared_ptr<Script> script = AddTest(c.testId);
        script->result = c.result;
        top->writes.clear();
        page->kinds.clear();
        page->link.Create(Text(c.testId), kStatusID, kLogID);
        ASSERT_EQ(page->link.Start(), Vx::VXR_OK) << c.testId;
        // The script is still held, so only kTesting can have been written. Waiting for exactly
        // one status checks that no result came early.
        ASSERT_TRUE(PumpUntil([&] { return top->Statuses().size() == 1; })) << c.testId;
        EXPECT_EQ(top->Statuses().front(), Vx::ITestModule::kTesting) << c.testId;

        // Another test's start and completion, delivered before this one's.
        Vx::TestStartedPayload started;
        // These are posted before the script is opened, so they queue ahead of this test's
        // completion. The expected kinds, statuses and log show the link dropped them.
        started.name = Text("TID_LINK_OTHER");
        Vx::TestCompletedPayload completed;
        completed.name = started.name;
        completed.result = Vx::LTestEngine::kResultFailed;
        const RCPtr<Vx::LNotificationCenter> center = Vx::PageSupport::ApplicationCenter();
        center->PostNotification(Vx::Nid::kTestStarted, Vx::MakeRCPtr<Vx::LWrapper<Vx::TestStartedPayload>>(started));
        center->PostNotification(Vx::Nid::kTestCompleted,
                                 Vx::MakeRCPtr<Vx::LWrapper<Vx::TestCompletedPayload>>(completed));
        script->open = true;
        ASSERT_TRUE(PumpUntil([&] { return page->kinds.size() == 5; })) << c.testId;

        // The five events traced: a log change for the "Started" line, then the start, then a log
        // change for "one", another for the "Completed" line, and finally the completion.
        EXPECT_EQ(page->kinds, (std::vector<TestRunEvent::Kind>{TestRunEvent::kLogChanged, TestRunEvent::kStarted,
                                                                TestRunEvent::kLogChanged, TestRunEvent::kLogChanged,
                                                                TestRunEvent::kCompleted}));
        EXPECT_EQ(top->Statuses(), (std::vector<std::int32_t>{Vx::ITestModule::kTesting, c.status})) << c.testId;
        EXPECT_EQ(top->Log(), (std::vector<std::string>{std::string("Started ") + c.testId, "one",
                                                        std::string("Completed ") + c.testId + ": " + c.name}));
        // This releases the running link before the next case calls Create again on the same
        // member.
        page->link.Release();
    }
}

TEST_F(TestRunLinkTest, ATestThatCannotStartShowsFailedAndALinkWithoutALogParameterWritesNone)
{
    // An engine for the id, but no test behind it.
    sEngineFactory->Register(Text("TID_LINK_NO_TEST"),
                             [] { return Vx::MakeRCPtr<Vx::LTestEngine>(Text("TID_LINK_NO_TEST")); });
    // The link is created with no log id. Start fails because no test is registered behind the
    // engine. The failed status is still written through the route.
    page->link.Create(Text("TID_LINK_NO_TEST"), kStatusID);
    VxTest::CaptureStderr capture;
    EXPECT_EQ(page->link.Start(), Vx::VXR_E_FAIL);
    capture.Finish();
    ASSERT_TRUE(PumpUntil([&] { return !top->writes.empty(); }));
    EXPECT_EQ(top->Statuses(), (std::vector<std::int32_t>{Vx::ITestModule::kFailed}));

    AddTest("TID_LINK_QUIET")->open = true;
    top->writes.clear();
    page->link.Create(Text("TID_LINK_QUIET"), kStatusID);
    ASSERT_EQ(page->link.Start(), Vx::VXR_OK);
    // The two statuses are kTesting and the result. A total of two writes proves no log write
    // happened.
    ASSERT_TRUE(PumpUntil([&] { return top->Statuses().size() == 2; }));
    EXPECT_EQ(top->writes.size(), 2u) << "no log parameter, no log written";
}

TEST_F(TestRunLinkTest, ReleasingTheLinkAbortsItsRunningTest)
{
    const std::shared_ptr<Script> script = AddTest("TID_LINK_LONG");
    page->link.Create(Text("TID_LINK_LONG"), kStatusID, kLogID);
    ASSERT_EQ(page->link.Start(), Vx::VXR_OK);
    // Runs above zero means the scripted body has been entered. The held script keeps it running
    // until Release aborts it.
    ASSERT_TRUE(PumpUntil([&] { return script->runs.load() > 0; }));
    page->link.Release();
    EXPECT_TRUE(script->abortSeen);
    EXPECT_TRUE(page->link.GetEngine().IsNull());
    EXPECT_EQ(page->link.Start(), Vx::VXR_E_FAIL) << "no engine left to start";
}

TEST_F(TestRunLinkTest, FailuresAreReportedAtTheCallersPosition)
{
    // No engine for the id.
    std::string what;
    {
        VxTest::CaptureStderr quiet;
        try
        {
            // No engine is registered for this id, so Create throws. The check below shows the
            // message carries this file's name, not the link's.
            page->link.Create(Text("TID_LINK_UNKNOWN"), kStatusID);
        }
        catch (const std::exception& error)
        {
            what = error.what();
        }
    }
    EXPECT_NE(what.find("Cannot make the engine for TID_LINK_UNKNOWN"), std::string::npos) << what;
    EXPECT_NE(what.find("TestRunLinkTest.cpp"), std::string::npos) << what;

    // A test notification without its payload, a null one, and another
    // notification, which is none of the link's.
    VxTest::CaptureStderr capture;
    // A kTestCompleted notification whose payload is an int holder rather than the completion
    // payload.
    const TestRunEvent wrong =
        Vx::TestRunLink::Read(VxTest::MakeNotification(Vx::Nid::kTestCompleted, Vx::MakeRCPtr<Vx::LHolder<int>>(3)));
    const TestRunEvent null = Vx::TestRunLink::Read(nullptr);
    const TestRunEvent other = Vx::TestRunLink::Read(VxTest::MakeNotification(Vx::Nid::kTestSequenceCompleted));
    // A status without a route.
    Vx::PageSupport::SetParameterRouteFinder(nullptr);
    AddTest("TID_LINK_UNROUTED")->open = true;
    page->link.Create(Text("TID_LINK_UNROUTED"), kStatusID, kLogID);
    ASSERT_EQ(page->link.Start(), Vx::VXR_OK);
    ASSERT_TRUE(PumpUntil([&] { return page->kinds.size() == 5; }));
    const std::string err = capture.Finish();
    EXPECT_EQ(wrong.kind, TestRunEvent::kNone);
    EXPECT_EQ(wrong.status, Vx::ITestModule::kNoStatus);
    EXPECT_EQ(null.kind, TestRunEvent::kNone);
    EXPECT_EQ(other.kind, TestRunEvent::kNone);
    // Two reads, three logs and two statuses.
    EXPECT_EQ(VxTest::AssertionsIn(err, "TestRunLinkTest.cpp"), 7) << err;
    EXPECT_EQ(VxTest::AssertionsIn(err, "TestRunLink.cpp") + VxTest::AssertionsIn(err, "PageSupport.cpp"), 0)
        << "the link names its caller: " << err;
    EXPECT_TRUE(top->writes.empty());
}
// A finished test's status: passed, inconclusive, or failed (aborted too),
// in the values every status parameter holds.
TEST(TestRunLinkStatus, StatusOfAFinishedTest)
{
    const struct
    {
        std::int32_t engineResult;
        std::int8_t status;
    } cases[] = {{0, Vx::ITestModule::kPassed},       {1, Vx::ITestModule::kFailed}, {2, Vx::ITestModule::kFailed},
                 {3, Vx::ITestModule::kInconclusive}, {4, Vx::ITestModule::kFailed}, {-1, Vx::ITestModule::kFailed}};
    for (const auto& c : cases)
        EXPECT_EQ(Vx::TestRunLink::StatusOf(c.engineResult), c.status) << c.engineResult;
    EXPECT_EQ(Vx::ITestModule::kUntested, 0);
    EXPECT_EQ(Vx::ITestModule::kPassed, 2);
    EXPECT_EQ(Vx::ITestModule::kTesting, 3);
    EXPECT_EQ(Vx::ITestModule::kInconclusive, 4);
}
} // namespace
