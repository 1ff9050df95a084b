// The MIDI loopback test on looped-back interfaces of the simulated sequencer.

#include "Panel/Engine/TestAppCommon/MidiLoopbackTest.h"

#include "sim/SimMidiLoopback.h"
#include "tests/Panel/Engine/TestAppCommon/MidiProtocolTestSupport.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace VxTest;
using Vx::LMidiLoopbackTest;
using Vx::RCPtr;
using namespace std::chrono_literals;

namespace
{
using Loop = LMidiLoopbackTest::MidiLoop;
using Rewrite = Sim::SimMidiLoopback::Rewrite;
using String = Vx::StringT<char, unsigned short>;

// Runs LMidiLoopbackTest over two SimMidiLoopback interfaces on the simulated sequencer. Each
// interface echoes what is rendered on its port back to capture, unless its cable is disconnected
// or a Rewrite changes what comes back. RunTest builds the test from Loop pairs of capture and
// render names, starts it and waits on Callbacks for completion. It also waits for IsRunning to
// clear, then returns the result code with every logged line. Tests judge a run by those lines and
// by how many messages each loopback received.
constexpr const char* kInterface = "USB MIDI Interface";
// The port name that loops use, the same string as the device name.
constexpr const char* kInterfacePort = "USB MIDI Interface";
constexpr const char* kSecond = "Desk Interface";
constexpr const char* kSecondPort = "Desk Interface";

// Keeps the log lines and the completion of a run.
class Callbacks : public Vx::IThreadedTestCallbacks
{
public:
    void OnTestStarted() override {}
    // The flag is set under the lock and the notification comes after it, and WaitCompleted checks
    // the flag, so a completion that happens before the wait is not missed.
    void OnTestCompleted() override
    {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mCompleted = true;
        }
        mChanged.notify_all();
    }
    // Lines are appended under the mutex because Lines() copies them from the test thread.
    void OnTestLog(const String& text) override
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mLines.emplace_back(text.GetCString());
    }

    bool WaitCompleted(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // False if the limit passes without completion.
        return mChanged.wait_for(lock, limit, [this] { return mCompleted; });
    }
    std::vector<std::string> Lines()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<std::string> mLines;
    bool mCompleted = false;
};

// Each pair is a capture name followed by a render name.
Vx::Array<Loop> Loops(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    Vx::Array<Loop> loops;
    for (const auto& [capture, render] : pairs)
        loops.Add(Loop{String(capture.c_str()), String(render.c_str())});
    return loops;
}

// The whole line must match exactly.
bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Counts lines that contain part anywhere.
int CountWith(const std::vector<std::string>& lines, const std::string& part)
{
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != l.npos; }));
}

class MidiLoopback : public MidiWorld
{
protected:
    void SetUp() override
    {
        MidiWorld::SetUp();
        loop = std::make_unique<Sim::SimMidiLoopback>(sequencer, kInterface);
        second = std::make_unique<Sim::SimMidiLoopback>(sequencer, kSecond);
        InstallManager();
    }

    void TearDown() override
    {
        MidiWorld::TearDown();
        second.reset();
        loop.reset();
    }

    struct Run
    {
        std::int32_t result = 0;
        std::vector<std::string> lines;
    };

    // Runs the test to its end (well inside the limit: no run may hang).
    Run RunTest(const Vx::Array<Loop>& loops, std::chrono::milliseconds limit = 20s)
    {
        const RCPtr<LMidiLoopbackTest> test = LMidiLoopbackTest::Create(loops);
        Callbacks callbacks;
        test->SetCallbacks(&callbacks);
        // EXPECT rather than ASSERT, so a run that fails to start or finish still returns its
        // lines.
        EXPECT_TRUE(test->Start());
        EXPECT_TRUE(callbacks.WaitCompleted(limit));
        // Completion is not the end of the run; callbacks lives on this stack frame, so it is
        // detached only once IsRunning is false.
        WaitFor([&] { return !test->IsRunning(); });
        test->SetCallbacks(nullptr);
        return Run{test->GetResult(), callbacks.Lines()};
    }

    // Polls every millisecond for up to five seconds and reports no timeout itself; the caller's
    // next check fails instead.
    static void WaitFor(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
    }

    std::unique_ptr<Sim::SimMidiLoopback> loop;
    std::unique_ptr<Sim::SimMidiLoopback> second;
};

