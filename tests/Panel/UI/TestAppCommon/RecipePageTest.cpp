// The page of the recipe in docs/pages.md (RecipePage.h) on its fixture
// skin: a tap on its button runs its test through the real engine with a
// scripted body, and the status the test-run link writes comes back through
// the main control and the engine, over the simulated device-control library,
// to the page's label.

#include "tests/Panel/UI/TestAppCommon/RecipePage.h"

#include "Panel/Engine/TestAppCommon/TestFactory.h"
#include "tests/Panel/UI/VB05Common/SystemPagesSupport.h"

#include "tests/Panel/UI/HeldTestDouble.h"
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace
{
using Vx::RCPtr;
using Text = Vx::StringT<char, unsigned short>;
using VxTest::LRecipePage;

// Where the tree places the page's module, ISuperCapTest: six ids after the
// system tests' first.
constexpr std::int32_t kStatusID = 91 + 6;

using Script = VxTest::HeldScript;
using ScriptedTest = VxTest::HeldTest;

// Each run holds until the test lets it go.
std::shared_ptr<Script> MakeScript()
{
    auto script = std::make_shared<Script>();
    script->closeAfterRun = true;
    return script;
}

void RegisterTypes(Vx::LControlFactory& factory)
{
    VxTest::RegisterSystemPagesTypes(factory);
    factory.RegisterControlType(Text("Test.RecipePage"), &Vx::CreateControl<LRecipePage>);
}

VxTest::HarnessSetup RecipeSetup()
{
    VxTest::HarnessSetup setup =
        VxTest::ViewHarness::Application(VxTest::ViewHarness::Application().goldens + "/../fixtures/views");
    setup.registerApplicationTypes = &RegisterTypes;
    return setup;
}

class RecipePageTest : public VxTest::StatusPageTest
{
protected:
    RecipePageTest() : StatusPageTest(RecipeSetup())
    {
        sEngines = Vx::MakeRCPtr<Vx::LTestEngineFactory>();
        sTests = Vx::MakeRCPtr<Vx::LTestFactory>();
        const Text id(LRecipePage::kTestId);
        sEngines->Register(id, [id] { return Vx::MakeRCPtr<Vx::LTestEngine>(id); });
        sTests->Register(id, [script = script] { return RCPtr<Vx::LThreadedTest>(new ScriptedTest(script)); });
        Vx::SetTestFactoryProviders([] { return sEngines; }, [] { return sTests; });
    }
    ~RecipePageTest() override
    {
        script->open = true;
        Vx::SetTestFactoryProviders(nullptr, nullptr);
        sEngines = nullptr;
        sTests = nullptr;
    }

    void Start()
    {
        StartEngine();
        CreateMain("recipeMain");
        page = h.Find<LRecipePage>({"viewDevice", "recipePage"});
        ASSERT_FALSE(page.IsNull());
        device->Route(*page, kStatusID);
        FirstIdle();
    }

    // A finger down and up on the control, as the operator taps it.
    void Tap(const char* name)
    {
        const Vx::RectT<double> r = h.Find({"viewDevice", "recipePage", name})->GetRectInRootWindow();
        const std::string at =
            std::to_string(static_cast<int>(r.x + 20)) + " " + std::to_string(static_cast<int>(r.y + 20));
        // Replay times count from the clock's start: replay time 0 is tick 1000.
        const std::uint32_t now = h.app->mTickCount - 1000;
        h.Replay(std::to_string(now + 10) + " down 1 " + at + "\n" + std::to_string(now + 20) + " up 1 " + at + "\n");
    }

    std::string Label() const { return h.Find({"viewDevice", "recipePage", "statusLabel"})->GetText().GetCString(); }
    std::int32_t Look() const
    {
        return h.Find({"viewDevice", "recipePage", "statusLabel"})->GetFirstVisibleLookIndex();
    }

    // Idle passes until the engine holds the status and the label shows it.
    bool Shows(std::int32_t status, const std::string& text)
    {
        return IdleUntil([&] { return Cached(kStatusID) == status && Label() == text; });
    }

    static inline RCPtr<Vx::LTestEngineFactory> sEngines;
    static inline RCPtr<Vx::LTestFactory> sTests;

    std::shared_ptr<Script> script = MakeScript();
    RCPtr<LRecipePage> page;
};

TEST_F(RecipePageTest, ATapRunsTheTestWhichShowsTestingThenItsResultInTheLabelAndTheParameter)
{
    Start();
    EXPECT_EQ(Label(), "Dummy test: untested");
    EXPECT_EQ(Look(), 0);
    const struct
    {
        std::int32_t result;
        Vx::ITestModule::TestResult status;
        const char* text;
        std::int32_t look;
    } cases[] = {
        {Vx::LThreadedTest::kResultSucceeded, Vx::ITestModule::kPassed, "Dummy test: passed", 2},
        {Vx::LThreadedTest::kResultFailed, Vx::ITestModule::kFailed, "Dummy test: failed", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        script->result = c.result;
        Tap("runButton");
        ASSERT_TRUE(Shows(Vx::ITestModule::kTesting, "Dummy test: testing"));
        EXPECT_EQ(Look(), 3);
        script->open = true;
        ASSERT_TRUE(Shows(c.status, c.text));
        EXPECT_EQ(Look(), c.look);
        EXPECT_EQ(page->GetTestResult(), c.status);
    }
    EXPECT_EQ(script->runs, 2);
}

TEST_F(RecipePageTest, LeavingThePageWhileItsTestRunsAbortsTheTest)
{
    Start();
    Tap("runButton");
    ASSERT_TRUE(IdleUntil([&] { return script->runs == 1; }));
    // The page goes with the last reference to the tree, and its test with
    // it: nothing its subscriptions left behind holds the run.
    page = nullptr;
    main = nullptr;
    device = nullptr;
    VxTest::CaptureStderr quiet;
    h.window->SetTopControl(nullptr);
    quiet.Finish();
    EXPECT_TRUE(script->abortSeen);
}

TEST_F(RecipePageTest, APageWithoutItsStatusLabelIsNotCreatedAndSaysWhichChildAndWhere)
{
    std::string what;
    try
    {
        VxTest::CaptureStderr quiet;
        h.CreateTop("noStatusLabel");
    }
    catch (const std::exception& error)
    {
        what = error.what();
    }
    EXPECT_NE(what.find("Cannot find child statusLabel"), std::string::npos) << what;
    EXPECT_NE(what.find("RecipePage.cpp"), std::string::npos) << what;
}
} // namespace
