/*
 * Checks the transport that links the panel to a device-control client library, first with no
 * library bound and then with a simulated one. Without a binding, it answers a few device-level
 * ids itself and refuses everything else. With the library, calls go through with the remembered
 * device, device lists are polled, and batches pushed by the library reach a Receiver on a
 * separate delivery thread, in order. Each fixture test needs Initialize first and Attach
 * (receiver set, enabled, connected) before any batch is sent. The DestructionObserver base lets
 * TearDown wait until the transport and any thread that released it have ended.
 */
#include "Panel/Engine/TestAppCommon/DeviceCommunicationInterface.h"

#include "sim/SimDeviceControl.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ThreadEnd.h"
#include "tests/support/Variants.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Sim::SimDeviceControlLibrary;
using Vx::DeviceControlEntry;
using Vx::LDeviceCommunicationInterface;
using Vx::ParamDescriptor;
using Vx::ParamValues;
using Vx::Variant;
using VxTest::MakeArray;
using VxTest::Text;
using Transport = Vx::RCPtr<LDeviceCommunicationInterface>;

// Upper bound for every wait on the delivery thread or the transport's end, so a failure shows up
// as a false result rather than a hang.
constexpr auto kLongWait = std::chrono::seconds(10);

// A batch of one value: id n, value n * 10.
ParamValues Batch(std::int32_t n)
{
    // Example: Batch(3) holds id 3 with value 30, and Receiver::Ids checks that same value == id *
    // 10 rule on every batch it reports.
    ParamValues batch;
    batch.SetValue(ParamDescriptor(n), Variant(n * 10));
    return batch;
}

// Takes the values delivered and the threads they came on; can hold the
// first delivery until the test opens it, and refuse a batch by id.
class Receiver : public Vx::DeviceCommunicationReceiver
{
public:
    // Runs on the delivery thread, except for id -4, which the transport echoes on the caller's
    // thread. Only the first call can be held, since entered is true for every later call. A
    // refused batch throws before it is recorded, so it never appears in batches or threads.
    void ApplyValues(const ParamValues& values) override
    {
        std::unique_lock<std::mutex> guard(lock);
        // entered is set and signalled before the hold, so WaitUntilEntered returns while this
        // delivery is still blocked waiting for Open.
        const bool hold = holdFirst && !entered;
        entered = true;
        changed.notify_all();
        if (hold)
            changed.wait(guard, [this] { return open; });
        Variant value;
        Variant key;
        std::int32_t id = 0;
        // Only a single-entry batch whose id equals refusedID throws; the logic_error text shows
        // up in the transport's "not applied" trace.
        if (values.GetEntryCount() == 1 && values.GetEntry(0, value, id, key) == 0 && id == refusedID)
            throw std::logic_error("refused id");
        batches.push_back(values);
        threads.push_back(std::this_thread::get_id());
        // Set only after the batch is recorded, so a thread that reads it under the lock can tell
        // whether a delivery had fully completed.
        finished = true;
        changed.notify_all();
    }
    // Nothing in these tests uses other messages, so any that arrive fail.
    std::int32_t ReceiveOther(void*) override { return Vx::VXR_E_FAIL; }

    // Returns false if fewer than count batches arrive within kLongWait, so callers ASSERT on it
    // rather than block forever.
    bool WaitForBatches(std::size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, kLongWait, [&] { return batches.size() >= count; });
    }
    bool WaitUntilEntered()
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, kLongWait, [&] { return entered; });
    }
    void Open()
    {
        const std::lock_guard<std::mutex> guard(lock);
        open = true;
        changed.notify_all();
    }
    // Reads the first entry's id from each batch in delivery order, and also checks each value
    // against the Batch rule.
    std::vector<std::int32_t> Ids()
    {
        const std::lock_guard<std::mutex> guard(lock);
        std::vector<std::int32_t> ids;
        for (const ParamValues& batch : batches)
        {
            Variant value;
            Variant key;
            std::int32_t id = 0;
            EXPECT_EQ(batch.GetEntry(0, value, id, key), 0);
            EXPECT_EQ(value.GetInt32(), id * 10);
            ids.push_back(id);
        }
        return ids;
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<ParamValues> batches;
    std::vector<std::thread::id> threads;
    // Both flags stay false unless a test sets holdFirst, and open is set only by Open.
    bool holdFirst = false;
    bool entered = false;
    bool open = false;
    bool finished = false;
    // No Batch in these tests uses -1000, so by default nothing is refused.
    std::int32_t refusedID = -1000;
};

