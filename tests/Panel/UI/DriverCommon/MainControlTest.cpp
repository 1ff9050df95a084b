// The main control, the one path between the views and the engine: on the
// application's skin in the views' harness, beside the real engine over the
// simulated device-control library, with a device module double as
// "viewDevice" that owns every id of the tree.

#include "Panel/UI/DriverCommon/MainControl.h"

#include "Panel/Engine/TestAppCommon/RootModuleEngine.h"
#include "Panel/Main/ControlRegistrations.h"
#include "Panel/UI/DeviceView.h"
#include "VxFramework/ControlBase/ControlFactory.h"
#include "VxFramework/Controls/Panel.h"
#include "VxFramework/Notification/NotificationCenter.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "sim/SimDeviceControl.h"
#include "tests/Panel/Main/ApplicationTestFactories.h"
#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/Variants.h"
#include "tests/support/ViewHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using Vx::ParamDescriptor;
using Vx::RCPtr;
using Vx::Variant;
using Text = Vx::StringT<char, unsigned short>;

// The device view as the device module that owns every id reaching it: it
// records each value and may act on it, as a view does, while the value is
// delivered.  Its pages, reset button and hooks are the real device view's.
class DeviceDouble : public Vx::LDeviceView
{
public:
    // Builds the real device view under the given parent and name, so its pages, reset button and
    // hooks stay as in the application.
    DeviceDouble(const RCPtr<Vx::LControl>& parent, const Text& name) : LDeviceView(parent, name) {}
    using LControl::SetValue;

    // Every id answers with this object itself, so whatever the main control routes to a module of
    // the tree lands in this double's SetValue.
    RCPtr<Vx::LParameterizedModule> GetModule(std::int32_t) override { return RCPtr<Vx::LParameterizedModule>(this); }
    // Records the value before running the hook, and the hook runs before SetValue returns, so a
    // test can act from inside a delivery that is still in progress.
    std::int32_t SetValue(const ParamDescriptor& descriptor, const Variant& value, std::uint32_t) override
    {
        seen.emplace_back(descriptor.mParamID, value);
        if (onValue)
            onValue(descriptor);
        return 0;
    }

    // In arrival order: after a batch the tests index it by id, so id 3 must sit at position 3.
    std::vector<std::pair<std::int32_t, Variant>> seen;
    // Empty unless a test sets it; only the write-back test uses it.
    std::function<void(const ParamDescriptor&)> onValue;
};

// The double first: the factory keeps a name's first registration.
void RegisterTypes(Vx::LControlFactory& factory)
{
    factory.RegisterControlType(Text("TestApp.DeviceView"), &Vx::CreateControl<DeviceDouble>);
    Vx::RegisterApplicationControlTypes(factory);
}

// The application's own harness setup, with the registration hook swapped so that the skin's
// device view is built as a DeviceDouble.
VxTest::HarnessSetup WithDeviceDouble()
{
    VxTest::HarnessSetup setup = VxTest::ViewHarness::Application();
    setup.registerApplicationTypes = &RegisterTypes;
    return setup;
}

// The default center, where the tests post module-state changes and listen for exit requests.
RCPtr<Vx::LNotificationCenter> Center()
{
    return Vx::LNotificationCenterManager::GetInstance()->GetCenter(
        Vx::LNotificationCenterManager::GetDefaultCenterName());
}

// Counts the application's exit requests.
class ExitRequests : public Vx::LNotificationClient
{
public:
    // Counts every notification it is registered for, whatever it carries; the tests register it
    // for exit requests only.
    Vx::NotificationHandlerResultCode Receive(const RCPtr<Vx::LNotificationDistributor>&,
                                              const Vx::ConstRCPtr<Vx::LNotification>&) override
    {
        ++count;
        return 0;
    }
    int count = 0;
};

class MainControlTest : public ::testing::Test
{
protected:
    // The provider hands out sEngine, which stays null until Start or a test sets it.
    MainControlTest() { Vx::SetRootModuleEngineProvider(&Engine); }

    // sEngine is static and outlives the fixture, so it is dropped here and the provider cleared,
    // and the next test starts with neither.
    ~MainControlTest() override
    {
        exits->UnregisterAll();
        sEngine = nullptr;
        Vx::SetRootModuleEngineProvider(nullptr);
    }

