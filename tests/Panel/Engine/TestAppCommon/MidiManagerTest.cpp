// Port identification at start-up, the lookups by function and the control
// surface's initialisation, on the simulated sequencer.

#include "Panel/Engine/TestAppCommon/MidiManager.h"
#include "Panel/Main/MidiStartup.h"

#include "tests/Panel/Engine/TestAppCommon/MidiProtocolTestSupport.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

using namespace VxTest;
using Vx::RCPtr;
using Vx::VxRESULT;

namespace
{
// Tests the MIDI manager's port detection on the simulated sequencer. Each test plugs devices in,
// then installs a manager through MidiWorld, which must happen in that order because the manager
// traces the device lists it finds when it is made. It then runs detection with stderr captured
// and checks the trace, the identity requests each board counted, and the lookups and clients by
// function. kFail is the failing result these tests expect back.
constexpr VxRESULT kFail = static_cast<VxRESULT>(0x80000008);

class MidiManager : public MidiWorld
{
protected:
    // Runs detection with stderr captured, so that the run's trace is left in trace for
    // ExpectTraced; without an argument it detects the manager's own required functions.
    VxRESULT Detect(const Vx::Array<Vx::MidiPortProperties>& required = Vx::LMidiManager::GetRequiredFunctions())
    {
        CaptureStderr capture;
        const VxRESULT result = manager->DetectPorts(required);
        trace = capture.Finish();
        return result;
    }

    // Each given line only has to appear somewhere in the trace, in any order; a missing one
    // reports itself and the whole trace.
    void ExpectTraced(std::initializer_list<const char*> lines)
    {
        for (const char* line : lines)
            EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
    }

    // Holds the last captured stderr; each capture replaces it rather than appending.
    std::string trace;
};
} // namespace

TEST_F(MidiManager, FindsTheControlSurfaceByInquiryAndGreetsIt)
{
    // An input without an output of its name, which is never asked.
    sequencer.addDevice("Keyboard", {{"Keyboard MIDI 1", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ}});
    {
        CaptureStderr capture;
        // Made inside the capture, so that the device lists the manager prints on creation land in
        // trace.
        InstallManager();
        trace = capture.Finish();
    }
    ExpectTraced({"MIDI input devices found:  3\n", "  MIDI input device #0:  Midi Through\n",
                  "  MIDI input device #1:  Control Surface\n", "  MIDI input device #2:  Keyboard\n",
                  "MIDI output devices found: 2\n", "  MIDI output device #1: Control Surface\n"});

    ASSERT_EQ(Detect(), 0) << trace;
    ExpectTraced({"Skipping inquiry for input port \"Keyboard\": no matching output port\n",
                  "Checking required MIDI port: functionID=0, functionIndex=0, manufacturerID=003A51, "
                  "productID=0x0E, deviceID=0x00, inputPortName=\"\", outputPortName=\"\"\n",
                  "  Found MIDI ports: inputPortName=\"Control Surface\", outputPortName=\"Control Surface\"\n"});
    // Midi Through was asked too: its echo of the request is no reply.
    EXPECT_NE(trace.find("  Inquiry output  : Midi Through"), std::string::npos);
    // Only the control surface is counted here: one inquiry reached it, even though Midi Through
    // was asked too and the keyboard was skipped.
    EXPECT_EQ(board->getNumIdentityRequests(), 1);

    EXPECT_STREQ(Vx::GetMidiInputPortNameByFunction(0, 0).GetCString(), kBoard);
    EXPECT_STREQ(Vx::GetMidiOutputPortNameByFunction(0, 0).GetCString(), kBoard);
    const Vx::MidiPortProperties found = Vx::GetMidiPortPropertiesByFunction(0, 0);
    EXPECT_EQ(BytesOf(found.firmwareVersion), (Bytes{1, 2, 0, 5}));
    EXPECT_EQ(found.deviceID, 0x00);
    EXPECT_EQ(found.inquiryDeviceID, 0x00);

    Vx::MidiPortProperties other;
    // Only function 0 was required, so the lookup of function 1 fails and leaves the caller's
    // properties as they were.
    EXPECT_EQ(manager->GetPortProperties(1, 0, other), kFail);
    EXPECT_EQ(other.functionID, -1) << "left as it was";
    Vx::LMidiManager::String input("x"), output("y");
    // Unlike GetPortProperties, a failed GetPortNames empties both names it was given.
    EXPECT_EQ(Vx::LMidiManager::GetPortNames(1, 0, input, output), kFail);
    EXPECT_TRUE(input.IsEmpty());
    EXPECT_TRUE(output.IsEmpty());

    // Clients by function: the input only for a receiver.
    EXPECT_TRUE(Vx::LMidiClient::CreateForFunction(0, 0, nullptr)->GetInputPortName().IsEmpty());
    const RCPtr<RecordingReceiver> receiver(new RecordingReceiver());
    EXPECT_STREQ(Vx::LMidiClient::CreateForFunction(0, 0, receiver)->GetInputPortName().GetCString(), kBoard);

    CaptureStderr capture;
    // The INIT message goes to the detected output port; the trace prints it as hex, and the board
    // must have received exactly those bytes last.
    EXPECT_EQ(Vx::SendControlSurfaceInitMessage(), 0);
    trace = capture.Finish();
    ExpectTraced({"Sending INIT command to control surface: F0003A517F0E60000404010100F7\n"});
    EXPECT_EQ(BoardMessages(*board).back(),
              (Bytes{0xF0, 0x00, 0x3A, 0x51, 0x7F, 0x0E, 0x60, 0x00, 0x04, 0x04, 0x01, 0x01, 0x00, 0xF7}));
}

