/*
 * Tests Vx::LMidiComm against a simulated sequencer that ScopedSequencerCalls installs for JUCE.
 * Tests open capture and render ports by name, send bytes into simulated devices and read them
 * back. They receive captured messages through Listener clients registered for
 * kNidMidiDataCaptured. Each Listener records every delivery with its port, time stamp, thread and
 * notification object, so tests can check order, serialization on one worker and the sharing of
 * one notification. TearDown unregisters the listeners, drops the comm and expects the simulator
 * to have no handle left open. Further tests cover unplugging and replugging, reopening,
 * per-client filters, time stamps and the payload pool.
 */
#include "VxFramework/MidiAndAudio/Midi/Juce/MidiComm.h"

#include "JuceBackend/juce_linux_SequencerCalls.h"
#include "VxFramework/Notification/NotificationClient.h"
#include "sim/SimSequencer.h"

#include "tests/support/CaptureStderr.h"
#include "tests/support/MalformedText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Bytes = std::vector<int>;
using Vx::RCPtr;
using Vx::VxRESULT;
using Port = RCPtr<Vx::LRefCountedObject>;

// Message bytes are stored as signed char; casting through unsigned char makes 0xF0 come out as
// 240 rather than -16, so tests can compare with plain literals.
Bytes BytesOf(const Vx::IArray<signed char>& message)
{
    Bytes bytes;
    for (std::uint32_t i = 0; i < message.GetCount(); ++i)
        bytes.push_back(static_cast<unsigned char>(message.GetDataConst()[i]));
    return bytes;
}

std::vector<uint8_t> Raw(const Bytes& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A client of the service that keeps what it is given, and where.
class Listener : public Vx::LNotificationClient
{
public:
    // notification is kept only to compare identity between clients, and is not dereferenced.
    struct Received
    {
        Bytes bytes;
        std::intptr_t portId;
        std::string portName;
        std::uint32_t timeStampMs;
        std::thread::id thread;
        const Vx::LNotification* notification;
    };

    Vx::NotificationHandlerResultCode Receive(const RCPtr<Vx::LNotificationDistributor>&,
                                              const Vx::ConstRCPtr<Vx::LNotification>& notification) override
    {
        // One message at a time: a second one here at once would be a fault.
        if (++mInside != 1)
            mOverlapped = true;
        const RCPtr<Vx::LMidiCaptureNotificationData> data(notification->GetParam());
        // Sleeping 1 ms when slow widens the window in which an overlap could show, and lets
        // messages queue up behind it.
        if (mSlow)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            // The record is appended under the mutex that WaitFor and Count take, and only then
            // are waiters woken.
            const std::lock_guard<std::mutex> lock(mMutex);
            mReceived.push_back({BytesOf(data->message), data->capturePortId, data->portName.GetCString(),
                                 data->timeStampMs, std::this_thread::get_id(), notification.Get()});
        }
        --mInside;
        mArrived.notify_all();
        return 1;
    }

    // Waits up to the limit for count records and returns a copy of all so far; after a timeout
    // that may be fewer, so callers check the size.
    std::vector<Received> WaitFor(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mArrived.wait_for(lock, limit, [&] { return mReceived.size() >= count; });
        return mReceived;
    }

    size_t Count()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mReceived.size();
    }

    std::atomic<bool> mSlow{false};
    std::atomic<bool> mOverlapped{false};

private:
    std::mutex mMutex;
    std::condition_variable mArrived;
    std::vector<Received> mReceived;
    std::atomic<int> mInside{0};
};

// Builds a filter whose allow list holds one message of the given bytes; later tests show it
// passing messages that start with them, e.g. {0xF0} passes F0 F7 but not F7.
RCPtr<Vx::LMidiFilterByDenyAllowPrefixLists> AllowOnly(const Bytes& prefix)
{
    const auto filter = Vx::LMidiFilterByDenyAllowPrefixLists::Create();
    Vx::Array<Vx::MidiMessage> list;
    Vx::MidiMessage message;
    for (const int byte : prefix)
        message.Add(static_cast<signed char>(byte));
    list.Add(message);
    filter->SetAllowList(list);
    return filter;
}

