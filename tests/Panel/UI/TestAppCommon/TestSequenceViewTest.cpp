// The sequence pages on their fixture skin in the views' harness: the real
// executer and engines with scripted tests, the main control beside the real
// parameter engine over the simulated device-control library, and a device
// module double as "viewDevice" that places the pages at their ids of the
// tree.

#include "Panel/UI/TestAppCommon/TestSequenceView.h"
#include "Panel/UI/TestAppCommon/TestRunLink.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "tests/Panel/UI/DeviceViewDouble.h"

#include "Panel/Engine/TestAppCommon/RootModuleEngine.h"
#include "Panel/Engine/TestAppCommon/TestFactory.h"
#include "Panel/Engine/TestAppCommon/TestIdentifiers.h"
#include "Panel/Main/ControlRegistrations.h"
#include "Panel/UI/DriverCommon/MainControl.h"
#include "VxFramework/ControlBase/ControlFactory.h"
#include "VxFramework/Controls/Panel.h"
#include "VxFramework/Notification/NotificationCenter.h"
#include "sim/SimDeviceControl.h"
#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/Variants.h"
#include "tests/support/ViewHarness.h"

#include "tests/Panel/UI/HeldTestDouble.h"
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using Vx::ParamDescriptor;
using Vx::RCPtr;
using Vx::Variant;
using Text = Vx::StringT<char, unsigned short>;
using MemoryView = Vx::LTestSequenceView<Vx::IMemoryTest>;
using MediaView = Vx::LTestSequenceView<Vx::IMediaTests>;
using MotorView = Vx::LTestSequenceView<Vx::IMotorTest>;

// The pages' first ids in the tree.
constexpr std::int32_t kMemoryFirstID = 91;
// Offsets from the device module's first parameter id. The tests address the pages' parameters
// through these same numbers.
constexpr std::int32_t kMediaFirstID = 69;
constexpr std::int32_t kMotorFirstID = 82;
constexpr std::int32_t kFanFirstID = 103;

using Script = VxTest::HeldScript;
using ScriptedTest = VxTest::HeldTest;

