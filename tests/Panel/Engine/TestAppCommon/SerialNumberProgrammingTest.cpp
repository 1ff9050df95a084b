// Programming the serial number into the simulated board and the boot
// loader's environment, and reading both back.

#include "Panel/Engine/TestAppCommon/SerialNumberProgramming.h"

#include "tests/Panel/Engine/TestAppCommon/MidiProtocolTestSupport.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <vector>

using namespace VxTest;
using Vx::SerialNumberProgramming;
using Vx::VxRESULT;

namespace
{
using String = Vx::StringT<char, unsigned short>;

// The boot loader's environment as its tools would keep it.
struct Bootloader
{
    // Set logs every value it is offered, even when the tool is switched off, so a test can see
    // what the programming step tried to store. Only a working tool replaces stored, which keeps
    // the previous text when the tool fails.
    static bool Set(const String& value)
    {
        setCalls.push_back(value.GetCString());
        if (!toolWorks)
            return false;
        stored = value.GetCString();
        return true;
    }
    // Get counts every call and always hands back stored, whether or not the tool works. Only the
    // return value reports a failure, so value still holds the old text after a failed read.
    static bool Get(String& value)
    {
        ++getCalls;
        value = stored.c_str();
        return toolWorks;
    }
    // Packs the two static functions as the callbacks that SetUp passes to
    // SerialNumberProgramming.
    static Vx::BootloaderSerialNumberCalls Calls() { return {&Set, &Get}; }
    // All of this state is static and shared by every test, so SetUp calls Reset first. Without
    // it, one test's setCalls, getCalls or failing tool would carry into the next test.
    static void Reset()
    {
        setCalls.clear();
        getCalls = 0;
        stored.clear();
        toolWorks = true;
    }

    // These are, in order: one entry per Set call; the number of Get calls; the last value a
    // working Set accepted; and the switch that makes both Set and Get fail.
    static inline std::vector<std::string> setCalls;
    static inline int getCalls = 0;
    static inline std::string stored;
    static inline bool toolWorks = true;
};

class SerialProgramming : public MidiWorld
{
protected:
    // Order matters here. The world comes up first, then the boot loader is reset, then ports are
    // detected. Detection must report 0 before the programming object is built, and its stderr is
    // printed if it does not. detectionMessages is counted last, so NewBoardMessages skips exactly
    // what detection sent.
    void SetUp() override
    {
        MidiWorld::SetUp();
        Bootloader::Reset();
        UnplugMidiThrough();
        InstallManager();
        CaptureStderr capture;
        ASSERT_EQ(manager->DetectPorts(), 0) << capture.Finish();
        programming = std::make_unique<SerialNumberProgramming>(Bootloader::Calls());
        detectionMessages = BoardMessages(*board).size();
    }

    // What reached the board after detection's inquiry.
    std::vector<Bytes> NewBoardMessages()
    {
        const auto all = BoardMessages(*board);
        // Drops detection's messages from the front. For example, if detection sent 1 message and
        // programming then sent 2, all holds 3 and the result holds the last 2.
        return std::vector<Bytes>(all.begin() + static_cast<long>(detectionMessages), all.end());
    }

    void TearDown() override
    {
        // Destroys the programming object while the world it was built against still exists.
        programming.reset();
        MidiWorld::TearDown();
    }

    // Both steps as the serial page runs them: MIDI, then the boot loader.
    std::pair<int, int> ProgramAndVerify(const std::string& serial)
    {
        // The boot loader step runs whatever the MIDI step returned. stderr from both steps is
        // kept in trace, so assertions can search it and print it on failure.
        CaptureStderr capture;
        SerialNumberProgramming::Bytes midi, bootloader;
        const int midiStatus = programming->ProgramAndVerifyMidiDeviceSerialNumber(ByteArray(serial), midi).status;
        const int bootloaderStatus =
            programming->ProgramAndVerifyBootloaderSerialNumber(ByteArray(serial), bootloader).status;
        trace = capture.Finish();
        return {midiStatus, bootloaderStatus};
    }

    std::unique_ptr<SerialNumberProgramming> programming;
    std::string trace;
    size_t detectionMessages = 0;
};

// The status pair that every fully passing case is compared against.
const std::pair<int, int> kBothPassed{2, 2};
} // namespace

