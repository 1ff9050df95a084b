/*
 * Tests the result rules of the test-module layer. AggregateResults folds an array of raw result
 * words into one result. GetModulesResult does the same over a list of modules. PostTestResult
 * sends the module's current result and a copy of the caller's info to registered clients before
 * it returns. AggregateParamResults reads result words from the root module engine at offsets from
 * a tree module's base. The engine is reached through a provider that the ParamResults fixture
 * installs and clears, so each parameter test starts with no engine.
 */
#include "Panel/Engine/TestAppCommon/TestModule.h"

#include "DeviceControl/GeneratedCode/Engine/Src/SerialTest.h"
#include "Panel/Engine/TestAppCommon/RootModuleEngine.h"
#include "VxFramework/Notification/NotificationCenter.h"
#include "VxFramework/Utilities/Storage/RCPtrArray.h"
#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using Vx::ITestModule;
using VxTest::CaptureStderr;
using Result = ITestModule::TestResult;

// Counts the assertion reports that TestModule.cpp wrote into the captured stderr text, so a row
// can state exactly how many of its inputs must be reported.
std::size_t Assertions(const std::string& err)
{
    return static_cast<std::size_t>(VxTest::AssertionsIn(err, "TestModule.cpp"));
}

// A module whose result is whatever the test sets, so that GetModulesResult sees known inputs;
// ResetTest drops it back to kUntested.
class FixedModule : public ITestModule
{
public:
    explicit FixedModule(Result result) : mResult(result) {}
    Result GetTestResult() override { return mResult; }
    void ResetTest() override { mResult = kUntested; }

    Result mResult;
};

TEST(TestModuleAggregation, FollowsTheRuleForEveryCombination)
{
    // Each row gives raw result words (cast to Result without any check), the combined result they
    // must give, and how many assertion reports they must raise; the rows {7, 2} and {-1, 1}
    // expect one report each and still give a result.
    const struct
    {
        std::vector<int> values;
        Result expected;
        std::size_t assertions;
    } cases[] = {
        {{2, 2, 2}, ITestModule::kPassed, 0}, {{2, 1, 4}, ITestModule::kFailed, 0},
        {{2, 3}, ITestModule::kUntested, 0},  {{4}, ITestModule::kUntested, 0},
        {{2, 0}, ITestModule::kUntested, 0},  {{7, 2}, ITestModule::kUntested, 1},
        {{-1, 1}, ITestModule::kFailed, 1},   {{3, 3, 1, 2}, ITestModule::kFailed, 0},
    };
    for (const auto& c : cases)
    {
        Vx::Array<Result> values;
        for (const int value : c.values)
            values.Add(static_cast<Result>(value));
        // Starting from kTesting, which no row expects, shows that every successful call really
        // overwrote the output.
        Result result = ITestModule::kTesting;
        CaptureStderr capture;
        EXPECT_TRUE(Vx::AggregateResults(values, result));
        EXPECT_EQ(Assertions(capture.Finish()), c.assertions);
        EXPECT_EQ(result, c.expected) << testing::PrintToString(c.values);
    }

    // An empty array is the one case that returns false, and the output keeps the sentinel it came
    // in with.
    Result untouched = ITestModule::kInconclusive;
    EXPECT_FALSE(Vx::AggregateResults(Vx::Array<Result>(), untouched));
    EXPECT_EQ(untouched, ITestModule::kInconclusive);
}

TEST(TestModuleAggregation, CombinesModulesAndTheEmptyListIsUntested)
{
    Vx::RCPtrArray<ITestModule, 1, 0> modules;
    // An empty module list gives kUntested rather than failing.
    EXPECT_EQ(Vx::GetModulesResult(modules), ITestModule::kUntested);
    modules.Add(Vx::MakeRCPtr<FixedModule>(ITestModule::kPassed));
    modules.Add(Vx::MakeRCPtr<FixedModule>(ITestModule::kTesting));
    // One module still testing keeps the whole list untested even next to a passed one; a failed
    // module then outweighs both.
    EXPECT_EQ(Vx::GetModulesResult(modules), ITestModule::kUntested);
    modules.Add(Vx::MakeRCPtr<FixedModule>(ITestModule::kFailed));
    EXPECT_EQ(Vx::GetModulesResult(modules), ITestModule::kFailed);
}

// Clients hear the result synchronously, with a copy of the information.
class ResultListener : public Vx::LNotificationClient
{
public:
    Vx::NotificationHandlerResultCode Receive(const Vx::RCPtr<Vx::LNotificationDistributor>&,
                                              const Vx::ConstRCPtr<Vx::LNotification>& notification) override
    {
        // Only notifications whose parameter is an LTestResultNotificationData are recorded; any
        // other parameter is ignored, and the handler still answers 0.
        const auto* data = dynamic_cast<const Vx::LTestResultNotificationData*>(notification->GetParam().Get());
        if (data != nullptr)
        {
            results.push_back(data->mResult);
            info = data->mInfo;
        }
        return 0;
    }
    std::vector<std::int32_t> results;
    Vx::Variant info;
};

