// The device view over its real pages, with doubles of the test views that
// join later (a switch test with two controls, the remote start test, the
// serial test, their MIDI monitors) and of their set-up operations: the reset
// button's timing and actions, the serial-scan gate, the set-up on attach and
// the start-up keys.

#include "Panel/UI/DeviceView.h"

#include "Panel/UI/DeviceViewPeers.h"
#include "Panel/UI/SystemTestsView.h"
#include "VxFramework/Controls/Button.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "tests/Panel/UI/DeviceViewSupport.h"
#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using namespace DeviceViewTest;

// A panel that also implements IMidiMonitor, so MonitorOf's dynamic_cast finds it and
// RecordMonitor recognises it.
class MonitorDouble : public Vx::LPanel, public Vx::IMidiMonitor
{
public:
    MonitorDouble(const RCPtr<Vx::LControl>& parent, const Text& name) : LPanel(parent, name) {}
    using LControl::GetValue;
    using LControl::SetValue;
};

// Finds the child named "midiMonitor" and casts it to IMidiMonitor. dynamic_cast gives null for a
// null pointer or for a child of another class.
RCPtr<Vx::IMidiMonitor> MonitorOf(const Vx::LControl& view)
{
    return RCPtr<Vx::IMidiMonitor>(dynamic_cast<Vx::IMidiMonitor*>(view.FindChild(Text("midiMonitor")).Get()));
}

// A switch test: a test-module view over its controls.
class SwitchTestDouble : public Vx::LTestModuleView, public Vx::ISwitchesTest
{
public:
    SwitchTestDouble(const RCPtr<Vx::LControl>& parent, const Text& name) : LTestModuleView(parent, name) {}
    using LControl::GetValue;
    using LControl::SetValue;
    // Returns null for every index.
    RCPtr<Vx::IMidiCommunicatingTestModule> GetMidiCommunicatingTestModule(std::uint32_t) override { return nullptr; }
    RCPtr<Vx::IMidiMonitor> GetMidiMonitor() override { return MonitorOf(*this); }
};

class RemoteTestDouble : public ModulePage, public Vx::IRemoteControlTest
{
public:
    RemoteTestDouble(const RCPtr<Vx::LControl>& parent, const Text& name) : ModulePage(parent, name) {}
    using LControl::GetValue;
    using LControl::SetValue;
    RCPtr<Vx::IMidiMonitor> GetMidiMonitor() override { return MonitorOf(*this); }
};

class SerialTestDouble : public ModulePage, public Vx::ISerialTest
{
public:
    SerialTestDouble(const RCPtr<Vx::LControl>& parent, const Text& name) : ModulePage(parent, name) {}
    using LControl::GetValue;
    using LControl::SetValue;
};

// What the set-up operations were given.
struct PeerCalls
{
    std::vector<std::pair<std::string, Vx::RemotePlayerConfiguration>> remote;
    std::vector<std::pair<std::string, Vx::MidiMonitorSetup>> monitors;
    std::vector<std::pair<std::string, bool>> serial;
};
// A global, because the registered hooks are plain function pointers that cannot capture a
// fixture. The fixture constructor resets it before each test.
PeerCalls gCalls;

// Records only calls made on a RemoteTestDouble. For any other view it returns false and records
// nothing.
bool RecordRemote(Vx::LControl& view, const Vx::RemotePlayerConfiguration& configuration)
{
    if (dynamic_cast<RemoteTestDouble*>(&view) == nullptr)
        return false;
    gCalls.remote.emplace_back(view.GetName().GetCString(), configuration);
    return true;
}

bool RecordMonitor(Vx::LControl& monitor, const Vx::MidiMonitorSetup& setup)
{
    if (dynamic_cast<MonitorDouble*>(&monitor) == nullptr)
        return false;
    // Entries are recorded under the name of the monitor's parent, e.g. "switchTest" or
    // "remoteStartTest", so they read as the test view that holds the monitor.
    gCalls.monitors.emplace_back(std::string(monitor.GetParent()->GetName().GetCString()), setup);
    return true;
}

// Records every view it is called for, with no type check. Tests read the last entry as the
// current state of the gate.
bool RecordSerial(Vx::LControl& view, bool ready)
{
    gCalls.serial.emplace_back(view.GetName().GetCString(), ready);
    return true;
}