TEST_F(SerialProgramming, WritesBothCopiesAndReadsThemBack)
{
    EXPECT_EQ(ProgramAndVerify("ABCDEFGHIJKLMNO"), kBothPassed) << trace;
    // Exactly one message of manufacturing data, then the identity request.
    const auto messages = NewBoardMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], (Bytes{0xF0, 0x00, 0x3A, 0x51, 0x00, 0x0E, 0x79, 0x00, 0x10, 0x41, 0x42, 0x43, 0x44,
                                  0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x00, 0xF7}));
    EXPECT_EQ(messages[1], (Bytes{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}));
    // The board keeps 16 bytes: the 15 characters and a terminating 0.
    const auto stored = board->getIdentity().manufacturingData;
    EXPECT_EQ(Bytes(stored.begin(), stored.end()), BytesOf(ByteArray(std::string("ABCDEFGHIJKLMNO\0", 16))));
    // The boot loader gets the text without its trailing 0, in exactly one Set call.
    EXPECT_EQ(Bootloader::setCalls, std::vector<std::string>{"ABCDEFGHIJKLMNO"});
    // Each progress line only has to appear somewhere in the trace; their order is not checked.
    for (const char* line : {"Programming MIDI serial number\n", "Reading back MIDI serial number\n",
                             "MIDI Serial: ABCDEFGHIJKLMNO\n", "Programming bootloader serial number\n",
                             "Reading back bootloader serial number\n", "Bootloader Serial: ABCDEFGHIJKLMNO\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line << trace;

    // A serial number that a shell would take apart reaches the tool whole,
    // as one text.
    EXPECT_EQ(ProgramAndVerify("A'; $(x) `y` \"z"), kBothPassed) << trace;
    EXPECT_EQ(Bootloader::setCalls.back(), "A'; $(x) `y` \"z");
}

TEST_F(SerialProgramming, AWrongSerialNumberIsRefusedBeforeAnythingIsSent)
{
    // Each case differs from an accepted serial number in one way: a length of 0, 14 or 16, or a
    // 0, a newline, 0x7F or bytes above 0x7F inside 15 characters.
    const std::string cases[] = {
        "",
        "ABCDEFGHIJKLMN",
        "ABCDEFGHIJKLMNOP",
        std::string("ABCDEFG\0IJKLMNO", 15),
        "ABCDEFG\nIJKLMNO",
        "ABCDEFG\x7FIJKLMNO",
        "ABCDEFG\xC3\xA9JKLMNO",
    };
    for (const std::string& serial : cases)
    {
        // Both steps report the refusal. The MIDI write is then called on its own to check the
        // result code it returns directly.
        EXPECT_EQ(ProgramAndVerify(serial), std::make_pair(1, 1)) << serial;
        EXPECT_NE(trace.find("serial number refused"), std::string::npos) << trace;
        VxRESULT refused = programming->ProgramMidiDeviceSerialNumber(ByteArray(serial));
        EXPECT_EQ(refused, static_cast<VxRESULT>(0x80000003));
    }
    // Across all the cases, nothing reached the board and neither boot loader call was made.
    EXPECT_TRUE(NewBoardMessages().empty());
    EXPECT_TRUE(Bootloader::setCalls.empty());
    EXPECT_EQ(Bootloader::getCalls, 0) << "no read-back after a refusal";
}

TEST_F(SerialProgramming, WithoutTheBoardTheBootloaderCopyStillGoesThrough)
{
    // With the board unplugged, the MIDI step fails before any read-back, and the boot loader step
    // still passes.
    board->unplug();
    EXPECT_EQ(ProgramAndVerify("ABCDEFGHIJKLMNO"), std::make_pair(1, 2)) << trace;
    EXPECT_EQ(trace.find("Reading back MIDI serial number"), std::string::npos) << "no read-back";
}

TEST_F(SerialProgramming, ReadBacksThatDifferFail)
{
    // A board that keeps answering with what it had.
    auto identity = board->getIdentity();
    // Only the first 9 bytes of the board's data are overwritten. Every identity reply then
    // carries this text, whatever was programmed.
    const std::string old = "OLDSERIAL";
    std::copy(old.begin(), old.end(), identity.manufacturingData.begin());
    board->setIdentityAnswer({Sim::SimControllerBoard::makeIdentityReply(identity)});
    // A boot loader whose tool fails.
    Bootloader::toolWorks = false;
    // The MIDI read-back shows the old text, so that step fails. Set fails because toolWorks is
    // false, and getCalls staying 0 shows that no read-back follows a failed Set.
    EXPECT_EQ(ProgramAndVerify("ABCDEFGHIJKLMNO"), std::make_pair(1, 1)) << trace;
    EXPECT_NE(trace.find("MIDI Serial: OLDSERIAL\n"), std::string::npos) << trace;
    EXPECT_EQ(Bootloader::getCalls, 0);

    // The serial number as the board's data holds it: the text stops at its 0.
    SerialNumberProgramming::Bytes serial;
    CaptureStderr capture;
    // The read gives all 15 bytes of data, while TextOf stops at the first 0.
    EXPECT_EQ(programming->ReadMidiDeviceSerialNumber(serial), 0);
    EXPECT_EQ(serial.GetCount(), 15u);
    EXPECT_STREQ(SerialNumberProgramming::TextOf(serial).GetCString(), "OLDSERIAL");

    // A board that does not answer.
    board->setIdentityAnswer({});
    // With no identity answer, the read fails and empties serial rather than leaving the earlier
    // 15 bytes in it.
    EXPECT_EQ(programming->ReadMidiDeviceSerialNumber(serial), static_cast<VxRESULT>(0x80000008));
    EXPECT_EQ(serial.GetCount(), 0u);
    capture.Finish();

    // No tools at all.
    SerialNumberProgramming withoutTools{Vx::BootloaderSerialNumberCalls()};
    // With default-constructed calls, both boot loader operations return this code.
    EXPECT_EQ(withoutTools.ProgramBootloaderSerialNumber(ByteArray("ABCDEFGHIJKLMNO")),
              static_cast<VxRESULT>(0x80000008));
    EXPECT_EQ(withoutTools.ReadBootloaderSerialNumber(serial), static_cast<VxRESULT>(0x80000008));
}