class MidiComm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two devices with one port each; addDevice returns the client number that
        // SubscriptionsFrom and the send and receive calls use.
        usbDevice = sequencer.addDevice("USB MIDI Device", {{"USB MIDI Device MIDI 1"}});
        secondDevice = sequencer.addDevice("Second Device", {{"Second Device MIDI 1"}});
        comm = RCPtr<Vx::LMidiComm>(new Vx::LMidiComm());
    }

    void TearDown() override
    {
        for (auto& listener : listeners)
            listener->UnregisterAll();
        listeners.clear();
        comm = nullptr;
        // The service ends with its last port, its pool with it.
        EXPECT_EQ(sequencer.getNumOpenHandles(), 0);
    }

    RCPtr<Listener> AddListener()
    {
        RCPtr<Listener> listener(new Listener());
        // The listener is kept so TearDown can unregister it before the service is dropped.
        EXPECT_NE(listener->Register(RCPtr<Vx::LNotificationDistributor>(comm), Vx::kNidMidiDataCaptured, 0), nullptr);
        listeners.push_back(listener);
        return listener;
    }

    // The subscriptions from a device port to the program's clients.
    size_t SubscriptionsFrom(int client)
    {
        size_t count = 0;
        for (const auto& subscription : sequencer.getSubscriptions())
            count += subscription.senderClient == client ? 1 : 0;
        return count;
    }

    Sim::SimSequencer sequencer;
    // Installs the simulator as JUCE's sequencer for the fixture's life; being declared after
    // sequencer, it is made after it and destroyed before it.
    juce::ScopedSequencerCalls installed{sequencer};
    int usbDevice = -1, secondDevice = -1;
    RCPtr<Vx::LMidiComm> comm;
    std::vector<RCPtr<Listener>> listeners;
};
} // namespace

TEST_F(MidiComm, ListsThePortNamesJuceLists)
{
    Vx::LMidiComm::StringArray inputs, outputs;
    EXPECT_EQ(Vx::LMidiComm::GetInputPortNames(inputs), 0);
    EXPECT_EQ(Vx::LMidiComm::GetOutputPortNames(outputs), 0);
    ASSERT_EQ(inputs.GetCount(), 3u);
    // The simulator's "Midi Through" comes first, then the devices in the order SetUp added them.
    EXPECT_STREQ(inputs[0].GetCString(), "Midi Through");
    EXPECT_STREQ(inputs[1].GetCString(), "USB MIDI Device");
    EXPECT_STREQ(inputs[2].GetCString(), "Second Device");
    EXPECT_EQ(outputs.GetCount(), 3u);
}

// A device named by a program as no valid UTF-8 is listed made valid, and the
// name it had opens it all the same: both pass the one conversion.
TEST_F(MidiComm, ADeviceNamedInMalformedUtf8IsListedMadeValidAndOpensByEitherName)
{
    // Added after the two devices from SetUp, so it lists at index 3.
    const int device = sequencer.addDevice(VxTest::kMalformedName, {{"port"}});
    Vx::LMidiComm::StringArray inputs, outputs;
    EXPECT_EQ(Vx::LMidiComm::GetInputPortNames(inputs), 0);
    EXPECT_EQ(Vx::LMidiComm::GetOutputPortNames(outputs), 0);
    ASSERT_EQ(inputs.GetCount(), 4u);
    ASSERT_EQ(outputs.GetCount(), 4u);
    EXPECT_EQ(inputs[3].GetCString(), VxTest::kMalformedNameMadeValid);
    EXPECT_EQ(outputs[3].GetCString(), VxTest::kMalformedNameMadeValid);

    for (const std::string& name : {VxTest::kMalformedName, VxTest::kMalformedNameMadeValid})
    {
        // The handles go out of scope at the end of each pass, so the second name opens new ports
        // and again finds exactly one subscription.
        Port capture, render;
        ASSERT_EQ(comm->OpenCapturePort(name.c_str(), capture), 0);
        ASSERT_EQ(comm->OpenRenderPort(name.c_str(), render), 0);
        EXPECT_EQ(SubscriptionsFrom(device), 1u);
        EXPECT_EQ(comm->Send(render, Vx::MidiMessage::Make3(0x90, 0x3C, 0x7F)), 0);
        EXPECT_EQ(sequencer.takeReceivedBytes(device, 0), (std::vector<uint8_t>{0x90, 0x3C, 0x7F}));
    }
}