TEST_F(MidiLoopback, CleanEchoOnEveryLoopPasses)
{
    // Traffic of another port during the run is not the loop's.
    std::atomic<bool> stop{false};
    // Sends note-ons from the board every 10 ms, up to 200 times or until stop is set.
    std::thread chatter([&] {
        for (int i = 0; !stop && i < 200; ++i)
        {
            sequencer.sendFromDevice(board->getClient(), 0, {0x90, 0x3C, 0x7F});
            std::this_thread::sleep_for(10ms);
        }
    });
    // The capture name is any part of the port's name, in any case: the
    // port is shared with a client that holds it open under its full name.
    const auto holder = Vx::LMidiClient::Create(kInterfacePort, "", nullptr);
    ASSERT_EQ(holder->Open(), 0);
    // The first loop names its capture port by a lowercase part of its name.
    const Run run = RunTest(Loops({{"midi interface", kInterfacePort}, {kSecondPort, kSecondPort}}));
    stop = true;
    chatter.join();
    holder->Close();

    EXPECT_EQ(run.result, LMidiLoopbackTest::kResultSucceeded);
    // The first nine lines come from the first loop alone.
    const std::vector<std::string> firstLoop(run.lines.begin(),
                                             run.lines.begin() + std::min<size_t>(9, run.lines.size()));
    EXPECT_EQ(firstLoop,
              (std::vector<std::string>{"Acquiring MIDI manager", "Acquiring MIDI communication interface",
                                        "Acquiring MIDI capture port reference: midi interface",
                                        std::string("Acquiring MIDI render port reference: ") + kInterfacePort,
                                        "Preparing MIDI messages for test",
                                        "Registering notification handler for capture MIDI data",
                                        "Sending out MIDI data: 256 messages", "Rendered message count: 256",
                                        "Captured message count: 256"}));
    // Both loops logged a full capture of 256 messages.
    EXPECT_EQ(CountWith(run.lines, "Captured message count: 256"), 2);
    EXPECT_EQ(loop->getNumReceived(), 256u);
    EXPECT_EQ(second->getNumReceived(), 256u);
}

TEST_F(MidiLoopback, TheMessagesAreNotesOnAndOffForEveryKeyRising)
{
    std::vector<Sim::SimMidiLoopback::Bytes> seen;
    std::mutex seenLock;
    // Records each rendered message under seenLock and echoes it unchanged; seen is read only
    // after RunTest returns.
    loop->setRewrite([&](size_t, const Sim::SimMidiLoopback::Bytes& message) {
        const std::lock_guard<std::mutex> lock(seenLock);
        seen.push_back(message);
        return std::vector<Sim::SimMidiLoopback::Bytes>{message};
    });
    ASSERT_EQ(RunTest(Loops({{kInterfacePort, kInterfacePort}})).result, LMidiLoopbackTest::kResultSucceeded);
    ASSERT_EQ(seen.size(), 256u);
    for (size_t i = 0; i < seen.size(); ++i)
    {
        // Message i uses key i / 2, note-on when i is even and note-off when it is odd, at
        // velocity 0x40: i = 5 gives 80 02 40, so 256 messages cover keys 0 to 127.
        const auto key = static_cast<uint8_t>(i / 2);
        EXPECT_EQ(seen[i], (Sim::SimMidiLoopback::Bytes{i % 2 == 0 ? uint8_t{0x90} : uint8_t{0x80}, key, 0x40})) << i;
    }
}