TEST_F(MidiManager, OfTwoIdenticalBoardsTheFirstListedIsTaken)
{
    UnplugMidiThrough();
    // A second board of the same name is plugged in; both are asked once, and the first listed is
    // kept.
    Sim::SimControllerBoard second(sequencer, kBoard);
    InstallManager();
    ASSERT_EQ(Detect(), 0) << trace;
    // JUCE numbers the names it lists twice.
    EXPECT_STREQ(Vx::GetMidiInputPortNameByFunction(0, 0).GetCString(), "Control Surface (1)");
    EXPECT_EQ(board->getNumIdentityRequests(), 1);
    EXPECT_EQ(second.getNumIdentityRequests(), 1);
}

TEST_F(MidiManager, ABoardWithAnotherDeviceIdIsNotTheControlSurface)
{
    UnplugMidiThrough();
    auto identity = board->getIdentity();
    identity.deviceId = 0x05;
    board->setIdentity(identity);
    InstallManager();
    EXPECT_EQ(Detect(), kFail);
    ExpectTraced({"  Could not find required MIDI ports\n"});
    // With device id 0x05 the reply does not match the required device id 0x00 that the first test
    // traced, so the single inquiry ends in failure.
    EXPECT_EQ(board->getNumIdentityRequests(), 1) << "one attempt per port and device id";
    EXPECT_TRUE(Vx::GetMidiInputPortNameByFunction(0, 0).IsEmpty());
    // Still an entry, without ports: a client for it cannot open.
    Vx::MidiPortProperties entry;
    // The required function keeps its entry even though no ports were found.
    EXPECT_EQ(manager->GetPortProperties(0, 0, entry), 0);
    CaptureStderr capture;
    // Sending INIT fails with a result other than kFail, because a client for the portless entry
    // cannot open.
    EXPECT_EQ(Vx::SendControlSurfaceInitMessage(), static_cast<VxRESULT>(0x80000003));
    capture.Finish();
}

TEST_F(MidiManager, PortsNamedExplicitlyAreNotInquired)
{
    UnplugMidiThrough();
    InstallManager();
    auto required = Vx::LMidiManager::GetRequiredFunctions();
    // Naming both ports for the function makes detection skip the inquiry, so the board counts no
    // identity request.
    required.GetAt(0)->inputPortName = kBoard;
    required.GetAt(0)->outputPortName = kBoard;
    ASSERT_EQ(Detect(required), 0) << trace;
    ExpectTraced({"Skipping inquiry for input port \"Control Surface\": port explicitly assigned\n",
                  "  Port name explicitly specified, skipping automatic port detection\n"});
    EXPECT_EQ(board->getNumIdentityRequests(), 0);
    EXPECT_STREQ(Vx::GetMidiOutputPortNameByFunction(0, 0).GetCString(), kBoard);
}