TEST_F(MidiComm, OneCapturePortPerNameLivesWhileAHandleDoes)
{
    Port first, second;
    ASSERT_EQ(comm->OpenCapturePort("USB MIDI Device", first), 0);
    ASSERT_EQ(comm->OpenCapturePort("USB MIDI Device", second), 0);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(comm->GetCapturePortCount(), 1u);
    EXPECT_EQ(SubscriptionsFrom(usbDevice), 1u);
    // A capture port's ID is the address of its object, and 0 for an empty handle.
    EXPECT_EQ(comm->GetCapturePortId(first), reinterpret_cast<std::intptr_t>(first.Get()));
    EXPECT_EQ(comm->GetCapturePortId(Port()), 0);

    // The second handle keeps it open.
    first = nullptr;
    EXPECT_EQ(comm->GetCapturePortCount(), 1u);
    EXPECT_EQ(SubscriptionsFrom(usbDevice), 1u);

    // The last one closes it, and the next open makes a new port.
    second = nullptr;
    EXPECT_EQ(comm->GetCapturePortCount(), 0u);
    EXPECT_EQ(SubscriptionsFrom(usbDevice), 0u);
    ASSERT_EQ(comm->OpenCapturePort("USB MIDI Device", first), 0);
    EXPECT_EQ(comm->GetCapturePortCount(), 1u);
    EXPECT_EQ(SubscriptionsFrom(usbDevice), 1u);
}

TEST_F(MidiComm, OpenPortsAreReusedByCaseInsensitiveSubstrings)
{
    Port usb, usbAgain, render, renderAgain;
    // Nothing open: the name must be JUCE's, exactly.
    EXPECT_EQ(comm->OpenCapturePort("usb midi", usb), static_cast<VxRESULT>(0x80000008));
    EXPECT_EQ(usb, nullptr);

    ASSERT_EQ(comm->OpenCapturePort("USB MIDI Device", usb), 0);
    // With the port open, "usb midi" matches its name case-insensitively as a substring and
    // returns the same object.
    ASSERT_EQ(comm->OpenCapturePort("usb midi", usbAgain), 0);
    EXPECT_EQ(usb.Get(), usbAgain.Get());

    ASSERT_EQ(comm->OpenRenderPort("Second Device", render), 0);
    ASSERT_EQ(comm->OpenRenderPort("SECOND", renderAgain), 0);
    EXPECT_EQ(render.Get(), renderAgain.Get());
    EXPECT_NE(render.Get(), usb.Get());
}

