// MIDI clients and the encoder client on the simulated sequencer.

#include "Panel/Engine/TestAppCommon/MidiClient.h"
#include "Panel/Engine/TestAppCommon/EncoderMidiClient.h"
#include "VxFramework/MidiAndAudio/Midi/MidiNotificationData.h"
#include "VxFramework/Notification/NotificationCenter.h"

#include "tests/Panel/Engine/TestAppCommon/MidiProtocolTestSupport.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace VxTest;
using Vx::RCPtr;
using Vx::VxRESULT;

namespace
{
// Exercises the MIDI client and the encoder client against MidiWorld's simulated sequencer, where
// the simulated board serves as both the source of input traffic and the sink for output. Each
// test creates clients by port name and opens them. It then sends traffic from the board with
// SendFromBoard or SendEventFromBoard and checks what a RecordingReceiver captured or what the
// board received through BoardMessages. Clients are served one message at a time, so Flush ends a
// burst with a 0xFE marker and waits for it before the test checks anything. SetUp adds a Keyboard
// device before InstallManager, which gives the tests a second port whose traffic must not reach a
// client of the board.
constexpr VxRESULT kFail = static_cast<VxRESULT>(0x80000008);
// Returned by Open when both port names are empty, by SendMessages at an empty message, and by
// SendHexString on bad hex.
constexpr VxRESULT kInvalid = static_cast<VxRESULT>(0x80000003);
// Returned by Send when the client has no output port: input-only, or already closed.
constexpr VxRESULT kNotAvailable = static_cast<VxRESULT>(0x80000004);

class MidiClient : public MidiWorld
{
protected:
    void SetUp() override
    {
        MidiWorld::SetUp();
        keyboard = sequencer.addDevice("Keyboard", {{"Keyboard MIDI 1"}});
        InstallManager();
    }

    // Sends from port 0 of the board's client, so every client subscribed to the board's port gets
    // the bytes; false means the sequencer refused them.
    bool SendFromBoard(const Bytes& bytes) { return sequencer.sendFromDevice(board->getClient(), 0, Raw(bytes)); }

    // Any bytes as one event, as a device's driver may hand them over.
    bool SendEventFromBoard(const Bytes& bytes)
    {
        std::vector<uint8_t> raw = Raw(bytes);
        snd_seq_event_t event{};
        // A zeroed event carrying the bytes as variable-length System Exclusive data, whatever
        // they hold, so two- and four-byte messages reach clients at their own length, as the
        // encoder cases check.
        snd_seq_ev_set_sysex(&event, static_cast<unsigned int>(raw.size()), raw.data());
        return sequencer.sendEventFromDevice(board->getClient(), 0, event);
    }

    // Sends a marker: once it arrives, everything sent before it has been
    // delivered to every client (they are served one message at a time).
    void Flush(RecordingReceiver& receiver, size_t before)
    {
        ASSERT_TRUE(SendFromBoard({0xFE}));
        // Exactly before + 1 messages must have arrived, so a stray or missing message fails here;
        // for example, Flush(r, 1) needs one real message at index 0 and {0xFE} at index 1.
        const auto messages = receiver.WaitFor(before + 1);
        ASSERT_EQ(messages.size(), before + 1);
        ASSERT_EQ(messages.back(), Bytes{0xFE});
    }

    // A connection notice as the "application" centre delivers it.
    static void Notice(const char* portName, std::int32_t status)
    {
        // The status is passed through as given; the tests use 1 to drop the matching client's
        // ports, 0 to reopen them, and 7 as a value with no effect.
        const auto center = Vx::LNotificationCenterManager::GetInstance()->GetCenter(
            Vx::LNotificationCenterManager::GetDefaultCenterName());
        RCPtr<Vx::LNotification> notification;
        Vx::LNotification::Create(
            notification, Vx::Nid::kMidiInputDeviceConnectionStatusChanged,
            RCPtr<Vx::LRefCountedObject>(new Vx::LMidiDeviceConnectionStatusChangedNotification(portName, status)));
        center->Notify(notification);
    }