// The device view under a plain top panel: pages ui { switchTest { s1, s2 },
// ledTest }, device { remoteStartTest, ioTest }, system { memoryTest,
// serialTest } and a page "plain" without a tab control of its own, and the
// "resetButton".
class DeviceViews : public ::testing::Test
{
protected:
    // Installs the three recording hooks and the doubles' control classes before any skin is
    // built. The destructor clears the hooks so later tests never call into these records.
    DeviceViews()
    {
        gCalls = PeerCalls();
        Vx::RegisterRemotePlayerConfigurer(&RecordRemote);
        Vx::RegisterMidiMonitorConfigurer(&RecordMonitor);
        Vx::RegisterSerialScanReadiness(&RecordSerial);
        h.factory->RegisterControlType(Text(kModulePage), &Vx::CreateControl<ModulePage>);
        h.factory->RegisterControlType(Text("Test.SwitchTest"), &Vx::CreateControl<SwitchTestDouble>);
        h.factory->RegisterControlType(Text("Test.RemoteTest"), &Vx::CreateControl<RemoteTestDouble>);
        h.factory->RegisterControlType(Text("Test.SerialTest"), &Vx::CreateControl<SerialTestDouble>);
        h.factory->RegisterControlType(Text("Test.Monitor"), &Vx::CreateControl<MonitorDouble>);
    }

    ~DeviceViews() override
    {
        Vx::RegisterRemotePlayerConfigurer(nullptr);
        Vx::RegisterMidiMonitorConfigurer(nullptr);
        Vx::RegisterSerialScanReadiness(nullptr);
    }

    // Lays out descriptors only; nothing is created until Build calls CreateTop. The first three
    // top pages get inner tab controls of their own, while "plain" gets none.
    void Describe(bool withResetButton = true, bool withSwitchMonitor = true)
    {
        const Rect full{0, 0, 1280, 800};
        const auto top = h.Describe("top", nullptr, full, "Framework.Panel");
        const auto view = h.Describe("viewDevice", top, full, "TestApp.DeviceView");
        const auto pages = DescribeTabs(h, view, full,
                                        {{"ui", "TestApp.UITestPage"},
                                         {"device", "TestApp.DeviceTestPage"},
                                         {"system", "TestApp.SystemTestPage"},
                                         {"plain", "Framework.Panel"}});
        // Inner tab controls are 760 high because DescribeTabs puts a 40-high button strip above
        // its page holder: 800 - 40 = 760.
        const Rect inner{0, 0, 1280, 760};
        const auto ui = DescribeTabs(h, pages[0], inner, {{"switchTest", "Test.SwitchTest"}, {"ledTest", kModulePage}});
        // s1 and s2 sit directly under the switch test's view rather than under a tab control.
        // Test reaches them through a third path element.
        h.Describe("s1", ui[0], Rect{0, 0, 40, 20}, kModulePage);
        h.Describe("s2", ui[0], Rect{50, 0, 40, 20}, kModulePage);
        if (withSwitchMonitor)
            h.Describe("midiMonitor", ui[0], Rect{0, 100, 200, 100}, "Test.Monitor");
        const auto device =
            DescribeTabs(h, pages[1], inner, {{"remoteStartTest", "Test.RemoteTest"}, {"ioTest", kModulePage}});
        h.Describe("midiMonitor", device[0], Rect{0, 100, 200, 100}, "Test.Monitor");
        DescribeTabs(h, pages[2], inner, {{"memoryTest", kModulePage}, {"serialTest", "Test.SerialTest"}});
        if (withResetButton)
            h.Describe("resetButton", view, Rect{1100, 740, 160, 50}, "Framework.Button", 0xFF808080u, 7);
    }