// An empty directory: the transport's library is looked up there.
class EmptyDirectory
{
public:
    // mkdtemp replaces the XXXXXX in place with a unique name; the destructor's rmdir removes it
    // only while it is still empty.
    EmptyDirectory()
    {
        char path[] = "/tmp/vx-no-device-control-XXXXXX";
        if (mkdtemp(path) == nullptr)
            throw std::runtime_error("no temporary directory");
        mPath = path;
    }
    ~EmptyDirectory() { rmdir(mPath.c_str()); }
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};

// The transport is not initialized, so it has no library binding; the WithoutBinding tests depend
// on this.
Transport MakeTransport()
{
    return Transport(new LDeviceCommunicationInterface);
}

// --- Without a binding ---------------------------------------------------

TEST(DeviceCommunicationWithoutBinding, AnswersTheDeviceLevelNamesItself)
{
    struct Case
    {
        std::int32_t id;
        std::int32_t result;
        Variant value;
    };
    // Each case gives the id, the expected result and the value afterwards. Id -8 leaves the
    // initial 99 untouched, while the failing ids reset the value to an empty Variant.
    const Case cases[] = {
        {-2, 0, Variant(true)},
        {-9, 0, Text("KAVRIS DJ")},
        {-10, 0, Text("RN31TestApp")},
        {-8, -1, Variant(99)},
        {5, Vx::VXR_E_FAIL, Variant()},
        {-4, Vx::VXR_E_FAIL, Variant()},
        {-241, Vx::VXR_E_FAIL, Variant()},
    };
    const Transport transport = MakeTransport();
    for (const Case& c : cases)
    {
        Variant value(99);
        EXPECT_EQ(transport->GetParamValue(ParamDescriptor(c.id), value), c.result) << c.id;
        EXPECT_EQ(value, c.value) << c.id;
    }
    EXPECT_TRUE(transport->IsConnected());
    EXPECT_TRUE(transport->IsDeviceConnected());
    std::int32_t status = 7;
    EXPECT_EQ(transport->GetLocalStatus(status), 0);
    EXPECT_EQ(status, 0);
}

