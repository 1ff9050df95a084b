/*
 * These tests drive LTestEngine through scripted tests and check its log lines, its result words
 * and the notifications it posts to the application center. An id is made known either with
 * AddScriptedTest or by registering creators in both sEngineFactory and sTestFactory by hand, and
 * MakeEngine then builds the engine for it. Posted notifications wait in the center's pending
 * queue, so WaitFor can see them queued while only PumpUntil delivers them to mRecorder.
 * CaptureStderr collects the trace and assertion output, which AssertionsIn counts per source
 * file.
 */
#include "Panel/Engine/TestAppCommon/TestEngine.h"

#include "Panel/Engine/TestAppCommon/AppNotificationIds.h"
#include "Panel/Engine/TestAppCommon/TestFactory.h"

#include "tests/Panel/Engine/TestAppCommon/EngineTestSupport.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace VxTest;

namespace
{
using Vx::LTestEngine;
using Vx::LThreadedTest;

// Aliases of the notification ids, used to build the expected recorder entries.
constexpr const char* kLogChanged = Vx::Nid::kTestLogChanged;
constexpr const char* kStarted = Vx::Nid::kTestStarted;
constexpr const char* kCompleted = Vx::Nid::kTestCompleted;

class TestEngineTest : public EngineTestBase
{
protected:
    // Goes through the shared engine factory, so the id must have been registered first; an
    // unknown id gives a null pointer.
    Vx::RCPtr<LTestEngine> MakeEngine(const char* testId) { return sEngineFactory->Create(String(testId)); }
};

// With no run in progress, Abort reports VXR_NOTHING_DONE and adds no log line, while the engine
// already carries its id as its name.
TEST_F(TestEngineTest, AbortWithoutATestReportsNothingToAbort)
{
    AddScriptedTest("TID_A", std::make_shared<Script>());
    const Vx::RCPtr<LTestEngine> engine = MakeEngine("TID_A");
    EXPECT_EQ(std::string(engine->GetName().GetCString()), "TID_A");
    EXPECT_EQ(engine->Abort(), Vx::VXR_NOTHING_DONE);
    EXPECT_EQ(engine->GetLog().GetCount(), 0u);
}

// Each result word of a body becomes the engine result of the completion, its
// name ends the log, and the notifications come in the one order, posted and
// delivered only by the idle processing.
TEST_F(TestEngineTest, ARunPostsItsReportsInOrderForEveryResultWord)
{
    // Each row holds the script's result word, the expected result in the completion notification,
    // the name that ends the log, and the number of TestEngine.cpp assertions. The words 0, -1, -2
    // and -5 map to results 0 to 3. Any other word, such as -3, -4 or 9, falls back to failed (1)
    // and raises one assertion.
    const struct
    {
        std::int32_t word;
        std::int32_t engineResult;
        const char* name;
        int assertions;
    } cases[] = {{0, 0, "succeeded", 0}, {-1, 1, "failed", 0}, {-2, 2, "aborted", 0}, {-5, 3, "inconclusive", 0},
                 {-3, 1, "failed", 1},   {-4, 1, "failed", 1}, {9, 1, "failed", 1}};
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.word);
        // Each row needs a fresh id, because the engine factory refuses a second creator for an id
        // it already holds.
        const std::string id = "TID_WORD_" + std::to_string(index++);
        const auto script = std::make_shared<Script>();
        script->lines = {"measured %s%n"};
        script->result = c.word;
        AddScriptedTest(id.c_str(), script);
        const Vx::RCPtr<LTestEngine> engine = MakeEngine(id.c_str());
        // Only this run's notifications may be compared, so earlier ones are dropped.
        mRecorder->mReceived.clear();