    // Sequencer client id of the Keyboard device, which is -1 until SetUp adds it.
    int keyboard = -1;
};

// Counts encoder steps; the counters are atomic because the test thread reads them while callbacks
// may arrive from the thread that delivers MIDI.
class Steps : public Vx::LEncoderMidiClientCallbackReceiver
{
public:
    void OnEncoderDecrement() override { ++decrements; }
    void OnEncoderIncrement() override { ++increments; }
    std::atomic<int> decrements{0};
    std::atomic<int> increments{0};
};
} // namespace

TEST_F(MidiClient, OutputOnlySendsAndCapturesNothing)
{
    // The empty input name makes the client output-only, so no receiver is given.
    const auto client = Vx::LMidiClient::Create("", kBoard, nullptr);
    ASSERT_EQ(client->Open(), 0);
    EXPECT_TRUE(client->CanSend());
    EXPECT_FALSE(client->CanCapture());

    Vx::Array<Vx::MidiMessage> messages;
    EXPECT_EQ(client->SendMessages(messages), 1) << "an empty list";
    messages.Add(Message({0x90, 0x3C, 0x7F}));
    messages.Add(Vx::MidiMessage());
    messages.Add(Message({0x80, 0x3C, 0x00}));
    EXPECT_EQ(client->SendMessages(messages), kInvalid) << "the empty second message stops the list";
    EXPECT_EQ(client->SendHexString("B0067F"), 0);
    EXPECT_EQ(client->SendHexString("B0X67F"), kInvalid) << "bad hex sends nothing";
    // Of all the sends above, only the note-on ahead of the empty message and the valid hex string
    // reached the board.
    EXPECT_EQ(BoardMessages(*board), (std::vector<Bytes>{{0x90, 0x3C, 0x7F}, {0xB0, 0x06, 0x7F}}));

    client->Close();
    EXPECT_FALSE(client->IsOpen());
    // Once closed, Send reports the missing output instead of reopening it.
    EXPECT_EQ(client->Send(Message({0x90, 0x3C, 0x7F})), kNotAvailable);
}

TEST_F(MidiClient, InputOnlyReceivesItsOwnPortOnTheWorkerAndSendsNothing)
{
    const RCPtr<RecordingReceiver> receiver(new RecordingReceiver());
    // The empty output name makes the client input-only.
    const auto client = Vx::LMidiClient::Create(kBoard, "", receiver);
    ASSERT_EQ(client->Open(), 0);
    EXPECT_TRUE(client->CanCapture());
    EXPECT_FALSE(client->CanSend());
    EXPECT_EQ(client->Send(Message({0x90, 0x3C, 0x7F})), kNotAvailable);

    // Another port's message reaches the service but not this client.
    const auto other = Vx::LMidiClient::Create("Keyboard", "", RCPtr<RecordingReceiver>(new RecordingReceiver()));
    ASSERT_EQ(other->Open(), 0);
    // The keyboard's note goes first; Flush(*receiver, 1) then needs the board's control change to
    // be the only message before the marker.
    ASSERT_TRUE(sequencer.sendFromDevice(keyboard, 0, {0x90, 0x40, 0x7F}));
    ASSERT_TRUE(SendFromBoard({0xB0, 0x07, 0x10}));
    Flush(*receiver, 1);
    EXPECT_EQ(receiver->Messages()[0], (Bytes{0xB0, 0x07, 0x10}));
    // Delivery runs on a thread other than the test's.
    EXPECT_NE(receiver->Threads()[0], std::this_thread::get_id());
}