// Polls until done() holds, at most 20 s.
bool WaitFor(const std::function<bool()>& done)
{
    // Polls without delivering anything. IdleUntil wraps it with an idle pass per poll. At the
    // deadline it returns a final check.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The device module: it attaches the fixture's pages at their ids and hands
// each id in a page's span to that page.
class DeviceDouble : public VxTest::DeviceViewDouble
{
public:
    using DeviceViewDouble::DeviceViewDouble;
    using Vx::LControl::SetValue;

    // The base Attach runs first, so this module's own first id is set before the pages are placed
    // at an offset from it. A fixture that lacks a named page, or whose child is not a
    // parameterized module, just skips that page.
    void Attach(Vx::LParameterizedModule* parent, std::int32_t firstParamID, std::uint32_t attachIndex) override
    {
        LParameterizedModule::Attach(parent, firstParamID, attachIndex);
        const std::pair<const char*, std::int32_t> pages[] = {{"memoryTest", kMemoryFirstID},
                                                              {"mediaTests", kMediaFirstID},
                                                              {"motorTest", kMotorFirstID},
                                                              {"fanTest", kFanFirstID}};
        for (const auto& [name, id] : pages)
        {
            if (auto* page = dynamic_cast<Vx::LParameterizedModule*>(FindChild(Text(name)).Get()))
            {
                page->Attach(this, firstParamID + id, 0);
                mPages.push_back(page);
            }
        }
    }

    // Returns the page whose half-open span [first id, first id + own count) holds the id. For
    // example, id 93 falls in the memory page at 91 if that page owns at least three ids. Any id
    // outside every page goes to the device module itself.
    RCPtr<Vx::LParameterizedModule> GetModule(std::int32_t id) override
    {
        for (Vx::LParameterizedModule* page : mPages)
        {
            if (id >= page->GetFirstParamID() &&
                id < page->GetFirstParamID() + static_cast<std::int32_t>(page->GetOwnParamCount()))
                return RCPtr<Vx::LParameterizedModule>(page);
        }
        return RCPtr<Vx::LParameterizedModule>(this);
    }
    // Accepts every write from the pages and drops it, returning 0.
    std::int32_t SetValue(const ParamDescriptor&, const Variant&, std::uint32_t) override { return 0; }

private:
    std::vector<Vx::LParameterizedModule*> mPages;
};

// The application's own control types plus the double, registered under the name the fixture's
// skin uses for "viewDevice".
void RegisterTypes(Vx::LControlFactory& factory)
{
    Vx::RegisterApplicationControlTypes(factory);
    factory.RegisterControlType(Text("Test.DeviceDouble"), &Vx::CreateControl<DeviceDouble>);
}

VxTest::HarnessSetup Fixture()
{
    VxTest::HarnessSetup setup =
        VxTest::ViewHarness::Application(std::string(VX_SOURCE_DIR) + "/tests/Panel/UI/fixtures/seqviews");
    setup.registerApplicationTypes = &RegisterTypes;
    return setup;
}

// The listbox's items as plain strings, in display order.
std::vector<std::string> ListLines(Vx::LListBox& list)
{
    std::vector<std::string> lines;
    for (std::uint32_t i = 0; i < list.GetItemCount(); ++i)
        lines.emplace_back(list.GetItemText(i).GetCString());
    return lines;
}

class SequenceViewTest : public ::testing::Test
{
protected:
    SequenceViewTest()
    {
        // The engine provider returns sEngine, which stays null until Start creates it. Every id
        // in kTestIds gets a held script before any page exists, so each page's links find their
        // engines.
        Vx::SetRootModuleEngineProvider(&Engine);
        sEngineFactory = Vx::MakeRCPtr<Vx::LTestEngineFactory>();
        sTestFactory = Vx::MakeRCPtr<Vx::LTestFactory>();
        Vx::SetTestFactoryProviders([] { return sEngineFactory; }, [] { return sTestFactory; });
        for (const char* id : Vx::kTestIds)
            AddTest(id);
    }

    ~SequenceViewTest() override
    {
        // Opens every script before the engine and the factories go, so no scripted test stays
        // held past the fixture.
        for (auto& entry : scripts)
            entry.second->open = true;
        sEngine = nullptr;
        Vx::SetRootModuleEngineProvider(nullptr);
        Vx::SetTestFactoryProviders(nullptr, nullptr);
        sEngineFactory = nullptr;
        sTestFactory = nullptr;
    }

    void AddTest(const char* testId)
    {
        auto script = std::make_shared<Script>();
        scripts[testId] = script;
        const Text id(testId);
        sEngineFactory->Register(id, [id] { return Vx::MakeRCPtr<Vx::LTestEngine>(id); });
        sTestFactory->Register(id, [script] { return RCPtr<Vx::LThreadedTest>(new ScriptedTest(script)); });
    }

    // The engine as start-up starts it, then the fixture's main control.
    void Start(bool withEngine = true)
    {
        // With withEngine false, sEngine stays null, so the pages find no root engine.
        if (withEngine)
        {
            sEngine = Vx::MakeRCPtr<Vx::LRootModuleEngine>();
            ASSERT_EQ(sEngine->Start(0), 0);
        }
        // The memory page asserts its eMMC size here: this machine has none.
        VxTest::CaptureStderr quiet;
        main = RCPtr<Vx::LMainControl>(dynamic_cast<Vx::LMainControl*>(h.CreateTop("mainControl").Get()));
        memory = h.Find<MemoryView>({"viewDevice", "memoryTest"});
        Settle();
        quiet.Finish();
        ASSERT_FALSE(main.IsNull());
        ASSERT_FALSE(memory.IsNull());
    }

    // Idle passes until nothing is pending (bounded); a few at least, since
    // what one pass writes is posted for the next.  What the tests' threads
    // post is waited for with IdleUntil.
    void Settle()
    {
        // The loop runs at least four idle passes even when nothing was pending, because one
        // pass's writes are only posted for the next. It stops after 20 passes at most.
        for (int i = 0; i < 20; ++i)
        {
            if (!h.Idle() && i >= 3)
                break;
        }
    }

    // Idle passes until done() holds (at most 20 s).
    bool IdleUntil(const std::function<bool()>& done)
    {
        return WaitFor([&] {
            h.Idle();
            return done();
        });
    }

    RCPtr<Vx::LTestStatusMultiLookLabel> Label(const char* page, const char* name) const
    {
        return h.Find<Vx::LTestStatusMultiLookLabel>({"viewDevice", page, name});
    }
    std::string TextOf(const char* page, const char* name) const { return Label(page, name)->GetText().GetCString(); }
    std::int32_t LookOf(const char* page, const char* name) const
    {
        return Label(page, name)->GetFirstVisibleLookIndex();
    }
    Vx::LListBox& List(const char* page) const { return *h.Find<Vx::LListBox>({"viewDevice", page, "logListBox"}); }
    Vx::LButton& StartButton(const char* page) const
    {
        return *h.Find<Vx::LButton>({"viewDevice", page, "startTestButton"});
    }
    std::int8_t Param(std::int32_t id) const
    {
        Variant value;
        // The engine's current value of the parameter, read back as an 8-bit status.
        sEngine->GetParamValue(ParamDescriptor(id), value);
        return value.GetInt8();
    }

    // Lets the test's run end with the result.
    void Finish(const char* testId, std::int32_t result)
    {
        // The result is set before the script opens, so the run ends with it rather than the
        // script's earlier result.
        scripts.at(testId)->result = result;
        scripts.at(testId)->open = true;
    }

    static RCPtr<Vx::LRootModuleEngine> Engine() { return sEngine; }
    static inline RCPtr<Vx::LRootModuleEngine> sEngine;
    static inline RCPtr<Vx::LTestEngineFactory> sEngineFactory;
    static inline RCPtr<Vx::LTestFactory> sTestFactory;

    std::map<std::string, std::shared_ptr<Script>> scripts;
    Sim::SimDeviceControlLibrary library;
    VxTest::ViewHarness h{Fixture()};
    RCPtr<Vx::LMainControl> main;
    RCPtr<MemoryView> memory;
};

TEST_F(SequenceViewTest, AfterCreationEveryTestIsUntestedAndTheListShowsTheInstructionLine)
{
    Start();
    // The RAM label starts with "RAM " and its status text follows a colon. Look 0 is what
    // untested shows.
    EXPECT_EQ(TextOf("memoryTest", "ramMultiTestLabel").rfind("RAM ", 0), 0u);
    EXPECT_NE(TextOf("memoryTest", "ramMultiTestLabel").find(": untested"), std::string::npos);
    EXPECT_EQ(LookOf("memoryTest", "eMMCMultiTestLabel"), 0);
    EXPECT_EQ(TextOf("mediaTests", "sataTestStatusLabel"), "sata: untested");
    // The skin's format is filled only where it asks for a text.
    EXPECT_EQ(TextOf("fanTest", "fullSpeedTestStatusLabel"), "Fan untested %d%");
    // Before any log is written, each list holds its page's instruction line from the skin.
    EXPECT_EQ(ListLines(List("memoryTest")),
              (std::vector<std::string>{"Tap on test status label to see the test log"}));
    EXPECT_EQ(ListLines(List("mediaTests")), (std::vector<std::string>{"Tap a port to see its log"}));
    EXPECT_EQ(memory->GetSelectedLabel().Get(), Label("memoryTest", "ramMultiTestLabel").Get());
    EXPECT_TRUE(StartButton("memoryTest").IsVisible(false));
}

TEST_F(SequenceViewTest, AMemoryRunGoesFromUntestedThroughTestingToItsResultsAndShowsTheSelectedLog)
{
    Start();
    scripts[Vx::TID_RAM]->lines = {"Checking 64 MB", "Pattern 0x55 ok"};
    scripts[Vx::TID_MEDIA_EMMC]->lines = {"Writing test file"};
    // Left over from an earlier run: the start clears every status first.
    for (std::int32_t index : {0, 1, 2})
        main->OnValueChangedInternal(ParamDescriptor(kMemoryFirstID + index), Variant(std::int8_t{2}));
    // Statuses of 2 are written at the memory page's first three ids to show that starting resets
    // them. The loop waits until the eMMC label shows them.
    ASSERT_TRUE(IdleUntil([&] { return LookOf("memoryTest", "eMMCMultiTestLabel") == 2; }));

    VxTest::SendFrom(RCPtr<Vx::LControl>(&StartButton("memoryTest")), Vx::Nid::kLeftClick);
    // The click resets all three statuses at once, before any test has reported.
    EXPECT_EQ(Param(kMemoryFirstID), 0);
    EXPECT_EQ(Param(kMemoryFirstID + 1), 0);
    EXPECT_EQ(Param(kMemoryFirstID + 2), 0);
    EXPECT_FALSE(StartButton("memoryTest").IsVisible(false));

    // The memory tests run in order: RAM shows look 3 while eMMC stays at 0 until RAM's run ends.
    ASSERT_TRUE(IdleUntil([&] { return LookOf("memoryTest", "ramMultiTestLabel") == 3; }));
    EXPECT_NE(TextOf("memoryTest", "ramMultiTestLabel").find(": testing"), std::string::npos);
    EXPECT_EQ(LookOf("memoryTest", "eMMCMultiTestLabel"), 0);
    EXPECT_EQ(Param(kMemoryFirstID), 0);
    // The selected (first) test's log fills the list as it grows.
    ASSERT_TRUE(IdleUntil([&] { return List("memoryTest").GetItemCount() == 3; }));
    EXPECT_EQ(ListLines(List("memoryTest")),
              (std::vector<std::string>{"Started TID_RAM", "Checking 64 MB", "Pattern 0x55 ok"}));
    // A click that reaches the hidden button while the sequence runs resets
    // nothing under it.
    VxTest::SendFrom(RCPtr<Vx::LControl>(&StartButton("memoryTest")), Vx::Nid::kLeftClick);
    // The page's second id still holds kTesting (3), so the second click reset nothing.
    EXPECT_EQ(Param(kMemoryFirstID + 1), 3);

    Finish(Vx::TID_RAM, Vx::LThreadedTest::kResultSucceeded);
    ASSERT_TRUE(IdleUntil([&] { return LookOf("memoryTest", "eMMCMultiTestLabel") == 3; }));
    EXPECT_EQ(LookOf("memoryTest", "ramMultiTestLabel"), 2);
    EXPECT_NE(TextOf("memoryTest", "ramMultiTestLabel").find(": passed"), std::string::npos);
    // One passed, one testing: not passed yet.
    EXPECT_EQ(Param(kMemoryFirstID), 0);

    Finish(Vx::TID_MEDIA_EMMC, Vx::LThreadedTest::kResultFailed);
    ASSERT_TRUE(IdleUntil([&] { return StartButton("memoryTest").IsVisible(false); }));
    // The run's end delivered, and what its result wrote.
    EXPECT_TRUE(IdleUntil([&] { return LookOf("memoryTest", "eMMCMultiTestLabel") == 1; }));
    Settle();
    // One test failed, so the page's own status becomes 1 and GetTestResult gives kFailed.
    EXPECT_EQ(Param(kMemoryFirstID), 1);
    EXPECT_EQ(memory->GetTestResult(), Vx::ITestModule::kFailed);
    // The other test's log never reached the list.
    EXPECT_EQ(ListLines(List("memoryTest")).front(), "Started TID_RAM");

    // Tapping the eMMC label shows its log.
    VxTest::SendFrom(RCPtr<Vx::LControl>(Label("memoryTest", "eMMCMultiTestLabel")), Vx::Nid::kLeftClick);
    const std::vector<std::string> emmc = ListLines(List("memoryTest"));
    ASSERT_GE(emmc.size(), 3u);
    EXPECT_EQ(emmc[0], "Started TID_MEDIA_EMMC");
    EXPECT_EQ(emmc[1], "Writing test file");
    EXPECT_EQ(emmc.back().rfind("Completed TID_MEDIA_EMMC", 0), 0u);
}

TEST_F(SequenceViewTest, EngineResultsAndStatusValuesMapToTheirLabels)
{
    struct Case
    {
        std::int32_t engineResult;
        Vx::ITestModule::TestResult status;
    };
    // The same engine-result table the link test checks, then the sata label's display of raw
    // status values.
    for (const Case& c :
         {Case{0, Vx::ITestModule::kPassed}, Case{1, Vx::ITestModule::kFailed}, Case{2, Vx::ITestModule::kFailed},
          Case{3, Vx::ITestModule::kInconclusive}, Case{-1, Vx::ITestModule::kFailed}})
        EXPECT_EQ(Vx::TestRunLink::StatusOf(c.engineResult), c.status) << c.engineResult;

    Start();
    struct Shown
    {
        std::int8_t value;
        const char* text;
        std::int32_t look;
    };
    // Value 9 is no known status. It shows "INVALID STATUS" at look 0, and its stderr output is
    // captured for each delivery.
    for (const Shown& s : {Shown{4, "sata: inconclusive", 3}, Shown{1, "sata: failed", 1},
                           Shown{9, "sata: INVALID STATUS", 0}, Shown{0, "sata: untested", 0}})
    {
        VxTest::CaptureStderr capture;
        main->DeliverParamValue(ParamDescriptor(kMediaFirstID + 9), Variant(s.value));
        capture.Finish();
        EXPECT_EQ(TextOf("mediaTests", "sataTestStatusLabel"), s.text);
        EXPECT_EQ(LookOf("mediaTests", "sataTestStatusLabel"), s.look) << s.text;
    }
}

TEST_F(SequenceViewTest, OnlyTheSelectedTestsLogIsShownAndAnUnwrittenLogIsEmpty)
{
    Start();
    // The third element is no text, so it shows as an empty line.
    const Variant log = VxTest::MakeArray({VxTest::Text("one"), VxTest::Text("two"), Variant(3)});
    // The eMMC log while the RAM test is selected: the list stays.
    main->DeliverParamValue(ParamDescriptor(kMemoryFirstID + 4), log);
    EXPECT_EQ(ListLines(List("memoryTest")).size(), 1u);
    main->DeliverParamValue(ParamDescriptor(kMemoryFirstID + 3), log);
    // A line that is no text shows empty.
    EXPECT_EQ(ListLines(List("memoryTest")), (std::vector<std::string>{"one", "two", ""}));

    // Selecting sata shows its log, which was never written, so the list empties.
    VxTest::SendFrom(RCPtr<Vx::LControl>(Label("mediaTests", "sataTestStatusLabel")), Vx::Nid::kLeftClick);
    EXPECT_TRUE(ListLines(List("mediaTests")).empty());
}

TEST_F(SequenceViewTest, PayloadsOfTheWrongKindAreAssertedAndOtherPagesTestsIgnored)
{
    Start();
    const RCPtr<Vx::LNotificationCenter> center = Vx::LNotificationCenterManager::GetInstance()->GetCenter(
        Vx::LNotificationCenterManager::GetDefaultCenterName());
    // An int holder sent as a start payload. Each of the four pages rejects it once.
    center->PostNotification(Vx::Nid::kTestStarted, Vx::MakeRCPtr<Vx::LHolder<int>>(3));
    Vx::TestStartedPayload other;
    // A fan test's start reaches only the fan label. The RAM label keeps look 0.
    other.name = Text(Vx::TID_FAN_FULL_SPEED);
    center->PostNotification(Vx::Nid::kTestStarted, Vx::MakeRCPtr<Vx::LWrapper<Vx::TestStartedPayload>>(other));
    VxTest::CaptureStderr capture;
    Settle();
    const std::string err = capture.Finish();
    // Each of the four pages refuses the wrong payload once.
    EXPECT_EQ(VxTest::AssertionsIn(err, "TestSequenceView.cpp"), 4) << err;
    EXPECT_EQ(LookOf("memoryTest", "ramMultiTestLabel"), 0);
    EXPECT_EQ(LookOf("fanTest", "fullSpeedTestStatusLabel"), 3);
}

TEST_F(SequenceViewTest, WithoutAnEngineTheResultIsNoStatusAndNothingIsWritten)
{
    Start(false);
    VxTest::CaptureStderr capture;
    // With no engine, the page's result is kNoStatus, and ResetTest reports at least once against
    // the view's file.
    EXPECT_EQ(memory->GetTestResult(), Vx::ITestModule::kNoStatus);
    memory->ResetTest();
    const std::string err = capture.Finish();
    EXPECT_GE(VxTest::AssertionsIn(err, "TestSequenceView.cpp"), 1) << err;
}

TEST_F(SequenceViewTest, TheMediaTestsRunTogetherAndTheMotorTestsOneAfterAnother)
{
    Start();
    VxTest::SendFrom(RCPtr<Vx::LControl>(&StartButton("mediaTests")), Vx::Nid::kLeftClick);
    VxTest::SendFrom(RCPtr<Vx::LControl>(&StartButton("motorTest")), Vx::Nid::kLeftClick);
    const char* media[] = {"frontUSBPort1TestStatusLabel", "backUSBPort1TestStatusLabel", "backUSBPort2TestStatusLabel",
                           "sataTestStatusLabel", "externalSDDriveTestStatusLabel"};
    // All five media labels reach look 3 at the same time, so the media tests run together.
    ASSERT_TRUE(IdleUntil([&] {
        for (const char* label : media)
        {
            if (LookOf("mediaTests", label) != 3)
                return false;
        }
        return true;
    }));
    const char* motor[] = {"motorForward33RpmTestStatusLabel", "motorForward45RpmTestStatusLabel",
                           "motorBackward33RpmTestStatusLabel", "motorBackward45RpmTestStatusLabel"};
    const char* motorIds[] = {Vx::TID_MOTOR_FORWARD_33_RPM, Vx::TID_MOTOR_FORWARD_45_RPM, Vx::TID_MOTOR_BACKWARD_33_RPM,
                              Vx::TID_MOTOR_BACKWARD_45_RPM};
    // Each motor test starts only after the previous one passes; the later labels stay at look 0
    // until then. Once all four pass, the page's own status is 2.
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(IdleUntil([&] { return LookOf("motorTest", motor[i]) == 3; })) << motor[i];
        for (int later = i + 1; later < 4; ++later)
            EXPECT_EQ(LookOf("motorTest", motor[later]), 0) << motor[later];
        Finish(motorIds[i], Vx::LThreadedTest::kResultSucceeded);
        ASSERT_TRUE(IdleUntil([&] { return LookOf("motorTest", motor[i]) == 2; })) << motor[i];
    }
    ASSERT_TRUE(IdleUntil([&] { return Param(kMotorFirstID) == 2; }));
}