        CaptureStderr capture;
        ASSERT_EQ(engine->Start(), Vx::VXR_OK);
        // Nothing reaches a receiver before the idle processing delivers it.
        ASSERT_TRUE(WaitFor([&] { return ApplicationCenter()->GetPendingCount() == 5; }));
        EXPECT_TRUE(mRecorder->mReceived.empty());
        // The five reports are: log changed for "Started", started, log changed for the script
        // line, log changed for the completion line, and completed. Only the completion carries a
        // real result; the others carry -100.
        ASSERT_TRUE(PumpUntil([&] { return mRecorder->mReceived.size() == 5; }));
        const std::string err = capture.Finish();

        const std::string completion = "Completed " + id + ": " + c.name;
        // The "%s%n" line comes back unchanged, so the log stores script lines as text and does
        // not format them.
        EXPECT_EQ(Lines(engine->GetLog()), (std::vector<std::string>{"Started " + id, "measured %s%n", completion}));
        EXPECT_EQ(mRecorder->mReceived, (std::vector<Received>{{kLogChanged, id, -100},
                                                               {kStarted, id, -100},
                                                               {kLogChanged, id, -100},
                                                               {kLogChanged, id, -100},
                                                               {kCompleted, id, c.engineResult}}));
        EXPECT_EQ(AssertionsIn(err, "TestEngine.cpp"), c.assertions) << err;
        // The lines reach the trace as text.
        EXPECT_NE(err.find("measured %s%n\n"), std::string::npos);
        EXPECT_NE(err.find(completion + "\n"), std::string::npos);
    }
}

TEST_F(TestEngineTest, ResultNamesOutsideTheTableAreUnknown)
{
    CaptureStderr capture;
    // The name table covers results 0 to 3, so both 4 and -1 fall outside it, and each one raises
    // one assertion, giving the two counted below.
    EXPECT_EQ(std::string(LTestEngine::GetResultName(4).GetCString()), "unknown");
    EXPECT_EQ(std::string(LTestEngine::GetResultName(-1).GetCString()), "unknown");
    EXPECT_EQ(AssertionsIn(capture.Finish(), "TestEngine.cpp"), 2);
}

// A second start stops the first run (whose completion is posted during the
// stop), empties the log and runs anew.
TEST_F(TestEngineTest, StartDuringARunStopsItFirst)
{
    const auto script = std::make_shared<Script>();
    script->lines = {"waiting"};
    // The gate holds the first run inside its body, so it is still running when the second Start
    // arrives.
    script->gate = std::make_shared<Gate>();
    AddScriptedTest("TID_A", script);
    const Vx::RCPtr<LTestEngine> engine = MakeEngine("TID_A");
    ASSERT_EQ(engine->Start(), Vx::VXR_OK);
    ASSERT_TRUE(WaitFor([&] { return script->runs == 1; }));

    // The stop is synchronous: the abort has been seen and the first test destroyed by the time
    // Start returns.
    ASSERT_EQ(engine->Start(), Vx::VXR_OK);
    EXPECT_TRUE(script->abortSeen);
    EXPECT_EQ(script->destroyed, 1) << "the first test was released";
    // Opening the gate lets the second run end as succeeded.
    script->gate->Open();
    ASSERT_TRUE(PumpUntil([&] { return mRecorder->Count(kCompleted) == 2; }));

    EXPECT_EQ(Milestones(), (std::vector<Received>{{kStarted, "TID_A", -100},
                                                   {kCompleted, "TID_A", LTestEngine::kResultAborted},
                                                   {kStarted, "TID_A", -100},
                                                   {kCompleted, "TID_A", LTestEngine::kResultSucceeded}}));
    EXPECT_EQ(Lines(engine->GetLog()),
              (std::vector<std::string>{"Started TID_A", "waiting", "Completed TID_A: succeeded"}));
}