TEST_F(MidiLoopback, ABrokenOrFaultyLoopFailsWithItsLines)
{
    struct Case
    {
        const char* name;
        bool cable;
        Rewrite rewrite;
        std::vector<std::string> lines; // each must be in the log
        std::vector<std::string> absent;
    };
    const std::vector<Case> cases{
        {"no cable", false, nullptr, {"Rendered message count: 256", "Captured message count: 0"}, {}},
        {"a lost message",
         true,
         Sim::SimMidiLoopback::loseMessage(17),
         {"Rendered message count: 256", "Captured message count: 255"},
         {"Message data verification failed"}},
        {"another message on the same port",
         true,
         [](size_t index, const Sim::SimMidiLoopback::Bytes& message) {
             std::vector<Sim::SimMidiLoopback::Bytes> out{message};
             if (index == 10)
                 out.push_back({0xB0, 0x07, 0x10});
             return out;
         },
         {"Captured message count: 257"},
         {}},
        // Note-off turned into note-on with velocity 0: the comparison is byte for byte.
        {"a corrupted note-off",
         true,
         Sim::SimMidiLoopback::replaceMessage(1, {0x90, 0x00, 0x00}),
         {"Captured message count: 256", "Message data verification failed: ix=1", "Rendered: 800040",
          "Captured: 900000"},
         {}},
        // Every mismatch is logged, not only the first.
        {"two messages swapped",
         true,
         Sim::SimMidiLoopback::swapWithNext(4),
         {"Message data verification failed: ix=4", "Rendered: 900240", "Captured: 800240",
          "Message data verification failed: ix=5", "Rendered: 800240", "Captured: 900240"},
         {}},
        {"a shorter message",
         true,
         Sim::SimMidiLoopback::replaceMessage(3, {0xC0, 0x05}),
         {"Message size verification failed: ix=3, renderedSize=3, capturedSize=2"},
         {"Message data verification failed"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The same loopback serves every case, so each case sets both the cable and the rewrite
        // again.
        loop->setCableConnected(c.cable);
        loop->setRewrite(c.rewrite);
        CaptureStderr assertions;
        const Run run = RunTest(Loops({{kInterfacePort, kInterfacePort}}));
        assertions.Finish();
        EXPECT_EQ(run.result, LMidiLoopbackTest::kResultFailed);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(Has(run.lines, line)) << line;
        for (const std::string& part : c.absent)
            EXPECT_EQ(CountWith(run.lines, part), 0) << part;
    }
}

TEST_F(MidiLoopback, TheFirstFailingLoopEndsTheTest)
{
    loop->setCableConnected(false);
    CaptureStderr assertions;
    // The first loop fails because its cable is out.
    const Run run = RunTest(Loops({{kInterfacePort, kInterfacePort}, {kSecondPort, kSecondPort}}));
    assertions.Finish();
    EXPECT_EQ(run.result, LMidiLoopbackTest::kResultFailed);
    EXPECT_EQ(CountWith(run.lines, "Acquiring MIDI manager"), 1);
    // The second loop never starts: its port is never logged and it receives nothing.
    EXPECT_EQ(CountWith(run.lines, kSecondPort), 0);
    EXPECT_EQ(second->getNumReceived(), 0u);
}

TEST_F(MidiLoopback, NoLoopsPassAndMissingPortsOrManagerFail)
{
    // An empty loop list passes without sending anything.
    EXPECT_EQ(RunTest(Loops({})).result, LMidiLoopbackTest::kResultSucceeded);

    struct Case
    {
        const char* name;
        std::pair<std::string, std::string> loop;
        std::string lastLine;
    };
    const std::vector<Case> cases{
        {"no capture port",
         {"Nobody Lists Me", kInterfacePort},
         "Acquiring MIDI capture port reference: Nobody Lists Me"},
        {"no render port",
         {kInterfacePort, "Nobody Lists Me"},
         "Acquiring MIDI render port reference: Nobody Lists Me"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CaptureStderr assertions;
        const Run run = RunTest(Loops({c.loop}));
        const std::string stderrText = assertions.Finish();
        EXPECT_EQ(run.result, LMidiLoopbackTest::kResultFailed);
        ASSERT_FALSE(run.lines.empty());
        // The last line names the port that could not be acquired.
        EXPECT_EQ(run.lines.back(), c.lastLine);
        EXPECT_NE(stderrText.find("MidiLoopbackTest.cpp:"), std::string::npos);
    }
    // Nothing sent on any failure.
    EXPECT_EQ(loop->getNumReceived(), 0u);

    // With the manager removed, the run stops after its first line.
    scope.reset();
    CaptureStderr assertions;
    const Run run = RunTest(Loops({{kInterfacePort, kInterfacePort}}));
    assertions.Finish();
    EXPECT_EQ(run.result, LMidiLoopbackTest::kResultFailed);
    EXPECT_EQ(run.lines, std::vector<std::string>{"Acquiring MIDI manager"});
}

TEST_F(MidiLoopback, AnAbortEndsALoopEarly)
{
    const RCPtr<LMidiLoopbackTest> test = LMidiLoopbackTest::Create(Loops({{kInterfacePort, kInterfacePort}}));
    Callbacks callbacks;
    test->SetCallbacks(&callbacks);
    ASSERT_TRUE(test->Start());
    // The abort comes only once at least ten messages have gone out.
    WaitFor([&] { return loop->getNumReceived() >= 10; });
    EXPECT_EQ(test->Abort(), 1);
    EXPECT_EQ(test->GetResult(), LMidiLoopbackTest::kResultAborted);
    // The loop stopped before all 256 messages were sent.
    EXPECT_LT(loop->getNumReceived(), 256u);
    test->SetCallbacks(nullptr);
}
} // namespace