TEST_F(MidiComm, BadNamesAndBadSendsAreRefused)
{
    Port usb, port, render;
    ASSERT_EQ(comm->OpenCapturePort("USB MIDI Device", usb), 0);
    ASSERT_EQ(comm->OpenRenderPort("USB MIDI Device", render), 0);

    // Stderr is captured around calls that trip JUCE assertions, so their text can be checked.
    VxTest::CaptureStderr capture;
    // Every name contains the empty one: it must not hand out the open port.
    EXPECT_EQ(comm->OpenCapturePort("", port), static_cast<VxRESULT>(0x80000008));
    EXPECT_EQ(comm->OpenRenderPort("", port), static_cast<VxRESULT>(0x80000008));
    EXPECT_EQ(port, nullptr);
    // Create refuses an empty name and a null service with null.
    EXPECT_EQ(Vx::LMidiCapturePort::Create("", comm), nullptr);
    EXPECT_EQ(Vx::LMidiRenderPort::Create("Out", nullptr), nullptr);
    const std::string text = capture.Finish();
    EXPECT_NE(text.find("JUCE Assertion failure in "), std::string::npos) << text;
    EXPECT_NE(text.find("MidiComm.cpp"), std::string::npos) << text;

    // Names no device lists fail and add no port: one capture and one render port remain.
    EXPECT_EQ(comm->OpenCapturePort("Nobody Lists Me", port), static_cast<VxRESULT>(0x80000008));
    EXPECT_EQ(comm->OpenRenderPort("Nobody Lists Me", port), static_cast<VxRESULT>(0x80000008));
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(comm->GetCapturePortCount(), 1u);
    EXPECT_EQ(comm->GetRenderPortCount(), 1u);

    const Vx::MidiMessage note = Vx::MidiMessage::Make3(0x90, 0x3C, 0x7F);
    // An empty message, a capture handle, an empty handle, a null buffer and a zero-length buffer
    // are all refused with the same code, and nothing reaches the device.
    EXPECT_EQ(comm->Send(render, Vx::MidiMessage()), static_cast<VxRESULT>(0x80000003));
    EXPECT_EQ(comm->Send(usb, note), static_cast<VxRESULT>(0x80000003)) << "a capture handle";
    EXPECT_EQ(comm->Send(Port(), note), static_cast<VxRESULT>(0x80000003));
    EXPECT_EQ(comm->SendBuffer(render, nullptr), static_cast<VxRESULT>(0x80000003));
    EXPECT_EQ(comm->SendBuffer(render, Vx::LIBuffer::Create(0)), static_cast<VxRESULT>(0x80000003));
    EXPECT_TRUE(sequencer.takeReceivedBytes(usbDevice, 0).empty());
}

TEST_F(MidiComm, RenderPortsSendMessagesAndBuffers)
{
    Port render;
    ASSERT_EQ(comm->OpenRenderPort("USB MIDI Device", render), 0);
    EXPECT_EQ(comm->Send(render, Vx::MidiMessage::FromHexString("F0003A517F0E60000404010100F7")), 0);
    const auto buffer = Vx::LIBuffer::Create(3);
    const unsigned char note[] = {0x90, 0x3C, 0x7F};
    std::memcpy(buffer->GetData(), note, sizeof(note));
    EXPECT_EQ(comm->SendBuffer(render, buffer), 0);

    // Both sends arrive on the device's port 0 in order, the system-exclusive bytes first and the
    // note after them.
    EXPECT_EQ(sequencer.takeReceivedBytes(usbDevice, 0), Raw({0xF0, 0x00, 0x3A, 0x51, 0x7F, 0x0E, 0x60, 0x00, 0x04,
                                                              0x04, 0x01, 0x01, 0x00, 0xF7, 0x90, 0x3C, 0x7F}));
}

TEST_F(MidiComm, AnUnpluggedDeviceIsReopenedOnTheSamePortWhenItIsBack)
{
    const auto listener = AddListener();
    Port usb, again;
    ASSERT_EQ(comm->OpenCapturePort("USB MIDI Device", usb), 0);

    sequencer.removeDevice(usbDevice);
    // Reopening fails, but the handle is given and the port kept for a retry.
    EXPECT_EQ(comm->OpenCapturePort("USB MIDI Device", again), static_cast<VxRESULT>(0x80000008));
    EXPECT_EQ(again.Get(), usb.Get());
    EXPECT_EQ(comm->GetCapturePortCount(), 1u);

    // Passing usbDevice brings the device back under its old client number.
    ASSERT_EQ(sequencer.addDevice("USB MIDI Device", {{"USB MIDI Device MIDI 1"}}, usbDevice), usbDevice);
    // The handle is emptied first, so the next open fills an empty handle rather than overwriting
    // a full one.
    again = nullptr;
    EXPECT_EQ(comm->OpenCapturePort("USB MIDI Device", again), 0);
    EXPECT_EQ(again.Get(), usb.Get());

    ASSERT_TRUE(sequencer.sendFromDevice(usbDevice, 0, {0x90, 0x3C, 0x7F}));
    const auto received = listener->WaitFor(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes, (Bytes{0x90, 0x3C, 0x7F}));
    // A message from the replugged device carries the port ID the first handle had.
    EXPECT_EQ(received[0].portId, comm->GetCapturePortId(usb));
}