TEST(DeviceCommunicationWithoutBinding, ForwardingFailsAndWritesAreRefused)
{
    const Transport transport = MakeTransport();
    Receiver receiver;
    const Vx::Array<Vx::GUID> filter;
    Vx::Array<Variant> devices;
    Variant value;
    Vx::DeviceInfo info;
    // With no binding, each forwarding call returns -1, whatever arguments it gets.
    EXPECT_EQ(transport->WaitForDeviceListChange(filter, devices, 0), -1);
    EXPECT_EQ(transport->FindRemoteDevices(filter, devices), -1);
    EXPECT_EQ(transport->ConnectDevice(Text("unit")), -1);
    EXPECT_EQ(transport->RequestParamValues(Vx::ParamDescriptors()), -1);
    EXPECT_EQ(transport->RequestParamValue(ParamDescriptor(1)), -1);
    EXPECT_EQ(transport->GetParamRanges(nullptr, nullptr), -1);
    EXPECT_EQ(transport->GetParamValues(nullptr, nullptr), -1);
    EXPECT_EQ(transport->SetParamValues(ParamValues()), -1);
    EXPECT_EQ(transport->GetConnectedDevice(value), -1);
    EXPECT_EQ(transport->DisconnectDevice(), -1);
    EXPECT_EQ(transport->GetDeviceInfo(Text("unit"), info), -1);
    EXPECT_EQ(transport->GetDeviceParam(value), -1);
    EXPECT_EQ(transport->SetDeviceParam(value), -1);
    {
        VxTest::CaptureStderr capture;
        // This one call also raises a JUCE assertion naming the transport's source file, and the
        // test checks that text.
        EXPECT_EQ(transport->RequestParamRanges(Vx::ParamRanges()), -1);
        EXPECT_NE(capture.Finish().find("JUCE Assertion failure in DeviceCommunicationInterface.cpp:"),
                  std::string::npos);
    }

    // No receiver: every write is refused.
    EXPECT_EQ(transport->SetParamValue(ParamDescriptor(-8), Variant(1)), Vx::VXR_E_FAIL);
    EXPECT_EQ(transport->SetParamValue(ParamDescriptor(-4), Variant(1)), Vx::VXR_E_FAIL);
    EXPECT_FALSE(transport->NotifyConnectionState(1));
    transport->SetReceiver(&receiver);
    // Once a receiver is set, id -8 returns -1, while 5 and -240 still return VXR_E_FAIL.
    EXPECT_EQ(transport->SetParamValue(ParamDescriptor(-8), Variant(1)), -1);
    EXPECT_EQ(transport->SetParamValue(ParamDescriptor(5), Variant(1)), Vx::VXR_E_FAIL);
    EXPECT_EQ(transport->SetParamValue(ParamDescriptor(-240), Variant(1)), Vx::VXR_E_FAIL);
    // receiver is declared after transport, so it is destroyed first; clearing it here leaves the
    // transport with no pointer to a dead receiver.
    transport->SetReceiver(nullptr);
}

TEST(DeviceCommunicationWithoutBinding, FindDevicesAnswersOneIdentifierWithoutTheLibrary)
{
    const Transport transport = MakeTransport();
    Vx::Array<Variant> devices;
    // With no library, the answer is a single empty Variant.
    EXPECT_EQ(transport->FindDevices(Vx::Array<Vx::GUID>(), devices), 0);
    ASSERT_EQ(devices.GetCount(), 1u);
    EXPECT_EQ(devices.GetAtConst(0)->GetTag(), Variant::T_NONE);
    devices.Add(Text("b"));
    *devices.GetAt(0) = Text("a");
    // The second call cuts the array back to one entry but leaves that entry's "a" as it was, so
    // existing identifiers are kept.
    EXPECT_EQ(transport->FindDevices(Vx::Array<Vx::GUID>(), devices), 0);
    ASSERT_EQ(devices.GetCount(), 1u);
    EXPECT_EQ(*devices.GetAtConst(0), Text("a"));
}

TEST(DeviceCommunicationWithoutBinding, InitializedWithNoLibraryAsksTheFailingBinding)
{
    const EmptyDirectory directory;
    // Points the library lookup at the empty directory for this scope, so Initialize finds no
    // library and binds one that fails.
    const Vx::ScopedDeviceControlClientDirectory lookup(directory.Path());
    const Transport transport = MakeTransport();
    EXPECT_EQ(transport->Initialize(), 0);
    // A second Initialize returns 1 rather than binding again.
    EXPECT_EQ(transport->Initialize(), 1);
    Variant value;
    // Once initialized, even -10, which the unbound transport answers itself, is passed to the
    // failing binding and returns -1.
    EXPECT_EQ(transport->GetParamValue(ParamDescriptor(-10), value), -1);
    Vx::Array<Variant> devices;
    EXPECT_EQ(transport->WaitForDeviceListChange(Vx::Array<Vx::GUID>(), devices, 0), Vx::VXR_E_FAIL);
    EXPECT_EQ(transport->FindRemoteDevices(Vx::Array<Vx::GUID>(), devices), -1);
}

// --- With the simulated library ------------------------------------------