    void Build(bool withSwitchMonitor = true)
    {
        Describe(true, withSwitchMonitor);
        // Start-up messages are kept in startup so later tests can count the assertions that
        // set-up raised.
        VxTest::CaptureStderr quiet;
        ASSERT_FALSE(h.CreateTop("top").IsNull());
        startup = quiet.Finish();
        view = h.Find<Vx::LDeviceView>({"viewDevice"});
        ASSERT_FALSE(view.IsNull());
        s1 = Test({"ui", "switchTest", "s1"});
        s2 = Test({"ui", "switchTest", "s2"});
        led = Test({"ui", "ledTest"});
        remote = Test({"device", "remoteStartTest"});
        io = Test({"device", "ioTest"});
        memory = Test({"system", "memoryTest"});
        serial = Test({"system", "serialTest"});
        // A single assertion covers all seven lookups, so a wrong path or a non-ModulePage
        // anywhere stops the test.
        ASSERT_TRUE(!s1.IsNull() && !s2.IsNull() && !led.IsNull() && !remote.IsNull() && !io.IsNull() &&
                    !memory.IsNull() && !serial.IsNull());
        system = h.Find<Vx::LSystemTestsView>({"viewDevice", "tabControl", "pageHolder", "system"});
        button = h.Find<Vx::LControl>({"viewDevice", "resetButton"});
    }

    // The test at page, test view[, control].
    RCPtr<ModulePage> Test(std::vector<const char*> path) const
    {
        // Each step goes down through a page's own "tabControl" and "pageHolder". path[0] names
        // the top page, path[1] the test inside it, and an optional path[2] a control of that
        // test. The cast gives null for anything that is not a ModulePage.
        RCPtr<Vx::LControl> control = h.Find<Vx::LControl>({"viewDevice", "tabControl", "pageHolder", path[0]});
        control = VxTest::Part<Vx::LControl>(control, {"tabControl", "pageHolder", path[1]});
        if (path.size() > 2)
            control = VxTest::Part<Vx::LControl>(control, {path[2]});
        return RCPtr<ModulePage>(dynamic_cast<ModulePage*>(control.Get()));
    }

    // Selects the page and, inside it, the test.
    void Select(const char* page, const char* test)
    {
        // The outer tab is selected first. The inner tab control is then looked up on that page,
        // and selection is skipped when the page has none, as for "plain".
        view->GetTabControl()->SelectTab(Text(page));
        const auto inner = VxTest::Part<Vx::LTabControl>(view->GetTabControl()->GetPage(Text(page)), {"tabControl"});
        if (!inner.IsNull())
            inner->SelectTab(Text(test));
    }

    // Mouse down and up are sent from the reset button itself, which is where the device view
    // listens for them.
    void Press() { VxTest::SendFrom(button, Vx::Nid::kMouseDown); }
    void Release() { VxTest::SendFrom(button, Vx::Nid::kMouseUp); }

    VxTest::ViewHarness h;
    std::string startup;
    RCPtr<Vx::LDeviceView> view;
    RCPtr<Vx::LSystemTestsView> system;
    RCPtr<Vx::LControl> button;
    RCPtr<ModulePage> s1, s2, led, remote, io, memory, serial;
};

// The device view whose reset actions are only counted.
class CountingDeviceView : public Vx::LDeviceView
{
public:
    CountingDeviceView(const RCPtr<Vx::LControl>& parent, const Text& name) : LDeviceView(parent, name) {}
    // Only the three reset actions are overridden, so the device view's own timing decides when
    // each fires; actions keeps the order they fired in.
    void ProcessResetPressed() override { actions.push_back("press"); }
    void ProcessResetHoldShort() override { actions.push_back("short"); }
    void ProcessResetHoldLong() override { actions.push_back("long"); }
    std::vector<std::string> actions;
};

class ResetTiming : public DeviceViews
{
protected:
    void SetUp() override
    {
        // A separate skin with its own top and a single module page, so the device view under test
        // is the counting class. The button is looked up the same way as in Build.
        h.factory->RegisterControlType(Text("Test.CountingDeviceView"), &Vx::CreateControl<CountingDeviceView>);
        const auto top = h.Describe("countingTop", nullptr, Rect{0, 0, 1280, 800}, "Framework.Panel");
        const auto counting = h.Describe("viewDevice", top, Rect{0, 0, 1280, 800}, "Test.CountingDeviceView");
        DescribeTabs(h, counting, Rect{0, 0, 1280, 800}, {{"only", kModulePage}});
        h.Describe("resetButton", counting, Rect{1100, 740, 160, 50}, "Framework.Button", 0xFF808080u, 7);
        VxTest::CaptureStderr quiet;
        ASSERT_FALSE(h.CreateTop("countingTop").IsNull());
        quiet.Finish();
        counter = h.Find<CountingDeviceView>({"viewDevice"});
        ASSERT_FALSE(counter.IsNull());
        button = h.Find<Vx::LControl>({"viewDevice", "resetButton"});
    }