TEST_F(MidiComm, PortsCutOffFromTheirDeviceAreReopenedWhenItIsListedAgain)
{
    const auto listener = AddListener();
    Port usbIn, usbOut, secondIn;
    ASSERT_EQ(comm->OpenCapturePort("USB MIDI Device", usbIn), 0);
    ASSERT_EQ(comm->OpenRenderPort("USB MIDI Device", usbOut), 0);
    ASSERT_EQ(comm->OpenCapturePort("Second Device", secondIn), 0);
    Vx::LMidiComm::StringArray reopened;

    // Connected ports are left as they are.
    EXPECT_EQ(comm->ReopenReturnedPorts(reopened), 0u);
    // Noted while everything is connected, to show that reopening later adds no duplicate
    // subscriptions.
    const size_t subscriptions = sequencer.getSubscriptions().size();

    // While the device is away nothing can be reopened, and nothing is lost.
    sequencer.removeDevice(usbDevice);
    EXPECT_EQ(comm->ReopenReturnedPorts(reopened), 0u);
    EXPECT_EQ(reopened.GetCount(), 0u);
    EXPECT_EQ(comm->GetCapturePortCount(), 2u);
    EXPECT_EQ(comm->GetRenderPortCount(), 1u);
    // Sending to a render port whose device is gone fails with the same code as a failed open.
    EXPECT_EQ(comm->Send(usbOut, Vx::MidiMessage::Make3(0x90, 0x3C, 0x7F)), static_cast<VxRESULT>(0x80000008));

    // Back: both of its ports on their old objects, no handle opened again.
    ASSERT_EQ(sequencer.addDevice("USB MIDI Device", {{"USB MIDI Device MIDI 1"}}, usbDevice), usbDevice);
    // The capture and render ports of the returned device are both reopened and reported by name;
    // the second device's port, still connected, is not counted.
    EXPECT_EQ(comm->ReopenReturnedPorts(reopened), 2u);
    ASSERT_EQ(reopened.GetCount(), 2u);
    EXPECT_STREQ(reopened[0].GetCString(), "USB MIDI Device");
    EXPECT_STREQ(reopened[1].GetCString(), "USB MIDI Device");
    EXPECT_EQ(sequencer.getSubscriptions().size(), subscriptions);
    EXPECT_EQ(comm->ReopenReturnedPorts(reopened), 0u) << "once is enough";

    ASSERT_TRUE(sequencer.sendFromDevice(usbDevice, 0, {0x90, 0x3C, 0x7F}));
    const auto received = listener->WaitFor(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].portId, comm->GetCapturePortId(usbIn));
    EXPECT_EQ(comm->Send(usbOut, Vx::MidiMessage::Make3(0x80, 0x3C, 0x00)), 0);
    EXPECT_EQ(sequencer.takeReceivedBytes(usbDevice, 0), (std::vector<uint8_t>{0x80, 0x3C, 0x00}));
}

TEST_F(MidiComm, MessagesOfSeveralPortsArriveOneAtATimeInOrderOnOneWorker)
{
    const auto listener = AddListener();
    listener->mSlow = true;
    Port usb, second;
    ASSERT_EQ(comm->OpenCapturePort("USB MIDI Device", usb), 0);
    ASSERT_EQ(comm->OpenCapturePort("Second Device", second), 0);

    constexpr int kCount = 100;
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(sequencer.sendFromDevice(i % 2 == 0 ? usbDevice : secondDevice, 0, Raw({0x90, i, 0x40})));

    const auto received = listener->WaitFor(kCount);
    ASSERT_EQ(received.size(), static_cast<size_t>(kCount));
    EXPECT_FALSE(listener->mOverlapped);
    for (int i = 0; i < kCount; ++i)
    {
        EXPECT_EQ(received[i].bytes, (Bytes{0x90, i, 0x40})) << i;
        const bool fromUsb = i % 2 == 0;
        EXPECT_EQ(received[i].portId, comm->GetCapturePortId(fromUsb ? usb : second)) << i;
        EXPECT_EQ(received[i].portName, fromUsb ? "USB MIDI Device" : "Second Device") << i;
        // Every delivery comes on one thread, and the check after the loop shows that thread is
        // not the test's own.
        EXPECT_EQ(received[i].thread, received[0].thread) << i;
    }
    EXPECT_NE(received[0].thread, std::this_thread::get_id());
}