TEST_F(TestEngineTest, TheLogOfAnAbortedRunStays)
{
    const auto script = std::make_shared<Script>();
    script->gate = std::make_shared<Gate>();
    AddScriptedTest("TID_A", script);
    const Vx::RCPtr<LTestEngine> engine = MakeEngine("TID_A");
    ASSERT_EQ(engine->Start(), Vx::VXR_OK);
    ASSERT_TRUE(WaitFor([&] { return script->runs == 1; }));

    // Abort returns only after the test is released, and it writes the abort line and the aborted
    // completion into the log itself.
    EXPECT_EQ(engine->Abort(), Vx::VXR_OK);
    EXPECT_EQ(script->destroyed, 1);
    EXPECT_EQ(Lines(engine->GetLog()),
              (std::vector<std::string>{"Started TID_A", "Test was aborted", "Completed TID_A: aborted"}));
    // With the run already gone, a repeated Abort finds nothing to do.
    EXPECT_EQ(engine->Abort(), Vx::VXR_NOTHING_DONE);
}

// Without a test to run, Start fails after stopping the previous test and
// emptying the log, and posts nothing.
TEST_F(TestEngineTest, StartWithoutATestFailsAndPostsNothing)
{
    AddScriptedTest("TID_A", std::make_shared<Script>());
    const Vx::RCPtr<LTestEngine> engine = MakeEngine("TID_A");
    ASSERT_EQ(engine->Start(), Vx::VXR_OK);
    ASSERT_TRUE(PumpUntil([&] { return mRecorder->Count(kCompleted) == 1; }));
    // The script has no lines, so the log holds just the "Started" and "Completed" lines.
    ASSERT_EQ(engine->GetLog().GetCount(), 2u);
    mRecorder->mReceived.clear();

    // The application's test factory no longer knows the id.
    sTestFactory = Vx::MakeRCPtr<Vx::LTestFactory>();
    CaptureStderr capture;
    EXPECT_EQ(engine->Start(), Vx::VXR_E_FAIL);
    const std::string err = capture.Finish();
    EXPECT_EQ(AssertionsIn(err, "TestFactory.cpp"), 1) << err;
    // A failed Start raises two engine assertions, on top of the one the factory raises for the
    // unknown id.
    EXPECT_EQ(AssertionsIn(err, "TestEngine.cpp"), 2) << err;
    EXPECT_EQ(engine->GetLog().GetCount(), 0u);
    EXPECT_EQ(ApplicationCenter()->GetPendingCount(), 0u);

    // No factory at all (before start-up) is the same failure.
    sTestFactory = nullptr;
    CaptureStderr again;
    EXPECT_EQ(engine->Start(), Vx::VXR_E_FAIL);
    EXPECT_EQ(AssertionsIn(again.Finish(), "TestEngine.cpp"), 2);
}

// A test that refuses to start (one already stopped) fails the engine's Start.
TEST_F(TestEngineTest, ATestThatRefusesToStartFailsTheStart)
{
    const auto script = std::make_shared<Script>();
    script->gate = std::make_shared<Gate>();
    // This test is built outside the factories, started, and then aborted, so it will refuse any
    // later Start.
    const Vx::RCPtr<LThreadedTest> stopped(new ScriptedTest(script));
    ASSERT_TRUE(stopped->Start());
    ASSERT_TRUE(WaitFor([&] { return script->runs == 1; }));
    ASSERT_EQ(stopped->Abort(), 1);
    sEngineFactory->Register(String("TID_A"), [] { return Vx::MakeRCPtr<LTestEngine>(String("TID_A")); });
    // The creator hands back the same stopped object on every Create.
    sTestFactory->Register(String("TID_A"), [stopped] { return stopped; });

    const Vx::RCPtr<LTestEngine> engine = MakeEngine("TID_A");
    EXPECT_EQ(engine->Start(), Vx::VXR_E_FAIL);
    EXPECT_EQ(ApplicationCenter()->GetPendingCount(), 0u);
    // The engine keeps the refused test, so a later Abort still finds one to stop.
    EXPECT_EQ(engine->Abort(), Vx::VXR_OK) << "the refused test stays until the next Abort";
}