// Tells when the transport is wholly gone and, when its last release was on
// the delivery thread, when that thread has ended too: until then the thread
// may still be in the transport's destructor, disconnecting and releasing the
// library.  A virtual base named first is destroyed last, after every part of
// the transport.
class DestructionObserver
{
protected:
    explicit DestructionObserver(const VxTest::ThreadEndSignal& ended)
        : mEnded(ended), mCreator(std::this_thread::get_id())
    {
    }
    ~DestructionObserver()
    {
        // Destruction on the creating thread means no delivery thread holds the transport, so the
        // signal fires at once. Otherwise it fires only when the releasing thread ends.
        if (std::this_thread::get_id() == mCreator)
            mEnded.Set();
        else
            mEnded.ArmOnThisThread();
    }

private:
    const VxTest::ThreadEndSignal& mEnded;
    const std::thread::id mCreator;
};

// Private virtual inheritance puts the observer outside the transport's interface;
// ObservedTransport is used only through Transport pointers.
class ObservedTransport : private virtual DestructionObserver, public LDeviceCommunicationInterface
{
public:
    explicit ObservedTransport(const VxTest::ThreadEndSignal& ended) : DestructionObserver(ended) {}
};

class DeviceCommunication : public ::testing::Test
{
protected:
    // library is declared before transport, so it is loaded by the time Initialize runs and the
    // simulated library is the one that gets bound.
    void SetUp() override { ASSERT_EQ(transport->Initialize(), 0); }
    void TearDown() override { Release(); }

    // Returns once the transport is gone and no thread of it is left.
    void Release()
    {
        // Dropping this last test-held reference starts the transport's destruction; ended then
        // confirms that no thread is still inside it.
        transport = nullptr;
        ASSERT_TRUE(ended.Wait(kLongWait));
    }

    Sim::DeviceControlScript& Script() { return library.script(); }

    // Connects to "unit-1" with the receiver attached and enabled.
    void Attach()
    {
        transport->SetReceiver(&receiver);
        transport->SetReceiverEnabled(true);
        ASSERT_EQ(transport->ConnectDevice(Text("unit-1")), 0);
    }

    void Send(std::int32_t n)
    {
        const ParamValues batch = Batch(n);
        // Hands the batch to the simulated library, which pushes it to the connected transport for
        // delivery.
        Script().sendBatch(&batch);
    }

    const SimDeviceControlLibrary library;
    Receiver receiver;
    const VxTest::ThreadEndSignal ended;
    // Declared last, so it is destroyed first; ended and library therefore outlive it even when
    // TearDown's Release failed.
    Transport transport{new ObservedTransport(ended)};
};