TEST_F(MidiClient, CaptureCanBeSwitchedAndTwoClientsShareAPortEachWithItsFilter)
{
    const RCPtr<RecordingReceiver> first(new RecordingReceiver());
    const RCPtr<RecordingReceiver> second(new RecordingReceiver());
    const auto disabled = Vx::LMidiClient::Create(kBoard, "", first);
    // Turned off before Open, so this client subscribes to nothing until capture is enabled.
    disabled->EnableCapture(false);
    ASSERT_EQ(disabled->Open(), 0);

    const auto notesOnly = Vx::LMidiClient::Create(kBoard, kBoard, second);
    const auto filter = Vx::LMidiFilterByDenyAllowPrefixLists::Create();
    Vx::Array<Vx::MidiMessage> allow;
    // A one-byte allow prefix: only status 0x90 passes, so control changes are dropped.
    allow.Add(Message({0x90}));
    filter->SetAllowList(allow);
    notesOnly->SetFilter(RCPtr<Vx::LIMidiFilter>(filter));
    ASSERT_EQ(notesOnly->Open(), 0);

    ASSERT_TRUE(SendFromBoard({0xB0, 0x07, 0x10}));
    ASSERT_TRUE(SendFromBoard({0x90, 0x3C, 0x7F}));
    // The control change sent first was filtered out, so the note-on arrives alone.
    EXPECT_EQ(second->WaitFor(1), (std::vector<Bytes>{{0x90, 0x3C, 0x7F}}));

    // Enabled while open: subscribed at once.
    disabled->EnableCapture(true);
    ASSERT_TRUE(SendFromBoard({0x90, 0x3D, 0x7F}));
    // first sees only the note sent after enabling; the two earlier ones came while its capture
    // was off.
    EXPECT_EQ(first->WaitFor(1), (std::vector<Bytes>{{0x90, 0x3D, 0x7F}}));
    EXPECT_EQ(second->WaitFor(2).size(), 2u);

    // The filter goes with the ports and comes back with them.
    notesOnly->Close();
    ASSERT_EQ(notesOnly->Open(), 0);
    ASSERT_TRUE(SendFromBoard({0xB0, 0x07, 0x11}));
    ASSERT_TRUE(SendFromBoard({0x90, 0x3E, 0x7F}));
    // After reopening, B0 07 11 is still dropped, so the third message second receives is the 0x3E
    // note-on.
    EXPECT_EQ(second->WaitFor(3).back(), (Bytes{0x90, 0x3E, 0x7F}));
    // The unfiltered client got the 0x3D note, B0 07 11 and the 0x3E note: three in all.
    EXPECT_EQ(first->WaitFor(3).size(), 3u);
}

TEST_F(MidiClient, OpeningFailsCleanly)
{
    // Collects the assertion reports the failing cases produce instead of letting them print.
    CaptureStderr capture;
    EXPECT_EQ(Vx::LMidiClient::Create("", "", nullptr)->Open(), kInvalid);

    const auto nobody = Vx::LMidiClient::Create("Nobody Lists Me", kBoard, nullptr);
    // The unknown input fails the open even though the output name is valid.
    EXPECT_EQ(nobody->Open(), kFail);
    EXPECT_FALSE(nobody->IsOpen());
    EXPECT_FALSE(nobody->CanSend()) << "the output opened before is let go";

    // Without the application's manager.
    scope.reset();
    const auto orphan = Vx::LMidiClient::Create(kBoard, kBoard, nullptr);
    // Without the manager, even the known board port fails to open.
    EXPECT_EQ(orphan->Open(), kFail);
    // A function nobody knows: asserted, created with no names.
    const auto unknown = Vx::LMidiClient::CreateForFunction(0, 0, nullptr);
    EXPECT_TRUE(unknown->GetInputPortName().IsEmpty());
    EXPECT_TRUE(unknown->GetOutputPortName().IsEmpty());
    const std::string text = capture.Finish();
    // At least two assertion reports from MidiClient.cpp must appear in what was captured.
    EXPECT_GE(CountOf(text, "JUCE Assertion failure in MidiClient.cpp:"), 2) << text;
}

TEST_F(MidiClient, ConnectionNoticesForItsInputDropAndReopenThePorts)
{
    const RCPtr<RecordingReceiver> receiver(new RecordingReceiver());
    const auto client = Vx::LMidiClient::Create(kBoard, kBoard, receiver);
    ASSERT_EQ(client->Open(), 0);

    // Another port's notices change nothing.
    Notice("Keyboard", 1);
    EXPECT_TRUE(client->CanCapture());
    EXPECT_TRUE(client->CanSend());

    // Status 1 on the client's own input drops both of its ports, yet the client stays open.
    Notice(kBoard, 1);
    EXPECT_FALSE(client->CanCapture());
    EXPECT_FALSE(client->CanSend());
    EXPECT_TRUE(client->IsOpen());
    // Sent while the ports are down; Flush(*receiver, 0) below shows the note never arrived, since
    // the marker comes first.
    ASSERT_TRUE(SendFromBoard({0x90, 0x3C, 0x7F}));

    Notice(kBoard, 7);
    EXPECT_FALSE(client->CanSend()) << "an unknown status does nothing";
    // Status 0 reopens both ports.
    Notice(kBoard, 0);
    EXPECT_TRUE(client->CanCapture());
    EXPECT_TRUE(client->CanSend());
    Flush(*receiver, 0);

    // Closed, the notices reach it no more.
    client->Close();
    Notice(kBoard, 0);
    // The closed client ignores notices and stays without an output.
    EXPECT_FALSE(client->CanSend());
}