    // The engine as start-up starts it, then the application's main control.
    void Start()
    {
        // The engine is started before the main control is made, so the control finds a running
        // engine through the provider.
        sEngine = Vx::MakeRCPtr<Vx::LRootModuleEngine>();
        ASSERT_EQ(sEngine->Start(0), 0);
        // The cast yields null when the top is no main control, which the next line turns into a
        // failure.
        main = RCPtr<Vx::LMainControl>(dynamic_cast<Vx::LMainControl*>(h.CreateTop("mainControl").Get()));
        ASSERT_FALSE(main.IsNull());
        device = h.Find<DeviceDouble>({"viewDevice"});
        ASSERT_FALSE(device.IsNull());
        // The engine's first listing: every value, still empty.
        VxTest::CaptureStderr quiet;
        // The listing arrives on idle and its traces go to the captured stream; clearing seen
        // afterwards leaves each test only its own values.
        h.Idle();
        quiet.Finish();
        device->seen.clear();
    }

    // Idle passes until the device has seen the count of values.
    bool IdleUntilSeen(std::size_t count)
    {
        // A bound only for a product that hangs; each pass idles the views, then sleeps 2 ms to
        // let the delivering thread go on.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (device->seen.size() < count && std::chrono::steady_clock::now() < deadline)
        {
            h.Idle();
            std::this_thread::sleep_for(2ms);
        }
        // Exact equality: overshooting fails too, so with count 5 and six values seen the result
        // is false.
        return device->seen.size() == count;
    }

    // The simulated library's count of device writes; the tests take it before acting and compare
    // the difference.
    int DeviceWrites() const { return library.script().getCallCount(Vx::DeviceControlEntry::SetParamValue); }

    // Static, because the provider takes a plain function; it reads the shared sEngine.
    static RCPtr<Vx::LRootModuleEngine> Engine() { return sEngine; }
    static inline RCPtr<Vx::LRootModuleEngine> sEngine;

    // Declared before the harness, so it is built first and destroyed after the views.
    Sim::SimDeviceControlLibrary library;
    VxTest::ScopedApplicationTestFactories factories;
    VxTest::ViewHarness h{WithDeviceDouble()};
    RCPtr<Vx::LMainControl> main;
    RCPtr<DeviceDouble> device;
    RCPtr<ExitRequests> exits = Vx::MakeRCPtr<ExitRequests>();
};