TEST_F(DeviceCommunication, ForwardsWithTheRememberedDevice)
{
    // The library's result 2 is passed back unchanged, and the library is handed the transport's
    // own address as the first pointer.
    Script().setResult(DeviceControlEntry::ConnectDevice, 2);
    EXPECT_EQ(transport->ConnectDevice(Text("unit-1")), 2);
    const auto connect = Script().getLastCall(DeviceControlEntry::ConnectDevice);
    EXPECT_EQ(connect.device, Text("unit-1"));
    EXPECT_EQ(connect.pointers[0], static_cast<const void*>(transport.Get()));

    Script().setResult(DeviceControlEntry::RequestParamRanges, 5);
    EXPECT_EQ(transport->RequestParamRanges(Vx::ParamRanges()), 5);
    // A single-id request is forwarded as a RequestParamValues call, which the loop below checks
    // for unit-1.
    EXPECT_EQ(transport->RequestParamValue(ParamDescriptor(-8)), 0);
    EXPECT_EQ(transport->DisconnectDevice(), 0);
    for (const DeviceControlEntry entry :
         {DeviceControlEntry::RequestParamRanges, DeviceControlEntry::RequestParamValues,
          DeviceControlEntry::DisconnectDevice})
        EXPECT_EQ(Script().getLastCall(entry).device, Text("unit-1"));

    // Still remembered after the disconnection.
    Variant device;
    EXPECT_EQ(transport->GetConnectedDevice(device), 0);
    EXPECT_EQ(device, Text("unit-1"));

    // Device information is asked of the device given.
    Vx::DeviceInfo info;
    // The failing result is passed back, and info stays unavailable.
    Script().setResult(DeviceControlEntry::GetDeviceInfo, -3);
    EXPECT_EQ(transport->GetDeviceInfo(Text("unit-2"), info), -3);
    EXPECT_FALSE(info.IsAvailable());
    EXPECT_EQ(Script().getLastCall(DeviceControlEntry::GetDeviceInfo).device, Text("unit-2"));

    // The device parameter is id -8 with an empty key.
    Script().setParamValue(Variant(42));
    Variant value;
    EXPECT_EQ(transport->GetDeviceParam(value), 0);
    EXPECT_EQ(value, Variant(42));
    // GetDeviceParam reads id -8 through the library's GetParamValue.
    EXPECT_EQ(Script().getLastCall(DeviceControlEntry::GetParamValue).paramID, -8);
    EXPECT_EQ(transport->SetDeviceParam(Variant(43)), 0);
    const auto set = Script().getLastCall(DeviceControlEntry::SetParamValue);
    EXPECT_EQ(set.paramID, -8);
    EXPECT_EQ(set.key.GetTag(), Variant::T_NONE);
    EXPECT_EQ(set.argument, Variant(43));
}

TEST_F(DeviceCommunication, ReadsEveryIdThroughTheLibrary)
{
    // Once bound, even the ids the unbound transport answered itself (-10, -9, -2) are read from
    // the library.
    Script().setParamValue(Text("from the device"));
    for (const std::int32_t id : {-10, -9, -2, 7})
    {
        Variant value;
        EXPECT_EQ(transport->GetParamValue(ParamDescriptor(id), value), 0) << id;
        EXPECT_EQ(value, Text("from the device")) << id;
    }
    Script().setResult(DeviceControlEntry::GetParamValue, -6);
    Variant value;
    EXPECT_EQ(transport->GetParamValue(ParamDescriptor(-10), value), -6);
}

TEST_F(DeviceCommunication, WritesGoToTheLibraryExceptTheRefusedAndTheConnectionValue)
{
    transport->SetReceiver(&receiver);
    Script().setResult(DeviceControlEntry::SetParamValue, 4);
    EXPECT_EQ(transport->SetParamValue(ParamDescriptor(5), Variant(1)), 4);
    // These three ids are refused before the library is reached: the call count stays at the
    // single write for id 5.
    for (const std::int32_t id : {-242, -241, -240})
        EXPECT_EQ(transport->SetParamValue(ParamDescriptor(id), Variant(1)), Vx::VXR_E_FAIL) << id;
    EXPECT_EQ(Script().getCallCount(DeviceControlEntry::SetParamValue), 1);

    // -4 comes back at once, on this thread, as [[value, connected], -4, empty].
    EXPECT_EQ(transport->SetParamValue(ParamDescriptor(-4), Variant(7)), 0);
    EXPECT_EQ(Script().getCallCount(DeviceControlEntry::SetParamValue), 1);
    ASSERT_EQ(receiver.batches.size(), 1u);
    EXPECT_EQ(receiver.threads[0], std::this_thread::get_id());
    Variant value;
    Variant key;
    std::int32_t id = 0;
    ASSERT_EQ(receiver.batches[0].GetEntryCount(), 1u);
    ASSERT_EQ(receiver.batches[0].GetEntry(0, value, id, key), 0);
    EXPECT_EQ(id, -4);
    EXPECT_EQ(key.GetTag(), Variant::T_NONE);
    EXPECT_EQ(value, MakeArray({Variant(std::int64_t{7}), Variant(true)}));
    // Cleared before receiver is destroyed, because the fixture's transport outlives this test
    // body.
    transport->SetReceiver(nullptr);
}