TEST_F(MidiComm, FiltersChooseTheClientsAndOneNotificationServesThemAll)
{
    const auto earlier = AddListener();
    const auto later = AddListener();
    const auto third = AddListener();
    const auto sysExOnly = AllowOnly({0xF0});
    // Three clients: earlier has no filter and takes everything, later takes only messages
    // starting F0, and third only those starting 90.
    comm->SetMidiFilter(later.Get(), sysExOnly);
    const auto filter = AllowOnly({0x90});
    comm->SetMidiFilter(third.Get(), filter);
    // The service keeps its own copy.
    filter->SetAllowList(Vx::Array<Vx::MidiMessage>());

    Port usb;
    ASSERT_EQ(comm->OpenCapturePort("USB MIDI Device", usb), 0);
    ASSERT_TRUE(sequencer.sendFromDevice(usbDevice, 0, {0x90, 0x3C, 0x7F}));
    ASSERT_TRUE(sequencer.sendFromDevice(usbDevice, 0, {0xB0, 0x07, 0x00}));

    const auto all = earlier->WaitFor(2);
    ASSERT_EQ(all.size(), 2u);
    const auto notes = third->WaitFor(1);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].bytes, (Bytes{0x90, 0x3C, 0x7F}));
    // third received the same notification object as earlier, so one notification serves every
    // client it passes.
    EXPECT_EQ(notes[0].notification, all[0].notification);
    // Neither message starts with F0, so later got nothing.
    EXPECT_EQ(later->Count(), 0u);

    // A copy comes back; an empty filter removes the entry.
    const auto copy = comm->GetMidiFilter(later.Get());
    ASSERT_NE(copy, nullptr);
    // The copy is a different object that still matches the F0 prefix but not a message starting
    // F7.
    EXPECT_NE(copy.Get(), static_cast<Vx::LIMidiFilter*>(sysExOnly.Get()));
    const signed char sysEx[] = {static_cast<signed char>(0xF0), static_cast<signed char>(0xF7)};
    EXPECT_TRUE(copy->Match(sysEx, 2));
    EXPECT_FALSE(copy->Match(sysEx + 1, 1));
    EXPECT_EQ(comm->SetMidiFilter(later.Get(), nullptr), 0);
    EXPECT_EQ(comm->GetMidiFilter(later.Get()), nullptr);
    EXPECT_EQ(comm->GetMidiFilter(nullptr), nullptr);

    // With its filter removed, later receives the control change.
    ASSERT_TRUE(sequencer.sendFromDevice(usbDevice, 0, {0xB0, 0x07, 0x01}));
    EXPECT_EQ(later->WaitFor(1).size(), 1u);
}

TEST_F(MidiComm, CapturedMessagesWithoutClientsAreStillDistributed)
{
    const RCPtr<Vx::LMidiCaptureNotificationData> data(new Vx::LMidiCaptureNotificationData());
    data->message.Add(static_cast<signed char>(0xF8));
    // DistributeCapturedData returns 1 while no client is registered.
    EXPECT_EQ(comm->DistributeCapturedData(data), 1);

    const auto listener = AddListener();
    comm->SetMidiFilter(listener.Get(), AllowOnly({0x90}));
    EXPECT_EQ(comm->DistributeCapturedData(data), 0) << "a client is registered, even one that refuses";
    EXPECT_EQ(listener->Count(), 0u);
}