TEST_F(MidiClient, TheClientEndsWithItsLastReferenceAndClosesItsPorts)
{
    const RCPtr<RecordingReceiver> receiver(new RecordingReceiver());
    {
        // The only reference to the client lives inside this block.
        const auto client = Vx::LMidiClient::Create(kBoard, kBoard, receiver);
        ASSERT_EQ(client->Open(), 0);
        ASSERT_FALSE(sequencer.getSubscriptions().empty());
    }
    // Only the sequencer's own subscriptions are left: none.
    EXPECT_TRUE(sequencer.getSubscriptions().empty());
    // The client released the receiver, so only the test's reference remains.
    EXPECT_EQ(receiver->GetRefCount(), 1u);
}

TEST_F(MidiClient, TheEncoderFiresOnExactPatternsOnly)
{
    const RCPtr<Steps> steps(new Steps());
    const auto encoder = Vx::LEncoderMidiClient::Create(kBoard, steps);
    // The first pattern counts decrements and the second increments: B0 06 7F decrements, B0 06 01
    // increments.
    encoder->SetPatterns(Message({0xB0, 0x06, 0x7F}), Message({0xB0, 0x06, 0x01}));
    // A recorder on the same port sees what the board sent, in order.
    const RCPtr<RecordingReceiver> all(new RecordingReceiver());
    // Opened before the encoder, so it records every message in board order.
    const auto witness = Vx::LMidiClient::Create(kBoard, "", all);
    ASSERT_EQ(witness->Open(), 0);
    ASSERT_EQ(encoder->Open(), 0);

    struct Case
    {
        Bytes message;
        int decrements, increments;
    };
    // Counts are cumulative after each message; only the exact three-byte patterns change them.
    const Case cases[] = {
        {{0xB0, 0x06, 0x7F}, 1, 0},
        {{0xB0, 0x06, 0x01}, 1, 1},
        {{0xB0, 0x06, 0x02}, 1, 1},       // filtered out
        {{0xB0, 0x06, 0x7F, 0x00}, 1, 1}, // passes the prefix filter, equals nothing
        {{0xB0, 0x06}, 1, 1},
        {{0xB0, 0x06, 0x7F}, 2, 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Bytes& message = cases[i].message;
        // Three-byte messages are sent raw; the two- and four-byte ones go as a single event so
        // their length survives.
        ASSERT_TRUE(message.size() == 3 ? SendFromBoard(message) : SendEventFromBoard(message));
        // The encoder opened later and is served first.
        Flush(*all, 2 * i + 1);
        EXPECT_EQ(all->Messages()[2 * i], message);
        EXPECT_EQ(steps->decrements.load(), cases[i].decrements) << i;
        EXPECT_EQ(steps->increments.load(), cases[i].increments) << i;
    }
}

TEST_F(MidiClient, TheEncoderEndsWhenItsOwnerLetsGo)
{
    const RCPtr<Steps> steps(new Steps());
    Vx::RCPtr<Vx::LEncoderMidiClient> encoder = Vx::LEncoderMidiClient::CreateForFunction(0, 0, steps);
    // The manager knows no function yet: no port name.
    EXPECT_EQ(encoder->Open(), kInvalid);

    encoder = Vx::LEncoderMidiClient::Create(kBoard, steps);
    ASSERT_EQ(encoder->Open(), 0);
    // Used only to read the count before the encoder is released.
    const Vx::LEncoderMidiClient* raw = encoder.Get();
    EXPECT_EQ(raw->GetRefCount(), 2u) << "its owner and its MIDI client";
    // Dropping the owner's reference ends the encoder, which closes its client and releases steps.
    encoder = nullptr;
    EXPECT_TRUE(sequencer.getSubscriptions().empty()) << "its client closed with it";
    EXPECT_EQ(steps->GetRefCount(), 1u);
}