TEST_F(DeviceCommunication, ListsDevicesAndRefusesAListThatIsNoArray)
{
    const Vx::Array<Vx::GUID> filter;
    Vx::Array<Variant> devices;
    Script().setDeviceList(MakeArray({Text("a"), Variant(2)}));
    // A positive result is passed back together with the listed devices; the plain listing is
    // flagged explicit and carries no filters.
    Script().setResult(DeviceControlEntry::FindRemoteDevices, 1);
    EXPECT_EQ(transport->FindRemoteDevices(filter, devices), 1);
    ASSERT_EQ(devices.GetCount(), 2u);
    EXPECT_EQ(*devices.GetAtConst(0), Text("a"));
    EXPECT_EQ(*devices.GetAtConst(1), Variant(2));
    const auto call = Script().getLastCall(DeviceControlEntry::FindRemoteDevices);
    EXPECT_EQ(call.explicitListing, 1);
    EXPECT_EQ(call.filterCount, 0u);

    Script().setResult(DeviceControlEntry::FindRemoteDevices, 0);
    // A list that is no array is refused with VXR_E_FAIL and a trace line, and devices keeps the
    // earlier two entries.
    Script().setDeviceList(Variant(3));
    {
        VxTest::CaptureStderr capture;
        EXPECT_EQ(transport->FindRemoteDevices(filter, devices), Vx::VXR_E_FAIL);
        EXPECT_NE(capture.Finish().find("device list refused"), std::string::npos);
    }
    EXPECT_EQ(devices.GetCount(), 2u) << "the list is kept";

    // Nothing written: no devices.
    Script().setDeviceList(Variant());
    EXPECT_EQ(transport->FindRemoteDevices(filter, devices), 0);
    EXPECT_EQ(devices.GetCount(), 0u);

    // A negative library result is passed back and devices is left as it was, including the added
    // "kept".
    Script().setResult(DeviceControlEntry::FindRemoteDevices, -2);
    devices.Add(Text("kept"));
    EXPECT_EQ(transport->FindRemoteDevices(filter, devices), -2);
    EXPECT_EQ(devices.GetCount(), 1u);
}

TEST_F(DeviceCommunication, WaitingListsEveryQuarterSecondUntilTheTimeout)
{
    struct Case
    {
        std::uint32_t timeout;
        int listings;
    };
    // The listing count is 1 + ceil(timeout / 250). Example: 251 ms gives 1 + 2 = 3, and 1500 ms
    // gives 1 + 6 = 7. A result of 1 means the list never changed.
    const Case cases[] = {{0, 1}, {1, 2}, {250, 2}, {251, 3}, {1500, 7}};
    for (const Case& c : cases)
    {
        // Clears the call counts and the device list between cases, so each count starts from
        // zero.
        library.script().reset();
        Vx::Array<Variant> devices;
        EXPECT_EQ(transport->WaitForDeviceListChange(Vx::Array<Vx::GUID>(), devices, c.timeout), 1) << c.timeout;
        EXPECT_EQ(Script().getCallCount(DeviceControlEntry::FindRemoteDevices), c.listings) << c.timeout;
        // Polling listings are not explicit, unlike FindRemoteDevices called directly.
        EXPECT_EQ(Script().getLastCall(DeviceControlEntry::FindRemoteDevices).explicitListing, 0);
        EXPECT_EQ(devices.GetCount(), 0u);
    }
}