TEST_F(MidiComm, TheTimeStampIsJucesInWholeMilliseconds)
{
    const auto listener = AddListener();
    Port usb;
    ASSERT_EQ(comm->OpenCapturePort("USB MIDI Device", usb), 0);
    // The generic handle converts to a non-null LMidiCapturePort, so the JUCE callback can be
    // driven directly.
    const RCPtr<Vx::LMidiCapturePort> port(usb);
    ASSERT_NE(port, nullptr);

    // Times are in seconds: 12.3456 s gives 12345 ms (truncated, not rounded to 12346), -1 s gives
    // 0, and 1e12 s gives 1e15 ms reduced modulo 2^32.
    for (const double seconds : {12.3456, -1.0, 1.0e12})
        port->handleIncomingMidiMessage(nullptr, juce::MidiMessage(0xF8, seconds));
    const auto received = listener->WaitFor(3);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].timeStampMs, 12345u);
    EXPECT_EQ(received[1].timeStampMs, 0u);
    EXPECT_EQ(received[2].timeStampMs, static_cast<std::uint32_t>(1000000000000000ull % 4294967296ull));
    EXPECT_EQ(received[0].portId, comm->GetCapturePortId(usb));
}

TEST_F(MidiComm, ThePayloadPoolStaysFlatOverTenThousandMessages)
{
    const auto listener = AddListener();
    Port usb;
    ASSERT_EQ(comm->OpenCapturePort("USB MIDI Device", usb), 0);
    auto& pool = Vx::LMidiCaptureNotificationData::GetPool();
    // The pool's block count before any traffic, the baseline for the end.
    const std::uint32_t blocks = pool.GetBlockCount();

    // In batches, each delivered before the next: never more than a batch in flight.
    constexpr int kBatch = 10;
    constexpr int kTotal = 10000;
    for (int sent = 0; sent < kTotal; sent += kBatch)
    {
        for (int i = 0; i < kBatch; ++i)
            ASSERT_TRUE(sequencer.sendFromDevice(usbDevice, 0, Raw({0xB0, (sent + i) % 128, 0x00})));
        // Waits for the running total after each batch, so at most kBatch messages are ever
        // awaiting delivery.
        ASSERT_EQ(listener->WaitFor(static_cast<size_t>(sent + kBatch)).size(), static_cast<size_t>(sent + kBatch));
    }
    // The pool may grow only to kBatch + 1 blocks, or stay at its starting count if that is
    // larger, so blocks are reused rather than added per message.
    EXPECT_LE(pool.GetBlockCount(), std::max<std::uint32_t>(blocks, kBatch + 1));
}

TEST_F(MidiComm, SendingWhileAnotherThreadReopensThePort)
{
    Port render;
    ASSERT_EQ(comm->OpenRenderPort("USB MIDI Device", render), 0);

    std::atomic<bool> done{false};
    // Sends without pause; each result must be 0 or the code for a missing device.
    std::thread sender([&] {
        const Vx::MidiMessage note = Vx::MidiMessage::Make3(0x90, 0x3C, 0x7F);
        while (!done)
        {
            const VxRESULT result = comm->Send(render, note);
            EXPECT_TRUE(result == 0 || result == static_cast<VxRESULT>(0x80000008)) << result;
        }
    });
    // Twenty rounds: unplug, try a reopen while the device is away (its result is not checked),
    // replug, then reopen, which must succeed.
    for (int i = 0; i < 20; ++i)
    {
        sequencer.removeDevice(usbDevice);
        Port again;
        comm->OpenRenderPort("USB MIDI Device", again);
        sequencer.addDevice("USB MIDI Device", {{"USB MIDI Device MIDI 1"}}, usbDevice);
        EXPECT_EQ(comm->OpenRenderPort("USB MIDI Device", again), 0);
    }
    // The port reopened last carries the sender's messages.
    bool arrived = false;
    // Polls at most 1000 × 2 ms, about 2 s, for bytes from the sender.
    for (int i = 0; i < 1000 && !arrived; ++i)
    {
        arrived = !sequencer.takeReceivedBytes(usbDevice, 0).empty();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The sender is stopped only once bytes have arrived or the time is up.
    done = true;
    sender.join();
    EXPECT_TRUE(arrived);
}