TEST_F(MainControlTest, EveryIdOfTheTreeReachesTheDeviceModuleAndOthersAreTracedAsOwnerless)
{
    // The first id past the tree's.
    const std::int32_t end = static_cast<std::int32_t>(Vx::LRootModule::kParamCount);
    Start();
    // Each value is ten times its id, so the pair itself shows a mismatch: id 3 must arrive with
    // 30.
    Vx::ParamValues batch;
    for (std::int32_t id = 0; id < end; ++id)
        batch.SetValue(ParamDescriptor(id), Variant(id * 10));
    // Sent through the simulated library, so the values take the engine's real path to the main
    // control.
    library.script().sendBatch(&batch);
    ASSERT_TRUE(library.script().waitUntilSent(10000));
    ASSERT_TRUE(IdleUntilSeen(static_cast<std::size_t>(end)));
    for (std::int32_t id = 0; id < end; ++id)
    {
        // Position and id agree, so the values arrive in id order and none is dropped or doubled.
        EXPECT_EQ(device->seen[static_cast<std::size_t>(id)].first, id);
        EXPECT_EQ(device->seen[static_cast<std::size_t>(id)].second, Variant(id * 10));
    }

    device->seen.clear();
    VxTest::CaptureStderr capture;
    // Both calls still return 0; neither value reaches the device, and each is traced with its id
    // and value.
    EXPECT_EQ(main->DeliverParamValue(ParamDescriptor(end), Variant(7)), 0);
    EXPECT_EQ(main->DeliverParamValue(ParamDescriptor(-5), VxTest::Text("seven")), 0);
    const std::string err = capture.Finish();
    EXPECT_TRUE(device->seen.empty());
    EXPECT_EQ(VxTest::AssertionsIn(err, "RootModuleInterface.h"), 2) << err;
    EXPECT_NE(err.find("MainControl No Module for Received ParamID = " + std::to_string(end) + ", value = 7"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("MainControl No Module for Received ParamID = -5, value = seven"), std::string::npos) << err;
}

TEST_F(MainControlTest, BatchElementsThatAreNoTripleArriveAsIdMinusOneWithoutAValue)
{
    Start();
    Vx::ParamValues values;
    // Each element is read with the value first and the id second: {5, 3, none} reaches the device
    // as id 3 with value 5, and the two-element middle one is no triple.
    static_cast<Variant&>(values) = VxTest::MakeArray({VxTest::MakeArray({Variant(5), Variant(3), Variant()}),
                                                       VxTest::MakeArray({Variant(6), Variant(4)}),
                                                       VxTest::MakeArray({Variant(7), Variant(8), Variant()})});
    // Posted to the center and delivered on the next idle, not during the post.
    ASSERT_EQ(
        Center()->PostNotification(Vx::Nid::kParamModuleStateChange, Vx::MakeRCPtr<Vx::LParamValuesWrapper>(values)),
        0);
    // A payload of neither kind is refused.
    ASSERT_EQ(Center()->PostNotification(Vx::Nid::kParamModuleStateChange, Vx::MakeRCPtr<Vx::LHolder<int>>(3)), 0);
    VxTest::CaptureStderr capture;
    h.Idle();
    const std::string err = capture.Finish();
    // Only the two triples arrive; neither the two-element entry nor the int holder reaches the
    // device.
    ASSERT_EQ(device->seen.size(), 2u);
    EXPECT_EQ(device->seen[0], std::make_pair(3, Variant(5)));
    EXPECT_EQ(device->seen[1], std::make_pair(8, Variant(7)));
    EXPECT_NE(err.find("MainControl Received value T_NONE for ParamID = -1"), std::string::npos) << err;
    // Exactly one assertion from the main control over both bad inputs.
    EXPECT_EQ(VxTest::AssertionsIn(err, "MainControl.cpp"), 1) << err;
}

TEST_F(MainControlTest, TheDeviceTextAndTheConnectionAreTheDeviceViewsOwn)
{
    Start();
    struct Case
    {
        std::int32_t id;
        Variant value;
        int assertions;
    };
    // A text device string passes quietly, a number trips one assertion, and the connection takes
    // bool or text without one.
    const Case cases[] = {
        {Vx::LMainControl::kDeviceStringParamID, VxTest::Text("RN12"), 0},
        {Vx::LMainControl::kDeviceStringParamID, Variant(12), 1},
        {Vx::LMainControl::kConnectionParamID, Variant(true), 0},
        {Vx::LMainControl::kConnectionParamID, Variant(false), 0},
        {Vx::LMainControl::kConnectionParamID, VxTest::Text("yes"), 0},
    };
    for (const Case& c : cases)
    {
        VxTest::CaptureStderr capture;
        EXPECT_EQ(main->DeliverParamValue(ParamDescriptor(c.id), c.value), 0);
        const std::string err = capture.Finish();
        EXPECT_EQ(VxTest::AssertionsIn(err), c.assertions) << c.id << ": " << err;
    }
    // These ids stop at the main control, whatever their value.
    EXPECT_TRUE(device->seen.empty());
    // An empty connection value with the device list readable ends nothing.
    exits->Register(RCPtr<Vx::LNotificationDistributor>(Center()), Vx::Nid::kAppExitReq, 0);
    main->DeliverParamValue(ParamDescriptor(Vx::LMainControl::kConnectionParamID), Variant());
    h.Idle();
    EXPECT_EQ(exits->count, 0);
}

TEST_F(MainControlTest, AnUnreadableDeviceListEndsTheApplicationAfterOneBox)
{
    // Set before Start, so the device list is already unreadable when the engine starts.
    library.script().setResult(Vx::DeviceControlEntry::FindRemoteDevices, -1);
    Start();
    exits->Register(RCPtr<Vx::LNotificationDistributor>(Center()), Vx::Nid::kAppExitReq, 0);
    // Cleared so that only what this delivery shows is compared.
    h.log.clear();
    main->DeliverParamValue(ParamDescriptor(Vx::LMainControl::kConnectionParamID), Variant());
    h.Idle();
    // Exactly one message box, with its title, text and trailing code.
    EXPECT_EQ(h.log, (VxTest::Log{"message:Hardware configuration error:The controller boards of this unit could not "
                                  "be listed. Check the board cables and power, then start the test application "
                                  "again.:16"}));
    // The box is followed by a single exit request, not one per idle.
    EXPECT_EQ(exits->count, 1);
}

TEST_F(MainControlTest, AValueBeingDeliveredIsNotWrittenBackOnTheDeliveringThread)
{
    Start();
    // A baseline, since the count is cumulative over the fixture.
    const int before = DeviceWrites();
    // Both writes are made while the delivery of id 12 is still open.
    device->onValue = [&](const ParamDescriptor& descriptor) {
        // The delivered id itself, then the view's aggregate.
        main->OnValueChangedInternal(descriptor, Variant(std::int8_t{1}));
        main->OnValueChangedInternal(ParamDescriptor(0), Variant(std::int8_t{2}));
    };
    main->DeliverParamValue(ParamDescriptor(12), Variant(std::int8_t{1}));
    // One write, and it is id 0's: the delivered id 12 is held back while another id passes.
    EXPECT_EQ(DeviceWrites(), before + 1);
    EXPECT_EQ(library.script().getLastCall(Vx::DeviceControlEntry::SetParamValue).paramID, 0);

    // Another key of the same id is another descriptor.
    main->DeliverParamValue(ParamDescriptor(12, Variant(1)), Variant(std::int8_t{1}));
    // Again a single write, id 0's: the delivered descriptor with its key is held back just as
    // plain 12 was.
    EXPECT_EQ(DeviceWrites(), before + 2);

    // Outside a delivery, and from another thread during one, writes pass.
    device->onValue = nullptr;
    // No delivery is open, so the write for id 12 goes through.
    main->OnValueChangedInternal(ParamDescriptor(12), Variant(std::int8_t{2}));
    EXPECT_EQ(DeviceWrites(), before + 3);
    device->onValue = [&](const ParamDescriptor& descriptor) {
        // The join keeps the delivery open until the worker has written, so the write passes while
        // the delivery is under way, on another thread.
        std::thread worker([&] { main->OnValueChangedInternal(descriptor, Variant(std::int8_t{3})); });
        worker.join();
    };
    main->DeliverParamValue(ParamDescriptor(12), Variant(std::int8_t{1}));
    EXPECT_EQ(DeviceWrites(), before + 4);
    // The last write is the worker's id 12, not an id 0 from the hook.
    EXPECT_EQ(library.script().getLastCall(Vx::DeviceControlEntry::SetParamValue).paramID, 12);
}

TEST_F(MainControlTest, WithoutADeviceViewItTracesTheMissingChildAndRoutesNothing)
{
    sEngine = Vx::MakeRCPtr<Vx::LRootModuleEngine>();
    ASSERT_EQ(sEngine->Start(0), 0);
    // A top of the main control's class with no children, so it has no viewDevice.
    h.Describe("bare", nullptr, Vx::RectT<double>{0, 0, 1280, 800}, "TestApp.MainControl");
    VxTest::CaptureStderr capture;
    main = RCPtr<Vx::LMainControl>(dynamic_cast<Vx::LMainControl*>(h.CreateTop("bare").Get()));
    ASSERT_FALSE(main.IsNull());
    // With the child missing, the device stays null rather than failing the creation.
    EXPECT_TRUE(main->GetDevice().IsNull());
    // With no device, even an id of the tree is traced as ownerless.
    main->DeliverParamValue(ParamDescriptor(5), Variant(1));
    // The connection value finds no device view either, and adds no assertion of its own from the
    // main control.
    main->DeliverParamValue(ParamDescriptor(Vx::LMainControl::kConnectionParamID), Variant(true));
    const std::string err = capture.Finish();
    EXPECT_NE(err.find("Null Pointer : LMainControl couldn't find viewDevice"), std::string::npos) << err;
    EXPECT_EQ(VxTest::AssertionsIn(err, "MainControl.cpp"), 1) << err;
    EXPECT_NE(err.find("MainControl No Module for Received ParamID = 5, value = 1"), std::string::npos) << err;
}
} // namespace