TEST_F(DeviceCommunication, WaitingEndsWhenTheListChanges)
{
    // A device appears while the transport waits.
    std::thread plug([this] {
        // Changes the list only after the first listing has happened, so the wait must see a
        // change between two listings.
        while (Script().getCallCount(DeviceControlEntry::FindRemoteDevices) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Script().setDeviceList(MakeArray({Text("unit-1")}));
    });
    Vx::Array<Variant> devices;
    EXPECT_EQ(transport->WaitForDeviceListChange(Vx::Array<Vx::GUID>(), devices, 10000), 0);
    plug.join();
    ASSERT_EQ(devices.GetCount(), 1u);
    EXPECT_EQ(*devices.GetAtConst(0), Text("unit-1"));

    // Same count, another device: changed at the first listing.
    Script().setDeviceList(MakeArray({Text("unit-2")}));
    EXPECT_EQ(transport->WaitForDeviceListChange(Vx::Array<Vx::GUID>(), devices, 10000), 0);
    EXPECT_EQ(*devices.GetAtConst(0), Text("unit-2"));

    // A failing listing ends the wait and leaves the last listing.
    Script().setResult(DeviceControlEntry::FindRemoteDevices, -1);
    EXPECT_EQ(transport->WaitForDeviceListChange(Vx::Array<Vx::GUID>(), devices, 10000), Vx::VXR_E_FAIL);
    EXPECT_EQ(*devices.GetAtConst(0), Text("unit-2"));
}

TEST_F(DeviceCommunication, DeliversBatchesInOrderOnItsOwnThread)
{
    Attach();
    // The repeated 1 checks that equal batches are neither merged nor dropped.
    const std::vector<std::int32_t> sent{3, 1, 4, 1, 5, 9, 2, 6};
    for (const std::int32_t n : sent)
        Send(n);
    ASSERT_TRUE(receiver.WaitForBatches(sent.size()));
    EXPECT_EQ(receiver.Ids(), sent);
    for (const std::thread::id thread : receiver.threads)
    {
        EXPECT_NE(thread, std::this_thread::get_id());
        // Every batch arrives on one thread, and that thread is not the test thread.
        EXPECT_EQ(thread, receiver.threads[0]);
    }
}

TEST_F(DeviceCommunication, BatchesQueuedDuringADeliveryFollowInOrder)
{
    // Batches 2 and 3 are sent while batch 1 is held inside ApplyValues. waitUntilSent makes sure
    // the library has handed both over before Open lets delivery go on.
    receiver.holdFirst = true;
    Attach();
    Send(1);
    ASSERT_TRUE(receiver.WaitUntilEntered());
    Send(2);
    Send(3);
    ASSERT_TRUE(Script().waitUntilSent(10000));
    receiver.Open();
    ASSERT_TRUE(receiver.WaitForBatches(3));
    EXPECT_EQ(receiver.Ids(), (std::vector<std::int32_t>{1, 2, 3}));
}

TEST_F(DeviceCommunication, BadBatchesAreDroppedAndTheRestDelivered)
{
    receiver.refusedID = 2;
    Attach();
    VxTest::CaptureStderr capture;
    Send(1);
    // A null batch from the library is dropped with a trace line instead of being delivered.
    Script().sendBatch(nullptr);
    Send(2); // the receiver throws on it
    Send(3);
    ASSERT_TRUE(receiver.WaitForBatches(2));
    // Waits for both the deliveries and the library's sends, so every trace line is in the capture
    // before it is finished.
    ASSERT_TRUE(Script().waitUntilSent(10000));
    EXPECT_EQ(receiver.Ids(), (std::vector<std::int32_t>{1, 3}));
    const std::string text = capture.Finish();
    EXPECT_NE(text.find("empty batch from the client library dropped"), std::string::npos) << text;
    EXPECT_NE(text.find("received batch not applied: refused id"), std::string::npos) << text;
}

TEST_F(DeviceCommunication, DisablingWaitsForTheDeliveryAndDropsWhatFollows)
{
    receiver.holdFirst = true;
    Attach();
    Send(1);
    ASSERT_TRUE(receiver.WaitUntilEntered());
    Send(2);
    ASSERT_TRUE(Script().waitUntilSent(10000));

    // Disabling waits for the batch being applied; the batch behind it is dropped.
    std::atomic<bool> returned{false};
    bool finishedAtReturn = false;
    // Disables from another thread, then reads finished under the receiver's lock as soon as
    // SetReceiverEnabled returns.
    std::thread disabler([&] {
        transport->SetReceiverEnabled(false);
        const std::lock_guard<std::mutex> guard(receiver.lock);
        finishedAtReturn = receiver.finished;
        returned = true;
    });
    // The enabled flag clears before the disable waits, so this spin ends while batch 1 is still
    // held.
    while (transport->IsReceiverEnabled())
        std::this_thread::yield();
    EXPECT_FALSE(returned) << "returned while a batch was being applied";
    receiver.Open();
    disabler.join();
    // finished was already true when the disable returned, so the disable waited for the whole
    // delivery and not just for its start.
    EXPECT_TRUE(finishedAtReturn);
    EXPECT_EQ(receiver.Ids(), (std::vector<std::int32_t>{1}));

    // Enabled again, the next batch comes through.
    transport->SetReceiverEnabled(true);
    Send(3);
    ASSERT_TRUE(receiver.WaitForBatches(2));
    EXPECT_EQ(receiver.Ids(), (std::vector<std::int32_t>{1, 3}));
}

TEST_F(DeviceCommunication, ReleaseDisconnectsReleasesTheLibraryAndEndsTheThread)
{
    Attach();
    Send(1);
    ASSERT_TRUE(receiver.WaitForBatches(1));
    transport->SetReceiverEnabled(false);
    // Release disconnects the remembered device once and releases the library once, as the counts
    // below show.
    Release();
    EXPECT_EQ(Script().getCallCount(DeviceControlEntry::DisconnectDevice), 1);
    EXPECT_EQ(Script().getLastCall(DeviceControlEntry::DisconnectDevice).device, Text("unit-1"));
    EXPECT_EQ(Script().getCallCount(DeviceControlEntry::ReleaseAll), 1);
}

TEST(DeviceCommunicationRelease, JoinsAnIdleDeliveryThreadPromptly)
{
    // Run apart with a limit far below the threader's 60-second wait, which
    // is what a release that missed its thread would take.
    const auto result = VxTest::RunInChild(
        [] {
            // Each transport is made and dropped at once without Initialize; the child's exit
            // within 20 seconds shows that every release ends its idle thread.
            for (int i = 0; i < 20; ++i)
                MakeTransport();
            return 0;
        },
        std::chrono::seconds(20));
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0);
}