TEST_F(MidiManager, EachDetectionStartsAgainFromTheRequiredFunctions)
{
    UnplugMidiThrough();
    InstallManager();
    ASSERT_EQ(Detect(), 0);
    board->unplug();
    // After the unplug, detection fails and drops the old names; after the plug-in it asks again,
    // which gives two requests in all.
    EXPECT_EQ(Detect(), kFail);
    EXPECT_TRUE(Vx::GetMidiInputPortNameByFunction(0, 0).IsEmpty()) << "names found before are dropped";
    board->plugIn();
    EXPECT_EQ(Detect(), 0);
    EXPECT_EQ(board->getNumIdentityRequests(), 2);
}

TEST_F(MidiManager, WithNoPortsAtAllNothingIsFound)
{
    UnplugMidiThrough();
    // Dropping the only board leaves no ports besides the System client.
    board.reset();
    CaptureStderr capture;
    InstallManager();
    trace = capture.Finish();
    ExpectTraced({"MIDI input devices found:  0\n", "MIDI output devices found: 0\n"});
    EXPECT_EQ(Detect(), kFail);
    EXPECT_TRUE(Vx::GetMidiPortPropertiesByFunction(0, 0).inputPortName.IsEmpty());
    // Without the application's manager every lookup comes back empty.
    scope.reset();
    EXPECT_EQ(Vx::GetMidiPortPropertiesByFunction(0, 0).functionID, -1);
}

TEST_F(MidiManager, AnOpenClientHearsAndReachesTheBoardAgainOnceItIsPluggedInAgain)
{
    InstallManager();
    ASSERT_EQ(Detect(), 0) << trace;
    const RCPtr<RecordingReceiver> receiver(new RecordingReceiver());
    const auto client = Vx::LMidiClient::CreateForFunction(0, 0, receiver);
    ASSERT_EQ(client->Open(), 0);

    board->unplug();
    // ReconnectReturnedPorts returns how many ports it reopened; none can be reopened while the
    // board is unplugged.
    EXPECT_EQ(manager->ReconnectReturnedPorts(), 0u) << "nothing to reopen while the board is away";
    board->plugIn();
    // Plugged in again, the board is a new device: the client's ports still
    // lead to the old one.
    ASSERT_TRUE(board->send({0x90, 0x3C, 0x7F}));
    // The message is expected not to arrive within 200 ms, because the client's ports still lead
    // to the device that was unplugged.
    EXPECT_TRUE(receiver->WaitFor(1, std::chrono::milliseconds(200)).empty());

    {
        CaptureStderr capture;
        // Both of the client's ports are reopened, and a second call finds nothing left to reopen.
        EXPECT_EQ(manager->ReconnectReturnedPorts(), 2u) << "its input and its output";
        trace = capture.Finish();
    }
    EXPECT_EQ(trace, "MIDI port \"Control Surface\" reconnected\nMIDI port \"Control Surface\" reconnected\n");
    EXPECT_EQ(manager->ReconnectReturnedPorts(), 0u);
    EXPECT_TRUE(client->IsOpen());

    ASSERT_TRUE(board->send({0x90, 0x3D, 0x7F}));
    EXPECT_EQ(receiver->WaitFor(1), (std::vector<Bytes>{{0x90, 0x3D, 0x7F}}));
    EXPECT_EQ(client->Send(Vx::MidiMessage::Make3(0x80, 0x3D, 0x00)), 0);
    EXPECT_EQ(BoardMessages(*board).back(), (Bytes{0x80, 0x3D, 0x00}));
    // Here, not by the last reference, which the worker may still hold.
    client->Close();
}