    // Press, hold for the time in idle passes of 10 ms (the last pass at
    // exactly the time), release, one more pass.
    std::vector<std::string> Hold(std::uint32_t milliseconds)
    {
        counter->actions.clear();
        Press();
        // Time advances in 10 ms passes, with the last pass shortened so the total equals the hold
        // exactly; for example, 1001 ms is 100 passes of 10 and one of 1.
        for (std::uint32_t t = 0; t < milliseconds;)
        {
            const std::uint32_t step = std::min<std::uint32_t>(10, milliseconds - t);
            h.IdleAfter(step);
            t += step;
        }
        Release();
        h.IdleAfter(10);
        return counter->actions;
    }

    RCPtr<CountingDeviceView> counter;
};

using Actions = std::vector<std::string>;

TEST_F(ResetTiming, APressActsAtOnceAndEachHoldOnceAfterMoreThanOneAndThreeSeconds)
{
    struct Case
    {
        std::uint32_t held;
        Actions actions;
    };
    // Both thresholds are exclusive: a hold of exactly 1000 ms gives no short action but 1001
    // does, and 3000 gives no long action while 5000 does.
    const Case cases[] = {
        {500, {"press"}},
        {1000, {"press"}},
        {1001, {"press", "short"}},
        {3000, {"press", "short"}},
        {5000, {"press", "short", "long"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hold(c.held), c.actions) << c.held;
    // A stalled idle tick fires both at once, short first.
    counter->actions.clear();
    Press();
    // A single 4000 ms pass crosses both thresholds at once, and both actions still fire in order.
    h.IdleAfter(4000);
    EXPECT_EQ(counter->actions, (Actions{"press", "short", "long"}));
    Release();
}

TEST_F(ResetTiming, AHoldCountsAcrossTheTickCountsWrapEvenFromItsLastValue)
{
    // The press lands on the tick count's last value, the one that also
    // reads as -1.
    const std::uint32_t now = h.app->GetTickCount();
    // Advances the clock so the press falls on 0xFFFFFFFF exactly. The hold then runs across the
    // wrap to 0 and must still measure 3500 ms.
    h.Advance(0xFFFFFFFFu - now);
    ASSERT_EQ(h.app->GetTickCount(), 0xFFFFFFFFu);
    EXPECT_EQ(Hold(3500), (Actions{"press", "short", "long"}));
    EXPECT_FALSE(counter->IsResetHeld());

    // The second press falls 500 ticks before the last value. A 1200 ms hold crosses zero after
    // 500 ms and must still count as more than one second but less than three.
    h.Advance(0xFFFFFFFFu - h.app->GetTickCount() - 500);
    EXPECT_EQ(Hold(1200), (Actions{"press", "short"}));
}

TEST_F(DeviceViews, APressResetsTheFailedControlsOfAMidiTestAndAShortHoldTheWholeTest)
{
    Build();
    s1->Set(ITestModule::kFailed);
    s2->Set(ITestModule::kPassed);
    led->Set(ITestModule::kFailed);
    Select("ui", "switchTest");
    // The press resets only the failed control, s1; the passed s2 keeps its result.
    Press();
    EXPECT_EQ(s1->resets, 1);
    EXPECT_EQ(s2->resets, 0);
    EXPECT_EQ(s2->result, ITestModule::kPassed);
    // After 1001 ms the short hold resets the whole switch test, reaching s2, but not the led test
    // beside it.
    h.IdleAfter(1001);
    EXPECT_EQ(s2->resets, 1);
    EXPECT_EQ(led->resets, 0);
    h.IdleAfter(1000);
    // Released at 2001 ms, before the long hold, so the led test is never reset.
    Release();
    h.IdleAfter(2000);
    EXPECT_EQ(led->resets, 0) << "released before 3 s";
}

TEST_F(DeviceViews, OnAnyOtherTestAPressResetsItAShortHoldAddsNothingALongHoldResetsEveryTest)
{
    Build();
    memory->Set(ITestModule::kPassed);
    Select("system", "memoryTest");
    // On a test that is not a MIDI test, the press resets it at once and its result returns to
    // untested.
    Press();
    EXPECT_EQ(memory->resets, 1);
    EXPECT_EQ(memory->result, ITestModule::kUntested);
    h.IdleAfter(2000);
    EXPECT_EQ(memory->resets, 1);
    EXPECT_EQ(serial->resets + led->resets + s1->resets, 0);
    // At 3500 ms the long hold resets every test, so memory ends with two resets: one from the
    // press and one from the long hold.
    h.IdleAfter(1500);
    Release();
    for (const auto& test : {s1, s2, led, remote, io, memory, serial})
        EXPECT_GE(test->resets, 1) << test->GetName().GetCString();
    EXPECT_EQ(memory->resets, 2);
}

TEST_F(DeviceViews, APageWithoutItsOwnTabControlIsAnAssertionAndNothingIsReset)
{
    Build();
    view->GetTabControl()->SelectTab(Text("plain"));
    VxTest::CaptureStderr capture;
    // With "plain" selected there is no inner tab control to find a current test in. Two
    // assertions from DeviceView.cpp are expected over the press and the 1500 ms hold, and no test
    // is reset.
    Press();
    h.IdleAfter(1500);
    Release();
    const std::string err = capture.Finish();
    EXPECT_EQ(VxTest::AssertionsIn(err, "DeviceView.cpp"), 2) << err;
    for (const auto& test : {s1, s2, led, remote, io, memory, serial})
        EXPECT_EQ(test->resets, 0);
}

TEST_F(DeviceViews, TheSerialNumberMayBeScannedExactlyWhileEveryOtherTestHasPassed)
{
    Build();
    for (const auto& test : {s1, s2, led, remote, io})
        test->Set(ITestModule::kPassed);
    // Memory is the last non-serial test to pass, and that is when the gate opens for the serial
    // test.
    memory->Set(ITestModule::kPassed);
    ASSERT_FALSE(gCalls.serial.empty());
    EXPECT_EQ(gCalls.serial.back(), std::make_pair(std::string("serialTest"), true));

    // The serial test's own result never withdraws readiness.
    for (const Result result : {ITestModule::kFailed, ITestModule::kTesting, ITestModule::kUntested})
    {
        // Only the serial test's result changes here, and readiness stays true each time.
        serial->Set(result);
        EXPECT_TRUE(gCalls.serial.back().second) << result;
    }
    serial->Set(ITestModule::kFailed);
    // The two system results differ only by the serial test's failure.
    EXPECT_EQ(system->GetTestResultExceptSerialTest(), ITestModule::kPassed);
    EXPECT_EQ(system->GetTestResult(), ITestModule::kFailed);

    for (const Result result :
         {ITestModule::kUntested, ITestModule::kTesting, ITestModule::kInconclusive, ITestModule::kFailed})
    {
        // Once io leaves passed, the gate closes whatever result it moves to.
        io->Set(result);
        EXPECT_FALSE(gCalls.serial.back().second) << result;
    }
    serial->Set(ITestModule::kPassed);
    memory->Set(ITestModule::kUntested);
    // With memory untested, the system result without the serial test is untested, even though the
    // serial test has passed.
    EXPECT_EQ(system->GetTestResultExceptSerialTest(), ITestModule::kUntested);
}

TEST_F(DeviceViews, OnAttachTheRemotePlayerAndTheMonitorsGetTheirSetUp)
{
    Build();
    // Exactly one remote player set-up is recorded, for the remote start test. Its fields are
    // compared with the values recorded.
    ASSERT_EQ(gCalls.remote.size(), 1u);
    const Vx::RemotePlayerConfiguration& record = gCalls.remote[0].second;
    EXPECT_EQ(gCalls.remote[0].first, "remoteStartTest");
    EXPECT_TRUE(record.remoteStartMessage.IsEqual(Vx::MidiMessage::Make3(0x90, 0x33, 0x7F)));
    EXPECT_TRUE(record.remoteStopMessage.IsEqual(Vx::MidiMessage::Make3(0x90, 0x32, 0x7F)));
    EXPECT_TRUE(record.useAudioDevice);
    EXPECT_EQ(record.audioDeviceNamePattern, "RN12.*Direct hardware device without any conversions");
    EXPECT_EQ(record.reserved, 6);
    EXPECT_EQ(record.sampleRate, 44100.0);

    // The device page points its monitor first; the device view then all
    // that exist here with their length.
    std::vector<std::string> names;
    for (const auto& [name, setup] : gCalls.monitors)
    {
        names.push_back(name);
        EXPECT_TRUE(setup.listenWhileVisible);
    }
    // remoteStartTest appears twice: the first entry carries maxMessages 0 and the last carries
    // 16.
    EXPECT_EQ(names, (std::vector<std::string>{"remoteStartTest", "switchTest", "remoteStartTest"}));
    EXPECT_EQ(gCalls.monitors.front().second.maxMessages, 0);
    EXPECT_EQ(gCalls.monitors.back().second.maxMessages, 16);
    // The encoder, pot and platter tests are missing here: their steps end
    // after an assertion each.
    EXPECT_GE(VxTest::AssertionsIn(startup, "TabControlTestModuleView.h"), 3) << startup;
}

TEST_F(DeviceViews, APageLaidOutWithoutAMonitorIsLeftOutOfTheSetUpWithoutAnAssertion)
{
    Build(false);
    std::vector<std::string> names;
    for (const auto& [name, setup] : gCalls.monitors)
        names.push_back(name);
    // Without its monitor the switch test is left out, and only the two remote start entries
    // remain.
    EXPECT_EQ(names, (std::vector<std::string>{"remoteStartTest", "remoteStartTest"}));
    EXPECT_EQ(VxTest::AssertionsIn(startup, "DeviceViewPeers.cpp"), 0) << startup;
}

TEST_F(DeviceViews, AMonitorThatRefusesItsSetUpIsStillAnAssertion)
{
    // This hook refuses every set-up, so nothing is recorded. It replaces the constructor's hook,
    // and the destructor still clears it.
    Vx::RegisterMidiMonitorConfigurer([](Vx::LControl&, const Vx::MidiMonitorSetup&) { return false; });
    Build();
    EXPECT_TRUE(gCalls.monitors.empty());
    // The device page's own set-up, then the switch and remote start monitors.
    EXPECT_EQ(VxTest::AssertionsIn(startup, "DeviceViewPeers.cpp"), 3) << startup;
}

TEST(DeviceViewSkins, WithoutAResetButtonTheViewIsNotMade)
{
    VxTest::ViewHarness h;
    const Rect full{0, 0, 1280, 800};
    const auto top = h.Describe("top", nullptr, full, "Framework.Panel");
    const auto view = h.Describe("viewDevice", top, full, "TestApp.DeviceView");
    DescribeTabs(h, view, full, {{"plain", "Framework.Panel"}});
    VxTest::CaptureStderr capture;
    try
    {
        // CreateTop must throw a std::runtime_error whose message contains the exact substring
        // below. Reaching the next line fails the test.
        h.CreateTop("top");
        ADD_FAILURE() << "made without a reset button";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_NE(std::string(error.what()).find("Null Pointer : Cannot find child resetButton"), std::string::npos)
            << error.what();
    }
    capture.Finish();
}

// The start-up keys are sent once per process: the check runs in a process
// of its own.
TEST_F(DeviceViews, TwoReturnKeysGoOutTenIdlePassesApartOncePerProcess)
{
    // The threadsafe style re-executes the test binary for the child. The child therefore starts
    // in a fresh process where the once-per-process keys have not been sent yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Build();
            const std::string line = "LDeviceView::ProcessIdle Sending Key: Return";
            std::vector<int> passes;
            for (int pass = 0; pass < 30; ++pass)
            {
                VxTest::CaptureStderr capture;
                h.Idle();
                const std::string err = capture.Finish();
                // Records the pass number once per occurrence of the key line, so two keys in the
                // same pass appear twice.
                for (std::size_t at = err.find(line); at != std::string::npos; at = err.find(line, at + 1))
                    passes.push_back(pass);
            }
            for (const int pass : passes)
                std::fprintf(stderr, "key at pass %d\n", pass);
            std::exit(passes == std::vector<int>{0, 10} ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
} // namespace