TEST(TestModuleAggregation, PostTestResultReachesClientsSynchronously)
{
    const Vx::RCPtr<FixedModule> module = Vx::MakeRCPtr<FixedModule>(ITestModule::kPassed);
    // Nobody listens: only the distributor's answer.
    module->PostTestResult(Vx::Variant(1));
    const Vx::RCPtr<ResultListener> listener = Vx::MakeRCPtr<ResultListener>();
    // The module itself is the distributor; the listener hears only the new-test-result
    // notification id.
    listener->Register(Vx::RCPtr<Vx::LNotificationDistributor>(module), Vx::Nid::kNewTestModuleTestResult, 0);
    module->PostTestResult(Vx::Variant(7));
    // Checked right after PostTestResult, with no pumping of notifications in between, so delivery
    // must have happened inside the call; the result is the module's own kPassed, not the posted
    // info.
    EXPECT_EQ(listener->results, (std::vector<std::int32_t>{ITestModule::kPassed}));
    EXPECT_EQ(listener->info, Vx::Variant(7));
    listener->UnregisterAll();
}

// --- Result parameters read from the engine ----------------------------------

Vx::RCPtr<Vx::LRootModuleEngine>& InstalledEngine()
{
    // Kept in a function-local static so that the provider lambda can return it without capturing
    // anything; TearDown resets it.
    static Vx::RCPtr<Vx::LRootModuleEngine> engine;
    return engine;
}

// A module of the tree that shows a test result too.
class SerialView : public Vx::ISerialTest, public ITestModule
{
public:
    Result GetTestResult() override { return kUntested; }
    void ResetTest() override {}
};

class ParamResults : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The provider is removed before the engine is released, so nothing can hand out the
        // engine while it is going away; the loop then drains the notifications the engine left
        // pending.
        Vx::SetRootModuleEngineProvider(nullptr);
        InstalledEngine() = nullptr;
        while (Vx::LNotificationCenterManager::GetInstance()->ProcessPending(false))
        {
        }
    }
};

TEST_F(ParamResults, ANonModuleOrNoEngineGivesNoResult)
{
    Vx::Array<unsigned int> offsets;
    offsets.Add(0);
    Result result = ITestModule::kTesting;
    CaptureStderr capture;
    // A tree module that is not an ITestModule is refused quietly, with nothing written to stderr.
    EXPECT_FALSE(Vx::AggregateParamResults(Vx::LSerialTest::Create(), offsets, result));
    EXPECT_TRUE(capture.Finish().empty());

    const Vx::RCPtr<SerialView> view = Vx::MakeRCPtr<SerialView>();
    CaptureStderr second;
    // No provider is installed yet, so a proper module is refused with one assertion and the
    // output stays kTesting.
    EXPECT_FALSE(Vx::AggregateParamResults(view, offsets, result));
    EXPECT_EQ(Assertions(second.Finish()), 1u);
    EXPECT_EQ(result, ITestModule::kTesting);
}

TEST_F(ParamResults, CombinesTheEngineValuesAtTheOffsets)
{
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array; the
    // directory only needs to exist while Start looks up its client directory and is removed right
    // after.
    char pattern[] = "/tmp/rootmod-XXXXXX";
    const std::string directory = mkdtemp(pattern);
    {
        const Vx::ScopedDeviceControlClientDirectory lookup(directory);
        InstalledEngine() = Vx::MakeRCPtr<Vx::LRootModuleEngine>();
        ASSERT_EQ(InstalledEngine()->Start(0), 0);
    }
    rmdir(directory.c_str());
    Vx::SetRootModuleEngineProvider([] { return InstalledEngine(); });

    // The serial test's three parameters sit at 100..102.
    const Vx::RCPtr<SerialView> view = Vx::MakeRCPtr<SerialView>();
    // Attaching at base 100 makes offset 0 read parameter 100 and offset 2 read parameter 102;
    // parameter 101 is never set.
    view->Attach(nullptr, 100, 0);
    ASSERT_EQ(InstalledEngine()->SetParamValue(Vx::ParamDescriptor(100), Vx::Variant(std::int8_t{2})), 0);
    ASSERT_EQ(InstalledEngine()->SetParamValue(Vx::ParamDescriptor(102), Vx::Variant(std::int8_t{1})), 0);

    const struct
    {
        std::vector<unsigned int> offsets;
        Result expected;
    } cases[] = {{{0}, ITestModule::kPassed}, {{0, 2}, ITestModule::kFailed}, {{0, 1}, ITestModule::kUntested}};
    for (const auto& c : cases)
    {
        Vx::Array<unsigned int> offsets;
        for (const unsigned int offset : c.offsets)
            offsets.Add(offset);
        Result result = ITestModule::kTesting;
        EXPECT_TRUE(Vx::AggregateParamResults(view, offsets, result));
        EXPECT_EQ(result, c.expected);
    }
    Result result = ITestModule::kTesting;
    // With no offsets nothing is read, so the call returns false and leaves the output as it was.
    EXPECT_FALSE(Vx::AggregateParamResults(view, Vx::Array<unsigned int>(), result));
    EXPECT_EQ(result, ITestModule::kTesting);
}
} // namespace
