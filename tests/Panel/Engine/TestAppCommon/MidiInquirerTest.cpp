// The identity inquiry against the simulated board: requests, waiting,
// replies and the traffic that must not end the wait.

#include "Panel/Engine/TestAppCommon/MidiInquirerAndSerialProgrammer.h"

#include "tests/Panel/Engine/TestAppCommon/MidiProtocolTestSupport.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

using namespace VxTest;
using namespace std::chrono_literals;
using Vx::RCPtr;
using Vx::VxRESULT;

namespace
{
// Runs LMidiInquirer's identity inquiry against the simulated board, whose identity SetUp fixes
// and whose answers tests replace with setIdentityAnswer or delay with setAnswerDelay. Each test
// calls Inquire, which captures the inquirer's stderr into trace. It then checks the returned
// code, GetResult, the string getters and often lines of that trace. One inquirer serves a whole
// test, so the failing cases also check that a failed inquiry leaves no earlier result behind.
constexpr VxRESULT kFail = static_cast<VxRESULT>(0x80000008);
constexpr VxRESULT kInvalid = static_cast<VxRESULT>(0x80000003);
// Returned by GetResult and GetDeviceDescription when the last inquiry got no valid reply.
constexpr VxRESULT kNoData = static_cast<VxRESULT>(0x8000FFFF);

class MidiInquirer : public MidiWorld
{
protected:
    void SetUp() override
    {
        MidiWorld::SetUp();
        Sim::SimControllerBoard::Identity identity;
        identity.firmwareVersion = {1, 2, 3, 4};
        identity.deviceId = 0x05;
        // The hardware revision string is the first byte alone in decimal: 0x2A gives "42".
        identity.additionalData = {0x2A, 0x01};
        for (size_t i = 0; i < identity.manufacturingData.size(); ++i)
            identity.manufacturingData[i] = static_cast<uint8_t>('a' + i);
        board->setIdentity(identity);
        InstallManager();
        // A fresh inquirer for every test, created after the manager is installed.
        inquirer = Vx::LMidiInquirer::Create();
    }

    // The time limit, unless a case says otherwise, is one no machine comes
    // near: an answer ends the wait at once, and an inquiry that gets none
    // fails before it waits.
    VxRESULT Inquire(const char* port = kBoard, int deviceId = 0x00, std::int32_t attempts = 1,
                     std::uint32_t timeoutMs = 20000)
    {
        CaptureStderr capture;
        // The same name serves as output and input; the device id is narrowed to signed char,
        // which still holds 0x7F.
        const VxRESULT result = inquirer->Inquire(port, port, static_cast<signed char>(deviceId), attempts, timeoutMs);
        trace = capture.Finish();
        return result;
    }

    // The identity's reply, with other ids.
    Bytes ReplyOf(const Bytes& manufacturer, int productId)
    {
        // Starts from the board's current identity, so only the manufacturer and product ids
        // differ.
        auto identity = board->getIdentity();
        identity.manufacturerId = Raw(manufacturer);
        identity.productId = static_cast<uint8_t>(productId);
        return BytesOf(Sim::SimControllerBoard::makeIdentityReply(identity));
    }

    RCPtr<Vx::LMidiInquirer> inquirer;
    std::string trace;
};
} // namespace

