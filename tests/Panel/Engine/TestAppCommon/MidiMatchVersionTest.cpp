// The version-match client against a simulated board that answers a request.

#include "Panel/Engine/TestAppCommon/MidiMatchVersion.h"

#include "sim/SimMidiLoopback.h"
#include "tests/Panel/Engine/TestAppCommon/MidiProtocolTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VxTest;
using Vx::LMidiMatchVersion;
using Vx::RCPtr;
using namespace std::chrono_literals;

namespace
{
using SimBytes = Sim::SimMidiLoopback::Bytes;
using String = Vx::StringT<char, unsigned short>;

constexpr const char* kPort = "Version Board";
const Bytes kRequest{0xF0, 0x00, 0x3A, 0x51, 0x0E, 0x7A, 0xF7};
const Bytes kPrefix{0xF0, 0x00, 0x3A, 0x51, 0x0E, 0x7A, 0x01};
const SimBytes kReply{0xF0, 0x00, 0x3A, 0x51, 0x0E, 0x7A, 0x01, 0x01, 0x02, 0x00, 0x05, 0xF7};

Vx::Array<signed char> Array(const Bytes& bytes)
{
    Vx::Array<signed char> array;
    for (const int byte : bytes)
        array.Add(static_cast<signed char>(byte));
    return array;
}

class MidiMatchVersion : public MidiWorld
{
protected:
    void SetUp() override
    {
        MidiWorld::SetUp();
        board = std::make_unique<Sim::SimMidiLoopback>(sequencer, "Version Board");
        InstallManager();
    }

    void TearDown() override
    {
        MidiWorld::TearDown();
        board.reset();
    }

    // The board answers the request with these messages and nothing else.
    void Answer(std::vector<SimBytes> answers)
    {
        const SimBytes request = Raw(kRequest);
        board->setRewrite([request, answers](size_t, const SimBytes& message) {
            return message == request ? answers : std::vector<SimBytes>();
        });
    }

    std::unique_ptr<Sim::SimMidiLoopback> board;
};

TEST_F(MidiMatchVersion, TheFirstReplyWithThePrefixGivesItsDataWithoutTheLastByte)
{
    const SimBytes prefixOnly = Raw(kPrefix);
    SimBytes oneLonger = prefixOnly;
    oneLonger.push_back(0xF7);
    SimBytes other = kReply;
    other[7] = 0x09;

    struct Case
    {
        const char* name;
        std::vector<SimBytes> answers;
        Bytes prefix;
        Bytes data;
    };
    const std::vector<Case> cases{
        {"the reply", {kReply}, kPrefix, {0x01, 0x02, 0x00, 0x05}},
        {"one byte more than the prefix", {oneLonger}, kPrefix, {}},
        // A message as long as the prefix never matches; the real reply after it does.
        {"the prefix alone first", {prefixOnly, kReply}, kPrefix, {0x01, 0x02, 0x00, 0x05}},
        {"foreign messages first",
         {{0xB0, 0x07, 0x10}, {0xF0, 0x00, 0x3A, 0x51, 0x0E, 0x7B, 0x01, 0x00, 0xF7}, kReply},
         kPrefix,
         {0x01, 0x02, 0x00, 0x05}},
        // A second reply neither replaces nor tears the first.
        {"two replies", {kReply, other}, kPrefix, {0x01, 0x02, 0x00, 0x05}},
        {"an empty prefix takes the first message", {{0xB0, 0x07, 0x10}, kReply}, {}, {0xB0, 0x07}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Answer(c.answers);
        const RCPtr<LMidiMatchVersion> match = LMidiMatchVersion::Create();
        Vx::Array<signed char> data = Array({0x55});
        EXPECT_TRUE(match->Match(kPort, kPort, Message(kRequest), Array(c.prefix), data));
        EXPECT_EQ(BytesOf(data), c.data);
        board->waitUntilIdle();
    }
}

TEST_F(MidiMatchVersion, ALateReplyCountsAndAMissingOneTimesOut)
{
    board->setDelay(300ms);
    Answer({kReply});
    const RCPtr<LMidiMatchVersion> match = LMidiMatchVersion::Create();
    Vx::Array<signed char> data;
    EXPECT_TRUE(match->Match(kPort, kPort, Message(kRequest), Array(kPrefix), data));
    EXPECT_EQ(BytesOf(data), (Bytes{0x01, 0x02, 0x00, 0x05}));
    board->waitUntilIdle();

    // The same object again, with a board that never answers: the data stays.
    board->setDelay(0ms);
    Answer({});
    data = Array({0x55});
    EXPECT_FALSE(match->Match(kPort, kPort, Message(kRequest), Array(kPrefix), data));
    EXPECT_EQ(BytesOf(data), Bytes{0x55});
    EXPECT_EQ(board->getNumReceived(), 2u);
}

TEST_F(MidiMatchVersion, ARequestThatCannotBeSentFailsAtOnce)
{
    Answer({kReply});
    const RCPtr<LMidiMatchVersion> match = LMidiMatchVersion::Create();
    Vx::Array<signed char> data = Array({0x55});
    // The reply comes unasked, over and over, while the match runs: a match
    // that still waited for one (its time-out is 4 s) takes it.
    std::atomic<bool> matching{true};
    std::thread unasked([&] {
        const Vx::MidiMessage reply = Message(BytesOf(kReply));
        while (matching)
        {
            match->HandleMidiMessage(reply, 0);
            std::this_thread::sleep_for(1ms);
        }
    });
    // No such output port; the input still opens.
    const bool matched = match->Match(kPort, "Nobody Lists Me", Message(kRequest), Array(kPrefix), data);
    matching = false;
    unasked.join();
    EXPECT_FALSE(matched);
    EXPECT_EQ(BytesOf(data), Bytes{0x55});
    EXPECT_EQ(board->getNumReceived(), 0u);
}
} // namespace