TEST_F(SequenceViewTest, LeavingWhileTestsRunAbortsThemWithoutWaitingForTheirEnd)
{
    Start();
    VxTest::SendFrom(RCPtr<Vx::LControl>(&StartButton("memoryTest")), Vx::Nid::kLeftClick);
    // The RAM script is never opened, so the test is still inside its body when the tree goes
    // away.
    ASSERT_TRUE(IdleUntil([&] { return scripts[Vx::TID_RAM]->runs == 1; }));
    // The page goes with the last reference to the tree.
    memory = nullptr;
    main = nullptr;
    VxTest::CaptureStderr quiet;
    // Dropping the top control releases the last reference to the tree. The abort is already seen
    // when this returns, even though the script was never opened.
    h.window->SetTopControl(nullptr);
    quiet.Finish();
    EXPECT_TRUE(scripts[Vx::TID_RAM]->abortSeen);
}

TEST_F(SequenceViewTest, APageWithoutARequiredChildIsNotCreated)
{
    struct Case
    {
        const char* top;
        const char* message;
    };
    // Each fixture top lacks one required child. CreateTop throws a null-pointer message naming
    // the view's file.
    for (const Case& c : {Case{"noStatusLabel", "Null Pointer : Failed to find test status label"},
                          Case{"noStartButton", "Null Pointer : Failed to find startTestButton"},
                          Case{"noLogList", "Null Pointer : Failed to find logListBox"}})
    {
        std::string what;
        try
        {
            VxTest::CaptureStderr quiet;
            h.CreateTop(c.top);
        }
        catch (const std::exception& error)
        {
            what = error.what();
        }
        EXPECT_NE(what.find(c.message), std::string::npos) << c.top << ": " << what;
        EXPECT_NE(what.find("TestSequenceView.cpp"), std::string::npos) << what;
    }
}
} // namespace