TEST_F(MidiInquirer, SendsTheRequestAndDecodesTheReply)
{
    ASSERT_EQ(Inquire(), 0) << trace;
    // The standard MIDI identity request: F0 7E, the device id 00, then 06 01 and F7.
    EXPECT_EQ(BoardMessages(*board), (std::vector<Bytes>{{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}}));

    Vx::MidiInquiryResult result;
    ASSERT_EQ(inquirer->GetResult(result), 0);
    // Manufacturer and product come from the board's default identity, which SetUp leaves
    // unchanged.
    EXPECT_EQ(BytesOf(result.manufacturerID), (Bytes{0x00, 0x3A, 0x51}));
    EXPECT_EQ(result.productID, 0x0E);
    EXPECT_EQ(result.deviceID, 0x05);
    EXPECT_EQ(BytesOf(result.manufacturingData), BytesOf(ByteArray("abcdefghijklmnop")));
    EXPECT_STREQ(inquirer->GetFirmwareVersionString().GetCString(), "12.34");
    inquirer->SetVersionFormat(Vx::LMidiInquirer::kVersionFormatDotted);
    EXPECT_STREQ(inquirer->GetFirmwareVersionString().GetCString(), "1.2.3.4");
    EXPECT_STREQ(inquirer->GetManufacturingDataString().GetCString(), "6162636465666768696A6B6C6D6E6F70");
    EXPECT_STREQ(inquirer->GetHardwareRevisionString().GetCString(), "42") << "its first byte alone";
    Vx::MidiDeviceDescription description;
    ASSERT_EQ(inquirer->GetDeviceDescription(description), 0);
    EXPECT_EQ(description.deviceID, 0x05);
    EXPECT_EQ(description.productID, 0x0E);

    // Each line only has to appear somewhere in the trace; their order is not checked.
    for (const char* line :
         {"\nStarting MIDI inquiry\n", "  Inquiry output  : Control Surface\n", "  Inquiry input   : Control Surface\n",
          "  Inquiry attempt : 1\n", "  Inquiry request : F07E000601F7\n", "    ProductID     : 0E\n",
          "    DeviceID      : 05\n", "    FWVersion     : 12.34\n", "    AdditionalData: 2A01\n",
          "Finished MIDI inquiry\n\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line << trace;
}

TEST_F(MidiInquirer, ForeignAndMalformedTrafficDuringTheWaitIsIgnored)
{
    // The board sends these in order before its real reply, and the inquirer must keep waiting
    // through each one.
    board->setIdentityAnswer({
        Raw({0x90, 0x3C, 0x7F}),                                           // never reaches the inquirer
        Raw({0xF0, 0x7D, 0x01, 0x02, 0xF7}),                               // someone else's System Exclusive
        Raw({0xF0, 0x00, 0x3A, 0x51, 0x00, 0x0E, 0x60, 0x00, 0x00, 0xF7}), // the maker's, no reply
        Raw({0xF0, 0x7E, 0x00, 0x06, 0x02, 0x00, 0x3A, 0x51, 0x0E, 0x00, 0x19, 0xF7}), // a reply cut short
        {},                                                                            // the board's own reply
    });
    ASSERT_EQ(Inquire(), 0) << trace;
    Vx::MidiInquiryResult result;
    ASSERT_EQ(inquirer->GetResult(result), 0);
    EXPECT_EQ(BytesOf(result.manufacturerID), (Bytes{0x00, 0x3A, 0x51}));
    // The note-on is never parsed, so the three other messages plus the real reply make four.
    EXPECT_EQ(CountOf(trace, "  Parsing message : "), 4) << trace;
    EXPECT_EQ(trace.find("  Parsing message : 903C7F"), std::string::npos) << "only System Exclusive arrives";
}

TEST_F(MidiInquirer, AnyWholeIdentityReplyEndsTheWait)
{
    // Which board it is, is for the manager's matching to say.
    board->setIdentityAnswer({Raw(ReplyOf({0x41}, 0x22))});
    ASSERT_EQ(Inquire(), 0) << trace;
    Vx::MidiInquiryResult result;
    ASSERT_EQ(inquirer->GetResult(result), 0);
    EXPECT_EQ(BytesOf(result.manufacturerID), (Bytes{0x41}));
    EXPECT_EQ(result.productID, 0x22);
}

TEST_F(MidiInquirer, EveryFieldOfTheBoardsIdentityIsReadBack)
{
    using Identity = Sim::SimControllerBoard::Identity;
    // A good unit's identity with the case's change.
    const auto but = [](auto change) {
        Identity identity;
        change(identity);
        return identity;
    };
    const struct
    {
        const char* what;
        Identity identity;
        const char* version;
    } cases[] = {
        {"a good unit's", Identity(), "12.05"},
        {"firmware too old", but([](Identity& id) {
             id.firmwareVersion = {0, 9, 0, 1};
         }),
         "09.01"},
        {"another maker's one-byte id", but([](Identity& id) {
             id.manufacturerId = {0x41};
             id.productId = 0x22;
         }),
         "12.05"},
        {"another device id and channel, every field filled", but([](Identity& id) {
             id.deviceId = 0x05;
             id.sysExChannel = 0x03;
             id.firmwareVersion = {1, 2, 3, 4};
             id.reserved = {0x11, 0x12, 0x13, 0x14};
             // The last manufacturing byte is zero and must still be read back byte for byte.
             id.manufacturingData = {'S', 'N', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 0};
             id.additionalData = {0x2A, 0x01, 0x7F};
         }),
         "12.34"},
    };
    const auto bytes = [](const auto& array) { return Bytes(array.begin(), array.end()); };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        board->setIdentity(c.identity);
        // Every board answers 7F, whatever its channel.
        ASSERT_EQ(Inquire(kBoard, 0x7F), 0) << trace;
        Vx::MidiInquiryResult result;
        ASSERT_EQ(inquirer->GetResult(result), 0);
        const Identity& id = c.identity;
        // Every field of the result must match the identity the board was given, byte for byte.
        EXPECT_EQ(BytesOf(result.manufacturerID), bytes(id.manufacturerId));
        EXPECT_EQ(static_cast<std::uint8_t>(result.productID), id.productId);
        EXPECT_EQ(static_cast<std::uint8_t>(result.deviceID), id.deviceId);
        EXPECT_EQ(static_cast<std::uint8_t>(result.sysExChannel), id.sysExChannel);
        EXPECT_EQ(BytesOf(result.firmwareVersion), bytes(id.firmwareVersion));
        EXPECT_EQ(BytesOf(result.reserved), bytes(id.reserved));
        EXPECT_EQ(BytesOf(result.manufacturingData), bytes(id.manufacturingData));
        EXPECT_EQ(BytesOf(result.additionalData), bytes(id.additionalData));
        EXPECT_STREQ(inquirer->GetFirmwareVersionString().GetCString(), c.version);
    }
}

TEST_F(MidiInquirer, ALateAnswerWithinTheTimeLimitCountsAndOneAfterItDoesNot)
{
    board->setAnswerDelay(100ms);
    // A 100 ms delay falls well inside the default 20000 ms limit.
    EXPECT_EQ(Inquire(kBoard, 0x00, 1), 0) << trace;

    board->setAnswerDelay(400ms);
    // A 400 ms answer against a 100 ms limit is too late, so the inquiry fails.
    EXPECT_EQ(Inquire(kBoard, 0x00, 1, 100), kFail) << trace;
    EXPECT_NE(trace.find("  Inquiry error   : no valid response"), std::string::npos);
    Vx::MidiInquiryResult result;
    EXPECT_EQ(inquirer->GetResult(result), kNoData);
    Vx::MidiDeviceDescription description;
    EXPECT_EQ(inquirer->GetDeviceDescription(description), kNoData);
    // With no valid reply, the string getters give "N/A".
    EXPECT_STREQ(inquirer->GetHardwareRevisionString().GetCString(), "N/A");

    // The late reply, when it comes, changes nothing.
    ASSERT_TRUE(board->waitUntilIdle());
    EXPECT_EQ(inquirer->GetResult(result), kNoData);
    EXPECT_STREQ(inquirer->GetFirmwareVersionString().GetCString(), "N/A");
}

TEST_F(MidiInquirer, ABoardThatNeverAnswersGetsEveryAttempt)
{
    // An empty answer list: the board never replies.
    board->setIdentityAnswer({});
    EXPECT_EQ(Inquire(kBoard, 0x00, 3, 50), kFail);
    // Three attempts, each with its own 50 ms wait, produce three requests and three error lines.
    EXPECT_EQ(board->getNumIdentityRequests(), 3);
    EXPECT_EQ(CountOf(trace, "  Inquiry error   : no valid response"), 3) << trace;
    EXPECT_NE(trace.find("  Inquiry attempt : 3"), std::string::npos);

    // A malformed answer is no answer either.
    board->setIdentityAnswer({Raw({0xF0, 0x7E, 0x00, 0x06, 0x02, 0x00, 0x3A, 0x51, 0xF7})});
    EXPECT_EQ(Inquire(kBoard, 0x00, 1, 50), kFail);

    // A board addressed by another device id keeps quiet.
    board->setIdentityAnswer({Sim::SimControllerBoard::Bytes()});
    EXPECT_EQ(Inquire(kBoard, 0x05, 1, 50), kFail);
    EXPECT_EQ(Inquire(kBoard, 0x7F), 0) << "all boards";
}

TEST_F(MidiInquirer, TheMidiThroughEchoIsNoReply)
{
    // The through port echoes the request back, and the inquirer parses it but does not take it as
    // a reply.
    EXPECT_EQ(Inquire("Midi Through", 0x00, 1, 100), kFail);
    EXPECT_NE(trace.find("  Parsing message : F07E000601F7"), std::string::npos) << trace;
    // Nothing goes to the board on the through port.
    EXPECT_EQ(board->getNumIdentityRequests(), 0);
}

TEST_F(MidiInquirer, AttemptsAndPortsOutOfTheOrdinary)
{
    // No attempt: nothing sent, the open's code, no reply.
    EXPECT_EQ(Inquire(kBoard, 0x00, 0), 0);
    Vx::MidiInquiryResult result;
    EXPECT_EQ(inquirer->GetResult(result), kNoData);
    // A negative count ends at once, before any port is opened.
    EXPECT_EQ(Inquire(kBoard, 0x00, -1), kInvalid);
    EXPECT_EQ(Inquire(kBoard, 0x00, INT32_MIN), kInvalid);
    EXPECT_EQ(board->getNumIdentityRequests(), 0);

    EXPECT_EQ(Inquire("Nobody Lists Me"), kFail);
    EXPECT_NE(trace.find("  Inquiry error   : failed to open MIDI ports"), std::string::npos) << trace;
    // Called directly rather than through Inquire, so its trace is not captured.
    EXPECT_EQ(inquirer->Inquire("", "", 0, 1, 10), kInvalid);

    // An unplugged board's ports are gone until it is back.
    board->unplug();
    EXPECT_EQ(Inquire(), kFail);
    board->plugIn();
    EXPECT_EQ(Inquire(), 0);
}