// The test reports through a plain pointer: releasing its engine stops it
// first, waiting for its end, so that it never reports to a freed engine.
TEST_F(TestEngineTest, ReleasingAnEngineStopsItsRunningTest)
{
    const auto script = std::make_shared<Script>();
    script->gate = std::make_shared<Gate>();
    AddScriptedTest("TID_A", script);
    Vx::RCPtr<LTestEngine> engine = MakeEngine("TID_A");
    ASSERT_EQ(engine->Start(), Vx::VXR_OK);
    ASSERT_TRUE(WaitFor([&] { return script->runs == 1; }));

    // Dropping the last reference aborts the run and waits for its end; both effects are visible
    // on the very next line.
    engine = nullptr;
    EXPECT_TRUE(script->abortSeen);
    EXPECT_EQ(script->destroyed, 1);
    // The aborted completion was posted before the engine went away, and it is still delivered by
    // pumping.
    ASSERT_TRUE(PumpUntil([&] { return mRecorder->Count(kCompleted) == 1; }));
    EXPECT_EQ(Milestones().back(), (Received{kCompleted, "TID_A", LTestEngine::kResultAborted}));
}

TEST(TestFactories, RegistrationKeepsTheFirstCreatorAndCreateMakesNewObjects)
{
    const auto engines = Vx::MakeRCPtr<Vx::LTestEngineFactory>();
    const String id("TID_A");
    // The engine factory keeps the first creator and refuses the second one with VXR_E_FAIL.
    EXPECT_EQ(engines->Register(id, [] { return Vx::MakeRCPtr<LTestEngine>(String("first")); }), Vx::VXR_OK);
    EXPECT_EQ(engines->Register(id, [] { return Vx::MakeRCPtr<LTestEngine>(String("second")); }), Vx::VXR_E_FAIL);
    const Vx::RCPtr<LTestEngine> one = engines->Create(id);
    const Vx::RCPtr<LTestEngine> two = engines->Create(id);
    ASSERT_FALSE(one.IsNull());
    ASSERT_FALSE(two.IsNull());
    EXPECT_NE(one.Get(), two.Get());
    EXPECT_EQ(std::string(one->GetName().GetCString()), "first");

    const auto tests = Vx::MakeRCPtr<Vx::LTestFactory>();
    const auto first = std::make_shared<Script>();
    const auto second = std::make_shared<Script>();
    EXPECT_EQ(tests->Register(id, [first] { return Vx::RCPtr<LThreadedTest>(new ScriptedTest(first)); }), Vx::VXR_OK);
    // The test factory accepts a second registration, yet Create still calls only the first
    // creator, as the created counts show.
    EXPECT_EQ(tests->Register(id, [second] { return Vx::RCPtr<LThreadedTest>(new ScriptedTest(second)); }), Vx::VXR_OK);
    const Vx::RCPtr<LThreadedTest> a = tests->Create(id);
    const Vx::RCPtr<LThreadedTest> b = tests->Create(id);
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(first->created, 2);
    EXPECT_EQ(second->created, 0);
}

TEST(TestFactories, UnknownIdsAndEmptyCreatorsAreRefused)
{
    const auto engines = Vx::MakeRCPtr<Vx::LTestEngineFactory>();
    const auto tests = Vx::MakeRCPtr<Vx::LTestFactory>();
    CaptureStderr capture;
    EXPECT_TRUE(engines->Create(String("TID_NONE")).IsNull());
    EXPECT_TRUE(tests->Create(String("TID_NONE")).IsNull());
    EXPECT_EQ(engines->Register(String("TID_A"), nullptr), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(tests->Register(String("TID_A"), nullptr), Vx::VXR_E_INVALIDARG);
    // Four assertions: two from creating unknown ids and two from registering null creators.
    EXPECT_EQ(AssertionsIn(capture.Finish(), "TestFactory.cpp"), 4);
    // The refused creator left no entry behind.
    EXPECT_EQ(engines->Register(String("TID_A"), [] { return Vx::MakeRCPtr<LTestEngine>(String("TID_A")); }),
              Vx::VXR_OK);
}
} // namespace