TEST(DeviceCommunicationRelease, LastReferenceDroppedDuringADeliveryEndsOnTheDeliveryThread)
{
    const SimDeviceControlLibrary library;
    const VxTest::ThreadEndSignal ended;
    Receiver receiver;
    receiver.holdFirst = true;
    // Built by hand instead of with the fixture, so that this test can drop the last reference
    // itself while a delivery is held.
    Transport transport(new ObservedTransport(ended));
    ASSERT_EQ(transport->Initialize(), 0);
    transport->SetReceiver(&receiver);
    transport->SetReceiverEnabled(true);
    ASSERT_EQ(transport->ConnectDevice(Text("unit-1")), 0);
    const ParamValues batch = Batch(1);
    library.script().sendBatch(&batch);
    ASSERT_TRUE(receiver.WaitUntilEntered());

    VxTest::CaptureStderr capture;
    // The held delivery still keeps a reference, so destruction has not happened yet and ended
    // must still be unset.
    transport = nullptr; // the delivery now holds the last reference
    EXPECT_FALSE(ended.IsSet());
    receiver.Open();
    // The thread leaves while the sanitizers watch.
    ASSERT_TRUE(ended.Wait(kLongWait));
    EXPECT_EQ(capture.Finish().find("JUCE Assertion failure"), std::string::npos);
    // Destruction on the delivery thread still releases the library exactly once.
    EXPECT_EQ(library.script().getCallCount(DeviceControlEntry::ReleaseAll), 1);
}
} // namespace
